/*
 * Tests the designer tree's commands: adding, editing, deleting and moving nodes for sources, SQL
 * scripts, variables, Pascal scripts, virtual tables and databases, connections, links and
 * transfers. Each test triggers a window action on a selected node and checks three things: the
 * node texts, the list behind the nodes, and the log lines or modified flag. Editors and dialogs
 * are swapped for scripted hooks, which a HookReset clears or restores when the test ends. Answers
 * to questions come from the scripted UI service.
 */
#include "viewer/designer/designer_fixture.h"

#include "data/environment.h"
#include "meta/meta_script.h"
#include "support/ui_log_capture.h"

#include <deque>

using vesk::test::DesignerTest;
using Tree = TQnDesignerTree;

namespace {

// The source editor as a script: each run records the caption it opened
// with and takes the next caption (OK); Cancel when none is left.
struct SourceEditorScript
{
    // Captions for successive runs of the editor, taken from the front.
    std::deque<QString> captions;
    // The caption the copy carried when each run began, including runs after a refusal.
    QStringList openedWith;

    // The hook is process-wide and captures this, so the script object must outlive every trigger
    // that may run the editor.
    void install()
    {
        TQnMetaSource::SetEditorHook([this](TQnMetaSource& copy) {
            openedWith << copy.Caption();
            // Returning false acts as Cancel: nothing from the copy is applied.
            if (captions.empty())
                return false;
            copy.SetCaption(captions.front());
            captions.pop_front();
            return true;
        });
    }
};

// The SQL script editor as a script: it edits a copy, runs the script's
// check before applying (as the form does) and keeps the form open on a
// refusal; Cancel when no caption is left.
struct SqlEditorScript
{
    // Captions to try, front first; proposed records the caption on each opening of the editor,
    // and refusals records each message of a check that threw.
    std::deque<QString> captions;
    QStringList proposed;
    QStringList refusals;

    void install()
    {
        // Each caption is tried on a fresh copy of the script, so a refused caption leaves nothing
        // behind on the next try.
        TQnSQLScript::SetEditHook([this](TQnSQLScript& script) {
            proposed << script.SQLCaption();
            while (!captions.empty()) {
                TQnSQLScript copy;
                script.CopyTo(&copy);
                copy.setSQLCaption(captions.front());
                captions.pop_front();
                try {
                    // A script with no check accepts any caption.
                    if (script.BeforeApplyChange())
                        script.BeforeApplyChange()(&copy);
                } catch (const EQnError& e) {
                    // The refusal is recorded and the next caption is tried, as when the form
                    // stays open for another entry.
                    refusals << e.message();
                    continue;
                }
                // Only the caption is carried back from the copy onto the script.
                script.setSQLCaption(copy.SQLCaption());
                return true;
            }
            // Captions exhausted: Cancel, and the script keeps its caption.
            return false;
        });
    }
};

// BaseText of each child in tree order; the tests compare a root's text(0) separately, since that
// text carries the count in brackets.
QStringList childTexts(TQnDesignerNode* node)
{
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts << node->Child(i)->BaseText();
    return texts;
}

} // namespace

