// The rows a grid of the main window shows and what it keeps of the user's
// choices: each row coloured by its own record while a record is added, the
// sort through the designer, a colour rule on a field the grid hides, the
// title of an export, and a grid whose filter the data refuses.
#include "grid_of_source.h"
#include "main_window_fixture.h"
#include "operations_document.h"

#include "foundation/bill.h"
#include "foundation/colour_codes.h"
#include "foundation/ui/modal_driver.h"
#include "data/environment.h"
#include "meta/coordinator_link.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/zip/zip_archive.h"
#include "visualizers/export_dialog.h"
#include "visualizers/grid_color_form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace colour_codes;

using vesk::test::command;
using vesk::test::dropChoice;

// The text a grid shows in a row under the column of that field.
QString shownText(TQnDBGrid* grid, int row, const char* fieldName)
{
    DataSetModel* model = grid->DBGrid()->dataModel();
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->fieldAt(column)->fieldName() == QLatin1String(fieldName))
            return model->data(model->index(row, column)).toString();
    return QStringLiteral("<no column %1>").arg(fieldName);
}

// The caption of the sort choice checked in the grid's sort command.
QString checkedSort(TQnDBGrid* grid)
{
    for (int i = 0; i < grid->bill().count(); ++i)
        if (const TQnBillItem* item = grid->bill().getItem(i); item->dropMenu && item->pictureName == "GRID_SORT")
            for (QAction* choice : item->dropMenu->actions())
                if (choice->isChecked())
                    return choice->text().remove(QLatin1Char('&'));
    return QString();
}

class GridRows : public vesk::test::MainWindowTest
{
protected:
    void open(const std::function<void(TVeskViewForm&)>& extra = {})
    {
        docPath = tmp.filePath("ops.vesk");
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeOperationsDocument(docPath, extra));
        createForm(Hooks::Program);
        ASSERT_NO_FATAL_FAILURE(openDocument(docPath));
        QTest::qWait(20);
    }
    TQnExtDBGrid* grid(const char* sourceCaption) const { return vesk::test::gridOfSource(window, sourceCaption); }
    void chooseAccount(int id) const { ASSERT_TRUE(grid("Счета")->dataSet()->locate("ID", id)); }

    QString docPath;
};

