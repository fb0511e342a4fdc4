/*
 * Exercises the designer tree of a window opened from the fixture's document. The tests check
 * captions with counts, picture indexes and grey state, which Tree-category commands each node
 * enables, and switching items on and off. They also cover deleting and regrouping transfers,
 * refresh with its expansion state, and page and visualizer nodes following changes to the layout.
 * Dialogs are answered ahead of time, through ui.answer for confirmations and onNextModal for
 * editors. Most tests are table driven: a local struct lists the node and what is expected, and
 * the loop checks each row in turn.
 */
#include "viewer/designer/designer_fixture.h"
#include "foundation/ui/command_bar_one_row.h"

#include "foundation/ui/modal_driver.h"
#include "meta/meta_script.h"
#include "foundation/ui/command_bar.h"
#include "foundation/ui/multi_string_dialog.h"
#include "viewer/container_editor.h"
#include "viewer/page_editor.h"
#include "support/ui_log_capture.h"

#include <QLineEdit>
#include <QSet>
#include <QMenu>
#include <QToolButton>

using vesk::test::DesignerTest;
using Tree = TQnDesignerTree;

namespace {

// Collects the enabled Tree-category actions, leaving out refresh so that no expected set has to
// list it. mid(3) strips the prefix, so "actEditNode" becomes "EditNode".
QSet<QString> enabledTreeActions(TVeskViewForm& form)
{
    QSet<QString> names;
    for (QAction* action : form.Actions())
        if (action->property("category").toString() == QLatin1String("Tree") && action->isEnabled() &&
            action->objectName() != QLatin1String("actTreeRefresh"))
            names.insert(action->objectName().mid(3));   // without "act"
    return names;
}

// Builds the expected set for comparison with enabledTreeActions. Being a set, the order of the
// names does not matter.
QSet<QString> setOf(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

} // namespace

TEST_F(DesignerTest, RebuildFillsEveryBranchWithCountsAndPictures)
{
    TVeskViewForm& w = open();
    // Saving first means that any modification seen afterwards can only come from the rebuild.
    w.SaveFile();
    w.RebuildTree();
    EXPECT_FALSE(w.Modified());   // rebuilding marks nothing

    struct Row
    {
        Tree::TRoot root;
        const char* caption;
        int picture;
    };
    // A root's count is its number of direct children. Передачи shows 2 for its two groups,
    // although the document holds three transfers.
    const Row roots[] = {
        {Tree::rtConnections, "Подключения (1)", 50}, {Tree::rtDatabases, "Виртуальные БД (1)", 50},
        {Tree::rtCharges, "Передачи (2)", 50},        {Tree::rtSources, "Источники (2)", 50},
        {Tree::rtLinks, "Связи (2)", 50},             {Tree::rtVariables, "Переменные (1)", 50},
        {Tree::rtSQLScripts, "SQL скрипты (2)", 50},  {Tree::rtPascalScripts, "Pascal скрипты (1)", 50},
        {Tree::rtPages, "Закладки (1)", 50},
    };
    for (const Row& row : roots) {
        EXPECT_EQ(root(row.root)->text(0), QString::fromUtf8(row.caption));
        EXPECT_EQ(root(row.root)->Picture(), row.picture) << row.caption;
    }

    TQnDesignerNode* store = child(root(Tree::rtDatabases), "Склад");
    TQnDesignerNode* load = child(root(Tree::rtCharges), "Загрузка");
    TQnDesignerNode* page = child(root(Tree::rtPages), "Главная");
    ASSERT_TRUE(store && load && page);
    EXPECT_EQ(store->text(0), QStringLiteral("Склад (2)"));
    EXPECT_EQ(load->text(0), QStringLiteral("Загрузка"));   // groups show no count
    struct Node
    {
        TQnDesignerNode* node;
        int picture;
        bool grey;
    };
    // The link is grey because both links were saved inactive. Кнопки is a child of the visualizer
    // node, not of the page.
    const Node nodes[] = {
        {child(root(Tree::rtConnections), "SHOP"), 25, false},
        {store, 22, false},
        {child(store, "REST"), 23, false},
        {child(store, "EMPTY"), 52, false},   // empty until it has records
        {load, 49, false},
        {child(load, "Копия"), 37, false},
        {child(root(Tree::rtSources), "Товары"), 24, false},
        {child(root(Tree::rtLinks), "По товару"), 51, true},
        {child(root(Tree::rtVariables), "CITY"), 1, false},
        {child(root(Tree::rtSQLScripts), "Очистка"), 45, false},
        {child(root(Tree::rtPascalScripts), "Main"), 41, false},
        {page, 6, false},
        {child(page, "Товары"), 14, false},
        {child(child(page, "Товары"), "Кнопки"), 12, false},
    };
    // ASSERT stops the test at the first missing node, because the lines after it dereference that
    // node.
    for (const Node& n : nodes) {
        ASSERT_NE(n.node, nullptr);
        EXPECT_EQ(n.node->Picture(), n.picture) << n.node->BaseText().toStdString();
        EXPECT_EQ(n.node->Grey(), n.grey) << n.node->BaseText().toStdString();
    }
    // The menus of the main form are filled by the builders.
    EXPECT_EQ(texts(chargeMenu), (QStringList{QStringLiteral("Загрузка"), QStringLiteral("Выгрузка")}));
    // The clear menu gets one entry per virtual database, so it shows only Склад.
    EXPECT_EQ(texts(clearMenu), QStringList{QStringLiteral("Склад")});

    // Leaving designer mode disables the tree and its commands.
    select(child(root(Tree::rtSources), "Товары"));
    // A node is selected first, so switching modes off has to disable commands that were actually
    // enabled.
    w.SetEditMode(false);
    EXPECT_FALSE(tree().Tree()->isEnabled());
    EXPECT_TRUE(enabledTreeActions(w).isEmpty());
}

TEST_F(DesignerTest, CommandsFollowTheSelectedNode)
{
    TVeskViewForm& w = open();
    TQnDesignerNode* store = child(root(Tree::rtDatabases), "Склад");
    TQnDesignerNode* page = child(root(Tree::rtPages), "Главная");
    struct Case
    {
        TQnDesignerNode* node;
        QSet<QString> enabled;
    };
    // The Up/Down rows follow each item's position among its siblings. REST is the first of two
    // tables, so it gets only Down, and EMPTY, the last, gets only Up. In the same way, Товары
    // (the first source) gets Down and По складу (the second link) gets Up. CITY enables nothing,
    // while its root allows EditNode.
    const Case cases[] = {
        {root(Tree::rtConnections), setOf({"EditNode", "AddInnerNode"})},
        {root(Tree::rtVariables), setOf({"EditNode"})},
        {root(Tree::rtSources), setOf({"AddInnerNode"})},
        {child(root(Tree::rtConnections), "SHOP"),
         setOf({"AddNode", "AddMaketNode", "EditNode", "DeleteNode", "SetActive", "CreateTableSources"})},
        {store, setOf({"EditNode", "DeleteNode", "AddInnerNode", "AddNode", "SetActive", "CreateTableSources"})},
        {child(store, "REST"), setOf({"EditNode", "DeleteNode", "AddNode", "PreviewNode", "DownNode"})},
        {child(store, "EMPTY"), setOf({"EditNode", "DeleteNode", "AddNode", "PreviewNode", "UpNode"})},
        {child(child(root(Tree::rtCharges), "Выгрузка"), "Отчёт"),
         setOf({"AddNode", "EditNode", "DeleteNode", "PreviewNode", "SetActive", "Execute"})},
        {child(root(Tree::rtSources), "Товары"),
         setOf({"PreviewNode", "EditNode", "AddNode", "AddMaketNode", "DeleteNode", "SetActive", "DownNode"})},
        {child(root(Tree::rtLinks), "По складу"), setOf({"AddNode", "EditNode", "DeleteNode", "SetActive", "UpNode"})},
        // With one page only, Up and Down stay off.
        {page, setOf({"AddNode", "AddInnerNode", "EditNode", "DeleteNode"})},
        {child(page, "Остатки"), setOf({"AddNode", "EditNode", "DeleteNode"})},
        {child(child(page, "Остатки"), "SQL скрипты"), setOf({"EditNode"})},
        {child(root(Tree::rtPascalScripts), "Main"), setOf({"AddNode", "EditNode", "DeleteNode"})},
        {child(root(Tree::rtSQLScripts), "Пересчёт"), setOf({"AddNode", "EditNode", "DeleteNode"})},
        {child(root(Tree::rtVariables), "CITY"), setOf({})},
    };
    for (const Case& c : cases) {
        select(c.node);
        EXPECT_EQ(enabledTreeActions(w), c.enabled) << c.node->BaseText().toStdString();
        // Commands shown in the tool bar are those enabled.
        for (const char* shown : {"actPreviewNode", "actSetActive", "actExecute", "actCreateTableSources"}) {
            QAction* action = w.FindAction(QString::fromLatin1(shown));
            EXPECT_EQ(action->isVisible(), action->isEnabled()) << shown;
        }
    }

    // A selected visualizer becomes the selected one of its page; the
    // visualizer commands need a visualizer on the active page.
    select(child(page, "Остатки"));
    EXPECT_TRUE(w.FindAction(QStringLiteral("actAddControl"))->isEnabled());
    EXPECT_TRUE(w.FindAction(QStringLiteral("actDeleteControl"))->isEnabled());
    IQnExtContainer* selected = GetExtContainer(w.PageControl()->ActiveManager()->Selected());
    ASSERT_NE(selected, nullptr);
    // The check relies on the selected node's caption matching the caption that buildDocument gave
    // the grid.
    EXPECT_EQ(selected->GetCaption(), QStringLiteral("Остатки"));
}

TEST_F(DesignerTest, SwitchingOnAndOffRedrawsWithoutRebuilding)
{
    TVeskViewForm& w = open();
    TQnDesignerNode* shop = child(root(Tree::rtConnections), "SHOP");
    TQnDesignerNode* link = child(root(Tree::rtLinks), "По товару");
    TQnDesignerNode* source = child(root(Tree::rtSources), "Остатки");
    TQnDesignerNode* charge = child(child(root(Tree::rtCharges), "Загрузка"), "Архив");
    TQnDesignerNode* store = child(root(Tree::rtDatabases), "Склад");
    struct Case
    {
        TQnDesignerNode* node;
        int offPicture;   // after the first switch
        int onPicture;    // after the second
        bool greyFirst;
    };
    // Each row gives the picture after the first and the second toggle. The link starts inactive,
    // so its first switch turns it on and takes away the grey. Every other item starts active, so
    // its first switch greys it.
    const Case cases[] = {
        {shop, 46, 25, true}, {link, 26, 51, false}, {source, 48, 24, true}, {charge, 38, 37, true},
        {store, 31, 22, true},
    };
    for (const Case& c : cases) {
        select(c.node);
        trigger("actSetActive");
        EXPECT_EQ(c.node->Picture(), c.offPicture) << c.node->BaseText().toStdString();
        EXPECT_EQ(c.node->Grey(), c.greyFirst);
        // Comparing pointers shows that the node object survived the toggle, which it would not if
        // the branch had been rebuilt.
        EXPECT_EQ(tree().Selected(), c.node);   // the same node: nothing was rebuilt
        trigger("actSetActive");
        EXPECT_EQ(c.node->Picture(), c.onPicture);
        EXPECT_EQ(c.node->Grey(), !c.greyFirst);
    }
    // After two toggles SHOP is active again, yet the document still counts as modified.
    EXPECT_TRUE(w.Modified());
    EXPECT_TRUE(w.ConnectionList().FindConnection(QStringLiteral("SHOP"))->active());
}

TEST_F(DesignerTest, EmptyTableShowsItsPictureUntilItHasRecords)
{
    TVeskViewForm& w = open();
    TQnDesignerNode* empty = child(child(root(Tree::rtDatabases), "Склад"), "EMPTY");
    EXPECT_EQ(empty->Picture(), 52);
    // The record is appended straight to the table. The tree only shows it after Redraw, which
    // updates the same node in place.
    w.CDSSession()->FindDatabase(QStringLiteral("Склад"))->FindTable(QStringLiteral("EMPTY"))->appendRecord({7});
    tree().Redraw();
    EXPECT_EQ(empty->Picture(), 23);
}

TEST_F(DesignerTest, DeletingTheLastTransferOfAGroupTakesTheGroupAway)
{
    TVeskViewForm& w = open();
    TQnDesignerNode* unload = child(root(Tree::rtCharges), "Выгрузка");
    select(child(unload, "Отчёт"));
    // The confirmation answer is queued before the delete is triggered, because the delete asks
    // first.
    ui.answer(mrOk);
    trigger("actDeleteNode");
    EXPECT_EQ(child(root(Tree::rtCharges), "Выгрузка"), nullptr);
    EXPECT_EQ(texts(chargeMenu), QStringList{QStringLiteral("Загрузка")});
    // The count falls from 2 to 1 because the emptied group node is removed together with its
    // transfer.
    EXPECT_EQ(root(Tree::rtCharges)->text(0), QStringLiteral("Передачи (1)"));
    EXPECT_EQ(w.ChargeList().Groups(), QStringList{QStringLiteral("Загрузка")});

    // A group with a transfer left keeps its node.
    TQnDesignerNode* load = child(root(Tree::rtCharges), "Загрузка");
    select(child(load, "Копия"));
    ui.answer(mrOk);
    trigger("actDeleteNode");
    // The pointer comparison proves that the group node was kept, not rebuilt. Загрузка had Копия
    // and Архив, so one child is left.
    EXPECT_EQ(child(root(Tree::rtCharges), "Загрузка"), load);
    EXPECT_EQ(load->childCount(), 1);
    EXPECT_TRUE(w.Modified());
}

TEST_F(DesignerTest, ChangingATransferGroupMovesItsNode)
{
    TVeskViewForm& w = open();
    QString newGroup;
    // The hook stands in for the transfer's edit dialog. It sets the new group on the copy it is
    // given and returns true, as though the dialog had been accepted.
    TQnDBCharge::SetEditor([&](TQnDBCharge& copy) {
        copy.SetYoke(newGroup);
        return true;
    });
    vesk::test::HookReset reset{[] { TQnDBCharge::SetEditor(nullptr); }};

    struct Case
    {
        const char* from;
        const char* charge;
        const char* to;
        QStringList groupNodes;   // under "Передачи" afterwards
    };
    // The cases run in order and depend on each other. The second moves Отчёт out of the group
    // that the first one created, so Ежедневно empties and goes away. New group nodes are appended
    // after the existing ones.
    const Case cases[] = {
        // into a new group: made with its menu item
        {"Выгрузка", "Отчёт", "Ежедневно", {"Загрузка", "Ежедневно"}},
        // into an existing group: the emptied one goes
        {"Ежедневно", "Отчёт", "Загрузка", {"Загрузка"}},
    };
    for (const Case& c : cases) {
        newGroup = QString::fromUtf8(c.to);
        select(child(child(root(Tree::rtCharges), c.from), c.charge));
        trigger("actEditNode");
        QStringList groups;
        for (int i = 0; i < root(Tree::rtCharges)->childCount(); ++i)
            groups << root(Tree::rtCharges)->Child(i)->BaseText();
        EXPECT_EQ(groups, c.groupNodes) << c.to;
        TQnDesignerNode* moved = child(child(root(Tree::rtCharges), c.to), c.charge);
        ASSERT_NE(moved, nullptr);
        // After the move, the selection follows the transfer to its node under the new group.
        EXPECT_EQ(tree().Selected(), moved);
        EXPECT_EQ(texts(chargeMenu), c.groupNodes) << c.to;
    }
    // Загрузка ends up holding Копия, Архив and Отчёт.
    EXPECT_EQ(child(root(Tree::rtCharges), "Загрузка")->childCount(), 3);
    EXPECT_TRUE(w.Modified());
}

TEST_F(DesignerTest, ChargeGroupRemovedTakesNodeAndMenuItem)
{
    TVeskViewForm& w = open();
    // The lower-case call shows that matching is on the exact caption: the node survives it.
    w.ChargeGroupRemoved(&w.ChargeList(), QStringLiteral("выгрузка"));   // exact caption only
    EXPECT_NE(child(root(Tree::rtCharges), "Выгрузка"), nullptr);
    w.ChargeGroupRemoved(&w.ChargeList(), QStringLiteral("Выгрузка"));
    EXPECT_EQ(child(root(Tree::rtCharges), "Выгрузка"), nullptr);
    EXPECT_EQ(texts(chargeMenu), QStringList{QStringLiteral("Загрузка")});
}

TEST_F(DesignerTest, RefreshRebuildsTheBranchAndExpandsItAgain)
{
    TVeskViewForm& w = open();
    TQnDesignerNode* charges = root(Tree::rtCharges);
    // Only the root and Загрузка are expanded, so the check after refresh can tell restored state
    // from a default one.
    charges->setExpanded(true);
    child(charges, "Загрузка")->setExpanded(true);
    // A transfer added behind the tree's back appears on F5.
    addCharge(w, w.MetaSourceList().GetItem(0), "Новая", "Загрузка");
    select(charges);
    trigger("actTreeRefresh");
    TQnDesignerNode* load = child(charges, "Загрузка");
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(charges->isExpanded());
    EXPECT_TRUE(load->isExpanded());
    // Копия, Архив and the new transfer make three children.
    EXPECT_EQ(load->childCount(), 3);
    EXPECT_FALSE(child(charges, "Выгрузка")->isExpanded());
}

TEST_F(DesignerTest, ScreenshotOfTheDesigner)
{
    TVeskViewForm& w = open();
    w.resize(900, 560);
    w.show();
    tree().Tree()->expandAll();
    select(child(child(root(Tree::rtDatabases), "Склад"), "EMPTY"));
    // Pending events are processed so that the shown, expanded window is laid out and painted
    // before it is captured.
    QCoreApplication::processEvents();
    EXPECT_TRUE(vesk::test::saveScreenshot(&w, QStringLiteral("designer_tree")));
}

TEST_F(DesignerTest, PageAndVisualizerNodesFollowTheLayout)
{
    TVeskViewForm& w = open();
    TQnLayoutPageControl* pages = w.PageControl();
    QWidget* main = pages->widget(0);
    // The page is added to the page control directly, so BuildPages is called to bring the branch
    // up to date.
    QWidget* totals = pages->AddPage(QStringLiteral("Итоги"));
    tree().BuildPages();
    TQnDesignerNode* pagesRoot = root(Tree::rtPages);
    EXPECT_EQ(pagesRoot->text(0), QStringLiteral("Закладки (2)"));

    auto pageOrder = [&] {
        QStringList order;
        for (int i = 0; i < pagesRoot->childCount(); ++i)
            order << pagesRoot->Child(i)->BaseText();
        return order;
    };
    // Up on the first page goes round to the last place; the node follows.
    const QStringList mainFirst{QStringLiteral("Главная"), QStringLiteral("Итоги")};
    const QStringList totalsFirst{QStringLiteral("Итоги"), QStringLiteral("Главная")};
    struct Step
    {
        const char* page;
        const char* action;
        QStringList order;
    };
    // Итоги starts second. Up moves it first, and a second Up on the first page wraps it to the
    // end. Down on the last page then wraps it back to first. Each step must keep the tab order
    // and the node order in step.
    const Step steps[] = {
        {"Итоги", "actUpNode", totalsFirst},
        {"Итоги", "actUpNode", mainFirst},
        {"Итоги", "actDownNode", totalsFirst},
    };
    for (const Step& s : steps) {
        select(child(pagesRoot, s.page));
        EXPECT_TRUE(w.FindAction(QString::fromLatin1(s.action))->isEnabled());
        trigger(s.action);
        EXPECT_EQ(pageOrder(), s.order);
        EXPECT_EQ(pages->tabText(0), s.order.first());
        // The node is looked up again by caption, which checks that the selection stayed on the
        // moved page's node.
        EXPECT_EQ(tree().Selected(), child(pagesRoot, s.page));
    }
    EXPECT_EQ(pages->indexOf(totals), 0);

    // Selecting a page node makes it the active page.
    select(child(pagesRoot, "Главная"));
    EXPECT_EQ(pages->currentWidget(), main);
    EXPECT_TRUE(w.FindAction(QStringLiteral("actTuneSource"))->isEnabled());
    select(child(pagesRoot, "Итоги"));
    EXPECT_TRUE(w.FindAction(QStringLiteral("actAddControl"))->isEnabled());
    // Add is allowed on any page, but tuning a source needs a visualizer on the active page, and
    // Итоги has none.
    EXPECT_FALSE(w.FindAction(QStringLiteral("actTuneSource"))->isEnabled());   // no visualizer there

    // A visualizer on another page: its page becomes active, the visualizer
    // its page's selected one, and its node stays selected.
    TQnDesignerNode* rest = child(child(pagesRoot, "Главная"), "Остатки");
    select(rest);
    EXPECT_EQ(pages->currentWidget(), main);
    EXPECT_EQ(tree().Selected(), rest);
    EXPECT_EQ(pages->ActiveManager()->Selected(), rest->Object());

    // Two visualizers exchanged on their page: the nodes trade places.
    TQnLayoutManager* manager = pages->ManagerOf(main);
    TQnContainer* first = manager->Containers()->Items(0);
    TQnContainer* second = manager->Containers()->Items(1);
    // The layout is changed directly, not through the tree, and the nodes must reorder to match
    // the manager's list.
    manager->ExchangeContainers(first, second);
    TQnDesignerNode* mainNode = child(pagesRoot, "Главная");
    EXPECT_EQ(mainNode->Child(0)->Object(), manager->Containers()->Items(0));
    EXPECT_EQ(mainNode->Child(1)->Object(), manager->Containers()->Items(1));

    // A visualizer moved to another page: its node moves along.
    pages->OnMoveContainerToPage(pages, main, totals, first);
    EXPECT_EQ(mainNode->childCount(), 1);
    TQnDesignerNode* moved = child(pagesRoot, "Итоги")->Child(0);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Object(), first);
    EXPECT_EQ(moved->childCount(), 3);
}

