/*
 * Tests the variable-and-action environment. It replaces bracketed names in text with variable
 * values and runs a variable's action, which may be a dialog, a window, a host callback or an OS
 * variable. It spreads an action's outputs to the variables bound to it and round-trips both lists
 * through an ini section, refusing damaged lists. ScriptedUiService answers message boxes and
 * simple inputs, and the richer dialogs come from TQnEnvDialogs given to the static
 * TQnEnvironment::SetDialogs.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include "data/environment.h"
#include "foundation/ini_file.h"
#include "platform/core/error.h"
#include "platform/text/stored_format.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include "support/ui_log_capture.h"

namespace {

class EnvironmentTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // SetDialogs is static, so dialogs installed by one test, whose lambdas capture that test's
    // locals, would otherwise stay in force for every later test.
    void TearDown() override { TQnEnvironment::SetDialogs({}); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A variable X bound to action A's output VALUE.
    TQnEnvVariable* addVar(const QString& name, const QString& value,
                           const QString& type = kEnvVarLocal, const QString& action = QString(),
                           const QString& field = QStringLiteral("VALUE"))
    {
        // The arguments follow the order AddVariable takes: name, action, a flag left false, an
        // empty string, then type, value and field. Only the parts a test cares about need to be
        // passed.
        return env.Variables().AddVariable(name, action, false, QString(), type, value, field);
    }

    QTemporaryDir dir;
    ScriptedUiService ui;
    // Members are built in declaration order and destroyed in reverse, so the scope is built after
    // ui exists and is torn down before ui goes away.
    UiServiceScope scope{ui};
    TQnEnvironment env;
};

TEST_F(EnvironmentTest, ReplaceVariablesCases)
{
    // EMPTY shows a name can vanish from the text entirely. SELF and Y show that substituted text
    // is not scanned again. The Cyrillic name covers non-ASCII names.
    addVar("X", "5");
    addVar("EMPTY", "");
    addVar("SELF", "[SELF]!");
    addVar("Y", "[X]");
    addVar("имя", "значение");
    struct Case { const char* text; const char* expected; };
    // From "[[X]]" only the inner name is replaced and the outer brackets stay, giving "[5]".
    // Unclosed or empty brackets and unknown names such as [x] or [FIELD] are copied as written.
    const Case cases[] = {
        {"no brackets", "no brackets"},
        {"[X] + [X]", "5 + 5"},
        {"a[X]b[X]c", "a5b5c"},
        {"[x]", "[x]"},                                       // names are exact
        {"[FIELD] = [X]", "[FIELD] = 5"},                      // an identifier is skipped, later names replaced
        {"[[X]]", "[5]"},
        {"[X", "[X"},                                          // unclosed
        {"X]", "X]"},
        {"[]", "[]"},
        {"[EMPTY]|", "|"},
        {"[SELF]", "[SELF]!"},                                 // a value is not scanned again
        {"[Y]", "[X]"},
        {"[имя]=[X]", "значение=5"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(env.ReplaceVariables(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    // Unknown names are left silently: none of the cases showed a message box, unlike
    // GetVariableValue on a missing name.
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_F(EnvironmentTest, DynamicVariableRunsItsActionOncePerReplacement)
{
    // AddAction's arguments here are name, type, choice list (none), remark, initial field values
    // and output field names.
    env.Actions().AddAction("ASK", "YESNO", nullptr, "", "", "VALUE");
    addVar("D", "", kEnvVarDynamic, "ASK");
    // One queued OK answer covers "[D]/[D]". The dynamic variable's action runs once per
    // replacement, so both occurrences get the same answer and only one message is shown.
    ui.answer(mrOk);
    EXPECT_EQ(env.ReplaceVariables("[D]/[D]"), "Да/Да");
    EXPECT_EQ(ui.shown().size(), 1);
    ui.answer(mrCancel);
    // GetVariableValue on a dynamic variable runs its action again. This time it is answered
    // Cancel, which still yields a value rather than failing.
    EXPECT_EQ(env.GetVariableValue("D"), "Нет");
    EXPECT_EQ(ui.shown().size(), 2);
    // A variable whose action has run and delivered a value is marked detected.
    EXPECT_TRUE(env.Variables().FindVariable("D")->detected);
}

TEST_F(EnvironmentTest, UnknownVariableOrActionIsReported)
{
    // The out parameter is cleared, not left holding "stale", and the message names the missing
    // variable.
    QString value = "stale";
    env.GetVariableValue("NOPE", value);
    EXPECT_EQ(value, QString());
    EXPECT_EQ(ui.lastMessage(), "Переменная не найдена NOPE");
    EXPECT_FALSE(env.CallVariable("NOPE"));
    // V exists but its action MISSING does not, so the call fails, reports the action name, and V
    // keeps its old value.
    addVar("V", "keep", kEnvVarLocal, "MISSING");
    EXPECT_FALSE(env.CallVariable("V"));
    EXPECT_EQ(ui.lastMessage(), "Действие не найдено MISSING");
    EXPECT_EQ(env.Variables().FindVariable("V")->value, "keep");
}

TEST_F(EnvironmentTest, RestartVariableFiresAfterEverySuccessfulCall)
{
    env.Actions().AddAction("ASK", "YESNO", nullptr, "", "", "VALUE");
    env.Actions().AddAction("STR", "INPUTSTRING", nullptr, "", "", "VALUE");
    addVar("R", "", kEnvVarRestart, "ASK");
    addVar("S", "", kEnvVarRestart, "STR");
    int restarts = 0;
    // The restart callback gets the environment itself as sender. It fires once per successful
    // call of a restart-type variable and is counted here.
    env.setOnRestartApplication([&](QObject* sender) {
        EXPECT_EQ(sender, &env);
        ++restarts;
    });
    ui.answer(mrCancel);   // "Нет" still counts as success
    EXPECT_TRUE(env.CallVariable("R"));
    EXPECT_TRUE(env.CallVariable("R"));
    EXPECT_EQ(restarts, 2);
    // Cancelling the string input makes the call fail, so no restart follows. Entering text
    // succeeds, stores the text as the value and fires the third restart.
    ui.answerCancel();
    EXPECT_FALSE(env.CallVariable("S"));
    EXPECT_EQ(restarts, 2);
    ui.answerText("typed");
    EXPECT_TRUE(env.CallVariable("S"));
    EXPECT_EQ(restarts, 3);
    EXPECT_EQ(env.Variables().FindVariable("S")->value, "typed");
    EXPECT_EQ(ui.shown().last().caption, "Ввод строки");
}

TEST_F(EnvironmentTest, SpreadOutputsTakesTheValueAtTheFieldsPosition)
{
    // Field values are split at | and output names at ;, both trimmed, so " 01.01.2024 " becomes
    // 01.01.2024. Each bound variable takes the value at its field's position: BEGIN 0, END 1,
    // CAPTION 2.
    TQnEnvAction* a = env.Actions().AddAction("RANGE", "INPUTRANGEDLG", nullptr, "",
                                              " 01.01.2024 | 31.01.2024 |Диапазон", "BEGIN; END;CAPTION");
    addVar("B", "", kEnvVarLocal, "RANGE", "BEGIN");
    addVar("E", "", kEnvVarLocal, "RANGE", "END");
    addVar("C", "", kEnvVarLocal, "RANGE", "CAPTION");
    // N names a field the action lacks, so it keeps "old" and is not marked detected. O is bound
    // to another action and is not touched at all.
    addVar("N", "old", kEnvVarLocal, "RANGE", "NONE");
    addVar("O", "other", kEnvVarLocal, "ELSE", "BEGIN");
    env.SpreadOutputs(*a);
    EXPECT_EQ(env.GetVariableValue("B"), "01.01.2024");
    EXPECT_EQ(env.GetVariableValue("E"), "31.01.2024");
    EXPECT_EQ(env.GetVariableValue("C"), "Диапазон");
    EXPECT_EQ(env.GetVariableValue("N"), "old");
    EXPECT_FALSE(env.Variables().FindVariable("N")->detected);
    EXPECT_TRUE(env.Variables().FindVariable("B")->detected);
    EXPECT_EQ(env.GetVariableValue("O"), "other");
}

TEST_F(EnvironmentTest, ActionTypesTable)
{
    TQnEnvDialogs dialogs;
    dialogs.pickDate = [](TDateTime& v) {
        // INPUTDATE parses the stored text into a date-time for the dialog, here 5 March 2024
        // 10:30. It writes the picked date back as dd.mm.yyyy, so 2 January 2025 becomes
        // "02.01.2025".
        EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 3, 5) + EncodeTime(10, 30, 0, 0));
        v = EncodeDate(2025, 1, 2);
        return true;
    };
    // INPUTRANGEDLG gives the range dialog the first two fields. After a pick, the third field is
    // rebuilt from the two chosen dates, as the table's expected output shows.
    dialogs.pickRange = [](QString& b, QString& e) {
        EXPECT_EQ(b, "01.01.2024");
        b = "01.02.2024";
        e = "29.02.2024";
        return true;
    };
    TQnEnvironment::SetDialogs(dialogs);
    // GETENVVAR reads the process environment variable named after the type word. An unrecognised
    // type such as SOMETHING leaves the field values as they were; both calls return false.
    qputenv("VESK_ENV_TEST_VAR", "from-os");
    // OUTVARIABLE asks the host through this callback with the action and the word after the type.
    // The answer becomes fieldValues, while the call itself returns false.
    env.setOnCallVariable([](TQnEnvAction* a, const QString& name) { return a->name + ":" + name; });
    // WINDOW and HIDEWINDOW reach this callback with the word after the type as WindowCode, the
    // first output name as KeyField and the field values as KeyValue. Chosen arrives true for
    // WINDOW and false for HIDEWINDOW.
    env.setOnCallWindow([](TAskWindowRec& r) {
        TAskWindowRec answer = r;
        answer.KeyValue = r.WindowCode + "/" + r.KeyField + "/" + r.KeyValue + (r.Chosen ? "/shown" : "/hidden");
        answer.Chosen = true;
        return answer;
    });
    struct Case { const char* type; const char* fieldValues; bool result; const char* output; };
    const Case cases[] = {
        {"INPUTDATE", "05.03.2024 10:30:00", true, "02.01.2025"},
        {"INPUTRANGEDLG", "01.01.2024|31.01.2024|old", true, "01.02.2024|29.02.2024|Диапазон дат с 01.02.2024 по 29.02.2024"},
        {"OUTVARIABLE HOSTVAR", "x", false, "ACT:HOSTVAR"},
        {"WINDOW W1", "k", false, "W1/ID/k/shown"},
        {"HIDEWINDOW W2", "k", true, "W2/ID/k/hidden"},
        {"GETENVVAR VESK_ENV_TEST_VAR", "", false, "from-os"},
        {"SOMETHING", "same", false, "same"},
    };
    // Each case clears the action list, adds one action ACT of the case's type with output name
    // ID, calls it, and checks the result and the fieldValues left behind.
    for (const Case& c : cases) {
        env.Actions().ClearActions();
        env.Actions().AddAction("ACT", QString::fromUtf8(c.type), nullptr, "", QString::fromUtf8(c.fieldValues), "ID");
        EXPECT_EQ(env.CallAction("ACT", QString()), c.result) << c.type;
        EXPECT_EQ(env.Actions().FindAction("ACT")->fieldValues, QString::fromUtf8(c.output)) << c.type;
    }
}

TEST_F(EnvironmentTest, CancelledDialogsChangeNothingButTheRangeText)
{
    TQnEnvDialogs dialogs;
    dialogs.pickDate = [](TDateTime&) { return false; };
    // The refusing range dialog changes b, yet the dates stay as they were. Only the third field,
    // the range text, is emptied by the cancelled call.
    dialogs.pickRange = [](QString& b, QString&) { b = "changed"; return false; };
    TQnEnvironment::SetDialogs(dialogs);
    TQnEnvAction* date = env.Actions().AddAction("D", "INPUTDATE", nullptr, "", "05.03.2024", "VALUE");
    TQnEnvAction* range = env.Actions().AddAction("R", "INPUTRANGEDLG", nullptr, "", "01.01.2024|31.01.2024|text", "B;E;C");
    TQnEnvAction* file = env.Actions().AddAction("F", "INPUTFILENAME", nullptr, "", "a.txt", "VALUE");
    TQnEnvAction* folder = env.Actions().AddAction("P", "INPUTDIRECTORY", nullptr, "", "old/", "VALUE");
    EXPECT_FALSE(env.CallAction("D", ""));
    EXPECT_EQ(date->fieldValues, "05.03.2024");
    EXPECT_FALSE(env.CallAction("R", ""));
    EXPECT_EQ(range->fieldValues, "01.01.2024|31.01.2024|");
    ui.answerCancel();
    EXPECT_FALSE(env.CallAction("F", ""));
    EXPECT_EQ(file->fieldValues, "a.txt");
    ui.answerCancel();
    // Cancelled file and folder inputs keep their old value. An accepted folder gets a trailing
    // slash, so "/data/in" is stored as "/data/in/".
    EXPECT_FALSE(env.CallAction("P", "/start"));
    EXPECT_EQ(folder->fieldValues, "old/");
    ui.answerText("/data/in");
    EXPECT_TRUE(env.CallAction("P", "/start"));
    EXPECT_EQ(folder->fieldValues, "/data/in/");
    EXPECT_EQ(ui.shown().last().caption, "Выбор каталога");
}

TEST_F(EnvironmentTest, ListDialogSelectionEditingAndEmptiedList)
{
    QStringList seenList;
    int seenIndex = -1;
    bool seenEditable = false;
    std::function<bool(QStringList&, int&)> behaviour;
    TQnEnvDialogs dialogs;
    dialogs.chooseFromList = [&](QStringList& list, int& index, const QString& caption, bool editable) {
        EXPECT_EQ(caption, "Город");
        seenList = list;
        seenIndex = index;
        seenEditable = editable;
        return behaviour(list, index);
    };
    TQnEnvironment::SetDialogs(dialogs);
    const QStringList values{"Москва", "Тула", "Москва", "Орёл"};
    // Москва appears twice, and the dialog opens at the last entry equal to the current choice,
    // index 2. The index the dialog returns is turned back into the list's text, so 3 gives Орёл.
    TQnEnvAction* a = env.Actions().AddAction("Город", "INPUTLIST", &values, "", "Москва", "VALUE");
    addVar("CITY", "", kEnvVarLocal, "Город");

    behaviour = [](QStringList&, int& index) { index = 3; return true; };
    EXPECT_TRUE(env.CallVariable("CITY"));
    EXPECT_EQ(seenIndex, 2);            // the last entry equal to the current choice
    EXPECT_FALSE(seenEditable);
    EXPECT_EQ(env.GetVariableValue("CITY"), "Орёл");

    // With eoListEdit the dialog is told the list is editable. A current choice missing from the
    // list opens it at index 0, and an entry the dialog appends is kept in valueList.
    env.setOptions(TQnEnvironment::eoListEdit);
    a->fieldValues = "нет такого";
    behaviour = [](QStringList& list, int& index) { list.append("Тверь"); index = 4; return true; };
    EXPECT_TRUE(env.CallAction("Город", ""));
    EXPECT_EQ(seenIndex, 0);
    EXPECT_TRUE(seenEditable);
    EXPECT_EQ(a->valueList.size(), 5);
    EXPECT_EQ(a->fieldValues, "Тверь");

    // Everything deleted, then Cancel: kept only when the question is answered OK.
    behaviour = [](QStringList& list, int&) { list.clear(); return false; };
    // An emptied list followed by Cancel raises a question. Cancel keeps the five entries and OK
    // stores the empty list; the call fails either way and fieldValues is left alone.
    ui.answer(mrCancel);
    EXPECT_FALSE(env.CallAction("Город", ""));
    EXPECT_EQ(a->valueList.size(), 5);
    EXPECT_EQ(ui.lastMessage(), "Были удалены все стоки. Сохранить?");
    ui.answer(mrOk);
    EXPECT_FALSE(env.CallAction("Город", ""));
    EXPECT_TRUE(a->valueList.isEmpty());
    EXPECT_EQ(a->fieldValues, "Тверь");
}

TEST_F(EnvironmentTest, IniRoundTripAndCountMismatch)
{
    // A's runtime value differs from its default, so the file shows which one is written: VARVALUE
    // holds runtime values, yet loading starts every value empty and restores only the default.
    addVar("A", "runtime", kEnvVarLocal, "ACT", "VALUE")->defaultValue = "def";
    addVar("B", "x", kEnvVarServer, "ACT", "OTHER")->detected = true;
    const QStringList choices{"1", "2"};
    // The remark's bare \n is read back as \r\n, and the choice list is not written, so the loaded
    // action has an empty valueList.
    env.Actions().AddAction("ACT", "INPUTLIST", &choices, "note\nline", "1|2", "VALUE;OTHER");
    env.SaveToFile(path("environments.ini"), "MAIN");

    TQnIniFile ini(path("environments.ini"));
    EXPECT_EQ(ini.ReadStringList("MAIN", "VARDETECTED"), QStringList({"FALSE", "TRUE"}));
    EXPECT_EQ(ini.ReadStringList("MAIN", "VARVALUE"), QStringList({"runtime", "x"}));

    TQnEnvironment back;
    back.LoadFromFile(path("environments.ini"), "MAIN");
    ASSERT_EQ(back.Variables().count(), 2);
    const TQnEnvVariable* a = back.Variables().GetVariable(0);
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(a->actionName, "ACT");
    EXPECT_EQ(a->fieldName, "VALUE");
    EXPECT_EQ(a->varType, kEnvVarLocal);
    EXPECT_EQ(a->defaultValue, "def");
    EXPECT_EQ(a->value, QString());          // values start empty
    EXPECT_FALSE(back.Variables().GetVariable(1)->detected);
    ASSERT_EQ(back.Actions().count(), 1);
    const TQnEnvAction* act = back.Actions().GetAction(0);
    EXPECT_EQ(act->type, "INPUTLIST");
    EXPECT_EQ(act->remark, "note\r\nline");
    EXPECT_EQ(act->fieldValues, "1|2");
    EXPECT_EQ(act->fieldNames, "VALUE;OTHER");
    EXPECT_TRUE(act->valueList.isEmpty());   // list choices are not stored

    // A variable list of another length than the names, or an action list
    // shorter than the action names: the file is refused as damaged, the log
    // says which list, and nothing is replaced.
    const struct
    {
        const char* list;
        QStringList lines;
        const char* logged;
    } damages[] = {
        {"VARACTIONNAME", {"ACT"},
         "VARACTIONNAME_Lines=1, а в списке VARNAME 2 (Environment. Сбой. Не совпадает количество строк.)"},
        {"VAR_TYPE", {kEnvVarLocal}, "VAR_TYPE_Lines=1, а в списке VARNAME 2 (Environment. Сбой."},
        {"VARFIELDNAME", {"VALUE", "OTHER", "MORE"}, "VARFIELDNAME_Lines=3, а в списке VARNAME 2"},
        {"ACTREMARK", {}, "ACTREMARK_Lines=0, а в списке ACTNAME 1"},
    };
    // Each damage goes into its own copy of the good file, so only one list is wrong at a time.
    // The load throws EIniFileCorrupt and logs the list with both counts, and back keeps its
    // variables and action.
    for (const auto& d : damages) {
        SCOPED_TRACE(d.list);
        const QString copy = path(QStringLiteral("%1.ini").arg(d.list));
        ASSERT_TRUE(QFile::copy(path("environments.ini"), copy));
        TQnIniFile damaged(copy);
        damaged.WriteStrings("MAIN", d.list, d.lines);
        vesk::test::UiLogCapture log;
        EXPECT_THROW(back.LoadFromIni(damaged, "MAIN"), EIniFileCorrupt);
        EXPECT_TRUE(log.lines.join('\n').contains(QString::fromUtf8(d.logged))) << qPrintable(log.lines.join('\n'));
        EXPECT_EQ(back.Variables().count(), 2);
        EXPECT_EQ(back.Variables().GetVariable(0)->name, "A");
        EXPECT_EQ(back.Actions().count(), 1);
    }
}

TEST_F(EnvironmentTest, ForcedValuesOfLocalVariables)
{
    // L1 has a value, L2 only a default, L3 neither, and S is another type. Saving forced values
    // of the local type lists L1, L2 and L3 in order.
    addVar("L1", "v1")->defaultValue = "d1";
    addVar("L2", "")->defaultValue = "d2";
    addVar("L3", "")->defaultValue = "";
    addVar("S", "server", kEnvVarServer);
    env.SaveForcedToFile(path("environments.ini"), "VARIABLES", kEnvVarLocal);
    TQnIniFile ini(path("environments.ini"));
    EXPECT_EQ(ini.ReadStringList("VARIABLES", "FORCE_VARNAME"), QStringList({"L1", "L2", "L3"}));

    // Two entries for L1: the last wins; L2 is not listed and takes its default.
    ini.WriteStrings("VARIABLES", "FORCE_VARNAME", QStringList{"L1", "L3", "L1", "S"});
    ini.WriteStrings("VARIABLES", "FORCE_VARVALUE", QStringList{"first", "", "last", "forced"});
    // Names are matched one by one: a repeated name ends with its last value and a listed empty
    // value leaves detected false. An unlisted local variable takes its default and is marked
    // detected, and S is ignored.
    env.LoadForcedValues(ini, "VARIABLES", kEnvVarLocal);
    EXPECT_EQ(env.GetVariableValue("L1"), "last");
    EXPECT_EQ(env.GetVariableValue("L2"), "d2");
    EXPECT_TRUE(env.Variables().FindVariable("L2")->detected);
    EXPECT_EQ(env.GetVariableValue("L3"), "");
    EXPECT_FALSE(env.Variables().FindVariable("L3")->detected);
    EXPECT_EQ(env.GetVariableValue("S"), "server");   // another type is left alone

    // Fewer values than names: refused as damaged, no value taken.
    ini.WriteStrings("VARIABLES", "FORCE_VARVALUE", QStringList{"first"});
    // One value against four names throws before anything is assigned, so L1 still holds "last".
    EXPECT_THROW(env.LoadForcedValues(ini, "VARIABLES", kEnvVarLocal), EIniFileCorrupt);
    EXPECT_EQ(env.GetVariableValue("L1"), "last");
}

TEST_F(EnvironmentTest, SavingSkipsAPathWithoutAFileName)
{
    addVar("A", "1");
    // A path ending in a slash has no file name and an empty path has none either, so neither save
    // writes a file.
    env.SaveToFile(dir.path() + "/", "MAIN");
    env.SaveForcedToFile(QString(), "VARIABLES", kEnvVarLocal);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(EnvironmentTest, NewVariableNamesAndCopies)
{
    TQnEnvVariables& vars = env.Variables();
    // An unnamed variable is numbered by the count before it is added. The first gets 0, and after
    // X the count is 2, so the next gets 2.
    EXPECT_EQ(vars.AddVariable("", "", false, "", "", "", "")->name, "%NEW_VAR_N_0%");
    vars.AddVariable("X", "", false, "", "", "", "");
    EXPECT_EQ(vars.AddVariable("", "", false, "", "", "", "")->name, "%NEW_VAR_N_2%");
    // Three variables exist, at indexes 0 to 2, so asking for index 3 throws EListError.
    EXPECT_THROW(vars.GetVariable(3), EListError);

    env.setCaption("Переменные");
    env.setOptions(TQnEnvironment::eoListEdit);
    env.AddExternalAction("N | OUTVARIABLE X | VALUE | | r");
    const QStringList choices{"a"};
    env.Actions().AddAction("ACT", "INPUTLIST", &choices, "", "", "");
    TQnEnvironment copy;
    // CopyTo carries caption, options, external actions, variables, and actions with their choice
    // lists. Changing the copy afterwards does not reach env.
    env.CopyTo(copy);
    EXPECT_EQ(copy.Caption(), "Переменные");
    EXPECT_EQ(copy.Options(), TQnEnvironment::eoListEdit);
    EXPECT_EQ(copy.ExternalActions(), env.ExternalActions());
    EXPECT_EQ(copy.Variables().count(), 3);
    EXPECT_EQ(copy.Actions().GetAction(0)->valueList, choices);
    copy.Variables().GetVariable(1)->value = "changed";   // a deep copy
    EXPECT_EQ(env.Variables().GetVariable(1)->value, QString());

    bool accept = false;
    TQnEnvDialogs d;
    // The edit dialog works on a copy that it empties. Refusing leaves env's three variables,
    // while accepting copies the emptied state back.
    d.edit = [&](TQnEnvironment& c) {
        c.Variables().ClearVariables();
        return accept;
    };
    TQnEnvironment::SetDialogs(d);
    EXPECT_FALSE(env.Edit());
    EXPECT_EQ(env.Variables().count(), 3);
    accept = true;
    EXPECT_TRUE(env.Edit());
    EXPECT_EQ(env.Variables().count(), 0);
}

} // namespace
