#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include "foundation/component_list.h"
#include "platform/dataset/mem_table.h"

// How a virtual database keeps its records on disk.
enum TQnCashFileFormat { cffXML, cffTXT };

class TQnCDSDatabase;

// The table-structure editor and the virtual-database editor live in the
// editors' layer; they register themselves here. Each returns true on OK.
using TQnCDSTableEditor = std::function<bool(TQnCDSDatabase* database, TMemTable* table)>;

// Raised by the virtual databases with the messages users see.
VESK_DECLARE_ERROR(ECDSError, EQnError)

// One virtual database: client-data-set tables held under names (found
// ignoring letter case), a storage format and whether records are stored.
// Tables are owned by the database's list; a table freed elsewhere leaves
// the list and takes its name with it.
class TQnCDSDatabase : public QObject
{
    Q_OBJECT
public:
    explicit TQnCDSDatabase(QObject* owner = nullptr);
    ~TQnCDSDatabase() override;

    const QString& DatabaseName() const { return m_databaseName; }
    // Raises for a name that is not a plain folder name (it becomes a folder
    // on disk), and for a name another database of the session holds.
    void SetDatabaseName(const QString& name);
    // Set by the session: whether another of its databases holds a name.
    void SetNameTakenCheck(std::function<bool(const QString&, const TQnCDSDatabase*)> check)
    { m_nameTaken = std::move(check); }
    TQnCashFileFormat FileFormat() const { return m_fileFormat; }
    void SetFileFormat(TQnCashFileFormat f) { m_fileFormat = f; }
    // "XML" or "TXT"; writing takes exactly "TXT" as text, anything else as XML.
    QString FileFormatStr() const { return FileFormatToStr(m_fileFormat); }
    void SetFileFormatStr(const QString& text);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }
    QObject* MetaSourceList() const { return m_metaSourceList; }
    void SetMetaSourceList(QObject* list) { m_metaSourceList = list; }
    int TableCounter() const { return m_tableCounter; }

    // Creates an empty, inactive table held under name (a duplicate is
    // accepted; the first wins lookups). The name must be a plain name.
    TMemTable* AddTable(const QString& name);
    void RegisterTable(TMemTable* table, const QString& name);
    // A new empty table with source's structure, every definition writable
    // and optional, plus the key "CDS_ID" and its current index "INDEX_ID".
    TMemTable* AddCopyOfDataSet(const TDataSet& source, const QString& name);
    // "Table_%d", then the structure editor; nullptr (and nothing left) on cancel.
    TMemTable* NewTable();
    bool EditTable(TMemTable* table);
    // Asks, then removes and frees the table.
    bool DeleteTable(TMemTable* table);
    void RenameTable(TMemTable* table, const QString& newName);

    // Raises "Таблица с именем %s не найдена" when absent.
    TMemTable* FindTable(const QString& name) const;
    TMemTable* GetTable(int index) const;
    int GetTableCount() const { return m_tables.count(); }
    int IndexOfTable(const QString& name) const;
    int IndexOfTableObject(const TDataSet* table) const;
    bool TableExists(const QString& name) const { return IndexOfTable(name) >= 0; }
    QString GetTableName(int index) const;
    QString GetNameOfTable(const TDataSet* table) const;
    void GetTableNames(QStringList* strings) const;
    void GetFieldNames(const QString& tableName, QStringList* strings) const;
    void RemoveTable(const QString& name);
    void DeleteTableAt(int index);
    void ClearTables();
    void ExchangeTables(int index1, int index2);
    // Deletes the records of every table. Every table must be open: a closed
    // one raises the closed-data-set error and no table is emptied.
    void EmptyAllTables();

    static QString FileFormatToStr(TQnCashFileFormat f);
    static void GetFileFormatNames(QStringList* strings);
    static TQnCashFileFormat StrToFileFormat(const QString& text);

    // The structure editor (set by the editors' layer).
    static void SetTableEditor(TQnCDSTableEditor editor);

private:
    void TableExtracted(TQnComponentList* sender, int position);
    void checkIndex(int index) const;

    QStringList m_names;
    TQnComponentList m_tables;
    QPointer<QObject> m_metaSourceList;
    QString m_databaseName = QStringLiteral("ClientDatabase");
    TQnCashFileFormat m_fileFormat = cffXML;
    bool m_enabled = true;
    int m_tableCounter = 1;
    std::function<bool(const QString&, const TQnCDSDatabase*)> m_nameTaken;
};

// True for a name that may become one file or folder name inside a
// document: not empty, no "/", "\", control characters, not "." or "..".
bool isPlainDocumentName(const QString& name);
// Raises "Недопустимое имя \"%s\"" for a name that is not plain.
void checkPlainDocumentName(const QString& name);
