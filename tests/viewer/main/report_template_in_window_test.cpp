// A bakery's price list in the program's main window: the automatic report
// of its designer holds the products' text columns whether a table or a query
// reads them, and a report without a template says what its reader can do
// where the report stands.
#include "grid_of_source.h"
#include "main_window_fixture.h"
#include "shown_texts.h"

#include "foundation/bill.h"
#include "foundation/ui/modal_driver.h"
#include "platform/report/report.h"
#include "platform/report/ui/report_designer.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "viewer/doc_report.h"
#include "viewer/layout_page_control.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// bakery.db with its products (the names and kinds declared TEXT), a table
// source and a query source over them, a report over each on «Прайс-лист»
// offering every command, and on «Итоги» a report offering none.
void makeBakeryDocument(const QString& docPath)
{
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("bakery.db")),
        {"CREATE TABLE PRODUCTS (ID INTEGER PRIMARY KEY, NAME TEXT, KIND TEXT, PRICE REAL, WEIGHT REAL)",
         "INSERT INTO PRODUCTS VALUES (1, 'Бородинский', 'Хлеб', 62.5, 0.4), (2, 'Круассан', 'Выпечка', 85, 0.08), "
         "(3, 'Наполеон', 'Торт', 940, 1.2)"}));
    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("BAKERY"), QStringLiteral("bakery.db"));
    auto describe = [](TQnMetaSource* source) {
        source->Fields().AddField("ID", "Код", "5", "1", "KEY");
        source->Fields().AddField("NAME", "Изделие", "20", "1", "");
        source->Fields().AddField("KIND", "Вид", "12", "1", "");
        source->Fields().AddField("PRICE", "Цена", "10", "1", "");
        source->Fields().AddField("WEIGHT", "Вес", "8", "1", "");
    };
    TQnMetaSource* table =
        vesk::test::addAdoSource(w, QStringLiteral("Продукты"), dtTable, QStringLiteral("BAKERY"));
    table->Tables().AddTable(QString(), QStringLiteral("PRODUCTS"), QString(), QStringLiteral("ID"), QString());
    describe(table);
    TQnMetaSource* query = vesk::test::addAdoSource(w, QStringLiteral("Прайс"), dtQuery, QStringLiteral("BAKERY"));
    query->SetSQL({QStringLiteral("select ID, NAME, KIND, PRICE, WEIGHT from PRODUCTS order by ID")});
    describe(query);
    QWidget* prices = w.PageControl()->AddPage(QStringLiteral("Прайс-лист"));
    for (TQnMetaSource* source : {table, query})
        vesk::test::addContainer(w, prices, ekReport, source, TQnExtDBReport::OfferedLines());
    QWidget* totals = w.PageControl()->AddPage(QStringLiteral("Итоги"));
    vesk::test::addContainer(w, totals, ekReport, table);
    w.SaveFileAs(docPath);
}

using vesk::test::printed;
using vesk::test::shownNotice;

class ReportTemplateInWindow : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const QString docPath = tmp.filePath("bakery.vesk");
        ASSERT_NO_FATAL_FAILURE(makeBakeryDocument(docPath));
        createForm(Hooks::Program);
        ASSERT_NO_FATAL_FAILURE(openDocument(docPath));
        ui.clear();
    }

    // The reports of the page of that caption, in their order.
    QList<TQnExtDBReport*> reportsOn(const char* caption) const
    {
        QList<TQnExtDBReport*> found;
        TQnLayoutPageControl* pages = window->PageControl();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == QString::fromUtf8(caption))
                for (int k = 0; k < window->ContainerList().Count(); ++k)
                    if (auto* r = qobject_cast<TQnExtDBReport*>(window->ContainerList().Items(k));
                        r && pages->widget(i)->isAncestorOf(r))
                        found << r;
        return found;
    }
};

// «Настройка» → «Автоматический отчёт» over the table and over the query:
// each price list names every product and its kind.
TEST_F(ReportTemplateInWindow, TheAutomaticReportHoldsTextColumnsOfATableAndOfAQuery)
{
    ASSERT_NO_FATAL_FAILURE(showPage("Прайс-лист"));
    const QList<TQnExtDBReport*> reports = reportsOn("Прайс-лист");
    ASSERT_EQ(reports.size(), 2);
    for (TQnExtDBReport* report : reports) {
        SCOPED_TRACE(qPrintable(report->MetaSource()->Caption()));
        QAction* tune = nullptr;
        for (int i = 0; i < report->bill().count(); ++i)
            if (report->bill().getItem(i)->pictureName == QLatin1String("TUNE"))
                tune = report->bill().getItem(i)->action;
        ASSERT_NE(tune, nullptr);
        vesk::test::onNextModal(
            [](QDialog* d) {
                ASSERT_NE(qobject_cast<TReportDesigner*>(d), nullptr);
                for (QToolButton* button : d->findChildren<QToolButton*>())
                    if (button->text() == QStringLiteral("Автоматический отчёт") && button->menu()
                        && !button->menu()->actions().isEmpty())
                        button->menu()->actions().first()->trigger();
            },
            QDialog::Accepted);
        tune->trigger();
        QApplication::processEvents();
        const QStringList texts = printed(report);
        for (const char* text : {"Изделие", "Вид", "Цена", "Бородинский", "Выпечка", "Наполеон"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text << ": " << qPrintable(texts.join(" | "));
    }
    vesk::test::saveScreenshot(form.get(), QStringLiteral("automatic_report_text_columns"));
}

// A report offering no command: its notice sends the reader to the designer,
// not to a command it does not have; one that offers «Настройка» names it.
TEST_F(ReportTemplateInWindow, AReportWithoutATemplateSaysWhatItsReaderCanDo)
{
    ASSERT_NO_FATAL_FAILURE(showPage("Итоги"));
    const QList<TQnExtDBReport*> totals = reportsOn("Итоги");
    ASSERT_EQ(totals.size(), 1);
    EXPECT_TRUE(totals.first()->Active());
    EXPECT_EQ(totals.first()->bill().count(), 0);
    EXPECT_EQ(shownNotice(totals.first()),
              QStringLiteral("Шаблон отчёта не задан, а команды «Настройка», которая его составляет, у этого "
                             "отчёта нет: её даёт отчёту разработчик в режиме дизайнера («Настройка кнопок»)."));
    vesk::test::saveScreenshot(form.get(), QStringLiteral("report_without_template_or_commands"));

    ASSERT_NO_FATAL_FAILURE(showPage("Прайс-лист"));
    const QList<TQnExtDBReport*> offered = reportsOn("Прайс-лист");
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(shownNotice(offered.first()), QStringLiteral("Шаблон отчёта не задан: его составляет команда «Настройка»."));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

} // namespace
