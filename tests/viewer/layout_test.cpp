/*
 * Tests a layout manager that places containers in rows of a set column count, and a page control
 * that gives each page its own manager and saves and loads the pages through an INI file. readIni
 * and differences turn a saved file into a map and list the keys whose values differ, so two files
 * can be compared. ManagerOnScreen builds a shown manager with captioned containers, and
 * PagesOnDocument hosts a page control on a document double and adds prepared grids to its pages.
 * Sizes are read only after QApplication::processEvents has let the layout settle.
 */
#include "document_double.h"
#include "foundation/button_list.h"
#include "foundation/ini_file.h"
#include "support/test_support.h"
#include "foundation/ui/modal_driver.h"
#include "platform/core/error.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/bitmap_panel.h"
#include "viewer/container_factory.h"
#include "viewer/doc_grid.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/pick_window.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QSet>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vesk::test::DocumentDouble;

namespace {

using IniMap = QMap<QString, QMap<QString, QString>>;

// Reads every key of every section as a string, with an empty default, so two files compare by
// content alone.
IniMap readIni(const QString& path)
{
    TQnIniFile ini(path);
    IniMap map;
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section))
            map[section][key] = ini.ReadString(section, key, QString());
    return map;
}

// Every key whose value differs between two files, as "section/key: a | b".
QStringList differences(const IniMap& a, const IniMap& b)
{
    QStringList out;
    QSet<QString> sections(a.keyBegin(), a.keyEnd());
    sections.unite(QSet<QString>(b.keyBegin(), b.keyEnd()));
    for (const QString& section : sections) {
        QSet<QString> keys(a[section].keyBegin(), a[section].keyEnd());
        keys.unite(QSet<QString>(b[section].keyBegin(), b[section].keyEnd()));
        for (const QString& key : keys)
            if (a[section].value(key, "<none>") != b[section].value(key, "<none>"))
                out << section + "/" + key + ": " + a[section].value(key, "<none>") + " | "
                           + b[section].value(key, "<none>");
    }
    return out;
}

// The exact-list checks below depend on the key order that ReadSection returns.
QStringList keysOf(const QString& path, const QString& section)
{
    return TQnIniFile(path).ReadSection(section);
}

// A 600x400 manager on screen with the given number of containers, kept in items in the order they
// were added.
struct ManagerOnScreen
{
    ManagerOnScreen(int containers, int columns)
    {
        manager.resize(600, 400);
        manager.show();
        // The column count is set before any container arrives, so rows are formed as each
        // container is added.
        manager.SetColumnCount(columns);
        for (int i = 0; i < containers; ++i) {
            auto* c = new TQnContainer(&owner);
            c->setComponentCaption(QStringLiteral("К%1").arg(i));
            items.push_back(c);
            manager.AddContainer(c);
            // Events are processed after each add, so the heights recorded at the fifth container
            // are the settled ones.
            QApplication::processEvents();
            // With two columns, the fifth container (i == 4) opens the third row, so the first two
            // rows are measured at that moment.
            if (i == 4)
                heightsAtFifth = {manager.rowHeight(0), manager.rowHeight(1)};
        }
        QApplication::processEvents();
    }
    // owner is declared before manager, so the manager is destroyed before the widget that owns
    // the containers.
    QWidget owner;
    TQnLayoutManager manager;
    std::vector<TQnContainer*> items;
    std::vector<int> heightsAtFifth;
};

