/*
 * Shows the engine's dimensions for one axis as a row of colored sections and turns mouse input
 * into changes to the cube. refresh reads the axis' fields into sections and computeWidths sizes
 * them. sectionRect, sectionAt, zoneAt, onFilterButton and nearEdge all work from the same
 * left-to-right sum of section widths. A press starts one of three gestures: opening the filter
 * popup, resizing a row section at its right border, or dragging a section. Drops between bars go
 * through CubeApplyDrop, and popup answers write the engine's dimension filters and rebuild it,
 * with onRebuild around each rebuild and onChanged after each success.
 */
#include "visualizers/cube_dimension_bar.h"
#include "platform/core/error.h"
#include "platform/ui/ui_service.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_texts.h"
#include "visualizers/cube_filter_popup.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <algorithm>

namespace {

// Carries the dragged section's index as decimal text. dragEnterEvent accepts a drag only when it
// has this format and comes from a dimension bar.
const QString kMime = QStringLiteral("application/x-vesk-cube-dimension");
// Floor for every section width after measuring, auto scaling and manual resizing.
constexpr int kMinSection = 20;

// Any axis other than columns or rows, cdtUnused included, maps to unusedFields. The result is
// null only without an engine.
TCubeSourceFields* fieldsOf(TCubeEngine* e, TCubeDimensionTypes t)
{
    if (!e)
        return nullptr;
    switch (t) {
    case cdtCols: return &e->cubeFields().colFields;
    case cdtRows: return &e->cubeFields().rowFields;
    case cdtUnused: break;
    }
    return &e->cubeFields().unusedFields;
}

// The filter button: a small triangle, filled when the dimension is filtered.
void drawFilterButton(QPainter& p, const QRect& r, bool filtered, bool hot)
{
    // save and restore keep this function's pen and brush from reaching the section loop in
    // paintEvent.
    p.save();
    p.fillRect(r, hot ? QColor(0xE8, 0xE8, 0xFF) : QColor(Qt::white));
    p.setPen(QColor(Qt::gray));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const QPoint c = r.center();
    QPolygon tri;
    // Downward triangle, 6 pixels wide and 3 high, around the centre of r.
    tri << QPoint(c.x() - 3, c.y() - 1) << QPoint(c.x() + 3, c.y() - 1) << QPoint(c.x(), c.y() + 2);
    p.setPen(Qt::black);
    p.setBrush(filtered ? QBrush(QColor(0xC0, 0, 0)) : QBrush(Qt::black));
    p.drawPolygon(tri);
    if (filtered)
        p.fillRect(QRect(r.left() + 2, r.bottom() - 3, r.width() - 4, 2), QColor(0xC0, 0, 0));
    p.restore();
}

} // namespace

// Drops are accepted so sections from this or another bar can land here. Mouse tracking keeps the
// filter button highlight and the tooltip current while no button is held.
TCubeDimensionBar::TCubeDimensionBar(TCubeDimensionTypes type, QWidget* parent) : QWidget(parent), m_type(type)
{
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    m_font = font();
    m_font.setBold(true);
    setFixedHeight(20);
}

TCubeDimensionBar::~TCubeDimensionBar() = default;

void TCubeDimensionBar::setEngine(TCubeEngine* engine)
{
    m_engine = engine;
    refresh();
}

void TCubeDimensionBar::setDimensionType(TCubeDimensionTypes type)
{
    m_type = type;
    refresh();
}

void TCubeDimensionBar::setAutoScale(bool on)
{
    m_autoScale = on;
    computeWidths();
}

void TCubeDimensionBar::setSectionColor(const QColor& c)
{
    m_sectionColor = c;
    update();
}

void TCubeDimensionBar::setDimensionFont(const QFont& f)
{
    m_font = f;
    update();
}

void TCubeDimensionBar::setEnableFilter(bool on)
{
    m_enableFilter = on;
    update();
}

