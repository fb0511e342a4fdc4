// The part files of a document's work folder: one loader and one saver per
// object list, and the loops for the SQL scripts and the virtual databases.
#include "viewer/vesk_file.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/cds_storage.h"
#include "data/connection_list.h"
#include "data/environment.h"
#include "data/sql_script.h"
#include "foundation/byte_lines.h"
#include "foundation/folder_utils.h"
#include "foundation/ini_file.h"
#include "meta/charge_list.h"
#include "meta/coordinator.h"
#include "meta/meta_script.h"
#include "meta/meta_source_list.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui_service.h"
#include "viewer/layout_page_control.h"
#include "visualizers/db_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>

namespace {

const QString kMain = QStringLiteral("MAIN");

template <typename List>
List* required(List* list, const char* message)
{
    if (!list)
        throw EQnError(QString::fromUtf8(message));
    return list;
}

QString corruptText(const QString& document)
{
    return QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(document);
}

// A part that cannot be right makes the document damaged; what was wrong
// goes to the log. A part that is there must read as ini text, every line of
// its sections a key=value, and its section "MAIN" must hold the count its
// reader starts from: without it the reader would take the part for an
// empty list, and the next save would write that over the document.
template <typename Load>
void loadPart(const QString& document, const QString& path, const QString& countKey, Load&& load)
{
    const auto damaged = [&](const QString& detail) {
        uiLog(detail);
        throw EQnVeskFileCorrupt(corruptText(document));
    };
    if (QFileInfo(path).isFile()) {
        const QString name = QFileInfo(path).fileName();
        const TIniPartCheck check = TQnVeskFile::checkIniPart(path, kMain, countKey);
        if (!check.iniText)
            damaged(QStringLiteral("Файл %1 не является файлом настроек").arg(name));
        if (!check.hasSection)
            damaged(QStringLiteral("В файле %1 нет раздела [%2]").arg(name, kMain));
        if (!check.noiseLine.isEmpty())
            damaged(QStringLiteral("В файле %1 в разделе [%2] строка не вида ключ=значение: %3")
                        .arg(name, check.noiseSection, check.noiseLine));
        if (!check.hasKey)
            damaged(QStringLiteral("В файле %1 в разделе [%2] нет ключа %3").arg(name, kMain, countKey));
    }
    try {
        load();
    } catch (const EIniFileCorrupt&) {
        // The ini file has logged what was wrong.
        throw EQnVeskFileCorrupt(corruptText(document));
    } catch (const EReportTemplateCorrupt& e) {
        damaged(e.message());
    }
}

} // namespace

namespace {

bool sameName(const char* b, const char* e, const QByteArray& name)
{
    while (b < e && static_cast<unsigned char>(*b) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(e[-1]) <= ' ')
        --e;
    return !name.isEmpty() && e - b == name.size() && qstrnicmp(b, name.constData(), size_t(e - b)) == 0;
}

// Goes through a part file line by line: true while it can still be an ini
// file. Notes whether the section looked for is there, whether it holds the
// key looked for, and the first line of a section that is no key=value.
class IniPartScan
{
public:
    IniPartScan(const QString& section, const QString& key, TIniPartCheck& check)
        : m_section(section.toLatin1()), m_key(key.toLatin1()), m_check(check)
    {
    }

    bool line(const char* start, const char* end)
    {
        // Trimmed as the ini file trims: every character up to the blank.
        while (start < end && static_cast<unsigned char>(*start) <= ' ')
            ++start;
        while (end > start && static_cast<unsigned char>(end[-1]) <= ' ')
            --end;
        if (start == end || *start == ';')
            return true;
        if (*start == '[' && end[-1] == ']' && end - start >= 2) {
            m_inSection = true;
            m_inWanted = sameName(start + 1, end - 1, m_section);
            m_check.hasSection = m_check.hasSection || m_inWanted;
            if (m_check.noiseLine.isEmpty())
                m_current = QByteArray(start + 1, qMin<qsizetype>(end - start - 2, 64));
            return true;
        }
        if (!m_inSection)
            return false;
        const char* eq = static_cast<const char*>(std::memchr(start, '=', size_t(end - start)));
        if (!eq) {
            if (m_check.noiseLine.isEmpty()) {
                m_check.noiseSection = fromCp1251(m_current).trimmed();
                m_check.noiseLine = fromCp1251(QByteArray(start, qMin<qsizetype>(end - start, 64)));
            }
        } else if (m_inWanted && !m_check.hasKey && sameName(start, eq, m_key)) {
            m_check.hasKey = true;
        }
        return true;
    }

private:
    const QByteArray m_section;
    const QByteArray m_key;
    TIniPartCheck& m_check;
    bool m_inSection = false;
    bool m_inWanted = false;
    QByteArray m_current;
};

} // namespace

