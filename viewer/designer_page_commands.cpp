/*
 * Designer operations on the pages and visualizers of a document window, plus helpers the command
 * class calls. Pages are added, edited or deleted through a page editor. Visualizers are created,
 * retyped or deleted through a container editor filled with the document's meta sources. The
 * choosers set a visualizer's enabled buttons or scripts. Most operations end by refreshing the
 * affected visualizers' data or designer snapshots and marking the document modified. Replacing a
 * visualizer with one of another kind keeps the layout's row and cell sizes.
 */
#include "viewer/designer_page_commands.h"

#include "data/sql_script.h"
#include "foundation/bitmaps_bin.h"
#include "foundation/button_list.h"
#include "foundation/program_files.h"
#include "foundation/ui/container.h"
#include "foundation/ui/multi_string_dialog.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "platform/ui/ui_service.h"
#include "viewer/container_editor.h"
#include "viewer/container_factory.h"
#include "viewer/doc_grid.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/page_editor.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"
#include "viewer/view_form_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QSplitter>
#include <memory>

namespace {

// Null when the window has no page control; callers return early on null.
TQnLayoutManager* activeManager(TVeskViewForm& form)
{
    return form.PageControl() ? form.PageControl()->ActiveManager() : nullptr;
}

// A page's tab shows when it is not hidden, and always in designer mode.
void showTabOf(TQnLayoutPageControl* pages, QWidget* page, bool hidden)
{
    // A page not in the control (index -1) is left alone.
    const int index = pages->indexOf(page);
    if (index >= 0)
        pages->setTabVisible(index, pages->EditMode() || !hidden);
}

// Offers every meta source of the document, each with its object.
void fillSources(TfrmContainerEditor& editor, TVeskViewForm& form)
{
    TQnMetaSourceList& sources = form.MetaSourceList();
    for (int i = 0; i < sources.GetCount(); ++i)
        editor.addMetaSource(sources.GetItem(i)->Caption(), sources.GetItem(i));
}

// The editor's source button opens the named source's editor. A caption
// changed there is shown in the list at once, so the choice still finds its
// source when the dialog is accepted.
void wireTuneSource(TfrmContainerEditor& editor, TVeskViewForm& form)
{
    // The handler captures the dialog and the window by reference. It runs only while the caller's
    // local editor is executing.
    editor.OnTuneSource = [&editor, &form](QObject*, const QString& name) {
        TQnMetaSource* source = form.MetaSourceList().FindByCaption(name);
        if (!source)
            return;
        // The document is marked modified even when the source editor was cancelled.
        const bool accepted = source->EditComponent();
        form.SetModified();
        if (!accepted)
            return;
        // Renames the combo item currently chosen, so a caption changed in the source editor still
        // matches FindByCaption when DesignerEditVisualizer reads the choice.
        editor.cbxMetaSource->setItemText(editor.cbxMetaSource->currentIndex(), source->Caption());
        DesignerShowSourceAnew(form, source);
    };
}

// Binds a new visualizer to the document: its scripts, caption, source and
// the grid's pick window.
void bindVisualizer(TVeskViewForm& form, TQnContainer* container, const QString& caption, TQnMetaSource* source)
{
    IQnExtContainer* face = GetExtContainer(container);
    face->SetMetaScript(&form.MetaScript());
    face->SetSQLScriptList(&form.SQLScriptList());
    face->SetCaption(caption);
    face->SetMetaSource(source);
    // Only a grid gets the pick window. Its modal requests go to the window's CallLayoutWindow
    // through a captured pointer.
    if (auto* grid = qobject_cast<TQnExtDBGrid*>(container)) {
        TVeskViewForm* window = &form;
        grid->OnCallModal = [window](TAskWindowRec& request) { return window->CallLayoutWindow(request); };
    }
}

// A new visualizer offers every command it has, built at once.
void enableAllButtons(TVeskViewForm& form, TQnContainer* container)
{
    IQnExtContainer* face = GetExtContainer(container);
    TQnButtonList* enabled = face->GetEnabledButtons();
    // The enabled list is reset to a copy of every button's line. The tool bar is then cleared,
    // formed and built in that order, after the bitmaps bin is set.
    enabled->clear();
    for (const QString& line : face->GetAllButtons()->lines())
        enabled->add(line);
    face->SetBitmapsBin(&form.BitmapsBin());
    face->ClearButtons();
    face->FormEnabledButtons();
    face->BuildButtons();
}

// The sizes of a layout's rows and of the cells of each row.
struct LayoutSizes
{
    // `rows` is the splitter holding the row panels, and `rowSizes` its sizes. `cellSizes` has one
    // entry per row panel found.
    QSplitter* rows = nullptr;
    QList<int> rowSizes;
    std::vector<QList<int>> cellSizes;
};

LayoutSizes takeSizes(const TQnLayoutManager& manager)
{
    LayoutSizes sizes;
    const std::vector<int> counts = manager.rowCounts();
    for (int r = 0; r < int(counts.size()); ++r)
        if (QSplitter* row = manager.rowPanel(r))
            sizes.cellSizes.push_back(row->sizes());
    // The outer splitter is taken as the parent of row 0. If that parent is no QSplitter, `rows`
    // stays null and the row sizes stay empty.
    if (QSplitter* first = manager.rowPanel(0)) {
        sizes.rows = qobject_cast<QSplitter*>(first->parentWidget());
        if (sizes.rows)
            sizes.rowSizes = sizes.rows->sizes();
    }
    return sizes;
}

void restoreSizes(const TQnLayoutManager& manager, const LayoutSizes& sizes)
{
    // Sizes are put back only where a splitter still holds as many widgets as were measured.
    // Example: a row that held 3 cells and now holds 2 keeps its own sizes.
    if (sizes.rows && sizes.rows->count() == sizes.rowSizes.size())
        sizes.rows->setSizes(sizes.rowSizes);
    for (int r = 0; r < int(sizes.cellSizes.size()); ++r)
        if (QSplitter* row = manager.rowPanel(r); row && row->count() == sizes.cellSizes[size_t(r)].size())
            row->setSizes(sizes.cellSizes[size_t(r)]);
}

// Puts replacement in old's place in the layout and in the window's list and
// frees old. The layout keeps its row and cell sizes.
void replaceVisualizer(TVeskViewForm& form, TQnLayoutManager& manager, TQnContainer* old, TQnContainer* replacement)
{
    // Edit mode is switched off around the exchange and restored afterwards, and the sizes are
    // measured before any change.
    const bool editMode = manager.EditMode();
    manager.SetEditMode(false);
    const LayoutSizes sizes = takeSizes(manager);
    manager.AddContainer(replacement);
    manager.ExchangeContainers(old, replacement);
    manager.RemoveContainer(old);
    restoreSizes(manager, sizes);
    manager.SetEditMode(editMode);
    manager.SelectContainer(replacement);

    TQnContainerList& all = form.ContainerList();
    // In the window's list, the replacement takes old's index; if old was not listed, the
    // replacement is appended.
    const int index = all.IndexOf(old);
    if (index >= 0)
        all.SetItem(index, replacement);
    else
        all.Add(replacement);
    // old is freed last, when the function returns, after the layout and the list have let go of
    // it.
    std::unique_ptr<TQnContainer> freed(old);
}

// The designer's snapshot of a visualizer shows its tool bar as it now is.
void refreshSnapshotOf(TVeskViewForm& form, TQnContainer* container)
{
    // Snapshots refresh only on pages in edit mode whose manager holds the container.
    TQnLayoutPageControl* pages = form.PageControl();
    for (int i = 0; i < pages->count(); ++i)
        if (TQnLayoutManager* manager = pages->ManagerOf(pages->widget(i));
            manager && manager->Containers()->IndexOf(container) >= 0 && manager->EditMode())
            manager->RefreshSnapshots();
}

// The two-list chooser; true on OK with chosen replaced.
bool chooseSubset(TVeskViewForm& form, const QStringList& all, QStringList& chosen, const QString& caption,
                  const QString& fromLabel, const QString& toLabel)
{
    TQnMultiStringDialog dialog(&form);
    return dialog.execute(all, chosen, caption, fromLabel, toLabel);
}

} // namespace