TEST(LayoutManager, FiveContainersInTwoColumnsMakeRowsOfTwoTwoAndOne)
{
    ManagerOnScreen m(5, 2);
    EXPECT_EQ(m.manager.rowCounts(), (std::vector<int>{2, 2, 1}));
    // When the third row opens, the first two rows take an even third of 400, which is 133 each.
    EXPECT_EQ(m.heightsAtFifth, (std::vector<int>{400 / 3, 400 / 3}));
    // The last row fills the rest: rows and the two bars make the whole height.
    EXPECT_EQ(m.manager.rowHeight(0) + m.manager.rowHeight(1) + m.manager.rowHeight(2) + 2 * 5, 400);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.manager.Containers()->Items(i), m.items[size_t(i)]);

    // The writer lives in its own block, so it is gone before keysOf reads the file.
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.ini");
    {
        TQnIniFile ini(path);
        m.manager.WriteLayout(&ini, "PAGE_0");
    }
    // Only the first two rows get a height, and only the first container of each row gets a width.
    // The last row's height and the single container of row 2 are not written.
    EXPECT_EQ(keysOf(path, "PAGE_0"), (QStringList{"HIDDEN", "RAW_0_HEIGHT", "RAW_1_HEIGHT",
                                                   "CONTAINER_0_0_WIDTH", "CONTAINER_1_0_WIDTH"}));
    // CONTAINER_1_0_WIDTH is the width of the third container.
    EXPECT_EQ(TQnIniFile(path).ReadInteger("PAGE_0", "CONTAINER_1_0_WIDTH", -1), m.items[2]->parentWidget()->width());

    // Going to three columns regroups the same five containers into rows of 3 and 2 without
    // changing their order.
    m.manager.SetColumnCount(3);
    EXPECT_EQ(m.manager.rowCounts(), (std::vector<int>{3, 2}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.manager.Containers()->Items(i), m.items[size_t(i)]);
    try {
        // A count below 1 throws EQnError, and the test then checks that the previous count of 3
        // is kept.
        m.manager.SetColumnCount(0);
        ADD_FAILURE() << "no error";
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Количество столбцов не может меньше 1");
    }
    EXPECT_EQ(m.manager.ColumnCount(), 3);
}

// Reading an empty section leaves every size out, so the rows share the page as it is later shown.
TEST(LayoutManager, SizesTheFileLeavesOutAreEvenSharesOfThePageAsShown)
{
    // Read while the page is still small, as a document's pages are on load.
    QWidget owner;
    TQnLayoutManager manager;
    manager.resize(200, 100);
    manager.SetColumnCount(1);
    for (int i = 0; i < 2; ++i)
        manager.AddContainer(new TQnContainer(&owner));
    QTemporaryDir dir;
    {
        TQnIniFile ini(dir.filePath("pages.ini"));
        manager.ReadLayout(&ini, "PAGE_0");
    }
    manager.show();
    manager.resize(600, 405);
    QApplication::processEvents();
    // Half each; the last row gives up the bar between them.
    EXPECT_EQ(manager.rowHeight(0), 405 / 2);
    EXPECT_EQ(manager.rowHeight(1), 405 - 405 / 2 - 5);
}

// A manager that is never shown writes only HIDDEN, and reading that file back gives even shares.
TEST(LayoutManager, APageMadeAndNeverShownWritesNoSizesAndOpensInEvenShares)
{
    // Made as a document is built without a window: the page has no place yet.
    QWidget owner;
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.ini");
    {
        TQnLayoutManager made;
        made.SetColumnCount(2);
        for (int i = 0; i < 4; ++i)
            made.AddContainer(new TQnContainer(&owner));
        TQnIniFile ini(path);
        made.WriteLayout(&ini, "PAGE_0");
    }
    // With no sizes on screen, no heights or widths are written at all.
    EXPECT_EQ(keysOf(path, "PAGE_0"), QStringList{"HIDDEN"});

    TQnLayoutManager opened;
    opened.SetColumnCount(2);
    std::vector<TQnContainer*> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(new TQnContainer(&owner));
        opened.AddContainer(items.back());
    }
    {
        TQnIniFile ini(path);
        opened.ReadLayout(&ini, "PAGE_0");
    }
    opened.show();
    opened.resize(605, 405);
    QApplication::processEvents();
    for (TQnContainer* c : items)
        EXPECT_NEAR(c->parentWidget()->width(), 300, 4) << "the columns share the page evenly";
    EXPECT_EQ(opened.rowHeight(0), 405 / 2);
}

TEST(LayoutManager, OneRowWritesNoHeightsAndRemovingTheLastRowsOnlyContainerDropsTheRow)
{
    // Three containers in two columns make rows of 2 and 1.
    ManagerOnScreen m(3, 2);
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.ini");
    // Removing the only container of the last row drops that row and takes the container out of
    // its cell. That leaves no parent, so the test deletes the container itself.
    m.manager.RemoveContainer(m.items[2]);
    EXPECT_EQ(m.manager.rowCounts(), (std::vector<int>{2}));
    EXPECT_EQ(m.items[2]->parentWidget(), nullptr);
    delete m.items[2];
    // After this removal only one row is left, and a single row writes no heights, just HIDDEN.
    m.manager.RemoveContainer(m.items[1]);
    {
        TQnIniFile ini(path);
        m.manager.WriteLayout(&ini, "PAGE_0");
    }
    EXPECT_EQ(keysOf(path, "PAGE_0"), QStringList{"HIDDEN"});
}