TEST(DesignerNewDocument, FirstSourceGivesTheRootItsCount)
{
    QTemporaryDir tmp;
    TQnVeskFile::setAppDataFolder(tmp.filePath(QStringLiteral("appdata")));
    // No fixture here: the test sets the app data folder and the process command line itself, and
    // resets both at its end.
    TQnCommandLine::setProcessCommandLine(QStringLiteral("veskviewer"));
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    // One caption, so the single run of the editor is accepted.
    SourceEditorScript editor{{QStringLiteral("Клиенты")}, {}};
    editor.install();
    vesk::test::HookReset reset{[] { TQnMetaSource::SetEditorHook(nullptr); }};
    {
        // The form lives in a block so that it is destroyed before the command line and app data
        // folder are reset below.
        TVeskViewForm w;
        w.NewDocument();
        TQnDesignerTree& tree = *w.DesignerTree();
        EXPECT_EQ(tree.Root(Tree::rtSources)->text(0), QStringLiteral("Источники"));
        // The sources root shows no count while the document has no sources; the pages root
        // already counts the new document's one page.
        EXPECT_EQ(tree.Root(Tree::rtPages)->text(0), QStringLiteral("Закладки (1)"));
        tree.SelectNode(tree.Root(Tree::rtSources));
        w.FindAction(QStringLiteral("actAddInnerNode"))->trigger();
        EXPECT_EQ(tree.Root(Tree::rtSources)->text(0), QStringLiteral("Источники (1)"));
        EXPECT_EQ(tree.Root(Tree::rtSources)->Picture(), 50);
        EXPECT_EQ(tree.Selected()->BaseText(), QStringLiteral("Клиенты"));
        // The proposed caption carries the source count before adding: 0 here, so the suffix is
        // _0.
        EXPECT_EQ(editor.openedWith, QStringList{QStringLiteral("Источник_0")});
    }
    TQnCommandLine::resetProcessCommandLine();
    TQnVeskFile::setAppDataFolder(QString());
}

TEST_F(DesignerTest, AddSourceRefusesEmptyAndTakenCaptions)
{
    TVeskViewForm& w = open();
    vesk::test::UiLogCapture log;
    vesk::test::HookReset reset{[] { TQnMetaSource::SetEditorHook(nullptr); }};
    struct Case
    {
        std::deque<QString> captions;
        QStringList messages;
        const char* added;   // nullptr: cancelled, nothing added
    };
    // In the first case, the blank caption and one that differs from an existing source only in
    // case are both refused, then the third is added. In the second case, the one caption is
    // refused, no caption is left, and the editor cancels, so nothing is added.
    const Case cases[] = {
        {{QStringLiteral("  "), QStringLiteral("товары"), QStringLiteral("Поставщики")},
         {QStringLiteral("Имя источника не может быть пустым"),
          QStringLiteral("Источник с именем товары уже существует")},
         "Поставщики"},
        {{QStringLiteral("ОСТАТКИ")}, {QStringLiteral("Источник с именем ОСТАТКИ уже существует")}, nullptr},
    };
    for (const Case& c : cases) {
        ui.clear();
        log.lines.clear();
        const int before = w.MetaSourceList().GetCount();
        // The free caption is numbered by the count before adding; the test fixture's document
        // starts with two sources, so the suffix is _2 in the first case and _3 in the second.
        const QString free = QStringLiteral("Источник_%1").arg(before);
        SourceEditorScript editor{c.captions, {}};
        editor.install();
        select(root(Tree::rtSources));
        trigger("actAddInnerNode");
        EXPECT_EQ(ui.messages(), c.messages);
        // Every run of the editor starts again from the free caption.
        for (const QString& opened : editor.openedWith)
            EXPECT_EQ(opened, free);
        // A successful add selects the new node and writes a log line that carries the new
        // caption.
        if (c.added) {
            EXPECT_EQ(w.MetaSourceList().GetCount(), before + 1);
            EXPECT_EQ(tree().Selected()->BaseText(), QString::fromUtf8(c.added));
            EXPECT_TRUE(log.lines.contains(QStringLiteral("Добавлен источник: ") + QString::fromUtf8(c.added)));
        } else {
            EXPECT_EQ(w.MetaSourceList().GetCount(), before);
        }
    }
    // Two sources at the start plus the one added in the first case make the three counted here.
    EXPECT_EQ(root(Tree::rtSources)->text(0), QStringLiteral("Источники (3)"));

    // Editing keeps a source's own caption and may change its letter case.
    ui.clear();
    // Editing opens with the source's current caption, and a change of letter case only is
    // accepted as its own name.
    SourceEditorScript editor{{QStringLiteral("ТОВАРЫ")}, {}};
    editor.install();
    select(child(root(Tree::rtSources), "Товары"));
    trigger("actEditNode");
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(editor.openedWith, QStringList{QStringLiteral("Товары")});
    EXPECT_EQ(tree().Selected()->BaseText(), QStringLiteral("ТОВАРЫ"));
    // The edit's log line names the caption the source had before the edit.
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Отредактирован источник: Товары")));
}

