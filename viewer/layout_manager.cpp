/*
 * Arranges containers in a grid: a vertical splitter of rows, each row a horizontal splitter of
 * cells, each cell a stacked layout holding one container and, in edit mode, a snapshot panel over
 * it. A new container joins the row given by the count already listed divided by the column count,
 * and changing the column count removes all containers and adds them again. Sizes come from even
 * shares, from the user's drags, or from a layout read from an ini section. While m_followStored
 * holds, the stored sizes are reapplied on show and resize and written back unchanged; any add,
 * remove or drag drops them. Edit mode disables the splitter handles and lets snapshots be
 * selected and dropped on each other to exchange their containers.
 */
#include "viewer/layout_manager.h"

#include "foundation/ini_file.h"
#include "foundation/ui/container.h"
#include "platform/core/error.h"
#include "viewer/bitmap_panel.h"

#include <algorithm>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <numeric>
#include <utility>

namespace {

// Used both as the handle width and in the size arithmetic, so that the parts plus their bars add
// up to the total.
constexpr int kBar = 5;   // the bar between rows and between containers
// A stored value meaning "no size given"; it is never written to the file.
constexpr int kEvenShare = -1;   // a size the layout file leaves to an even share

QSplitter* makeSplitter(Qt::Orientation orientation)
{
    auto* splitter = new QSplitter(orientation);
    splitter->setHandleWidth(kBar);
    // A drag cannot shrink a row or cell to nothing.
    splitter->setChildrenCollapsible(false);
    splitter->setFrameStyle(QFrame::NoFrame);
    return splitter;
}

// Sizes of n parts of total with bars between: every part but the last
// total / n, the last what is left.
QList<int> evenSizes(int total, int n)
{
    // n of zero or less gives an empty list.
    QList<int> sizes;
    if (n <= 0)
        return sizes;
    const int part = total / n;
    for (int i = 0; i < n - 1; ++i)
        sizes << part;
    // Example: total 400 and n 3 give part 133, so the sizes are 133, 133 and 400 - 266 - 10 =
    // 124; the last is clamped at 0.
    sizes << qMax(0, total - (n - 1) * part - kBar * (n - 1));
    return sizes;
}

// Keeps the sizes of every part but the last; the last takes the rest.
void fillWithLast(QSplitter* splitter, int total)
{
    QList<int> sizes = splitter->sizes();
    if (sizes.isEmpty())
        return;
    const int others = std::accumulate(sizes.begin(), sizes.end() - 1, 0);
    // Example: sizes {100, 150, 50} and total 400 give others = 250, so the last becomes 400 - 250
    // - 10 = 140.
    sizes.last() = qMax(0, total - others - kBar * int(sizes.size() - 1));
    splitter->setSizes(sizes);
}

// Parts keep their size when the splitter is resized; the last one takes the change.
void lastTakesTheRest(QSplitter* splitter)
{
    for (int i = 0; i < splitter->count(); ++i)
        splitter->setStretchFactor(i, i == splitter->count() - 1 ? 1 : 0);
}

void enableHandles(QSplitter* splitter, bool on)
{
    for (int i = 0; i < splitter->count(); ++i)
        if (QSplitterHandle* handle = splitter->handle(i))
            handle->setEnabled(on);
}

} // namespace

TQnLayoutManager::TQnLayoutManager(QWidget* parent) : QFrame(parent), m_containers(this, false)
{
    setFrameStyle(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Shown instead of the rows while no container is listed; updateEmptyText switches between the
    // two.
    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_emptyLabel);
    m_rowsPanel = makeSplitter(Qt::Vertical);
    // Drags between rows drop the stored layout and raise OnChange.
    connect(m_rowsPanel, &QSplitter::splitterMoved, this, [this] { dividerDragged(); });
    layout->addWidget(m_rowsPanel);
    updateEmptyText();
}

TQnLayoutManager::~TQnLayoutManager()
{
    // Containers die with their rows; they must not call back into this manager.
    for (int i = 0; i < m_containers.Count(); ++i)
        m_containers.Items(i)->setOnModified(nullptr);
}

void TQnLayoutManager::setEmptyText(const QString& text)
{
    m_emptyLabel->setText(text);
}