// Edit mode puts a bitmap snapshot in place of each container. Dragging one snapshot onto another
// of the same manager swaps the two containers; a snapshot of another manager and direct exchanges
// with foreign or null containers are refused.
TEST(LayoutManager, ExchangeSwapsPlacesAndRefusesStrangers)
{
    ManagerOnScreen m(3, 2);
    QWidget* firstCell = m.items[0]->parentWidget();
    m.manager.SetEditMode(true);
    TQnBitmapPanel* first = m.manager.snapshotOf(m.items[0]);
    TQnBitmapPanel* third = m.manager.snapshotOf(m.items[2]);
    ASSERT_TRUE(first && third);
    // Entering edit mode selects the first container.
    EXPECT_EQ(m.manager.Selected(), m.items[0]);
    EXPECT_TRUE(m.manager.snapshotDragOver(first, third));
    // Dropping a snapshot onto itself must leave the order unchanged.
    m.manager.snapshotDragDrop(first, first);   // onto itself: nothing
    EXPECT_EQ(m.manager.Containers()->Items(0), m.items[0]);
    m.manager.snapshotDragDrop(first, third);
    EXPECT_EQ(m.manager.Containers()->Items(0), m.items[2]);
    // The swap moves containers between the cells, so the third container now sits in the first
    // one's former cell.
    EXPECT_EQ(m.items[2]->parentWidget(), firstCell);

    QWidget otherWindow;
    // A separate manager in another window supplies a container that m.manager does not hold.
    TQnLayoutManager other(&otherWindow);
    auto* stranger = new TQnContainer(&otherWindow);
    other.AddContainer(stranger);
    other.SetEditMode(true);
    EXPECT_FALSE(m.manager.snapshotDragOver(first, other.snapshotOf(stranger)));
    const struct { TQnContainer* a; TQnContainer* b; const char* message; } refused[] = {
        {nullptr, m.items[1], "Контейнер не инициализирован"},
        {m.items[1], stranger, "Контейнер  не найден"},
    };
    // Each refused exchange must throw EQnError with exactly the listed message, and afterwards
    // the order must be as it was.
    for (const auto& r : refused) {
        try {
            m.manager.ExchangeContainers(r.a, r.b);
            ADD_FAILURE() << r.message;
        } catch (const EQnError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.message));
        }
    }
    EXPECT_EQ(m.manager.Containers()->Items(1), m.items[1]);
    m.manager.SetEditMode(false);
    // Leaving edit mode removes the snapshots and shows the containers again.
    EXPECT_EQ(m.manager.snapshotOf(m.items[0]), nullptr);
    EXPECT_TRUE(m.items[0]->isVisible());
}

// A page control on a document double, with pages of grids.
struct PagesOnDocument
{
    PagesOnDocument()
    {
        pages.SetHost(&doc);
        pages.resize(800, 600);
        pages.show();
    }
    // Builds a grid through the container factory, owned by the document double. It wires in the
    // document's scripts, SQL scripts, the source named by source (null when the name is empty),
    // the caption and the bitmaps, then calls Prepare. The grid is added both to the page's
    // manager and to the document's container list.
    TQnExtDBGrid* addGrid(QWidget* sheet, const QString& source, const QString& caption)
    {
        auto* grid = static_cast<TQnExtDBGrid*>(CreateExtContainer(&doc.owner, ekGrid));
        IQnExtContainer* face = GetExtContainer(grid);
        face->SetMetaScript(&doc.scripts);
        face->SetSQLScriptList(&doc.sqlScripts);
        face->SetMetaSource(source.isEmpty() ? nullptr : doc.source(source));
        face->SetCaption(caption);
        face->SetBitmapsBin(&doc.bin);
        face->Prepare();
        pages.ManagerOf(sheet)->AddContainer(grid);
        doc.containers.Add(grid);
        return grid;
    }
    // ui and scope are declared before doc and pages, so the scripted UI service is in place
    // before them and outlives them.
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    DocumentDouble doc;
    TQnLayoutPageControl pages;
};