TEST_F(DesignerTest, PagesAndVisualizersAddedThroughTheTree)
{
    using vesk::test::onNextModal;
    TVeskViewForm& w = open();
    TQnDesignerNode* pagesRoot = root(Tree::rtPages);

    select(pagesRoot);
    // onNextModal prepares the next modal dialog. It fills in the caption and closes the dialog
    // with the given result, so the add goes through without user input.
    onNextModal([](QDialog* d) { static_cast<TfrmPageEditor*>(d)->edtPageCaption->setText(QStringLiteral("Итоги")); },
                QDialog::Accepted);
    trigger("actAddInnerNode");
    TQnDesignerNode* page = tree().Selected();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->BaseText(), QStringLiteral("Итоги"));
    EXPECT_EQ(pagesRoot->text(0), QStringLiteral("Закладки (2)"));
    EXPECT_TRUE(w.FindAction(QStringLiteral("actAddControl"))->isEnabled());
    // A newly added page holds no visualizer yet, so there is nothing to delete.
    EXPECT_FALSE(w.FindAction(QStringLiteral("actDeleteControl"))->isEnabled());

    onNextModal([](QDialog* d) { static_cast<TfrmContainerEditor*>(d)->edtCaption->setText(QStringLiteral("Сводка")); },
                QDialog::Accepted);
    trigger("actAddInnerNode");
    TQnDesignerNode* visualizer = tree().Selected();
    ASSERT_NE(visualizer, nullptr);
    EXPECT_EQ(visualizer->ParentNode(), page);
    EXPECT_EQ(visualizer->BaseText(), QStringLiteral("Сводка"));
    EXPECT_EQ(visualizer->Picture(), 14);
    // A new visualizer gets the same picture as the fixture's grids and the same three subnodes.
    EXPECT_EQ(visualizer->childCount(), 3);
    EXPECT_TRUE(w.FindAction(QStringLiteral("actDeleteControl"))->isEnabled());

    // Another kind: a new visualizer takes the old one's place and node.
    QObject* grid = visualizer->Object();
    // Changing the kind to chart replaces the visualizer object. The node is kept, but it now
    // points at the new object, which is also the selected one on the page.
    onNextModal([](QDialog* d) { static_cast<TfrmContainerEditor*>(d)->SetKind(ekChart); }, QDialog::Accepted);
    trigger("actEditNode");
    EXPECT_EQ(tree().Selected(), visualizer);
    EXPECT_NE(visualizer->Object(), grid);
    EXPECT_EQ(visualizer->Object(), w.PageControl()->ActiveManager()->Selected());
    EXPECT_EQ(visualizer->Picture(), 15);

    // Deleting a visualizer expects mrOk, while deleting a page below expects mrYes.
    ui.answer(mrOk);
    trigger("actDeleteControl");
    EXPECT_EQ(page->childCount(), 0);
    EXPECT_FALSE(w.FindAction(QStringLiteral("actDeleteControl"))->isEnabled());

    select(page);
    ui.answer(mrYes);
    trigger("actDeleteNode");
    EXPECT_EQ(child(pagesRoot, "Итоги"), nullptr);
    EXPECT_EQ(pagesRoot->text(0), QStringLiteral("Закладки (1)"));
    // The page control and the root count both return to the single page.
    EXPECT_EQ(w.PageControl()->count(), 1);
}

