// Services of a meta source for its editor, the record dialog and the grid:
// the working-copy edit, added and preset fields, lookups, key fields, next
// numbers, captions and the modal windows.
#include <QDate>
#include <cmath>
#include "meta/meta_source.h"
#include "meta/source_window_hook.h"
#include "data/cds_table.h"
#include "foundation/sql_text_utils.h"
#include "platform/dataset/field_type.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_table.h"
#include "platform/ui/ui_service.h"

namespace {

// A single editor hook held in a function-local static and shared by every source; it stays empty
// until SetEditorHook stores one, and EditComponent reports false while it is empty.
TQnMetaSource::TEditorHook& editorHook()
{
    static TQnMetaSource::TEditorHook hook;
    return hook;
}

// A single window hook shared by every source. Each Show…Window method returns false while it is
// empty, and MetaSourceWindowsInstalled reports whether one is set.
TQnMetaSource::TWindowHook& windowHook()
{
    static TQnMetaSource::TWindowHook hook;
    return hook;
}

// Collects the fields carrying the KEY switch, in field-list order. The pointers stay owned by the
// field list, so they must not outlive it.
QList<const TQnMetaField*> keyFieldsOf(const TQnMetaFields& fields)
{
    QList<const TQnMetaField*> keys;
    for (const auto& f : fields)
        if (f->HasSwitch(QStringLiteral("KEY")))
            keys << f.get();
    return keys;
}

// Joins the key values with '|' in key order. For example, keys ID and CODE holding 7 and AB give
// "7|AB", the form LocateByKeyValues splits again. With no key fields the result is an empty
// string.
QString keyValuesOf(const TQnMetaFields& fields, const TDataSet* ds)
{
    QStringList values;
    for (const TQnMetaField* f : keyFieldsOf(fields))
        values << ds->fieldByName(f->FieldName.trimmed())->asString();
    return values.join(QLatin1Char('|'));
}

// The maximum of the first column of a one-row result + 1; 1 when null.
int nextAfterMaximum(TSqlQuery& query)
{
    // The query must return one row whose first column is the maximum. For example, a maximum of
    // 41 gives 42, and an empty table (a null maximum) gives 1.
    query.open();
    const TField* max = query.field(0);
    return max->isNull() ? 1 : int(max->asInteger()) + 1;
}

} // namespace

// ---- Editing and filling ----

void TQnMetaSource::SetEditorHook(TEditorHook hook)
{
    editorHook() = std::move(hook);
}

// Edits a copy, so the dialog never touches this source until the edit is accepted. Returns false
// when no editor hook is set or the hook refuses the copy.
bool TQnMetaSource::EditComponent()
{
    if (!editorHook())
        return false;
    auto* copy = new TQnMetaSource(this);
    // Releases the copy's data sets and frees it on every way out, including an exception thrown
    // by the hook.
    struct Discard
    {
        TQnMetaSource* copy;
        ~Discard()
        {
            copy->ReleaseDataSets();
            delete copy;
        }
    } discard{copy};
    // The copy gets this source's settings before the hook sees it. Only an accepted edit copies
    // them back, so a cancelled edit leaves this source as it was.
    CopySettingsTo(*copy);
    if (!editorHook()(*copy))
        return false;
    copy->CopySettingsTo(*this);
    return true;
}

// Appends a meta field for each field definition the list does not cover yet, captioned with its
// own name. Fields already listed are kept as they are.
void TQnMetaSource::AddMissingFields()
{
    TDataSet* ds = dataSet();
    if (!ds) {
        uiService().failure(QStringLiteral("Нет источника данных."));
        return;
    }
    const TFieldDefs& defs = ds->fieldDefs();
    for (int i = 0; i < defs.count(); ++i) {
        const QString name = defs[i].name;
        if (m_fields.ContainsDataField(name))
            continue;
        // Lays the fields out two per line by their position among all definitions, skipped ones
        // included. i=0 gives ceil(0.45)=1, i=1 gives ceil(0.95)=1, i=2 gives ceil(1.45)=2, and
        // i=3 gives ceil(1.95)=2.
        const int line = int(std::ceil((i + 0.9) / 2));
        auto f = std::make_unique<TQnMetaField>();
        f->FieldName = name;
        f->Caption = name;
        f->Order = QString::number(line);
        m_fields.Append(std::move(f));
    }
}

