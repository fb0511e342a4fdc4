/*
 * Saves and loads a virtual database as a folder under the data path: a database.xml that lists
 * the tables, then one XML file per table holding its field definitions and a data block. The
 * records go either in that block (spilling into "<table>_part_<k>.xml" files when packet_size
 * limits them) or, for the TXT format, in a text file with one value per line. Save writes
 * everything into a fresh "~name.new.<hex>" sibling folder and only then swaps it in through
 * ".old" and ".del" renames. Load and ListDatabaseFolders put back the newest whole ".old" folder
 * when the database folder is missing. While Save or Load runs, m_writeFolder and m_readFolder
 * point SaveTable and LoadTable at the folder in use.
 */
#include "data/cds_storage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include "data/cds_row_io.h"
#include "platform/text/cp1251_file_writer.h"
#include "foundation/folder_utils.h"
#include "foundation/progress_pace.h"
#include "platform/text/cp1251.h"
#include "platform/text/stored_format.h"

namespace {

// Every line this code writes ends with CR LF, in the XML files as well as the text files.
const QString kCrLf = QStringLiteral("\r\n");

// Converts the whole text with toCp1251 and writes it in one call. A short write or a failed flush
// throws the same storage error as a failed open.
void writeTextFile(const QString& fileName, const QString& text)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQnStorageError(QStringLiteral("Не могу записать файл \"%1\"").arg(fileName));
    const QByteArray bytes = toCp1251(text);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EQnStorageError(QStringLiteral("Не могу записать файл \"%1\"").arg(fileName));
}

// Reads the whole file and decodes it from cp1251. It throws only when the file cannot be opened.
QString readTextFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQnStorageError(QStringLiteral("Не могу открыть файл \"%1\"").arg(fileName));
    return fromCp1251(file.readAll());
}

// A blob that is not a memo, which is stored as raw bytes rather than as text.
bool isBinaryField(const TField* f)
{
    return f->isBlob() && !isMemoType(f->dataType());
}

// Only fkData fields count; fields of other kinds are not stored, so they never turn on base64
// blob encoding.
bool hasBinaryFields(const TMemTable& table)
{
    for (const TField* f : table.fields()) {
        if (f->fieldKind() == TFieldKind::fkData && isBinaryField(f))
            return true;
    }
    return false;
}

// The name of a table's text file: the table file's name with "xml" replaced by "txt".
QString textFileNameOf(const QString& tableName)
{
    // QString::replace changes every "xml" in the name, case-sensitively, and not just the
    // extension. For example, "xmlGoods" becomes "xmlGoods.xml" and then "txtGoods.txt". Save
    // records this name as file_name, and Load reads the same name back through the loader.
    QString name = tableName + QStringLiteral(".xml");
    name.replace(QLatin1String("xml"), QLatin1String("txt"));
    return name;
}

QString joinPath(const QString& folder, const QString& name)
{
    // Plain concatenation with no normalising, so an empty folder gives "/name".
    return folder + QLatin1Char('/') + name;
}

// A file of a database folder as a document names it. Documents come from a
// file system that ignores letter case ("DATABASE.XML", "Goods.XML"): when the
// name is not there as spelled, the one file that matches it ignoring case.
QString storedFile(const QString& folder, const QString& name)
{
    // QFileInfo::exists follows links, so the isSymLink test makes a dangling link still count as
    // present.
    const QString exact = joinPath(folder, name);
    if (QFileInfo::exists(exact) || QFileInfo(exact).isSymLink())
        return exact;
    QStringList matches;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            matches << entry;
    // With no match, or several that differ only in case, the exact path is returned, so the
    // caller's open fails under the name as given.
    return matches.size() == 1 ? joinPath(folder, matches.first()) : exact;
}

// Accepts "True" or "False" in any letter case, and otherwise a number, where non-zero means true.
// For example, "-1" gives true and " 0 " gives false; any other text throws. Only the numeric path
// trims spaces.
bool readBoolText(QStringView text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        throw EQnStorageError(QStringLiteral("\"%1\" не является логическим значением").arg(text.toString()));
    return v != 0;
}

// Folders Save leaves beside a database folder while it works: "~<name>.new.<hex>"
// (being written), "~<name>.old.<hex>" (the previous folder, whole: it only
// ever leaves that name by a rename) and "~<name>.del.<hex>" (being deleted).
const QRegularExpression& leftoverPattern()
{
    // Capture 1 is the database name and capture 2 the tag; the suffix must be exactly 8 lowercase
    // hex digits. Because ".+" backtracks, "~Shop.old.old.0a1b2c3d" yields the name "Shop.old"
    // with the tag "old".
    static const QRegularExpression re(QStringLiteral("^~(.+)\\.(old|new|del)\\.[0-9a-f]{8}$"));
    return re;
}

