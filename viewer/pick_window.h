#pragma once
#include "foundation/qn_types.h"

#include <QDialog>
#include <QPointer>

class TQnLayoutManager;
class TQnLayoutPageControl;
class QVBoxLayout;

// The window in which the user picks a record for a field of the record
// dialog: it borrows the visualizers of the layout page the request names,
// adds a "Выбрать" command to the last of them and gives the page back when
// it closes.
class TfrmLayoutWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLayoutWindow(QWidget* parent = nullptr);
    ~TfrmLayoutWindow() override;

    void SetPageControl(TQnLayoutPageControl* pageControl);
    // Shows the manager here, remembering where it was (null: only remembered).
    void ShowManager(TQnLayoutManager* manager);
    TQnLayoutManager* shownManager() const;
    // The answer to a request: the chosen key (and display value) with
    // Chosen true on "Выбрать", Chosen false on cancel; the request itself
    // when it names no page.
    TAskWindowRec PickValue(const TAskWindowRec& request);


private:
    void giveManagerBack();

    QVBoxLayout* m_layout;
    QPointer<TQnLayoutPageControl> m_pageControl;
    QPointer<TQnLayoutManager> m_manager;
    QPointer<QWidget> m_formerParent;
};