void TCubeDimensionBar::refresh()
{
    // Without an active engine the bar has no sections and paints only the dashed drop outline.
    TCubeSourceFields* fields = m_engine && m_engine->active() ? fieldsOf(m_engine, m_type) : nullptr;
    std::vector<Section> next;
    if (fields) {
        for (int i = 0; i < fields->count(); ++i) {
            const TCubeSourceField* f = fields->item(i);
            next.push_back({f->displayLabel, f->fieldName(), 0, 0});
        }
    }
    // The section vector is replaced only when captions or field names differ in order. Widths are
    // recomputed either way.
    bool same = next.size() == m_sections.size();
    for (size_t i = 0; same && i < next.size(); ++i)
        same = next[i].text == m_sections[i].text && next[i].field == m_sections[i].field;
    if (!same)
        m_sections = std::move(next);
    computeWidths();
}

void TCubeDimensionBar::computeWidths()
{
    const QFontMetrics plain(font());
    const QFontMetrics bold(m_font);
    const QString total = cubeText(TCubeText::cllResult) + QStringLiteral("WW");
    TCubeSourceFields* fields = m_engine && m_engine->active() ? fieldsOf(m_engine, m_type) : nullptr;
    int sum = 0;
    // Example for a row section: if W is 10 pixels in the plain font and 11 in bold, and the
    // result label plus WW measures 60, a 5-character column gets min(max(50, 60), 220) = 60. That
    // value is then raised to captionRoom if it is smaller.
    for (size_t i = 0; i < m_sections.size(); ++i) {
        Section& s = m_sections[i];
        TCubeCacheStrCol* column =
            fields && int(i) < fields->count() ? fields->item(int(i))->column : nullptr;
        if (m_type == cdtRows) {
            int w = column ? column->displayWidth : 0;
            if (w == 0) {
                const int chars = column ? column->width : 0;
                w = qMin(qMax(chars * plain.horizontalAdvance(QLatin1Char('W')), plain.horizontalAdvance(total)),
                         20 * bold.horizontalAdvance(QLatin1Char('W')));
                // The caption fits beside the filter button.
                w = qMax(w, captionRoom(bold, s.text));
                // Caching the width in displayWidth makes later calls reuse it instead of
                // measuring again. mouseReleaseEvent stores a width dragged by hand there in the
                // same way.
                if (column)
                    column->displayWidth = w;
            }
            s.desired = w;
        } else {
            // Column and unused sections take the widest of: caption plus three W's, the result
            // label plus WW, and the room the caption needs beside the filter button.
            s.desired = std::max({bold.horizontalAdvance(s.text + QStringLiteral("WWW")), bold.horizontalAdvance(total),
                              captionRoom(bold, s.text)});
        }
        s.desired = qMax(kMinSection, s.desired);
        s.width = s.desired;
        sum += s.desired;
    }
    // The scale is at most 1, so auto scaling only shrinks. Sections wanting 100 and 300 in a
    // 200-pixel bar get 50 and 150. Raising small sections to kMinSection can make the total
    // exceed the bar.
    if (m_autoScale && sum > 0) {
        const double scale = double(qMin(width(), sum)) / sum;
        for (Section& s : m_sections)
            s.width = qMax(kMinSection, int(qRound(s.desired * scale)));
    }
    // An empty bar keeps its height: it is where a dimension is dropped to
    // bring it back to this axis.
    setFixedHeight(20);
    update();
}

// Sections lie back to back from x 0. An index at or past the end gives an empty rectangle at the
// total width.
QRect TCubeDimensionBar::sectionRect(int i) const
{
    int x = 0;
    for (int k = 0; k < i && k < sectionCount(); ++k)
        x += m_sections[size_t(k)].width;
    return QRect(x, 0, i < sectionCount() ? m_sections[size_t(i)].width : 0, height());
}

// Gives -1 left of 0 and at or past the total width, so callers must handle a point outside every
// section.
int TCubeDimensionBar::sectionAt(int x) const
{
    int left = 0;
    for (int i = 0; i < sectionCount(); ++i) {
        const int right = left + m_sections[size_t(i)].width;
        if (x >= left && x < right)
            return i;
        left = right;
    }
    return -1;
}

// The thirds use integer division. A 40-pixel section at x 100 has third 13: left below 113,
// middle below 126, right from there on. What each zone does is decided by CubeApplyDrop.
TCubeDropZone TCubeDimensionBar::zoneAt(int i, int x) const
{
    const QRect r = sectionRect(i);
    const int third = r.width() / 3;
    if (x < r.left() + third)
        return dzLeft;
    if (x < r.left() + 2 * third)
        return dzMiddle;
    return dzRight;
}