// Saves three pages' worth of grids, loads the file into a fresh control and saves again; every
// key must come out with the same value.
TEST(LayoutPageControl, PagesIniSavedAndLoadedAgainGivesTheSameFile)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first/pages.ini");
    const QString second = dir.filePath("second/pages.ini");
    QDir().mkpath(dir.filePath("first"));
    QDir().mkpath(dir.filePath("second"));
    {
        PagesOnDocument p;
        QWidget* sales = p.pages.AddPage("Продажи");
        p.pages.ManagerOf(sales)->SetColumnCount(3);
        TQnExtDBGrid* goods = p.addGrid(sales, "Товары", "Склад");
        IQnExtContainer* face = GetExtContainer(goods);
        // Two offered lines are enabled, which the file records as BUTTON_COUNT=2.
        face->GetEnabledButtons()->add(TQnExtDBGrid::OfferedLines().at(0));
        face->GetEnabledButtons()->add(TQnExtDBGrid::OfferedLines().at(4));
        *face->GetEnabledScripts() = QStringList{"B"};
        *face->GetEnabledSQLScripts() = QStringList{"Очистить", "Пересчитать"};
        p.addGrid(sales, "Клиенты", "Покупатели");
        QWidget* notes = p.pages.AddPage("Заметки");
        p.addGrid(notes, QString(), "Пустая");
        // A hidden page is written as HIDDEN=1 and comes back with its tab hidden.
        p.pages.ManagerOf(notes)->SetHidden(true);
        p.pages.setCurrentIndex(0);
        QApplication::processEvents();
        p.pages.SaveToFile(first, "MAIN");
    }
    const IniMap saved = readIni(first);
    EXPECT_EQ(saved["MAIN"]["PAGE_COUNT"], "2");
    EXPECT_EQ(saved["MAIN"]["ACTIVE_PAGE_INDEX"], "0");
    EXPECT_EQ(saved["PAGE_0"]["COLUMN_COUNT"], "3");
    EXPECT_EQ(saved["PAGE_0"]["CONTAINER_COUNT"], "2");
    EXPECT_EQ(saved["PAGE_0_CONTAINER_1"]["METASOURCE_NAME"], "Клиенты");
    EXPECT_EQ(saved["PAGE_0_CONTAINER_0"]["CONTAINER_TYPE"], "Grid");
    EXPECT_EQ(saved["PAGE_0_CONTAINER_0_BUTTONS"]["BUTTON_COUNT"], "2");
    EXPECT_EQ(saved["PAGE_1"]["HIDDEN"], "1");
    // The grid made with an empty source name writes no METASOURCE_NAME at all.
    EXPECT_FALSE(saved["PAGE_1_CONTAINER_0"].contains("METASOURCE_NAME"));
    EXPECT_TRUE(saved.contains("PAGE_0_CONTAINER_0_USERSETTINGS"));

    PagesOnDocument p;
    p.pages.LoadFromFile(first, "MAIN");
    QApplication::processEvents();
    ASSERT_EQ(p.pages.count(), 2);
    EXPECT_EQ(p.pages.ActivePageIndexRead(), 0);
    EXPECT_FALSE(p.pages.isTabVisible(1));
    // Loading registers all three grids with the document, not only with their pages.
    EXPECT_EQ(p.doc.containers.Count(), 3);
    IQnExtContainer* loaded = GetExtContainer(p.pages.ManagerOf(p.pages.widget(0))->Containers()->Items(0));
    EXPECT_EQ(loaded->GetMetaSource(), p.doc.source("Товары"));
    EXPECT_EQ(loaded->GetCaption(), "Склад");
    EXPECT_EQ(loaded->GetMetaScript(), &p.doc.scripts);
    EXPECT_EQ(*loaded->GetEnabledSQLScripts(), (QStringList{"Очистить", "Пересчитать"}));
    // The active page is set again before saving, so ACTIVE_PAGE_INDEX matches the first file.
    p.pages.setCurrentIndex(0);
    p.pages.SaveToFile(second, "MAIN");
    // The failure message lists each differing key as "section/key: new | saved".
    EXPECT_TRUE(differences(readIni(second), saved).isEmpty()) << differences(readIni(second), saved).join("; ").toStdString();
}

