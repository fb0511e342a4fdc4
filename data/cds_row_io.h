#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <vector>
#include "platform/dataset/mem_table.h"

// Bulk reading and writing of a virtual table's rows in their stored text
// forms, straight on the table's rows (no cursor moves, no edit buffer): the
// storage moves millions of records through here.

// Appends rows to an open table. Columns are the table's data fields in field order.
class TQnCDSRowWriter
{
public:
    explicit TQnCDSRowWriter(TMemTable& table);
    ~TQnCDSRowWriter();
    TQnCDSRowWriter(const TQnCDSRowWriter&) = delete;
    TQnCDSRowWriter& operator=(const TQnCDSRowWriter&) = delete;

    int columnCount() const { return int(m_columns.size()); }
    TField* field(int column) const { return m_columns[column].field; }
    bool isBinary(int column) const { return m_columns[column].binary; }
    // String and memo columns, whose stored text is the value itself.
    bool isText(int column) const { return m_columns[column].text; }
    // Whether an empty text leaves the column's value null (no text kind, no binary or variant one).
    bool emptyIsNull(int column) const { return m_columns[column].emptyIsNull; }
    // Room for rows still to come (an announced count), so columns grow once.
    void reserve(int rows);
    void beginRow();
    // The stored text of a value in the row begun last, each column once; an
    // empty text is null for every non-text type, and costs no conversion.
    // Raises EConvertError (naming the field) for text that does not fit.
    void setText(int column, QStringView text);
    void setBytes(int column, const QByteArray& bytes);
    // Drops the row begun last (after a failed value).
    void discardRow();
    // Tells the table and its clones that rows came (also done by the destructor).
    void finish();

private:
    // emptyIsNull: an empty text leaves the column's value null.
    struct Column { TField* field; int store; TFieldType type; bool text; bool binary; bool emptyIsNull; };
    TMemTable& m_table;
    TRecordStore* m_store;
    std::vector<Column> m_columns;
    TRowId m_row = kNoRow;
    bool m_pending = false;
};

// The stored texts of a table's rows in the cursor's order and filter.
class TQnCDSRowReader
{
public:
    explicit TQnCDSRowReader(TMemTable& table);

    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_columns.size()); }
    TField* field(int column) const { return m_columns[column].field; }
    bool isBinary(int column) const { return m_columns[column].binary; }
    // String and memo columns, whose stored text is the value itself.
    bool isText(int column) const { return m_columns[column].text; }
    // Whether an empty text gives the column null (numbers, dates, flags)
    // rather than an empty value (text, binary and variant kinds).
    bool emptyIsNull(int column) const { return m_columns[column].emptyIsNull; }
    // Fixes the row to read (0-based in view order).
    void seek(int viewRow);
    bool isNull(int column) const;
    // The stored text ("" for null); strings come without a copy where they can.
    QString text(int column) const;
    // The text of a string or memo column without a copy ("" for null);
    // valid until the table changes.
    QStringView textView(int column) const;
    QByteArray bytes(int column) const;
    // Whether the value is there and empty (an empty text, no bytes).
    bool isEmpty(int column) const;
    // The stored text as XML text straight into out (nothing for null): no
    // string is made for strings, numbers and dates.
    void addXmlText(int column, class TCp1251FileWriter& out) const;

private:
    struct Column { TField* field; int store; TFieldType type; bool text; bool binary; bool emptyIsNull; };
    TMemTable& m_table;
    TRecordStore* m_store;
    std::vector<Column> m_columns;
    int m_rows = 0;
    TRowId m_row = kNoRow;
};
