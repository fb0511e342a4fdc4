/*
 * Builds the document grid visualizer: a data grid whose toolbar holds only the offered command
 * lines the document enabled, with record commands run through a process-wide record dialog
 * factory and filter commands through a user filter from a second factory. A nested Face connects
 * the grid to the ext container base, forwarding settings, preparation and the meta source.
 * SetMetaSource hooks the source's state changes so that the stored column arrangement comes back
 * on each return to browsing, and setModified stores the arrangement. Record commands run under a
 * follower hold and a write log, so that other views reread what they wrote. Filter commands store
 * the columns, act, refresh and restore the columns under a refreshing flag.
 */
#include "viewer/doc_grid.h"
#include "viewer/source_follower.h"

#include "foundation/bitmaps_bin.h"
#include "foundation/button_list.h"
#include "foundation/colour_codes.h"
#include "foundation/ini_file.h"
#include "foundation/system_utils.h"
#include "meta/meta_source.h"
#include "platform/core/error.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/db/sql_write_watch.h"
#include "platform/ui/ui_service.h"
#include "visualizers/grid_marks.h"
#include "visualizers/grid_sort.h"


namespace {

// The lines the grid offers, in the order line() numbers them: key, caption, command and a flag
// column such as DEFAULT or HIDE. The two script lines fill places 5 and 6, so line(7) is the
// "Установить фильтр" line at kLines[6].
const char* const kLines[] = {
    " Ctrl+F2      | Добавить                 | GRID_ADD        |            |",
    "        | Добавить по-образцу       | GRID_ADDMAKET          |      |",
    " F2           | Редактировать            | GRID_EDIT       | DEFAULT    |",
    " Del          | Удалить                  | GRID_DELETE     |            |",
    kRunPascalLine,
    kRunSQLLine,
    "        | Установить фильтр         | SET_USER_FILTER        |      |",
    "        | Установить фильтр по полю | SET_USER_FILTER_BYNAME |      |",
    "        | Снять фильтр              | UNSET_USER_FILTER      |      |",
    " Ctrl+F       | Найти                    | GRID_FIND       |           |",
    " F3           | Продолжить поиск         | GRID_FIND_AGAIN |           |",
    " Ctrl+E       | Экспорт                  | GRID_EXPORT     |           |",
    "              | Сортировка               | GRID_SORT       |           |",
    " Ctrl+O       | Цвета                    | GRID_COLOR      | HIDE      |",
    " Ctrl+Home    | Перейти в начало         | GRID_HOME       |           |",
    " Ctrl+End     | Перейти в конец          | GRID_END        |           |",
    " F11          | Обновить                 | GRID_REFRESH    |           |",
};
// The panel command is not offered; a stored enabled list may still hold it.
const char* const kShowPanelLine = " Ctrl+P       | Показать/Спрятать панель | NONE            | HIDE       |";

// Maps a 1-based command number to its line, so line(17) returns kLines[16], the refresh command.
const char* line(int number)   // 1-based, as the commands are known
{
    return kLines[number - 1];
}

// A function-local static, so the factory exists on first use whatever the order of static
// initialisation; it is empty until SetRecordDialogFactory installs one.
TQnRecordDialogFactory& recordDialogFactory()
{
    static TQnRecordDialogFactory factory;
    return factory;
}

// Set through SetUserFilterFactory; the grid constructor reads it, so only grids built after
// installation get a user filter.
TQnUserFilterFactory& userFilterFactory()
{
    static TQnUserFilterFactory factory;
    return factory;
}


} // namespace

// Connects the grid to the ext container base, which handles the enabled lists and script
// commands.
class TQnExtDBGrid::Face : public TQnExtContainerBase
{
public:
    explicit Face(TQnExtDBGrid* grid) : TQnExtContainerBase(grid), m_grid(grid) {}

