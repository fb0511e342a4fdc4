/*
 * Checks the script component TQnMetaScript and its text helpers. These cover rewriting
 * FIELD./VAR. assignments into setter calls, escaping of quotes, tabs and line breaks, bracket
 * macro expansion, name rules, storage in an ini file, and runs that fail, raise, are stopped,
 * time out or nest. The fixture installs a ScriptedUiService through UiServiceScope, so every
 * message the component shows is recorded in ui and can be read back. Each test builds its own
 * TQnMetaScript, so scripts and callbacks do not carry between tests.
 */
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include "data/environment.h"
#include "foundation/ini_file.h"
#include "meta/meta_script.h"
#include "meta/script_runner.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/run_watchdog.h"

namespace {

struct RewriteCase
{
    const char* text;
    const char* expected;
};

TEST(ScriptRewrite, FieldAndVarAssignmentsBecomeCalls)
{
    // The FIELD/VAR prefix is matched in any case, but the name keeps its case ('field.a' gives
    // 'a'). The value ends at ;, else, end or the end of text. FIELD.A without := is left as
    // written.
    const RewriteCase cases[] = {
        {"FIELD.PRICE := 10;", "SetFieldValue('PRICE', 10);"},
        {"x := 1;\r\nFIELD.A := 1", "x := 1;\r\nSetFieldValue('A', 1)"},
        {"if X then FIELD.A := 1 else FIELD.A := 2;",
         "if X then SetFieldValue('A', 1) else SetFieldValue('A', 2);"},
        {"begin field.a := 'x' end;", "begin SetFieldValue('a', 'x') end;"},
        {"VAR.X := 'a'", "SetVarValue('X', 'a')"},
        {"FIELD.A := GetVarValue('B'); VAR.C := 3;", "SetFieldValue('A', GetVarValue('B')); SetVarValue('C', 3);"},
        {"ShowMessage('no assignment');", "ShowMessage('no assignment');"},
        {"FIELD.A", "FIELD.A"},
    };
    for (const RewriteCase& c : cases)
        EXPECT_EQ(RewriteScriptAssignments(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(ScriptRewrite, TextEscapesGoBothWays)
{
    const QString sql = QStringLiteral("SELECT 'a'\tX\r\nFROM T");
    // A CR LF pair becomes a single <RETURN_0013> token, and decoding turns it back into the pair,
    // so the round trip is exact.
    const QString encoded = EncodeScriptText(sql);
    EXPECT_EQ(encoded, "SELECT <QUOTE_0027>a<QUOTE_0027><TAB_0015>X<RETURN_0013>FROM T");
    EXPECT_EQ(DecodeScriptText(encoded), sql);
}

// SetUp installs the recording UI service before each test body runs. scope is declared after ui,
// so it is destroyed before the service it points at.
class ScriptComponent : public ::testing::Test
{
protected:
    void SetUp() override { scope = std::make_unique<UiServiceScope>(ui); }
    ScriptedUiService ui;
    std::unique_ptr<UiServiceScope> scope;
    TQnMetaScript scripts;
};

// Tab names, variable names and link parameters are looked up in any case. A tab's text is escaped
// so it fits inside a string literal. Bracketed text that matches nothing is left as it stands.
TEST_F(ScriptComponent, MacrosExpandInOrderTabsVariablesLinks)
{
    TQnEnvironment env;
    env.Variables().AddVariable("YEAR", "", true, "", kEnvVarLocal, "2024", "");
    scripts.SetEnvironment(&env);
    TScript* s = scripts.AddScript("Calc");
    ASSERT_TRUE(s);
    s->AddTab("Q1")->Text = "SELECT 'a'\r\nFROM T";
    TQnExtraLink* link = scripts.AddExtraLink("Lnk");
    ASSERT_TRUE(link);
    link->FilterParameters().AddParameter("P", 0, 0, "", "v1", "F", "");
    // A parameter of kind 2 is not expanded, which is why [LNK.S] stays as written below.
    link->FilterParameters().AddParameter("S", 2, 0, "", "hidden", "F", "");
    // A tab text naming a variable is expanded after the tab went in.
    s->AddTab("Q2")->Text = "[YEAR]";

    struct Case { const char* text; const char* expected; };
    // [Q2] shows that a tab's own text is expanded too: its "[YEAR]" ends as 2024. The last case
    // shows that expansion and the FIELD rewrite both apply in one pass.
    const Case cases[] = {
        {"s := '[q1]';", "s := 'SELECT <QUOTE_0027>a<QUOTE_0027><RETURN_0013>FROM T';"},
        {"y := [year];", "y := 2024;"},
        {"y := [Q2];", "y := 2024;"},
        {"p := '[lnk.p]';", "p := 'v1';"},
        {"p := '[LNK.S]';", "p := '[LNK.S]';"},
        {"u := '[UNKNOWN]';", "u := '[UNKNOWN]';"},
        {"FIELD.A := [YEAR]", "SetFieldValue('A', 2024)"},
    };
    for (const Case& c : cases) {
        s->Text = QString::fromUtf8(c.text);
        EXPECT_EQ(scripts.PrepareScriptText(*s), QString::fromUtf8(c.expected)) << c.text;
    }
    // No input form: the link reports that once per expansion that uses it.
    EXPECT_TRUE(ui.messages().contains("Не указан компонент диалога с пользователем"));
}

TEST_F(ScriptComponent, NamesAreCheckedAndNumbered)
{
    // NextScriptName takes the highest SCRIPTn number in any case and adds one. With SCRIPT2 and
    // script7 present it gives SCRIPT8, and SCRIPTX, having no number, is ignored.
    EXPECT_EQ(scripts.NextScriptName(), "SCRIPT1");
    ASSERT_TRUE(scripts.AddScript("SCRIPT2"));
    ASSERT_TRUE(scripts.AddScript("script7"));
    ASSERT_TRUE(scripts.AddScript("SCRIPTX"));
    EXPECT_EQ(scripts.NextScriptName(), "SCRIPT8");

    struct Case { const char* name; const char* message; };
    // An all-blank name fails as empty before the space rule is checked. A leading space is not
    // trimmed but refused. Duplicates are found regardless of case.
    const Case refused[] = {
        {"  ", "Имя не задано."},
        {"script2", "Скрипт с именем 'script2' уже существует."},
        {"Счёт", "Имя должно содержать только латинские символы."},
        {"a b", "Имя не должно содержать пробелы."},
        {" lead", "Имя не должно содержать пробелы."},
    };
    for (const Case& c : refused) {
        // Clearing before each attempt makes lastMessage belong to this name alone.
        ui.clear();
        EXPECT_EQ(scripts.AddScript(QString::fromUtf8(c.name)), nullptr) << c.name;
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message)) << c.name;
    }
    ASSERT_TRUE(scripts.AddScript("Calc"));
    ui.clear();
    // A case-only rename of a script to itself is allowed. Renaming to the identical name fails
    // without showing any message.
    EXPECT_TRUE(scripts.RenameScript("Calc", "CALC"));
    EXPECT_FALSE(scripts.RenameScript("CALC", "CALC"));
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_FALSE(scripts.DeleteScript("none"));
    EXPECT_EQ(ui.lastMessage(), "Не найден скрипт с именем 'none'.");
    // Link names go through their own check, which rejects a name that starts with a digit.
    EXPECT_EQ(scripts.AddExtraLink("1bad"), nullptr);
    EXPECT_EQ(ui.lastMessage(), "Недопустимое имя компонента: 1bad");
}

TEST_F(ScriptComponent, ScriptsIniRoundTripsAndCopyLeavesNoFile)
{
    TScript* s = scripts.AddScript("Calc");
    s->Text = "x := 'a';\r\ny := 2;";
    s->Description = "Описание";
    s->AddTab("Q1")->Text = "SELECT *\r\nFROM T";
    TQnExtraLink* link = scripts.AddExtraLink("Lnk");
    link->FilterParameters().AddParameter("P", 1, 3, "INPUT_STRING", "v'1", "F", "G");
    link->SetCaptionTemplate("Год [P]");

    QTemporaryDir dir;
    const QString file = dir.filePath("scripts.ini");
    scripts.SaveToFile(file, "MAIN");
    TQnMetaScript loaded;
    loaded.LoadFromFile(file, "MAIN");
    ASSERT_EQ(loaded.GetScriptCount(), 1);
    EXPECT_EQ(loaded.GetScript(0)->Text, s->Text);
    EXPECT_EQ(loaded.GetScript(0)->Description, "Описание");
    // Line breaks in texts, an apostrophe in a parameter value and a Cyrillic caption all survive
    // the ini file. Tabs and links are found by name in any case.
    EXPECT_EQ(loaded.GetScript(0)->FindTab("q1")->Text, "SELECT *\r\nFROM T");
    EXPECT_EQ(loaded.GetTemplateCount(), 11);
    EXPECT_EQ(loaded.GetTemplate(1).Text, "for i := 0 to  do\r\nbegin\r\n\r\nend;\r\n");
    ASSERT_EQ(loaded.GetExtraLinkCount(), 1);
    const TQnExtraParameter* p = loaded.FindExtraLink("LNK")->FilterParameters().GetParameter(0);
    EXPECT_EQ(p->Kind, 1);
    EXPECT_EQ(p->Sign, 3);
    EXPECT_EQ(p->Value, "v'1");
    EXPECT_EQ(p->FieldFrom, "G");
    EXPECT_EQ(loaded.FindExtraLink("Lnk")->CaptionTemplate(), "Год [P]");

    // Copying works in memory: nothing appears in the current folder.
    const QString before = QDir::currentPath();
    // Moving into the temporary folder means any file CopyTo wrote with a relative path would show
    // up in the listing below.
    QDir::setCurrent(dir.path());
    TQnMetaScript copy;
    scripts.CopyTo(copy);
    // The old folder is restored before any check, so a failing check leaves the process where it
    // was.
    QDir::setCurrent(before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"scripts.ini"});
    EXPECT_EQ(copy.FindScript("calc")->GetTabCount(), 1);
    ASSERT_EQ(copy.GetExtraLinkCount(), 1);
    ASSERT_EQ(copy.GetExtraLink(0)->FilterParameters().count(), 1);
    EXPECT_EQ(copy.GetExtraLink(0)->FilterParameters().GetParameter(0)->Value, "v'1");
}

TEST_F(ScriptComponent, RunReportsErrorsAndCarriesOn)
{
    QStringList events;
    scripts.SetOnStartScript([&](TQnMetaScript*, QString& n) { events << "start " + n; });
    scripts.SetOnEndScript([&](TQnMetaScript*, QString& n) { events << "end " + n; });
    scripts.AddScript("Bad")->Text = "x := ;";
    scripts.AddScript("Blank")->Text = "   ";
    scripts.AddScript("Good")->Text = "ShowMessage('ok')";

    EXPECT_FALSE(scripts.RunScript("none"));
    EXPECT_EQ(ui.lastMessage(), "Не найден скрипт с именем 'none'.");
    scripts.RunScript("Blank");
    scripts.RunScript("bad");
    ASSERT_FALSE(ui.messages().isEmpty());
    EXPECT_TRUE(ui.lastMessage().startsWith("Ошибка выполнения скрипта 'Bad'\r\nВыражение: ")) << ui.lastMessage().toStdString();
    EXPECT_TRUE(ui.lastMessage().contains("\r\nСообщение: "));
    scripts.RunScript("Good");
    EXPECT_EQ(ui.lastMessage(), "ok");
    // The start handler fires for every call, even for an unknown name, and gets the name as
    // passed ("bad"), while the error text uses the stored name 'Bad'. The end handler fires only
    // for scripts that actually ran, so there is none for "none" or the blank script.
    EXPECT_EQ(events, (QStringList{"start none", "start Blank", "start bad", "end bad", "start Good", "end Good"}));
}

TEST_F(ScriptComponent, RaiseExceptionReachesTheCallerWithTheLastMessage)
{
    bool ended = false;
    scripts.SetOnEndScript([&](TQnMetaScript*, QString&) { ended = true; });
    // Both RaiseException calls run, because the exception carries the second message. The end
    // handler is skipped when the run leaves by exception.
    scripts.AddScript("Stop")->Text = "RaiseException('First'); RaiseException('Stop'); x := 1;";
    try {
        scripts.RunScript("Stop");
        FAIL() << "no exception";
    } catch (const EScriptException& e) {
        EXPECT_EQ(e.message(), "Stop");
    }
    EXPECT_FALSE(ended);
}

TEST_F(ScriptComponent, StopFlagAndTimeLimitEndARun)
{
    scripts.AddScript("Loop")->Text = "while 1 = 1 do x := 1;";
    // The flag is set before the run, so the loop ends at once and is reported with the same
    // header as any failed script.
    std::atomic<bool> stop{true};
    scripts.SetCancelFlag(&stop);
    scripts.RunScript("Loop");
    EXPECT_TRUE(ui.lastMessage().startsWith("Ошибка выполнения скрипта 'Loop'"));
    // The flag is cleared so that only the 50 ms limit can end the second run.
    scripts.SetCancelFlag(nullptr);
    ui.clear();
    scripts.SetTimeLimit(50);
    // A time limit that fails ends at the test's stop.
    const vesk::test::RunWatchdog watchdog;
    scripts.SetCancelCallback(watchdog.question());
    scripts.RunScript("Loop");
    scripts.SetCancelCallback(nullptr);
    EXPECT_TRUE(ui.lastMessage().startsWith("Ошибка выполнения скрипта 'Loop'"));
    EXPECT_TRUE(ui.lastMessage().endsWith(": превышено время выполнения скрипта")) << ui.lastMessage().toStdString();
}

// However a run ends (stopped, out of time, a failing or raising script),
// the watch hears its end; only a run out of time is shown as an error.
TEST_F(ScriptComponent, StoppedAndTimedOutRunsEndCleanlyAndTellTheWatch)
{
    // Three cases: a stop asked for by the callback (shown as mtCustom), a timeout (mtError), and
    // a script that raises (nothing shown, and the exception reaches the caller). In all three the
    // watch sees "+" then "-".
    scripts.AddScript("Loop")->Text = "repeat x := 1 until false;";
    scripts.AddScript("Raise")->Text = "RaiseException('Stop');";
    QStringList watched;
    scripts.SetRunWatch([&](const QString& name, bool running) { watched << name + (running ? "+" : "-"); });
    const struct
    {
        const char* script;
        int limitMs;
        bool callbackStops;
        TMsgDlgType type;
        const char* message;   // the end of the message
    } cases[] = {
        {"Loop", vesk::test::kStopCaseLimitMs, true, TMsgDlgType::mtCustom, ": выполнение скрипта прервано"},
        {"Loop", 50, false, TMsgDlgType::mtError, ": превышено время выполнения скрипта"},
        {"Raise", 50, false, TMsgDlgType::mtCustom, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ui.clear();
        watched.clear();
        int asked = 0;
        // The stop is bounded by a time limit, the time limit by a stop.
        const vesk::test::RunWatchdog watchdog;
        scripts.SetTimeLimit(c.limitMs);
        // In the stop case the first poll answers false and the second true, so the callback ends
        // the run. Otherwise the callback answers true only once the watchdog runs out, leaving
        // the 50 ms limit to end the run.
        scripts.SetCancelCallback([&] { return c.callbackStops ? ++asked >= 2 : watchdog.ranOut(); });
        try {
            scripts.RunScript(c.script);
        } catch (const EScriptException& e) {
            EXPECT_EQ(e.message(), "Stop");
        }
        EXPECT_EQ(watched, (QStringList{QString(c.script) + "+", QString(c.script) + "-"}));
        // An empty expected ending marks the raising case, which must show no message at all.
        if (!*c.message) {
            EXPECT_TRUE(ui.shown().isEmpty());
            continue;
        }
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_EQ(ui.shown().front().type, c.type);
        EXPECT_TRUE(ui.lastMessage().startsWith("Ошибка выполнения скрипта 'Loop'\r\n")) << ui.lastMessage().toStdString();
        EXPECT_TRUE(ui.lastMessage().endsWith(QString::fromUtf8(c.message))) << ui.lastMessage().toStdString();
    }
}

TEST_F(ScriptComponent, NestedRunRestoresTheOuterContext)
{
    TQnScriptRunContext outer;
    TQnScriptRunScope scope(outer);
    scripts.AddScript("Inner")->Text = "x := 1;";
    scripts.RunScript("Inner");
    // Running inside an outer TQnScriptRunScope must leave that outer context current once the
    // inner run is over.
    EXPECT_EQ(currentScriptRunContext(), &outer);
}

} // namespace
