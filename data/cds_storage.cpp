#include "data/cds_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include "foundation/folder_utils.h"
#include "platform/text/cp1251.h"
#include "platform/text/stored_format.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void writeTextFile(const QString& fileName, const QString& text)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQnStorageError(QStringLiteral("Не могу записать файл \"%1\"").arg(fileName));
    const QByteArray bytes = toCp1251(text);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EQnStorageError(QStringLiteral("Не могу записать файл \"%1\"").arg(fileName));
}

QString readTextFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQnStorageError(QStringLiteral("Не могу открыть файл \"%1\"").arg(fileName));
    return fromCp1251(file.readAll());
}

// Lines as a string list reads them: CR LF, LF or CR end a line, and a
// final line break adds no empty line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool isBinaryField(const TField* f)
{
    return f->isBlob() && !isMemoType(f->dataType());
}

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
    QString name = tableName + QStringLiteral(".xml");
    name.replace(QLatin1String("xml"), QLatin1String("txt"));
    return name;
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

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

QString uniqueSibling(const QString& folder, const QString& tag)
{
    const QFileInfo info(folder);
    for (;;) {
        const QString candidate = joinPath(info.absolutePath(),
                                           QStringLiteral("~%1.%2.%3").arg(info.fileName(), tag)
                                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// Keeps a data set's controls disabled and its position for a scope.
class CursorKeeper
{
public:
    explicit CursorKeeper(TDataSet* ds) : m_ds(ds)
    {
        m_ds->disableControls();
        m_bookmark = m_ds->bookmark();
    }
    ~CursorKeeper()
    {
        try {
            if (m_ds->active() && m_bookmark != kNoBookmark && m_ds->bookmarkValid(m_bookmark))
                m_ds->gotoBookmark(m_bookmark);
        } catch (...) {
        }
        m_ds->enableControls();
    }

private:
    TDataSet* m_ds;
    TBookmark m_bookmark = kNoBookmark;
};

} // namespace

// ---- text provider ----

TQnCDSCustomDataProvider::TQnCDSCustomDataProvider(QObject* owner) : QObject(owner) {}

TQnCDSCustomDataProvider::~TQnCDSCustomDataProvider() = default;

bool TQnCDSTXTDataProvider::NeedsEscaping(TMemTable& table)
{
    if (!table.active())
        return false;
    std::vector<TField*> fields;
    for (TField* f : table.fields()) {
        if (f->fieldKind() == TFieldKind::fkData && !f->isBlob() && isStringType(f->dataType()))
            fields.push_back(f);
    }
    if (fields.empty())
        return false;
    const int rows = table.recordCount();
    for (int r = 0; r < rows; ++r) {
        for (TField* f : fields) {
            const QVariant v = table.valueAt(r, f);
            if (!v.isValid())
                continue;
            const QString s = v.toString();
            if (s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\\')))
                return true;
        }
    }
    return false;
}

void TQnCDSTXTDataProvider::SaveToFile(const QString& fileName)
{
    QString lines;
    TMemTable* ds = m_dataSet;
    if (ds && ds->active()) {
        CursorKeeper keep(ds);
        ds->first();
        m_recordCount = ds->recordCount();
        std::vector<TField*> fields;
        for (TField* f : ds->fields()) {
            if (f->fieldKind() == TFieldKind::fkData && !f->isBlob())
                fields.push_back(f);
        }
        int written = 0;
        while (!ds->eof()) {
            if (m_onSaveCancel) {
                bool cancel = false;
                m_onSaveCancel(cancel);
                if (cancel)
                    throw EQnParseCancel(QStringLiteral("Сохранение таблицы %1 отменено").arg(m_tableName));
            }
            for (TField* f : fields) {
                lines += m_escaped ? escapeTextLine(f->asString()) : f->asString();
                lines += kCrLf;
            }
            ++written;
            if (m_onShowProgress)
                m_onShowProgress(this, written, m_recordCount,
                                 QStringLiteral("Сохранение таблицы %1").arg(m_tableName));
            ds->next();
        }
    }
    writeTextFile(fileName, lines);
}

void TQnCDSTXTDataProvider::LoadFromFile(const QString& fileName)
{
    TMemTable* ds = m_dataSet;
    if (!ds)
        return;
    const QStringList lines = splitLines(readTextFile(fileName));
    if (!ds->active())
        ds->open();
    ds->disableControls();
    try {
        std::vector<TField*> fields;
        for (TField* f : ds->fields()) {
            if (f->fieldKind() == TFieldKind::fkData && !f->isBlob()) {
                f->setDisplayWidth(25);
                fields.push_back(f);
            }
        }
        int line = 0;
        int read = 0;
        // Without a field that takes a line, no line would ever be used up.
        while (line < lines.size() && !fields.empty()) {
            if (m_onLoadCancel) {
                bool cancel = false;
                m_onLoadCancel(cancel);
                if (cancel)
                    throw EQnParseCancel(QStringLiteral("Загрузка таблицы %1 отменена").arg(m_tableName));
            }
            ds->append();
            try {
                for (TField* f : fields) {
                    if (line >= lines.size())
                        throw EListError(QStringLiteral("Индекс списка вне границ (%1)").arg(line));
                    const QString& text = lines.at(line++);
                    f->setAsString(m_escaped ? unescapeTextLine(text) : text);
                }
                ds->post();
            } catch (...) {
                ds->cancel();
                throw;
            }
            ++read;
            if (m_onShowProgress)
                m_onShowProgress(this, read, m_recordCount,
                                 QStringLiteral("Загрузка таблицы %1").arg(m_tableName));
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

QString TQnCDSStorage::XmlDeclaration()
{
    return QStringLiteral("<?xml version=\"%1\" encoding=\"%2\" ?>")
        .arg(QStringLiteral("1.0"), QStringLiteral("WINDOWS-1251"));
}

void TQnCDSStorage::checkDatabase() const
{
    if (!m_database)
        throw EQnStorageError(QStringLiteral("База данных не инициализирована"));
}

void TQnCDSStorage::Save()
{
    checkDatabase();
    m_databaseFolder = joinPath(m_dataPath, m_database->DatabaseName());
    const QString temp = uniqueSibling(m_databaseFolder, QStringLiteral("new"));
    if (!QDir().mkpath(temp))
        throw EQnStorageError(QStringLiteral("Не могу создать директорию \"%1\"").arg(m_databaseFolder));
    try {
        m_writeFolder = temp;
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
    QString old;
    if (QFileInfo::exists(m_databaseFolder)) {
        old = uniqueSibling(m_databaseFolder, QStringLiteral("old"));
        if (!QDir().rename(m_databaseFolder, old)) {
            DeleteFolder(temp, m_dataPath);
            throw EQnStorageError(QStringLiteral("Не могу удалить директорию \"%1\"").arg(m_databaseFolder));
        }
    }
    if (!QDir().rename(temp, m_databaseFolder)) {
        if (!old.isEmpty())
            QDir().rename(old, m_databaseFolder);
        DeleteFolder(temp, m_dataPath);
        throw EQnStorageError(QStringLiteral("Не могу создать директорию \"%1\"").arg(m_databaseFolder));
    }
    if (!old.isEmpty() && !DeleteFolder(old, m_dataPath))
        throw EQnStorageError(QStringLiteral("Не могу удалить директорию \"%1\"").arg(old));
}

void TQnCDSStorage::SaveDatabaseFile(const QString& fileName)
{
    checkDatabase();
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n");
    text += QStringLiteral("<database xmlns=\"%1\" name=\"%2\" type=\"%3\" enabled=\"%4\">")
                .arg(QLatin1String(kCDSDatabaseNamespace), EscapeXMLText(m_database->DatabaseName()),
                     m_database->FileFormatStr(),
                     m_database->Enabled() ? QStringLiteral("True") : QStringLiteral("False"));
    for (int i = 0; i < m_database->GetTableCount(); ++i)
        text += QStringLiteral("<table name=\"%1\"/>").arg(EscapeXMLText(m_database->GetTableName(i)));
    text += QStringLiteral("</database>\r\n");
    writeTextFile(fileName, text);
}

void TQnCDSStorage::appendFieldDefs(QString& lines, TMemTable& table) const
{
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

int TQnCDSStorage::appendDataBlock(QString& lines, TMemTable* table, int writtenSoFar, int n,
                                   const QString& tableName, bool base64Blobs)
{
    const int packet = table->packetRecords() > 0 ? table->packetRecords() : -1;
    TQnXMLAttributes attrs;
    attrs.AddAttribute(QStringLiteral("record_count"), QString::number(n));
    attrs.AddAttribute(QStringLiteral("file_name"), QString());
    attrs.AddAttribute(QStringLiteral("packet_size"), QString::number(packet));
    if (base64Blobs)
        attrs.AddAttribute(QStringLiteral("blob_encoding"), QStringLiteral("base64"));
    lines += QStringLiteral("<data %1>").arg(attrs.GetAttributesText()) + kCrLf;

    int written = writtenSoFar;
    if (table->active() && m_database->Enabled()) {
        std::vector<TField*> fields;
        std::vector<QString> names;
        std::vector<bool> binary;
        for (TField* f : table->fields()) {
            if (f->fieldKind() != TFieldKind::fkData)
                continue;
            fields.push_back(f);
            names.push_back(xmlAttributeNameOfField(f->fieldName()));
            binary.push_back(base64Blobs && isBinaryField(f));
        }
        const QString message = QStringLiteral("Сохранение таблицы %1").arg(tableName);
        int inBlock = 0;
        while (!table->eof() && (packet < 0 || inBlock < packet)) {
            lines += QLatin1String("<record ");
            for (size_t i = 0; i < fields.size(); ++i) {
                lines += names[i];
                lines += QLatin1String("=\"");
                TField* f = fields[i];
                if (f->isNull())
                    lines += QLatin1String("#NULL");
                else if (binary[i])
                    lines += QString::fromLatin1(f->asBytes().toBase64());
                else
                    lines += EscapeXMLText(f->asString());
                lines += QLatin1String("\" ");
            }
            lines += QLatin1String(" />");
            lines += kCrLf;
            ++inBlock;
            ++written;
            if (m_onProgress)
                m_onProgress(this, written, n, message);
            table->next();
        }
    }
    lines += QStringLiteral("</data>") + kCrLf;
    return written;
}

void TQnCDSStorage::SaveTable(const QString& tableName)
{
    checkDatabase();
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
    const bool withRecords = table->active() && m_database->Enabled();
    const int n = withRecords ? table->recordCount() : 0;

    if (txt) {
        const bool escaped = TQnCDSTXTDataProvider::NeedsEscaping(*table);
        const int packet = table->packetRecords() > 0 ? table->packetRecords() : -1;
        TQnXMLAttributes attrs;
        attrs.AddAttribute(QStringLiteral("record_count"), QString::number(n));
        attrs.AddAttribute(QStringLiteral("file_name"), textFileNameOf(tableName));
        attrs.AddAttribute(QStringLiteral("packet_size"), QString::number(packet));
        if (escaped)
            attrs.AddAttribute(QStringLiteral("line_breaks"), QStringLiteral("escaped"));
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

    const bool base64Blobs = hasBinaryFields(*table);
    if (!withRecords) {
        appendDataBlock(lines, table, 0, 0, tableName, base64Blobs);
        lines += QStringLiteral("</table>") + kCrLf;
        writeTextFile(tableFile, lines);
        return;
    }
    CursorKeeper keep(table);
    table->first();
    int written = appendDataBlock(lines, table, 0, n, tableName, base64Blobs);
    lines += QStringLiteral("</table>") + kCrLf;
    writeTextFile(tableFile, lines);
    int part = 0;
    while (written < n && !table->eof()) {
        ++part;
        QString partLines = XmlDeclaration() + kCrLf;
        written = appendDataBlock(partLines, table, written, n, tableName, base64Blobs);
        writeTextFile(joinPath(folder, QStringLiteral("%1_part_%2.xml").arg(tableName).arg(part)), partLines);
    }
}

void TQnCDSStorage::Load()
{
    checkDatabase();
    m_databaseFolder = joinPath(m_dataPath, m_database->DatabaseName());
    QFileInfo info(m_databaseFolder);
    if (!info.isDir() && (info.exists() || !QDir().mkpath(m_databaseFolder)))
        throw EQnStorageError(QStringLiteral("Не могу найти директорию \"%1\"").arg(m_databaseFolder));
    const QString databaseFile = joinPath(m_databaseFolder, QStringLiteral("database.xml"));
    if (!QFileInfo::exists(databaseFile))
        throw EQnStorageError(QStringLiteral("Не могу загрузить базу данных %1").arg(m_database->DatabaseName()));
    try {
        LoadDatabaseFile(databaseFile);
        for (int i = 0; i < m_database->GetTableCount(); ++i)
            LoadTable(m_database->GetTableName(i));
    } catch (...) {
        if (m_database)
            m_database->ClearTables();
        throw;
    }
}

void TQnCDSStorage::LoadDatabaseFile(const QString& fileName)
{
    checkDatabase();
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
    if (!root.hasAttribute(QLatin1String("name")) || !root.hasAttribute(QLatin1String("type")))
        throw corrupt();
    m_database->SetDatabaseName(root.value(QLatin1String("name")).toString());
    m_database->SetFileFormatStr(root.value(QLatin1String("type")).toString());
    if (root.hasAttribute(QLatin1String("enabled")))
        m_database->SetEnabled(readBoolText(root.value(QLatin1String("enabled"))));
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
    const QString folder = joinPath(m_dataPath, m_database->DatabaseName());
    table->disableControls();
    try {
        TQnXMLSAXLoader loader;
        loader.SetFileName(joinPath(folder, tableName + QStringLiteral(".xml")));
        loader.SetTableName(tableName);
        loader.SetDataSet(table);
        loader.SetOnProgress(m_onProgress);
        loader.SetOnLoadCancel(m_onLoadCancel);
        loader.SetLoadRecords(m_database->Enabled());
        loader.Execute();
        const int n = loader.RecordCount();
        const QString textName = loader.TextFileName();

        // Part files hold further XML records; a TXT table has its records in the text file.
        int part = 0;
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
            partLoader.SetFileName(joinPath(folder, QStringLiteral("%1_part_%2.xml").arg(tableName).arg(part)));
            partLoader.Execute();
        }

        if (m_database->FileFormat() == cffTXT) {
            checkPlainDocumentName(textName);
            TQnCDSTXTDataProvider provider;
            provider.SetTableName(tableName);
            provider.SetOnShowProgress(m_onProgress);
            provider.SetOnLoadCancel(m_onLoadCancel);
            provider.SetRecordCount(n);
            provider.SetDataSet(table);
            provider.SetEscaped(loader.TextEscaped());
            provider.LoadFromFile(joinPath(folder, textName));
        }
        if (table->active())
            table->first();
    } catch (...) {
        table->enableControls();
        throw;
    }
    table->enableControls();
}