void TQnLayoutManager::updateEmptyText()
{
    const bool empty = m_containers.Count() == 0;
    m_emptyLabel->setVisible(empty);
    m_rowsPanel->setVisible(!empty);
}

int TQnLayoutManager::managerHeight() const
{
    // The height inside the frame; it is the total that row heights are shared from.
    return contentsRect().height();
}

void TQnLayoutManager::change()
{
    // A no-op while no handler is set.
    if (OnChange)
        OnChange(this);
}

void TQnLayoutManager::dividerDragged()
{
    // Only the user's drag moves a splitter so: the layout's own sizing sets
    // sizes, which tells nobody.
    dropStoredLayout();
    change();
}

bool TQnLayoutManager::AddContainer(TQnContainer* container)
{
    // Any add drops the stored layout; before the first show, shareEvenlyUntilShown below puts
    // even shares in its place.
    dropStoredLayout();
    // Computed before the container is listed: with 2 columns and 3 containers already listed, the
    // new one goes to row 3 / 2 = 1.
    const int rowIndex = m_containers.Count() / m_columnCount;
    m_containers.Add(container);
    updateEmptyText();

    // A row splitter is made only when the index passes the last row; then every row height is
    // reset to an even share, which discards earlier drags.
    if (int(m_rows.size()) < rowIndex + 1) {
        QSplitter* panel = makeSplitter(Qt::Horizontal);
        connect(panel, &QSplitter::splitterMoved, this, [this] { dividerDragged(); });
        m_rowsPanel->addWidget(panel);
        m_rows.push_back({panel, 0});
        lastTakesTheRest(m_rowsPanel);
        m_rowsPanel->setSizes(evenSizes(managerHeight(), int(m_rows.size())));
    }
    Row& row = m_rows[size_t(rowIndex)];

    // A change inside the container raises OnChange; RemoveContainer and the destructor clear this
    // callback.
    container->setOnModified([this](QObject*) { change(); });
    container->setFrameStyle(QFrame::NoFrame);

    // A cell holds the container and, in edit mode, its snapshot over it.
    auto* cell = new QWidget;
    // Only the current widget of the stack shows; the container is added first, so it is current
    // until a snapshot is put over it.
    auto* cellLayout = new QStackedLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->addWidget(container);
    container->show();
    row.panel->addWidget(cell);
    lastTakesTheRest(row.panel);
    ++row.count;
    // Every cell width in the row is reset to an even share when a container joins.
    row.panel->setSizes(evenSizes(contentsRect().width(), row.count));

    if (m_editMode) {
        // In edit mode the snapshots are rebuilt by leaving and entering again, so the new
        // container gets one too.
        leaveEditMode();
        enterEditMode();
    }
    shareEvenlyUntilShown();
    change();
    return true;
}

void TQnLayoutManager::detach(TQnContainer* container)
{
    // Looked up before reparenting, since cellOf finds the cell through the container's parent.
    QWidget* cell = cellOf(container);
    if (TQnBitmapPanel* snapshot = m_snapshots.take(container)) {
        snapshot->hide();
        snapshot->deleteLater();
    }
    container->hide();
    // The container is taken out of its cell but not deleted.
    container->setParent(nullptr);
    if (cell) {
        // Later: a snapshot in the cell may be handling the event that got here.
        cell->hide();
        cell->setParent(nullptr);
        cell->deleteLater();
    }
}

bool TQnLayoutManager::RemoveContainer(TQnContainer* container)
{
    // A null or unlisted container changes nothing.
    if (!container || m_containers.IndexOf(container) < 0)
        return false;
    dropStoredLayout();
    container->setOnModified(nullptr);
    QWidget* cell = cellOf(container);
    m_containers.Remove(container);
    if (m_selected == container)
        m_selected = nullptr;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        Row& row = m_rows[r];
        // Only the row whose splitter holds the cell is changed; without a cell, no row matches.
        if (!cell || row.panel->indexOf(cell) < 0)
            continue;
        detach(container);
        --row.count;
        if (row.count > 0) {
            lastTakesTheRest(row.panel);
            // The remaining cells keep their widths, and the last one takes the freed width.
            fillWithLast(row.panel, contentsRect().width());
        } else {
            QSplitter* panel = row.panel;
            // An emptied row's splitter is removed from the list and deleted later.
            m_rows.erase(m_rows.begin() + qsizetype(r));
            panel->hide();
            panel->setParent(nullptr);
            panel->deleteLater();
            lastTakesTheRest(m_rowsPanel);
            // The last remaining row takes the freed height only when the removed row was not the
            // first.
            if (r > 0)
                fillWithLast(m_rowsPanel, managerHeight());
        }
        break;
    }
    // A listed container found on no row is still detached from whatever parent it had.
    if (!cell)   // listed but on no row
        detach(container);
    updateEmptyText();
    shareEvenlyUntilShown();
    // The snapshots are rebuilt for the containers that are left.
    if (m_editMode) {
        leaveEditMode();
        enterEditMode();
    }
    change();
    return false;
}