// ---- pages ----

QWidget* DesignerAddPage(TVeskViewForm& form)
{
    // The default caption is Закладка_N, with N one past the current page count; with two pages it
    // is Закладка_3.
    TQnLayoutPageControl* pages = form.PageControl();
    TfrmPageEditor editor(&form);
    editor.setWindowTitle(QStringLiteral("Добавление закладки"));
    editor.edtPageCaption->setText(QStringLiteral("Закладка_%1").arg(pages->count() + 1));
    editor.cbxVisible->setChecked(true);
    if (editor.exec() != QDialog::Accepted)
        return nullptr;
    QWidget* page = pages->AddPage(editor.edtPageCaption->text());
    TQnLayoutManager* manager = pages->ManagerOf(page);
    manager->SetColumnCount(editor.edtColCount->value());
    manager->SetHidden(!editor.cbxVisible->isChecked());
    // The tab is shown or hidden from the page's Hidden flag, and stays shown in designer mode.
    showTabOf(pages, page, manager->Hidden());
    form.SetModified();
    form.UpdateActions();
    return page;
}

bool DesignerEditPage(TVeskViewForm& form, QWidget* page)
{
    TQnLayoutPageControl* pages = form.PageControl();
    TQnLayoutManager* manager = pages->ManagerOf(page);
    // A page with no manager, or one not in the control, returns false without opening the dialog.
    const int index = pages->indexOf(page);
    if (!manager || index < 0)
        return false;
    TfrmPageEditor editor(&form);
    editor.setWindowTitle(QStringLiteral("Переименовать закладку"));
    editor.edtPageCaption->setText(pages->tabText(index));
    editor.cbxVisible->setChecked(!manager->Hidden());
    editor.edtColCount->setValue(manager->ColumnCount());
    if (editor.exec() != QDialog::Accepted)
        return false;
    manager->SetHidden(!editor.cbxVisible->isChecked());
    manager->SetColumnCount(editor.edtColCount->value());
    pages->setTabText(index, editor.edtPageCaption->text());
    showTabOf(pages, page, manager->Hidden());
    form.SetModified();
    return true;
}