// A visualizer binds to the first source of its caption, as a search of
// the list finds it, and to none when no source has that caption.
TEST(LayoutPageControl, LoadedVisualizersBindToTheFirstSourceOfTheirCaption)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.ini");
    {
        TQnIniFile ini(path);
        ini.WriteInteger("MAIN", "PAGE_COUNT", 1);
        ini.WriteInteger("PAGE_0", "CONTAINER_COUNT", 3);
        const QStringList names{"Товары", "Нет такого", "Клиенты"};
        for (int k = 0; k < 3; ++k) {
            ini.WriteString(QStringLiteral("PAGE_0_CONTAINER_%1").arg(k), "CONTAINER_TYPE", "Grid");
            ini.WriteString(QStringLiteral("PAGE_0_CONTAINER_%1").arg(k), "METASOURCE_NAME", names[k]);
        }
        ini.UpdateFile();
    }
    PagesOnDocument p;
    TQnMetaSource* first = p.doc.source("Товары");
    ASSERT_NE(first, nullptr);
    // The duplicate is added after the first "Товары" source, so a search from the start must
    // still find the first one.
    p.doc.sources.AddNew()->SetCaption("Товары");   // a second source of that caption
    p.pages.LoadFromFile(path, "MAIN");
    ASSERT_EQ(p.pages.count(), 1);
    TQnContainerList* loaded = p.pages.ManagerOf(p.pages.widget(0))->Containers();
    ASSERT_EQ(loaded->Count(), 3);
    EXPECT_EQ(GetExtContainer(loaded->Items(0))->GetMetaSource(), first);
    // "Нет такого" matches no source, so the loaded grid has none.
    EXPECT_EQ(GetExtContainer(loaded->Items(1))->GetMetaSource(), nullptr);
    EXPECT_EQ(GetExtContainer(loaded->Items(2))->GetMetaSource(), p.doc.source("Клиенты"));
}

TEST(LayoutPageControl, EmptyAndMissingPagesAndDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.ini");
    // The page has only a caption, so the column count and the active page fall back to their
    // defaults: 2 columns and -1.
    vesk::test::writeBytes(path, "[MAIN]\r\nPAGE_COUNT=1\r\n[PAGE_0]\r\nPAGE_CAPTION=Один\r\n");
    PagesOnDocument p;
    p.pages.LoadFromFile(path, "MAIN");
    ASSERT_EQ(p.pages.count(), 1);
    EXPECT_EQ(p.pages.ManagerOf(p.pages.widget(0))->ColumnCount(), 2);
    EXPECT_EQ(p.pages.ActivePageIndexRead(), -1);

    const QString none = dir.filePath("none.ini");
    // Loading a file that does not exist clears every page.
    p.pages.LoadFromFile(none, "MAIN");
    EXPECT_EQ(p.pages.count(), 0);
    p.pages.SaveToFile(none, "MAIN");
    // An empty control saves only the page count 0 and the active index -1.
    EXPECT_EQ(readIni(none)["MAIN"], (QMap<QString, QString>{{"PAGE_COUNT", "0"}, {"ACTIVE_PAGE_INDEX", "-1"}}));
}

