#pragma once
#include "foundation/notify_event.h"
#include "viewer/layout_manager.h"

#include <QTabWidget>
#include <functional>

class TQnContainer;
class TQnContainerList;
class TQnIniFile;
class TQnMetaScript;
class TQnMetaSourceList;
class TQnSQLScriptList;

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
class TQnLayoutPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TQnLayoutPageControl(QWidget* parent = nullptr);
    ~TQnLayoutPageControl() override;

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void change();
    void movePageBy(int step);
    void showLoadedTabs();

    bool m_editMode = false;
    bool m_loading = false;
    int m_activePageIndexRead = -1;
    IQnLayoutHost* m_host = nullptr;
};
