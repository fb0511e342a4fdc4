/*
 * Tests the meta source editor form TTfrmMetaSourceColumn: loading a source into its pages,
 * writing the controls back on OK, export and import through a text file, row and switch commands,
 * keyword help, search and shortcuts. describe fills a source with every kind of setting, and the
 * fixture applies it before each test. ScriptedUiService supplies answers to questions and file
 * names and records the messages shown. One test outside the fixture opens a real SQLite table to
 * check field discovery, the result grid and the record dialog. The last test checks that
 * InstallMetaSourceEditor makes EditComponent open this form.
 */
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QStyle>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <map>
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "meta/ui/meta_source_editor.h"
#include "platform/db/db_test_support.h"
#include "platform/db/sql_session.h"
#include "platform/ui/scripted_ui_service.h"
#include "foundation/ui/com_panel.h"

// Prints QStrings quoted in failure reports.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// A source with every kind of setting the editor shows.
void describe(TQnMetaSource& s)
{
    s.SetCaption("Клиенты");
    s.SetDataTechnology(dtADO);
    s.SetDataType(dtQueryTable);
    s.SetDataBaseName("DEMO");
    s.SetPath("/data/demo.db");
    // The SQL is given as two lines, which the SQL page shows joined by a newline.
    s.SetSQL({"SELECT ID, NAME FROM CLIENTS", "WHERE 1=1 ORDER BY ID"});
    s.Tables().AddTable("", "CITIES", "C", "CODE", "");
    // CLIENTS has database DEMO, alias CL, and relation CITY_CODE-C to alias C of CITIES.
    s.Tables().AddTable("DEMO", "CLIENTS", "CL", "ID", "CITY_CODE-C");
    // Switches are separated by semicolons, and the switch tests rely on these exact texts.
    s.Fields().AddField("ID", "Код", "5", "1", "KEY;READONLY");
    s.Fields().AddField("NAME", "Имя", "20", "1", "MEMO 5");
    s.Fields().AddField("C.NAME", "Город", "20", "2", "CUBE_HIDE;HIDE");
    s.SetDetailFieldNameFrom("ID");
    s.SetDetailFieldNameTo("CLIENT_ID");
    s.SetDetailFilterType(ftQueryParam);
    // aiInserted shows as index 2 of the after-insert combo.
    s.SetGoAfterInsert(aiInserted);
    s.SetCheckFilter(true);
    s.SetRefreshAfterPost(true);
    s.SetScriptName(skOnChange, "Пересчёт");
    s.SetScriptName(skAfterOpen, "Открыть");
}

class MetaSourceEditor : public testing::Test
{
protected:
    void SetUp() override { describe(source); }

    ScriptedUiService ui;
    UiServiceScope scope{ui};
    // source is declared after the UI scope, so it is destroyed while the scripted service is
    // still installed.
    TQnMetaSource source;
};

TEST_F(MetaSourceEditor, LoadsTheSourceIntoItsPages)
{
    TTfrmMetaSourceColumn form(&source);
    EXPECT_EQ(form.windowTitle(), "Поля");
    QStringList pages;
    for (int i = 0; i < form.pages()->count(); ++i)
        pages << form.pages()->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Базы данных", "Таблицы", "SQL", "Поля", "Скрипты", "Результат"}));
    EXPECT_EQ(form.nameEdit()->text(), "Клиенты");
    // With technology dtADO, button 1 is the checked one.
    EXPECT_TRUE(form.technologyButton(1)->isChecked());
    EXPECT_TRUE(form.kindButton(dtQueryTable)->isChecked());
    EXPECT_EQ(form.aliasCombo()->currentText(), "DEMO");
    EXPECT_EQ(form.afterInsertCombo()->currentIndex(), 2);
    ASSERT_EQ(form.tablesGrid()->rowCount(), 2);
    // Table rows keep the order they were added in, so row 1 is CLIENTS, with its relation in
    // column 4.
    EXPECT_EQ(form.tablesGrid()->item(1, 4)->text(), "CITY_CODE-C");
    EXPECT_EQ(form.fieldsGrid()->item(2, 0)->text(), "C.NAME");
    EXPECT_EQ(form.sqlEdit()->toPlainText(), "SELECT ID, NAME FROM CLIENTS\nWHERE 1=1 ORDER BY ID");
    EXPECT_EQ(form.scriptEdit(skOnChange)->text(), "Пересчёт");
    // The keyword list: groups 1 to 3 with an empty line between groups, help beside.
    QListWidget* keywords = form.keywordList();
    EXPECT_EQ(keywords->item(0)->text(), "AFTERCHANGE");
    EXPECT_EQ(form.keywordHelp().size(), keywords->count());
    int blanks = 0;
    for (int i = 0; i < keywords->count(); ++i)
        blanks += keywords->item(i)->text().isEmpty();
    // Three groups give exactly two blank separator lines.
    EXPECT_EQ(blanks, 2);
    EXPECT_EQ(keywords->item(keywords->count() - 1)->text(), "GRAPH_COLOR");
    vesk::test::saveScreenshot(&form, "meta_source_editor");
    // Index 3 is the Поля page in the list above.
    form.pages()->setCurrentIndex(3);
    vesk::test::saveScreenshot(&form, "meta_source_editor_fields");
}