// The hot area lies strictly between 21 and 8 pixels left of the section's end, with a 1-pixel
// margin at the top and bottom. A bar with filters disabled has no button.
bool TCubeDimensionBar::onFilterButton(int i, const QPoint& p) const
{
    if (i < 0 || !m_enableFilter)
        return false;
    const QRect r = sectionRect(i);
    return p.x() > r.right() + 1 - 21 && p.x() < r.right() + 1 - 8 && p.y() > 1 && p.y() <= height() - 2;
}

// Example: a 60-pixel caption needs 2 + 60 + 22 = 84 pixels with filters on and 64 with them off.
int TCubeDimensionBar::captionRoom(const QFontMetrics& font, const QString& text) const
{
    // Written 2 pixels in; the filter button takes the last 21 pixels.
    return 2 + font.horizontalAdvance(text) + (m_enableFilter ? 22 : 2);
}

// Borders include 0 and the total width. A point within 4 pixels of any border counts as near.
bool TCubeDimensionBar::nearEdge(int x) const
{
    int edge = 0;
    for (int i = 0; i <= sectionCount(); ++i) {
        if (qAbs(x - edge) <= 4)
            return true;
        if (i < sectionCount())
            edge += m_sections[size_t(i)].width;
    }
    return false;
}

bool TCubeDimensionBar::isFiltered(int i) const
{
    if (!m_engine || i < 0 || i >= sectionCount())
        return false;
    // Values kept by a check list or by the filter of values by a fact
    // ("Селектор"): either way the dimension shows fewer values.
    const QString& field = m_sections[size_t(i)].field;
    return m_engine->filters().indexOfField(field) >= 0 || m_engine->caseFilter().dimensionName == field;
}

// A dimension of 12 values whose filter accepts 3 shows "caption (3 из 12)". Without a filter the
// accepted count equals all, and both are 0 when the column is missing.
QString TCubeDimensionBar::hintFor(int i) const
{
    if (!m_engine || i < 0 || i >= sectionCount())
        return QString();
    TCubeSourceFields* fields = fieldsOf(m_engine, m_type);
    const TCubeCacheStrCol* column = fields && i < fields->count() ? fields->item(i)->column : nullptr;
    const int all = column ? column->valueCount() : 0;
    const int f = m_engine->filters().indexOfField(m_sections[size_t(i)].field);
    const int accepted = f >= 0 ? int(m_engine->filters().item(f)->acceptValues().size()) : all;
    return QStringLiteral("%1 (%2 из %3)").arg(m_sections[size_t(i)].text).arg(accepted).arg(all);
}

void TCubeDimensionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    if (m_sections.empty()) {
        // The outline of the place a dimension can be dropped on.
        p.setPen(QPen(palette().color(QPalette::Dark), 1, Qt::DashLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    p.setFont(m_font);
    for (int i = 0; i < sectionCount(); ++i) {
        const QRect r = sectionRect(i);
        p.fillRect(r, m_sectionColor);
        p.setPen(QColor(Qt::white));
        p.drawText(r.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   m_sections[size_t(i)].text);
        p.setPen(palette().color(QPalette::Button));
        p.drawLine(r.topRight(), r.bottomRight());
        // The button is drawn only on sections wider than 24 pixels. Its 19-pixel box starts 21
        // pixels before the end and is shrunk 2 pixels at the sides for the drawn frame. The
        // highlight follows m_hotSection, which mouseMoveEvent sets.
        if (m_enableFilter && r.width() > 24) {
            const QRect button(r.right() + 1 - 21, r.top() + 1, 19, r.height() - 2);
            drawFilterButton(p, button.adjusted(2, 1, -2, -1), isFiltered(i), m_hotSection == i);
        }
    }
}

void TCubeDimensionBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With auto scaling the widths depend on width(), so every resize scales the sections again.
    if (m_autoScale)
        computeWidths();
}

void TCubeDimensionBar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Clears the hover highlight, because no move event arrives after the mouse leaves.
    if (m_hotSection >= 0) {
        m_hotSection = -1;
        update();
    }
}

