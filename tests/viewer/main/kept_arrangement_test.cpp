// What the user arranged in a document's visualizers (a grid's columns with
// their order, widths and titles, its colour rules, a chart's switches, a
// cube's layout, a report's scale and copies) comes back whatever road the
// document took to its next save: a page never shown since the document
// opened, designer mode on and off, the document opened on another page.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "support/demo_without_source.h"
#include "support/stored_pages.h"
#include "support/title_drags.h"

#include "foundation/ui/modal_driver.h"
#include "platform/dataset/dataset.h"
#include "viewer/doc_grid.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"

#include <QHeaderView>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using vesk::test::dragEdge;
using vesk::test::dragTitle;
using vesk::test::joined;
using vesk::test::shownColumns;
using vesk::test::StoredPages;

class KeptArrangement : public vesk::test::MainWindowTest
{
protected:
    // The main form anew with the document open as the user opens it.
    void reopen(const QString& path)
    {
        form.reset();
        window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openActive(path));
        QTest::qWait(20);
    }

    TQnLayoutPageControl* pages() const { return window->PageControl(); }

    TQnContainer* container(int page, int k) const
    {
        return pages()->ManagerOf(pages()->widget(page))->Containers()->Items(k);
    }
    TQnDBGrid* grid(int page, int k) const { return qobject_cast<TQnDBGrid*>(container(page, k)); }

    // The page the user clicks the tab of.
    void showPage(int index)
    {
        TQnPageTabStrip* strip = pages()->tabBar();
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->tabRect(index).center());
        QTest::qWait(20);
        ASSERT_EQ(pages()->currentIndex(), index);
    }

    // The user drags the divider before part index of splitter by delta
    // pixels (across for a row, down between rows).
    static void dragDivider(QSplitter* splitter, int index, int delta)
    {
        QSplitterHandle* handle = splitter->handle(index);
        const QPoint start = handle->rect().center();
        const QPoint end = start + (splitter->orientation() == Qt::Horizontal ? QPoint(delta, 0) : QPoint(0, delta));
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(handle, end);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, end);
        QTest::qWait(20);
    }

    void save()
    {
        QAction* save = form->command(QStringLiteral("actSave"));
        ASSERT_TRUE(save->isEnabled());
        save->trigger();
        ASSERT_FALSE(window->Modified());
    }

    // Designer mode on and off, as the user clicks its button twice.
    void designerOnAndOff()
    {
        QAction* designer = form->command(QStringLiteral("actEditMode"));
        ASSERT_TRUE(designer && designer->isEnabled());
        designer->trigger();
        ASSERT_TRUE(window->EditMode());
        QTest::qWait(20);
        designer->trigger();
        ASSERT_FALSE(window->EditMode());
        QTest::qWait(20);
    }

    // Every value a section held before stands in it after.
    static void expectKept(const StoredPages& before, const StoredPages& after, const QString& section)
    {
        const QStringList was = before.section(section);
        ASSERT_FALSE(was.isEmpty()) << qPrintable(section);
        const QStringList now = after.section(section);
        for (const QString& line : was)
            EXPECT_TRUE(now.contains(line)) << qPrintable(section + QStringLiteral(": ") + line + QStringLiteral("\nnow:\n")
                                                          + now.join(QLatin1Char('\n')));
    }

    QString bakeryPath() const { return tmp.filePath(QStringLiteral("bakery.vesk")); }
};

// What the bakery's open says: its report of batches was never designed.
const QString kBakeryWithoutTemplate =
    QStringLiteral("Отчёт \"Партии за неделю\": не найден шаблон \"Reports/_PAGE_0_CONTAINER_1.frf\"");

const QStringList kBatchesArranged{"№ партии 107", "Пекарь 120", "Дата выпечки 110", "Изделие 170", "Количество 70"};
const QStringList kTotalsArranged{"Пекари 215", "Изделие 160", "Партий 60", "Штук 70"};