// Runs only when an edit data set exists. The callback's values go only to data fields that exist
// and are writable; lookup and calculated fields are skipped.
void TQnMetaSource::ApplyPresetValues()
{
    if (!m_editDataSet)
        return;
    // A new record of a linked detail belongs to its master's current record.
    if (m_onNewRecordValues)
        for (const auto& [name, value] : m_onNewRecordValues(this))
            if (TField* field = m_editDataSet->findField(name);
                field && !field->readOnly() && field->fieldKind() == TFieldKind::fkData)
                field->setValue(value);
    // The fields' own preset values are written after the callback's, so they win for the same
    // field. Each such field must exist in the edit data set, since fieldByName is used.
    for (const auto& f : m_fields)
        if (!f->Value.isEmpty())
            m_editDataSet->fieldByName(f->GetDataFieldName())->setAsString(f->Value);
}

// ---- Lookups ----

void TQnMetaSource::ChooseLookupValue(const QString& dataField)
{
    // The first meta field whose data field name matches is used.
    const TQnMetaField* field = nullptr;
    for (const auto& f : m_fields)
        if (f->GetDataFieldName() == dataField) {
            field = f.get();
            break;
        }
    if (!field || !dataSet())
        return;
    const QString alias = field->GetTableAlias();
    const QString indexFields = field->GetSwitchValue(QStringLiteral("COMPLEX"));
    // The relation and the table are both found by the field's table alias. The relation's
    // FromField is the key in the shown data, and its ToField is the matching column of the lookup
    // table.
    const TQnMetaTableRelation* relation = m_relations.FindByAlias(alias);
    const QString keyName = relation->FromField;
    const QString valueName = relation->ToField;
    TDataSet* table = m_tables.FindByAlias(alias)->DataSet;
    if (!table)
        return;

    // Saves the lookup table's filter and filtered state and puts them back on every exit. The
    // QPointer skips a table that was deleted meanwhile, and errors from restoring are swallowed
    // so that the destructor never throws.
    struct RestoreFilter
    {
        QPointer<TDataSet> table;
        QString filter;
        bool filtered;
        ~RestoreFilter()
        {
            if (!table)
                return;
            try {
                table->setFilter(filter);
                table->setFiltered(filtered);
            } catch (const EQnError&) {
            }
        }
    } restore{table, table->filter(), table->filtered()};

    // The current key is read before the table's filter is dropped. The locate then searches every
    // row, so the window opens on the record the source points to.
    const QVariant key = dataSet()->fieldByName(keyName)->value();
    table->setFiltered(false);
    table->setFilter(QString());
    // The COMPLEX switch value orders the table, and it applies to SQL tables only.
    if (qobject_cast<TSqlTable*>(table))
        table->setIndexFieldNames(indexFields);
    table->locate(valueName, key);
    // The chosen row's ToField value becomes the key in the edit data set. This happens only when
    // the window is accepted and an edit data set exists.
    if (ShowLookupWindow(table) && m_editDataSet)
        m_editDataSet->fieldByName(keyName)->setValue(table->fieldByName(valueName)->value());
}

// Orders the SQL table of each SMALLREF field by the column it shows. RestoreLookupIndexes undoes
// this with the table's own IndexName, and only for BDE sources.
void TQnMetaSource::SetLookupIndexes()
{
    for (const auto& f : m_fields) {
        if (!f->HasSwitch(QStringLiteral("SMALLREF")))
            continue;
        const TQnMetaTable* t = m_tables.FindByAlias(f->GetTableAlias());
        if (qobject_cast<TSqlTable*>(t->DataSet.data()))
            t->DataSet->setIndexFieldNames(f->GetFieldPart().trimmed());
    }
}

void TQnMetaSource::RestoreLookupIndexes()
{
    if (m_technology != dtBDE)
        return;
    for (const auto& f : m_fields) {
        if (!f->HasSwitch(QStringLiteral("SMALLREF")))
            continue;
        const TQnMetaTable* t = m_tables.FindByAlias(f->GetTableAlias());
        if (qobject_cast<TSqlTable*>(t->DataSet.data()))
            t->DataSet->setIndexFieldNames(t->IndexName);
    }
}

// ---- Keys ----

QString TQnMetaSource::GetKeyFieldNames() const
{
    // Joined with ';', the form that a multi-field locate takes.
    QStringList names;
    for (const TQnMetaField* f : keyFieldsOf(m_fields))
        names << f->FieldName.trimmed();
    return names.join(QLatin1Char(';'));
}

QString TQnMetaSource::GetKeyValues() const
{
    return dataSet() ? keyValuesOf(m_fields, dataSet()) : QString();
}

QString TQnMetaSource::GetEditKeyValues() const
{
    return m_editDataSet ? keyValuesOf(m_fields, m_editDataSet) : QString();
}

