#pragma once
#include "platform/dataset/field_type.h"
#include "platform/text/date_time.h"

#include <QString>
#include <QVariant>
#include <vector>

class TDataSet;
class TField;

// One value of an exported table, typed for the formats that keep types
// (spreadsheet, XML, DBF, SQL) and with the text a user sees for the rest.
struct TExportValue
{
    enum class Kind { Null, Text, Integer, Float, Boolean, Date, Time, DateTime };
    Kind kind = Kind::Null;
    QString text;          // display text ("" for null)
    qint64 integer = 0;    // Integer, and Boolean as 0/1
    double number = 0.0;   // Float; Date, Time and DateTime as a day count
    bool isNull() const { return kind == Kind::Null; }
};

struct TExportColumn
{
    QString name;      // field name
    QString caption;   // display label
    TFieldType type = TFieldType::ftString;
    int size = 0;      // string size of the field, 0 when it has none
    int width = 10;    // display width in characters
    QString displayFormat;  // the field's display picture, empty when it has none
};

// The rows of a data set as exports read them: the visible fields in their
// order (or the fields named), every row of the data set through its view,
// without moving its cursor.
class TExportSource
{
public:
    explicit TExportSource(TDataSet* dataSet, const QStringList& fieldNames = {});

    const std::vector<TExportColumn>& columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const;
    TExportValue value(int row, int column) const;

private:
    TDataSet* m_dataSet;
    std::vector<TField*> m_fields;
    std::vector<TExportColumn> m_columns;
};
