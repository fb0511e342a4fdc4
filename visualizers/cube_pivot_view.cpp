#include "visualizers/cube_pivot_view.h"
#include "platform/dataset/mem_table.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"
#include "visualizers/cube/cube_texts.h"
#include "visualizers/cached_scroll_bar.h"
#include "visualizers/cube_cell_texts.h"
#include "visualizers/cube_dimension_bar.h"
#include "visualizers/cube_filter_popup.h"
#include "visualizers/cube_header_view.h"
#include "visualizers/cube_pivot_model.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

namespace {

const QString kMime = QStringLiteral("application/x-vesk-cube-dimension");
const QColor kInfoBk(0xFF, 0xFF, 0xE1);

} // namespace

// The data cells, painted in one pass over the cells in view: texts come
// laid out from the cell texts, grid lines are drawn once per row and column.
class TCubeDataView : public QTableView
{
public:
    explicit TCubeDataView(QWidget* parent) : QTableView(parent) {}
    void setTexts(TCubeCellTexts* texts) { m_texts = texts; }
    // Scroll ranges brought up to date with the cell sizes now.
    void syncGeometry() { updateGeometries(); }
    // Columns widen to the values that come into view, which can push the
    // cell out of view again: it is scrolled to once more with the widths
    // it brought in, until it stays.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        QTableView::scrollTo(index, hint);
        for (int pass = 0; pass < 8 && index.isValid(); ++pass) {
            const QRect cell = visualRect(index);
            const QRect view = viewport()->rect();
            if (cell.isEmpty() || view.contains(cell) || cell.width() > view.width() || cell.height() > view.height())
                break;
            updateGeometries();
            QTableView::scrollTo(index, hint);
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TCubeCellTexts* m_texts = nullptr;
};

void TCubeDataView::paintEvent(QPaintEvent* event)
{
    int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    if (!m_texts || !cubeCellsUnder(this, event->rect(), firstRow, lastRow, firstCol, lastCol))
        return;

    QPainter p(viewport());
    const QFont font = viewport()->font();
    const Qt::LayoutDirection direction = viewport()->layoutDirection();
    const QPalette& pal = viewport()->palette();
    const QModelIndex current = currentIndex();
    const int top = rowViewportPosition(firstRow);
    const int bottom = rowViewportPosition(lastRow) + rowHeight(lastRow) - 1;

    // Backgrounds that differ from the viewport's own.
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = rowViewportPosition(row), h = rowHeight(row);
        for (int col = firstCol; col <= lastCol; ++col) {
            const TCubeCellTexts::Entry& e = m_texts->at(row, col, font, direction);
            const bool selected = current.row() == row && current.column() == col;
            if (selected || e.total)
                p.fillRect(QRect(columnViewportPosition(col), y, columnWidth(col), h),
                           selected ? pal.color(QPalette::Highlight) : kInfoBk);
        }
    }
    // One-pixel lines as filled strips: each cell's right and bottom edge,
    // the first column's left and the first row's top.
    const QColor black(Qt::black);
    int left = INT_MAX, right = INT_MIN;
    for (int col = firstCol; col <= lastCol; ++col) {
        const int x = columnViewportPosition(col), w = columnWidth(col);
        if (w <= 0)
            continue;
        left = qMin(left, x);
        right = qMax(right, x + w - 1);
        p.fillRect(QRect(x + w - 1, top, 1, bottom - top + 1), black);
        if (col == 0)
            p.fillRect(QRect(x, top, 1, bottom - top + 1), black);
    }
    if (left <= right) {
        for (int row = firstRow; row <= lastRow; ++row) {
            const int y = rowViewportPosition(row), h = rowHeight(row);
            p.fillRect(QRect(left, y + h - 1, right - left + 1, 1), black);
            if (row == 0)
                p.fillRect(QRect(left, y, right - left + 1, 1), black);
        }
    }
    // Texts.
    QColor pen = black;
    p.setPen(pen);
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = rowViewportPosition(row), h = rowHeight(row);
        for (int col = firstCol; col <= lastCol; ++col) {
            const TCubeCellTexts::Entry& e = m_texts->at(row, col, font, direction);
            if (!e.cell)
                continue;
            const bool selected = current.row() == row && current.column() == col;
            const QColor want = selected ? pal.color(QPalette::HighlightedText) : e.negative ? QColor(Qt::red) : black;
            if (want != pen) {
                pen = want;
                p.setPen(pen);
            }
            const QRect inner(columnViewportPosition(col) + 1, y + 1, columnWidth(col) - 2, h - 2);
            int x = inner.left() + 2;
            if (e.alignment == taRightJustify)
                x = qMax(inner.left() + 2, inner.right() - e.width - 2);
            else if (e.alignment == taCenter)
                x = qMax(inner.left() + 2, (inner.left() + inner.right() - e.width) / 2);
            m_texts->draw(&p, QRect(x, inner.top() + 2, inner.right() - x, inner.height() - 2), e);
        }
    }
}