// Every column title of the tables and fields grids shows whole at the
// editor's default size.
TEST_F(MetaSourceEditor, GridTitlesFitTheirColumns)
{
    TTfrmMetaSourceColumn form(&source);
    form.show();
    for (QTableWidget* grid : {form.tablesGrid(), form.fieldsGrid()}) {
        QHeaderView* header = grid->horizontalHeader();
        // A title fits when its section is at least the text width plus the header margin on both
        // sides.
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int i = 0; i < grid->columnCount(); ++i) {
            const QString title = grid->horizontalHeaderItem(i)->text();
            EXPECT_GE(header->sectionSize(i), header->fontMetrics().horizontalAdvance(title) + margins)
                << title.toStdString();
        }
    }
}

TEST_F(MetaSourceEditor, SwitchesToggleInTheCurrentField)
{
    TTfrmMetaSourceColumn form(&source);
    QTableWidget* grid = form.fieldsGrid();
    // Row 1, column 4 holds NAME's switches, MEMO 5. Adding a switch that is already present
    // removes it, so two calls restore the text.
    grid->setCurrentCell(1, 4);
    form.AddSwitch("READONLY");
    EXPECT_EQ(grid->item(1, 4)->text(), "MEMO 5;READONLY");
    form.AddSwitch("READONLY");
    EXPECT_EQ(grid->item(1, 4)->text(), "MEMO 5");
    // The switch is written to column 4 of the current row, even when another column is current.
    grid->setCurrentCell(2, 0);
    form.AddSwitch("HIDE");
    EXPECT_EQ(grid->item(2, 4)->text(), "CUBE_");
}

TEST_F(MetaSourceEditor, OkChecksCaptionsAndWritesTheControlsBack)
{
    bool saved = false;
    source.SetOnSave([&](QObject*) { saved = true; });
    TTfrmMetaSourceColumn form(&source);
    // The caption Код would repeat ID's caption. OK then refuses, shows the repeat, selects the
    // Поля page and the offending row, and does not save.
    form.fieldsGrid()->item(2, 1)->setText("Код");
    form.done(mrOk);
    EXPECT_EQ(ui.lastMessage(), "Найдены повторяющиеся подписи к полям: Код");
    EXPECT_EQ(form.pages()->currentIndex(), 3);
    EXPECT_EQ(form.fieldsGrid()->currentRow(), 2);
    EXPECT_FALSE(saved);

    form.fieldsGrid()->item(2, 1)->setText("Город");
    // A tables row without a table name is not kept.
    form.tablesGrid()->item(0, 1)->setText("");
    form.nameEdit()->setText("Покупатели");
    form.technologyButton(2)->setChecked(true);   // CDE forces the kind "Таблица"
    EXPECT_TRUE(form.kindButton(dtTable)->isChecked());
    EXPECT_FALSE(form.kindButton(dtQuery)->isEnabled());
    form.afterInsertCombo()->setCurrentIndex(3);  // leaves the setting alone
    form.done(mrOk);
    EXPECT_TRUE(saved);
    EXPECT_EQ(source.Caption(), "Покупатели");
    EXPECT_EQ(source.DataTechnology(), dtCDE);
    EXPECT_EQ(source.DataType(), dtTable);
    EXPECT_EQ(source.GoAfterInsert(), aiInserted);
    ASSERT_EQ(source.Tables().Count(), 1);
    // Only CLIENTS is kept, because the CITIES row lost its table name.
    EXPECT_EQ(source.Tables()[0]->TableName, "CLIENTS");
}

