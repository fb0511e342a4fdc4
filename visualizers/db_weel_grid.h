#pragma once
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <functional>

class DataSetModel;
class TDataSource;

// Column titles with one of them bold (the sort field's), each in its own
// colour when one is set.
class TBoldHeader : public QHeaderView
{
public:
    explicit TBoldHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setSectionsMovable(true); }
    int boldSection = -1;
    std::function<QColor(int logicalIndex)> titleColour;
    // The header of the frozen columns draws its titles as the main one does.
    QPointer<TBoldHeader> follow;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The inner grid: the wheel moves the data set's cursor, a mouse press takes
// the focus first. Reads rows in pages through DataSetModel; nothing is
// created per row.
class TQnDBWeelGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TQnDBWeelGrid(QWidget* parent = nullptr);
    DataSetModel* dataModel() const { return m_model; }
    TDataSource* dataSource() const;
    void setDataSource(TDataSource* source);
    // Columns kept at the left while scrolling sideways (0: none).
    int frozenColumns() const { return m_frozen; }
    void setFrozenColumns(int count);
    QTableView* frozenView() const { return m_frozenView; }
    // The width a column opens with: its field's display width in characters
    // of the grid's font, never narrower than its title.
    int displayColumnWidth(int column) const;
    // Each column takes the width the user or a stored layout gave its field
    // (remembered by field name across reopenings), else its display width.
    void fitColumns();
    // The text a cell of the given width shows: a number too wide for it
    // shows "###", other text ends in an ellipsis.
    QString shownCellText(const QModelIndex& index, int cellWidth) const;

    // Takes the columns as they now are for the ones last set, so that
    // titles put back without the user count as no change.
    void keepColumnAttributes() { m_columnAttributes = columnAttributes(); }

signals:
    void columnAttributesSet();
    // The user moved a column: its field has moved among the data set's
    // fields, and the columns stand in the fields' new order.
    void columnMoved();
    // The user changed the width of a column (told once the mouse is let go).
    void columnResized();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeFrozenView();
    void syncCurrent();
    QStringList columnAttributes() const;
    // Gives the data set's fields the order the header shows their columns
    // in, and the header its plain order again.
    void takeColumnOrder();

    DataSetModel* m_model;
    QStringList m_columnAttributes;   // the columns' fields and titles as last set
    QHash<QString, int> m_widths;   // lower-case field name -> width given by the user or a layout
    bool m_fitting = false;
    bool m_ordering = false;
    bool m_userOnTitles = false;    // a mouse button is down on the titles
    bool m_resizedByUser = false;   // and a column's width changed meanwhile
    QTableView* m_frozenView = nullptr;
    int m_frozen = 0;
};
