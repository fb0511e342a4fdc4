// The hotel of tests/fixtures/hotel, written by hand from the file format, in
// the program's main window. Its SQL scripts name the document's variables in
// square brackets: the script editor offers them for insertion (Ctrl+E), shows
// the text with their values (Ctrl+P) and runs the script ("Выполнить") with
// the values put in, statement by statement, stopping at the first refused
// one. The virtual database "Архив" is filled with empty copies of the hotel's
// tables by "Создать по образцу" of its editor.
#include "grid_of_source.h"
#include "container_command.h"
#include "main_window_fixture.h"
#include "foundation/ui/modal_driver.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/sql_script.h"
#include "data/ui/cds_database_editor.h"
#include "data/ui/environment_editor.h"
#include "data/ui/sql_script_editor.h"
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/multi_string_dialog.h"
#include "foundation/ui/strings_dialog.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/mem_table.h"
#include "support/handwritten_document.h"
#include "support/sqlite_file.h"
#include "support/typing.h"
#include "viewer/designer_tree.h"
#include "viewer/doc_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vesk::test::onNextModalOf;

class Hotel : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openHandwritten("hotel"));
        ASSERT_NO_FATAL_FAILURE(activateForm());
        ASSERT_TRUE(window->SQLScriptList().count() == 2);
        window->SetEditMode(true);
        ui.clear();
    }

    QString database() const { return tmp.filePath("hotel.sqlite"); }
    QStringList stored(const char* sql) const { return vesk::test::sqliteTexts(database(), QString::fromUtf8(sql)); }

    // The designer's "Редактировать" on the node of that caption under a root.
    // Without a caption, the root itself.
    void editNode(TQnDesignerTree::TRoot root, const char* caption = nullptr)
    {
        TQnDesignerTree* tree = window->DesignerTree();
        TQnDesignerNode* node =
            caption ? tree->FindChildByText(tree->Root(root), QString::fromUtf8(caption)) : tree->Root(root);
        ASSERT_NE(node, nullptr) << caption;
        tree->SelectNode(node);
        window->FindAction(QStringLiteral("actEditNode"))->trigger();
        QTest::qWait(20);
    }

    // The script editor's text editor, on the "SQL" tab, the caret at the end.
    static TQnRichEdit* sqlTab(TfrmSQLScriptEditor* editor)
    {
        editor->pages()->setCurrentIndex(1);
        TQnRichEdit* text = editor->editor();
        text->edit()->setFocus();
        text->edit()->moveCursor(QTextCursor::End);
        return text;
    }

    // What a grid shows in a column, top to bottom.
    static QStringList column(TQnDBGrid* grid, const QString& caption)
    {
        QStringList texts;
        DataSetModel* model = grid->DBGrid()->dataModel();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == caption)
                for (int row = 0; row < model->rowCount(); ++row)
                    texts << model->data(model->index(row, c)).toString();
        return texts;
    }

    // The window of "Вставить переменную" as it shows: its caption, the
    // variables offered, their hints and the line chosen at first; choose is
    // the line chosen before result closes it (-1: none).
    struct Offered
    {
        QString caption;
        QStringList names, hints;
        int preselected = -1;
    };
    static Offered offerVariables(TQnRichEdit* text, int result, int choose = -1)
    {
        Offered offered;
        onNextModalOf<TQnStringsDialog>([&](TQnStringsDialog* dialog) {
            offered.caption = dialog->windowTitle();
            offered.preselected = dialog->selectedRow();
            for (int i = 0; i < dialog->tree()->topLevelItemCount(); ++i) {
                offered.names << dialog->tree()->topLevelItem(i)->text(0);
                offered.hints << dialog->tree()->topLevelItem(i)->toolTip(0);
            }
            if (choose >= 0)
                dialog->selectRow(choose);
        }, result);
        vesk::test::runCommand(text, "RICHEDIT_VARIABLE");
        return offered;
    }

    // The text "Предпросмотр" shows; read-only or not.
    struct Preview
    {
        QString text;
        bool readOnly = false;
    };
    static Preview preview(TQnRichEdit* text)
    {
        Preview shown;
        onNextModalOf<QDialog>([&](QDialog* dialog) {
            if (auto* editor = dialog->findChild<TQnRichEdit*>(QStringLiteral("previewEditor"))) {
                shown.text = editor->text();
                shown.readOnly = editor->edit()->isReadOnly();
            }
        }, mrCancel);
        vesk::test::runCommand(text, "RICHEDIT_PREVIEW");
        return shown;
    }
};