bool DesignerDeletePage(TVeskViewForm& form, QWidget* page)
{
    TQnLayoutPageControl* pages = form.PageControl();
    const int index = pages->indexOf(page);
    if (index < 0)
        return false;
    UiMessage question;
    question.type = TMsgDlgType::mtConfirmation;
    question.caption = QStringLiteral("Удаление закладки");
    question.text = QStringLiteral("Вы действительно хотите удалить закладку?");
    question.buttons = mbYesNo;
    // Any answer but Yes keeps the page.
    if (uiService().messageBox(question) != mrYes)
        return false;
    // The page's visualizers die with it and leave the window's list by themselves.
    pages->removeTab(index);
    // The page is freed at once through the unique_ptr reset, after its tab is removed.
    std::unique_ptr<QWidget> freed(page);
    freed.reset();
    form.UpdateActions();
    form.SetModified();
    return true;
}

// ---- visualizers ----

TQnContainer* DesignerAddVisualizer(TVeskViewForm& form)
{
    // The command needs an active page. The default caption counts that page's visualizers, so
    // with two there it is "Таблица 2".
    TQnLayoutManager* manager = activeManager(form);
    if (!manager)
        return nullptr;
    TfrmContainerEditor editor(&form);
    editor.SetKind(ekGrid);
    editor.SetCaption(QStringLiteral("Таблица %1").arg(manager->Containers()->Count()));
    fillSources(editor, form);
    wireTuneSource(editor, form);
    if (editor.exec() != QDialog::Accepted)
        return nullptr;
    // When CreateExtContainer gives null for the chosen kind, nothing is added.
    TQnContainer* container = CreateExtContainer(&form, editor.GetKind());
    if (!container)
        return nullptr;
    bindVisualizer(form, container, editor.GetCaption(), editor.selectedMetaSource());
    manager->AddContainer(container);
    form.ContainerList().Add(container);
    manager->SelectContainer(container);
    form.SetModified();
    enableAllButtons(form, container);
    // The page shows the new visualizer's data in designer mode too.
    form.RefreshContainer(container);
    refreshSnapshotOf(form, container);
    form.UpdateActions();
    return container;
}