namespace {

// A layout without margins or spacing: the grid's panels join edge to edge.
template <class Layout>
Layout* tight(QWidget* parent = nullptr)
{
    auto* layout = new Layout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// ---- TCubeGrid ----

class TCubeGrid::Link : public TCubeDataLink
{
public:
    explicit Link(TCubeGrid* grid) : TCubeDataLink(grid), m_grid(grid) {}
    void refresh() override { m_grid->Update(); }

private:
    TCubeGrid* m_grid;
};

TCubeGrid::TCubeGrid(QWidget* parent) : QFrame(parent), m_link(std::make_unique<Link>(this))
{
    setFrameStyle(QFrame::NoFrame);
    auto* main = tight<QVBoxLayout>(this);

    m_unusedBar = new TCubeDimensionBar(cdtUnused, this);
    m_unusedBar->setAutoScale(true);
    main->addWidget(m_unusedBar);

    m_topPanel = new QWidget(this);
    auto* top = tight<QHBoxLayout>(m_topPanel);
    m_leftPanel = new QWidget(m_topPanel);
    m_leftPanel->setAcceptDrops(true);
    m_leftPanel->installEventFilter(this);
    auto* left = tight<QVBoxLayout>(m_leftPanel);
    left->addStretch(1);
    m_rowBar = new TCubeDimensionBar(cdtRows, m_leftPanel);
    left->addWidget(m_rowBar);
    top->addWidget(m_leftPanel);
    auto* right = tight<QVBoxLayout>();
    m_colBar = new TCubeDimensionBar(cdtCols, m_topPanel);
    m_colBar->setAutoScale(true);
    right->addWidget(m_colBar);
    m_colHeader = new TCubeHeaderView(Qt::Horizontal, m_topPanel);
    m_colHeader->viewport()->setAcceptDrops(true);
    m_colHeader->viewport()->installEventFilter(this);
    // Each header ends where the data's viewport ends, beside the data's
    // scroll bar: both have one viewport size and so one scroll range.
    auto* colHeaderRow = tight<QHBoxLayout>();
    colHeaderRow->addWidget(m_colHeader, 1);
    m_colHeaderEnd = new QWidget(m_topPanel);
    colHeaderRow->addWidget(m_colHeaderEnd);
    right->addLayout(colHeaderRow, 1);
    top->addLayout(right, 1);
    main->addWidget(m_topPanel);

    auto* bottom = tight<QHBoxLayout>();
    m_rowHeader = new TCubeHeaderView(Qt::Vertical, this);
    auto* rowHeaderColumn = tight<QVBoxLayout>();
    rowHeaderColumn->addWidget(m_rowHeader, 1);
    m_rowHeaderEnd = new QWidget(this);
    rowHeaderColumn->addWidget(m_rowHeaderEnd);
    bottom->addLayout(rowHeaderColumn);
    auto* data = new TCubeDataView(this);
    m_data = data;
    m_data->setVerticalScrollBar(new TCachedScrollBar(Qt::Vertical, m_data));
    m_data->setHorizontalScrollBar(new TCachedScrollBar(Qt::Horizontal, m_data));
    m_model = new TCubePivotModel(m_data);
    m_data->setModel(m_model);
    setupCubeTable(m_data);
    // Painting and fitting both read the cells in the viewport's font.
    m_texts = std::make_unique<TCubeCellTexts>(m_model);
    data->setTexts(m_texts.get());
    // Texts laid out for the cells are kept until the model changes.
    auto forget = [this] {
        m_texts->clear();
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, forget);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, forget);
    connect(m_model, &QAbstractItemModel::dataChanged, this, forget);
    m_data->setSelectionMode(QAbstractItemView::SingleSelection);
    m_data->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bottom->addWidget(m_data, 1);
    main->addLayout(bottom, 1);

    fitHeaderEnds();

    // Scrolling and widths stay in step.
    // A header whose range has not caught up with the data's yet (the views
    // take new cell sizes in their own time) is clamped, not scrolled by the
    // user: the data is not sent back then, and the header follows the data
    // again once its range is up to date.
    auto follow = [this](QScrollBar* data, QScrollBar* header) {
        connect(data, &QScrollBar::valueChanged, header, &QScrollBar::setValue);
        connect(header, &QScrollBar::rangeChanged, this, [data, header] { header->setValue(data->value()); });
        connect(header, &QScrollBar::valueChanged, this, [data, header](int value) {
            if (header->minimum() == data->minimum() && header->maximum() == data->maximum())
                data->setValue(value);
        });
    };
    follow(m_data->verticalScrollBar(), m_rowHeader->verticalScrollBar());
    follow(m_data->horizontalScrollBar(), m_colHeader->horizontalScrollBar());
    // Values are read as they come into view: their columns widen to them.
    connect(m_data->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitColumnsInView(); });
    connect(m_data->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitColumnsInView(); });
    connect(m_data->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int i, int, int w) {
        if (m_colHeader->columnWidth(i) != w)
            m_colHeader->setColumnWidth(i, w);
    });
    connect(m_colHeader->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int i, int, int w) {
        if (m_data->columnWidth(i) != w)
            m_data->setColumnWidth(i, w);
    });

    QFont barFont = font();
    barFont.setBold(true);
    for (TCubeDimensionBar* b : {m_unusedBar, m_rowBar, m_colBar}) {
        b->setSectionColor(QColor(0, 0, 255));
        b->setDimensionFont(barFont);
        b->setEnableFilter(true);
        wireBar(b);
        b->installEventFilter(this);
    }
    // Mouse and key events of the parts are passed on (see passOn); the
    // panels ignore theirs, so those reach this grid's own handlers.
    for (QWidget* w : {static_cast<QWidget*>(m_data), m_data->viewport(), static_cast<QWidget*>(m_rowHeader),
                       m_rowHeader->viewport(), static_cast<QWidget*>(m_colHeader)})
        w->installEventFilter(this);
    m_data->viewport()->setMouseTracking(true);
    for (QWidget* w : {static_cast<QWidget*>(this), m_topPanel, m_leftPanel})
        w->setMouseTracking(true);
    m_detail = std::make_unique<TMemTable>();
    m_detail->setObjectName(QStringLiteral("Cell_Detail"));
}