TEST_F(DesignerTest, EnteringAndLeavingDesignerModeMarksNothing)
{
    // The window is made without open(), so no menus are set. It is shown, and events are
    // processed after each switch so that deferred work also gets a chance to mark the document.
    form = std::make_unique<TVeskViewForm>();
    form->OpenFile(docPath);
    form->show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(form->Modified());
    form->SetEditMode(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->Modified());
    form->SetEditMode(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->Modified());
}

TEST_F(DesignerTest, AVisualizersButtonsAndScriptsAreChosenFromItsNodes)
{
    using vesk::test::onNextModal;
    TVeskViewForm& w = open();
    TQnDesignerNode* grid = child(child(root(Tree::rtPages), "Главная"), "Остатки");
    ASSERT_NE(grid, nullptr);
    // The grid's interface is kept so the chosen buttons and scripts can be read back after the
    // dialogs close.
    IQnExtContainer* face = GetExtContainer(qobject_cast<TQnContainer*>(grid->Object()));
    ASSERT_NE(face, nullptr);
    struct Case
    {
        const char* node;
        const char* caption;
    };
    for (const Case& c : {Case{"Кнопки", "Настройка кнопок"}, Case{"Pascal скрипты", "Настройка скриптов"},
                          Case{"SQL скрипты", "Настройка скриптов"}}) {
        select(child(grid, c.node));
        QString caption;
        onNextModal(
            [&](QDialog* d) {
                caption = d->windowTitle();
                // The cast assumes that each of these nodes opens a multi-string dialog. Moving
                // every item to the right chooses them all.
                auto* dialog = static_cast<TQnMultiStringDialog*>(d);
                dialog->moveAllRight();
            },
            QDialog::Accepted);
        trigger("actEditNode");
        EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.node;
    }
    // Choosing everything from both script nodes enables the document's one Pascal script and both
    // SQL scripts.
    EXPECT_EQ(*face->GetEnabledScripts(), QStringList{QStringLiteral("Main")});
    EXPECT_EQ(*face->GetEnabledSQLScripts(), (QStringList{QStringLiteral("Очистка"), QStringLiteral("Пересчёт")}));
    EXPECT_TRUE(w.Modified());
}

