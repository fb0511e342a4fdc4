/*
 * Holds a component's named scripts (each with named tabs), code templates and extra links, and
 * runs a script by name in a fresh Pascal interpreter. RunScript sets up the run context the host
 * functions read, reports failures through the UI service, and throws a script's RaiseException
 * text as EScriptException once the context is gone. Name checks, deletes and renames speak
 * through say; while a HoldMessages lives, say collects repeats and the outermost hold says each
 * once with its count. Editing works on a copy made by saving to an in-memory ini and loading it
 * back.
 */
#include "meta/meta_script.h"
#include <QFileInfo>
#include "data/environment.h"
#include "foundation/ini_file.h"
#include "meta/meta_source.h"
#include "meta/script_function_library.h"
#include "meta/script_runner.h"
#include "platform/core/run_limit.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/pascal/pascal_interpreter.h"
#include "platform/ui/ui_service.h"

namespace {

// Messages said while a list loads, each once in the order they first came.
struct HeldMessages
{
    QStringList order;
    QHash<QString, qint64> counts;
};

// The hold of the outermost load, or null, in which case say goes straight to the UI.
HeldMessages*& heldMessages()
{
    static HeldMessages* held = nullptr;
    return held;
}

// Tells the run watch that a run has ended, however it ends.
struct RunEnd
{
    // Both members are references, so the watch and the name must outlive the RunEnd; in RunScript
    // both are locals declared before it.
    const TQnMetaScript::TRunWatch& watch;
    const QString& name;
    ~RunEnd()
    {
        if (watch)
            watch(name, false);
    }
};

// While held, a text said three times is counted 3 but listed once in order.
void say(const QString& text)
{
    if (HeldMessages* held = heldMessages()) {
        if (held->counts[text]++ == 0)
            held->order << text;
        return;
    }
    uiService().showMessage(text);
}

// While it lives, a repeated message of a load is said once, with its count,
// when the load ends (a damaged list must not bury the user or the log).
class HoldMessages
{
public:
    // Only the first hold installs itself. A nested hold (loadAll calling LoadFromIni) leaves the
    // outer one collecting, and its own destructor then does nothing.
    HoldMessages()
    {
        if (!heldMessages())
            heldMessages() = &m_held;
    }
    ~HoldMessages()
    {
        if (heldMessages() != &m_held)
            return;
        // The hold is cleared before replay so that say reaches the UI instead of this hold again.
        // A text said four times comes out with " (всего: 4)" appended. Errors from the UI are
        // swallowed because the destructor must not throw.
        heldMessages() = nullptr;
        try {
            for (const QString& text : std::as_const(m_held.order)) {
                const qint64 n = m_held.counts.value(text);
                say(n > 1 ? text + QStringLiteral(" (всего: %1)").arg(n) : text);
            }
        } catch (...) {
        }
    }
    HoldMessages(const HoldMessages&) = delete;
    HoldMessages& operator=(const HoldMessages&) = delete;

private:
    HeldMessages m_held;
};

// The checks every name of the script list shares: not empty, not the same,
// a change of letter case only is accepted, and not held by another one.
// 1: accepted, 0: refused, -1: the caller's own checks decide.
int checkNewName(const QString& oldName, const QString& newName, bool taken, const QString& kind)
{
    if (newName.trimmed().isEmpty()) {
        say(QStringLiteral("Имя не задано."));
        return 0;
    }
    if (newName == oldName)
        return 0;
    if (newName.compare(oldName, Qt::CaseInsensitive) == 0)
        return 1;
    if (taken) {
        say(kind + QStringLiteral(" с именем '") + newName + QStringLiteral("' уже существует."));
        return 0;
    }
    return -1;
}

TQnMetaScript::EditHook& editHook()
{
    static TQnMetaScript::EditHook hook;
    return hook;
}

const QString kCrLf = QStringLiteral("\r\n");

// An ini image that never touches the disk: it carries a file name only so
// that string lists are written, and drops the name before it is destroyed.
struct MemoryIni
{
    TQnIniFile ini{QString()};
    MemoryIni() { ini.Rename(QStringLiteral("memory/QnMetaScript.ini"), false); }
    ~MemoryIni() { ini.Rename(QString(), false); }
};

// Tabs of a script and scripts of a component: lists of named items whose
// names compare ignoring case.
const QString kNoTab = QStringLiteral("Не найдена закладка  '");
const QString kNoScript = QStringLiteral("Не найден скрипт с именем '");

// The first item whose name matches, ignoring case.
template <class T>
T* findNamed(const std::vector<std::unique_ptr<T>>& items, const QString& name)
{
    for (const auto& item : items)
        if (item->Name.compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

// Removes the item of that name; without one says missing + name + "'.".
template <class T>
bool deleteNamed(std::vector<std::unique_ptr<T>>& items, const QString& name, const QString& missing)
{
    for (auto it = items.begin(); it != items.end(); ++it)
        if ((*it)->Name.compare(name, Qt::CaseInsensitive) == 0) {
            items.erase(it);
            return true;
        }
    say(missing + name + QStringLiteral("'."));
    return false;
}

// Gives the item oldName the trimmed newName (already checked by the caller).
template <class T>
bool renameNamed(const std::vector<std::unique_ptr<T>>& items, const QString& oldName, const QString& newName,
                 const QString& missing)
{
    T* item = findNamed(items, oldName);
    if (!item) {
        say(missing + oldName + QStringLiteral("'."));
        return false;
    }
    // The name is stored trimmed, although the checks saw the untrimmed name.
    item->Name = newName.trimmed();
    return true;
}

} // namespace

// ---- TScript ----

TSQLTab* TScript::GetTab(int index) const
{
    if (index < 0 || index >= GetTabCount())
        throw EListError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
    return m_tabs[size_t(index)].get();
}

TSQLTab* TScript::FindTab(const QString& name) const
{
    return findNamed(m_tabs, name);
}

bool TScript::CheckTabName(const QString& oldName, const QString& newName) const
{
    // Tabs have no rules beyond the shared ones: 1 and -1 both accept.
    return checkNewName(oldName, newName, FindTab(newName) != nullptr, QStringLiteral("Закладка")) != 0;
}

TSQLTab* TScript::AddTab(const QString& name)
{
    // The old name is empty, so only an empty or already-taken name refuses.
    if (!CheckTabName(QString(), name))
        return nullptr;
    m_tabs.push_back(std::make_unique<TSQLTab>(name));
    return m_tabs.back().get();
}

bool TScript::DeleteTab(const QString& name)
{
    return deleteNamed(m_tabs, name, kNoTab);
}

bool TScript::RenameTab(const QString& oldName, const QString& newName)
{
    return CheckTabName(oldName, newName) && renameNamed(m_tabs, oldName, newName, kNoTab);
}

// ---- TQnMetaScript ----

TQnMetaScript::TQnMetaScript(QObject* owner) : QObject(owner) {}

TQnMetaScript::~TQnMetaScript()
{
    Clear();
}

void TQnMetaScript::Clear()
{
    m_scripts.clear();
    m_templates.clear();
    m_links.clear();
}

TScript* TQnMetaScript::GetScript(int index) const
{
    if (index < 0 || index >= GetScriptCount())
        throw EListError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
    return m_scripts[size_t(index)].get();
}

TScript* TQnMetaScript::FindScript(const QString& name) const
{
    return findNamed(m_scripts, name);
}

bool TQnMetaScript::CheckScriptName(const QString& oldName, const QString& newName) const
{
    const QString trimmed = newName.trimmed();
    // Only when the shared checks leave the decision (-1) do the character rules apply.
    if (const int common = checkNewName(oldName, newName, FindScript(newName) != nullptr, QStringLiteral("Скрипт"));
        common >= 0)
        return common == 1;
    // Each character must be an ASCII letter, a digit, '-' or '_', and a blank gets its own
    // message. The loop covers as many characters as the trimmed name has, counted from the start
    // of the untrimmed name: " ab" stops at its leading blank, while "ab " passes, and renameNamed
    // later stores it as "ab".
    for (int i = 0; i < trimmed.size() && i < newName.size(); ++i) {
        const QChar c = newName.at(i);
        if (c == QLatin1Char(' ')) {
            say(QStringLiteral("Имя не должно содержать пробелы."));
            return false;
        }
        const ushort u = c.unicode();
        const bool ok = u == '-' || u == '_' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z')
                        || (u >= 'a' && u <= 'z');
        if (!ok) {
            say(QStringLiteral("Имя должно содержать только латинские символы."));
            return false;
        }
    }
    return true;
}

// Used by loading: a script whose name fails the checks is dropped with a message, and the load
// goes on.
bool TQnMetaScript::AppendScript(std::unique_ptr<TScript> script)
{
    if (!script) {
        say(QStringLiteral("Не задан скрипт."));
        return false;
    }
    if (!CheckScriptName(QString(), script->Name))
        return false;
    m_scripts.push_back(std::move(script));
    return true;
}

TScript* TQnMetaScript::AddScript(const QString& name)
{
    if (!CheckScriptName(QString(), name))
        return nullptr;
    m_scripts.push_back(std::make_unique<TScript>(name));
    return m_scripts.back().get();
}

bool TQnMetaScript::DeleteScript(const QString& name)
{
    return deleteNamed(m_scripts, name, kNoScript);
}

bool TQnMetaScript::RenameScript(const QString& oldName, const QString& newName)
{
    return CheckScriptName(oldName, newName) && renameNamed(m_scripts, oldName, newName, kNoScript);
}

// The digits after the six-letter prefix are read, and text that is not a number counts 0. For
// example, SCRIPT1, script7 and Other give SCRIPT8; an empty list gives SCRIPT1.
QString TQnMetaScript::NextScriptName() const
{
    int largest = 0;
    for (const auto& s : m_scripts) {
        if (!s->Name.startsWith(QStringLiteral("SCRIPT"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int n = s->Name.mid(6).toInt(&ok);
        largest = std::max(largest, ok ? n : 0);
    }
    return QStringLiteral("SCRIPT") + QString::number(std::max(largest + 1, 1));
}

const TTemplate& TQnMetaScript::GetTemplate(int index) const
{
    if (index < 0 || index >= GetTemplateCount())
        throw EListError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
    return m_templates[size_t(index)];
}

void TQnMetaScript::AddTemplate(const QString& name, const QString& text, quint8 language)
{
    m_templates.push_back({name, text, language});
}

void TQnMetaScript::appendTemplates()
{
    // A begin/end block with an empty line between, appended to the loop, function, procedure and
    // while templates.
    const QString be = kCrLf + QStringLiteral("begin") + kCrLf + kCrLf + QStringLiteral("end;") + kCrLf;
    AddTemplate(QStringLiteral("fori"), QStringLiteral("for i := 0 to  do") + kCrLf, 0);
    AddTemplate(QStringLiteral("forib"), QStringLiteral("for i := 0 to  do") + be, 0);
    AddTemplate(QStringLiteral("function"), QStringLiteral("function (): ;") + be, 0);
    AddTemplate(QStringLiteral("procedure"), QStringLiteral("procedure ();") + be, 0);
    AddTemplate(QStringLiteral("array"), QStringLiteral("array[0..] of ;"), 0);
    AddTemplate(QStringLiteral("whileb"), QStringLiteral("while  do") + be, 0);
    AddTemplate(QStringLiteral("SELECT"), QStringLiteral("SELECT  FROM  WHERE "), 1);
    AddTemplate(QStringLiteral("INSERT"), QStringLiteral("INSERT INTO () VALUES() "), 1);
    AddTemplate(QStringLiteral("UPDATE"), QStringLiteral("UPDATE  SET  WHERE "), 1);
    AddTemplate(QStringLiteral("DELETE"), QStringLiteral("DELETE  FROM  WHERE "), 1);
    AddTemplate(QStringLiteral("EXECUTE"), QStringLiteral("EXECUTE PROCEDURE ()"), 1);
}

TQnExtraLink* TQnMetaScript::GetExtraLink(int index) const
{
    if (index < 0 || index >= GetExtraLinkCount())
        throw EListError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
    return m_links[size_t(index)].get();
}

TQnExtraLink* TQnMetaScript::FindExtraLink(const QString& name) const
{
    for (const auto& l : m_links)
        if (l->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return l.get();
    return nullptr;
}

bool TQnMetaScript::CheckExtraLinkName(const QString& oldName, const QString& newName) const
{
    return checkNewName(oldName, newName, FindExtraLink(newName) != nullptr, QStringLiteral("Связь")) != 0;
}

TQnExtraLink* TQnMetaScript::AddExtraLink(const QString& name)
{
    // The list's own rules are checked first, then IsValidName on the name as given.
    if (!CheckExtraLinkName(QString(), name))
        return nullptr;
    if (!TQnExtraLink::IsValidName(name)) {
        say(QStringLiteral("Недопустимое имя компонента: ") + name);
        return nullptr;
    }
    auto link = std::make_unique<TQnExtraLink>();
    link->setObjectName(name);
    m_links.push_back(std::move(link));
    return m_links.back().get();
}

bool TQnMetaScript::DeleteExtraLink(const QString& name)
{
    for (auto it = m_links.begin(); it != m_links.end(); ++it)
        if ((*it)->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            m_links.erase(it);
            return true;
        }
    say(QStringLiteral("Не найдена связь: ") + name + QLatin1Char('.'));
    return false;
}

bool TQnMetaScript::RenameExtraLink(const QString& oldName, const QString& newName)
{
    if (!CheckExtraLinkName(oldName, newName))
        return false;
    TQnExtraLink* link = FindExtraLink(oldName);
    if (!link) {
        say(QStringLiteral("Не найдена связь: ") + oldName + QLatin1Char('.'));
        return false;
    }
    const QString trimmed = newName.trimmed();
    // The component-name check runs on the trimmed name, which is also the name stored.
    if (!TQnExtraLink::IsValidName(trimmed)) {
        say(QStringLiteral("Недопустимое имя компонента: ") + newName);
        return false;
    }
    link->setObjectName(trimmed);
    return true;
}

TQnMetaSource* TQnMetaScript::MetaSource() const
{
    return m_source;
}

void TQnMetaScript::SetMetaSource(TQnMetaSource* source)
{
    m_source = source;
    if (!source)
        return;
    // The source's execute and choose events reach this component through a QPointer, so they
    // return false once the component is destroyed. Re-pointing the events is also how EditScripts
    // and ChooseScript take them back from a copy.
    const QPointer<TQnMetaScript> self(this);
    source->SetOnExecuteScriptEvent([self](QObject* sender, const QString& name) {
        return self ? self->ExecuteScriptForSource(sender, name) : false;
    });
    source->SetOnGetScriptEvent([self](QObject* sender, QString& name) {
        return self ? self->ChooseScriptForSource(sender, name) : false;
    });
}

TQnEnvironment* TQnMetaScript::Environment() const
{
    return m_environment;
}

void TQnMetaScript::SetEnvironment(TQnEnvironment* environment)
{
    m_environment = environment;
}

bool TQnMetaScript::ExecuteScriptForSource(QObject* sender, const QString& scriptName)
{
    const QString name = scriptName.trimmed();
    if (name.isEmpty())
        return false;
    // The script runs for the source that asked, whichever source was set before.
    auto* source = qobject_cast<TQnMetaSource*>(sender);
    if (!source)
        return RunScript(name);
    // Restore puts back the previous source when the run ends, even by exception. Because it is a
    // QPointer, a previous source deleted meanwhile comes back as null.
    const QPointer<TQnMetaSource> previous = m_source;
    m_source = source;
    struct Restore
    {
        TQnMetaScript* self;
        QPointer<TQnMetaSource> previous;
        ~Restore() { self->m_source = previous; }
    } restore{this, previous};
    return RunScript(name);
}

bool TQnMetaScript::ChooseScriptForSource(QObject*, QString& scriptName)
{
    return ChooseScript(scriptName, false);
}

QString TQnMetaScript::PrepareScriptText(const TScript& script)
{
    // Assignments are rewritten first, and macros are then expanded over the rewritten text.
    return ExpandMacros(*this, script, RewriteScriptAssignments(script.Text.trimmed()));
}

bool TQnMetaScript::RunScript(const QString& nameIn)
{
    QString name = nameIn;
    // m_onStart may change the name before the lookup.
    if (m_onStart)
        m_onStart(this, name);
    if (name.trimmed().isEmpty())
        return false;
    TScript* script = FindScript(name);
    if (!script) {
        uiService().failure(QStringLiteral("Не найден скрипт с именем '") + name + QStringLiteral("'."));
        return false;
    }
    if (script->Text.trimmed().isEmpty())
        return false;
    const QString scriptName = script->Name;

    // A new interpreter for every run: the function library is registered, variables are cleared,
    // and the cancel flag, callback and time limit are applied.
    TPascalInterpreter interpreter;
    RegisterFunctionLibrary(interpreter);
    interpreter.clearVariables();
    interpreter.setCancelFlag(m_cancelFlag);
    interpreter.setCancelCallback(m_cancelCallback);
    interpreter.setTimeLimit(m_timeLimit);

    QString external;
    bool hasExternal = false;
    {
        // The context lives only in this block, so the run scope ends and the opened queries it
        // owns are freed before any external exception is thrown.
        TQnScriptRunContext context;
        context.metaSource = m_source;
        context.environment = m_environment;
        context.scriptComponent = this;
        context.interpreter = &interpreter;
        TQnScriptRunScope scope(context);
        QString failure;
        int code = TPascalInterpreter::NoError;
        try {
            const QString text = PrepareScriptText(*script);
            // The watch is copied so that the end call goes to the same watch as the start. RunEnd
            // is declared after the start call, so the end is reported even when the run throws,
            // and only when the start was reported.
            const TRunWatch watch = m_runWatch;
            if (watch)
                watch(scriptName, true);
            const RunEnd ended{watch, scriptName};
            // The statements the script runs end with it at a stop or at its time limit.
            std::function<bool()> askStop;
            if (m_cancelFlag || m_cancelCallback)
                askStop = [flag = m_cancelFlag, ask = m_cancelCallback] {
                    return (flag && flag->load(std::memory_order_relaxed)) || (ask && ask());
                };
            const TRunLimit limit(m_timeLimit, std::move(askStop), QStringLiteral("превышено время выполнения скрипта"),
                                  QStringLiteral("выполнение скрипта прервано"));
            if (!interpreter.run(text)) {
                code = interpreter.errorCode();
                failure = QStringLiteral("Выражение: ") + interpreter.errorExpression() + kCrLf
                          + QStringLiteral("Сообщение: ") + interpreter.errorMessage();
            }
        } catch (const EQnError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        TPasValue v;
        // Read after failures as well, so a RaiseException followed by an error still reaches the
        // host.
        if (interpreter.getVariable(QStringLiteral("SCRIPT_EXTERNALEXCEPTION"), v)) {
            external = v.toText();
            hasExternal = true;
        }
        if (!failure.isNull()) {
            const QString text = QStringLiteral("Ошибка выполнения скрипта '") + scriptName + QStringLiteral("'")
                                 + kCrLf + failure;
            // A run past its time limit is an error an unattended run ends with.
            if (code == TPascalInterpreter::TimedOut)
                uiService().error(text);
            else
                uiService().failure(text);
        }
    }
    // The throw comes after the scope has ended; m_onEnd is then not called.
    if (hasExternal)
        throw EScriptException(external);
    if (m_onEnd)
        m_onEnd(this, name);
    return false;
}

void TQnMetaScript::SetEditHook(EditHook hook)
{
    editHook() = std::move(hook);
}

bool TQnMetaScript::EditScripts()
{
    // Without an edit hook nothing can be edited and the call gives false.
    if (!editHook())
        return false;
    TQnMetaScript copy;
    // The hook edits a copy. CopyTo points the source's events at the copy, so a rejected edit
    // calls SetMetaSource to take them back, and an accepted one writes the copy back, which
    // re-points them through CopyTo.
    CopyTo(copy);
    QString selected;
    if (editHook()(copy, false, QString(), selected)) {
        copy.CopyTo(*this);
        return true;
    }
    SetMetaSource(m_source);
    return false;
}

bool TQnMetaScript::ChooseScript(QString& name, bool onlyThis)
{
    if (!editHook())
        return false;
    TQnMetaScript copy;
    CopyTo(copy);
    QString selected = name;
    // With onlyThis the hook is given the current name. The chosen name replaces the argument only
    // when it is not empty.
    if (editHook()(copy, true, onlyThis ? name : QString(), selected)) {
        copy.CopyTo(*this);
        if (!selected.isEmpty())
            name = selected;
        return true;
    }
    SetMetaSource(m_source);
    return false;
}

void TQnMetaScript::CopyTo(TQnMetaScript& target) const
{
    // A round trip through an in-memory ini, so the target gets only what is saved. The source,
    // environment, current link and data input are copied across separately, and templates come
    // back from LoadFromIni.
    MemoryIni memory;
    const QString section = QStringLiteral("METASCRIPT");
    saveAll(memory.ini, section);
    target.loadAll(memory.ini, section);
    target.SetMetaSource(m_source);
    target.m_environment = m_environment;
    target.m_currentLink = m_currentLink;
    target.m_dataInput = m_dataInput;
}

void TQnMetaScript::LoadFromIni(const TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    HoldMessages hold;
    // Everything is emptied first, templates included; they are appended again after the scripts.
    Clear();
    // A script (or a tab) is there when any of its keys is.
    const auto anyKey = [&](const QString& prefix, std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (ini->ValueExists(section, prefix + QLatin1String(name)))
                return true;
        return false;
    };
    const auto scriptPrefix = [](int i) { return QStringLiteral("SCRIPT%1_").arg(i); };
    const int count =
        ini->ReadItemCount(section, QStringLiteral("SCRIPT_COUNT"),
                           [&](int i) { return anyKey(scriptPrefix(i), {"NAME", "TEXT", "DESCR", "TABCOUNT"}); });
    for (int i = 0; i < count; ++i) {
        const QString p = scriptPrefix(i);
        auto script = std::make_unique<TScript>(ini->ReadString(section, p + QStringLiteral("NAME"), QString()));
        script->Text = ini->ReadString(section, p + QStringLiteral("TEXT"), QString());
        script->Description = ini->ReadString(section, p + QStringLiteral("DESCR"), QString());
        const int tabs =
            ini->ReadItemCount(section, p + QStringLiteral("TABCOUNT"),
                               [&](int j) { return anyKey(p + QStringLiteral("TAB%1_").arg(j), {"NAME", "TEXT"}); });
        for (int j = 0; j < tabs; ++j) {
            const QString t = p + QStringLiteral("TAB%1_").arg(j);
            auto tab = std::make_unique<TSQLTab>(ini->ReadString(section, t + QStringLiteral("NAME"), QString()));
            tab->Text = ini->ReadString(section, t + QStringLiteral("TEXT"), QString());
            script->AppendTab(std::move(tab));
        }
        AppendScript(std::move(script));
    }
    // Templates are never stored, and every load re-adds the built-in set.
    appendTemplates();
}

void TQnMetaScript::SaveToIni(TQnIniFile* ini, const QString& section) const
{
    if (!ini)
        return;
    ini->WriteInteger(section, QStringLiteral("SCRIPT_COUNT"), GetScriptCount());
    for (int i = 0; i < GetScriptCount(); ++i) {
        const TScript* s = m_scripts[size_t(i)].get();
        const QString p = QStringLiteral("SCRIPT%1_").arg(i);
        ini->WriteString(section, p + QStringLiteral("NAME"), s->Name);
        ini->WriteString(section, p + QStringLiteral("TEXT"), s->Text);
        ini->WriteString(section, p + QStringLiteral("DESCR"), s->Description);
        ini->WriteInteger(section, p + QStringLiteral("TABCOUNT"), s->GetTabCount());
        for (int j = 0; j < s->GetTabCount(); ++j) {
            const QString t = p + QStringLiteral("TAB%1_").arg(j);
            ini->WriteString(section, t + QStringLiteral("NAME"), s->GetTab(j)->Name);
            ini->WriteString(section, t + QStringLiteral("TEXT"), s->GetTab(j)->Text);
        }
    }
}

void TQnMetaScript::loadAll(const TQnIniFile& ini, const QString& section)
{
    HoldMessages hold;
    LoadFromIni(&ini, section);
    // Links are created in one pass and their settings loaded in a second, so every link exists
    // before any of them loads. A non-empty invalid name throws EComponentError after the scripts
    // are already loaded.
    const int count =
        ini.ReadItemCount(section, QStringLiteral("EXTRALINK_COUNT"),
                          [&](int i) { return ini.ValueExists(section, QStringLiteral("EXTRALINK_%1_NAME").arg(i)); });
    for (int i = 0; i < count; ++i) {
        const QString name = ini.ReadString(section, QStringLiteral("EXTRALINK_%1_NAME").arg(i), QString());
        // A link the file lacks keeps an empty name, as a new component has.
        if (!name.isEmpty() && !TQnExtraLink::IsValidName(name))
            throw EComponentError(QStringLiteral("Недопустимое имя компонента: ") + name);
        auto link = std::make_unique<TQnExtraLink>();
        link->setObjectName(name);
        AppendExtraLink(std::move(link));
    }
    // Each link reads its own section, named after this section plus its index.
    for (int i = 0; i < count; ++i)
        m_links[size_t(i)]->LoadFromIni(ini, section + QStringLiteral("_EXTRALINK_%1").arg(i));
}

void TQnMetaScript::saveAll(TQnIniFile& ini, const QString& section) const
{
    SaveToIni(&ini, section);
    ini.WriteInteger(section, QStringLiteral("EXTRALINK_COUNT"), GetExtraLinkCount());
    for (int i = 0; i < GetExtraLinkCount(); ++i)
        ini.WriteString(section, QStringLiteral("EXTRALINK_%1_NAME").arg(i), m_links[size_t(i)]->objectName());
    for (int i = 0; i < GetExtraLinkCount(); ++i)
        m_links[size_t(i)]->SaveToIni(ini, section + QStringLiteral("_EXTRALINK_%1").arg(i));
}

void TQnMetaScript::LoadFromFile(const QString& fileName, const QString& section)
{
    // A missing file reads as empty and is not created by reading.
    TQnIniFile ini(QFileInfo::exists(fileName) ? fileName : QString());
    loadAll(ini, section);
}

void TQnMetaScript::SaveToFile(const QString& fileName, const QString& section) const
{
    TQnIniFile ini(fileName);
    // The keys are first set in the ini image; UpdateFile then writes it to disk.
    saveAll(ini, section);
    ini.UpdateFile();
}
