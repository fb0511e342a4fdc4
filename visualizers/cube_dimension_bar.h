#pragma once
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_axis_edit.h"
#include "visualizers/cube/cube_common.h"
#include "visualizers/cube_filter_popup.h"

class QFontMetrics;
class TCubeEngine;
class TCubeFilterPopup;

// One bar of dimensions (the unused ones, the rows or the columns) with a
// section per dimension. Sections are dragged to reorder, move or swap
// dimensions (the third of the target section decides), and each has a
// filter button that opens the value check list. Every change rebuilds the
// cube at once; a rebuild that fails puts the axes back and is logged.
class TCubeDimensionBar : public QWidget
{
    Q_OBJECT
public:
    TCubeDimensionBar(TCubeDimensionTypes type, QWidget* parent = nullptr);
    ~TCubeDimensionBar() override;

    TCubeEngine* engine() const { return m_engine; }
    void setEngine(TCubeEngine* engine);
    TCubeDimensionTypes dimensionType() const { return m_type; }
    void setDimensionType(TCubeDimensionTypes type);
    bool autoScale() const { return m_autoScale; }
    void setAutoScale(bool on);
    QColor sectionColor() const { return m_sectionColor; }
    void setSectionColor(const QColor& c);
    QFont dimensionFont() const { return m_font; }
    void setDimensionFont(const QFont& f);
    bool enableFilter() const { return m_enableFilter; }
    void setEnableFilter(bool on);

    // Sections again from the engine's fields, then their widths.
    void refresh();
    int sectionCount() const { return int(m_sections.size()); }
    QString sectionText(int i) const { return m_sections[size_t(i)].text; }
    QString sectionField(int i) const { return m_sections[size_t(i)].field; }
    QRect sectionRect(int i) const;
    int sectionWidth(int i) const { return m_sections[size_t(i)].width; }
    int sectionAt(int x) const;
    // Third of section i under x.
    TCubeDropZone zoneAt(int i, int x) const;
    bool onFilterButton(int i, const QPoint& p) const;
    // "caption (accepted из all)" of a section.
    QString hintFor(int i) const;
    bool isFiltered(int i) const;

    // Applies a drop of section `from` of source at point p of this bar.
    bool dropFrom(TCubeDimensionBar* source, int from, const QPoint& p);
    // Opens the value check list of section i.
    void openPopup(int i);
    TCubeFilterPopup* popup() const { return m_popup; }
    // What the popup's closing does (also called by it).
    void popupClosed(bool ok);

    // After the bar changed the cube (moves, swaps, filters, widths).
    std::function<void()> onChanged;
    // Before a rebuild the bar starts, and after it (progress in a status bar).
    std::function<void(bool starting)> onRebuild;
    int draggedSection() const { return m_dragged; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Section
    {
        QString text;
        QString field;
        int desired = 0;
        int width = 0;
    };
    void computeWidths();
    bool rebuildEngine();
    bool nearEdge(int x) const;
    // The width a section needs to show its whole caption.
    int captionRoom(const QFontMetrics& font, const QString& text) const;

    QPointer<TCubeEngine> m_engine;
    TCubeDimensionTypes m_type;
    bool m_autoScale = false;
    QColor m_sectionColor = QColor(0, 0, 255);
    QFont m_font;
    bool m_enableFilter = false;
    std::vector<Section> m_sections;
    int m_dragged = -1;
    QPoint m_pressPos;
    int m_hotSection = -1;
    int m_resizing = -1;
    QPointer<TCubeFilterPopup> m_popup;
    QString m_popupField;
};
