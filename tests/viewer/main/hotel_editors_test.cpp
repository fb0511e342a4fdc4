// The designer's editors of the hotel document in the program's main window,
// opened through the designer tree: the source editor shows a caption renamed
// in «Поля» over its data at once and says why a query has no record window;
// the variables editor gives a new variable the output VALUE, offers each
// action type with its description, and an input box starts from the value
// its variable or action holds.
#include "main_window_fixture.h"

#include "data/ui/environment_editor.h"
#include "foundation/strings_list_logic.h"
#include "foundation/ui/command_bar.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/strings_dialog.h"
#include "meta/ui/meta_source_editor.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "support/typing.h"
#include "viewer/designer_tree.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using Tree = TQnDesignerTree;
using vesk::test::onNextModal;

class HotelEditors : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openHandwritten("hotel"));
        ASSERT_NO_FATAL_FAILURE(designerMode());
        ui.clear();
    }
    // The editor a node's command opens runs step, then closes with result.
    template <class Editor>
    void edit(TQnDesignerNode* node, const std::function<void(Editor*)>& step, int result = QDialog::Rejected)
    {
        bool shown = false;
        onNextModal(
            [&](QDialog* d) {
                auto* editor = qobject_cast<Editor*>(d);
                ASSERT_NE(editor, nullptr) << d->metaObject()->className();
                shown = true;
                step(editor);
            },
            result);
        runOnNode(node, "actEditNode");
        EXPECT_TRUE(shown);
    }
    // The source's editor, opened from its node; cancelled.
    void editSource(const char* caption, const std::function<void(TTfrmMetaSourceColumn*)>& step)
    {
        edit<TTfrmMetaSourceColumn>(window->DesignerTree()->FindChildByText(
                                        window->DesignerTree()->Root(Tree::rtSources), QString::fromUtf8(caption)),
                                    step);
    }
    // The variables editor, opened from «Переменные»; cancelled.
    void editVariables(const std::function<void(TfrmQnEnvironmentEdit*)>& step)
    {
        edit<TfrmQnEnvironmentEdit>(window->DesignerTree()->Root(Tree::rtVariables), step);
    }
    static QAction* barCommand(TQnCommandBar* bar, const char* caption)
    {
        for (QAction* a : bar->actions())
            if (a->text() == QString::fromUtf8(caption))
                return a;
        ADD_FAILURE() << "no command " << caption;
        return nullptr;
    }
    static QString text(TQnCoolDBGrid* grid, const char* field)
    {
        return grid->dataSet()->fieldByName(QString::fromLatin1(field))->asString();
    }
    // The row of the fields grid whose «Поле» is name.
    static int fieldRow(QTableWidget* fields, const char* name)
    {
        for (int r = 0; r < fields->rowCount(); ++r)
            if (fields->item(r, 0) && fields->item(r, 0)->text() == QString::fromLatin1(name))
                return r;
        return -1;
    }
};

// «Показать данные», then the category's caption renamed in «Поля»: the
// column over the data is titled so at once, wide enough for its title.
TEST_F(HotelEditors, ACaptionRenamedInTheFieldsTitlesItsDataAtOnce)
{
    QStringList before, after;
    bool wholeTitle = false;
    editSource("Номера", [&](TTfrmMetaSourceColumn* editor) {
        editor->command(QStringLiteral("Показать данные"))->trigger();
        QTableView* result = editor->resultGrid();
        QAbstractItemModel* model = result->model();
        ASSERT_GT(model->rowCount(), 0);
        for (int c = 0; c < model->columnCount(); ++c)
            before << model->headerData(c, Qt::Horizontal).toString();
        editor->pages()->setCurrentIndex(3);
        QTableWidget* fields = editor->fieldsGrid();
        const int row = fieldRow(fields, "KIND");
        ASSERT_GE(row, 0);
        // Typed into the cell as the user types: the editor opened, the text, Enter.
        fields->setCurrentCell(row, 1);
        fields->editItem(fields->item(row, 1));
        auto* cellEdit = fields->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(cellEdit, nullptr);
        cellEdit->selectAll();
        vesk::test::typeText(cellEdit, QStringLiteral("Категория номера по прейскуранту"));
        QTest::keyClick(cellEdit, Qt::Key_Return);
        QApplication::processEvents();   // the cell takes the text once the key is handled
        editor->pages()->setCurrentIndex(5);
        for (int c = 0; c < model->columnCount(); ++c)
            after << model->headerData(c, Qt::Horizontal).toString();
        const int column = int(after.indexOf(QStringLiteral("Категория номера по прейскуранту")));
        ASSERT_GE(column, 0) << qPrintable(after.join(','));
        QHeaderView* header = result->horizontalHeader();
        wholeTitle = header->sectionSize(column) > header->fontMetrics().horizontalAdvance(after.at(column));
        vesk::test::saveScreenshot(editor, QStringLiteral("source_caption_renamed"));
    });
    EXPECT_TRUE(before.contains(QStringLiteral("Категория"))) << qPrintable(before.join(','));
    EXPECT_FALSE(after.contains(QStringLiteral("Категория"))) << qPrintable(after.join(','));
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(wholeTitle);
}

