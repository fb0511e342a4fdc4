// Visualizers with every command on their tool bars, side by side on a page
// of two columns in the main window at its default size: every command has
// a button the user can see and click, or, on a chart's bar, which keeps one
// row, an entry of the bar's extension menu; at full width the bar is one
// row. The designer tree's bar keeps one row in a narrow panel.
#include "main_form_fixture.h"
#include "foundation/bill.h"
#include "foundation/ui/command_bar_one_row.h"
#include "viewer/designer_tree.h"
#include "viewer/doc_chart.h"
#include "viewer/doc_grid.h"
#include "viewer/doc_report.h"

#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

namespace {

// A grid, a chart, a cube and a report of one source, each with every
// command it offers, on a page of two columns.
void makeTwoColumnDocument(const QString& docPath)
{
    vesk::test::makeShopDatabase(QFileInfo(docPath).dir().filePath(QStringLiteral("shop.db")));
    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("SHOP"), QStringLiteral("shop.db"));
    TQnMetaSource* goods = w.MetaSourceList().AddNew();
    goods->SetCaption(QStringLiteral("Товары"));
    goods->SetDataTechnology(dtADO);
    goods->SetDataType(dtTable);
    goods->SetDataBaseName(QStringLiteral("SHOP"));
    goods->Tables().AddTable(QString(), QStringLiteral("GOODS"), QStringLiteral("T"), QStringLiteral("ID"), QString());
    goods->Fields().AddField("ID", "Код", "10", "1", "GRAPH_Y; CUBE_SUM");
    goods->Fields().AddField("NAME", "Название", "20", "1", "GRAPH_X; GRAPH_CAPTION; CUBE_DIM");

    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Две колонки"));
    const std::pair<TQnExtContainerKind, const QStringList*> kinds[] = {
        {ekGrid, &TQnExtDBGrid::OfferedLines()},
        {ekChart, &TQnExtDBChart::OfferedLines()},
        {ekCube, &TQnExtDBCube::OfferedLines()},
        {ekReport, &TQnExtDBReport::OfferedLines()},
    };
    for (const auto& [kind, lines] : kinds) {
        TQnContainer* container = CreateExtContainer(&w, kind);
        IQnExtContainer* face = GetExtContainer(container);
        face->SetMetaSource(goods);
        for (const QString& line : *lines)
            face->GetEnabledButtons()->add(line);
        w.PageControl()->ManagerOf(sheet)->AddContainer(container);
        w.ContainerList().Add(container);
    }
    w.PageControl()->ManagerOf(sheet)->SetColumnCount(2);
    w.SaveFileAs(docPath);
}

class ToolBarRows : public MainForm
{
protected:
    void TearDown() override
    {
        form.reset();
        MainForm::TearDown();
    }

    // What is wrong with the container's tool bar, one line a fault.
    static QStringList unreachable(TQnContainer* container)
    {
        QStringList faults;
        TQnCommandBar* bar = container->toolBar();
        const QString name = QString::fromLatin1(container->metaObject()->className());
        if (!container->rect().contains(bar->geometry()))
            faults << name + QStringLiteral(": the tool bar is cut by its visualizer");
        for (int i = 0; i < container->bill().count(); ++i) {
            TQnBillItem* item = container->bill().getItem(i);
            if (!item->toolButton || !item->action || !item->action->isVisible())
                continue;
            QToolButton* button = item->toolButton;
            if (!button->isVisibleTo(container))
                faults << name + QStringLiteral(": «%1» has no visible button").arg(item->caption);
            else if (CommandBarLeftOut(bar).contains(button)) {
                if (!extensionEntries(bar).contains(item->caption))
                    faults << name + QStringLiteral(": «%1» is neither on the bar nor in its menu").arg(item->caption);
            } else if (!bar->rect().contains(button->geometry()))
                faults << name + QStringLiteral(": «%1» lies outside the tool bar").arg(item->caption);
        }
        return faults;
    }

    // The commands the extension menu of a one-row bar offers now; none
    // without an extension button in sight.
    static QStringList extensionEntries(TQnCommandBar* bar)
    {
        QToolButton* extension = CommandBarExtension(bar);
        if (!extension || extension->isHidden() || !bar->rect().contains(extension->geometry()))
            return {};
        emit extension->menu()->aboutToShow();
        QStringList entries;
        for (QAction* a : extension->menu()->actions())
            if (!a->isSeparator())
                entries << a->text();
        return entries;
    }

    // The rows of visible buttons on the container's tool bar.
    static int rows(TQnContainer* container)
    {
        QSet<int> tops;
        for (QToolButton* button : container->toolBar()->findChildren<QToolButton*>())
            if (button->isVisibleTo(container))
                tops << button->y();
        return int(tops.size());
    }

    std::unique_ptr<TfrmMain> form;
};

