#pragma once
#include "foundation/notify_event.h"
#include "foundation/ui/container.h"
#include "viewer/container_list.h"

#include <QHash>

#include <QFrame>
#include <QPointer>
#include <functional>
#include <vector>

class QLabel;
class QSplitter;
class TQnBitmapPanel;
class TQnIniFile;

// Tells that two containers exchanged their places.
using TOnExchangeContainer =
    std::function<void(QObject* sender, TQnContainer* container1, TQnContainer* container2)>;

// The panel of one layout page: it arranges the page's visualizers in rows of
// at most ColumnCount containers, with 5-pixel bars between rows and between
// the containers of a row; the last row and the last container of a row fill
// what is left. In edit mode every container is shown as a snapshot that can
// be selected, dragged onto another snapshot (exchange) or onto a page tab
// (move to that page). Containers are not owned: one taken out of the layout
// goes back to the widget that owned it when it was first placed, hidden.
class TQnLayoutManager : public QFrame
{
    Q_OBJECT
public:
    explicit TQnLayoutManager(QWidget* parent = nullptr);
    ~TQnLayoutManager() override;

    // Places the container after the others; true.
    bool AddContainer(TQnContainer* container);
    // Takes it out of the layout (not freed); false.
    bool RemoveContainer(TQnContainer* container);
    void ExchangeContainers(TQnContainer* container1, TQnContainer* container2);

    int ColumnCount() const { return m_columnCount; }
    // Below 1 raises "Количество столбцов не может меньше 1"; otherwise the
    // containers are placed again in their order.
    void SetColumnCount(int count);
    bool EditMode() const { return m_editMode; }
    void SetEditMode(bool value);
    // A hidden page's tab shows only in edit mode.
    bool Hidden() const { return m_hidden; }
    void SetHidden(bool value) { m_hidden = value; }
    // A container not in the list is ignored.
    void SelectContainer(TQnContainer* container);
    TQnContainer* Selected() const { return m_selected; }

    // Section PAGE_i of "pages.ini": "HIDDEN", RAW_r_HEIGHT, CONTAINER_r_c_WIDTH.
    void ReadLayout(TQnIniFile* ini, const QString& section);
    void WriteLayout(TQnIniFile* ini, const QString& section);
    void RefreshSnapshots();

    TQnContainerList* Containers() { return &m_containers; }
    // The text shown while the page is empty.
    void setEmptyText(const QString& text);

    // Rows as placed: the number of containers of each.
    std::vector<int> rowCounts() const;
    QSplitter* rowPanel(int row) const;
    int rowHeight(int row) const;
    QWidget* cellOf(const TQnContainer* container) const;
    TQnBitmapPanel* snapshotOf(const TQnContainer* container) const;

    TNotifyEvent OnChange;
    std::function<void(TQnBitmapPanel*, QObject* target, const QPoint& pos)> OnDragEndBmpPanel;
    std::function<void(TQnBitmapPanel*)> OnDblClickBmpPanel;
    TOnExchangeContainer OnExchangeContainer;

    // Snapshot handlers (also what a drop does).
    void snapshotMouseDown(TQnBitmapPanel* panel, Qt::MouseButton button, Qt::KeyboardModifiers shift);
    bool snapshotDragOver(TQnBitmapPanel* target, QObject* source) const;
    void snapshotDragDrop(TQnBitmapPanel* target, QObject* source);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row
    {
        QSplitter* panel;
        int count;
    };
    void change();
    // A bar between rows or containers dragged: the sizes on screen are the layout now.
    void dividerDragged();
    // Puts the sizes read by ReadLayout in place; again at every size of the page.
    void applyStoredLayout();
    void enterEditMode();
    void leaveEditMode();
    void detach(TQnContainer* container);
    void updateEmptyText();
    int managerHeight() const;

    QLabel* m_emptyLabel;
    QSplitter* m_rowsPanel;
    std::vector<Row> m_rows;
    TQnContainerList m_containers;
    int m_columnCount = 2;
    bool m_editMode = false;
    bool m_hidden = false;
    QPointer<TQnContainer> m_selected;
    QHash<const TQnContainer*, QPointer<TQnBitmapPanel>> m_snapshots;
    // Forgets the sizes read: the layout is now what is on screen.
    void dropStoredLayout();

    QList<int> m_storedHeights;      // rows but the last
    QHash<int, int> m_storedWidths;  // list position -> width
    // From ReadLayout until a bar is dragged or the containers are placed
    // again, the sizes read are what the page shows at any size and what
    // WriteLayout writes; sizes the file left out are even shares.
    bool m_followStored = false;
    // A page never shown has no size of its own yet: the rows and cells
    // placed on it share the page evenly once it shows, and are saved so.
    void shareEvenlyUntilShown();
    bool m_everShown = false;
};