void TQnLayoutManager::ExchangeContainers(TQnContainer* container1, TQnContainer* container2)
{
    // The list checks both first, so a refused exchange changes nothing.
    m_containers.Exchange(container1, container2);
    QWidget* cell1 = cellOf(container1);
    QWidget* cell2 = cellOf(container2);
    auto moveInto = [this](TQnContainer* container, QWidget* cell) {
        // Adding the container to the other cell's stack takes it out of its old cell; its
        // snapshot moves the same way and stays current over it.
        auto* stack = static_cast<QStackedLayout*>(cell->layout());
        stack->addWidget(container);
        stack->setCurrentWidget(container);
        if (TQnBitmapPanel* snapshot = m_snapshots.value(container)) {
            stack->addWidget(snapshot);
            stack->setCurrentWidget(snapshot);
        }
    };
    // The cells are swapped only when both containers have one; the list has been exchanged in any
    // case.
    if (cell1 && cell2) {
        moveInto(container1, cell2);
        moveInto(container2, cell1);
    }
    // Each snapshot is rendered again so that it shows the container it now covers.
    RefreshSnapshots();
    if (OnExchangeContainer)
        OnExchangeContainer(this, container1, container2);
    change();
}

void TQnLayoutManager::SetColumnCount(int count)
{
    // A count below 1 throws before anything changes.
    if (count < 1)
        throw EQnError(QStringLiteral("Количество столбцов не может меньше 1"));
    if (count == m_columnCount)
        return;
    m_columnCount = count;
    // A copy is needed because removing empties m_containers; adding them back in the same order
    // refills the new grid, so 5 containers with 2 columns give rows of 2, 2 and 1.
    TQnContainerList copy;
    copy.Assign(m_containers);
    while (m_containers.Count() > 0)
        RemoveContainer(m_containers.Items(0));
    for (int i = 0; i < copy.Count(); ++i)
        AddContainer(copy.Items(i));
}

void TQnLayoutManager::SetEditMode(bool value)
{
    if (value == m_editMode)
        return;
    if (value)
        enterEditMode();
    else
        leaveEditMode();
}

void TQnLayoutManager::enterEditMode()
{
    m_editMode = true;
    // The handles are disabled so that no row or cell can be resized under the snapshots.
    enableHandles(m_rowsPanel, false);
    for (const Row& row : m_rows)
        enableHandles(row.panel, false);
    TQnBitmapPanel* previous = nullptr;
    for (int i = 0; i < m_containers.Count(); ++i) {
        TQnContainer* container = m_containers.Items(i);
        QWidget* cell = cellOf(container);
        if (!cell)
            continue;
        // The snapshot is a child of the cell, so it goes with the cell when that is deleted.
        auto* snapshot = new TQnBitmapPanel(container, cell);
        auto* stack = static_cast<QStackedLayout*>(cell->layout());
        stack->addWidget(snapshot);
        // Takes the container's geometry until the stack places it.
        snapshot->setGeometry(container->geometry());
        m_snapshots.insert(container, snapshot);
        snapshot->onDblClick = [this](TQnBitmapPanel* panel) {
            if (OnDblClickBmpPanel)
                OnDblClickBmpPanel(panel);
        };
        snapshot->onMouseDown = [this](TQnBitmapPanel* panel, Qt::MouseButton button,
                                       Qt::KeyboardModifiers shift) { snapshotMouseDown(panel, button, shift); };
        snapshot->onDragOver = [this](TQnBitmapPanel* target, QObject* source) {
            return snapshotDragOver(target, source);
        };
        snapshot->onDragDrop = [this](TQnBitmapPanel* target, QObject* source) {
            snapshotDragDrop(target, source);
        };
        snapshot->onResize = [](TQnBitmapPanel* panel) {
            if (panel->container())
                panel->container()->update();
            panel->render();
        };
        snapshot->onEndDrag = [this](TQnBitmapPanel* panel, QObject* target, const QPoint& pos) {
            if (OnDragEndBmpPanel)
                OnDragEndBmpPanel(panel, target, pos);
        };
        snapshot->setContextMenuPolicy(contextMenuPolicy());
        // The tab order follows the list order of the containers.
        if (previous)
            QWidget::setTabOrder(previous, snapshot);
        previous = snapshot;
        if (i == 0)
            snapshotMouseDown(snapshot, Qt::LeftButton, Qt::ShiftModifier);
        // Rendered while the container still shows, then put over it.
        snapshot->render();
        stack->setCurrentWidget(snapshot);
    }
    // Every snapshot is rendered once more after all of them are placed.
    RefreshSnapshots();
}