// The bakery opens on its totals: the batches' grid and report were never
// shown when a column of the totals is widened and the document saved, and
// the totals' grid, chart and cube were never shown when the document, saved
// on the batches and opened there, has a batch column widened and is saved
// again. Each save keeps what the unseen visualizers read.
TEST_F(KeptArrangement, VisualizersOfAPageNeverShownAreSavedAsTheyWereRead)
{
    ASSERT_NO_FATAL_FAILURE(openHandwritten("bakery"));
    ASSERT_EQ(joined(ui.messages()), kBakeryWithoutTemplate.toStdString());
    ui.clear();
    const StoredPages original(bakeryPath());
    ASSERT_EQ(pages()->currentIndex(), 1);
    ASSERT_EQ(joined(shownColumns(grid(1, 0))), joined(kTotalsArranged));
    ASSERT_NO_FATAL_FAILURE(dragEdge(grid(1, 0), 1, 30));
    ASSERT_TRUE(window->Modified());
    ASSERT_NO_FATAL_FAILURE(save());
    {
        const StoredPages saved(bakeryPath());
        for (const char* section : {"PAGE_0_CONTAINER_0_USERSETTINGS", "PAGE_0_CONTAINER_1_USERSETTINGS"})
            expectKept(original, saved, QString::fromLatin1(section));
        EXPECT_EQ(saved.value("PAGE_1_CONTAINER_0_USERSETTINGS", "COLUMN_PROPERTIES_Line_1").toStdString(),
                  "PRODUCT|Изделие|190|1|Да");
    }
    // Shown now, the batches stand as the user left them.
    ASSERT_NO_FATAL_FAILURE(showPage(0));
    EXPECT_EQ(joined(shownColumns(grid(0, 0))), joined(kBatchesArranged));
    EXPECT_FALSE(window->Modified());

    // Saved on the batches, the document opens there next time.
    window->SaveFile();
    const StoredPages onBatches(bakeryPath());
    ASSERT_EQ(onBatches.value("MAIN", "ACTIVE_PAGE_INDEX").toStdString(), "0");
    ASSERT_NO_FATAL_FAILURE(reopen(bakeryPath()));
    ASSERT_EQ(pages()->currentIndex(), 0);
    EXPECT_EQ(joined(shownColumns(grid(0, 0))), joined(kBatchesArranged));
    ASSERT_NO_FATAL_FAILURE(dragEdge(grid(0, 0), 3, 20));
    ASSERT_NO_FATAL_FAILURE(save());
    const StoredPages saved(bakeryPath());
    for (const char* section : {"PAGE_1_CONTAINER_0_USERSETTINGS", "PAGE_1_CONTAINER_1_USERSETTINGS",
                                "PAGE_1_CONTAINER_2_USERSETTINGS", "PAGE_0_CONTAINER_1_USERSETTINGS"})
        expectKept(onBatches, saved, QString::fromLatin1(section));
    EXPECT_EQ(saved.value("PAGE_0_CONTAINER_0_USERSETTINGS", "COLUMN_PROPERTIES_Line_3").toStdString(),
              "PRODUCT|Изделие|190|3|Да");
    ASSERT_NO_FATAL_FAILURE(showPage(1));
    EXPECT_EQ(joined(shownColumns(grid(1, 0))),
              joined({"Пекари 215", "Изделие 190", "Партий 60", "Штук 70"}));
    vesk::test::saveScreenshot(form.get(), QStringLiteral("kept_totals_after_unseen_save"));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// Designer mode on and off, on the page the grids stand on and on another:
// every grid shows its columns as before, nothing is modified, and the next
// save writes what was read, a column the user moved first among it.
TEST_F(KeptArrangement, DesignerModeOnAndOffLeavesEveryArrangementAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(openHandwritten("bakery"));
    ASSERT_EQ(joined(ui.messages()), kBakeryWithoutTemplate.toStdString());
    ui.clear();
    const StoredPages original(bakeryPath());
    ASSERT_EQ(joined(shownColumns(grid(1, 0))), joined(kTotalsArranged));
    ASSERT_NO_FATAL_FAILURE(designerOnAndOff());
    EXPECT_EQ(joined(shownColumns(grid(1, 0))), joined(kTotalsArranged));
    EXPECT_FALSE(window->Modified());
    ASSERT_NO_FATAL_FAILURE(showPage(0));
    EXPECT_EQ(joined(shownColumns(grid(0, 0))), joined(kBatchesArranged));

    // «Изделие» dragged before «Пекарь» and saved; designer mode on and off.
    ASSERT_NO_FATAL_FAILURE(dragTitle(grid(0, 0), 3, 1));
    const QStringList moved{"№ партии 107", "Изделие 170", "Пекарь 120", "Дата выпечки 110", "Количество 70"};
    ASSERT_EQ(joined(shownColumns(grid(0, 0))), joined(moved));
    ASSERT_NO_FATAL_FAILURE(save());
    const StoredPages arranged(bakeryPath());
    ASSERT_NO_FATAL_FAILURE(designerOnAndOff());
    EXPECT_EQ(joined(shownColumns(grid(0, 0))), joined(moved));
    EXPECT_FALSE(window->Modified());
    ASSERT_NO_FATAL_FAILURE(showPage(1));
    EXPECT_EQ(joined(shownColumns(grid(1, 0))), joined(kTotalsArranged));
    vesk::test::saveScreenshot(form.get(), QStringLiteral("kept_totals_after_designer"));

    window->SaveFile();
    const StoredPages saved(bakeryPath());
    for (const char* section : {"PAGE_0_CONTAINER_0_USERSETTINGS", "PAGE_0_CONTAINER_1_USERSETTINGS",
                                "PAGE_1_CONTAINER_0_USERSETTINGS", "PAGE_1_CONTAINER_1_USERSETTINGS",
                                "PAGE_1_CONTAINER_2_USERSETTINGS"})
        expectKept(arranged, saved, QString::fromLatin1(section));
    for (const char* section : {"PAGE_1_CONTAINER_0_USERSETTINGS", "PAGE_1_CONTAINER_1_USERSETTINGS",
                                "PAGE_1_CONTAINER_2_USERSETTINGS", "PAGE_0_CONTAINER_1_USERSETTINGS"})
        expectKept(original, saved, QString::fromLatin1(section));
    ASSERT_NO_FATAL_FAILURE(reopen(bakeryPath()));
    EXPECT_EQ(joined(shownColumns(grid(1, 0))), joined(kTotalsArranged));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The demo's first grid arranged («Сумма» dragged first and widened) and the
// document saved on its third page; opened there, a column of «Планы
// менеджеров» widened and saved: the sales keep their arrangement. Designer
// mode on and off then keeps it too.
TEST_F(KeptArrangement, TheDemosSalesKeepTheirColumnsSavedFromAnotherPage)
{
    ASSERT_NO_FATAL_FAILURE(openDemo(Hooks::Program));
    const QString path = tmp.filePath(QStringLiteral("demo.vesk"));
    TQnDBGrid* sales = grid(0, 0);
    ASSERT_TRUE(sales && sales->dataSet() && sales->dataSet()->active());
    const QStringList shown = shownColumns(sales);
    ASSERT_TRUE(shown.last().startsWith(QStringLiteral("Сумма "))) << joined(shown);
    ASSERT_NO_FATAL_FAILURE(dragTitle(sales, int(shown.size()) - 1, 0));
    const int width = sales->DBGrid()->horizontalHeader()->sectionSize(
        sales->DBGrid()->horizontalHeader()->logicalIndex(0));
    ASSERT_NO_FATAL_FAILURE(dragEdge(sales, 0, 150 - width));
    const QStringList arranged = shownColumns(sales);
    ASSERT_EQ(arranged.first().toStdString(), "Сумма 150");
    ASSERT_NO_FATAL_FAILURE(showPage(2));
    ASSERT_NO_FATAL_FAILURE(save());
    const StoredPages before(path);
    ASSERT_TRUE(before.value("PAGE_0_CONTAINER_0_USERSETTINGS", "COLUMN_PROPERTIES_Line_0").startsWith("TOTAL|Сумма|150|0|"));

    ASSERT_NO_FATAL_FAILURE(reopen(path));
    ASSERT_EQ(pages()->currentIndex(), 2);
    TQnDBGrid* plans = nullptr;
    for (int k = 0; k < pages()->ManagerOf(pages()->widget(2))->Containers()->Count() && !plans; ++k)
        if (container(2, k)->componentCaption() == QStringLiteral("Планы менеджеров"))
            plans = grid(2, k);
    ASSERT_NE(plans, nullptr);
    ASSERT_NO_FATAL_FAILURE(dragEdge(plans, 0, 25));
    ASSERT_NO_FATAL_FAILURE(save());
    const StoredPages after(path);
    expectKept(before, after, QStringLiteral("PAGE_0_CONTAINER_0_USERSETTINGS"));

    ASSERT_NO_FATAL_FAILURE(designerOnAndOff());
    ASSERT_NO_FATAL_FAILURE(showPage(0));
    EXPECT_EQ(joined(shownColumns(grid(0, 0))), joined(arranged));
    window->SaveFile();
    expectKept(before, StoredPages(path), QStringLiteral("PAGE_0_CONTAINER_0_USERSETTINGS"));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The demo whose sales grid names a source the document has not (another
// letter case, a line break inside, the source lost with a damaged part):
// the grid says in its place and in the log which source it misses, and the
// next save keeps its six columns with their titles, widths and order, and
// the name.
TEST_F(KeptArrangement, AGridWithoutItsSourceSaysWhyAndKeepsItsColumns)
{
    using vesk::test::TLostSource;
    for (const TLostSource how : vesk::test::kEveryLostSource) {
        const QString name = vesk::test::lostSourceName(how);
        SCOPED_TRACE(name.toStdString());
        QString path;
        ASSERT_NO_FATAL_FAILURE(vesk::test::copyDemoWithoutSource(QStringLiteral(VESK_DEMO_DIR), tmp.path(), how, &path));
        ASSERT_NO_FATAL_FAILURE(reopen(path));

        TQnDBGrid* sales = grid(0, 0);
        ASSERT_NE(sales, nullptr);
        EXPECT_EQ(sales->metaSource(), nullptr);
        const QString said = QStringLiteral("Не найден источник \"%1\".").arg(name);
        EXPECT_EQ(sales->notice().toStdString(), said.toStdString());
        if (how == TLostSource::OtherCase)
            vesk::test::saveScreenshot(form.get(), QStringLiteral("kept_grid_without_source"));

        window->SaveFile();
        EXPECT_EQ(joined(vesk::test::storedSalesGrid(path)),
                  joined(vesk::test::demoSalesLayout() << QStringLiteral("METASOURCE_NAME=") + name));
    }
}

// The demo's dividers: the one between the cube and the chart of «Анализ»
// dragged marks the document modified and a close asks to save it; sizing
// the window does not. Saved, the width stands in the file, and comes back
// over designer mode on and off, a save from another page with «Анализ»
// never shown since the open, and a row's height dragged on the third page.
TEST_F(KeptArrangement, ADividerTheUserDragsMarksTheDocumentAndComesBack)
{
    ASSERT_NO_FATAL_FAILURE(openDemo(Hooks::Program));
    ASSERT_NO_FATAL_FAILURE(activateForm());
    const QString path = tmp.filePath(QStringLiteral("demo.vesk"));
    const StoredPages original(path);
    ASSERT_EQ(original.value("PAGE_1", "CONTAINER_0_0_WIDTH").toStdString(), "430");
    // Maximised, as the test opened it: so it is saved and opens again.
    window->SaveFile();
    ASSERT_NO_FATAL_FAILURE(showPage(1));
    form->resize(form->width() - 60, form->height() - 40);
    QTest::qWait(50);
    EXPECT_FALSE(window->Modified());
    TQnLayoutManager* analysis = pages()->ManagerOf(pages()->widget(1));
    QSplitter* row = analysis->rowPanel(0);
    const int before = row->sizes().value(0);
    ASSERT_NO_FATAL_FAILURE(dragDivider(row, 1, 60));
    const int dragged = row->sizes().value(0);
    ASSERT_GT(dragged, before + 30);
    EXPECT_TRUE(window->Modified());
    EXPECT_TRUE(form->command(QStringLiteral("actSave"))->isEnabled());
    vesk::test::saveScreenshot(form.get(), QStringLiteral("kept_divider_dragged"));

    // Closing asks; Cancel keeps the document open.
    ui.clear();
    ui.answer(mrCancel);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_TRUE(ui.shown().first().text.startsWith(QStringLiteral("Сохранить изменения в "))) << qPrintable(ui.shown().first().text);
    ui.clear();

    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(window->Modified());
    const QString width = QString::number(dragged);
    EXPECT_EQ(StoredPages(path).value("PAGE_1", "CONTAINER_0_0_WIDTH"), width);

    // Designer mode on and off marks nothing and keeps the width.
    ASSERT_NO_FATAL_FAILURE(designerOnAndOff());
    EXPECT_FALSE(window->Modified());
    EXPECT_EQ(row->sizes().value(0), dragged);

    // Saved on the third page, opened there: «Анализ» is never shown while a
    // row of the third page is made higher, and both come back.
    ASSERT_NO_FATAL_FAILURE(showPage(2));
    window->SaveFile();
    ASSERT_NO_FATAL_FAILURE(reopen(path));
    ASSERT_EQ(pages()->currentIndex(), 2);
    EXPECT_FALSE(window->Modified());
    TQnLayoutManager* third = pages()->ManagerOf(pages()->widget(2));
    auto* rows = qobject_cast<QSplitter*>(third->rowPanel(0)->parentWidget());
    ASSERT_NE(rows, nullptr);
    const int height = third->rowHeight(0);
    ASSERT_NO_FATAL_FAILURE(dragDivider(rows, 1, 40));
    ASSERT_GT(third->rowHeight(0), height + 20);
    EXPECT_TRUE(window->Modified());
    ASSERT_NO_FATAL_FAILURE(save());
    const StoredPages saved(path);
    EXPECT_EQ(saved.value("PAGE_1", "CONTAINER_0_0_WIDTH"), width);
    EXPECT_EQ(saved.value("PAGE_2", "RAW_0_HEIGHT"), QString::number(third->rowHeight(0)));
    for (const char* key : {"CONTAINER_0_0_WIDTH", "CONTAINER_1_0_WIDTH"})
        EXPECT_EQ(saved.value("PAGE_2", key), original.value("PAGE_2", key)) << key;
    ASSERT_NO_FATAL_FAILURE(reopen(path));
    ASSERT_NO_FATAL_FAILURE(showPage(1));
    EXPECT_EQ(pages()->ManagerOf(pages()->widget(1))->rowPanel(0)->sizes().value(0), dragged);
    EXPECT_FALSE(window->Modified());
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The demo without its report's template, and the bakery whose report of
// batches was never designed: the open says once which template is missing,
// and each road to a save keeps the report's commands as the file held them
// (the report's page never shown, designer mode on and off, the document
// opened again on the report's page, where it shows them).
TEST_F(KeptArrangement, AReportWithoutItsTemplateKeepsItsCommandsOnEveryRoad)
{
    const struct
    {
        const char* document;
        int page;
        int k;
        QString said;
    } cases[] = {
        {"demo", 2, 3, vesk::test::demoReportWithoutTemplate()},
        {"bakery", 0, 1, kBakeryWithoutTemplate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        const QDir folder(tmp.filePath(QString::fromLatin1(c.document)));
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        QString path;
        if (QByteArray(c.document) == "demo") {
            ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), folder.path()));
            path = folder.filePath(QStringLiteral("demo.vesk"));
            ASSERT_NO_FATAL_FAILURE(vesk::test::removeZipEntry(path, vesk::test::kDemoReportTemplate));
        } else {
            ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenFixture(QStringLiteral("bakery"), folder));
            path = folder.filePath(QStringLiteral("bakery.vesk"));
        }
        const QString section = QStringLiteral("PAGE_%1_CONTAINER_%2").arg(c.page).arg(c.k);
        const QString commands = section + QStringLiteral("_BUTTONS");
        const StoredPages original(path);
        const int count = original.value(commands, QStringLiteral("BUTTON_COUNT")).toInt();
        ASSERT_GT(count, 0);
        ui.clear();
        ASSERT_NO_FATAL_FAILURE(reopen(path));
        EXPECT_EQ(joined(ui.messages()), c.said.toStdString());
        ASSERT_NE(pages()->currentIndex(), c.page);
        auto enabled = [this, &c] {
            return GetExtContainer(container(c.page, c.k))->GetEnabledButtons()->count();
        };
        EXPECT_EQ(enabled(), count);

        auto expectSaved = [&](const char* road) {
            SCOPED_TRACE(road);
            window->SaveFile();
            const StoredPages saved(path);
            EXPECT_EQ(joined(saved.section(commands)), joined(original.section(commands)));
            EXPECT_EQ(saved.value(section, QStringLiteral("ENABLED_SCRIPTS")),
                      original.value(section, QStringLiteral("ENABLED_SCRIPTS")));
        };
        expectSaved("its page never shown");
        ASSERT_NO_FATAL_FAILURE(designerOnAndOff());
        expectSaved("designer mode on and off");
        ASSERT_NO_FATAL_FAILURE(showPage(c.page));
        EXPECT_GT(container(c.page, c.k)->bill().count(), 0);
        expectSaved("saved on its page");
        ui.clear();
        ASSERT_NO_FATAL_FAILURE(reopen(path));
        ASSERT_EQ(pages()->currentIndex(), c.page);
        EXPECT_EQ(enabled(), count);
        EXPECT_GT(container(c.page, c.k)->bill().count(), 0);
        if (QByteArray(c.document) == "demo")
            vesk::test::saveScreenshot(form.get(), QStringLiteral("kept_report_commands_without_template"));
        expectSaved("opened again on its page");
        // The template written by the first save is there now: nothing more is said.
        EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    }
}

} // namespace
