#pragma once
#include "foundation/notify_event.h"
#include "viewer/layout_manager.h"
#include "viewer/page_tab_strip.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <vector>

class TQnContainer;
class TQnContainerList;
class TQnIniFile;
class TQnMetaScript;
class TQnMetaSourceList;
class TQnSQLScriptList;
class QStyleOptionTabWidgetFrame;

// What the page control needs from the document window that owns it: the
// owner of the visualizers it loads, the document's scripts and meta
// sources they bind to, and the window's list of all visualizers.
class IQnLayoutHost
{
public:
    virtual QWidget* LayoutOwnerForm() = 0;
    virtual TQnMetaScript* LayoutMetaScript() = 0;
    virtual TQnSQLScriptList* LayoutSQLScriptList() = 0;
    virtual TQnMetaSourceList* LayoutMetaSourceList() = 0;
    // Receives every loaded visualizer; may be null.
    virtual TQnContainerList* LayoutContainerList() = 0;

protected:
    ~IQnLayoutHost() = default;
};

using TOnMoveContainerToPage =
    std::function<void(QObject* sender, QWidget* sourcePage, QWidget* destPage, TQnContainer* container)>;

// The document window's tabs of layout pages. Each page holds one layout
// manager. The control creates, reorders and hides pages, moves visualizers
// between pages by drag and drop in edit mode, and reads and writes the whole
// layout with every visualizer's settings in "pages.ini".
//
// Pages are kept in a list of their own: only the current page is shown and
// sized, the others wait hidden, and the tab row measures and paints only
// the tabs in sight, so opening, showing and closing a document costs the
// same for each page however many there are.
class TQnLayoutPageControl : public QWidget
{
    Q_OBJECT
public:
    explicit TQnLayoutPageControl(QWidget* parent = nullptr);
    ~TQnLayoutPageControl() override;

    // Pages by index, as a tab widget offers them. A page whose tab is
    // hidden can still be made current (it shows, its tab does not).
    int count() const { return int(m_sheets.size()); }
    QWidget* widget(int index) const;
    int indexOf(const QWidget* page) const;
    int currentIndex() const { return m_current; }
    QWidget* currentWidget() const { return widget(m_current); }
    void setCurrentIndex(int index);
    void setCurrentWidget(QWidget* page) { setCurrentIndex(indexOf(page)); }
    QString tabText(int index) const;
    void setTabText(int index, const QString& text);
    bool isTabVisible(int index) const;
    // Hiding the current page's tab makes the next shown page current.
    void setTabVisible(int index, bool visible);
    // Takes the page out without freeing it; the caller frees it.
    void removeTab(int index);
    TQnPageTabStrip* tabBar() const { return m_strip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void SetHost(IQnLayoutHost* host) { m_host = host; }

    // A new last page with that caption and an empty layout manager.
    QWidget* AddPage(const QString& caption);
    // The layout manager of a page (nullptr for none).
    TQnLayoutManager* ManagerOf(QWidget* sheet) const;
    TQnLayoutManager* ActiveManager() const;
    // Frees every page with its manager and the visualizers on it.
    void ClearPages();
    // The active page takes the index of the next (previous) page, wrapping round.
    void MovePageForward();
    void MovePageBack();
    // The stored column layout of every grid on the active page again.
    void RestoreGridColumns();

    bool EditMode() const { return m_editMode; }
    void SetEditMode(bool value);

    // Nothing for a null ini. Errors of a visualizer's settings end the load.
    void LoadFromIni(TQnIniFile* ini, const QString& section);
    void SaveToIni(TQnIniFile* ini, const QString& section);
    void LoadFromFile(const QString& path, const QString& section);
    // Raises EIniFileError when the file cannot be written.
    void SaveToFile(const QString& path, const QString& section);
    // "ACTIVE_PAGE_INDEX" of the last load.
    int ActivePageIndexRead() const { return m_activePageIndexRead; }

    TNotifyEvent OnChangeControl;
    TOnMoveContainerToPage OnMoveContainerToPage;
    TOnExchangeContainer OnExchangeContainer;

    // Drops (also what a real drag ends in): a snapshot's drag ended on
    // target at pos (target's coordinates); a page dropped at a tab-bar point.
    void snapshotDragEnded(TQnBitmapPanel* panel, QObject* target, const QPoint& pos);
    void dropPageAt(const QPoint& tabBarPos);

signals:
    void currentChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void change();
    void movePageBy(int step);
    void movePage(int from, int to);
    void showLoadedTabs();
    void forgetPage(QObject* page);
    void placeChildren();
    void initFrameOption(QStyleOptionTabWidgetFrame& option) const;

    TQnPageTabStrip* m_strip = nullptr;
    // The parent of every page; freed whole when the pages are cleared.
    QWidget* m_area = nullptr;
    std::vector<QWidget*> m_sheets;
    int m_current = -1;
    mutable QHash<const QWidget*, int> m_indexOf;
    mutable bool m_indexStale = false;

    bool m_editMode = false;
    bool m_loading = false;
    int m_activePageIndexRead = -1;
    IQnLayoutHost* m_host = nullptr;
};