void TQnLayoutManager::leaveEditMode()
{
    m_editMode = false;
    for (int i = 0; i < m_containers.Count(); ++i) {
        TQnContainer* container = m_containers.Items(i);
        if (QWidget* cell = cellOf(container))
            static_cast<QStackedLayout*>(cell->layout())->setCurrentWidget(container);
        if (TQnBitmapPanel* snapshot = m_snapshots.take(container)) {
            snapshot->hide();
            snapshot->setParent(nullptr);
            snapshot->deleteLater();
        }
        container->show();
    }
    // Any entries still left after the loop are dropped as well.
    m_snapshots.clear();
    enableHandles(m_rowsPanel, true);
    for (const Row& row : m_rows)
        enableHandles(row.panel, true);
}

void TQnLayoutManager::SelectContainer(TQnContainer* container)
{
    // A null or unlisted container leaves the selection as it is.
    if (!container || m_containers.IndexOf(container) < 0)
        return;
    m_selected = container;
    // Outside edit mode only the selected pointer changes; there are no snapshots to mark.
    if (!m_editMode)
        return;
    // All snapshots are made inactive first, so only the chosen one ends up active.
    for (const auto& snapshot : std::as_const(m_snapshots))
        if (snapshot)
            snapshot->setActive(false);
    if (TQnBitmapPanel* snapshot = m_snapshots.value(container)) {
        // Focus is given only to a visible snapshot that accepts focus.
        if (snapshot->isVisible() && snapshot->focusPolicy() != Qt::NoFocus)
            snapshot->setFocus();
        snapshot->setActive(true);
    }
}

void TQnLayoutManager::RefreshSnapshots()
{
    for (const auto& snapshot : std::as_const(m_snapshots))
        if (snapshot)
            snapshot->render();
}

void TQnLayoutManager::snapshotMouseDown(TQnBitmapPanel* panel, Qt::MouseButton button,
                                         Qt::KeyboardModifiers shift)
{
    m_selected = nullptr;
    // startDrag may end with the panel gone; the QPointer is null then, and no selection is made.
    const QPointer<TQnBitmapPanel> guard(panel);
    // Only a plain left press starts a drag; other buttons, or a Shift press, only select.
    if (m_editMode && button == Qt::LeftButton && !(shift & Qt::ShiftModifier))
        panel->startDrag();
    if (guard)
        SelectContainer(guard->container());
}

bool TQnLayoutManager::snapshotDragOver(TQnBitmapPanel* target, QObject* source) const
{
    auto* dragged = qobject_cast<TQnBitmapPanel*>(source);
    if (!dragged || !target)
        return false;
    QWidget* form = target->window();
    // Drops are accepted only from snapshots in the same top-level window.
    return form && form == dragged->window();
}

void TQnLayoutManager::snapshotDragDrop(TQnBitmapPanel* target, QObject* source)
{
    auto* dragged = qobject_cast<TQnBitmapPanel*>(source);
    // Dropping a snapshot on itself changes nothing.
    if (dragged && dragged != target)
        ExchangeContainers(dragged->container(), target->container());
}