// Pages are read with their tabs held back and shown at the end: the tabs of
// hidden pages stay hidden, the last shown page is the active one (the last
// page when all are hidden), and a shown control is shown again. Clearing
// many pages leaves none and the control shown.
TEST(LayoutPageControl, LoadedPagesShowTheirTabsAndTheLastShownPageIsActive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.ini");
    // Each case gives the HIDDEN value of four pages in order and the page expected to be current.
    // For "0011" pages 2 and 3 are hidden, so page 1 is active; for "1111" all are hidden, so the
    // last page, 3, is active.
    const struct
    {
        const char* hidden;   // HIDDEN of each page
        int active;
    } cases[] = {{"0000", 3}, {"0010", 3}, {"0011", 1}, {"0111", 0}, {"1000", 3}, {"1111", 3}};
    // One control is reused for every case, so each load must replace the pages of the one before.
    PagesOnDocument p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden);
        QByteArray text = "[MAIN]\r\nPAGE_COUNT=4\r\n";
        for (int i = 0; i < 4; ++i)
            text += "[PAGE_" + QByteArray::number(i) + "]\r\nPAGE_CAPTION=P" + QByteArray::number(i) + "\r\nHIDDEN="
                    + c.hidden[i] + "\r\n";
        vesk::test::writeBytes(path, text);
        p.pages.LoadFromFile(path, "MAIN");
        ASSERT_EQ(p.pages.count(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p.pages.tabText(i), QStringLiteral("P%1").arg(i));
            EXPECT_EQ(p.pages.isTabVisible(i), c.hidden[i] == '0') << i;
        }
        EXPECT_EQ(p.pages.currentIndex(), c.active);
        EXPECT_TRUE(p.pages.currentWidget()->isVisible());
        EXPECT_TRUE(p.pages.isVisible());
    }

    // Three hundred pages with nothing but a section header: none is hidden, so the last one, 299,
    // becomes active.
    QByteArray many = "[MAIN]\r\nPAGE_COUNT=300\r\n";
    for (int i = 0; i < 300; ++i)
        many += "[PAGE_" + QByteArray::number(i) + "]\r\n";
    vesk::test::writeBytes(path, many);
    p.pages.LoadFromFile(path, "MAIN");
    ASSERT_EQ(p.pages.count(), 300);
    EXPECT_EQ(p.pages.currentIndex(), 299);
    EXPECT_TRUE(p.pages.isTabVisible(150));
    // Clearing must leave the control shown, not just empty.
    p.pages.ClearPages();
    EXPECT_EQ(p.pages.count(), 0);
    EXPECT_TRUE(p.pages.isVisible());
}

TEST(LayoutPageControl, HiddenTabsShowInEditModeAndPagesMoveRound)
{
    PagesOnDocument p;
    for (const char* caption : {"Первая", "Вторая", "Третья"})
        p.pages.AddPage(QString::fromUtf8(caption));
    // Page 1 is hidden and made current, so leaving edit mode must both hide its tab and move to
    // another page.
    p.pages.ManagerOf(p.pages.widget(1))->SetHidden(true);
    p.pages.setCurrentIndex(1);
    p.pages.SetEditMode(true);
    EXPECT_TRUE(p.pages.isTabVisible(1));
    p.pages.SetEditMode(false);
    EXPECT_FALSE(p.pages.isTabVisible(1));
    EXPECT_NE(p.pages.currentIndex(), 1);

    p.pages.setCurrentIndex(2);
    // Moving the last page forward wraps it to the front, index 0. Moving it back from 0 wraps it
    // to the end, index 2.
    p.pages.MovePageForward();
    EXPECT_EQ(p.pages.tabText(0), "Третья");
    EXPECT_EQ(p.pages.currentIndex(), 0);
    p.pages.MovePageBack();
    EXPECT_EQ(p.pages.tabText(2), "Третья");
}

TEST(LayoutPageControl, ASnapshotDroppedOnAnotherTabMovesItsContainerThere)
{
    PagesOnDocument p;
    QWidget* one = p.pages.AddPage("Один");
    QWidget* two = p.pages.AddPage("Два");
    TQnExtDBGrid* grid = p.addGrid(one, "Товары", "Склад");
    p.pages.setCurrentWidget(one);
    p.pages.SetEditMode(true);
    QString moved;
    // The handler records the source tab, the target tab and the caption of the moved container.
    p.pages.OnMoveContainerToPage = [&](QObject*, QWidget* from, QWidget* to, TQnContainer* c) {
        moved = p.pages.tabText(p.pages.indexOf(from)) + ">" + p.pages.tabText(p.pages.indexOf(to)) + ":"
                + c->componentCaption();
    };
    TQnBitmapPanel* snapshot = p.pages.ManagerOf(one)->snapshotOf(grid);
    ASSERT_NE(snapshot, nullptr);
    const QPoint ownTab = p.pages.tabBar()->tabRect(0).center();
    // Dropping onto the container's own tab must not fire the handler.
    p.pages.snapshotDragEnded(snapshot, p.pages.tabBar(), ownTab);
    EXPECT_TRUE(moved.isEmpty());
    p.pages.snapshotDragEnded(snapshot, p.pages.tabBar(), p.pages.tabBar()->tabRect(1).center());
    EXPECT_EQ(moved, "Один>Два:Склад");
    // After the move the grid is the only container of the second page, and the first page is
    // empty.
    EXPECT_EQ(p.pages.ManagerOf(two)->Containers()->IndexOf(grid), 0);
    EXPECT_EQ(p.pages.ManagerOf(one)->Containers()->Count(), 0);
}