TQnContainer* DesignerEditVisualizer(TVeskViewForm& form)
{
    TQnLayoutManager* manager = activeManager(form);
    // Works on the selected visualizer of the active page. No manager, no selection or no ext
    // interface returns null.
    TQnContainer* container = manager ? manager->Selected() : nullptr;
    IQnExtContainer* face = GetExtContainer(container);
    if (!face)
        return nullptr;
    TfrmContainerEditor editor(&form);
    fillSources(editor, form);
    editor.SetKind(face->GetKind());
    editor.SetCaption(face->GetCaption());
    // The current source is preselected by its exact caption.
    if (TQnMetaSource* source = face->GetMetaSource())
        editor.cbxMetaSource->setCurrentIndex(editor.cbxMetaSource->findText(source->Caption(), Qt::MatchExactly));
    wireTuneSource(editor, form);
    if (editor.exec() != QDialog::Accepted)
        return nullptr;

    // The source is found by the combo's current text, which wireTuneSource keeps in step with
    // renames. A text matching no source sets a null source.
    TQnMetaSource* source = form.MetaSourceList().FindByCaption(editor.cbxMetaSource->currentText());
    // A different kind creates a replacement and swaps it in. If creation fails, the old container
    // stays and only its caption and source change.
    if (editor.GetKind() != face->GetKind()) {
        TQnContainer* replacement = CreateExtContainer(&form, editor.GetKind());
        if (replacement) {
            bindVisualizer(form, replacement, editor.GetCaption(), source);
            replaceVisualizer(form, *manager, container, replacement);
            container = replacement;
            face = GetExtContainer(container);
            enableAllButtons(form, container);
        }
    }
    face->SetCaption(editor.GetCaption());
    face->SetMetaSource(source);
    form.RefreshContainer(container);
    refreshSnapshotOf(form, container);
    form.SetModified();
    return container;
}

bool DesignerDeleteVisualizer(TVeskViewForm& form, const std::function<void(TQnContainer*)>& beforeFree)
{
    TQnLayoutManager* manager = activeManager(form);
    TQnContainer* container = manager ? manager->Selected() : nullptr;
    if (!container)
        return false;
    if (!uiService().confirmOk(QStringLiteral("Вы действительно хотите удалить визуализатор?")))
        return false;
    // beforeFree runs while the container is still in the layout and the list, before it is
    // removed and freed.
    if (beforeFree)
        beforeFree(container);
    manager->RemoveContainer(container);
    form.ContainerList().Remove(container);
    std::unique_ptr<TQnContainer> freed(container);
    freed.reset();
    form.UpdateActions();
    form.SetModified();
    return true;
}

void DesignerRefreshPictures(TVeskViewForm& form, const QList<TQnContainer*>& visualizers)
{
    for (TQnContainer* container : visualizers)
        refreshSnapshotOf(form, container);
}

void DesignerShowSourceAnew(TVeskViewForm& form, TQnMetaSource* source)
{
    if (!source)
        return;
    QList<TQnContainer*> views;
    TQnContainerList& all = form.ContainerList();
    for (int i = 0; i < all.Count(); ++i)
        if (IQnExtContainer* face = GetExtContainer(all.Items(i)); face && face->GetMetaSource() == source)
            views << all.Items(i);
    // A source with no dataset that no visualizer shows is left unprepared.
    if (!source->dataSet() && views.isEmpty())
        return;
    bool prepared = false;
    // Views are refreshed only when Prepare succeeded; their snapshots are refreshed either way.
    viewer_steps::guarded([&] { prepared = source->Prepare(); });
    // A source that failed is told once, not again by each of its views.
    if (prepared)
        for (TQnContainer* container : views)
            viewer_steps::guarded([&] { form.RefreshContainer(container); });
    DesignerRefreshPictures(form, views);
}

