// The loans cube of the lending-library document in the program's main window:
// "Экспорт в HTML" asks for a file, writes the figures the pivot view shows
// (values, then each month's share of its column's total once "Отобраэжать
// проценты" has been pressed twice, or with the months across once
// "Транспонировать" has turned the cube, or without a month unchecked in the
// value list of the "Месяц" bar) and offers to open the file.
#include "container_command.h"
#include "main_window_fixture.h"

#include "meta/meta_source.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "visualizers/cube_dimension_bar.h"
#include "visualizers/cube_filter_popup.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/db_cube.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "visualizers/export_file_name.h"

#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class LibraryCube : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openHandwritten("library"));
        ASSERT_NO_FATAL_FAILURE(activateForm());
        TQnLayoutPageControl* pages = window->PageControl();
        pages->setCurrentIndex(2);
        QTest::qWait(50);
        TQnLayoutManager* manager = pages->ManagerOf(pages->widget(2));
        ASSERT_EQ(manager->Containers()->Count(), 1);
        cube = qobject_cast<TQnDBCube*>(manager->Containers()->Items(0));
        ASSERT_NE(cube, nullptr);
        ui.clear();
    }

    void run(const char* pictureName) { vesk::test::runCommand(cube, pictureName); }

    // The rows of the exported table, each its cells' texts joined by " | ",
    // numbers with a decimal point.
    QStringList exportedRows()
    {
        const QString path = tmp.filePath("cube.htm");
        ui.answerText(path);
        ui.answer(mrCancel);
        run("MSEXPLORER");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(ui.messages().join('\n'));
        const QString html = QString::fromUtf8(file.readAll());
        QStringList rows;
        static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"),
                                            QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression cell(QStringLiteral("<td[^>]*>(.*?)</td>"),
                                             QRegularExpression::DotMatchesEverythingOption);
        for (const auto& r : row.globalMatch(html)) {
            QStringList cells;
            // A figure as the cube shows it ("1 234,50", "12,5%") read back
            // as a number with two decimals.
            static const QRegularExpression figure(QStringLiteral("^[0-9 \u00A0]+(,[0-9]+)?%?$"));
            for (const auto& c : cell.globalMatch(r.captured(1))) {
                QString text = c.captured(1).trimmed();
                if (figure.match(text).hasMatch() && text != QLatin1String("0"))
                    text = QString::number(text.remove(QChar(0xA0)).remove(QLatin1Char(' ')).remove(QLatin1Char('%'))
                                               .replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), 'f', 2);
                cells << text;
            }
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    }

    // Per month and in all: the fees, days and loans the database holds.
    QStringList storedRows(bool shares, const QString& without = QString())
    {
        // The title table first: the cube's caption.
        QStringList rows{ExportCaption(cube->componentCaption(), cube->MetaSource() ? cube->MetaSource()->Caption() : QString()),
                         "&nbsp; | Сбор | Дней | Выдач"};
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "cube_check");
            db.setDatabaseName(tmp.filePath("library.sqlite"));
            EXPECT_TRUE(db.open());
            const QString where = QStringLiteral(" FROM LOANS WHERE MONTH <> '%1'").arg(without);
            QSqlQuery total("SELECT SUM(FEE), SUM(DAYS), COUNT(*)" + where, db);
            EXPECT_TRUE(total.next());
            const double all[3] = {total.value(0).toDouble(), total.value(1).toDouble(), total.value(2).toDouble()};
            auto line = [&](const QString& caption, const QSqlQuery& q) {
                QStringList cells{caption};
                for (int k = 0; k < 3; ++k)
                    cells << QString::number(shares ? q.value(k + 1).toDouble() / all[k] * 100 : q.value(k + 1).toDouble(),
                                             'f', 2);
                return cells.join(QStringLiteral(" | "));
            };
            QSqlQuery months("SELECT MONTH, SUM(FEE), SUM(DAYS), COUNT(*)" + where + " GROUP BY MONTH ORDER BY MONTH", db);
            while (months.next())
                rows << line(months.value(0).toString(), months);
            QSqlQuery sums("SELECT 'Итого', SUM(FEE), SUM(DAYS), COUNT(*)" + where, db);
            EXPECT_TRUE(sums.next());
            rows << line(QStringLiteral("Итого"), sums);
        }
        QSqlDatabase::removeDatabase("cube_check");
        return rows;
    }

    TQnDBCube* cube = nullptr;
};

