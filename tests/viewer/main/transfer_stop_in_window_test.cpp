// A transfer group run from the main window's «Заливка» menu: stopped with
// the stop button or Esc, it says once, in a box and in the day's log, which
// transfer of which group was stopped, and the document and the transfer's
// destination stay as they were; gone through, it fills its virtual table
// and marks the document. A group whose later transfer fails keeps what the
// earlier one wrote into the database, and the grid over that table shows
// the database's rows, in a document nothing marks changed.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "foundation/log_manager.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/charge_list.h"
#include "platform/dataset/mem_table.h"
#include "platform/text/cp1251.h"
#include "support/shop_document.h"

#include <QTimer>
#include <QToolButton>

namespace {

class TransferInWindow : public vesk::test::MainWindowTest
{
protected:
    // The item of the main window's «Заливка» menu for that group.
    QAction* groupItem(const QString& group) const
    {
        for (QAction* item : form->chargeMenu()->actions())
            if (item->text().remove(QLatin1Char('&')) == group)
                return item;
        return nullptr;
    }
    // The records of the demo's virtual table CITY_TOTALS (-1: no such table).
    int cityTotals() const
    {
        TQnCDSDatabase* db = window->CDSSession()->FindDatabase(QStringLiteral("Итоги"));
        if (!db || !db->TableExists(QStringLiteral("CITY_TOTALS")))
            return -1;
        TMemTable* t = db->FindTable(QStringLiteral("CITY_TOTALS"));
        return t->active() ? t->recordCount() : 0;
    }
    QString logged() const { return fromCp1251(vesk::test::readBytes(form->logManager()->fileName())); }
};

TEST_F(TransferInWindow, AStoppedTransferSaysOnceWhichItWasAndChangesNothing)
{
    // Shown as stored: a maximized window would change the document.
    ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
    createForm(Hooks::None);
    ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("demo.vesk"), Shown::AsOpened));
    auto* bar = form->findChild<TQnStatusBarProgress*>();
    ASSERT_NE(bar, nullptr);
    QAction* totals = groupItem(QStringLiteral("Итоги"));
    ASSERT_NE(totals, nullptr);
    const int before = cityTotals();
    const QString said = QStringLiteral("Передача «Продажи по городам» группы «Итоги» прервана: её приёмник остался как был");
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "the stop button");
        ui.clear();
        ASSERT_FALSE(window->Modified());
        // The stop comes the first moment the transfer lets the window's events run.
        bool stopped = false;
        QTimer stopper;
        stopper.setInterval(0);
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (stopped || !bar->running() || bar->stopButton()->isHidden())
                return;
            stopped = true;
            if (byKey)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                bar->stopButton()->click();
        });
        stopper.start();
        totals->trigger();
        stopper.stop();
        EXPECT_TRUE(stopped);
        ASSERT_EQ(ui.shown().size(), 1) << qPrintable(ui.messages().join('\n'));
        EXPECT_EQ(ui.shown().back().type, TMsgDlgType::mtCustom);
        EXPECT_EQ(ui.lastMessage(), said);
        EXPECT_FALSE(window->Modified());
        EXPECT_EQ(cityTotals(), before);
        EXPECT_FALSE(bar->running());
    }
    QTRY_COMPARE_WITH_TIMEOUT(logged().count(said), 2, 5000);

    // Gone through, the group fills the table and the document holds new data.
    ui.clear();
    totals->trigger();
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(cityTotals(), 5);
    EXPECT_TRUE(window->Modified());
}

TEST_F(TransferInWindow, AFailedTransferOfAGroupLeavesTheGridShowingTheDatabase)
{
    const QString path = tmp.filePath("shop.vesk");
    vesk::test::makeShopDocument(path);
    {
        // Two transfers of the goods into their own table: copies under new
        // numbers, then the goods again under numbers the table holds.
        TVeskViewForm w;
        w.OpenFile(path);
        TQnMetaSource* goods = w.MetaSourceList().FindByCaption(QStringLiteral("Товары"));
        for (const char* caption : {"Копии", "Дубли"}) {
            auto* charge = new TQnDBCharge;
            charge->SetComponentCaption(QString::fromUtf8(caption));
            charge->SetDataTechnology(dtADO);
            charge->SetDBAlias(QStringLiteral("SHOP"));
            charge->SetDestTableName(QStringLiteral("GOODS"));
            charge->SetMetaSource(goods);
            charge->SetYoke(QStringLiteral("Пополнение"));
            if (qstrcmp(caption, "Дубли") == 0)
                charge->Accordance().Add({QStringLiteral("ID"), QStringLiteral("ID")});
            charge->Accordance().Add({QStringLiteral("NAME"), QStringLiteral("NAME")});
            w.ChargeList().AddCharge(charge);
        }
        w.SaveFile();
    }
    createForm(Hooks::None);
    ASSERT_NO_FATAL_FAILURE(openDocument(path, Shown::AsOpened));
    ASSERT_FALSE(window->Modified());
    TQnExtDBGrid* grid = vesk::test::gridOfSource(window, "Товары");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->dataSet()->recordCount(), 3);
    QAction* item = groupItem(QStringLiteral("Пополнение"));
    ASSERT_NE(item, nullptr);
    ui.clear();
    item->trigger();
    ASSERT_EQ(ui.shown().size(), 1) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(ui.shown().back().type, TMsgDlgType::mtError);
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("UNIQUE constraint failed: GOODS.ID"))) << qPrintable(ui.lastMessage());
    EXPECT_EQ(vesk::test::sqliteTexts(tmp.filePath("shop.db"), QStringLiteral("SELECT count(*) FROM GOODS")),
              QStringList{"6"});
    EXPECT_EQ(grid->dataSet()->recordCount(), 6);
    EXPECT_FALSE(window->Modified());
}

} // namespace