TEST_F(DesignerTest, DeleteSourceAsksWithItsCaption)
{
    TVeskViewForm& w = open();
    vesk::test::UiLogCapture log;
    // The first answer cancels, the second confirms; the question is shown with the caption both
    // times.
    for (int answer : {int(mrCancel), int(mrOk)}) {
        ui.clear();
        select(child(root(Tree::rtSources), "Товары"));
        ui.answer(answer);
        trigger("actDeleteNode");
        ASSERT_FALSE(ui.shown().isEmpty());
        EXPECT_TRUE(ui.shown().first().text.startsWith(QStringLiteral("Вы действительно хотите удалить Товары")));
    }
    EXPECT_EQ(w.MetaSourceList().FindByCaption(QStringLiteral("Товары")), nullptr);
    EXPECT_EQ(child(root(Tree::rtSources), "Товары"), nullptr);
    EXPECT_EQ(root(Tree::rtSources)->text(0), QStringLiteral("Источники (1)"));
    // A single deletion line shows that the cancelled round logged nothing.
    EXPECT_EQ(log.lines.filter(QStringLiteral("Удалён источник: ")), QStringList{QStringLiteral("Удалён источник: Товары")});
    EXPECT_TRUE(w.Modified());
}

TEST_F(DesignerTest, SourcesMoveUpAndDownWithTheirNodes)
{
    TVeskViewForm& w = open();
    select(child(root(Tree::rtSources), "Остатки"));
    trigger("actUpNode");
    EXPECT_EQ(childTexts(root(Tree::rtSources)), (QStringList{QStringLiteral("Остатки"), QStringLiteral("Товары")}));
    EXPECT_EQ(w.MetaSourceList().GetItem(0)->Caption(), QStringLiteral("Остатки"));
    // At the top of the list, up is disabled and down enabled.
    EXPECT_FALSE(w.FindAction(QStringLiteral("actUpNode"))->isEnabled());
    EXPECT_TRUE(w.FindAction(QStringLiteral("actDownNode"))->isEnabled());
}

TEST_F(DesignerTest, NewSqlScriptIsProposedByCountAndNamesAreChecked)
{
    TVeskViewForm& w = open();
    // The empty caption is refused, the lower-case one clashes with an existing script that
    // differs only in case, and the third is accepted.
    SqlEditorScript editor{{QString(), QStringLiteral("очистка"), QStringLiteral("SQL_2")}, {}, {}};
    editor.install();
    vesk::test::HookReset reset{[] { TQnSQLScript::SetEditHook(nullptr); }};

    select(root(Tree::rtSQLScripts));
    trigger("actAddInnerNode");
    // Two scripts exist, so the proposed caption is numbered 2 and the editor opens once.
    EXPECT_EQ(editor.proposed, QStringList{QStringLiteral("SQL_2")});
    EXPECT_EQ(editor.refusals, (QStringList{QStringLiteral("Скрипт имеет пустое имя"),
                                            QStringLiteral("SQL скрипт с именем очистка уже существует")}));
    ASSERT_EQ(w.SQLScriptList().count(), 3);
    TQnSQLScript* added = w.SQLScriptList().GetScript(2);
    EXPECT_EQ(added->SQLCaption(), QStringLiteral("SQL_2"));
    // A new script knows the document's variables (without action names).
    EXPECT_EQ(added->variableNames(), QStringList{QStringLiteral("CITY")});
    EXPECT_EQ(tree().Selected()->BaseText(), QStringLiteral("SQL_2"));
    EXPECT_EQ(root(Tree::rtSQLScripts)->text(0), QStringLiteral("SQL скрипты (3)"));

    // Editing: the script keeps its own name, another's is refused.
    struct Case
    {
        const char* node;
        QString caption;
        QString refusal;
    };
    // Renaming a script to its own name in another case is accepted. Renaming to another script's
    // caption is refused, and with no caption left the edit cancels. The node therefore keeps the
    // caption set by the first case, as the check after the loop confirms.
    const Case cases[] = {
        {"Очистка", QStringLiteral("ОЧИСТКА"), QString()},
        {"ОЧИСТКА", QStringLiteral("Пересчёт"), QStringLiteral("SQL скрипт с именем Пересчёт уже существует")},
    };
    for (const Case& c : cases) {
        editor.refusals.clear();
        editor.captions = {c.caption};
        select(child(root(Tree::rtSQLScripts), c.node));
        trigger("actEditNode");
        EXPECT_EQ(editor.refusals, c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal}) << c.node;
    }
    EXPECT_NE(child(root(Tree::rtSQLScripts), "ОЧИСТКА"), nullptr);
}

