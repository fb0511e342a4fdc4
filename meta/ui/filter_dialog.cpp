/*
 * Builds and runs a filter-by-example form for a meta source. BuildRecord mirrors the source data
 * set's fields into a one-record in-memory table and tags each field with how it may be filtered.
 * BuildForm then adds one TQnFilterCell for each visible field whose tag allows input, and each
 * cell is bound to that record through m_recordSource. Execute shows the form modally, posts the
 * record and turns it into filter text: a table source takes it as its user filter, and a query
 * source gets it placed into its SQL. Calculated and lookup cells are filled from a pick window or
 * a lookup table instead of by typing. SetMetaSource must come first, because Prepare and Execute
 * only show a message when there is no source.
 */
#include "meta/ui/filter_dialog.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/sql_text_utils.h"
#include "meta/filter_text.h"
#include "meta/meta_source.h"
#include "meta/record_edit_plan.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_query.h"
#include "platform/ui/ui_service.h"
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Shown by Prepare and Execute when SetMetaSource has not given a source.
const QString kNoSource = QStringLiteral("Не указан источник для фильтрации");
// Shown when a lookup field cannot be filtered through its relation, or when its key field is
// missing.
const QString kNotProvided = QStringLiteral("Фильтация по этому полю не предусмотрена.");
} // namespace

TQnFilterCell::TQnFilterCell(QWidget* parent)
    : QFrame(parent)
    , m_label(new QLabel(this))
    , m_edit(new TQnDBComboEdit(this))
{
    // The 50-pixel height matches the 50 pixels per cell that BuildForm counts when it sizes the
    // dialog.
    setFixedHeight(50);
    m_label->setGeometry(5, 5, 390, 16);
    m_edit->setGeometry(5, 22, 360, 22);
}

TQnMetaFilter::TQnMetaFilter(QObject* owner)
    : QObject(owner)
    , m_record(new TMemTable(this))
    , m_recordSource(new TDataSource(this))
{
    // Every cell edit binds to this data source (see AddCell), so typed values go straight into
    // m_record.
    m_recordSource->setDataSet(m_record);
}

// BuildForm creates the dialog without a parent, so it is deleted here; a form that was never
// built is null.
TQnMetaFilter::~TQnMetaFilter() { delete m_form; }

void TQnMetaFilter::Prepare()
{
    if (!m_source) {
        uiService().showMessage(kNoSource);
        return;
    }
    // BuildRecord must come before BuildForm, because BuildForm adds no cells unless the record is
    // active, and it reads the tags that BuildRecord sets.
    BuildRecord();
    BuildForm();
    if (TDataSet* ds = m_source->dataSet()) {
        // Execute puts this filter and flag back when a table source's form yields no filter text.
        m_savedFilter = ds->filter();
        m_savedFiltered = ds->filtered();
    }
}

void TQnMetaFilter::BuildRecord()
{
    // Cell widgets are deleted through the form's children, so m_cells is emptied first; otherwise
    // BuildForm would delete them a second time.
    m_cells.clear();
    if (m_form)
        for (QObject* child : m_form->findChildren<TQnFilterCell*>())
            delete child;
    // Drops the old structure so the record can take the source's current field list.
    m_record->close();
    m_record->clearFields();
    m_record->fieldDefs().clear();
    TDataSet* ds = m_source->dataSet();
    if (!ds)
        return;
    for (TField* f : ds->fields())
        m_record->fieldDefs().add(f->fieldName(), f->dataType(), f->size(), false);
    m_record->createDataSet();
    // The edit data set, when there is one, decides whether a field counts as calculated or
    // lookup.
    TDataSet* edit = m_source->EditDataSet();
    const QString sql = queryText();
    for (TField* f : m_record->fields()) {
        TFilterTagInput in;
        TField* editField = edit ? edit->findField(f->fieldName()) : nullptr;
        in.calculated = editField && editField->isCalculated();
        in.lookup = editField && editField->isLookup();
        const TQnMetaField* meta = m_source->Fields().FindDataField(f->fieldName());
        in.memoSwitch = meta && meta->HasSwitch(QStringLiteral("MEMO"));
        // Only query sources check whether the field's alias stands for a complex select
        // expression in the SQL text.
        in.complexExpression = m_source->DataType() == dtQuery
                            && IsComplexSelectExpression(AliasExpression(sql, f->fieldName()));
        in.type = f->dataType();
        // The tag stores FilterFieldTag's verdict; BuildForm gives no cell to kFilterNotFilterable
        // or kFilterExpression fields, and FilterByField refuses kFilterExpression fields.
        f->setTag(FilterFieldTag(in));
    }
    // The single row is appended and posted so the table has a record to edit, then ClearRecord
    // nulls every field so the form starts empty.
    m_record->append();
    m_record->post();
    ClearRecord();
}