// F2 in «Поля» of the bookings, a query: one message saying that a query has
// no table whose fields could be edited.
TEST_F(HotelEditors, TheRecordWindowOfAQuerySaysItHasNoTableToEdit)
{
    editSource("Бронирования", [&](TTfrmMetaSourceColumn* editor) {
        editor->pages()->setCurrentIndex(3);
        QApplication::setActiveWindow(editor);
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        QTableWidget* fields = editor->fieldsGrid();
        fields->setFocus();
        fields->setCurrentCell(0, 0);
        QTest::keyClick(fields, Qt::Key_F2);
        // «Редактировать» of «Результат» says the same.
        editor->command(QStringLiteral("Редактировать"))->trigger();
    });
    const QString said = QStringLiteral("У источника типа «Запрос» нет таблицы, поля которой можно редактировать. "
                                        "Для редактирования выберите тип «Таблица» или «Запрос и Таблица».");
    EXPECT_EQ(ui.messages(), (QStringList{said, said}));
}

// «Добавить переменную»: the new row's «Имя поля» is VALUE and its «Тип» the
// local one, as the variable is stored.
TEST_F(HotelEditors, ANewVariableTakesTheOutputValueAndIsLocal)
{
    QString field, type;
    int rows = 0;
    editVariables([&](TfrmQnEnvironmentEdit* editor) {
        TQnCoolDBGrid* grid = editor->variableGrid();
        const int before = grid->model()->rowCount();
        barCommand(editor->variableBar(), "Добавить переменную")->trigger();
        rows = grid->model()->rowCount() - before;
        field = text(grid, "VARFIELDNAME");
        type = text(grid, "VAR_TYPE");
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(field, QStringLiteral("VALUE"));
    EXPECT_EQ(type, QStringLiteral("Локальная"));
}

// The «...» of an action's «Тип» lists every type word with what it does, as
// the pick list gives them, each whole; the action's own type is chosen at
// first and its description shows below; the word chosen goes into the cell.
TEST_F(HotelEditors, TheActionTypePickerShowsEachTypeWithItsDescription)
{
    QStringList lines, cut;
    QString preselected, described, chosen;
    editVariables([&](TfrmQnEnvironmentEdit* editor) {
        editor->pages()->setCurrentIndex(1);
        TQnCoolDBGrid* grid = editor->actionGrid();
        grid->dataSet()->first();
        const int column = grid->dataModel()->columnOf(grid->dataSet()->fieldByName(QStringLiteral("ACTTYPE")));
        ASSERT_GE(column, 0);
        const QModelIndex cell = grid->model()->index(0, column);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QToolButton* dots = grid->viewport()->findChild<QToolButton*>();
        ASSERT_NE(dots, nullptr);
        vesk::test::onNextModalOf<TQnStringsDialog>(
            [&](TQnStringsDialog* dialog) {
                QTreeWidget* tree = dialog->tree();
                const QFontMetrics metrics(tree->font());
                for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                    const QTreeWidgetItem* item = tree->topLevelItem(i);
                    lines << item->text(0) + QLatin1Char('=') + item->text(1);
                    for (int c = 0; c < tree->columnCount(); ++c)
                        if (tree->visualItemRect(item).isValid()
                            && metrics.horizontalAdvance(item->text(c)) > tree->columnWidth(c) - 4)
                            cut << item->text(c);
                }
                if (dialog->selectedRow() >= 0)
                    preselected = tree->topLevelItem(dialog->selectedRow())->text(0);
                described = dialog->hintMemo()->toPlainText();
                vesk::test::saveScreenshot(dialog, QStringLiteral("action_type_picker"));
                dialog->selectRow(4);
            },
            mrOk);
        dots->click();
        chosen = text(grid, "ACTTYPE");
    });
    EXPECT_EQ(lines.join(';').toStdString(), TQnEnvironment::ActionTypePickList().toStdString());
    EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join('\n'));
    EXPECT_EQ(preselected, QStringLiteral("INPUTSTRING"));
    EXPECT_EQ(described, QStringLiteral("Ввод строки"));
    EXPECT_EQ(chosen, QStringLiteral("INPUTDATE"));
}

// An input box run first for a variable that holds no value yet starts from
// its default value, or else from its action's last output.
TEST_F(HotelEditors, AnInputBoxStartsFromTheDefaultOrTheActionsOutput)
{
    editVariables([&](TfrmQnEnvironmentEdit* editor) {
        TMemTable* t = editor->variableGrid()->dataSet();
        for (const char* defaultValue : {"", "15"}) {
            barCommand(editor->variableBar(), "Добавить переменную")->trigger();
            t->edit();
            t->fieldByName(QStringLiteral("VARNAME"))->setAsString(QStringLiteral("Скидка") + QString::fromLatin1(defaultValue));
            t->fieldByName(QStringLiteral("VARACTIONNAME"))->setAsString(QStringLiteral("Ввести наценку"));
            t->fieldByName(QStringLiteral("VAR_TYPE"))->setAsString(QStringLiteral("Динамическая"));
            t->fieldByName(QStringLiteral("VARDEFAULTVALUE"))->setAsString(QString::fromLatin1(defaultValue));
            t->post();
            ui.answerCancel();
            barCommand(editor->variableBar(), "Запустить переменную")->trigger();
        }
        // Run from the actions page, with no variable's value to start from.
        editor->pages()->setCurrentIndex(1);
        editor->actionGrid()->dataSet()->first();
        ui.answerCancel();
        barCommand(editor->actionBar(), "Запустить действие")->trigger();
    });
    EXPECT_EQ(inputProposals(), (QStringList{"10", "15", "10"}));
}

} // namespace