// Builds candidates in the parent folder of folder until one does not exist. A random 32-bit
// number, zero-padded to 8 hex digits, makes the name match leftoverPattern.
QString uniqueSibling(const QString& folder, const QString& tag)
{
    const QFileInfo info(folder);
    for (;;) {
        // Put together piece by piece: a "%1" in the folder's name is a name's character.
        const QString candidate =
            joinPath(info.absolutePath(), QLatin1Char('~') + info.fileName() + QLatin1Char('.') + tag + QLatin1Char('.')
                                              + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8,
                                                                         16, QLatin1Char('0')));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// The leftover folders of database `name` in dataPath with the given tag
// ("old", "new", "del"; empty for all).
QStringList leftoversOf(const QString& dataPath, const QString& name, const QString& tag)
{
    // Database names are compared exactly, letter case included, and entries come back sorted by
    // name.
    QStringList found;
    const QStringList entries = QDir(dataPath).entryList(
        {QStringLiteral("~*")}, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch m = leftoverPattern().match(entry);
        if (m.hasMatch() && m.captured(1) == name && (tag.isEmpty() || m.captured(2) == tag))
            found << entry;
    }
    return found;
}

// Removes every leftover folder of database `name`. A previous folder is
// renamed aside first, so a folder still named ".old" is always whole.
void discardLeftovers(const QString& dataPath, const QString& name)
{
    // ".new" and ".del" folders are deleted where they are. An ".old" folder is first renamed to a
    // ".del" name, and it is skipped if that rename fails, so a half-deleted folder never keeps
    // the ".old" name that RecoverDatabaseFolder would restore.
    for (const QString& entry : leftoversOf(dataPath, name, QString())) {
        QString path = joinPath(dataPath, entry);
        if (leftoverPattern().match(entry).captured(2) == QLatin1String("old")) {
            const QString doomed = uniqueSibling(joinPath(dataPath, name), QStringLiteral("del"));
            if (!QDir().rename(path, doomed))
                continue;
            path = doomed;
        }
        DeleteFolder(path, dataPath);
    }
}

} // namespace

// ---- text provider ----

TQnCDSCustomDataProvider::TQnCDSCustomDataProvider(QObject* owner) : QObject(owner) {}

TQnCDSCustomDataProvider::~TQnCDSCustomDataProvider() = default;

namespace {

// Whether any string (and, with memos, memo) value of the table's rows
// satisfies needs.
bool anyTextValue(TMemTable& table, bool memos, bool (*needs)(QStringView))
{
    // An inactive table has no values to check. Matching columns are picked once, then rows are
    // scanned until the first value for which needs returns true.
    if (!table.active())
        return false;
    TQnCDSRowReader rows(table);
    std::vector<int> columns;
    for (int c = 0; c < rows.columnCount(); ++c) {
        if (rows.isText(c) && (memos || !rows.field(c)->isBlob()))
            columns.push_back(c);
    }
    if (columns.empty())
        return false;
    for (int r = 0; r < rows.rowCount(); ++r) {
        rows.seek(r);
        for (int c : columns) {
            if (needs(rows.textView(c)))
                return true;
        }
    }
    return false;
}

} // namespace

// Memos are left out because SaveToFile writes no blob columns.
bool TQnCDSTXTDataProvider::NeedsEscaping(TMemTable& table)
{
    return anyTextValue(table, false, textLineNeedsEscapes);
}

