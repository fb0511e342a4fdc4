/*
 * Lends a layout manager widget to this modal pick dialog and returns it afterwards. ShowManager
 * moves the manager into this window's layout and remembers its former parent. giveManagerBack
 * puts the manager back into that parent's layout, or makes it a plain child when the parent has
 * no layout. PickValue finds the manager on the page control by tab text, adds a pick command to
 * the last container, runs the dialog and reads the key and display fields of the current record.
 * The destructor also gives the manager back, so a window destroyed while holding one still
 * returns it.
 */
#include "viewer/pick_window.h"

#include "foundation/ui/container.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"

#include <QVBoxLayout>

TfrmLayoutWindow::TfrmLayoutWindow(QWidget* parent) : QDialog(parent)
{
    resize(696, 480);
    m_layout = new QVBoxLayout(this);
    // No margins, so the borrowed manager fills the whole dialog.
    m_layout->setContentsMargins(0, 0, 0, 0);
}

TfrmLayoutWindow::~TfrmLayoutWindow()
{
    giveManagerBack();
}

void TfrmLayoutWindow::ShowManager(TQnLayoutManager* manager)
{
    m_manager = manager;
    if (!manager)
        return;
    // Read before addWidget, because addWidget reparents the manager into this window.
    m_formerParent = manager->parentWidget();
    m_layout->addWidget(manager);
    manager->show();
}

void TfrmLayoutWindow::giveManagerBack()
{
    if (!m_manager)
        return;
    // Without a former parent, the manager stays a child of this window and only the pointers are
    // cleared.
    if (m_formerParent) {
        if (QLayout* layout = m_formerParent->layout())
            layout->addWidget(m_manager);
        else
            m_manager->setParent(m_formerParent);
        m_manager->show();
    }
    m_manager = nullptr;
    m_formerParent = nullptr;
}

TAskWindowRec TfrmLayoutWindow::PickValue(const TAskWindowRec& request)
{
    TAskWindowRec result = request;
    if (m_pageControl && !request.WindowCode.isEmpty()) {
        setWindowTitle(request.WindowCode);
        // Pages are matched by exact tab text. With no match, m_manager keeps whatever an earlier
        // ShowManager set, and when there is none the request comes back unchanged.
        for (int i = 0; i < m_pageControl->count(); ++i) {
            if (m_pageControl->tabText(i) == request.WindowCode) {
                ShowManager(m_pageControl->ManagerOf(m_pageControl->widget(i)));
                break;
            }
        }
    }
    if (!m_manager)
        return result;

    IQnExtContainer* chooser = nullptr;
    TDataSet* dataSet = nullptr;
    TQnContainerList* containers = m_manager->Containers();
    // Only the last container gets the pick command. With no containers, or when the last one has
    // no ext container, the dialog still runs but the request comes back with Chosen untouched.
    if (containers->Count() > 0) {
        TQnContainer* last = containers->Items(containers->Count() - 1);
        chooser = GetExtContainer(last);
        if (chooser) {
            chooser->ClearButtons();
            chooser->FormEnabledButtons();
            last->addButton(QStringLiteral("        | Выбрать         | NONE        | DEFAULT     |"),
                            [this](QObject*) { accept(); });
            chooser->BuildButtons();
            // A double-click or Enter picks the record here, even over a grid
            // whose own default command edits it.
            last->makeDefaultCommand(last->bill().getItem(last->bill().count() - 1));
            if (TQnMetaSource* source = chooser->GetMetaSource())
                dataSet = source->dataSet();
            // When the data set is open, the dialog starts on the record whose KeyField equals the
            // requested key.
            if (dataSet && dataSet->active() && !request.KeyValue.isEmpty())
                dataSet->locate(request.KeyField, request.KeyValue);
        }
    }

    const int answer = exec();
    // Without a data set nothing is read, and the answer is the request as given, whichever button
    // closed the dialog.
    if (dataSet) {
        if (answer == QDialog::Accepted) {
            if (TField* key = dataSet->findField(request.KeyField))
                result.KeyValue = key->asString();
            if (!request.DisplayField.isEmpty())
                if (TField* display = dataSet->findField(request.DisplayField))
                    result.DisplayValue = display->asString();
            result.Chosen = true;
        } else {
            result.Chosen = false;
        }
    }
    if (chooser) {
        // The commands again without "Выбрать".
        chooser->ClearButtons();
        chooser->FormEnabledButtons();
        chooser->BuildButtons();
    }
    giveManagerBack();
    return result;
}

void TfrmLayoutWindow::SetPageControl(TQnLayoutPageControl* pageControl)
{
    m_pageControl = pageControl;
}

TQnLayoutManager* TfrmLayoutWindow::shownManager() const
{
    return m_manager;
}