TEST_F(MetaSourceEditor, ExportAndImportGiveTheSameSource)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("MetaSource.txt");
    {
        TTfrmMetaSourceColumn form(&source);
        // answerText supplies the file name. The save dialog is offered MetaSource.txt and a
        // text-file filter.
        ui.answerText(file);
        form.ExportSource();
        EXPECT_EQ(ui.shown().last().text, "MetaSource.txt");
        EXPECT_EQ(ui.shown().last().filter, "Текстовые файлы|*.txt");
    }
    TQnMetaSource other;
    TTfrmMetaSourceColumn form(&other);
    ui.answerText(file);
    form.ImportSource();
    EXPECT_EQ(form.nameEdit()->text(), "Клиенты");
    // SaveForm writes the imported controls into other, which is then compared with a freshly
    // described source.
    form.SaveForm();
    TQnMetaSource expected;
    describe(expected);
    EXPECT_EQ(other.FieldsText(), expected.FieldsText());
    EXPECT_EQ(other.SQL(), expected.SQL());
    EXPECT_EQ(other.Tables().Count(), 2);
    EXPECT_EQ(other.Tables()[1]->Relation, "CITY_CODE-C");
    EXPECT_EQ(other.DataTechnology(), dtADO);
    EXPECT_EQ(other.DataType(), dtQueryTable);
    EXPECT_EQ(other.DetailFilterType(), ftQueryParam);
    EXPECT_EQ(other.GoAfterInsert(), aiInserted);
    EXPECT_TRUE(other.CheckFilter());
    EXPECT_EQ(other.ScriptName(skOnChange), "Пересчёт");
    EXPECT_EQ(other.Path(), "/data/demo.db");
}

TEST_F(MetaSourceEditor, EveryKeyHasOneActionPerPage)
{
    TTfrmMetaSourceColumn form(&source);
    // A key pairs the action's parent with the shortcut text. Actions parented to the form itself
    // use null, so they count as window-wide.
    std::map<std::pair<QObject*, QString>, QString> seen;
    for (QAction* a : form.commands()) {
        if (a->shortcut().isEmpty())
            continue;
        // A window-wide key must not appear on any page.
        const auto key = std::make_pair(a->parent() == &form ? nullptr : a->parent(), a->shortcut().toString());
        EXPECT_TRUE(seen.emplace(key, a->text()).second) << a->text().toStdString() << " shares "
                                                          << a->shortcut().toString().toStdString();
    }
    // Second pass: a window-wide shortcut fails when any page action uses the same key.
    for (QAction* a : form.commands())
        if (a->parent() == &form)
            for (const auto& [key, caption] : seen)
                if (key.first && key.second == a->shortcut().toString())
                    ADD_FAILURE() << caption.toStdString();
}

TEST_F(MetaSourceEditor, RowsMoveAndDeleteAndExplorerIsReported)
{
    TTfrmMetaSourceColumn form(&source);
    QTableWidget* grid = form.tablesGrid();
    // CLIENTS moves from row 1 to row 0 and the current row follows. A second move up from row 0
    // changes nothing.
    grid->setCurrentCell(1, 0);
    form.MoveRowUp(grid);
    EXPECT_EQ(grid->item(0, 1)->text(), "CLIENTS");
    EXPECT_EQ(grid->currentRow(), 0);
    form.MoveRowUp(grid);
    EXPECT_EQ(grid->item(0, 1)->text(), "CLIENTS");
    // mrOk answers the delete confirmation.
    ui.answer(mrOk);
    form.DeleteRow(grid);
    EXPECT_EQ(ui.lastMessage(), "Удалить строку?");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 1)->text(), "CITIES");
    ui.answer(mrOk);
    // Deleting the only row left keeps one empty row whose cells have no items.
    form.DeleteRow(grid);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 1), nullptr);

    // With an empty explorer path, the DB Explorer command reports that it is not installed.
    TTfrmMetaSourceColumn::SetDatabaseExplorer(QString());
    form.command("DB Explorer")->trigger();
    EXPECT_EQ(ui.lastMessage(), "DB Explorer не установлен");

    form.sqlEdit()->setPlainText("select a\nfrom T where x = 1");
    // The search ignores case, so FROM selects the lowercase from. Continuing finds no further
    // match and reports it.
    ui.answerText("FROM");
    form.command("Поиск")->trigger();
    EXPECT_EQ(form.sqlEdit()->textCursor().selectedText(), "from");
    form.command("Продолжить поиск")->trigger();
    EXPECT_EQ(ui.lastMessage(), "FROM не найдено");
}