// While «Добавление» is open on the operations of the bank, a Расход row is
// red and a sum above 1 000 yellow by the record each row shows, above and
// below the new row; Cancel leaves the same colours.
TEST_F(GridRows, WhileARecordIsAddedEachRowIsColouredByItsOwnRecord)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ui.clear();
    ASSERT_NO_FATAL_FAILURE(chooseAccount(2));
    TQnExtDBGrid* operations = grid("Операции");
    operations->GridColor().AddRule(QStringLiteral("KIND"), QStringLiteral("Расход"), 0, clWhite, clRed);
    operations->GridColor().GetRule(0)->WholeRow = true;
    operations->GridColor().AddRule(QStringLiteral("AMOUNT"), QStringLiteral("1000"), 1, clYellow, clBlack);
    operations->dataSet()->first();

    // The colours each row's record asks for, read from the texts the row shows.
    const auto expectOwnColours = [&](const char* step) {
        SCOPED_TRACE(step);
        DataSetModel* model = operations->DBGrid()->dataModel();
        int checked = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString kind = shownText(operations, row, "KIND");
            if (kind.isEmpty())
                continue;   // the new record
            const bool spent = kind == QStringLiteral("Расход");
            const double amount = shownText(operations, row, "AMOUNT").remove(QChar(0xA0)).remove(' ')
                                      .replace(',', '.').toDouble();
            for (int column = 0; column < model->columnCount(); ++column) {
                const TQnDBGrid::CellPaint paint = operations->cellColours(row, column, false);
                // The later rule wins where both match.
                const bool large = model->fieldAt(column)->fieldName() == QLatin1String("AMOUNT") && amount > 1000;
                EXPECT_EQ(paint.font, large ? clBlack : spent ? clRed : clWindowText)
                    << "row " << row << " (" << qPrintable(kind) << "), column " << column;
                EXPECT_EQ(paint.background, large ? clYellow : spent ? clWhite : clWindow)
                    << "row " << row << ", column " << column;
            }
            ++checked;
        }
        EXPECT_EQ(checked, 4);
    };
    expectOwnColours("browsing");

    bool adding = false;
    vesk::test::onNextModal([&](QDialog* record) {
        adding = operations->dataSet()->state() == TDataSetState::dsInsert;
        operations->DBGrid()->viewport()->repaint();
        expectOwnColours("adding");
        EXPECT_TRUE(vesk::test::saveScreenshot(operations, QStringLiteral("grid_rows_while_adding")));
        Q_UNUSED(record);
    }, mrCancel);
    QAction* add = command(operations, "GRID_ADD");
    ASSERT_NE(add, nullptr);
    add->trigger();
    EXPECT_TRUE(adding);
    expectOwnColours("cancelled");
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The user's sort of a table grid (the bank's operations) and of a query
// grid (the accounts) outlives designer mode on and off: the same order, the
// bold title, the checked choice, and the document unmodified.
TEST_F(GridRows, DesignerModeKeepsTheUsersSort)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(chooseAccount(2));
    const struct
    {
        const char* caption;
        const char* sortBy;
        const char* field;
        QStringList sorted;
        QStringList unsorted;
    } cases[] = {{"Операции", "Сумма", "AMOUNT", {"3", "6", "5", "8"}, {"3", "5", "6", "8"}},
                 {"Счета", "Счёт", "NAME", {"2", "1", "3"}, {"1", "2", "3"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const auto ids = [&] {
            QStringList out;
            TDataSet* ds = grid(c.caption)->dataSet();
            for (int row = 0; row < ds->recordCount(); ++row)
                out << ds->valueAt(row, ds->fieldByName("ID")).toString();
            return out;
        };
        QAction* sort = dropChoice(grid(c.caption), "GRID_SORT", QString::fromUtf8(c.sortBy));
        ASSERT_NE(sort, nullptr);
        sort->trigger();
        ASSERT_EQ(ids(), c.sorted);
        ASSERT_EQ(grid(c.caption)->boldTitleField(), c.field);
        ASSERT_EQ(checkedSort(grid(c.caption)), QString::fromUtf8(c.sortBy));
        window->SaveFile();

        window->SetEditMode(true);
        window->SetEditMode(false);
        EXPECT_EQ(ids(), c.sorted);
        EXPECT_EQ(grid(c.caption)->boldTitleField(), c.field);
        EXPECT_EQ(grid(c.caption)->IndexFiledName(), c.field);
        EXPECT_EQ(checkedSort(grid(c.caption)), QString::fromUtf8(c.sortBy));
        EXPECT_FALSE(window->Modified());

        // "Без сортировки." is kept just as well.
        dropChoice(grid(c.caption), "GRID_SORT", QStringLiteral("Без сортировки."))->trigger();
        window->SetEditMode(true);
        window->SetEditMode(false);
        EXPECT_EQ(ids(), c.unsorted);
        EXPECT_TRUE(grid(c.caption)->boldTitleField().isEmpty());
    }
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// A whole-row rule on the account, a field the operations' grid hides: the
// colour editor shows the rule on «Счёт», and editing its value keeps it there.
TEST_F(GridRows, AColourRuleOnAHiddenFieldKeepsItsField)
{
    ASSERT_NO_FATAL_FAILURE(open([](TVeskViewForm& w) {
        for (const auto& f : w.MetaSourceList().FindByCaption(QStringLiteral("Операции"))->Fields())
            if (f->FieldName == QLatin1String("ACCOUNT_ID"))
                f->Switch = QStringLiteral("HIDE");
    }));
    TQnExtDBGrid* operations = grid("Операции");
    ASSERT_TRUE(operations->dataSet()->fieldByName("ACCOUNT_ID"));
    ASSERT_FALSE(operations->dataSet()->fieldByName("ACCOUNT_ID")->visible());
    operations->GridColor().AddRule(QStringLiteral("AMOUNT"), QStringLiteral("1000"), 1, clYellow, clBlack);
    operations->GridColor().AddRule(QStringLiteral("ACCOUNT_ID"), QStringLiteral("2"), 0, clWhite, clRed);
    operations->GridColor().GetRule(1)->WholeRow = true;

    QString listed, shownField;
    vesk::test::onNextModal([&](QDialog* dialog) {
        auto* form = qobject_cast<TfrmGridColor*>(dialog);
        ASSERT_NE(form, nullptr);
        form->ruleList()->setCurrentRow(1);
        listed = form->ruleList()->item(1)->text();
        shownField = form->fieldCombo()->currentText();
        form->valueEdit()->setText(QStringLiteral("3"));
        emit form->valueEdit()->textEdited(QStringLiteral("3"));
        // Back to the first rule and again to the second: each shows its own field.
        form->ruleList()->setCurrentRow(0);
        EXPECT_EQ(form->fieldCombo()->currentText(), QStringLiteral("Сумма"));
        form->ruleList()->setCurrentRow(1);
        EXPECT_EQ(form->fieldCombo()->currentText(), QStringLiteral("Счёт"));
    }, QDialog::Accepted);
    QAction* colours = command(operations, "GRID_COLOR");
    ASSERT_NE(colours, nullptr);
    colours->trigger();
    EXPECT_EQ(listed, QStringLiteral("Счёт"));
    EXPECT_EQ(shownField, QStringLiteral("Счёт"));
    ASSERT_EQ(operations->GridColor().Count(), 2);
    EXPECT_EQ(operations->GridColor().GetRule(0)->FieldName, QStringLiteral("AMOUNT"));
    EXPECT_EQ(operations->GridColor().GetRule(1)->FieldName, QStringLiteral("ACCOUNT_ID"));
    EXPECT_EQ(operations->GridColor().GetRule(1)->Value, QStringLiteral("3"));
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// «Экспорт» of the operations with a title: the text file and the workbook
// start with the title the user typed.
TEST_F(GridRows, ExportsToTextAndWorkbookCarryTheTitle)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(chooseAccount(2));
    TQnExtDBGrid* operations = grid("Операции");
    for (const char* format : {"txt", "xlsx"}) {
        SCOPED_TRACE(format);
        const QString file = tmp.filePath(QStringLiteral("ops.") + QLatin1String(format));
        vesk::test::onNextModal([&](QDialog* dialog) {
            auto* kind = dialog->findChild<QComboBox*>();
            const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
            ASSERT_TRUE(kind && edits.size() == 2);
            kind->setCurrentIndex(kind->findData(QString::fromLatin1(format)));
            edits[0]->setText(file);
            edits[1]->setText(QStringLiteral("Операции банка"));
        }, QDialog::Accepted);
        QAction* exportCommand = command(operations, "GRID_EXPORT");
        ASSERT_NE(exportCommand, nullptr);
        exportCommand->trigger();
        QByteArray content;
        if (QLatin1String(format) == QLatin1String("txt")) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            content = f.readAll();
            const QStringList lines = QString::fromUtf8(content).split(QStringLiteral("\r\n"));
            ASSERT_GE(lines.size(), 6);
            EXPECT_EQ(lines[0], QStringLiteral("Операции банка"));
            EXPECT_EQ(lines[1], QStringLiteral("Номер\tСчёт\tВид\tСумма"));
            EXPECT_TRUE(lines[2].startsWith(QStringLiteral("3\t2\tРасход\t"))) << qPrintable(lines[2]);
        } else {
            content = zipfile::readEntry(file, QStringLiteral("xl/worksheets/sheet1.xml"));
            const qsizetype title = content.indexOf(QStringLiteral("Операции банка").toUtf8());
            ASSERT_GE(title, 0) << content.left(400).constData();
            EXPECT_LT(title, content.indexOf(QStringLiteral("Номер").toUtf8()));
        }
    }
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The operations follow a variable typed without quotes: the filter
// (KIND = Расход) is refused. One message names it; the grid shows no rows
// and keeps its commands, and the grids after it open as usual. With a value
// the data accepts, designer mode off and on brings the rows back in their
// own widths and money form.
TEST_F(GridRows, AGridWhoseFilterIsRefusedAtOpeningShowsNoRows)
{
    ASSERT_NO_FATAL_FAILURE(open([](TVeskViewForm& w) {
        w.Environment().Variables().AddVariable(QStringLiteral("KIND_FILTER"), QString(), false, QString(),
                                                kEnvVarLocal, QStringLiteral("Расход"), QString());
        auto link = std::make_unique<TQnFilterStruct>();
        link->NAME = QStringLiteral("Вид операций");
        link->SOURCE_NAME = QStringLiteral("Операции");
        link->FIELD_NAME = QStringLiteral("KIND");
        link->TYPE_VALUE = 0;
        link->MASTER_FIELD = QStringLiteral("KIND_FILTER");
        w.Coordinator().Links().Add(std::move(link));
    }));
    ASSERT_EQ(ui.messages().size(), 1) << qPrintable(ui.messages().join('\n'));
    EXPECT_TRUE(ui.messages().first().contains(QStringLiteral("KIND = Расход"))) << qPrintable(ui.messages().first());
    EXPECT_TRUE(ui.messages().first().contains(QStringLiteral("Операции"))) << qPrintable(ui.messages().first());
    ui.clear();

    TQnExtDBGrid* operations = grid("Операции");
    EXPECT_EQ(operations->DBGrid()->dataModel()->rowCount(), 0);
    for (TQnExtDBGrid* g : {operations, grid("Операции запросом")}) {
        EXPECT_NE(command(g, "GRID_ADD"), nullptr);
        EXPECT_NE(command(g, "GRID_SORT"), nullptr);
    }
    EXPECT_EQ(grid("Операции запросом")->DBGrid()->dataModel()->rowCount(), 3);

    window->Environment().Variables().FindVariable(QStringLiteral("KIND_FILTER"))->value = QStringLiteral("'Расход'");
    window->SetEditMode(true);
    window->SetEditMode(false);
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    operations = grid("Операции");
    ASSERT_NO_FATAL_FAILURE(chooseAccount(2));
    TQnExtDBGrid* byQuery = grid("Операции запросом");
    ASSERT_EQ(operations->DBGrid()->dataModel()->rowCount(), 2);
    EXPECT_EQ(shownText(operations, 0, "AMOUNT"), shownText(byQuery, 0, "AMOUNT"));
    EXPECT_EQ(shownText(operations, 1, "AMOUNT"), shownText(byQuery, 2, "AMOUNT"));
    for (int column = 0; column < operations->DBGrid()->dataModel()->columnCount(); ++column)
        EXPECT_EQ(operations->DBGrid()->columnWidth(column), byQuery->DBGrid()->columnWidth(column)) << column;
    EXPECT_NE(command(operations, "GRID_ADD"), nullptr);
}

} // namespace