void TQnCDSTXTDataProvider::SaveToFile(const QString& fileName)
{
    // The writer is created before the data-set check, so it is closed even when there is no data
    // set or the data set is inactive.
    TCp1251FileWriter out(fileName);
    TMemTable* ds = m_dataSet;
    if (ds && ds->active()) {
        ds->checkBrowseMode();
        TQnCDSRowReader rows(*ds);
        // The real row count becomes the total that progress reports against.
        m_recordCount = rows.rowCount();
        // Only non-blob fields are written, in field order. LoadFromFile must pick the same
        // columns in the same order, because the file carries no field names.
        std::vector<int> columns;
        for (int c = 0; c < rows.columnCount(); ++c) {
            if (!rows.field(c)->isBlob())
                columns.push_back(c);
        }
        const QString message = QStringLiteral("Сохранение таблицы %1").arg(m_tableName);
        QString line;
        TProgressPace pace;
        for (int r = 0; r < rows.rowCount(); ++r) {
            if (m_onSaveCancel) {
                bool cancel = false;
                m_onSaveCancel(cancel);
                if (cancel)
                    throw EQnParseCancel(QStringLiteral("Сохранение таблицы %1 отменено").arg(m_tableName));
            }
            rows.seek(r);
            // A record is one line per column, each ending in CR LF, with no separator between
            // records. Three non-blob columns take three lines per record. Escaping keeps a text
            // value containing line breaks on a single line.
            line.clear();
            for (int c : columns) {
                if (m_escaped && rows.isText(c))
                    line += escapeTextLine(rows.textView(c));
                else
                    line += rows.text(c);
                line += kCrLf;
            }
            out.add(line);
            // pace.due limits how often the progress callback runs.
            if (m_onShowProgress && pace.due(r + 1, m_recordCount))
                m_onShowProgress(this, r + 1, m_recordCount, message);
        }
    }
    out.close();
}

