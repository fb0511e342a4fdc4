// The reception of tests/fixtures/reception, written by hand from the file
// format, in the program's main window. Every script of the document writes
// the variables it reads into the reception's database, which the tests read
// back with SQL: the connection's begin and end scripts (CONN_LOG), the SQL
// script and the Pascal script of the visits' grid and the transfer group
// "Закрытие" (JOURNAL). PERIOD and CLERK come from the switch /environment,
// OPERATOR is a local variable saved with the document.
#include "grid_of_source.h"
#include "main_window_fixture.h"
#include "foundation/ui/modal_driver.h"

#include "data/sql_script.h"
#include "data/ui/sql_script_editor.h"
#include "foundation/ui/colour_text_editor.h"
#include "meta/ui/meta_source_editor.h"
#include "support/handwritten_document.h"
#include "support/sqlite_file.h"
#include "viewer/designer_tree.h"

#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vesk::test::onNextModalOf;

class Reception : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenFixture(QStringLiteral("reception"), QDir(tmp.path())));
    }

    // The program started on the reception with these arguments after the
    // document's name, as the main form opens what its command line names.
    void start(const QString& arguments)
    {
        TQnCommandLine::setProcessCommandLine(QStringLiteral("veskviewer \"") + tmp.filePath("reception.vesk")
                                              + QStringLiteral("\" ") + arguments);
        createForm(Hooks::Program);
        form->show();
        form->FormActivate();
        window = form->activeDocument();
        ASSERT_NE(window, nullptr);
    }

    // The program ends: the window closes with the form, nothing saved.
    void quit()
    {
        window = nullptr;
        form.reset();
    }

    // Each row of the query, its columns joined by "|".
    QStringList stored(const char* columns, const char* rest) const
    {
        return vesk::test::sqliteTexts(tmp.filePath("reception.sqlite"),
                                       QStringLiteral("select ") + QString::fromUtf8(columns).replace(',', "||'|'||")
                                           + QLatin1Char(' ') + QString::fromUtf8(rest));
    }

    void editNode(TQnDesignerTree::TRoot root, const char* caption)
    {
        TQnDesignerTree* tree = window->DesignerTree();
        TQnDesignerNode* node = tree->FindChildByText(tree->Root(root), QString::fromUtf8(caption));
        ASSERT_NE(node, nullptr) << caption;
        tree->SelectNode(node);
        window->FindAction(QStringLiteral("actEditNode"))->trigger();
        QTest::qWait(20);
    }

    // What the SQL script editor's "Предпросмотр" shows of the script.
    QString scriptPreview(const char* script)
    {
        QString shown;
        onNextModalOf<TfrmSQLScriptEditor>([&](TfrmSQLScriptEditor* editor) {
            editor->pages()->setCurrentIndex(1);
            onNextModalOf<QDialog>([&](QDialog* dialog) {
                if (auto* text = dialog->findChild<TQnRichEdit*>(QStringLiteral("previewEditor")))
                    shown = text->text();
            }, mrCancel);
            for (int i = 0; i < editor->editor()->bill().count(); ++i)
                if (const TQnBillItem* item = editor->editor()->bill().getItem(i);
                    item->pictureName == QLatin1String("RICHEDIT_PREVIEW"))
                    item->action->trigger();
        }, mrCancel);
        editNode(TQnDesignerTree::rtSQLScripts, script);
        return shown;
    }
};

