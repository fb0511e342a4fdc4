/*
 * Adapts the meta layer's record edit dialog and filter to the grid's record dialog and user
 * filter interfaces, and installs factories that make them. RecordDialog hands the edit dialog a
 * GridKeeper that forwards column storing, restoring and refreshing to the grid.
 */
#include "viewer/doc_grid_dialogs.h"

#include "meta/meta_source.h"
#include "meta/ui/filter_dialog.h"
#include "meta/ui/record_edit_dialog.h"
#include "platform/dataset/dataset.h"
#include "viewer/doc_grid.h"

namespace {

// The data grid as the record dialog keeps and restores it around a refresh.
class GridKeeper : public TQnRecordDialogGrid
{
public:
    explicit GridKeeper(TQnDBGrid* grid) : m_grid(grid) {}
    void StoreColumns() override { m_grid->StoreColumns(); }
    void RestoreColumns() override { m_grid->RestoreColumns(); }
    void Refresh() override { m_grid->Refresh(); }

private:
    TQnDBGrid* m_grid;
};

// One TQnDBEditDlg per command, bound to the source and, when given, the modal pick handler.
class RecordDialog : public IQnRecordDialog
{
public:
    RecordDialog(TQnMetaSource* source, const TCallWindowEvent& callModal)
    {
        m_dialog.SetMetaSource(source);
        if (callModal)
            m_dialog.SetOnCallModal(callModal);
    }
    void Prepare() override { m_dialog.Prepare(); }
    bool Add(TQnDBGrid* grid) override { return run(grid, &TQnDBEditDlg::Add); }
    bool AddMaket(TQnDBGrid* grid) override { return run(grid, &TQnDBEditDlg::AddMaket); }
    bool Edit(TQnDBGrid* grid) override { return run(grid, &TQnDBEditDlg::Edit); }
    bool Delete(TQnDBGrid* grid) override { return run(grid, &TQnDBEditDlg::Delete); }

private:
    // The keeper lives only for the call; a null grid gives the dialog no keeper.
    bool run(TQnDBGrid* grid, bool (TQnDBEditDlg::*step)(TQnRecordDialogGrid*))
    {
        if (!grid)
            return (m_dialog.*step)(nullptr);
        GridKeeper keeper(grid);
        return (m_dialog.*step)(&keeper);
    }

    TQnDBEditDlg m_dialog;
};

class UserFilter : public IQnUserFilter
{
public:
    void SetMetaSource(TQnMetaSource* source) override { m_filter.SetMetaSource(source); }
    void Prepare() override { m_filter.Prepare(); }
    void Execute() override { m_filter.Execute(); }
    // A name that matches no field, or a filter with no source or data set, leaves the filter
    // unchanged.
    void FilterByField(const QString& fieldName) override
    {
        TQnMetaSource* source = m_filter.MetaSource();
        TDataSet* ds = source ? source->dataSet() : nullptr;
        if (TField* field = ds ? ds->findField(fieldName) : nullptr)
            m_filter.FilterByField(field);
    }
    void ClearFilter() override { m_filter.ClearFilter(); }

private:
    TQnMetaFilter m_filter;
};

} // namespace

void InstallDocGridDialogs()
{
    TQnExtDBGrid::SetRecordDialogFactory(
        [](TQnExtDBGrid*, TQnMetaSource* source, const TCallWindowEvent& callModal) -> std::unique_ptr<IQnRecordDialog> {
            return std::make_unique<RecordDialog>(source, callModal);
        });
    TQnExtDBGrid::SetUserFilterFactory([]() -> std::unique_ptr<IQnUserFilter> { return std::make_unique<UserFilter>(); });
}