// Splits "a|b" into one value per key. Missing parts become empty strings and extra parts are
// ignored; for example, "5" against two keys gives ["5", ""]. Nothing happens without a data set
// or key fields.
void TQnMetaSource::LocateByKeyValues(const QString& values)
{
    TDataSet* ds = dataSet();
    const QList<const TQnMetaField*> keys = keyFieldsOf(m_fields);
    if (!ds || keys.isEmpty())
        return;
    const QStringList parts = values.split(QLatin1Char('|'));
    QVariantList wanted;
    for (int i = 0; i < keys.size(); ++i)
        wanted << (i < parts.size() ? parts[i] : QString());

    if (keys.size() > 1) {
        ds->locate(GetKeyFieldNames(), QVariant(wanted));
        return;
    }
    const QString name = keys.first()->FieldName.trimmed();
    if (!qobject_cast<TSqlQuery*>(ds)) {
        ds->locate(name, wanted.first());
        return;
    }
    // A query compares the key's text, record by record.
    const QString text = wanted.first().toString();
    // Controls are disabled during the scan and re-enabled by the Enable guard on any exit. When
    // no record matches, the data set is left at its end.
    ds->disableControls();
    struct Enable
    {
        TDataSet* ds;
        ~Enable() { ds->enableControls(); }
    } enable{ds};
    const TField* key = ds->fieldByName(name);
    for (ds->first(); !ds->eof(); ds->next())
        if (!key->isNull() && key->asString() == text)
            break;
}

// Filters the edit data set down to the shown record's keys. For example, keys ID=7 and CODE='AB'
// give "ID = 7 AND CODE = 'AB'". With no key or no data set the filter is empty, yet the edit data
// set is still switched to filtered. Returns whether any key field exists.
bool TQnMetaSource::FilterByKeyFields()
{
    TDataSet* ds = dataSet();
    const QList<const TQnMetaField*> keys = keyFieldsOf(m_fields);
    if (keys.isEmpty())
        uiService().showMessage(QStringLiteral("Не найдено ни одного ключевого поля."));
    QStringList conditions;
    for (const TQnMetaField* f : keys) {
        if (!ds)
            break;
        const QString name = f->FieldName.trimmed();
        // Texts and dates quoted, numbers with a point, a null key as NULL:
        // every value gives a condition the filter reads.
        conditions << name + QStringLiteral(" = ") + FilterLiteral(ds->fieldByName(name));
    }
    if (m_editDataSet) {
        m_editDataSet->setFilter(conditions.join(QStringLiteral(" AND ")));
        m_editDataSet->setFiltered(true);
    }
    return !keys.isEmpty();
}

namespace {

// The edit table apart from DataSet, open and browsing; nullptr otherwise.
TDataSet* browsingEditTable(TDataType type, TDataSet* data, TDataSet* edit)
{
    // Only query-table sources have an edit table separate from the query. An edit table being
    // edited or inserted is left alone, so that its pending changes are neither filtered away nor
    // refreshed.
    if (type != dtQueryTable || !data || !edit || edit == data || !data->active() || !edit->active())
        return nullptr;
    if (edit->state() == TDataSetState::dsEdit || edit->state() == TDataSetState::dsInsert)
        return nullptr;
    return edit;
}

} // namespace

// Keeps the separate edit table on the record the query shows, as long as the source has key
// fields.
void TQnMetaSource::FollowCurrentRecord()
{
    if (!browsingEditTable(m_dataType, dataSet(), m_editDataSet) || keyFieldsOf(m_fields).isEmpty())
        return;
    FilterByKeyFields();
}

void TQnMetaSource::RefreshEditDataSet()
{
    if (TDataSet* edit = browsingEditTable(m_dataType, dataSet(), m_editDataSet))
        edit->refresh();
}

// A single value is passed as itself and several are passed as one list variant, matching a
// ';'-separated field list. A failed search names the value or the field names. With no data set
// or no values it returns false without a message.
bool TQnMetaSource::LocateValues(const QString& fieldNames, const QVariantList& values)
{
    TDataSet* ds = dataSet();
    if (!ds || values.isEmpty())
        return false;
    if (values.size() == 1) {
        if (ds->locate(fieldNames, values.first()))
            return true;
        uiService().showMessage(QStringLiteral("Не найдено") + values.first().toString());
        return false;
    }
    if (ds->locate(fieldNames, QVariant(values)))
        return true;
    uiService().showMessage(QStringLiteral("Не найдено") + fieldNames);
    return false;
}