// Every script is given the variables once, with the values they have when
// the variables' editor closes (not once more at each edit).
TEST_F(DesignerTest, EnvironmentEditGivesEveryScriptTheVariablesOnceWithTheirValues)
{
    TVeskViewForm& w = open();
    // The environment's dialogs are process-wide; the previous set is kept so the HookReset can
    // put it back.
    const TQnEnvDialogs previous = TQnEnvironment::Dialogs();
    TQnEnvDialogs dialogs = previous;
    // The edit dialog accepts without changing anything, so each round's values are whatever the
    // environment holds when it closes.
    dialogs.edit = [](TQnEnvironment&) { return true; };
    TQnEnvironment::SetDialogs(dialogs);
    vesk::test::HookReset reset{[previous] { TQnEnvironment::SetDialogs(previous); }};

    TQnSQLScript* script = w.SQLScriptList().GetScript(0);
    QStringList names;
    w.Environment().GetVariableNames(&names);
    ASSERT_EQ(names.last(), QStringLiteral("CITY"));
    // Round 2 changes the variable's value and marks it detected before the edit, so the scripts
    // must take the new value.
    for (int round = 1; round <= 2; ++round) {
        if (round == 2) {
            TQnEnvVariable* city = w.Environment().Variables().FindVariable(QStringLiteral("CITY"));
            city->value = QStringLiteral("Тверь");
            city->detected = true;
        }
        // Values are read before the trigger, and each script must end up with exactly these names
        // and values, not a second copy of them.
        QStringList values;
        w.Environment().GetVariableValues(&values);
        select(root(Tree::rtVariables));
        trigger("actEditNode");
        EXPECT_EQ(script->variableNames(), names);
        EXPECT_EQ(script->variableValues(), values);
    }
    EXPECT_EQ(script->variableValues().last(), QStringLiteral("Тверь"));
    // The second script receives the same names.
    EXPECT_EQ(w.SQLScriptList().GetScript(1)->variableNames(), names);
    EXPECT_EQ(tree().Selected(), root(Tree::rtVariables));
    EXPECT_TRUE(w.Modified());
}

TEST_F(DesignerTest, PascalScriptsAreAddedAndDeletedWithQuestions)
{
    TVeskViewForm& w = open();
    // The scripted answer is the text typed into the name prompt, whose caption and label are
    // checked below.
    ui.answerText(QStringLiteral("Calc"));
    select(root(Tree::rtPascalScripts));
    trigger("actAddInnerNode");
    ASSERT_FALSE(ui.shown().isEmpty());
    EXPECT_EQ(ui.shown().first().caption, QStringLiteral("Добавление скрипта"));
    EXPECT_EQ(ui.shown().first().text, QStringLiteral("Имя скрипта"));
    EXPECT_NE(w.MetaScript().FindScript(QStringLiteral("Calc")), nullptr);
    // The new script is placed after the existing one.
    EXPECT_EQ(childTexts(root(Tree::rtPascalScripts)), (QStringList{QStringLiteral("Main"), QStringLiteral("Calc")}));

    ui.clear();
    // Confirming the question deletes the script, and the root's count drops to 1.
    ui.answer(mrOk);
    select(child(root(Tree::rtPascalScripts), "Main"));
    trigger("actDeleteNode");
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Вы действительно хотите удалить Main"));
    EXPECT_EQ(w.MetaScript().FindScript(QStringLiteral("Main")), nullptr);
    EXPECT_EQ(root(Tree::rtPascalScripts)->text(0), QStringLiteral("Pascal скрипты (1)"));
}