void TCubeDimensionBar::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (!m_engine || !m_engine->active() || event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    const int i = sectionAt(p.x());
    if (onFilterButton(i, p)) {
        openPopup(i);
        return;
    }
    // The filter button is tested first, then borders, then dragging. A press near a border never
    // starts a drag, and on column or unused bars it does nothing.
    if (nearEdge(p.x())) {
        if (m_type == cdtRows) {
            // The section whose right edge is under the mouse is resized.
            const int left = sectionAt(p.x() - 5);
            m_resizing = left >= 0 ? left : -1;
        }
        return;
    }
    // Only a candidate: the drag starts in mouseMoveEvent after startDragDistance. A press past
    // the last section leaves -1.
    m_dragged = i;
    m_pressPos = p;
}

void TCubeDimensionBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // While resizing, the width follows the mouse from the section's left edge and never drops
    // below kMinSection. The engine is touched only on release.
    if (m_resizing >= 0 && (event->buttons() & Qt::LeftButton)) {
        const QRect r = sectionRect(m_resizing);
        m_sections[size_t(m_resizing)].width = qMax(kMinSection, p.x() - r.left());
        update();
        return;
    }
    const int i = sectionAt(p.x());
    setToolTip(hintFor(i));
    const int hot = onFilterButton(i, p) ? i : -1;
    if (hot != m_hotSection) {
        m_hotSection = hot;
        update();
    }
    // QDrag::exec blocks until the drop ends. During that time dragMoveEvent on this bar reads
    // draggedSection to refuse a drop onto the section itself, so m_dragged is reset only
    // afterwards.
    if (m_dragged >= 0 && (event->buttons() & Qt::LeftButton) &&
        (p - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(kMime, QByteArray::number(m_dragged));
        drag->setMimeData(mime);
        QPixmap image(sectionRect(m_dragged).size());
        image.fill(m_sectionColor);
        drag->setPixmap(image);
        drag->exec(Qt::MoveAction);
        m_dragged = -1;
    }
}

void TCubeDimensionBar::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // The dragged width is stored in the column's displayWidth so that computeWidths keeps it. The
    // bar's fixed width becomes the sum of its sections, and onChanged reports the change without
    // a rebuild.
    if (m_resizing >= 0) {
        TCubeSourceFields* fields = fieldsOf(m_engine, m_type);
        if (fields && m_resizing < fields->count() && fields->item(m_resizing)->column)
            fields->item(m_resizing)->column->displayWidth = m_sections[size_t(m_resizing)].width;
        int sum = 0;
        for (const Section& s : m_sections)
            sum += s.width;
        setFixedWidth(sum);
        m_resizing = -1;
        if (onChanged)
            onChanged();
    }
    m_dragged = -1;
}

void TCubeDimensionBar::dragEnterEvent(QDragEnterEvent* event)
{
    if (qobject_cast<TCubeDimensionBar*>(event->source()) && event->mimeData()->hasFormat(kMime))
        event->acceptProposedAction();
}