    // The qualified call runs the base grid's own reading and skips any override in the derived
    // class.
    void ReadUserSettings(TQnIniFile* ini, const QString& section) override
    {
        if (ini)
            m_grid->TQnDBGrid::ReadSettings(ini, section);
    }
    void WriteUserSettings(TQnIniFile* ini, const QString& section) override
    {
        if (ini)
            m_grid->TQnDBGrid::WriteSettings(ini, section);
    }
    void FormEnabledButtons() override { m_grid->FormEnabledButtons(); }
    void Prepare() override { m_grid->prepare(); }
    TQnMetaSource* GetMetaSource() override { return m_grid->metaSource(); }
    TQnExtContainerKind GetKind() override { return ekGrid; }
    // Binding a real source clears the missing-source caption; a null source leaves that caption
    // as it was.
    void SetMetaSource(TQnMetaSource* source) override
    {
        if (source)
            SetMissingSource(QString());
        m_grid->SetMetaSource(source);
    }

protected:
    // The default button set is the base grid's, not the chosen subset.
    void formDefaultButtons() override { m_grid->TQnDBGrid::formButtons(); }

private:
    TQnExtDBGrid* m_grid;
};

TQnExtDBGrid::TQnExtDBGrid(QWidget* owner) : TQnDBGrid(owner), m_face(std::make_unique<Face>(this))
{
    // An empty std::function converts to false, so with no factory installed m_userFilter stays
    // null and the filter commands do nothing.
    if (userFilterFactory())
        m_userFilter = userFilterFactory()();
    SetDataSource(nullptr);
    // The full list is refilled from OfferedLines, so the face chooses enabled commands only from
    // lines this grid can run.
    TQnButtonList* all = m_face->GetAllButtons();
    all->clear();
    for (const QString& text : OfferedLines())
        all->add(text);
    registerMethod(QStringLiteral("Add"), [this](QObject* s) { Add(s); });
    registerMethod(QStringLiteral("AddByTemplate"), [this](QObject* s) { AddByTemplate(s); });
    registerMethod(QStringLiteral("EditRecord"), [this](QObject* s) { EditRecord(s); });
    registerMethod(QStringLiteral("DeleteRecords"), [this](QObject* s) { DeleteRecords(s); });
    registerMethod(QStringLiteral("SetUserFilter"), [this](QObject* s) { SetUserFilter(s); });
    registerMethod(QStringLiteral("SetUserFilterByField"), [this](QObject* s) { SetUserFilterByField(s); });
    registerMethod(QStringLiteral("UnsetUserFilter"), [this](QObject* s) { UnsetUserFilter(s); });
    registerMethod(QStringLiteral("RunPascalScript"), [this](QObject* s) { RunPascalScript(s); });
    registerMethod(QStringLiteral("RunSQLScript"), [this](QObject* s) { RunSQLScript(s); });
}

// The source's state callback captures this grid, so it is cleared before the grid goes.
TQnExtDBGrid::~TQnExtDBGrid()
{
    if (TQnMetaSource* source = metaSource())
        source->setOnStateChange(nullptr);
}

IQnExtContainer* TQnExtDBGrid::extContainer()
{
    return m_face.get();
}

const QStringList& TQnExtDBGrid::OfferedLines()
{
    // Built once, on the first call, from kLines; the panel line is not in it.
    static const QStringList lines = OfferedLinesOf(kLines);
    return lines;
}

void TQnExtDBGrid::SetRecordDialogFactory(TQnRecordDialogFactory factory)
{
    recordDialogFactory() = std::move(factory);
}

void TQnExtDBGrid::SetUserFilterFactory(TQnUserFilterFactory factory)
{
    userFilterFactory() = std::move(factory);
}