TEST(LayoutPageControl, ScreenshotsOfAPageWithTwoGridsAndOfEditMode)
{
    PagesOnDocument p;
    QWidget* page = p.pages.AddPage("Продажи");
    p.pages.AddPage("Справочники");
    for (auto [source, caption] : {std::pair{"Товары", "Товары на складе"}, std::pair{"Клиенты", "Клиенты"}}) {
        TQnExtDBGrid* grid = p.addGrid(page, QString::fromUtf8(source), QString::fromUtf8(caption));
        IQnExtContainer* face = GetExtContainer(grid);
        // Lines are counted from 1, so each one is taken at line - 1 of the offered list.
        // FormEnabledButtons is called before BuildButtons.
        for (int line : {1, 3, 4, 10, 13, 17})
            face->GetEnabledButtons()->add(TQnExtDBGrid::OfferedLines().at(line - 1));
        face->FormEnabledButtons();
        face->BuildButtons();
    }
    p.pages.setCurrentWidget(page);
    QApplication::processEvents();
    EXPECT_TRUE(vesk::test::saveScreenshot(&p.pages, "layout_page_two_grids"));
    p.pages.SetEditMode(true);
    QApplication::processEvents();
    EXPECT_TRUE(vesk::test::saveScreenshot(&p.pages, "layout_page_edit_mode"));
}

TEST(PickWindow, PicksTheKeyOfTheChosenRecordAndGivesThePageBack)
{
    PagesOnDocument p;
    QWidget* page = p.pages.AddPage("Товары");
    TQnExtDBGrid* grid = p.addGrid(page, "Товары", "Товары");
    TQnLayoutManager* manager = p.pages.ManagerOf(page);
    TfrmLayoutWindow window;
    window.SetPageControl(&p.pages);

    // A window code with no matching page returns the request as given: key 3, still chosen.
    TAskWindowRec request;
    request.WindowCode = "Нет такой";
    request.KeyField = "ID";
    request.KeyValue = "3";
    request.Chosen = true;
    TAskWindowRec answer = window.PickValue(request);
    EXPECT_EQ(answer.KeyValue, "3");
    EXPECT_TRUE(answer.Chosen);

    request.WindowCode = "Товары";
    request.DisplayField = "Name";
    int commands = -1;
    // Inside the modal dialog, the page's manager is moved into the dialog and a "Выбрать" command
    // is added last to the grid. The user moves from the located record to the next one and runs
    // the default procedure there.
    vesk::test::onNextModal([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Товары");
        EXPECT_EQ(manager->parentWidget(), dialog);
        commands = grid->bill().count();
        EXPECT_EQ(grid->bill().getItem(commands - 1)->caption, "Выбрать");
        grid->dataSet()->next();   // the user moves on from the located record
        grid->runDefaultProcedure();
    }, QDialog::Rejected);
    answer = window.PickValue(request);
    // Even though the dialog returns Rejected, the default procedure's choice gives the next
    // record's key 4 and its display value.
    EXPECT_EQ(answer.KeyValue, "4");
    EXPECT_EQ(answer.DisplayValue, "Полка");
    EXPECT_TRUE(answer.Chosen);
    // After the dialog closes, the manager is back on its page and the added command is gone.
    EXPECT_EQ(manager->parentWidget(), page);
    EXPECT_EQ(grid->bill().count(), commands - 1);

    // A dialog closed without a choice gives Chosen false and keeps the requested key 3.
    vesk::test::onNextModal(nullptr, QDialog::Rejected);
    answer = window.PickValue(request);
    EXPECT_FALSE(answer.Chosen);
    EXPECT_EQ(answer.KeyValue, "3");
}

} // namespace
