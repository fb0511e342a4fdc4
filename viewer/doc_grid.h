#pragma once
#include "foundation/qn_types.h"
#include "viewer/ext_container.h"
#include "visualizers/db_grid.h"

#include <memory>

class TQnExtDBGrid;

// The record edit dialog as the grid drives it: prepared once, then one
// action whose result says whether the data changed.
class IQnRecordDialog
{
public:
    virtual ~IQnRecordDialog() = default;
    virtual void Prepare() = 0;
    virtual bool Add(TQnDBGrid* grid) = 0;
    virtual bool AddMaket(TQnDBGrid* grid) = 0;
    virtual bool Edit(TQnDBGrid* grid) = 0;
    virtual bool Delete(TQnDBGrid* grid) = 0;
};

// The user filter of a meta source as the grid drives it.
class IQnUserFilter
{
public:
    virtual ~IQnUserFilter() = default;
    virtual void SetMetaSource(TQnMetaSource* source) = 0;
    virtual void Prepare() = 0;
    virtual void Execute() = 0;
    virtual void FilterByField(const QString& fieldName) = 0;
    virtual void ClearFilter() = 0;
};

using TQnRecordDialogFactory = std::function<std::unique_ptr<IQnRecordDialog>(
    TQnExtDBGrid* grid, TQnMetaSource* source, const TCallWindowEvent& callModal)>;
using TQnUserFilterFactory = std::function<std::unique_ptr<IQnUserFilter>()>;

// The grid visualizer of a document's layout pages: the data grid with record
// commands through the record edit dialog, the user filter, drop-down
// commands that run the document's Pascal and SQL scripts, a chosen subset of
// commands, and its settings in "pages.ini".
class TQnExtDBGrid : public TQnDBGrid, public IQnExtContainerProvider
{
    Q_OBJECT
public:
    explicit TQnExtDBGrid(QWidget* owner = nullptr);
    ~TQnExtDBGrid() override;

    IQnExtContainer* extContainer() override;

    // Every command line the grid offers for choice, in order.
    static const QStringList& OfferedLines();

    // The dialogs the record and filter commands open, installed by the
    // layer that builds them (process-wide).
    static void SetRecordDialogFactory(TQnRecordDialogFactory factory);
    static void SetUserFilterFactory(TQnUserFilterFactory factory);

    void FormEnabledButtons();
    void SetMetaSource(TQnMetaSource* source);
    bool isPrepared() const { return m_prepared; }
    IQnUserFilter* userFilter() const { return m_userFilter.get(); }

    void prepare() override;
    void buildButtons() override;
    void setModified(bool value) override;

    // The record dialog's pick-window handler (set by the document window).
    TCallWindowEvent OnCallModal;

    // Commands.
    void Add(QObject* sender = nullptr);
    void AddByTemplate(QObject* sender = nullptr);
    void EditRecord(QObject* sender = nullptr);
    void DeleteRecords(QObject* sender = nullptr);
    void SetUserFilter(QObject* sender = nullptr);
    void SetUserFilterByField(QObject* sender = nullptr);
    void UnsetUserFilter(QObject* sender = nullptr);
    void RunPascalScript(QObject* sender);
    void RunSQLScript(QObject* sender);

private:
    class Face;
    std::unique_ptr<IQnRecordDialog> makeRecordDialog();
    void requireOpenDataSet() const;
    // Runs a record command of the grid's source (add, edit, delete).
    void recordCommand(const std::function<void()>& command);
    void addRecord(bool byTemplate);
    void editRecord();
    void deleteRecords();
    void filterAction(const std::function<void()>& act);
    void stateChanged();

    std::unique_ptr<Face> m_face;
    std::unique_ptr<IQnUserFilter> m_userFilter;
    bool m_prepared = false;
};