void TQnMetaFilter::ClearRecord()
{
    // The record is inactive when the source had no data set; the form's clear button also lands
    // here.
    if (!m_record->active())
        return;
    m_record->edit();
    for (TField* f : m_record->fields())
        f->clear();
    m_record->post();
}

void TQnMetaFilter::BuildForm()
{
    // The dialog, scroll area and panel are made once and reused; later calls only rebuild the
    // cells.
    if (!m_form) {
        m_form = new QDialog;
        m_form->setWindowTitle(QStringLiteral("Фильтрация"));
        auto* layout = new QVBoxLayout(m_form);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_scroll = new QScrollArea(m_form);
        m_scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        m_cellsLayout = new QVBoxLayout(content);
        m_cellsLayout->setContentsMargins(0, 0, 0, 0);
        m_cellsLayout->setSpacing(0);
        // The stretch stays last, and AddCell inserts before it, so the cells pack at the top.
        m_cellsLayout->addStretch(1);
        m_scroll->setWidget(content);
        layout->addWidget(m_scroll, 1);
        m_panel = new TQnComPanel(m_form);
        m_panel->setShowBtnAll(true);
        m_panel->btnAll()->setText(QStringLiteral("Очистить"));
        // mrNone keeps the dialog open after "Очистить", which only empties the record.
        m_panel->setAllModalResult(mrNone);
        m_panel->setOnAllClick([this] { guardedCall([this] { ClearRecord(); }); });
        layout->addWidget(m_panel);
    }
    // Deletes the cells of an earlier call; after BuildRecord the list is already empty.
    for (TQnFilterCell* c : m_cells)
        delete c;
    m_cells.clear();
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    TDataSet* edit = m_source ? m_source->EditDataSet() : nullptr;
    if (ds && m_record->active()) {
        for (TField* f : ds->fields()) {
            TField* rec = m_record->findField(f->fieldName());
            // Fields that are hidden, missing from the record, or tagged as not filterable or as
            // an expression get no cell.
            if (!f->visible() || !rec || rec->tag() == kFilterNotFilterable || rec->tag() == kFilterExpression)
                continue;
            TField* shown = edit ? edit->findField(f->fieldName()) : nullptr;
            // The edit data set's field is preferred so that AddCell sees its calculated or lookup
            // kind and its display name; the binding uses only the field name.
            AddCell(shown ? shown : f);
        }
    }
    const int panelHeight = m_panel->sizeHint().height();
    // Example: 6 cells with a 40-pixel panel need 50*6+40+50 = 390 pixels.
    const int needed = 50 * int(m_cells.size()) + panelHeight + 50;
    const QScreen* screen = m_form->screen() ? m_form->screen() : QGuiApplication::primaryScreen();
    // The limit is 80% of the screen's available height; with no screen it equals needed, so the
    // else branch runs.
    const int most = screen ? screen->availableGeometry().height() * 8 / 10 : needed;
    // Example: 1040 available pixels give most = 832; 20 cells with a 40-pixel panel need 1090, so
    // the form is 400 by 832 and scrolls.
    if (most < needed)
        m_form->resize(400, most);
    else
        m_form->resize(385, needed);
}

void TQnMetaFilter::AddCell(TField* field)
{
    // The cell has no parent until insertWidget puts it into the scroll content.
    auto* cell = new TQnFilterCell;
    cell->label()->setText(field->displayName());
    TQnDBComboEdit* edit = cell->edit();
    edit->setDataSource(m_recordSource);
    edit->setDataField(field->fieldName());
    // Calculated and lookup fields get a button that opens the pick window when the field's
    // description has the WINDOW switch, and the lookup table choice otherwise.
    if (field->isCalculated() || field->isLookup()) {
        // Fails here when the field has no description.
        const TQnMetaField* meta = m_source->Fields().FindByDataField(field->fieldName());
        const bool window = meta->HasSwitch(QStringLiteral("WINDOW"));
        edit->setEditType(TDBEditType::etComplex);
        edit->setOnExecute([this, edit, window] {
            if (window)
                CallPickWindow(edit);
            else
                ChooseLookupForFilter(edit);
        });
        // The event filter below turns typed keys in these edits into a choice.
        edit->dbEdit()->installEventFilter(this);
    } else if (isDateTimeType(field->dataType())) {
        edit->setEditType(TDBEditType::etDate);
    } else {
        edit->setEditType(TDBEditType::etSimple);
        edit->button()->hide();
    }
    // count()-1 is the position of the trailing stretch.
    m_cellsLayout->insertWidget(m_cellsLayout->count() - 1, cell);
    m_cells.push_back(cell);
}