TEST_F(MetaSourceEditor, KeywordHelpShowsInThePanel)
{
    TTfrmMetaSourceColumn form(&source);
    const auto items = form.keywordList()->findItems("LISTBOX", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    form.keywordList()->setCurrentItem(items.first());
    // Selecting LISTBOX shows its help line in the panel, and losing focus clears it.
    EXPECT_EQ(form.panel()->caption(), "LISTBOX XXX-XXX-XXX Выпадающий список тестового поля. "
                                       "XXX-возможные значения,разделяемые \"-\"");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(form.keywordList(), &out);
    EXPECT_EQ(form.panel()->caption(), "");
    form.fieldsGrid()->setCurrentCell(0, 4);
    // The current keyword is appended to row 0's switches after a semicolon.
    form.command("Добавить переключатель")->trigger();
    EXPECT_EQ(form.fieldsGrid()->item(0, 4)->text(), "KEY;READONLY;LISTBOX");
}

TEST(MetaSourceEditorData, ShowsTheDataAndEditsThroughTheRecordDialog)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TestDatabase t(TestServer::SQLite);
    ASSERT_TRUE(t.db);
    // GOODS has an ID column that the description lacks.
    t.db->execute("CREATE TABLE GOODS (ID INTEGER PRIMARY KEY, TITLE VARCHAR(40), PRICE DOUBLE PRECISION)");
    t.db->execute("INSERT INTO GOODS VALUES (?, ?, ?)", {1, "Чай", 2.5});
    TQnMetaSource source;
    source.SetDataTechnology(dtADO);
    source.SetDataType(dtTable);
    source.SetDataBaseName("DEMO");
    source.SetDataSetPrefix("ds_9_");
    TSqlDatabase* raw = t.db.get();
    source.SetOnDBConnect([&source, raw](QObject*, const QString&) { source.SetADOConnection(raw); });
    source.Tables().AddTable("", "GOODS", "", "ID", "");
    source.Fields().AddField("TITLE", "Товар", "20", "1", "");
    source.Fields().AddField("PRICE", "Сумма штрафов", "6", "2", "");
    TTfrmMetaSourceColumn form(&source);
    // The fields the table has and the description lacks are added.
    form.command("Показать поля таблицы")->trigger();
    QStringList names;
    for (int r = 0; r < form.fieldsGrid()->rowCount(); ++r)
        names << form.fieldsGrid()->item(r, 0)->text();
    // The missing ID is appended after the described fields.
    EXPECT_EQ(names, (QStringList{"TITLE", "PRICE", "ID"}));

    form.command("Показать данные")->trigger();
    // Index 5 is the Результат page.
    EXPECT_EQ(form.pages()->currentIndex(), 5);
    // The data shows in the fields' widths, every title whole.
    QTableView* data = form.resultGrid();
    const QFontMetrics metrics = data->fontMetrics();
    ASSERT_EQ(data->model()->columnCount(), 3);
    for (int column = 0; column < 3; ++column) {
        const QString title = data->model()->headerData(column, Qt::Horizontal).toString();
        // Each column is at least as wide as its header needs. The column for Товар is at least
        // its described width of 20 average characters.
        EXPECT_GE(data->columnWidth(column), data->horizontalHeader()->sectionSizeHint(column)) << qPrintable(title);
        if (title == "Товар") {
            EXPECT_GE(data->columnWidth(column), 20 * metrics.averageCharWidth()) << qPrintable(title);
        }
    }
    ASSERT_NE(form.recordDialog(), nullptr);
    // The record dialog opens titled Редактирование and is cancelled, and no message may be shown.
    vesk::test::onNextModal([](QDialog* dialog) { EXPECT_EQ(dialog->windowTitle(), "Редактирование"); }, mrCancel);
    form.command("Редактировать")->trigger();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
}

TEST_F(MetaSourceEditor, InstalledAsTheSourceEditor)
{
    InstallMetaSourceEditor();
    // The script closes the form with OK itself, so EditComponent returns true and keeps the new
    // caption.
    vesk::test::onNextModal([](QDialog* dialog) {
        auto* form = qobject_cast<TTfrmMetaSourceColumn*>(dialog);
        ASSERT_NE(form, nullptr);
        form->nameEdit()->setText("Изменён");
        form->done(mrOk);
    }, mrCancel);
    EXPECT_TRUE(source.EditComponent());
    EXPECT_EQ(source.Caption(), "Изменён");
    // When cancelled, EditComponent returns false and the caption typed in the form is not written
    // back.
    vesk::test::onNextModal([](QDialog* dialog) {
        qobject_cast<TTfrmMetaSourceColumn*>(dialog)->nameEdit()->setText("Отменён");
    }, mrCancel);
    EXPECT_FALSE(source.EditComponent());
    EXPECT_EQ(source.Caption(), "Изменён");
}

} // namespace