TCubeGrid::~TCubeGrid()
{
    disconnect(m_model, nullptr, this, nullptr);
    m_link->setEngine(nullptr);
}

void TCubeGrid::wireBar(TCubeDimensionBar* bar)
{
    bar->onChanged = [this] {
        if (OnArrangementChanged)
            OnArrangementChanged();
    };
    bar->onRebuild = [this](bool starting) {
        if (OnRebuild)
            OnRebuild(starting);
    };
}

void TCubeGrid::setCubeEngine(TCubeEngine* engine)
{
    m_engine = engine;
    // Joining a new engine, the link's refresh reloads every part: the
    // models are not reloaded before it as well.
    const bool linkRefreshes = engine && engine != m_link->engine() && !engine->isLoading();
    m_model->setEngine(engine);
    m_rowHeader->headerModel()->setEngine(engine);
    m_colHeader->headerModel()->setEngine(engine);
    for (TCubeDimensionBar* b : {m_unusedBar, m_rowBar, m_colBar})
        b->setEngine(engine);
    m_link->setEngine(engine);
    if (linkRefreshes)
        return;
    if (!engine) {
        Update();
        return;
    }
    m_model->reload();
    m_rowHeader->headerModel()->reload();
    m_colHeader->headerModel()->reload();
}

void TCubeGrid::setCaseShowAs(TCubeGridCasesShowMethod showAs)
{
    m_showAs = showAs;
    m_model->setShowAs(showAs);
    Update();
}