TQnFilterCell* TQnMetaFilter::CellFor(const QString& fieldName) const
{
    // Matches the bound field name without regard to case; returns null when no cell has it.
    for (TQnFilterCell* c : m_cells)
        if (c->edit()->dataField().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

bool TQnMetaFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Tab, Backtab, Escape and plain Enter pass through so focus can move and the form can
        // close.
        const bool navigation = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab
                             || key->key() == Qt::Key_Escape || (enter && !ctrl);
        // A lookup value is chosen, never typed: a key opens the choice.
        if ((!ctrl && !navigation) || (ctrl && enter)) {
            // Only complex edits install this filter, so the watched object can only match one of
            // their cells. Example: typing "a" in a lookup cell calls choose() and consumes the
            // key.
            for (TQnFilterCell* c : m_cells)
                if (c->edit()->dbEdit() == watched) {
                    c->edit()->choose();
                    return true;
                }
        }
    }
    // Keys that were not consumed go on to normal handling.
    return QObject::eventFilter(watched, event);
}

bool TQnMetaFilter::Execute()
{
    if (!m_source) {
        uiService().showMessage(kNoSource);
        return false;
    }
    // A form shown without Prepare still gets its record.
    if (!m_record->active())
        BuildRecord();
    // Runs on every Execute so the cells follow the source's current fields and visibility.
    BuildForm();
    // The record stays in edit mode while the form is open: cancel drops the typed values and post
    // keeps them.
    m_record->edit();
    QPointer<QDialog> form = m_form;
    // The queued call sets the focus once exec's event loop runs; the QPointer copy skips it if
    // the form is gone.
    QMetaObject::invokeMethod(form, [form, this] {
        if (form && !m_cells.empty())
            m_cells.front()->edit()->dbEdit()->setFocus();
    }, Qt::QueuedConnection);
    if (m_form->exec() != mrOk) {
        m_record->cancel();
        return false;
    }
    m_record->post();
    if (m_source->DataType() == dtTable) {
        const QString text = BuildFilterText();
        TDataSet* ds = m_source->dataSet();
        // Empty text means nothing was filled in, so the table gets back what Prepare remembered;
        // without Prepare that is an empty filter with filtering off.
        if (!text.isEmpty()) {
            m_source->SetUserFilter(text);
        } else if (ds) {
            ds->setFilter(m_savedFilter);
            ds->setFiltered(m_savedFiltered);
        }
        return true;
    }
    // Non-table sources get the filter text inside their SQL.
    ApplyToSQL();
    return true;
}

QString TQnMetaFilter::BuildFilterText() const
{
    if (!m_source || !m_record->active())
        return QString();
    // The scope operator calls the free function of the same name rather than this member.
    return ::BuildFilterText(*m_record, m_source->DataType(), queryText());
}

QString TQnMetaFilter::queryText() const
{
    // Only TSqlQuery data sets have SQL; any other kind gives empty text.
    auto* query = m_source ? qobject_cast<TSqlQuery*>(m_source->dataSet()) : nullptr;
    return query ? query->sql() : QString();
}

void TQnMetaFilter::setQueryText(const QString& text)
{
    if (auto* query = qobject_cast<TSqlQuery*>(m_source->dataSet()))
        query->setSql(text);
}

void TQnMetaFilter::ApplyToSQL()
{
    // The SQL is rewritten with the current filter text placed by ApplyUserFilterToSQL.
    setQueryText(ApplyUserFilterToSQL(queryText(), BuildFilterText()));
}

void TQnMetaFilter::RemoveFromSQL()
{
    QString sql = queryText();
    // The SQL is written back even when the markers were not found.
    if (!RemoveUserFilterFromSQL(sql))
        uiService().showMessage(QStringLiteral("Не найдены теги вставки фильтров в SQL-запрос"));
    setQueryText(sql);
}

void TQnMetaFilter::ClearFilter()
{
    // The record is emptied even when there is no source.
    ClearRecord();
    if (!m_source)
        return;
    // The filter remembered by Prepare may be a master's record ago: the
    // source itself knows what its filter is without the user's part.
    if (m_source->DataType() == dtTable)
        m_source->SetUserFilter(QString());
    else
        RemoveFromSQL();
}