// With no data set, nothing is read. The whole file is read before the data set is touched, so a
// missing file leaves the data set unchanged.
void TQnCDSTXTDataProvider::LoadFromFile(const QString& fileName)
{
    TMemTable* ds = m_dataSet;
    if (!ds)
        return;
    const QString text = readTextFile(fileName);
    if (!ds->active())
        ds->open();
    // Every exit path re-enables controls: the catch at the end does it before rethrowing, and the
    // last line does it on success.
    ds->disableControls();
    try {
        TQnCDSRowWriter rows(*ds);
        std::vector<int> columns;
        for (int c = 0; c < rows.columnCount(); ++c) {
            if (!rows.field(c)->isBlob()) {
                // Each loaded non-blob field gets a display width of 25.
                rows.field(c)->setDisplayWidth(25);
                columns.push_back(c);
            }
        }
        // Lines as a string list reads them: CR LF, LF or CR end one, and a
        // final line break adds no empty line.
        const qsizetype n = text.size();
        qsizetype pos = 0;
        int lineNo = 0;
        int read = 0;
        auto nextLine = [&]() -> QStringView {
            // The file ends inside a record: say which, and where.
            if (pos >= n)
                throw EQnStorageError(
                    QStringLiteral("Файл %1 повреждён или имеет неверный формат: запись %2 оборвана на строке %3")
                        .arg(fileName, QString::number(read + 1), QString::number(lineNo + 1)));
            qsizetype end = pos;
            while (end < n && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
                ++end;
            const QStringView line = QStringView(text).mid(pos, end - pos);
            // A CR LF pair counts as one break, while a lone CR or LF also ends a line. "a\n\nb"
            // gives "a", an empty value and "b".
            if (end < n && text.at(end) == QLatin1Char('\r') && end + 1 < n && text.at(end + 1) == QLatin1Char('\n'))
                ++end;
            pos = end + 1;
            ++lineNo;
            return line;
        };
        const QString message = QStringLiteral("Загрузка таблицы %1").arg(m_tableName);
        TProgressPace pace;
        // Without a field that takes a line, no line would ever be used up.
        while (pos < n && !columns.empty()) {
            if (m_onLoadCancel) {
                bool cancel = false;
                m_onLoadCancel(cancel);
                if (cancel)
                    throw EQnParseCancel(QStringLiteral("Загрузка таблицы %1 отменена").arg(m_tableName));
            }
            // A record that fails partway is discarded, so it is never kept half-filled; records
            // already read stay in the data set.
            rows.beginRow();
            try {
                for (int c : columns) {
                    const QStringView line = nextLine();
                    if (m_escaped && rows.isText(c))
                        rows.setText(c, unescapeTextLine(line));
                    else
                        rows.setText(c, line);
                }
            } catch (...) {
                rows.discardRow();
                throw;
            }
            ++read;
            // read is checked against m_recordCount, which LoadTable sets from the XML file's
            // record count.
            if (m_onShowProgress && pace.due(read, m_recordCount))
                m_onShowProgress(this, read, m_recordCount, message);
        }
    } catch (...) {
        ds->enableControls();
        throw;
    }
    ds->enableControls();
}

// ---- storage ----

TQnCDSStorage::TQnCDSStorage(QObject* owner) : QObject(owner) {}

TQnCDSStorage::~TQnCDSStorage() = default;

// Heads table and part files. SaveDatabaseFile writes its own literal header instead.
QString TQnCDSStorage::XmlDeclaration()
{
    return QStringLiteral("<?xml version=\"%1\" encoding=\"%2\" ?>")
        .arg(QStringLiteral("1.0"), QStringLiteral("WINDOWS-1251"));
}

// Every public entry point calls this first.
void TQnCDSStorage::checkDatabase() const
{
    if (!m_database)
        throw EQnStorageError(QStringLiteral("База данных не инициализирована"));
}

void TQnCDSStorage::Save()
{
    checkDatabase();
    const QString name = m_database->DatabaseName();
    // Such a folder would be taken for the leftover of a save and never loaded.
    if (IsLeftoverFolderName(name))
        throw EQnStorageError(QStringLiteral("Недопустимое имя \"%1\"").arg(name));
    // Set before any work, so it names the target folder even when the save fails later.
    m_databaseFolder = joinPath(m_dataPath, name);
    const QString temp = uniqueSibling(m_databaseFolder, QStringLiteral("new"));
    if (!QDir().mkpath(temp))
        throw EQnStorageError(QStringLiteral("Не могу создать директорию \"%1\"").arg(m_databaseFolder));
    try {
        // Sends SaveTable into the temporary folder. It is cleared on both paths, so a later
        // direct SaveTable call writes into the database folder itself.
        m_writeFolder = temp;
        // database.xml is written first, then each table. Any throw deletes the temporary folder
        // and leaves the existing database folder untouched.
        SaveDatabaseFile(joinPath(temp, QStringLiteral("database.xml")));
        for (int i = 0; i < m_database->GetTableCount(); ++i)
            SaveTable(m_database->GetTableName(i));
    } catch (...) {
        m_writeFolder.clear();
        DeleteFolder(temp, m_dataPath);
        throw;
    }
    m_writeFolder.clear();

    // Swap the new folder in; the old one goes only once the new one stands.
    // Between the two renames there is no database folder: Load then puts the
    // previous one back.
    QString old;
    if (QFileInfo::exists(m_databaseFolder)) {
        old = uniqueSibling(m_databaseFolder, QStringLiteral("old"));
        // When the existing folder cannot be moved aside, the new copy is discarded and the old
        // folder stays in place.
        if (!QDir().rename(m_databaseFolder, old)) {
            DeleteFolder(temp, m_dataPath);
            throw EQnStorageError(QStringLiteral("Не могу удалить директорию \"%1\"").arg(m_databaseFolder));
        }
    }
    if (!QDir().rename(temp, m_databaseFolder)) {
        // If putting the old folder back also fails, the ".old" folder remains for Load or
        // ListDatabaseFolders to restore.
        if (!old.isEmpty())
            QDir().rename(old, m_databaseFolder);
        DeleteFolder(temp, m_dataPath);
        throw EQnStorageError(QStringLiteral("Не могу создать директорию \"%1\"").arg(m_databaseFolder));
    }
    if (!old.isEmpty()) {
        // Renamed to a ".del" name before deletion, so a partial delete never leaves a broken
        // folder under the ".old" name. A failure here throws even though the new folder is
        // already in place.
        const QString doomed = uniqueSibling(m_databaseFolder, QStringLiteral("del"));
        if (!QDir().rename(old, doomed) || !DeleteFolder(doomed, m_dataPath))
            throw EQnStorageError(QStringLiteral("Не могу удалить директорию \"%1\"").arg(old));
    }
    // What earlier saves left behind is stale now that this one stands.
    discardLeftovers(m_dataPath, name);
}

// The whole name must match. "~a.new.1234abcd" matches, while "a.new.1234abcd" and a suffix with
// uppercase hex digits do not.
bool TQnCDSStorage::IsLeftoverFolderName(const QString& name)
{
    return leftoverPattern().match(name).hasMatch();
}

bool TQnCDSStorage::RecoverDatabaseFolder(const QString& dataPath, const QString& databaseName)
{
    // Nothing is done for an empty name or when the folder, or even a dangling link of that name,
    // is present.
    const QString folder = joinPath(dataPath, databaseName);
    if (databaseName.isEmpty() || QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
        return false;
    // The newest whole previous copy (normally there is only one).
    QString best;
    QDateTime bestTime;
    for (const QString& entry : leftoversOf(dataPath, databaseName, QStringLiteral("old"))) {
        const QString path = joinPath(dataPath, entry);
        const QFileInfo marker(joinPath(path, QStringLiteral("database.xml")));
        // Only a copy containing a database.xml file is a candidate, and the newest is chosen by
        // that file's modification time.
        if (!marker.isFile())
            continue;
        if (best.isEmpty() || marker.lastModified() > bestTime) {
            best = path;
            bestTime = marker.lastModified();
        }
    }
    // Returns true only when a candidate existed and the rename succeeded. Other ".old" copies
    // stay until the next Save discards them.
    return !best.isEmpty() && QDir().rename(best, folder);
}

QStringList TQnCDSStorage::ListDatabaseFolders(const QString& dataPath)
{
    const QDir dir(dataPath);
    // An empty path or a missing folder gives an empty list.
    if (dataPath.isEmpty() || !dir.exists())
        return {};
    const QDir::Filters filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& entry : dir.entryList({QStringLiteral("~*")}, filter, QDir::Name)) {
        const QRegularExpressionMatch m = leftoverPattern().match(entry);
        // Runs once for each ".old" entry. When one name has several, the first call restores the
        // newest copy, and later calls return false because the folder now exists.
        if (m.hasMatch() && m.captured(2) == QLatin1String("old"))
            RecoverDatabaseFolder(dataPath, m.captured(1));
    }
    QStringList names;
    // Files are listed as well as folders (AllEntries), sorted by name, with every leftover name
    // hidden.
    for (const QString& entry : dir.entryList(filter, QDir::Name)) {
        if (!IsLeftoverFolderName(entry))
            names << entry;
    }
    return names;
}

void TQnCDSStorage::SaveDatabaseFile(const QString& fileName)
{
    checkDatabase();
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n");
    // The root is matched by its local name only when read back. enabled is written as "True" or
    // "False", which readBoolText accepts, and type comes from FileFormatStr and is read back
    // through SetFileFormatStr.
    text += QStringLiteral("<database xmlns=\"%1\" name=\"%2\" type=\"%3\" enabled=\"%4\">")
                .arg(QLatin1String(kCDSDatabaseNamespace), EscapeXMLText(m_database->DatabaseName()),
                     m_database->FileFormatStr(),
                     m_database->Enabled() ? QStringLiteral("True") : QStringLiteral("False"));
    // One self-closed table element per table, in table order, with the name XML-escaped.
    for (int i = 0; i < m_database->GetTableCount(); ++i)
        text += QStringLiteral("<table name=\"%1\"/>").arg(EscapeXMLText(m_database->GetTableName(i)));
    text += QStringLiteral("</database>\r\n");
    writeTextFile(fileName, text);
}

void TQnCDSStorage::appendFieldDefs(QString& lines, TMemTable& table) const
{
    // The caption repeats the name, and index is the field's position. Flags are "-1" for true and
    // "0" for false, and visible is the inverse of hidden.
    lines += QStringLiteral("<fields>") + kCrLf;
    const TFieldDefs& defs = table.fieldDefs();
    TQnXMLAttributes attrs;
    auto flag = [](bool on) { return on ? QStringLiteral("-1") : QStringLiteral("0"); };
    for (int i = 0; i < defs.count(); ++i) {
        const TFieldDef& d = defs.at(i);
        attrs.clear();
        attrs.AddAttribute(QStringLiteral("name"), d.name);
        attrs.AddAttribute(QStringLiteral("caption"), d.name);
        attrs.AddAttribute(QStringLiteral("type"), FieldTypeToName(d.dataType));
        attrs.AddAttribute(QStringLiteral("size"), QString::number(d.size));
        attrs.AddAttribute(QStringLiteral("precision"), QString::number(d.precision));
        attrs.AddAttribute(QStringLiteral("index"), QString::number(i));
        attrs.AddAttribute(QStringLiteral("visible"), flag(!d.hidden));
        attrs.AddAttribute(QStringLiteral("readonly"), flag(d.readOnly));
        attrs.AddAttribute(QStringLiteral("required"), flag(d.required));
        attrs.AddAttribute(QStringLiteral("link"), flag(d.link));
        attrs.AddAttribute(QStringLiteral("unnamed"), flag(d.unnamed));
        attrs.AddAttribute(QStringLiteral("fixed"), flag(d.fixed));
        lines += QStringLiteral("<field %1 />").arg(attrs.GetAttributesText()) + kCrLf;
    }
    lines += QStringLiteral("</fields>") + kCrLf;
}

// Returns the index of the next row still to be written. With no rows, it only appends the data
// element to lines and returns writtenSoFar. With rows, lines is flushed to out first, records go
// straight to the file as bytes, and the closing tag is left in lines for the caller.
int TQnCDSStorage::appendDataBlock(QString& lines, TQnCDSRowReader* rows, int writtenSoFar, int n,
                                   int packet, const QString& tableName, bool base64Blobs, bool escaped,
                                   TCp1251FileWriter* out)
{
    TQnXMLAttributes attrs;
    attrs.AddAttribute(QStringLiteral("record_count"), QString::number(n));
    // An empty file_name marks the records as held in XML; LoadTable loads part files only when
    // the loader reports no text file name.
    attrs.AddAttribute(QStringLiteral("file_name"), QString());
    attrs.AddAttribute(QStringLiteral("packet_size"), QString::number(packet));
    if (base64Blobs)
        attrs.AddAttribute(QStringLiteral("blob_encoding"), QStringLiteral("base64"));
    if (escaped)
        attrs.AddAttribute(QStringLiteral("line_breaks"), QStringLiteral("escaped"));
    lines += QStringLiteral("<data %1>").arg(attrs.GetAttributesText()) + kCrLf;

    int written = writtenSoFar;
    TProgressPace pace;
    if (rows) {
        TCp1251FileWriter& file = *out;
        file.add(lines);
        lines.clear();
        // Each column's ` name="` in the file's bytes, made once.
        std::vector<QByteArray> names;
        // A record's attribute left out reads back as what an empty text
        // gives the column: null for numbers, dates and flags, an empty value
        // for texts, blobs and variants. A value equal to that is left out.
        std::vector<char> nullWhenAbsent;
        for (int c = 0; c < rows->columnCount(); ++c) {
            names.push_back(toCp1251(xmlAttributeNameOfField(rows->field(c)->fieldName()) + QLatin1String("=\"")));
            nullWhenAbsent.push_back(rows->emptyIsNull(c));
        }
        const QString message = QStringLiteral("Сохранение таблицы %1").arg(tableName);
        // A packet below zero means every row. Otherwise at most packet rows are written from
        // writtenSoFar. For example, 2500 rows with a packet of 1000 put rows 0–999 in the main
        // file, rows 1000–1999 in part 1 and rows 2000–2499 in part 2.
        const int end = packet < 0 ? rows->rowCount() : std::min(rows->rowCount(), writtenSoFar + packet);
        for (int r = writtenSoFar; r < end; ++r) {
            rows->seek(r);
            file.addBytes("<record ");
            for (int c = 0; c < rows->columnCount(); ++c) {
                const bool isNull = rows->isNull(c);
                // A column is left out when its value equals what absence reads back as. A null
                // that is still written becomes the literal #NULL.
                if (nullWhenAbsent[size_t(c)] ? isNull : rows->isEmpty(c))
                    continue;
                file.addBytes(names[size_t(c)]);
                if (isNull)
                    file.addBytes("#NULL");
                else if (base64Blobs && rows->isBinary(c))
                    file.addBytes(rows->bytes(c).toBase64());
                else if (escaped && rows->isText(c))
                    file.addXmlText(escapeTextLine(rows->textView(c)));
                else
                    rows->addXmlText(c, file);
                file.addBytes("\" ");
            }
            // Each record takes one line of the file.
            file.addBytes(" />\r\n");
            ++written;
            if (m_onProgress && pace.due(written, n))
                m_onProgress(this, written, n, message);
        }
    }
    lines += QStringLiteral("</data>") + kCrLf;
    return written;
}

void TQnCDSStorage::SaveTable(const QString& tableName)
{
    checkDatabase();
    // Inside Save this is the temporary folder; otherwise it is the database folder under the data
    // path.
    saveTableInto(m_writeFolder.isEmpty() ? joinPath(m_dataPath, m_database->DatabaseName()) : m_writeFolder,
                  tableName);
}

void TQnCDSStorage::saveTableInto(const QString& folder, const QString& tableName)
{
    checkPlainDocumentName(tableName);
    const QString tableFile = joinPath(folder, tableName + QStringLiteral(".xml"));
    const bool txt = m_database->FileFormat() == cffTXT;
    TMemTable* table = m_database->FindTable(tableName);

    QString lines = XmlDeclaration() + kCrLf;
    lines += QStringLiteral("<table name=\"%1\">").arg(EscapeXMLText(tableName)) + kCrLf;
    appendFieldDefs(lines, *table);
    // An inactive table or a disabled database writes the structure with zero records.
    const bool withRecords = table->active() && m_database->Enabled();
    const int n = withRecords ? table->recordCount() : 0;

    if (txt) {
        // Escaping is decided from non-memo text values only, and is recorded as
        // line_breaks="escaped", which LoadTable passes back through TextEscaped.
        const bool escaped = TQnCDSTXTDataProvider::NeedsEscaping(*table);
        const int packet = table->packetRecords() > 0 ? table->packetRecords() : -1;
        TQnXMLAttributes attrs;
        attrs.AddAttribute(QStringLiteral("record_count"), QString::number(n));
        attrs.AddAttribute(QStringLiteral("file_name"), textFileNameOf(tableName));
        attrs.AddAttribute(QStringLiteral("packet_size"), QString::number(packet));
        if (escaped)
            attrs.AddAttribute(QStringLiteral("line_breaks"), QStringLiteral("escaped"));
        // In TXT format the XML file holds the field definitions and a self-closed data element
        // naming the text file; the provider writes the records to that text file.
        lines += QStringLiteral("<data %1 />").arg(attrs.GetAttributesText()) + kCrLf;
        lines += QStringLiteral("</table>") + kCrLf;
        writeTextFile(tableFile, lines);

        TQnCDSTXTDataProvider provider;
        provider.SetTableName(tableName);
        provider.SetOnShowProgress(m_onProgress);
        provider.SetOnSaveCancel(m_onSaveCancel);
        provider.SetDataSet(table);
        provider.SetEscaped(escaped);
        provider.SaveToFile(joinPath(folder, textFileNameOf(tableName)));
        return;
    }

    // Decided from the field kinds, so the table's records are not scanned.
    const bool base64Blobs = hasBinaryFields(*table);
    const int packet = table->packetRecords() > 0 ? table->packetRecords() : -1;
    if (!withRecords) {
        // With no records, the whole table file is built in lines and written at once.
        appendDataBlock(lines, nullptr, 0, 0, packet, tableName, base64Blobs, false, nullptr);
        lines += QStringLiteral("</table>") + kCrLf;
        writeTextFile(tableFile, lines);
        return;
    }
    table->checkBrowseMode();
    // XML carries no control characters but TAB, CR and LF, not even as
    // references: a table holding one stores its texts escaped.
    const bool escaped = anyTextValue(*table, true, xmlValueNeedsEscapes);
    TQnCDSRowReader rows(*table);
    {
        TCp1251FileWriter out(tableFile);
        int written = appendDataBlock(lines, &rows, 0, n, packet, tableName, base64Blobs, escaped, &out);
        lines += QStringLiteral("</table>") + kCrLf;
        out.add(lines);
        out.close();
        int part = 0;
        // Part files are numbered from 1, and each holds a declaration and a data element with no
        // table element. A positive packet advances written on every pass; with a packet of -1 the
        // main file takes every row and no part file is made.
        while (written < n) {
            ++part;
            TCp1251FileWriter partFile(joinPath(folder, QStringLiteral("%1_part_%2.xml").arg(tableName).arg(part)));
            QString partLines = XmlDeclaration() + kCrLf;
            written = appendDataBlock(partLines, &rows, written, n, packet, tableName, base64Blobs, escaped,
                                      &partFile);
            partFile.add(partLines);
            partFile.close();
        }
    }
}

void TQnCDSStorage::Load()
{
    checkDatabase();
    const QString name = m_database->DatabaseName();
    m_databaseFolder = joinPath(m_dataPath, name);
    // A leftover name would be hidden by ListDatabaseFolders and could be mistaken for a save in
    // progress.
    if (IsLeftoverFolderName(name))
        throw EQnStorageError(QStringLiteral("Не могу загрузить базу данных %1").arg(name));
    // If the folder is missing, the newest whole ".old" copy is restored before the folder is
    // looked for.
    RecoverDatabaseFolder(m_dataPath, name);
    QFileInfo info(m_databaseFolder);
    // A path that exists but is not a directory fails. A missing folder is created, but then
    // database.xml is missing and the next check throws.
    if (!info.isDir() && (info.exists() || !QDir().mkpath(m_databaseFolder)))
        throw EQnStorageError(QStringLiteral("Не могу найти директорию \"%1\"").arg(m_databaseFolder));
    const QString databaseFile = storedFile(m_databaseFolder, QStringLiteral("database.xml"));
    if (!QFileInfo::exists(databaseFile))
        throw EQnStorageError(QStringLiteral("Не могу загрузить базу данных %1").arg(name));
    // Every file comes from this folder, whatever name database.xml gives the database.
    m_readFolder = m_databaseFolder;
    try {
        LoadDatabaseFile(databaseFile);
        for (int i = 0; i < m_database->GetTableCount(); ++i)
            LoadTable(m_database->GetTableName(i));
    } catch (...) {
        m_readFolder.clear();
        if (m_database)
            m_database->ClearTables();
        throw;
    }
    m_readFolder.clear();
}

void TQnCDSStorage::LoadDatabaseFile(const QString& fileName)
{
    checkDatabase();
    // Tables are cleared first, so a root element other than database leaves an empty database
    // with the name and format unchanged.
    m_database->ClearTables();
    QXmlStreamReader reader(readTextFile(fileName));
    auto corrupt = [&] {
        return EQnStorageError(QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(fileName));
    };
    // The root element.
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
    }
    if (reader.hasError())
        throw corrupt();
    if (reader.tokenType() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("database"))
        return;
    const QXmlStreamAttributes root = reader.attributes();
    // name and type are required. enabled is optional, and when it is absent the current setting
    // is kept.
    if (!root.hasAttribute(QLatin1String("name")) || !root.hasAttribute(QLatin1String("type")))
        throw corrupt();
    m_database->SetDatabaseName(root.value(QLatin1String("name")).toString());
    m_database->SetFileFormatStr(root.value(QLatin1String("type")).toString());
    if (root.hasAttribute(QLatin1String("enabled")))
        m_database->SetEnabled(readBoolText(root.value(QLatin1String("enabled"))));
    // depth tracks nesting, so only direct children named table add tables and deeper elements are
    // skipped. A table element without a name adds an empty name.
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 1 && reader.name() == QLatin1String("table"))
                m_database->AddTable(reader.attributes().value(QLatin1String("name")).toString());
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError())
        throw corrupt();
}