void TCubeGrid::setAvailableDimensionColor(const QColor& c)
{
    m_unusedBar->setSectionColor(c);
}

void TCubeGrid::Update()
{
    if (m_updating)
        return;
    m_updating = true;
    if (BeforeUpdate)
        BeforeUpdate();
    setUpdatesEnabled(false);
    const QModelIndex current = m_data->currentIndex();
    m_rowBar->refresh();
    m_rowHeader->headerModel()->reload();
    m_colHeader->headerModel()->reload();
    m_colBar->refresh();
    m_unusedBar->refresh();
    m_model->reload();
    // Columns that now hold other facts or other values start from the
    // default width and are fitted again: a wide fact that left does not
    // leave its width to the one now in its place.
    const QString columns = columnsShown();
    if (columns != m_columnsShown) {
        m_columnsShown = columns;
        m_data->horizontalHeader()->setDefaultSectionSize(defaultColWidth());
        m_colHeader->horizontalHeader()->setDefaultSectionSize(defaultColWidth());
    }
    layoutHeaders();
    m_unusedBar->setVisible(m_unusedBar->sectionCount() > 0);
    fitColumnsInView();
    if (current.isValid() && current.row() < m_model->rowCount() && current.column() < m_model->columnCount())
        m_data->setCurrentIndex(m_model->index(current.row(), current.column()));
    else if (m_model->rowCount() > 0 && m_model->columnCount() > 0)
        m_data->setCurrentIndex(m_model->index(0, 0));
    setUpdatesEnabled(true);
    m_updating = false;
    if (AfterUpdate)
        AfterUpdate();
}

QString TCubeGrid::columnsShown() const
{
    if (!m_engine || !m_engine->active())
        return QString();
    QStringList parts = m_engine->visibleCases();
    const TCubeSourceFields& cols = m_engine->cubeFields().colFields;
    for (int i = 0; i < cols.count(); ++i)
        parts << cols.item(i)->fieldName();
    parts << QString::number(m_model->columnCount());
    return parts.join(QChar(1));
}

void TCubeGrid::layoutHeaders()
{
    int sum = 0;
    const int levels = m_rowHeader->headerModel()->columnCount();
    for (int i = 0; i < levels; ++i) {
        const int w = i < m_rowBar->sectionCount() ? m_rowBar->sectionWidth(i) : 60;
        m_rowHeader->setColumnWidth(i, w);
        sum += w;
    }
    // Without row dimensions the row area keeps the room of a total's label,
    // so the empty row bar under it stays a place to drop a dimension on.
    if (sum == 0)
        sum = QFontMetrics(font()).horizontalAdvance(cubeText(TCubeText::cllResult) + QStringLiteral("WW"));
    m_rowBar->setFixedWidth(sum);
    m_rowHeader->setFixedWidth(sum + 2);
    m_leftPanel->setFixedWidth(sum + 2);
    const int rows = m_colHeader->headerModel()->rowCount();
    const int headerHeight = rows * defaultRowHeight() + 1;
    m_colHeader->setFixedHeight(headerHeight);
    // The column bar stays, empty or not: a dimension can always be dropped
    // on it.
    m_topPanel->setFixedHeight(headerHeight + m_colBar->height());
    // Showing the bar lays the grid out at once: last, with the sizes final.
    m_colBar->setVisible(true);
}