TEST_F(ToolBarRows, EveryCommandOfAHalfWidthVisualizerHasAVisibleButton)
{
    const QString path = tmp.filePath("columns.vesk");
    makeTwoColumnDocument(path);
    form = makeForm();
    TVeskViewForm* window = openMaximized(*form, path);
    ASSERT_NE(window, nullptr);
    QTest::qWait(50);
    ASSERT_EQ(window->ContainerList().Count(), 4);

    QStringList faults;
    bool wrapped = false;
    for (int i = 0; i < window->ContainerList().Count(); ++i) {
        TQnContainer* container = window->ContainerList().Items(i);
        ASSERT_TRUE(container->isVisible());
        ASSERT_GT(container->bill().count(), 10);
        faults << unreachable(container);
        if (qobject_cast<TQnExtDBChart*>(container)) {
            // A chart keeps its height: one row, the rest in the extension menu.
            EXPECT_EQ(rows(container), 1);
            EXPECT_FALSE(CommandBarLeftOut(container->toolBar()).isEmpty()) << "the chart's place is not narrow enough";
        } else {
            wrapped = wrapped || rows(container) > 1;
        }
        // What the rows take leaves the visualizer's own area in sight.
        EXPECT_GT(container->height() - container->toolBar()->height(), container->height() / 3)
            << container->metaObject()->className();
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // Made before any window showed it, the page shares its width evenly
    // between its two columns once it shows.
    EXPECT_LE(std::abs(window->ContainerList().Items(0)->width() - window->ContainerList().Items(1)->width()), 10)
        << window->ContainerList().Items(0)->width() << " and " << window->ContainerList().Items(1)->width();
    EXPECT_TRUE(wrapped) << "no tool bar needed a second row: the page is not narrow enough to show the fault";

    // The grid's rows stay in sight below its tool bar.
    auto* grid = window->ContainerList().Items(0)->findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_GT(grid->viewport()->height(), 3 * grid->verticalHeader()->defaultSectionSize());

    // A page of one column: one row of buttons, as wide as they need.
    window->PageControl()->ManagerOf(window->PageControl()->currentWidget())->SetColumnCount(1);
    form->resize(1800, 700);
    QTest::qWait(50);
    faults.clear();
    for (int i = 0; i < window->ContainerList().Count(); ++i) {
        TQnContainer* container = window->ContainerList().Items(i);
        faults << unreachable(container);
        EXPECT_EQ(rows(container), 1) << container->metaObject()->className();
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The designer tree in a panel narrower than its buttons: one row of
// buttons above the tree, each command the row leaves out offered by the
// extension menu, which runs it as its button does.
TEST_F(ToolBarRows, TheDesignerTreeKeepsOneRowOfButtonsInANarrowPanel)
{
    form = makeForm();
    TVeskViewForm* window = openMaximized(*form, docPath);
    ASSERT_NE(window, nullptr);
    window->FindAction(QStringLiteral("actEditMode"))->trigger();
    QTest::qWait(50);
    TQnCommandBar* bar = window->DesignerTree()->ToolBar();
    auto* splitter = qobject_cast<QSplitter*>(bar->parentWidget()->parentWidget());
    ASSERT_NE(splitter, nullptr);
    splitter->setSizes({120, splitter->width() - 120});
    QTest::qWait(50);
    ASSERT_LT(bar->width(), bar->sizeHint().width());

    QSet<int> tops;
    QStringList onBar, all;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        all << action->text();
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        if (CommandBarLeftOut(bar).contains(button))
            continue;
        tops << button->y();
        onBar << action->text();
        EXPECT_TRUE(bar->rect().contains(button->geometry())) << qPrintable(action->text());
    }
    EXPECT_EQ(tops.size(), 1);
    EXPECT_EQ(bar->height(), bar->sizeHint().height());
    const QStringList inMenu = extensionEntries(bar);
    ASSERT_FALSE(inMenu.isEmpty());
    EXPECT_EQ(onBar + inMenu, all);

    // A command the row leaves out runs from the menu as from its button:
    // «Поднять» on the second source.
    TQnDesignerTree* tree = window->DesignerTree();
    tree->SelectNode(tree->FindNode(tree->Root(TQnDesignerTree::rtSources),
                                    window->MetaSourceList().FindByCaption(QStringLiteral("Остатки"))));
    QAction* up = window->FindAction(QStringLiteral("actUpNode"));
    ASSERT_TRUE(up->isEnabled());
    ASSERT_TRUE(CommandBarLeftOut(bar).contains(bar->widgetForAction(up)));
    int fired = 0;
    QObject::connect(up, &QAction::triggered, bar, [&fired] { ++fired; });
    extensionEntries(bar);
    for (QAction* entry : CommandBarExtension(bar)->menu()->actions())
        if (entry->text() == up->text())
            entry->trigger();
    EXPECT_EQ(fired, 1);
}

} // namespace