// ---- Next numbers ----

// Sources over an alias and over a connection string reach their database
// the same way, so both ask it for the largest value of the whole table
// (never of the rows a filter shows).
void TQnMetaSource::BindToSourceDatabase(TSqlQuery& query) const
{
    if (m_technology == dtBDE) {
        query.setSession(m_bdeSession);
        query.setDatabaseName(m_dataBaseName);
    } else {
        query.setDatabase(m_adoConnection);
    }
}

// On BDE and ADO the field name goes into the SQL text as it stands, against the main table. CDE
// asks its table and gives 1 when the data set is not a TQnCDSTable or the maximum is missing.
// Other technologies give -1.
int TQnMetaSource::NextKeyValue(const QString& fieldName)
{
    if (m_technology == dtBDE || m_technology == dtADO) {
        TSqlQuery query;
        BindToSourceDatabase(query);
        query.setSql(QStringLiteral("SELECT MAX(") + fieldName + QStringLiteral(")\r\nFROM ")
                     + m_tables.FindByAlias(GetMainAlias())->TableName);
        return nextAfterMaximum(query);
    }
    if (m_technology == dtCDE) {
        auto* table = qobject_cast<TQnCDSTable*>(dataSet());
        if (!table)
            return 1;
        const QVariant max = table->GetMaxValue(fieldName);
        return max.isValid() && !max.isNull() ? max.toInt() + 1 : 1;
    }
    return -1;
}

// For the current year Y, the parameters are 1 January of Y and 1 January of Y+1. A year with no
// rows gives 1, and technologies other than BDE and ADO give -1.
int TQnMetaSource::NextNumberInYear(const QString& fieldName, const QString& dateFieldName)
{
    if (m_technology != dtBDE && m_technology != dtADO)
        return -1;
    TSqlQuery query;
    BindToSourceDatabase(query);
    // The year ends before 1 January of the next one, so that date-times of
    // 31 December are counted as well.
    query.setSql(QStringLiteral("SELECT MAX(") + fieldName + QStringLiteral(")\r\nFROM ")
                 + m_tables.FindByAlias(GetMainAlias())->TableName + QStringLiteral("\r\nWHERE ")
                 + dateFieldName + QStringLiteral(" >= :BeginDate AND ") + dateFieldName
                 + QStringLiteral(" < :EndDate"));
    const int year = QDate::currentDate().year();
    query.setParamValue(QStringLiteral("BeginDate"), QDate(year, 1, 1));
    query.setParamValue(QStringLiteral("EndDate"), QDate(year + 1, 1, 1));
    return nextAfterMaximum(query);
}

// ---- Captions ----

QString TQnMetaSource::GetSortCaption(const QString& caption) const
{
    for (const auto& f : m_fields) {
        if (f->Caption != caption || !f->HasSwitch(QStringLiteral("SORTBY")))
            continue;
        const QString target = f->GetSwitchValue(QStringLiteral("SORTBY"));
        for (const auto& by : m_fields)
            if (by->FieldName == target)
                return by->Caption;
        break;
    }
    return caption;
}

// The first field with exactly that caption; an empty string when none has it.
QString TQnMetaSource::FieldNameByCaption(const QString& caption) const
{
    for (const auto& f : m_fields)
        if (f->Caption == caption)
            return f->FieldName;
    return QString();
}

// Searches the shown data set's fields by display name. Returns -1 when there is no data set or no
// such field.
int TQnMetaSource::FieldNoByDisplayName(const QString& name) const
{
    if (const TDataSet* ds = dataSet())
        for (const TField* f : ds->fields())
            if (f->displayName() == name)
                return f->fieldNo();
    return -1;
}

// ---- Modal windows ----

void TQnMetaSource::SetWindowHook(TWindowHook hook)
{
    windowHook() = std::move(hook);
}

// True once a window hook has been set through SetWindowHook.
bool MetaSourceWindowsInstalled()
{
    return bool(windowHook());
}

// False without a hook; otherwise whatever the hook returns for a data-set window.
bool TQnMetaSource::ShowDataSetWindow(TDataSet* ds)
{
    return windowHook() && windowHook()(*this, TWindowKind::wkDataSet, ds);
}

bool TQnMetaSource::ShowLookupWindow(TDataSet* ds)
{
    return windowHook() && windowHook()(*this, TWindowKind::wkLookup, ds);
}

bool TQnMetaSource::ShowSQLWindow(TDataSet* ds)
{
    return windowHook() && windowHook()(*this, TWindowKind::wkSQL, ds);
}
