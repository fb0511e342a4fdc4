#pragma once
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_common.h"
#include "visualizers/cube_header_view.h"

class QKeyEvent;
class QLabel;
class QMouseEvent;
class TCubeCellTexts;
class TCubeDimensionBar;
class TCubeEngine;
class TCubeHeaderModel;
class TCubePivotModel;
class TMemTable;

// The pivot view of a cube engine: the bars of unused, row and column
// dimensions, the row and column headers and the data cells, kept in step
// when scrolled. Redraws whenever the engine builds, closes or changes its
// visible cases; cells are painted from the engine, only those on screen.
class TCubeGrid : public QFrame
{
    Q_OBJECT
public:
    explicit TCubeGrid(QWidget* parent = nullptr);
    ~TCubeGrid() override;

    TCubeEngine* cubeEngine() const { return m_engine; }
    void setCubeEngine(TCubeEngine* engine);
    TCubeGridCasesShowMethod caseShowAs() const { return m_showAs; }
    void setCaseShowAs(TCubeGridCasesShowMethod showAs);
    int defaultRowHeight() const { return 20; }
    int defaultColWidth() const { return 60; }
    void setAvailableDimensionColor(const QColor& c);

    // Rebuilds the whole view from the engine.
    void Update();
    // Fills "Cell_Detail" with the records of the current data cell.
    void CellDetail();
    TMemTable* DetailDataSet() const { return m_detail.get(); }
    void ClearDetail();
    int CurrentRow() const;
    // Moves the current row, clamped into the rows there are.
    void SetCurrentRow(int row);

    QTableView* dataView() const { return m_data; }
    TCubeHeaderView* rowHeaderView() const { return m_rowHeader; }
    TCubeHeaderView* colHeaderView() const { return m_colHeader; }
    TCubeDimensionBar* unusedBar() const { return m_unusedBar; }
    TCubeDimensionBar* rowBar() const { return m_rowBar; }
    TCubeDimensionBar* colBar() const { return m_colBar; }
    TCubePivotModel* pivotModel() const { return m_model; }

    std::function<void()> BeforeUpdate, AfterUpdate, BeforeCellDetail, AfterCellDetail;
    // Progress of the drill-down: (percent, text).
    std::function<void(int percent, const QString& text)> OnPercentCellDetail;
    // A bar changed the arrangement or the filters.
    std::function<void()> OnArrangementChanged;
    // Rebuilds started by a bar (true) and ended (false).
    std::function<void(bool starting)> OnRebuild;

    // Mouse and key events of the grid's parts, handed to whoever set them.
    // Clicks and moves come from every part (the grid's own panels, the bars,
    // both headers, the data cells; moves over the data cells only while
    // autoHint is on and over a cell), double clicks from the data cells,
    // presses and releases from the grid's own panels, keys from the bars,
    // the headers and the data cells. The sender is the part's widget.
    using TMouseHook = std::function<void(QWidget* sender, QMouseEvent* event)>;
    using TKeyHook = std::function<void(QWidget* sender, QKeyEvent* event)>;
    std::function<void(QWidget* sender)> OnClick, OnDblClick;
    TMouseHook OnMouseDown, OnMouseUp, OnMouseMove;
    TKeyHook OnKeyDown, OnKeyPress;

    // Hints of the cells come from the models. With autoHint on, mouse moves
    // over data cells are passed on and moves outside them go no further;
    // with it off, the data cells pass no moves on.
    bool autoHint() const { return m_autoHint; }
    void setAutoHint(bool on) { m_autoHint = on; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Link;
    void layoutHeaders();
    // What the columns stand for: the facts shown, the column dimensions and
    // the number of columns.
    QString columnsShown() const;
    // The room each header leaves at its far end: the data's scroll bar.
    void fitHeaderEnds();
    // Widens the data columns in view to their formatted values (the cells
    // in view and the total row) and to their captions in the column header;
    // columns never narrow here. A view scrolled to its right end stays there
    // and its columns then in view are fitted too.
    void fitColumnsInView();
    // One pass over the columns in view; true when one was widened.
    bool fitColumnsOnce();
    void wireBar(TCubeDimensionBar* bar);
    // Passes a mouse or key event of a part on; true when the part must not
    // handle it further (a data-cell move outside the cells).
    bool passOn(QWidget* part, QEvent* event);
    bool handleDrop(QObject* watched, QEvent* event);
    // Whether a point of the grid lies on one of its parts (bars, headers, data).
    bool overPart(const QPoint& at) const;

    QPointer<TCubeEngine> m_engine;
    std::unique_ptr<Link> m_link;
    TCubeGridCasesShowMethod m_showAs = csmValues;
    TCubeDimensionBar* m_unusedBar = nullptr;
    TCubeDimensionBar* m_rowBar = nullptr;
    TCubeDimensionBar* m_colBar = nullptr;
    QWidget* m_topPanel = nullptr;
    QWidget* m_leftPanel = nullptr;
    TCubeHeaderView* m_rowHeader = nullptr;
    QWidget* m_rowHeaderEnd = nullptr;   // beside the data's horizontal scroll bar
    QWidget* m_colHeaderEnd = nullptr;   // above the data's vertical scroll bar
    TCubeHeaderView* m_colHeader = nullptr;
    QTableView* m_data = nullptr;
    TCubePivotModel* m_model = nullptr;
    std::unique_ptr<TCubeCellTexts> m_texts;
    std::unique_ptr<TMemTable> m_detail;
    // Pixel widths of the column header's captions in captionFont.
    QHash<QString, int> m_captionWidths;
    QFont m_captionFont;
    QString m_columnsShown;
    bool m_updating = false;
    bool m_fitting = false;
    bool m_autoHint = false;
    QPointer<QWidget> m_pressed;   // the part a mouse button went down on
};