bool DesignerTuneSource(TVeskViewForm& form)
{
    TQnLayoutManager* manager = activeManager(form);
    IQnExtContainer* face = GetExtContainer(manager ? manager->Selected() : nullptr);
    // Edits the source of the selected visualizer. Returns false when there is none or the editor
    // was cancelled.
    TQnMetaSource* source = face ? face->GetMetaSource() : nullptr;
    if (!source || !source->EditComponent())
        return false;
    DesignerShowSourceAnew(form, source);
    form.SetModified();
    return true;
}

// ---- choosers ----

bool DesignerChooseButtons(TVeskViewForm& form, TQnContainer* container)
{
    IQnExtContainer* face = GetExtContainer(container);
    if (!face)
        return false;
    QStringList all;
    QStringList chosen;
    // The chooser is filled with the captions of all buttons and of the enabled ones. On OK, the
    // enabled list is rebuilt from the chosen captions.
    face->GetAllButtons()->getCaptions(&all);
    face->GetEnabledButtons()->getCaptions(&chosen);
    if (!chooseSubset(form, all, chosen, QStringLiteral("Настройка кнопок"), QStringLiteral("Все кнопки"),
                      QStringLiteral("Доступные кнопки")))
        return false;
    face->GetEnabledButtons()->assignSelected(face->GetAllButtons(), &chosen);
    face->FormEnabledButtons();
    face->BuildButtons();
    refreshSnapshotOf(form, container);
    form.SetModified();
    return true;
}

bool DesignerChooseScripts(TVeskViewForm& form, TQnContainer* container, bool sql)
{
    IQnExtContainer* face = GetExtContainer(container);
    if (!face)
        return false;
    QStringList all;
    // `sql` picks SQL script captions; otherwise the meta script names are used. The chosen list
    // replaces the matching enabled list.
    if (sql) {
        TQnSQLScriptList& scripts = form.SQLScriptList();
        for (int i = 0; i < scripts.count(); ++i)
            all << scripts.GetScript(i)->SQLCaption();
    } else {
        TQnMetaScript& scripts = form.MetaScript();
        for (int i = 0; i < scripts.GetScriptCount(); ++i)
            all << scripts.GetScript(i)->Name;
    }
    QStringList* enabled = sql ? face->GetEnabledSQLScripts() : face->GetEnabledScripts();
    QStringList chosen = *enabled;
    if (!chooseSubset(form, all, chosen, QStringLiteral("Настройка скриптов"), QStringLiteral("Все скрипты"),
                      QStringLiteral("Доступные скрипты")))
        return false;
    *enabled = chosen;
    face->FormEnabledButtons();
    face->BuildButtons();
    refreshSnapshotOf(form, container);
    form.SetModified();
    return true;
}

void DesignerHideButtons(TVeskViewForm& form, bool hide)
{
    TQnContainerList& all = form.ContainerList();
    // Applies to every visualizer of the window, not only those on the active page.
    for (int i = 0; i < all.Count(); ++i)
        all.Items(i)->setShowButtons(!hide);
    form.SetModified();
}

// ---- pictures ----

void DesignerEditBitmapBin(TVeskViewForm& form)
{
    TQnBitmapsBin& bin = form.BitmapsBin();
    if (!bin.editComponent(&form))
        return;
    // A bin with no file name is saved to the file ProgramDataFile gives for bitmap.bin; otherwise
    // it is saved to its own file.
    const QString file =
        bin.fileName().isEmpty() ? ProgramDataFile(QStringLiteral("bitmap.bin")) : bin.fileName();
    bin.save(file);
}
