#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include "data/cds_database.h"
#include "data/xml_sax_loader.h"

// Reads and writes a table's records in a file format other than XML.
class TQnCDSCustomDataProvider : public QObject
{
    Q_OBJECT
public:
    explicit TQnCDSCustomDataProvider(QObject* owner = nullptr);
    ~TQnCDSCustomDataProvider() override;

    TMemTable* DataSet() const { return m_dataSet; }
    void SetDataSet(TMemTable* ds) { m_dataSet = ds; }
    const QString& TableName() const { return m_tableName; }
    void SetTableName(const QString& name) { m_tableName = name; }
    void SetOnShowProgress(TProgressNotifyEvent fn) { m_onShowProgress = std::move(fn); }
    void SetOnLoadCancel(TOnCancel fn) { m_onLoadCancel = std::move(fn); }
    void SetOnSaveCancel(TOnCancel fn) { m_onSaveCancel = std::move(fn); }
    // Records announced by the table file: the progress maximum.
    int RecordCount() const { return m_recordCount; }
    void SetRecordCount(int n) { m_recordCount = n; }

    virtual void LoadFromFile(const QString& fileName) = 0;
    virtual void SaveToFile(const QString& fileName) = 0;

protected:
    QPointer<TMemTable> m_dataSet;
    QString m_tableName;
    TProgressNotifyEvent m_onShowProgress;
    TOnCancel m_onLoadCancel;
    TOnCancel m_onSaveCancel;
    int m_recordCount = 0;
};

// The TXT format: one line per value of every field that is not a blob or
// memo, record after record. With Escaped on, line breaks and "\" inside
// values are written as "\r", "\n", "\\".
class TQnCDSTXTDataProvider : public TQnCDSCustomDataProvider
{
    Q_OBJECT
public:
    using TQnCDSCustomDataProvider::TQnCDSCustomDataProvider;

    void SetEscaped(bool on) { m_escaped = on; }
    void LoadFromFile(const QString& fileName) override;
    void SaveToFile(const QString& fileName) override;

    // Whether any value the text file would hold needs escaping.
    static bool NeedsEscaping(TMemTable& table);

private:
    bool m_escaped = false;
};

// Saves one virtual database into its folder under the data folder and
// loads it back: database.xml, a table file per table, part files and, for
// the TXT format, text files. Files are code page 1251 with CR LF.
class TQnCDSStorage : public QObject
{
    Q_OBJECT
public:
    explicit TQnCDSStorage(QObject* owner = nullptr);
    ~TQnCDSStorage() override;

    // The folder that holds one folder per database.
    const QString& DataPath() const { return m_dataPath; }
    void SetDataPath(const QString& path) { m_dataPath = path; }
    void SetDatabase(TQnCDSDatabase* database) { m_database = database; }
    TQnCDSDatabase* Database() const { return m_database; }
    const QString& DatabaseFolder() const { return m_databaseFolder; }
    void SetOnProgress(TProgressNotifyEvent fn) { m_onProgress = std::move(fn); }
    void SetOnLoadCancel(TOnCancel fn) { m_onLoadCancel = std::move(fn); }
    void SetOnSaveCancel(TOnCancel fn) { m_onSaveCancel = std::move(fn); }

    // Writes the database into a fresh folder beside its own and swaps it in
    // once everything is written: a failed save leaves the old folder whole.
    void Save();
    // Reads the database from its folder; when the folder is missing because
    // a save was cut short, the previous folder is put back first. On failure
    // no table is left half-loaded (the database keeps no tables) and the
    // error is raised.
    void Load();

    // The entries of the data folder to load as databases, in name order:
    // folders (and plain files) but the leftovers of interrupted saves. A
    // database whose folder is missing gets its previous folder back first.
    static QStringList ListDatabaseFolders(const QString& dataPath);
    // Puts back the newest whole previous folder of a database whose folder
    // is missing; true when it did.
    static bool RecoverDatabaseFolder(const QString& dataPath, const QString& databaseName);
    // Whether a name is that of a folder a save works in ("~<name>.old.<hex>" and the like).
    static bool IsLeftoverFolderName(const QString& name);

    void SaveTable(const QString& tableName);
    void LoadTable(const QString& tableName);
    void SaveDatabaseFile(const QString& fileName);
    void LoadDatabaseFile(const QString& fileName);

    // The XML declaration line of table and part files.
    static QString XmlDeclaration();

private:
    void appendFieldDefs(QString& lines, TMemTable& table) const;
    // Appends one data block of at most packet records from row writtenSoFar
    // on (none without rows): the header goes through lines, records straight
    // into out. Returns writtenSoFar plus the records written.
    int appendDataBlock(QString& lines, class TQnCDSRowReader* rows, int writtenSoFar, int n, int packet,
                        const QString& tableName, bool base64Blobs, bool escaped, class TCp1251FileWriter* out);
    void saveTableInto(const QString& folder, const QString& tableName);
    void checkDatabase() const;

    QString m_dataPath;
    QPointer<TQnCDSDatabase> m_database;
    QString m_databaseFolder;
    QString m_writeFolder;   // where Save writes (a temporary folder)
    QString m_readFolder;    // where Load reads: the folder named by the database's name before loading
    TProgressNotifyEvent m_onProgress;
    TOnCancel m_onLoadCancel;
    TOnCancel m_onSaveCancel;
};

// The namespace of database.xml's root element.
inline constexpr const char* kCDSDatabaseNamespace = "urn:quenlor:vesk:database";