// Without a bitmaps bin nothing is cleared or added. Each group gets a trailing separator only
// when addEnabled reported at least one of its commands as added.
void TQnExtDBGrid::FormEnabledButtons()
{
    if (!bitmapsBin())
        return;
    Face& f = *m_face;
    clearButtons();

    bool record = false;
    record |= f.addEnabled(line(1), [this](QObject* s) { Add(s); });
    record |= f.addEnabled(line(2), [this](QObject* s) { AddByTemplate(s); });
    record |= f.addEnabled(line(3), [this](QObject* s) { EditRecord(s); });
    record |= f.addEnabled(line(4), [this](QObject* s) { DeleteRecords(s); });
    // Script commands refresh the grid after running; they do not count towards the record group's
    // separator.
    f.addScriptCommands([this] { Refresh(); });
    if (record)
        addButtonLine();

    bool filter = false;
    filter |= f.addEnabled(line(7), [this](QObject* s) { SetUserFilter(s); });
    filter |= f.addEnabled(line(8), [this](QObject* s) { SetUserFilterByField(s); });
    filter |= f.addEnabled(line(9), [this](QObject* s) { UnsetUserFilter(s); });
    if (filter)
        addButtonLine();

    bool search = false;
    search |= f.addEnabled(line(10), [this](QObject* s) { RunFind(s); });
    search |= f.addEnabled(line(11), [this](QObject* s) { RunFindAgain(s); });
    // The sort drop-down lists "Без сортировки." and a separator before the sort captions, and
    // starts at item 0.
    if (f.isEnabled(line(13))) {
        addDropButton(QString::fromUtf8(line(13)), QStringLiteral("Без сортировки.;-;") + GetSortCaptions(),
                      [this](QObject* s) { RunSort(s); }, 0);
        search = true;
    }
    if (search)
        addButtonLine();

    // Key fields come from the source each time; with no source the previous key fields stay.
    if (TQnMetaSource* source = metaSource())
        SetKeyFields(MetaKeyFieldNames(*source));
    // The mark commands are added only when the grid has key fields.
    if (!KeyFields().isEmpty()) {
        addMenuLine();
        addButton(QStringLiteral(" Ins          | Выделить                 | NONE            | HIDE      |"),
                  [this](QObject* s) { RunIns(s); });
        addButton(QStringLiteral(" Ctrl+A       | Выбрать все              | NONE            | HIDE      |"),
                  [this](QObject* s) { RunMarkAll(s); });
        addButton(QStringLiteral(" Shift+Ctrl+A | Снять отметки            | NONE            | HIDE      |"),
                  [this](QObject* s) { RunUnMarkAll(s); });
    }

    bool navigation = false;
    navigation |= f.addEnabled(line(15), [this](QObject* s) { RunHome(s); });
    navigation |= f.addEnabled(line(16), [this](QObject* s) { RunEnd(s); });
    if (navigation)
        addButtonLine();

    f.addEnabled(line(14), [this](QObject* s) { RunColor(s); });
    // The panel line is not offered, but a stored enabled list that still holds it adds its button
    // here.
    f.addEnabled(kShowPanelLine, [this](QObject* s) { RunShowPanel(s); });
    f.addEnabled(line(12), [this](QObject* s) { RunExport(s); });
    // A manual refresh runs under the same follower hold as the record commands.
    f.addEnabled(line(17), [this](QObject* s) {
        const TQnSourceFollower::Hold hold;
        RunRefresh(s);
    });
}

void TQnExtDBGrid::buildButtons()
{
    TQnDBGrid::buildButtons();
    // Script buttons can only be marked once the base has built the buttons.
    m_face->markScriptButtons();
}

// m_prepared stays false until the base preparation has run inside prepareThen, so state changes
// before then restore no columns.
void TQnExtDBGrid::prepare()
{
    m_prepared = false;
    m_face->prepareThen([this] {
        TQnDBGrid::prepare();
        m_prepared = true;
        // The columns stand as the user left them from the start, whether the
        // page shows or not: a grid never shown saves what it read, and data
        // made anew (designer mode on and off) keeps the user's arrangement.
        if (TDataSet* ds = dataSet(); ds && ds->active() && !columnLayout().isEmpty())
            RestoreColumns();
    });
}