TEST_F(DesignerTest, VirtualTablesAreLoggedAsTheyGo)
{
    TVeskViewForm& w = open();
    vesk::test::UiLogCapture log;
    // The table editor accepts at once, so adding and deleting need no other input.
    TQnCDSDatabase::SetTableEditor([](TQnCDSDatabase*, TMemTable*) { return true; });
    vesk::test::HookReset reset{[] { TQnCDSDatabase::SetTableEditor(nullptr); }};
    TQnDesignerNode* store = child(root(Tree::rtDatabases), "Склад");

    select(child(store, "REST"));
    // Adding with a table selected adds a sibling table to the same database, so its count goes
    // from 2 to 3 and the new table is selected.
    trigger("actAddNode");
    EXPECT_EQ(store->text(0), QStringLiteral("Склад (3)"));
    const QString added = tree().Selected()->BaseText();
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Добавлена вирутальная таблица: ") + added));

    ui.answer(mrYes);
    // The deletion acts on the selected new table and brings the count back to 2, in the tree and
    // in the database.
    trigger("actDeleteNode");
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Удалена вирутальная таблица: ") + added));
    EXPECT_EQ(store->text(0), QStringLiteral("Склад (2)"));
    EXPECT_EQ(w.CDSSession()->FindDatabase(QStringLiteral("Склад"))->GetTableCount(), 2);

    // Moving a table moves it in its database too.
    select(child(store, "EMPTY"));
    trigger("actUpNode");
    EXPECT_EQ(childTexts(store), (QStringList{QStringLiteral("EMPTY"), QStringLiteral("REST")}));
    EXPECT_EQ(w.CDSSession()->FindDatabase(QStringLiteral("Склад"))->GetTableName(0), QStringLiteral("EMPTY"));
}

TEST_F(DesignerTest, ConnectionsAreAddedEditedAndDeletedWithLogLines)
{
    TVeskViewForm& w = open();
    vesk::test::UiLogCapture log;
    const TQnConnectionEditors previous = TQnConnectionList::Editors();
    QString nextAlias;
    TQnConnectionEditors editors;
    // nextAlias is captured by reference, so each trigger takes whatever alias the test set just
    // before it.
    editors.editConnection = [&](TQnConnectionList&, TQnConnectionDescriptor& working, const QString&) {
        working.setAlias(nextAlias);
        return true;
    };
    TQnConnectionList::SetEditors(editors);
    vesk::test::HookReset reset{[previous] { TQnConnectionList::SetEditors(previous); }};

    nextAlias = QStringLiteral("ARCHIVE");
    select(child(root(Tree::rtConnections), "SHOP"));
    // The connection is added while SHOP is selected; the edit and delete that follow act on the
    // new connection, since SHOP remains at the end.
    trigger("actAddMaketNode");
    nextAlias = QStringLiteral("ARCHIVE2");
    trigger("actEditNode");
    ui.answer(mrYes);
    trigger("actDeleteNode");
    // The edit is logged with the alias before the edit and the deletion with the alias after it,
    // so ARCHIVE appears twice and ARCHIVE2 once.
    EXPECT_EQ(log.lines.filter(QStringLiteral("подключение")),
              (QStringList{QStringLiteral("Добавлено подключение: ARCHIVE"),
                           QStringLiteral("Отредактировано подключение: ARCHIVE"),
                           QStringLiteral("Удалено подключение: ARCHIVE2")}));
    EXPECT_EQ(childTexts(root(Tree::rtConnections)), QStringList{QStringLiteral("SHOP")});
    EXPECT_EQ(w.ConnectionList().GetConnectionCount(), 1);
    EXPECT_EQ(root(Tree::rtConnections)->text(0), QStringLiteral("Подключения (1)"));
}