TIniPartCheck TQnVeskFile::checkIniPart(const QString& path, const QString& section, const QString& key)
{
    TIniPartCheck check;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return check;
    // Read in blocks: a large part is never held whole beside what its
    // reading keeps. No text holds a NUL byte. Other control characters stand
    // in values of files written by earlier programs, a Ctrl-Z at the end by
    // old editors: they are trimmed off the ends of lines as the ini file does.
    IniPartScan scan(section, key, check);
    check.iniText = ForEachByteLine(
        file, [](const char* block, qsizetype size) { return !std::memchr(block, '\0', size_t(size)); },
        [&](const char* line, qsizetype size) { return scan.line(line, line + size); });
    return check;
}

bool TQnVeskFile::isIniPart(const QString& path)
{
    return checkIniPart(path, QString()).iniText;
}

QString TQnVeskFile::partFile(const QString& name) const
{
    return m_workDir + QLatin1Char('/') + name;
}

QString TQnVeskFile::requiredPartFile(const QString& name) const
{
    // Checked before any ini object opens it: that would create it empty.
    const QString path = partFile(name);
    if (!QFileInfo(path).isFile())
        throw EQnVeskFileCorrupt(corruptText(m_fileName));
    return path;
}

void TQnVeskFile::LoadEnvironment(TQnEnvironment* environment)
{
    required(environment, "Список контролов не инициализирован");
    const QString path = requiredPartFile(QStringLiteral("environments.ini"));
    loadPart(m_fileName, path, QStringLiteral("VARNAME_Lines"), [&] {
        environment->LoadFromFile(path, kMain);
        environment->LoadForcedFromFile(path, QStringLiteral("VARIABLES"), QStringLiteral("Локальная"));
    });
}

void TQnVeskFile::SaveEnvironment(TQnEnvironment* environment)
{
    required(environment, "Список контролов не инициализирован");
    const QString path = partFile(QStringLiteral("environments.ini"));
    environment->SaveToFile(path, kMain);
    environment->SaveForcedToFile(path, QStringLiteral("VARIABLES"), QStringLiteral("Локальная"));
}

void TQnVeskFile::LoadConnections(TQnConnectionList* connections)
{
    auto* list = required(connections, "Список подключений не инициализирован");
    const QString path = requiredPartFile(QStringLiteral("connections.ini"));
    loadPart(m_fileName, path, QStringLiteral("CONNECTION_COUNT"), [&] { list->LoadFromFile(path, kMain); });
}

void TQnVeskFile::SaveConnections(TQnConnectionList* connections)
{
    required(connections, "Список подключений не инициализирован")
        ->SaveToFile(partFile(QStringLiteral("connections.ini")), kMain);
}

void TQnVeskFile::LoadScripts(TQnMetaScript* scripts)
{
    auto* list = required(scripts, "Список скриптов не инициализирован");
    const QString path = partFile(QStringLiteral("scripts.ini"));
    loadPart(m_fileName, path, QStringLiteral("SCRIPT_COUNT"), [&] { list->LoadFromFile(path, kMain); });
}

void TQnVeskFile::SaveScripts(TQnMetaScript* scripts)
{
    required(scripts, "Список скриптов не инициализирован")
        ->SaveToFile(partFile(QStringLiteral("scripts.ini")), kMain);
}

void TQnVeskFile::LoadSQLScripts(TQnSQLScriptList* scripts, TSqlSession* bdeSession)
{
    if (!scripts)
        return;
    const QString path = partFile(QStringLiteral("sql_scripts.ini"));
    loadPart(m_fileName, path, QStringLiteral("COUNT_SQL"), [&] {
        TQnIniFile ini(path);
        scripts->LoadFromIni(ini, bdeSession);
    });
}