void TCubeGrid::fitColumnsInView()
{
    if (m_fitting || m_model->rowCount() <= 0 || m_model->columnCount() <= 0)
        return;
    // Widening a column moves the scroll bars, which ask for a fit again.
    m_fitting = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_fitting};
    QScrollBar* bar = m_data->horizontalScrollBar();
    // Each pass widens only columns that were narrower: a few passes at most.
    for (int pass = 0; pass < 16; ++pass) {
        const bool atEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
        if (!fitColumnsOnce())
            break;
        // The new widths reach both scroll ranges at once, so the column
        // header scrolls with the data from here on.
        static_cast<TCubeDataView*>(m_data)->syncGeometry();
        m_colHeader->syncGeometry();
        if (!atEnd)
            break;
        // Widened columns pushed the end out of view: back to it, where
        // other columns come into view.
        bar->setValue(bar->maximum());
    }
}

bool TCubeGrid::fitColumnsOnce()
{
    const int rows = m_model->rowCount();
    const int cols = m_model->columnCount();
    const QFont font = m_data->viewport()->font();
    const Qt::LayoutDirection direction = m_data->viewport()->layoutDirection();
    const QSize view = m_data->viewport()->size();
    // Before the view is laid out, a screenful of the usual size.
    const int viewHeight = view.height() > 0 ? view.height() : 1000;
    const int viewWidth = view.width() > 0 ? view.width() : 1600;
    const int firstRow = qMax(0, m_data->rowAt(0));
    const int lastRow = qMin(rows - 1, firstRow + viewHeight / qMax(1, defaultRowHeight()) + 1);
    const int firstCol = qMax(0, m_data->columnAt(0));
    TCubeHeaderModel* header = m_colHeader->headerModel();
    const int levels = header->columnCount() == cols ? header->rowCount() : 0;
    const QFont captionFont = m_colHeader->viewport()->font();
    if (!(m_captionFont == captionFont)) {
        m_captionWidths.clear();
        m_captionFont = captionFont;
    }
    const QFontMetrics captionMetrics(captionFont);
    bool widened = false;
    int x = m_data->columnViewportPosition(firstCol);
    for (int col = firstCol; col < cols && x < viewWidth; ++col) {
        int need = 0;
        auto measure = [&](int row) {
            const TCubeCellTexts::Entry& e = m_texts->at(row, col, font, direction);
            if (e.cell)
                need = qMax(need, e.width);
        };
        for (int row = firstRow; row <= lastRow; ++row)
            measure(row);
        if (lastRow < rows - 1)
            measure(rows - 1);   // the totals, usually the widest
        // The text sits 3 pixels inside each border line.
        int width = need > 0 ? need + 8 : 0;
        // Captions of the column header that stand over this column alone
        // (a fact's caption under its value, a value of the last level),
        // written 16 pixels in, after the picture.
        for (int level = 0; level < levels; ++level) {
            TCubeHeaderCellInfo cell, next;
            if (!header->cell(level, col, cell) || cell.text.isEmpty() || (col > 0 && !(cell.edges & edLeft)))
                continue;
            if (col + 1 < cols && header->cell(level, col + 1, next) && !(next.edges & edLeft))
                continue;
            auto it = m_captionWidths.find(cell.text);
            if (it == m_captionWidths.end()) {
                if (m_captionWidths.size() >= 4000)
                    m_captionWidths.clear();
                it = m_captionWidths.insert(cell.text, captionMetrics.horizontalAdvance(cell.text));
            }
            width = qMax(width, 16 + it.value() + 4);
        }
        if (width > m_data->columnWidth(col)) {
            m_data->setColumnWidth(col, width);
            widened = true;
        }
        x += m_data->columnWidth(col);
    }
    return widened;
}

void TCubeGrid::fitHeaderEnds()
{
    m_rowHeaderEnd->setFixedHeight(m_data->horizontalScrollBar()->sizeHint().height());
    m_colHeaderEnd->setFixedWidth(m_data->verticalScrollBar()->sizeHint().width());
}