void TCubeDimensionBar::dragMoveEvent(QDragMoveEvent* event)
{
    auto* source = qobject_cast<TCubeDimensionBar*>(event->source());
    const int i = sectionAt(event->position().toPoint().x());
    // The only refusal is hovering a section over itself in its own bar. Points past the last
    // section, where i is -1, are accepted.
    if (source && (source != this || i != source->draggedSection()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCubeDimensionBar::dropEvent(QDropEvent* event)
{
    auto* source = qobject_cast<TCubeDimensionBar*>(event->source());
    if (!source)
        return;
    const int from = event->mimeData()->data(kMime).toInt();
    event->acceptProposedAction();
    dropFrom(source, from, event->position().toPoint());
}

bool TCubeDimensionBar::dropFrom(TCubeDimensionBar* source, int from, const QPoint& p)
{
    if (!m_engine || !source)
        return false;
    TCubeDrop drop;
    drop.source = source->dimensionType();
    drop.from = from;
    drop.target = m_type;
    drop.at = sectionAt(p.x());
    // drop.at is -1 for a point past the last section or on an empty bar, and the zone then
    // defaults to dzLeft.
    drop.zone = drop.at >= 0 ? zoneAt(drop.at, p.x()) : dzLeft;
    QString error;
    // onRebuild is called before and after CubeApplyDrop whether or not the drop succeeds. Any
    // error text is logged even when done is true.
    if (onRebuild)
        onRebuild(true);
    const bool done = CubeApplyDrop(*m_engine, drop, &error);
    if (onRebuild)
        onRebuild(false);
    if (!error.isEmpty())
        uiLog(QStringLiteral("Ошибка: ") + error);
    if (done && onChanged)
        onChanged();
    return done;
}

// Assumes m_engine is set, which the callers check. Only EQnError is caught; it is logged and the
// result is false.
bool TCubeDimensionBar::rebuildEngine()
{
    if (onRebuild)
        onRebuild(true);
    bool ok = true;
    try {
        m_engine->close();
        m_engine->build();
    } catch (const EQnError& e) {
        uiLog(QStringLiteral("Ошибка: ") + e.message());
        ok = false;
    }
    if (onRebuild)
        onRebuild(false);
    return ok;
}

void TCubeDimensionBar::openPopup(int i)
{
    if (!m_engine || i < 0 || i >= sectionCount())
        return;
    TCubeSourceFields* fields = fieldsOf(m_engine, m_type);
    const TCubeCacheStrCol* column = fields && i < fields->count() ? fields->item(i)->column : nullptr;
    if (!column)
        return;
    // The field name is kept for popupClosed, while the section index travels in the popup to find
    // the column again.
    m_popupField = m_sections[size_t(i)].field;
    const QStringList all = column->valueTexts();
    const int f = m_engine->filters().indexOfField(m_popupField);
    // Without a filter for the field, every value starts checked.
    const QStringList checked = f >= 0 ? m_engine->filters().item(f)->acceptValues() : all;
    if (m_popup)
        m_popup->deleteLater();
    m_popup = new TCubeFilterPopup(this);
    m_popup->setSection(i);
    m_popup->setValues(all, checked);
    // onClosed fires on apply, cancel, Escape or any hiding, but popupClosed acts only when ok is
    // true.
    m_popup->onClosed = [this](bool ok) { popupClosed(ok); };
    const QRect r = sectionRect(i);
    // The popup opens just below the section's left edge. It is shifted left so its right edge
    // stays on the screen's available area, and it is at least as wide as the section and at least
    // 200 pixels high.
    QPoint at = mapToGlobal(QPoint(r.left(), height()));
    const int w = qMax(m_popup->minimumWidth(), r.width());   // 150 or what its commands need
    if (QScreen* screen = this->screen()) {
        const int right = screen->availableGeometry().right();
        if (at.x() + w > right)
            at.setX(right - w);
    }
    m_popup->setGeometry(at.x(), at.y(), w, qMax(200, m_popup->sizeHint().height()));
    m_popup->show();
}

void TCubeDimensionBar::popupClosed(bool ok)
{
    if (ok && m_popup && m_engine) {
        const QStringList checked = m_popup->checkedValues();
        TCubeSourceFields* fields = fieldsOf(m_engine, m_type);
        const int section = m_popup->section();
        const TCubeCacheStrCol* column =
            fields && section >= 0 && section < fields->count() ? fields->item(section)->column : nullptr;
        const int all = column ? column->valueCount() : 0;
        TCubeDimensionFilters& filters = m_engine->filters();
        // Only the counts are compared: with 12 values and 12 checked, every filter on the field
        // is removed rather than storing one that lists all values, so isFiltered turns false. The
        // loop also clears duplicate entries for the field.
        if (checked.size() == all) {
            for (int f = filters.indexOfField(m_popupField); f >= 0; f = filters.indexOfField(m_popupField))
                filters.remove(f);
        } else {
            m_engine->setDimensionFilter(m_popupField, checked);
        }
        m_engine->setFiltered(true);
        // onChanged follows only a successful rebuild. The repaint after this block updates the
        // filter button in every case.
        if (rebuildEngine() && onChanged)
            onChanged();
    }
    update();
}