// Ctrl+E offers every variable of the document as "[name]" with its value as
// the hint and puts the chosen one at the caret; Cancel puts nothing. Ctrl+P
// shows the text, read-only, with the variables' values in their place.
// Cancelling the editor leaves the script as it was.
TEST_F(Hotel, VariablesAreOfferedInsertedAndShownWithTheirValuesInThePreview)
{
    Offered offered;
    QString typed;
    int caretAfter = -1;
    QString afterCancel;
    Preview shown;
    onNextModalOf<TfrmSQLScriptEditor>([&](TfrmSQLScriptEditor* editor) {
        TQnRichEdit* text = sqlTab(editor);
        QTest::keyClick(text->edit(), Qt::Key_Return);
        // The caret between the quotes of a typed condition.
        const QString tail = QStringLiteral("' order by ROOM_NO");
        QTest::keyClicks(text->edit(), QStringLiteral("select * from ROOMS where SEASON = '") + tail);
        for (int i = 0; i < tail.size(); ++i)
            QTest::keyClick(text->edit(), Qt::Key_Left);
        offered = offerVariables(text, mrOk, 1);
        typed = text->text();
        caretAfter = text->edit()->textCursor().position();
        offerVariables(text, mrCancel, 2);
        afterCancel = text->text();
        shown = preview(text);
    }, mrCancel);
    ASSERT_NO_FATAL_FAILURE(editNode(TQnDesignerTree::rtSQLScripts, "Сезонная наценка"));

    EXPECT_EQ(offered.caption, QStringLiteral("Выберите переменную"));
    EXPECT_EQ(offered.names, (QStringList{QStringLiteral("[Наценка]"), QStringLiteral("[Сезон]"), QStringLiteral("[Дата]")}));
    EXPECT_EQ(offered.hints, (QStringList{QStringLiteral("10"), QStringLiteral("лето"), QStringLiteral("2025-07-15")}));
    EXPECT_EQ(offered.preselected, 0);
    const QString script = QStringLiteral("update ROOMS set PRICE = PRICE + PRICE * [Наценка] / 100 where KIND <> 'эконом';\n"
                                          "update ROOMS set SEASON = '[Сезон]';\n");
    const QString inserted = script + QStringLiteral("select * from ROOMS where SEASON = '[Сезон]");
    EXPECT_EQ(typed, inserted + QStringLiteral("' order by ROOM_NO"));
    EXPECT_EQ(caretAfter, inserted.size());
    EXPECT_EQ(afterCancel, typed);
    EXPECT_EQ(shown.text, QStringLiteral("update ROOMS set PRICE = PRICE + PRICE * 10 / 100 where KIND <> 'эконом';\n"
                                          "update ROOMS set SEASON = 'лето';\n"
                                          "select * from ROOMS where SEASON = 'лето' order by ROOM_NO"));
    EXPECT_TRUE(shown.readOnly);
    EXPECT_EQ(window->SQLScriptList().GetScript(0)->SQL().join('\n') + '\n', script);
    EXPECT_FALSE(window->Modified());
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The variables the script editor offers and the preview puts in are those
// of the moment: a value an action set after the document opened is shown,
// and the variables' editor closed with OK leaves each variable offered once.
TEST_F(Hotel, TheScriptEditorOffersEachVariableOnceWithItsCurrentValue)
{
    TQnEnvVariable* season = window->Environment().Variables().FindVariable(QStringLiteral("Сезон"));
    ASSERT_NE(season, nullptr);
    season->value = QStringLiteral("зима");
    season->detected = true;
    onNextModalOf<TfrmQnEnvironmentEdit>([](TfrmQnEnvironmentEdit*) {}, mrOk);
    ASSERT_NO_FATAL_FAILURE(editNode(TQnDesignerTree::rtVariables));
    ASSERT_EQ(window->Environment().GetVariableValue(QStringLiteral("Сезон")), QStringLiteral("зима"));

    Offered offered;
    Preview shown;
    onNextModalOf<TfrmSQLScriptEditor>([&](TfrmSQLScriptEditor* editor) {
        TQnRichEdit* text = sqlTab(editor);
        offered = offerVariables(text, mrCancel);
        shown = preview(text);
    }, mrCancel);
    ASSERT_NO_FATAL_FAILURE(editNode(TQnDesignerTree::rtSQLScripts, "Сезонная наценка"));

    EXPECT_EQ(offered.names, (QStringList{QStringLiteral("[Наценка]"), QStringLiteral("[Сезон]"), QStringLiteral("[Дата]")}));
    EXPECT_EQ(offered.hints, (QStringList{QStringLiteral("10"), QStringLiteral("зима"), QStringLiteral("2025-07-15")}));
    EXPECT_TRUE(shown.text.endsWith(QStringLiteral("update ROOMS set SEASON = 'зима';"))) << qPrintable(shown.text);
}

// "Выполнить" runs what the editor holds, with the variables' values: the
// statements before a refused one have run, the refused one is shown and the
// rest do not run. The grid of rooms shows the new prices once the designer is
// left; the script itself keeps its text when the editor is cancelled.
TEST_F(Hotel, TheScriptEditorRunsItsTextWithTheVariablesValues)
{
    QStringList messages;
    onNextModalOf<TfrmSQLScriptEditor>([&](TfrmSQLScriptEditor* editor) {
        TQnRichEdit* text = sqlTab(editor);
        for (const char* line : {"update ROOMS set STATUS = 'ремонт' where ROOM_NO = 102;", "update NOWHERE set A = 1;",
                                 "update ROOMS set STATUS = 'снесён';"}) {
            QTest::keyClick(text->edit(), Qt::Key_Return);
            vesk::test::typeText(text->edit(), QString::fromUtf8(line));
        }
        vesk::test::runCommand(text, "RUN");
        messages = ui.messages();
    }, mrCancel);
    ASSERT_NO_FATAL_FAILURE(editNode(TQnDesignerTree::rtSQLScripts, "Сезонная наценка"));

    ASSERT_EQ(messages.size(), 1) << qPrintable(messages.join('\n'));
    EXPECT_TRUE(messages.first().contains(QStringLiteral("NOWHERE"))) << qPrintable(messages.first());
    EXPECT_EQ(stored("select PRICE || ' ' || STATUS || ' ' || SEASON from ROOMS order by ROOM_NO"),
              (QStringList{QStringLiteral("2000 занят лето"), QStringLiteral("2000 ремонт лето"),
                           QStringLiteral("3850 занят лето"), QStringLiteral("3850 занят лето"),
                           QStringLiteral("8800 свободен лето")}));
    EXPECT_EQ(window->SQLScriptList().GetScript(0)->SQL().size(), 2);

    window->SetEditMode(false);
    QTest::qWait(20);
    TQnExtDBGrid* rooms = vesk::test::gridOfSource(window, "Номера");
    ASSERT_NE(rooms, nullptr);
    // Thousands are grouped by a no-break space.
    EXPECT_EQ(column(rooms, QStringLiteral("Цена")),
              (QStringList{QStringLiteral("2\u00a0000,00"), QStringLiteral("2\u00a0000,00"), QStringLiteral("3\u00a0850,00"),
                           QStringLiteral("3\u00a0850,00"), QStringLiteral("8\u00a0800,00")}));
    EXPECT_EQ(column(rooms, QStringLiteral("Состояние")).at(1), QStringLiteral("ремонт"));
}

// "Выезд гостей" from the rooms' "Запуск SQL": its statements end at lines
// holding GO in either letter case, and both run with the day of departure.
TEST_F(Hotel, TheCheckOutScriptSplitsAtGoInEitherCase)
{
    window->SetEditMode(false);
    TQnExtDBGrid* rooms = vesk::test::gridOfSource(window, "Номера");
    ASSERT_NE(rooms, nullptr);
    QAction* checkOut = vesk::test::dropChoice(rooms, "RUN_SQLSCRIPT", QStringLiteral("Выезд гостей"));
    ASSERT_NE(checkOut, nullptr);
    checkOut->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(stored("select BOOKING_ID from BOOKINGS"), QStringList{QStringLiteral("2")});
    // The bookings beside the rooms show what is left of them at once.
    TQnExtDBGrid* bookings = vesk::test::gridOfSource(window, "Бронирования");
    ASSERT_NE(bookings, nullptr);
    EXPECT_EQ(column(bookings, QStringLiteral("Бронь")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(column(rooms, QStringLiteral("Состояние")),
              (QStringList{QStringLiteral("свободен"), QStringLiteral("свободен"), QStringLiteral("занят"),
                           QStringLiteral("свободен"), QStringLiteral("свободен")}));
}

// "Создать по образцу" chooses every table of the hotel's connection; two of
// them kept in "Выбрать таблицы" become empty tables of the archive with a
// key field of their own, saved into the document and there when it opens
// again.
TEST_F(Hotel, TheArchiveIsFilledWithEmptyCopiesOfTheChosenTables)
{
    QString countAtFirst, countAllChosen, countTwoChosen, connection, chooserCaption;
    bool connectionEnabledAtFirst = true;
    QStringList offeredTables;
    onNextModalOf<TfrmCDSDatabaseEditor>([&](TfrmCDSDatabaseEditor* editor) {
        countAtFirst = editor->countLabel()->text();
        connectionEnabledAtFirst = editor->connectionBox()->isEnabled();
        editor->createByTemplateBox()->click();
        countAllChosen = editor->countLabel()->text();
        connection = editor->connectionBox()->currentText();
        onNextModalOf<TQnMultiStringDialog>([&](TQnMultiStringDialog* chooser) {
            chooserCaption = chooser->windowTitle();
            for (int i = 0; i < chooser->rightList()->count(); ++i)
                offeredTables << chooser->rightList()->item(i)->text();
            const QList<QListWidgetItem*> rooms = chooser->rightList()->findItems(QStringLiteral("ROOMS"), Qt::MatchExactly);
            ASSERT_EQ(rooms.size(), 1);
            chooser->rightList()->setCurrentItem(rooms.first());
            chooser->moveLeft();
        }, mrOk);
        editor->chooseTablesButton()->click();
        countTwoChosen = editor->countLabel()->text();
    }, mrOk);
    ASSERT_NO_FATAL_FAILURE(editNode(TQnDesignerTree::rtDatabases, "Архив"));

    EXPECT_EQ(countAtFirst, QStringLiteral("0 из 0"));
    EXPECT_FALSE(connectionEnabledAtFirst);
    EXPECT_EQ(countAllChosen, QStringLiteral("3 из 3"));
    EXPECT_EQ(connection, QStringLiteral("HOTEL"));
    EXPECT_EQ(chooserCaption, QStringLiteral("Таблицы"));
    EXPECT_EQ(offeredTables, (QStringList{QStringLiteral("BOOKINGS"), QStringLiteral("GUESTS"), QStringLiteral("ROOMS")}));
    EXPECT_EQ(countTwoChosen, QStringLiteral("2 из 3"));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));

    const auto tablesOf = [](TQnCDSDatabase* archive) {
        QStringList described;
        for (int i = 0; archive && i < archive->GetTableCount(); ++i) {
            TMemTable* table = archive->GetTable(i);
            QStringList fields;
            for (int f = 0; f < table->fieldDefs().count(); ++f)
                fields << table->fieldDefs()[f].name;
            described << archive->GetTableName(i) + ':' + fields.join(',') + ':' +
                             QString::number(table->active() ? table->recordCount() : -1);
        }
        return described;
    };
    const QStringList expected{QStringLiteral("BOOKINGS:BOOKING_ID,ROOM_NO,GUEST_ID,ARRIVAL,DEPARTURE,CDS_ID:0"),
                               QStringLiteral("GUESTS:GUEST_ID,NAME,CITY,CDS_ID:0")};
    EXPECT_EQ(tablesOf(window->CDSSession()->FindDatabase(QStringLiteral("Архив"))), expected);
    TQnDesignerTree* tree = window->DesignerTree();
    TQnDesignerNode* node = tree->FindChildByText(tree->Root(TQnDesignerTree::rtDatabases), QStringLiteral("Архив"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), QStringLiteral("Архив (2)"));
    EXPECT_TRUE(window->Modified());

    window->SaveFile();
    EXPECT_FALSE(window->Modified());
    form->mdiArea()->closeAllSubWindows();
    QTest::qWait(10);
    ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("hotel.vesk")));
    EXPECT_EQ(tablesOf(window->CDSSession()->FindDatabase(QStringLiteral("Архив"))), expected);
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

} // namespace