void TQnVeskFile::SaveSQLScripts(TQnSQLScriptList* scripts)
{
    if (!scripts)
        return;
    TQnIniFile ini(partFile(QStringLiteral("sql_scripts.ini")));
    scripts->SaveToIni(ini);
    ini.UpdateFile();
}

void TQnVeskFile::LoadSources(TQnMetaSourceList* sources)
{
    auto* list = required(sources, "Список настроеек не инициализирован");
    const QString path = requiredPartFile(QStringLiteral("sources.ini"));
    loadPart(m_fileName, path, QStringLiteral("COUNT"), [&] { list->LoadFromFile(path, kMain); });
}

void TQnVeskFile::SaveSources(TQnMetaSourceList* sources)
{
    required(sources, "Список настроеек не инициализирован")
        ->SaveToFile(partFile(QStringLiteral("sources.ini")), kMain);
}

void TQnVeskFile::LoadCoordinator(TQnMetaCoordinator* coordinator)
{
    auto* list = required(coordinator, "Координатор источников не инициализирован");
    const QString path = requiredPartFile(QStringLiteral("coordinator.ini"));
    loadPart(m_fileName, path, QStringLiteral("COUNT_FILTER"), [&] { list->LoadFromFile(path, kMain); });
}

void TQnVeskFile::SaveCoordinator(TQnMetaCoordinator* coordinator)
{
    required(coordinator, "Координатор источников не инициализирован")
        ->SaveToFile(partFile(QStringLiteral("coordinator.ini")), kMain);
}

void TQnVeskFile::LoadPages(TQnLayoutPageControl* pages)
{
    auto* list = required(pages, "Список страниц разметки не инициализирован");
    const QString path = requiredPartFile(QStringLiteral("pages.ini"));
    loadPart(m_fileName, path, QStringLiteral("PAGE_COUNT"), [&] { list->LoadFromFile(path, kMain); });
}

void TQnVeskFile::SavePages(TQnLayoutPageControl* pages)
{
    required(pages, "Список страниц разметки не инициализирован")
        ->SaveToFile(partFile(QStringLiteral("pages.ini")), kMain);
}

void TQnVeskFile::LoadCharges(TQnDBChargeList* charges)
{
    auto* list = required(charges, "Список выгрузок не инициализирован");
    const QString path = partFile(QStringLiteral("charges.ini"));
    loadPart(m_fileName, path, QStringLiteral("COUNT"), [&] { list->LoadFromFile(path, kMain); });
}

void TQnVeskFile::SaveCharges(TQnDBChargeList* charges)
{
    required(charges, "Список выгрузок не инициализирован")
        ->SaveToFile(partFile(QStringLiteral("charges.ini")), kMain);
}

void TQnVeskFile::LoadData(TQnCDSSession* session)
{
    if (!session)
        return;
    session->Clear();
    m_storage->SetDataPath(m_dataDir);
    for (const QString& name : TQnCDSStorage::ListDatabaseFolders(m_dataDir)) {
        m_storage->SetDatabase(session->AddDatabase(name));
        m_storage->Load();
    }
    m_storage->SetDatabase(nullptr);
}

void TQnVeskFile::SaveData(TQnCDSSession* session)
{
    if (!session)
        return;
    if (!QFileInfo(m_dataDir).isDir() && !QDir().mkpath(m_dataDir))
        throw EQnError(QStringLiteral("Не могу создать директорию \"%1\"").arg(m_dataDir));
    m_storage->SetDataPath(m_dataDir);
    QSet<QString> kept;
    for (int i = 0; i < session->GetDatabaseCount(); ++i) {
        TQnCDSDatabase* database = session->GetDatabase(i);
        m_storage->SetDatabase(database);
        m_storage->Save();
        kept.insert(QFileInfo(m_storage->DatabaseFolder()).fileName());
    }
    m_storage->SetDatabase(nullptr);
    // Only now, with every database written, the folders of databases that
    // are gone leave the work folder (and so the next archive).
    const QDir data(m_dataDir);
    const auto entries = data.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (kept.contains(entry.fileName()))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            DeleteFolder(entry.absoluteFilePath(), m_dataDir);
        else
            QFile::remove(entry.absoluteFilePath());
    }
}
