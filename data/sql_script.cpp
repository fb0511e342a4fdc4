/*
 * Runs SQL scripts and keeps the document's list of them. Execute joins a script's lines, cuts
 * them into statements with SplitStatements, passes each through text and macro replacement, and
 * hands every non-empty one to a Target. The Target picks the database on the first statement: an
 * alias of a session for BDE, or the held ADO connection or one it builds from
 * ResolveConnectionString. It reports what each statement does through a TSqlWriteWatch. The whole
 * run sits inside the run watch and a TRunLimit, and a failure is caught and shown only after both
 * and the Target are gone. The list passes its connect handler, cancel callback, time limit and
 * run watch to every script it takes, and stores the scripts in numbered ini sections under a
 * count in MAIN.
 */
#include "data/sql_script.h"

#include "data/environment.h"   // connection_list.h keeps a QPointer to it
#include "data/connection_list.h"
#include "data/connection_templates.h"
#include "data/sql_dictionary.h"
#include "foundation/ini_file.h"
#include "platform/core/run_limit.h"
#include "platform/core/secrets.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "platform/db/sql_write_watch.h"
#include "platform/ui/ui_service.h"

namespace {

const QString kCustom = QStringLiteral("CUSTOM");
const QString kPath = QStringLiteral("[PATH]");

// One hook shared by every script, set through SetEditHook; while it is empty Edit returns false.
TQnSQLScript::EditHook& editHook()
{
    static TQnSQLScript::EditHook hook;
    return hook;
}

// Letters, digits and "_" make up a word; a word delimiter must not touch them.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The end (exclusive) of a text quoted with q starting at i; a doubled quote
// stays inside. An unclosed quote runs to the end.
qsizetype quotedEnd(const QString& text, qsizetype i, QChar q)
{
    const qsizetype n = text.size();
    qsizetype j = i + 1;
    // Example: for 'it''s' starting at 0, the pair at 3 and 4 is skipped (j becomes 5), the quote
    // at 6 closes it, and the result is 7.
    while (j < n) {
        if (text[j] == q) {
            if (j + 1 < n && text[j + 1] == q) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return n;
}

// The length of a PostgreSQL dollar-quote tag ("$$", "$body$") at i; 0 when none.
qsizetype dollarTagLength(const QString& text, qsizetype i)
{
    const qsizetype n = text.size();
    // A "$" right after a word character, as in "price$", belongs to an identifier and opens no
    // tag.
    if (i > 0 && isWordChar(text[i - 1]))
        return 0;
    qsizetype j = i + 1;
    if (j < n && text[j] == QLatin1Char('$'))
        return 2;
    if (j >= n || !(text[j].isLetter() || text[j] == QLatin1Char('_')))
        return 0;
    while (j < n && isWordChar(text[j]))
        ++j;
    // Example: "$body$" at 0 stops j at 5 and gives 6. "$1" gives 0 because a digit cannot start a
    // tag, so positional parameters stay ordinary text.
    return j < n && text[j] == QLatin1Char('$') ? j - i + 1 : 0;
}

void reportFailure(const QString& message)
{
    // Every failure Execute shows as an error passes through maskSecrets first.
    uiReportError(maskSecrets(message));
}

} // namespace

// The database one run talks to, reached on the first statement and kept for
// the rest of the run; a connection opened only for the run is closed after it.
// What the run's statements write is told to the write logs alive.
class TQnSQLScript::Target
{
public:
    explicit Target(const TQnSQLScript& script) : m_script(script) {}
    ~Target()
    {
        // The watch goes first, before the database it was built on is closed. Errors from closing
        // are swallowed so that a destructor running during exception unwinding cannot throw.
        m_watch.reset();
        try {
            // m_own exists only when ADO had no held connection, and m_sessionTemporary is set
            // only when BDE opened the alias itself. An alias the session already held and a held
            // ADO connection stay open.
            if (m_own)
                m_own->close();
            if (m_sessionTemporary && m_session && m_db)
                m_session->closeDatabase(m_db);
        } catch (...) {
            // Closing a connection of our own after the run is best effort.
        }
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    TSqlDatabase& database()
    {
        // Once set, m_db short-circuits every later statement of the run. Being a QPointer, it
        // reads null again only if the database object is destroyed, and the target then resolves
        // anew.
        if (m_db)
            return *m_db;
        switch (m_script.m_technology) {
        case dtBDE: {
            m_session = m_script.bdeSession();
            TSqlDatabase* db = m_session->findDatabase(m_script.m_databaseName);
            // An alias the session already holds is reused and only opened if it is disconnected;
            // otherwise the session opens it and the destructor closes it.
            if (db) {
                if (!db->connected())
                    db->open();
            } else {
                db = m_session->openDatabase(m_script.m_databaseName);
                m_sessionTemporary = true;
            }
            m_db = db;
            break;
        }
        case dtADO:
            if (m_script.m_adoConnection) {
                m_db = m_script.m_adoConnection;
                if (!m_db->connected())
                    m_db->open();
            } else {
                // This connection belongs to the target and lives as long as the target does,
                // which in Execute is the whole run.
                m_own = std::make_unique<TSqlDatabase>();
                m_own->setConnectionString(m_script.ResolveConnectionString());
                m_own->open();
                m_db = m_own.get();
            }
            break;
        default:
            // CDE, Client, Custom and any other number land here. The throw comes from the first
            // statement, and Execute catches it as an EQnError.
            throw EQnScriptException(QStringLiteral("Технология %1 не поддерживается")
                                         .arg(m_script.technologyName()));
        }
        // The watch is built only once the database is known, so it is bound to the one database
        // the whole run uses.
        m_watch = std::make_unique<TSqlWriteWatch>(*m_db);
        return *m_db;
    }

    void run(const QString& statement)
    {
        TSqlDatabase& db = database();
        // AboutToRun comes before the statement and Ran gets its result; when execute throws, Ran
        // is not called.
        m_watch->AboutToRun(statement);
        m_watch->Ran(db.execute(statement));
    }

private:
    const TQnSQLScript& m_script;
    std::unique_ptr<TSqlWriteWatch> m_watch;
    QPointer<TSqlDatabase> m_db;
    QPointer<TSqlSession> m_session;
    std::unique_ptr<TSqlDatabase> m_own;
    bool m_sessionTemporary = false;
};

// Each new script gets its own copy of the default templates, which it may then edit.
TQnSQLScript::TQnSQLScript(QObject* owner) : QObject(owner), m_templates(DefaultConnectionTemplates()) {}

TQnSQLScript::~TQnSQLScript() = default;

const QStringList& TQnSQLScript::TechnologyNames()
{
    static const QStringList names{QStringLiteral("BDE"), QStringLiteral("ADO"), QStringLiteral("CDE"),
                                   QStringLiteral("Client"), QStringLiteral("Custom")};
    return names;
}

QStringList TQnSQLScript::DefaultConnectionTemplates()
{
    // Templates that carry a login live in the settings file shipped with the
    // program; without it the script still offers those without one.
    QStringList lines = ShippedConnectionTemplates();
    // The built-in lines are used only when the shipped file gives none.
    if (lines.isEmpty())
        lines = {
            QStringLiteral("DBASE | ADO | Provider=MSDASQL.1;Persist Security Info=False;Data Source=Файлы dBASE;Mode=ReadWrite;Initial Catalog=[PATH]"),
            QStringLiteral("ACCESS | ADO | Provider=MSDASQL.1;Persist Security Info=False;Data Source=База данных MS Access;Mode=ReadWrite;Initial Catalog=[PATH]"),
            QStringLiteral("CUSTOM | ADO | "),
        };
    return lines;
}

QString TQnSQLScript::technologyName() const
{
    // value() returns an empty string for an index out of range, so an unknown technology number
    // gets the name "". LoadFromIni matches "" against no name and falls back to dtBDE.
    return TechnologyNames().value(m_technology);
}

void TQnSQLScript::setDatabaseName(const QString& name)
{
    // OnChangeDatabaseName fires only when the text really changes. CopyTo and LoadFromIni go
    // through this setter and so may fire it.
    if (name == m_databaseName)
        return;
    m_databaseName = name;
    if (m_onChangeDatabaseName)
        m_onChangeDatabaseName(this);
}

TSqlSession* TQnSQLScript::bdeSession() const
{
    // m_bdeSession is a QPointer, so a destroyed session falls back to the default one.
    return m_bdeSession ? m_bdeSession.data() : &TSqlSession::defaultSession();
}

void TQnSQLScript::AddVariable(const QString& name, const QString& value, const QString& note)
{
    m_varNames.append(name);
    m_varValues.append(value);
    m_varNotes.append(note);
}

void TQnSQLScript::SetVariables(const QStringList& names, const QStringList& values, const QStringList& notes)
{
    m_varNames.clear();
    m_varValues.clear();
    m_varNotes.clear();
    // The names set the count: values or notes beyond it are ignored, and missing ones become
    // empty through value(i).
    for (int i = 0; i < names.size(); ++i)
        AddVariable(names.at(i), values.value(i), notes.value(i));
}

QStringList TQnSQLScript::SplitStatements(const QString& text, const QString& delimiter)
{
    QStringList pieces;
    QString current;
    // hasCode tells whether current holds anything but blanks and comments. Example with ";":
    // "a;;--x\n;b" gives ["a", "b"], because the empty piece and the piece holding only the
    // comment are dropped.
    bool hasCode = false;
    auto flush = [&] {
        if (hasCode)
            pieces.append(current);
        current.clear();
        hasCode = false;
    };
    const qsizetype n = text.size();
    const qsizetype dn = delimiter.size();
    // True only for a non-empty delimiter made wholly of word characters. So "GO" does not split
    // "GOTO", but it matches "go" on a line of its own because the comparison ignores letter case.
    bool wordDelimiter = dn > 0;
    for (QChar c : delimiter)
        wordDelimiter = wordDelimiter && isWordChar(c);
    auto delimiterAt = [&](qsizetype i) {
        // An empty delimiter never matches, and the whole text becomes at most one piece.
        if (dn == 0 || i + dn > n
            || QStringView(text).mid(i, dn).compare(delimiter, Qt::CaseInsensitive) != 0)
            return false;
        if (!wordDelimiter)
            return true;
        return (i == 0 || !isWordChar(text[i - 1])) && (i + dn >= n || !isWordChar(text[i + dn]));
    };

    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        qsizetype end = -1;
        bool code = true;
        // A quoted literal is statement content, so code stays true and it marks the piece as
        // holding code.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            end = quotedEnd(text, i, c);
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // The line comment ends before the line break. The break itself is then handled as an
            // ordinary blank.
            end = text.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
            code = false;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            end = text.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment runs to the end of the text.
            end = end < 0 ? n : end + 2;
            code = false;
        } else if (c == QLatin1Char('$')) {
            // The span ends after the next occurrence of the same tag, or at the end when there is
            // none. A "$" with no tag leaves end at -1 and is handled as an ordinary character.
            if (const qsizetype tagLength = dollarTagLength(text, i)) {
                const QStringView tag = QStringView(text).mid(i, tagLength);
                end = text.indexOf(tag, i + tagLength);
                end = end < 0 ? n : end + tagLength;
            }
        }
        // Skipped spans are copied as written, so quotes and comments stay in the statement; only
        // hasCode decides whether they count as code.
        if (end >= 0) {
            current += QStringView(text).mid(i, end - i);
            hasCode = hasCode || code;
            i = end;
            continue;
        }
        // The delimiter is looked for only outside quotes and comments, and it is not copied into
        // any piece.
        if (delimiterAt(i)) {
            flush();
            i += dn;
            continue;
        }
        current += c;
        hasCode = hasCode || !c.isSpace();
        ++i;
    }
    // This keeps a last statement that has no delimiter after it.
    flush();
    return pieces;
}

bool TQnSQLScript::Execute()
{
    QString failure;
    bool failed = false;
    bool stopped = false;
    {
        // These are local copies, so the closing call uses the same callback and caption as the
        // opening one even if a handler changes the script during the run.
        const TRunWatch watch = m_runWatch;
        const QString caption = m_caption;
        // Declared before limit and target, Watched is destroyed last. "running false" is
        // therefore told after the target has closed its connection, whether the run ended
        // normally or by an exception.
        struct Watched
        {
            const TRunWatch& watch;
            const QString& caption;
            ~Watched()
            {
                if (watch)
                    watch(caption, false);
            }
        } watched{watch, caption};
        if (watch)
            watch(caption, true);
        // The failure is told once the run is over: statements the message's
        // window lets run are no part of it.
        const TRunLimit limit(m_timeLimit, m_cancelCallback,
                              QStringLiteral("Превышено время выполнения SQL скрипта %1").arg(caption),
                              QStringLiteral("Выполнение SQL скрипта %1 прервано").arg(caption));
        // Failures are only recorded here. They are shown after the block, once the limit and the
        // target have been destroyed.
        try {
            if (m_onDBConnect)
                m_onDBConnect(this, m_databaseName);
            // Joining with CRLF keeps the line breaks inside statements, and it makes a "--"
            // comment end at the end of its own line.
            const QStringList statements = SplitStatements(m_sql.join(QLatin1String("\r\n")), m_delimiter);
            Target target(*this);
            // The statement is taken by value so the replacements change a copy. Trimming comes
            // after both, so a statement that replacement empties is skipped.
            for (QString statement : statements) {
                if (m_onSQLTextReplace)
                    statement = m_onSQLTextReplace(statement);
                if (m_onMacroReplace)
                    statement = m_onMacroReplace(this, statement);
                statement = statement.trimmed();
                if (!statement.isEmpty())
                    target.run(statement);
            }
        } catch (const ERunStopped& e) {
            failure = e.message();
            // Only srStopped, the cancel callback's stop, is shown as a stop; any other reason,
            // such as the time limit, is shown as an error.
            stopped = e.reason() == TRunLimit::srStopped;
            failed = true;
        } catch (const EQnError& e) {
            failure = e.message();
            failed = true;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            failed = true;
        }
    }
    if (!failed)
        return true;
    // A stop the user asked for is a step not done; past the time limit the script failed.
    if (stopped) {
        uiReportStop(failure);
    } else {
        reportFailure(failure);
    }
    return false;
}

void TQnSQLScript::ExecuteStatement(const QString& text)
{
    // Unlike Execute, this calls no OnDBConnect, run watch or replacement, and it lets exceptions
    // through. The target's destructor still closes a connection opened for this one statement.
    Target target(*this);
    target.run(text);
}

bool TQnSQLScript::TestConnection()
{
    if (m_onDBConnect)
        m_onDBConnect(this, m_databaseName);
    switch (m_technology) {
    case dtBDE: {
        TSqlSession* session = bdeSession();
        // An alias the session already holds is only inspected: it is neither opened nor closed.
        if (TSqlDatabase* held = session->findDatabase(m_databaseName))
            return held->connected();
        TSqlDatabase* db = session->openDatabase(m_databaseName);
        const bool connected = db->connected();
        session->closeDatabase(db);
        return connected;
    }
    case dtADO: {
        if (m_adoConnection)
            return m_adoConnection->connected();
        // The local database is destroyed at the end of this case, after it has been closed.
        TSqlDatabase db;
        db.setConnectionString(ResolveConnectionString());
        db.open();
        const bool connected = db.connected();
        db.close();
        return connected;
    }
    default:
        throw EQnScriptException(QStringLiteral("Технология %1 не поддерживается").arg(technologyName()));
    }
}

QString TQnSQLScript::ResolveConnectionString() const
{
    // "CUSTOM" is compared with letter case counting.
    if (m_databaseName == kCustom)
        return m_ownConnectionString;
    QString result;
    // The loop does not stop at a match, so the last matching template wins. section(…, 2) takes
    // everything from the third field on, so a "|" inside the string survives.
    for (const QString& line : m_templates) {
        const QString name = line.section(QLatin1Char('|'), 0, 0).trimmed();
        if (name == m_databaseName)
            result = line.section(QLatin1Char('|'), 2).trimmed();
    }
    // Only the first "[PATH]" is replaced; any later one stays as it is.
    const qsizetype at = result.indexOf(kPath);
    if (at >= 0)
        result.replace(at, kPath.size(), m_dataPath);
    return result;
}

void TQnSQLScript::TemplateNames(QStringList* strings, const QString& technology) const
{
    if (!strings)
        return;
    strings->clear();
    // The technology field is compared exactly after trimming, so "ado" does not select "ADO"
    // templates.
    for (const QString& line : m_templates)
        if (technology.isEmpty() || line.section(QLatin1Char('|'), 1, 1).trimmed() == technology)
            strings->append(line.section(QLatin1Char('|'), 0, 0).trimmed());
}

bool TQnSQLScript::Edit()
{
    return editHook() ? editHook()(*this) : false;
}

void TQnSQLScript::SetEditHook(EditHook hook)
{
    editHook() = std::move(hook);
}

void TQnSQLScript::CopyTo(TQnSQLScript* target) const
{
    // Copying onto itself is skipped.
    if (!target || target == this)
        return;
    target->m_delimiter = m_delimiter;
    target->m_technology = m_technology;
    target->setDatabaseName(m_databaseName);
    target->m_ownConnectionString = m_ownConnectionString;
    // Connection, session and dictionary pointers are shared, not duplicated: both scripts then
    // point to the same objects.
    target->m_adoConnection = m_adoConnection;
    target->m_bdeSession = m_bdeSession;
    target->m_templates = m_templates;
    target->m_dataPath = m_dataPath;
    target->m_sql = m_sql;
    target->m_caption = m_caption;
    target->m_dictionary = m_dictionary;
    target->m_varNames = m_varNames;
    target->m_varValues = m_varValues;
    target->m_varNotes = m_varNotes;
    target->m_onDBConnect = m_onDBConnect;
    target->m_onChangeDatabaseName = m_onChangeDatabaseName;
    target->m_onSQLTextReplace = m_onSQLTextReplace;
    target->m_onMacroReplace = m_onMacroReplace;
    target->m_cancelCallback = m_cancelCallback;
    target->m_timeLimit = m_timeLimit;
    target->m_runWatch = m_runWatch;
}

void TQnSQLScript::LoadFromIni(const TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    // Both sides are upper-cased, so the name matches regardless of letter case; an absent or
    // unknown name leaves dtBDE.
    const QString technology =
        ini->ReadString(section, QStringLiteral("DATATECHNOLOGY"), QStringLiteral("BDE")).toUpper();
    m_technology = dtBDE;
    for (int i = 0; i < TechnologyNames().size(); ++i)
        if (TechnologyNames()[i].toUpper() == technology)
            m_technology = i;
    m_delimiter = ini->ReadString(section, QStringLiteral("DELIMITER"), QStringLiteral(";"));
    setDatabaseName(ini->ReadString(section, QStringLiteral("DATABASE_NAME"), QString()));
    m_ownConnectionString = ini->ReadString(section, QStringLiteral("CONNECTION_STRING"), QString());
    m_dataPath = ini->ReadString(section, QStringLiteral("DATA_PATH"), QString());
    m_caption = ini->ReadString(section, QStringLiteral("CAPTION"), QString());
    ini->ReadStrings(section, QStringLiteral("SQL"), &m_sql);
}

void TQnSQLScript::SaveToIni(TQnIniFile* ini, const QString& section) const
{
    if (!ini)
        return;
    // The section is erased first so that keys from an earlier save cannot survive.
    ini->EraseSection(section);
    ini->WriteString(section, QStringLiteral("DATATECHNOLOGY"), technologyName());
    ini->WriteString(section, QStringLiteral("DELIMITER"), m_delimiter);
    ini->WriteString(section, QStringLiteral("DATABASE_NAME"), m_databaseName);
    // The resolved string is written, not m_ownConnectionString. A script using a template
    // therefore stores the template's string with its path filled in.
    ini->WriteString(section, QStringLiteral("CONNECTION_STRING"), ResolveConnectionString());
    ini->WriteString(section, QStringLiteral("DATA_PATH"), m_dataPath);
    ini->WriteString(section, QStringLiteral("CAPTION"), m_caption);
    ini->WriteStrings(section, QStringLiteral("SQL"), m_sql);
}

TQnSQLScript::ControlStates TQnSQLScript::controlStates() const
{
    ControlStates states;
    if (m_technology == dtADO) {
        // Only ADO enables either control. "CUSTOM" enables configuring, and a template with no
        // held connection enables the path.
        states.configureEnabled = m_databaseName == kCustom;
        states.pathEnabled = m_databaseName != kCustom && !m_adoConnection;
    }
    return states;
}

TDBConnectEvent TQnSQLScript::ConnectThrough(TQnConnectionList* list)
{
    // The QPointer makes a handler that outlives the list do nothing, rather than touch a
    // destroyed list.
    QPointer<TQnConnectionList> guarded(list);
    return [guarded](QObject* sender, const QString& databaseName) {
        if (!guarded)
            return;
        TQnConnectionDescriptor* descriptor = guarded->FindConnection(databaseName);
        if (!descriptor)
            return;
        guarded->ConnectByName(databaseName);
        // Only a TQnSQLScript sender gets the database object; any other sender just has the
        // connection made.
        if (auto* script = qobject_cast<TQnSQLScript*>(sender))
            script->setADOConnection(descriptor->GetConnectionObject());
    };
}

// ---- the list ----

int TQnSQLScriptList::Add(std::unique_ptr<TQnSQLScript> script)
{
    if (!script)
        throw EListError(QStringLiteral("Пустой скрипт не может быть добавлен в список"));
    // These overwrite whatever handlers and limits the script had before.
    script->setOnDBConnect(m_onDBConnect);
    script->setCancelCallback(m_cancelCallback);
    script->setTimeLimit(m_timeLimit);
    script->setRunWatch(m_runWatch);
    m_scripts.push_back(std::move(script));
    return count() - 1;
}

void TQnSQLScriptList::setCancelCallback(std::function<bool()> fn)
{
    m_cancelCallback = std::move(fn);
    for (auto& script : m_scripts)
        script->setCancelCallback(m_cancelCallback);
}

void TQnSQLScriptList::setTimeLimit(int milliseconds)
{
    m_timeLimit = milliseconds;
    for (auto& script : m_scripts)
        script->setTimeLimit(milliseconds);
}

void TQnSQLScriptList::setRunWatch(TQnSQLScript::TRunWatch fn)
{
    m_runWatch = std::move(fn);
    for (auto& script : m_scripts)
        script->setRunWatch(m_runWatch);
}

TQnSQLScript* TQnSQLScriptList::GetScript(int index) const
{
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Индекс списка вне границ (%1 из %2)").arg(index).arg(count()));
    return m_scripts[size_t(index)].get();
}

int TQnSQLScriptList::IndexOfName(const QString& caption) const
{
    const QString wanted = caption.toUpper();
    for (int i = 0; i < count(); ++i)
        if (m_scripts[size_t(i)]->SQLCaption().toUpper() == wanted)
            return i;
    return -1;
}

void TQnSQLScriptList::removeAt(int index)
{
    // GetScript is called only for its range check, which throws EListError before erase could go
    // out of range.
    GetScript(index);
    m_scripts.erase(m_scripts.begin() + index);
}

void TQnSQLScriptList::SaveToIni(TQnIniFile& ini) const
{
    // The count is written to MAIN and the scripts to SCRIPT_0 … SCRIPT_(count-1) in list order.
    ini.WriteInteger(QStringLiteral("MAIN"), QStringLiteral("COUNT_SQL"), count());
    for (int i = 0; i < count(); ++i)
        m_scripts[size_t(i)]->SaveToIni(&ini, QStringLiteral("SCRIPT_%1").arg(i));
}

void TQnSQLScriptList::LoadFromIni(const TQnIniFile& ini, TSqlSession* bdeSession)
{
    clear();
    // The count comes from MAIN COUNT_SQL; the lambda tells ReadItemCount whether section SCRIPT_i
    // exists.
    const int n = ini.ReadItemCount(QStringLiteral("MAIN"), QStringLiteral("COUNT_SQL"),
                                    [&](int i) { return ini.SectionExists(QStringLiteral("SCRIPT_%1").arg(i)); });
    for (int i = 0; i < n; ++i) {
        auto script = std::make_unique<TQnSQLScript>();
        script->LoadFromIni(&ini, QStringLiteral("SCRIPT_%1").arg(i));
        // The session is set after loading. Add then replaces the script's OnDBConnect and run
        // limits with the list's own.
        script->setBdeSession(bdeSession);
        Add(std::move(script));
    }
}