// The old source's callback is dropped unless the same source is bound again, which keeps one hook
// per source.
void TQnExtDBGrid::SetMetaSource(TQnMetaSource* source)
{
    if (TQnMetaSource* old = metaSource(); old && old != source)
        old->setOnStateChange(nullptr);
    SetDataSource(source);
    if (!source)
        return;
    source->setOnStateChange([this](TDataSource*) { stateChanged(); });
    // The user filter follows each non-null source; a null source leaves it on the one it had.
    if (m_userFilter)
        m_userFilter->SetMetaSource(source);
}

void TQnExtDBGrid::stateChanged()
{
    TQnMetaSource* source = metaSource();
    // Columns are restored only on reaching browse state after preparation, not during editing or
    // insertion.
    if (source && source->state() == TDataSetState::dsBrowse && m_prepared)
        RestoreColumns();
}

void TQnExtDBGrid::setModified(bool value)
{
    TQnDBGrid::setModified(value);
    TQnMetaSource* source = metaSource();
    // Only a change to modified stores the arrangement, and only when the source is prepared and
    // browsing, so a half-built or edited data set never overwrites it.
    if (value && source && source->IsPrepared() && source->state() == TDataSetState::dsBrowse)
        StoreColumns();
}

// ---- record commands ----

void TQnExtDBGrid::requireOpenDataSet() const
{
    // Throws when the grid has no data source or its data source has no data set.
    if (!DataSource() || !DataSource()->dataSet())
        throw EQnError(QStringLiteral("Не открыт источник данных"));
    // A record added to data whose filter was refused would never be seen.
    if (const TQnMetaSource* source = metaSource(); source && !source->FilterRefusal().isEmpty())
        throw EQnError(source->FilterRefusal());
}

std::unique_ptr<IQnRecordDialog> TQnExtDBGrid::makeRecordDialog()
{
    // With no factory installed there is no dialog, and the record commands return without acting.
    if (!recordDialogFactory())
        return nullptr;
    return recordDialogFactory()(this, metaSource(), OnCallModal);
}

void TQnExtDBGrid::recordCommand(const std::function<void()>& command)
{
    // The other views of the source show the record as the command ends,
    // and so do the views of other sources that read what it wrote (the
    // same table, or a view over it), even when it failed half-way.
    const TQnSourceFollower::Hold hold;
    // Writes from here on are collected for rereadOthersAfterWrites; the catch-all rereads too and
    // rethrows, so a failed command still updates the other views.
    const TSqlWriteLog writes;
    try {
        command();
    } catch (...) {
        m_face->rereadOthersAfterWrites(writes.writes());
        throw;
    }
    m_face->rereadOthersAfterWrites(writes.writes());
}

void TQnExtDBGrid::addRecord(bool byTemplate)
{
    requireOpenDataSet();
    std::unique_ptr<IQnRecordDialog> dialog = makeRecordDialog();
    if (!dialog)
        return;
    dialog->Prepare();
    const bool changed = byTemplate ? dialog->AddMaket(this) : dialog->Add(this);
    // Marking modified also stores the column arrangement when the source is browsing.
    if (changed)
        setModified(true);
}

void TQnExtDBGrid::Add(QObject*)
{
    recordCommand([this] { addRecord(false); });
}

void TQnExtDBGrid::AddByTemplate(QObject*)
{
    recordCommand([this] { addRecord(true); });
}

void TQnExtDBGrid::EditRecord(QObject*)
{
    recordCommand([this] { editRecord(); });
}

void TQnExtDBGrid::DeleteRecords(QObject*)
{
    recordCommand([this] { deleteRecords(); });
}

void TQnExtDBGrid::editRecord()
{
    requireOpenDataSet();
    std::unique_ptr<IQnRecordDialog> dialog = makeRecordDialog();
    if (!dialog)
        return;
    TDataSet* ds = dataSet();
    // The bookmark is taken before the dialog runs and returned to after a successful edit, if it
    // is still valid.
    const TBookmark bookmark = ds->bookmark();
    dialog->Prepare();
    if (!dialog->Edit(this))
        return;
    if (ds->bookmarkValid(bookmark))
        ds->gotoBookmark(bookmark);
    setModified(true);
}