bool TQnMetaFilter::FilterByField(TField* field)
{
    if (!m_source || !field)
        return false;
    TField* rec = m_record->findField(field->fieldName());
    // Fields that are missing from the record or tagged as expressions cannot be filtered this
    // way.
    if (!rec || rec->tag() == kFilterExpression)
        return false;
    m_record->edit();
    // A plain field copies its value straight into the record.
    if (!field->isCalculated() && !field->isLookup()) {
        rec->setValue(field->value());
    } else {
        const TQnMetaField* meta = m_source->Fields().FindByDataField(field->fieldName());
        const TQnMetaTableRelation* relation = m_source->Relations().FindByAlias(meta->GetTableAlias());
        // A lookup or calculated field is accepted only when its relation starts at the main
        // alias; the relation's key field is then copied from the current source record too.
        if (relation->FromAlias.trimmed().compare(m_source->GetMainAlias().trimmed(), Qt::CaseInsensitive) != 0) {
            // Cancel undoes the edit begun above before the refusal is shown.
            m_record->cancel();
            uiService().showMessage(kNotProvided);
            return false;
        }
        m_record->fieldByName(relation->FromField)
            ->setValue(m_source->dataSet()->fieldByName(relation->FromField)->value());
        rec->setValue(field->value());
    }
    m_record->post();
    // On empty text this sets an empty user filter and does not restore the filter saved by
    // Prepare, unlike Execute.
    if (m_source->DataType() == dtTable)
        m_source->SetUserFilter(BuildFilterText());
    else
        ApplyToSQL();
    return true;
}

void TQnMetaFilter::ChooseLookupForFilter(TQnDBComboEdit* edit)
{
    const TQnMetaField* meta = m_source->Fields().FindByDataField(edit->dataField());
    const QString alias = meta->GetTableAlias();
    const TQnMetaTableRelation* relation = m_source->Relations().FindByAlias(alias);
    // k is the key field in the source and in the record; v is the matching field in the lookup
    // table.
    const QString k = relation->FromField;
    const QString v = relation->ToField;
    if (!m_source->dataSet() || !m_source->dataSet()->findField(k) || !m_record->findField(k)) {
        uiService().showMessage(kNotProvided);
        return;
    }
    TDataSet* table = m_source->Tables().FindByAlias(alias)->DataSet;
    if (!table)
        return;
    // The table's own filter is lifted so every row can be picked, and both the catch block and
    // the normal path restore it.
    const QString filter = table->filter();
    const bool filtered = table->filtered();
    table->setFiltered(false);
    table->setFilter(QString());
    try {
        TField* key = m_record->fieldByName(k);
        // Starts on the row matching a key already in the record.
        if (!key->isNull())
            table->locate(v, key->value());
        // A handler set with SetOnShowLookup replaces the source's own lookup window.
        if (m_onShowLookup ? m_onShowLookup(table) : m_source->ShowLookupWindow(table)) {
            m_recordSource->edit();
            key->setValue(table->fieldByName(v)->value());
            // On OK the record gets the key from column v and the shown value from the meta
            // field's field part.
            m_record->fieldByName(edit->dataField())->setValue(table->fieldByName(meta->GetFieldPart())->value());
        }
    } catch (...) {
        table->setFilter(filter);
        table->setFiltered(filtered);
        throw;
    }
    table->setFilter(filter);
    table->setFiltered(filtered);
}

void TQnMetaFilter::CallPickWindow(TQnDBComboEdit* edit)
{
    // A pick window can only be opened through the SetOnCallModal handler.
    if (!m_onCallModal) {
        uiService().showMessage(QStringLiteral("Не указано окно для вызова."));
        return;
    }
    const TQnMetaField* meta = m_source->Fields().FindByDataField(edit->dataField());
    const QString k = m_source->Relations().FindByAlias(meta->GetTableAlias())->FromField;
    // The WINDOW switch value gives the window code as its head; a non-empty tail names the key
    // field to use instead of the relation's FromField.
    const TDashPair window = SplitDashValue(meta->GetSwitchValue(QStringLiteral("WINDOW")), true);
    TAskWindowRec request;
    request.WindowCode = window.head;
    request.KeyField = window.tail.isEmpty() ? k : window.tail;
    TField* key = m_record->fieldByName(k);
    request.KeyValue = key->asString();
    request.DisplayField = QLatin1Char('[') + meta->GetFieldPart() + QLatin1Char(']');
    request.DataField = edit->dataField();
    TField* shown = m_source->dataSet()->findField(edit->dataField());
    request.FieldLabel = shown ? shown->displayLabel() : edit->dataField();
    request.FieldText = edit->dbEdit()->text();
    request.Chosen = true;
    const TAskWindowRec answer = m_onCallModal(request);
    // Only a chosen answer writes the key and the display value, both as strings.
    if (answer.Chosen) {
        m_recordSource->edit();
        key->setAsString(answer.KeyValue);
        m_record->fieldByName(edit->dataField())->setAsString(answer.DisplayValue);
    }
}

TQnMetaSource* TQnMetaFilter::MetaSource() const
{
    return m_source;
}

void TQnMetaFilter::SetMetaSource(TQnMetaSource* source)
{
    // Only stores the source; the next Prepare or Execute rebuilds the record and the form from
    // it.
    m_source = source;
}