// At the panel's default width every command a node offers can be clicked:
// on the tool bar's one row, or in its extension menu.
TEST_F(DesignerTest, EveryToolBarCommandIsReachableAtTheDefaultWidth)
{
    TVeskViewForm& w = open();
    w.show();
    TQnCommandBar* bar = tree().ToolBar();
    // These nodes are the ones that enable the most commands in the cases above, so they fill the
    // tool bar the most.
    for (TQnDesignerNode* node : {child(child(root(Tree::rtCharges), "Выгрузка"), "Отчёт"),
                                  child(root(Tree::rtConnections), "SHOP"), child(root(Tree::rtSources), "Товары")}) {
        select(node);
        QCoreApplication::processEvents();
        const QRect shown = bar->rect();
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            QToolButton* button = nullptr;
            // Each action is matched to the tool button that carries it as its default action. A
            // visible button must either fit inside the bar or be left out of the row and listed
            // in the extension menu.
            for (QToolButton* b : bar->findChildren<QToolButton*>())
                if (b->defaultAction() == action)
                    button = b;
            ASSERT_NE(button, nullptr) << action->objectName().toStdString();
            EXPECT_EQ(button->isVisible(), action->isVisible()) << action->objectName().toStdString();
            if (!action->isVisible())
                continue;
            if (CommandBarLeftOut(bar).contains(button)) {
                QToolButton* extension = CommandBarExtension(bar);
                ASSERT_NE(extension, nullptr);
                EXPECT_TRUE(shown.contains(extension->geometry())) << action->objectName().toStdString();
                // aboutToShow is emitted by hand so that the extension menu fills its entries, as
                // it would when opened, before they are read.
                emit extension->menu()->aboutToShow();
                QStringList entries;
                for (QAction* entry : extension->menu()->actions())
                    entries << entry->text();
                EXPECT_TRUE(entries.contains(action->text())) << action->objectName().toStdString();
            } else {
                EXPECT_TRUE(shown.contains(button->geometry())) << action->objectName().toStdString();
            }
        }
    }
}