void TQnExtDBGrid::deleteRecords()
{
    requireOpenDataSet();
    TDataSet* ds = dataSet();
    // With no records the user only sees a message and no dialog is made.
    if (ds->isEmpty()) {
        uiService().showMessage(QStringLiteral("Нет ни одной записи для удаления."));
        return;
    }
    std::unique_ptr<IQnRecordDialog> dialog = makeRecordDialog();
    if (!dialog)
        return;
    dialog->Prepare();
    const int marked = int(Marks()->Records().size());
    // With no marks only the current record is deleted, after a single confirmation.
    if (marked == 0) {
        if (ConfirmOk(QStringLiteral("Удалить запись")) && dialog->Delete(this))
            setModified(true);
        return;
    }
    // With 3 records marked the prompt reads "Отмечено 3 Удалить записи?".
    if (!ConfirmOk(QStringLiteral("Отмечено ") + QString::number(marked) + QStringLiteral(" Удалить записи?")))
        return;
    bool changed = false;
    // Controls stay disabled during the walk; on an exception the marks are cleared and the
    // controls enabled before rethrowing.
    ds->disableControls();
    try {
        ds->first();
        // The walk starts at the first record and, for records where MarkRecord is true, calls
        // Delete instead of next.
        while (!ds->eof()) {
            if (Marks()->MarkRecord())
                changed = dialog->Delete(this);   // moves on to the next record
            else
                ds->next();
        }
    } catch (...) {
        Marks()->ClearMarks();
        ds->enableControls();
        throw;
    }
    if (changed)
        setModified(true);
    Marks()->ClearMarks();
    ds->enableControls();
}

// ---- filter commands ----

void TQnExtDBGrid::filterAction(const std::function<void()>& act)
{
    requireOpenDataSet();
    // With no user filter the data-set check still runs, but nothing else happens.
    if (!m_userFilter)
        return;
    // The flag is cleared even when the filter or the reopening fails.
    setRefreshing(true);
    // Clears the refreshing flag when the scope ends, on return or exception.
    struct Clear
    {
        TQnExtDBGrid* grid;
        ~Clear() { grid->setRefreshing(false); }
    } clear{this};
    // The arrangement is stored before the filter acts and restored after the refresh, so the
    // user's columns survive the reread.
    StoreColumns();
    act();
    Refresh();
    RestoreColumns();
}

void TQnExtDBGrid::SetUserFilter(QObject*)
{
    filterAction([this] {
        m_userFilter->Prepare();
        m_userFilter->Execute();
    });
}

void TQnExtDBGrid::SetUserFilterByField(QObject*)
{
    // With no current cell the column is -1, and qMax turns it into the first field.
    TField* field = DBGrid()->dataModel()->fieldAt(qMax(0, DBGrid()->currentIndex().column()));
    const QString name = field ? field->fieldName() : QString();
    filterAction([this, name] {
        m_userFilter->Prepare();
        m_userFilter->FilterByField(name);
    });
    // The title of the filtered field is coloured red; with no field name no colour is set.
    if (!name.isEmpty())
        SetTitleColour(name, colour_codes::clRed);
}

void TQnExtDBGrid::UnsetUserFilter(QObject*)
{
    filterAction([this] { m_userFilter->ClearFilter(); });
    // Clearing the filter also drops every title colour set by filtering by field.
    ClearTitleColours();
}

// ---- script commands ----

void TQnExtDBGrid::RunPascalScript(QObject* sender)
{
    // The grid refreshes only when runPascalScript returns true.
    if (m_face->runPascalScript(sender))
        Refresh();
}

void TQnExtDBGrid::RunSQLScript(QObject* sender)
{
    // As with Pascal scripts, the refresh follows only a true result.
    if (m_face->runSQLScript(sender))
        Refresh();
}