// ---- stored layout ----

void TQnLayoutManager::WriteLayout(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    ini->WriteBool(section, QStringLiteral("HIDDEN"), m_hidden);
    // Entries holding kEvenShare are skipped, so their keys stay absent and the next read again
    // gives even shares.
    if (m_followStored) {
        // Nobody changed the layout since it was read: the file gets back what
        // it held, whatever size the page has (or had, never shown) now.
        for (int r = 0; r < int(m_storedHeights.size()); ++r)
            if (m_storedHeights[r] != kEvenShare)
                ini->WriteInteger(section, QStringLiteral("RAW_%1_HEIGHT").arg(r), m_storedHeights[r]);
        for (int r = 0; r < int(m_rows.size()); ++r)
            for (int c = 0; c < m_rows[size_t(r)].count - 1; ++c) {
                // Widths are keyed by list position r * m_columnCount + c, the same key ReadLayout
                // and shareEvenlyUntilShown use.
                const int width = m_storedWidths.value(r * m_columnCount + c, kEvenShare);
                if (width != kEvenShare)
                    ini->WriteInteger(section, QStringLiteral("CONTAINER_%1_%2_WIDTH").arg(r).arg(c), width);
            }
        return;
    }
    // Otherwise the current sizes are written: the heights of all rows but the last, and the
    // widths of all cells but the last in each row, since the last takes the rest. Two rows of
    // three give RAW_0_HEIGHT plus CONTAINER_r_c_WIDTH for c = 0 and 1 in each row.
    if (m_rows.size() > 1) {
        const QList<int> heights = m_rowsPanel->sizes();
        for (int r = 0; r < int(m_rows.size()) - 1; ++r)
            ini->WriteInteger(section, QStringLiteral("RAW_%1_HEIGHT").arg(r), heights.value(r));
    }
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const Row& row = m_rows[size_t(r)];
        if (row.count <= 1)
            continue;
        for (int c = 0; c < row.count - 1; ++c) {
            const int position = r * m_columnCount + c;
            if (position >= m_containers.Count())
                continue;
            QWidget* cell = cellOf(m_containers.Items(position));
            auto* panel = cell ? qobject_cast<QSplitter*>(cell->parentWidget()) : nullptr;
            // 0 is written when the cell is found in no splitter.
            const int width = panel ? panel->sizes().value(panel->indexOf(cell)) : 0;
            ini->WriteInteger(section, QStringLiteral("CONTAINER_%1_%2_WIDTH").arg(r).arg(c), width);
        }
    }
}

void TQnLayoutManager::ReadLayout(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    // A missing HIDDEN key reads as false.
    m_hidden = ini->ReadBool(section, QStringLiteral("HIDDEN"), false);
    m_storedHeights.clear();
    m_storedWidths.clear();
    // Keys are read only for rows and cells that exist now, so the containers must be added before
    // the layout is read.
    if (m_rows.size() > 1) {
        // A size the file does not give is an even share of the page once it
        // is shown at its real size; the size now is only the first guess.
        for (int r = 0; r < int(m_rows.size()) - 1; ++r) {
            const QString key = QStringLiteral("RAW_%1_HEIGHT").arg(r);
            m_storedHeights << (ini->ValueExists(section, key) ? ini->ReadInteger(section, key, 0) : kEvenShare);
        }
    }
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const Row& row = m_rows[size_t(r)];
        for (int c = 0; c < row.count - 1; ++c) {
            const int position = r * m_columnCount + c;
            if (position >= m_containers.Count())
                continue;
            QWidget* cell = cellOf(m_containers.Items(position));
            auto* panel = cell ? qobject_cast<QSplitter*>(cell->parentWidget()) : nullptr;
            if (!panel)
                continue;
            const QString key = QStringLiteral("CONTAINER_%1_%2_WIDTH").arg(r).arg(c);
            m_storedWidths.insert(position, ini->ValueExists(section, key) ? ini->ReadInteger(section, key, 0)
                                                                           : kEvenShare);
        }
    }
    // The layout read is followed from now on and applied at once at the current size.
    m_followStored = true;
    applyStoredLayout();
}