TEST_F(DesignerTest, VirtualDatabasesKeepTheClearDataMenuInStep)
{
    TVeskViewForm& w = open();
    vesk::test::UiLogCapture log;
    // The database editor accepts at once, so the new database keeps its generated name.
    TQnCDSSession::SetDatabaseEditor([](TQnCDSSession*, TQnCDSDatabase*) { return true; });
    vesk::test::HookReset reset{[] { TQnCDSSession::SetDatabaseEditor(nullptr); }};

    select(root(Tree::rtDatabases));
    trigger("actAddInnerNode");
    const QString name = tree().Selected()->BaseText();
    EXPECT_TRUE(name.startsWith(QStringLiteral("Database_")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Добавлено вирутальная БД: ") + name));
    // The clear-data menu lists the virtual databases in order, with the new one last.
    EXPECT_EQ(texts(clearMenu), (QStringList{QStringLiteral("Склад"), name}));
    EXPECT_EQ(root(Tree::rtDatabases)->text(0), QStringLiteral("Виртуальные БД (2)"));

    ui.answer(mrYes);
    trigger("actDeleteNode");
    EXPECT_EQ(w.CDSSession()->FindDatabase(name), nullptr);
    EXPECT_EQ(texts(clearMenu), QStringList{QStringLiteral("Склад")});
    EXPECT_EQ(root(Tree::rtDatabases)->text(0), QStringLiteral("Виртуальные БД (1)"));
}

TEST_F(DesignerTest, SourcesFromTheTablesOfAVirtualDatabase)
{
    TVeskViewForm& w = open();
    // A source already holds the caption the REST table would get.
    w.MetaSourceList().FindByCaption(QStringLiteral("Остатки"))->SetCaption(QStringLiteral("REST (CDS)"));
    select(child(root(Tree::rtDatabases), "Склад"));
    // One source is made for each table of the selected database. The REST table's caption is
    // already taken by the renamed source, so its source gets the free numbered caption, numbered
    // by the two sources present. The tree and the source list keep the same order.
    trigger("actCreateTableSources");
    const QStringList expected{QStringLiteral("Товары"), QStringLiteral("REST (CDS)"), QStringLiteral("Источник_2"),
                               QStringLiteral("EMPTY (CDS)")};
    EXPECT_EQ(childTexts(root(Tree::rtSources)), expected);
    QStringList captions;
    w.MetaSourceList().GetCaptions(&captions);
    EXPECT_EQ(captions, expected);
    TQnMetaSource* made = w.MetaSourceList().FindByCaption(QStringLiteral("Источник_2"));
    EXPECT_EQ(made->DataTechnology(), dtCDE);
    EXPECT_EQ(made->DataBaseName(), QStringLiteral("Склад"));
    EXPECT_TRUE(w.Modified());
}

TEST_F(DesignerTest, LinksAndTransfersMoveWithTheirNodes)
{
    TVeskViewForm& w = open();
    select(child(root(Tree::rtLinks), "По складу"));
    trigger("actUpNode");
    EXPECT_EQ(childTexts(root(Tree::rtLinks)), (QStringList{QStringLiteral("По складу"), QStringLiteral("По товару")}));
    EXPECT_EQ(w.Coordinator().Links().GetItem(0)->NAME, QStringLiteral("По складу"));
    EXPECT_EQ(tree().Selected()->BaseText(), QStringLiteral("По складу"));

    // The transfer is moved up within its group in the tree.
    select(child(child(root(Tree::rtCharges), "Загрузка"), "Архив"));
    trigger("actUpNode");
    QStringList order;
    for (int i = 0; i < w.ChargeList().Count(); ++i)
        order << w.ChargeList().GetItem(i)->ComponentCaption();
    // Moving it within its group also moves it in the charge list as a whole, ahead of the
    // transfers that followed.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Архив"), QStringLiteral("Копия"), QStringLiteral("Отчёт")}));
    EXPECT_EQ(childTexts(child(root(Tree::rtCharges), "Загрузка")),
              (QStringList{QStringLiteral("Архив"), QStringLiteral("Копия")}));
    EXPECT_EQ(tree().Selected()->BaseText(), QStringLiteral("Архив"));
    EXPECT_TRUE(w.Modified());
}