// Started with /environment and no /autoexit, the values of the line hold
// for as long as the program runs: in the month's query (link macros) at the
// open, and afterwards in the SQL script and the Pascal script run from the
// grid, in the transfer group run from the menu, in the script editor's
// preview and in the connection's end script when the program ends.
TEST_F(Reception, CommandLineValuesReachEveryScriptForAsLongAsTheProgramRuns)
{
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("/environment PERIOD=2024-02 CLERK=Петрова")));
    TQnExtDBGrid* visits = vesk::test::gridOfSource(window, "Приёмы месяца");
    ASSERT_NE(visits, nullptr);
    EXPECT_EQ(visits->dataSet()->recordCount(), 3);
    EXPECT_EQ(vesk::test::shownCell(visits, QStringLiteral("Регистратор")), QStringLiteral("Петрова"));

    QAction* mark = vesk::test::dropChoice(visits, "RUN_SQLSCRIPT", QStringLiteral("Отметка в журнале"));
    ASSERT_NE(mark, nullptr);
    mark->trigger();
    QAction* cash = vesk::test::dropChoice(visits, "RUN_PASCALSCRIPT", QStringLiteral("CASH_CHECK"));
    ASSERT_NE(cash, nullptr);
    cash->trigger();
    window->RunChargeGroup(QStringLiteral("Закрытие"));
    QTest::qWait(20);
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(stored("WHAT, PERIOD, CLERK, OPERATOR", "from JOURNAL order by ENTRY_ID"),
              (QStringList{QStringLiteral("Отметка|2024-02|Петрова|Смирнова Е.В."),
                           QStringLiteral("Касса|2024-02|Петрова|Смирнова Е.В."),
                           QStringLiteral("Закрытие|2024-02|Петрова|Смирнова Е.В.")}));

    window->SetEditMode(true);
    EXPECT_EQ(scriptPreview("Отметка в журнале"),
              QStringLiteral("INSERT INTO JOURNAL (WHAT, PERIOD, CLERK, OPERATOR) VALUES "
                             "('Отметка', '2024-02', 'Петрова', 'Смирнова Е.В.');"));
    window->SetEditMode(false);

    quit();
    EXPECT_EQ(stored("EVENT, OPERATOR, CLERK", "from CONN_LOG order by rowid"),
              (QStringList{QStringLiteral("Подключение|Смирнова Е.В.|Петрова"),
                           QStringLiteral("Отключение|Смирнова Е.В.|Петрова")}));
}

// The connection's end script, run as the program ends, writes the values of
// the variables it names (the document's local OPERATOR among them), as its
// begin script does; so does a reconnect's begin script.
TEST_F(Reception, TheEndScriptWritesTheVariablesValues)
{
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("/environment CLERK=Орлова")));
    ASSERT_TRUE(window->ConnectionList().FindConnection(QStringLiteral("RECEPTION"))->connected());
    window->ConnectionList().ReconnectByName(QStringLiteral("RECEPTION"));
    quit();
    EXPECT_EQ(stored("EVENT, OPERATOR, CLERK", "from CONN_LOG order by rowid"),
              (QStringList{QStringLiteral("Подключение|Смирнова Е.В.|Орлова"),
                           QStringLiteral("Подключение|Смирнова Е.В.|Орлова"),
                           QStringLiteral("Отключение|Смирнова Е.В.|Орлова")}));
}

// The source editor reaches the database of a connection whose string names
// "[FILEPATH]" as opening the document does: "Показать таблицы" lists the
// reception's tables, "Показать поля" a table's fields, and "Тест" reports
// the connection good.
TEST_F(Reception, TheSourceEditorListsAndTestsTheDocumentsConnection)
{
    ASSERT_NO_FATAL_FAILURE(start(QString()));
    window->SetEditMode(true);
    ui.clear();
    QStringList tables, fields;
    onNextModalOf<TTfrmMetaSourceColumn>([&](TTfrmMetaSourceColumn* editor) {
        editor->command(QStringLiteral("Показать таблицы"))->trigger();
        for (int i = 0; i < editor->tableList()->count(); ++i)
            tables << editor->tableList()->item(i)->text();
        const QList<QListWidgetItem*> journal = editor->tableList()->findItems(QStringLiteral("JOURNAL"), Qt::MatchExactly);
        if (!journal.isEmpty()) {
            editor->tableList()->setCurrentItem(journal.first());
            editor->command(QStringLiteral("Показать поля"))->trigger();
            for (int i = 0; i < editor->tableFieldList()->count(); ++i)
                fields << editor->tableFieldList()->item(i)->text();
        }
        editor->testButton()->click();
    }, mrCancel);
    ASSERT_NO_FATAL_FAILURE(editNode(TQnDesignerTree::rtSources, "Журнал"));
    tables.sort();
    EXPECT_EQ(tables, (QStringList{QStringLiteral("CONN_LOG"), QStringLiteral("JOURNAL"), QStringLiteral("VISITS")}));
    EXPECT_EQ(fields, (QStringList{QStringLiteral("ENTRY_ID"), QStringLiteral("WHAT"), QStringLiteral("PERIOD"),
                                   QStringLiteral("CLERK"), QStringLiteral("OPERATOR")}));
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Успешное соединение")});
}

} // namespace