void TQnLayoutManager::dropStoredLayout()
{
    // From here on, the splitters' current sizes are what WriteLayout writes.
    m_followStored = false;
    m_storedHeights.clear();
    m_storedWidths.clear();
}

void TQnLayoutManager::shareEvenlyUntilShown()
{
    // After the first show this does nothing; the splitters keep their current sizes.
    if (m_everShown)
        return;
    // One entry per row but the last, all even shares: 3 rows give 2 entries.
    m_storedHeights = QList<int>(qMax(0, int(m_rows.size()) - 1), kEvenShare);
    m_storedWidths.clear();
    for (int r = 0; r < int(m_rows.size()); ++r)
        for (int c = 0; c < m_rows[size_t(r)].count - 1; ++c)
            m_storedWidths.insert(r * m_columnCount + c, kEvenShare);
    m_followStored = true;
}

void TQnLayoutManager::applyStoredLayout()
{
    if (m_rows.size() > 1 && !m_storedHeights.isEmpty()) {
        QList<int> sizes = m_rowsPanel->sizes();
        // Example: height 600, 3 rows and stored {200, kEvenShare} give evenSizes 200, 200, 190,
        // so the sizes are 200 and 200, and the last row fills 600 - 400 - 10 = 190.
        const QList<int> even = evenSizes(managerHeight(), int(sizes.size()));
        for (int r = 0; r < int(sizes.size()) - 1 && r < int(m_storedHeights.size()); ++r)
            sizes[r] = m_storedHeights[r] == kEvenShare ? even.value(r) : m_storedHeights[r];
        m_rowsPanel->setSizes(sizes);
        fillWithLast(m_rowsPanel, managerHeight());
    }
    for (auto it = m_storedWidths.cbegin(); it != m_storedWidths.cend(); ++it) {
        if (it.key() >= m_containers.Count())
            continue;
        QWidget* cell = cellOf(m_containers.Items(it.key()));
        auto* panel = cell ? qobject_cast<QSplitter*>(cell->parentWidget()) : nullptr;
        if (!panel)
            continue;
        QList<int> sizes = panel->sizes();
        const int index = panel->indexOf(cell);
        // Each cell gets either its stored width or the even share for its place in the row.
        sizes[index] =
            it.value() == kEvenShare ? evenSizes(contentsRect().width(), int(sizes.size())).value(index) : it.value();
        panel->setSizes(sizes);
    }
    for (const Row& row : m_rows)
        if (row.count > 1)
            fillWithLast(row.panel, contentsRect().width());
}

void TQnLayoutManager::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Set before the check, so adds and removes after this no longer restore even shares.
    m_everShown = true;
    if (!m_followStored)
        return;
    applyStoredLayout();
    // A page shown for the first time lays its splitters out after this:
    // the sizes are put in place again once they have their size.
    QTimer::singleShot(0, this, [this] {
        if (m_followStored)
            applyStoredLayout();
    });
}

void TQnLayoutManager::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A smaller page squeezes the stored sizes; a larger one gets them back.
    if (m_followStored && isVisible())
        applyStoredLayout();
}

// ---- what tests and the page control look at ----

std::vector<int> TQnLayoutManager::rowCounts() const
{
    std::vector<int> counts;
    for (const Row& row : m_rows)
        counts.push_back(row.count);
    return counts;
}

QSplitter* TQnLayoutManager::rowPanel(int row) const
{
    // at throws std::out_of_range for a row that does not exist.
    return m_rows.at(size_t(row)).panel;
}

int TQnLayoutManager::rowHeight(int row) const
{
    // value gives 0 for a row that does not exist.
    return m_rowsPanel->sizes().value(row);
}

QWidget* TQnLayoutManager::cellOf(const TQnContainer* container) const
{
    if (!container)
        return nullptr;
    QWidget* cell = container->parentWidget();
    // A container with no parent, or whose parent has none, has no cell.
    if (!cell || !cell->parentWidget())
        return nullptr;
    for (const Row& row : m_rows)
        if (row.panel->indexOf(cell) >= 0)
            return cell;
    return nullptr;
}

TQnBitmapPanel* TQnLayoutManager::snapshotOf(const TQnContainer* container) const
{
    // Gives nullptr outside edit mode and for a container without a snapshot.
    return m_snapshots.value(container);
}
