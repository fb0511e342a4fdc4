// The loans grid of the lending-library document in the program's main window:
// a query over the LOANS table, a detail of the books grid. Its Pascal script
// "Summary" reads the loan under the grid's cursor, and its SQL script lengthens
// the renewals by a week; the record window and the script read what the grid
// shows.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "foundation/button_list.h"
#include "foundation/ui/modal_driver.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "support/test_support.h"
#include "viewer/doc_grid.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class LibraryLoans : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openHandwritten("library"));
        ASSERT_NO_FATAL_FAILURE(activateForm());
        TQnLayoutPageControl* pages = window->PageControl();
        TQnLayoutManager* manager = pages->ManagerOf(pages->widget(0));
        ASSERT_EQ(manager->Containers()->Count(), 3);
        loans = qobject_cast<TQnDBGrid*>(manager->Containers()->Items(2));
        ASSERT_TRUE(loans && loans->dataSet() && loans->dataSet()->active());
        // The loans of "Война и мир", the first book of the first genre.
        ASSERT_EQ(loans->dataSet()->recordCount(), 9);
        ui.clear();
    }

    // The text the loans grid shows in the current row under a caption.
    QString shownCell(const QString& caption) const { return vesk::test::shownCell(loans, caption); }

    // The reader and days of a loan as the database holds them.
    QString storedLoan(const QString& loanId) const
    {
        QString loan;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "library_check");
            db.setDatabaseName(tmp.filePath("library.sqlite"));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare("SELECT READER, DAYS FROM LOANS WHERE LOAN_ID = ?");
                q.addBindValue(loanId.toInt());
                if (q.exec() && q.next())
                    loan = q.value(0).toString() + "|" + q.value(1).toString();
            }
        }
        QSqlDatabase::removeDatabase("library_check");
        return loan;
    }

    void press(Qt::Key key, int times = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QApplication::setActiveWindow(form.get());
        loans->DBGrid()->setFocus();
        for (int i = 0; i < times; ++i)
            QTest::keyClick(loans->DBGrid(), key, modifiers);
    }

    // The choice of the loans grid's drop-down command with that caption.
    QAction* dropChoice(const char* pictureName, const QString& caption) const
    {
        for (int i = 0; i < loans->bill().count(); ++i)
            if (const TQnBillItem* item = loans->bill().getItem(i);
                item->pictureName == QLatin1String(pictureName) && item->dropMenu)
                for (QAction* choice : item->dropMenu->actions())
                    if (choice->text().remove('&') == caption)
                        return choice;
        return nullptr;
    }

    // What "Summary", run from the grid's list of Pascal scripts, says.
    std::string summary()
    {
        QAction* run = dropChoice("RUN_PASCALSCRIPT", "Summary");
        if (!run)
            return "<no Summary>";
        ui.clear();
        run->trigger();
        return ui.messages().join('\n').toStdString();
    }

    // The summary of the loan the grid shows as current.
    std::string shownSummary() const
    {
        return ("Год: 2024; читатель: " + shownCell("Читатель") + "; дней: " + shownCell("Дней")).toStdString();
    }

    // The days the record window (F2) shows; the window is cancelled.
    std::string recordWindowDays()
    {
        QString days = "<no record window>";
        vesk::test::onNextModal([&](QDialog* record) {
            if (auto* edit = record->findChild<QWidget*>("edtDAYS"))
                days = edit->property("text").toString();
            else
                days = "<no DAYS edit>";
        }, mrCancel);
        press(Qt::Key_F2);
        return days.toStdString();
    }

    TQnDBGrid* loans = nullptr;
};

// The script reads the loan under the cursor, before and after a sort, and
// its record functions keep no copy of another record.
TEST_F(LibraryLoans, TheSummaryScriptReadsTheLoanUnderTheCursor)
{
    press(Qt::Key_Down, 2);
    ASSERT_EQ(shownCell("Номер"), "69");
    EXPECT_EQ(summary(), "Год: 2024; читатель: Иванова М.; дней: 21");
    press(Qt::Key_Down);
    ASSERT_EQ(shownCell("Номер"), "83");
    EXPECT_EQ(summary(), "Год: 2024; читатель: Орлова Е.; дней: 21");
    press(Qt::Key_Up, 3);
    ASSERT_EQ(shownCell("Номер"), "37");
    EXPECT_EQ(summary(), "Год: 2024; читатель: Петров С.; дней: 30");

    // Sorted by the days: each row the cursor goes to is the one read.
    QAction* byDays = dropChoice("GRID_SORT", "Дней");
    ASSERT_NE(byDays, nullptr);
    byDays->trigger();
    ASSERT_EQ(shownCell("Номер"), "37");
    EXPECT_EQ(summary(), "Год: 2024; читатель: Петров С.; дней: 30");
    press(Qt::Key_Home, 1, Qt::ControlModifier);
    ASSERT_EQ(shownCell("Дней"), "7");
    QStringList seen;
    for (int row = 0; row < 9; ++row) {
        const QString loan = shownCell("Номер");
        seen << loan;
        EXPECT_EQ(summary(), shownSummary()) << "loan " << qPrintable(loan);
        EXPECT_EQ(storedLoan(loan).toStdString(), (shownCell("Читатель") + "|" + shownCell("Дней")).toStdString())
            << "loan " << qPrintable(loan);
        press(Qt::Key_Down);
    }
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 9) << qPrintable(seen.join(','));
}

// After the SQL script the record window and the script show the new days the
// grid shows, on the row that was current and on others.
TEST_F(LibraryLoans, AfterTheSqlScriptTheRecordWindowShowsWhatTheGridShows)
{
    press(Qt::Key_Down, 3);
    ASSERT_EQ(shownCell("Номер"), "83");
    // Seen once before the script: the record window has read the loan.
    EXPECT_EQ(recordWindowDays(), "21");
    QAction* lengthen = dropChoice("RUN_SQLSCRIPT", "Продлить продления на неделю");
    ASSERT_NE(lengthen, nullptr);
    lengthen->trigger();
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    ASSERT_EQ(shownCell("Номер"), "83");
    EXPECT_EQ(shownCell("Дней"), "28");
    EXPECT_EQ(storedLoan("83").toStdString(), "Орлова Е.|28");
    EXPECT_EQ(recordWindowDays(), "28");
    EXPECT_EQ(summary(), "Год: 2024; читатель: Орлова Е.; дней: 28");
    // Another renewal, 7 days before the script.
    press(Qt::Key_Down, 3);
    ASSERT_EQ(shownCell("Номер"), "110");
    EXPECT_EQ(shownCell("Дней"), "14");
    EXPECT_EQ(recordWindowDays(), "14");
    EXPECT_EQ(summary(), "Год: 2024; читатель: Петров С.; дней: 14");
}

} // namespace