void TCubeGrid::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange && m_data)
        fitHeaderEnds();
}

void TCubeGrid::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_colBar->refresh();
    m_unusedBar->refresh();
}

bool TCubeGrid::overPart(const QPoint& at) const
{
    for (QWidget* w = childAt(at); w && w != this; w = w->parentWidget())
        if (w == m_data || w == m_rowHeader || w == m_colHeader || w == m_unusedBar || w == m_rowBar || w == m_colBar)
            return true;
    return false;
}

// The grid's own panels: the panels inside leave their mouse events to it.
// A part's events that it leaves unhandled arrive here too; they were passed
// on already.
void TCubeGrid::mousePressEvent(QMouseEvent* event)
{
    if (overPart(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton)
        m_pressed = this;
    if (OnMouseDown)
        OnMouseDown(this, event);
}

void TCubeGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (overPart(event->position().toPoint()))
        return;
    if (OnMouseUp)
        OnMouseUp(this, event);
    if (event->button() == Qt::LeftButton && m_pressed == this && rect().contains(event->position().toPoint())) {
        m_pressed = nullptr;
        if (OnClick)
            OnClick(this);
    }
}

void TCubeGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!overPart(event->position().toPoint()) && OnMouseMove)
        OnMouseMove(this, event);
}

bool TCubeGrid::passOn(QWidget* part, QEvent* event)
{
    // A view's events arrive at its viewport; the sender is the view.
    QWidget* sender = part == m_data->viewport()        ? m_data
                      : part == m_rowHeader->viewport() ? m_rowHeader
                      : part == m_colHeader->viewport() ? m_colHeader
                                                        : part;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_pressed = part;
        return false;
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && m_pressed == part && part->rect().contains(e->position().toPoint())) {
            m_pressed = nullptr;
            if (OnClick)
                OnClick(sender);
        }
        return false;
    }
    case QEvent::MouseButtonDblClick:
        if (part == m_data->viewport() && OnDblClick)
            OnDblClick(sender);
        return false;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (part == m_data->viewport()) {
            if (!m_autoHint)
                return false;
            if (!m_data->indexAt(e->position().toPoint()).isValid())
                return true;
        }
        if (OnMouseMove)
            OnMouseMove(sender, e);
        return false;
    }
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        if (OnKeyDown)
            OnKeyDown(sender, e);
        if (OnKeyPress && !e->text().isEmpty())
            OnKeyPress(sender, e);
        return false;
    }
    default:
        return false;
    }
}

bool TCubeGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_data)   // still being built
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::Resize && watched == m_data->viewport())
        fitColumnsInView();   // more cells come into view
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (watched == m_data->viewport() || watched == m_rowHeader->viewport() ||
            watched == m_colHeader->viewport() || watched == m_unusedBar || watched == m_rowBar ||
            watched == m_colBar) {
            if (passOn(static_cast<QWidget*>(watched), event))
                return true;
        }
        break;
    case QEvent::KeyPress:
        if (watched == m_data || watched == m_rowHeader || watched == m_colHeader || watched == m_unusedBar ||
            watched == m_rowBar || watched == m_colBar)
            passOn(static_cast<QWidget*>(watched), event);
        break;
    default:
        break;
    }
    return handleDrop(watched, event);
}

bool TCubeGrid::handleDrop(QObject* watched, QEvent* event)
{
    const bool left = watched == m_leftPanel;
    const bool header = m_colHeader && watched == m_colHeader->viewport();
    if ((!left && !header) || !m_unusedBar)
        return QFrame::eventFilter(watched, event);
    auto acceptable = [&](QDropEvent* e) {
        if (!qobject_cast<TCubeDimensionBar*>(e->source()) || !e->mimeData()->hasFormat(kMime) || !m_engine)
            return false;
        return left || m_engine->cols().count() == 0 || m_engine->rows().count() == 0;
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        if (acceptable(e))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!acceptable(e))
            return true;
        auto* source = qobject_cast<TCubeDimensionBar*>(e->source());
        const int from = e->mimeData()->data(kMime).toInt();
        e->acceptProposedAction();
        TCubeDimensionBar* target = left ? m_unusedBar : m_engine->cols().count() == 0 ? m_colBar : m_rowBar;
        target->dropFrom(source, from, QPoint(0, 0));
        return true;
    }
    default:
        return QFrame::eventFilter(watched, event);
    }
}