void TQnCDSStorage::LoadTable(const QString& tableName)
{
    checkDatabase();
    checkPlainDocumentName(tableName);
    TMemTable* table = m_database->FindTable(tableName);
    // The folder Load resolved; otherwise the database folder under the data path.
    const QString folder = m_readFolder.isEmpty() ? joinPath(m_dataPath, m_database->DatabaseName()) : m_readFolder;
    table->disableControls();
    try {
        TQnXMLSAXLoader loader;
        loader.SetFileName(storedFile(folder, tableName + QStringLiteral(".xml")));
        loader.SetTableName(tableName);
        loader.SetDataSet(table);
        loader.SetOnProgress(m_onProgress);
        loader.SetOnLoadCancel(m_onLoadCancel);
        // A disabled database loads the field structure without records.
        loader.SetLoadRecords(m_database->Enabled());
        loader.Execute();
        const int n = loader.RecordCount();
        const QString textName = loader.TextFileName();

        // Part files hold further XML records; a TXT table has its records in the text file.
        int part = 0;
        // Parts load while an XML table holds fewer rows than the main file's record count. Each
        // part loader is told how many rows are already loaded.
        while (m_database->Enabled() && textName.isEmpty() && table->active() && table->recordCount() < n) {
            ++part;
            TQnXMLSAXLoader partLoader;
            partLoader.SetTableName(tableName);
            partLoader.SetRecordsLoaded(table->recordCount());
            partLoader.SetPartMode(true);
            partLoader.SetLoadRecords(true);
            partLoader.SetDataSet(table);
            partLoader.SetOnProgress(m_onProgress);
            partLoader.SetOnLoadCancel(m_onLoadCancel);
            partLoader.SetFileName(storedFile(folder, QStringLiteral("%1_part_%2.xml").arg(tableName).arg(part)));
            partLoader.Execute();
        }

        if (m_database->FileFormat() == cffTXT) {
            // The text file name comes from the XML file's data element, and is looked up with the
            // same letter-case tolerance as the other files.
            checkPlainDocumentName(textName);
            TQnCDSTXTDataProvider provider;
            provider.SetTableName(tableName);
            provider.SetOnShowProgress(m_onProgress);
            provider.SetOnLoadCancel(m_onLoadCancel);
            // The record count from the XML file is only the total for progress; the provider
            // reads lines until the text ends.
            provider.SetRecordCount(n);
            provider.SetDataSet(table);
            provider.SetEscaped(loader.TextEscaped());
            provider.LoadFromFile(storedFile(folder, textName));
        }
        if (table->active())
            table->first();
    } catch (...) {
        table->enableControls();
        throw;
    }
    table->enableControls();
}