TEST_F(LibraryCube, TheHtmlExportHoldsTheFiguresThePivotViewShows)
{
    EXPECT_EQ(exportedRows().join('\n').toStdString(), storedRows(false).join('\n').toStdString());
    ASSERT_GE(ui.shown().size(), 2);
    EXPECT_EQ(ui.shown().at(0).kind, ScriptedUiService::Kind::SaveFile);
    EXPECT_EQ(ui.shown().last().text.toStdString(), "Открыть файл?");
    ui.clear();
    // By row, then by column: each month's share of the column's total.
    run("CUBE_PERCENT");
    run("CUBE_PERCENT");
    EXPECT_EQ(exportedRows().join('\n').toStdString(), storedRows(true).join('\n').toStdString());
}

// "Транспонировать" puts the months across and the facts under each.
TEST_F(LibraryCube, TransposedTheMonthsStandAsColumnsOfTheExport)
{
    // The stored rows turned round: a column of three facts per month.
    QStringList months, facts, figures;
    for (const QString& row : storedRows(false).mid(2)) {
        QStringList cells = row.split(QStringLiteral(" | "));
        months << cells.takeFirst();
        facts << QStringLiteral("Сбор | Дней | Выдач");
        figures << cells.join(QStringLiteral(" | "));
    }
    const QStringList expected{storedRows(false).first(), months.join(" | "), facts.join(" | "), figures.join(" | ")};
    run("CUBE_TRANSPOSE");
    EXPECT_EQ(exportedRows().join('\n').toStdString(), expected.join('\n').toStdString());
    // And back again.
    run("CUBE_TRANSPOSE");
    EXPECT_EQ(exportedRows().join('\n').toStdString(), storedRows(false).join('\n').toStdString());
}

// The month's value unchecked in the filter list under the row bar's "Месяц"
// leaves that month out of the rows and the totals.
TEST_F(LibraryCube, AMonthUncheckedInItsValueListLeavesTheRowsAndTotals)
{
    TCubeDimensionBar* rows = cube->CubeGrid()->rowBar();
    ASSERT_EQ(rows->sectionCount(), 1);
    ASSERT_EQ(rows->sectionText(0).toStdString(), "Месяц");
    const QRect r = rows->sectionRect(0);
    QPoint button(-1, -1);
    for (int x = r.right(); x > r.left() && button.x() < 0; --x)
        if (rows->onFilterButton(0, QPoint(x, r.center().y())))
            button = QPoint(x, r.center().y());
    ASSERT_GE(button.x(), 0);
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, button);
    TCubeFilterPopup* popup = rows->popup();
    ASSERT_TRUE(popup && popup->isVisible());
    const auto items = popup->list()->findItems(QStringLiteral("01.2024"), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    items.first()->setCheckState(Qt::Unchecked);
    QTest::mouseClick(popup->applyButton(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(rows->isFiltered(0));
    EXPECT_EQ(exportedRows().join('\n').toStdString(), storedRows(false, "01.2024").join('\n').toStdString());
}

// The loans are counted: every figure of «Выдач» is whole, the fees keep
// their kopecks; the drill-down of a month lists the loans it counted by
// their numbers as the database holds them.
TEST_F(LibraryCube, ACountIsWholeAndItsDrillDownShowsTheCountedNumbers)
{
    QAbstractItemModel* model = cube->CubeGrid()->dataView()->model();
    QStringList counts, fees;
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString tip = model->index(r, c).data(Qt::ToolTipRole).toString();
            if (tip.startsWith(QStringLiteral("Выдач = ")))
                counts << tip.mid(8);
            else if (tip.startsWith(QStringLiteral("Сбор = ")))
                fees << tip.mid(7);
        }
    ASSERT_FALSE(counts.isEmpty());
    static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
    for (const QString& count : counts)
        EXPECT_TRUE(whole.match(count).hasMatch()) << qPrintable(count);
    for (const QString& fee : fees)
        EXPECT_TRUE(fee.contains(QLatin1Char(','))) << qPrintable(fee);

    // The first month's loans, as the pivot view's first cell holds them.
    cube->CubeGrid()->dataView()->setCurrentIndex(model->index(0, 0));
    QStringList shown;
    cube->setDetailWindow([&](TDataSet* detail) {
        TField* loan = nullptr;
        for (TField* field : detail->fields())
            if (field->displayLabel() == QStringLiteral("Выдач"))
                loan = field;
        ASSERT_NE(loan, nullptr);
        for (detail->first(); !detail->eof(); detail->next())
            shown << loan->displayText();
    });
    run("CUBE_DRILLDOWN");
    QStringList stored;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "loan_numbers");
        db.setDatabaseName(tmp.filePath("library.sqlite"));
        EXPECT_TRUE(db.open());
        QSqlQuery q("SELECT LOAN_ID FROM LOANS WHERE MONTH = (SELECT MIN(MONTH) FROM LOANS) ORDER BY LOAN_ID", db);
        while (q.next())
            stored << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase("loan_numbers");
    shown.sort();
    stored.sort();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_EQ(shown.join(' ').toStdString(), stored.join(' ').toStdString());
}

} // namespace