int TCubeGrid::CurrentRow() const
{
    return m_data->currentIndex().row();
}

void TCubeGrid::SetCurrentRow(int row)
{
    const int rows = m_model->rowCount();
    if (rows <= 0)
        return;
    row = qBound(0, row, rows - 1);
    const int col = qMax(0, m_data->currentIndex().column());
    m_data->setCurrentIndex(m_model->index(row, qMin(col, m_model->columnCount() - 1)));
    m_data->scrollTo(m_data->currentIndex());
}

void TCubeGrid::ClearDetail()
{
    if (m_detail->active())
        m_detail->emptyDataSet();
}

void TCubeGrid::CellDetail()
{
    if (BeforeCellDetail)
        BeforeCellDetail();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore { ~Restore() { QApplication::restoreOverrideCursor(); } } restore;
    if (m_detail->active()) {
        m_detail->emptyDataSet();
        m_detail->close();
    }
    m_detail->fieldDefs().clear();
    TCubeCacheBase* cache = m_engine && m_engine->cubeSource() ? &m_engine->cubeSource()->cache() : nullptr;
    if (!cache)
        return;
    const int dims = cache->dimCount();
    const int facts = cache->factCount();
    for (int i = 0; i < dims; ++i)
        m_detail->fieldDefs().add(cache->dimColumn(i)->name, TFieldType::ftString, qMax(1, cache->dimColumn(i)->width));
    for (int i = 0; i < facts; ++i)
        m_detail->fieldDefs().add(cache->factColumn(i)->name, TFieldType::ftFloat);
    m_detail->createDataSet();
    for (int i = 0; i < dims + facts; ++i) {
        const QString caption = i < dims ? cache->dimColumn(i)->displayLabel : cache->factColumn(i - dims)->displayLabel;
        if (!caption.isEmpty())
            m_detail->fields()[size_t(i)]->setDisplayLabel(caption);
    }
    // Facts read as the cube shows them; the values a count counts (codes,
    // numbers of documents) read as they are.
    for (int i = 0; i < facts; ++i)
        for (int c = 0; c < m_engine->cases().count(); ++c)
            if (const TCubeCase* fact = m_engine->cases().item(c);
                fact->fieldName.compare(cache->factColumn(i)->name, Qt::CaseInsensitive) == 0) {
                if (fact->aggregationType != atCount)
                    m_detail->fields()[size_t(dims + i)]->setDisplayFormat(fact->displayFormat);
                break;
            }
    TCubeCellInfo info;
    const QModelIndex at = m_data->currentIndex();
    if (at.isValid() && m_model->cell(at.row(), at.column(), info) && info.cell) {
        const auto records = info.cell->records();
        const qsizetype n = qsizetype(records.size());
        int reported = -1;
        QVariantList values;
        for (qsizetype k = 0; k < n; ++k) {
            const qint32 rec = records[size_t(k)];
            values.clear();
            for (int i = 0; i < dims; ++i)
                values << cache->dimColumn(i)->recordText(rec);
            for (int i = 0; i < facts; ++i)
                values << cache->factColumn(i)->value(rec);
            m_detail->appendRecord(values);
            if (OnPercentCellDetail) {
                const int percent = int(std::lround(double(k + 1) / double(n) * 100));
                if (percent != reported) {
                    reported = percent;
                    OnPercentCellDetail(percent, cubeText(TCubeText::infCellDetail));
                }
            }
        }
    }
    m_detail->first();
    if (AfterCellDetail)
        AfterCellDetail();
}
