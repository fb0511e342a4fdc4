// Preparation of a meta source: the data sets it builds and opens from its
// description, and the handlers that keep an open source consistent.
#include "meta/meta_source.h"
#include "data/cds_table.h"
#include "data/sql_dictionary.h"
#include "foundation/data_utils.h"
#include "foundation/sql_text_utils.h"
#include "foundation/transliterate.h"
#include "meta/filter_text.h"
#include "platform/dataset/mem_table.h"
#include "platform/core/run_limit.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_table.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui_service.h"

namespace {

// Matched in both the error message and the driver's native message.
const QString kNetworkLost = QStringLiteral("Unable to complete network request to host");

// Whether a failure means the connection to the server was lost: the text
// the servers of old used, or a connection-class error of the driver
// (SQLSTATE class 08, or a server that ended the session: 57P01..57P03).
bool isLostConnection(const EQnError& e)
{
    if (e.message().contains(kNetworkLost))
        return true;
    // Only database errors carry a native message and code to test.
    const auto* db = dynamic_cast<const EDatabaseError*>(&e);
    if (!db)
        return false;
    const TDbResult& r = db->result();
    if (r.nativeMessage.contains(kNetworkLost))
        return true;
    const QString code = r.nativeCode.trimmed();
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01")
        || code == QLatin1String("57P02") || code == QLatin1String("57P03"))
        return true;
    return false;
}

// A statement the database refused while a source opened its query, in the
// program's words naming the source; the database's own text stays as the
// detail on the next line. Other failures pass as they are.
template <typename Open>
void openSourceQuery(const QString& caption, Open open)
{
    try {
        open();
    } catch (const EDatabaseError& e) {
        // Only failures that carry the SQL text are reworded; the rest of the result is kept as it
        // was. A source captioned Orders gets "Ошибка в SQL-запросе источника "Orders"".
        if (e.result().sql.isEmpty())
            throw;
        TDbResult r = e.result();
        r.message = QStringLiteral("Ошибка в SQL-запросе источника \"%1\"").arg(caption);
        throw EDatabaseError(r);
    }
}

QString fieldNameOf(const TQnMetaField& f)
{
    return f.GetDataFieldName().trimmed();
}

} // namespace

// ---- Helpers ----

QString TQnMetaSource::FilterLiteral(const TField* field)
{
    if (!field || field->isNull())
        return QStringLiteral("NULL");
    const TFieldType type = field->dataType();
    if (isIntegerType(type))
        return QString::number(field->asInteger());
    if (isFloatType(type))
        return field->asString().replace(QLatin1Char(','), QLatin1Char('.'));
    if (type == TFieldType::ftBoolean)
        return field->asBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return QLatin1Char('\'') + DoubleQuotes(field->asString()) + QLatin1Char('\'');
}

// Spaces and '$' become '_' before transliteration, and quote characters are removed after it. For
// example, prefix "ds_1_" and alias "Main Query" reach Transliterate as "ds_1_Main_Query".
QString TQnMetaSource::MakeDataSetName(const QString& prefix, const QString& alias)
{
    QString name = alias;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    name.replace(QLatin1Char('$'), QLatin1Char('_'));
    name = Transliterate(prefix + name, 1);
    name.remove(QLatin1Char('"'));
    name.remove(QLatin1Char('\''));
    return name;
}

// The main table is the last one in the table list. A source without tables raises "Нет основной
// таблицы".
QString TQnMetaSource::GetMainAlias() const
{
    if (m_tables.IsEmpty())
        throw EQnError(QStringLiteral("Нет основной таблицы"));
    return m_tables.Last()->GetAlias();
}

// An owner set explicitly wins; when that owner is null or already gone, the source itself owns
// its data sets. Otherwise the parent owns them, or the source itself when it has no parent.
QObject* TQnMetaSource::DataSetOwner()
{
    if (m_dataSetOwnerSet)
        return m_dataSetOwner ? m_dataSetOwner.data() : this;
    return parent() ? parent() : this;
}

void TQnMetaSource::SetEditDataSet(TDataSet* dataSet)
{
    m_editDataSet = dataSet;
}

TDataSet* TQnMetaSource::MainTableDataSet() const
{
    return m_tables.FindByAlias(GetMainAlias())->DataSet;
}

// The brackets are used by the filters that SyncRelatedTables builds.
void TQnMetaSource::ApplyDictionaryTerms()
{
    if (!m_dictionary)
        return;
    m_leftBracket = m_dictionary->GetValue(QStringLiteral("TERM_FIELD_LEFTBRACKET"));
    m_rightBracket = m_dictionary->GetValue(QStringLiteral("TERM_FIELD_RIGHTBRACKET"));
    m_asPostfix = m_dictionary->GetValue(QStringLiteral("TERM_FIELD_ASPOSTFIX"));
}

// "CUSTOM" uses the source's own connection string. Otherwise each template line reads
// "name|anything|string", and the last line whose name matches wins. The first "[PATH]" is then
// replaced with the path, and no match gives an empty string.
QString TQnMetaSource::ResolveConnectionString() const
{
    if (m_dataBaseName == QLatin1String("CUSTOM"))
        return m_connectionString;
    QString result;
    for (const QString& line : m_templates) {
        QString rest = line;
        const QString name = CutToken(rest, QLatin1Char('|'));
        CutToken(rest, QLatin1Char('|'));
        if (name == m_dataBaseName)
            result = rest.trimmed();
    }
    return ReplaceFirst(result, QStringLiteral("[PATH]"), m_path);
}

// The checks run in order and only the first failure is reported. The SQL text is required only
// for query sources whose technology is neither client nor custom.
bool TQnMetaSource::CheckSettings(bool showMessages)
{
    auto fail = [&](const char* text) {
        if (showMessages)
            uiService().failure(QString::fromUtf8(text));
        return false;
    };
    if (m_technology == dtCustom && !dataSet())
        return fail("Не настроен источник данных.");
    if (m_technology != dtClient && m_technology != dtCustom && m_dataBaseName.trimmed().isEmpty())
        return fail("Не указан ни один алиас.");
    if ((m_dataType == dtTable || m_dataType == dtQueryTable) && m_tables.IsEmpty()
        && (m_technology == dtBDE || m_technology == dtADO))
        return fail("Не указано ни одной таблицы.");
    if (m_technology == dtClient || m_technology == dtCustom || m_dataType != dtQuery)
        return true;
    if (SQLText().trimmed().isEmpty())
        return fail("Не указано текста SQL-запроса.");
    return true;
}

// ---- Prepare ----

bool TQnMetaSource::Prepare()
{
    // A disabled source is never prepared.
    if (!enabled())
        return false;
    // Once reading was stopped while stops are held, every later Prepare refuses until HoldStop or
    // a successful Prepare clears the mark.
    if (m_stopHeld && m_stoppedWhileHeld)
        return false;
    // Restores m_preparing on every exit, so nested calls and exceptions leave it as it was found.
    struct Running
    {
        bool& flag;
        bool saved;
        ~Running() { flag = saved; }
    } running{m_preparing, m_preparing};
    m_preparing = true;
    m_prepared = false;
    if (m_onBeforePrepare)
        m_onBeforePrepare(this);
    if (m_onDBConnect)
        m_onDBConnect(this, m_dataBaseName);
    // A connection failure recorded by this point releases the data sets, so that no stale rows
    // stay shown.
    if (!m_connectionFailure.isEmpty()) {
        ReleaseDataSets();
        return false;
    }
    bool noConnectionString = false;
    // An ADO source without a connection gets its own one, created once and reused on later calls,
    // built from the resolved connection string.
    if (m_technology == dtADO && !m_adoConnection) {
        if (!m_ownConnection)
            m_ownConnection = new TSqlDatabase(this);
        m_ownConnection->setConnectionString(ResolveConnectionString());
        m_adoConnection = m_ownConnection;
        noConnectionString = m_ownConnection->connectionString().trimmed().isEmpty();
    }
    if (!CheckSettings(true))
        return false;
    // A database the document gives no connection string for (a provider
    // connection among them) is named, not opened as an empty one.
    if (noConnectionString) {
        uiService().failure(QStringLiteral("База данных %1 не подключена").arg(m_dataBaseName));
        return false;
    }
    ApplyDictionaryTerms();

    if (m_technology == dtBDE || m_technology == dtADO || m_technology == dtCDE) {
        try {
            // Only reading is guarded. A stop or time limit releases the data, records the message
            // and rethrows.
            ReadData();
        } catch (const ERunStopped& e) {
            // Half read data would pass for the source's rows.
            ReleaseDataSets();
            m_stoppedWhileHeld = m_stopHeld;
            SetReadingStopped(e.reason() == TRunLimit::srStopped
                                  ? QStringLiteral("Чтение %1 прервано.").arg(StatementSubject())
                                  : QStringLiteral("Превышено время чтения %1.").arg(StatementSubject()));
            throw;
        }
        // A BDE, ADO or CDE source with no data set returns true without the after-prepare
        // handlers.
        if (!dataSet())
            return true;
    }
    if (m_technology == dtClient) {
        // A client source gets a one-column memory table, created once and kept between calls.
        if (!m_clientDataSet) {
            auto* table = new TMemTable(DataSetOwner());
            table->fieldDefs().add(QStringLiteral(" "), TFieldType::ftString, 20);
            table->createDataSet();
            m_clientDataSet = table;
        }
        setDataSet(m_clientDataSet);
    }
    if (m_technology == dtCustom && m_onFindDataSet)
        setDataSet(m_onFindDataSet(m_dataBaseName));
    if (m_technology == dtClient || m_technology == dtCustom) {
        SetEditDataSet(dataSet());
        ApplyFieldDisplay();
    }
    // A record inserted into the detail gets this source's key. The QPointer keeps a deleted
    // master from being called.
    if (m_detailSource && m_detailSource->dataSet()) {
        const QPointer<TQnMetaSource> self(this);
        m_detailSource->dataSet()->setAfterInsert([self](TDataSet* detail) {
            if (self)
                self->CopyMasterKey(detail);
        });
    }
    if (m_onAfterPrepare)
        m_onAfterPrepare(this);
    // The source counts as prepared only once the handlers have run. The stop mark and the reading
    // message are cleared, and the after-open script runs last.
    m_prepared = true;
    m_stoppedWhileHeld = false;
    SetReadingStopped(QString());
    emit prepared();
    if (m_onExecuteScript) {
        if (m_onBeforeExecuteScript)
            m_onBeforeExecuteScript(this);
        m_onExecuteScript(this, m_scripts[skAfterOpen]);
    }
    return true;
}

QString TQnMetaSource::StatementSubject() const
{
    return QStringLiteral("источника «%1»").arg(Caption());
}

void TQnMetaSource::ReadData()
{
    // Any earlier data sets are freed before new ones are built.
    ReleaseDataSets();
    switch (m_dataType) {
    case dtQuery:
        PrepareQuery();
        SetEditDataSet(dataSet());
        break;
    case dtTable:
        PrepareTables();
        OpenTables();
        break;
    // In a query-table source the main table is edited while the query is shown. The tables must
    // exist and be open before the query replaces the shown data set.
    case dtQueryTable:
        PrepareTables();
        if (!m_tables.IsEmpty())
            SetEditDataSet(MainTableDataSet());
        OpenTables();
        PrepareQuery();
        break;
    }
    TDataSet* ds = dataSet();
    if (!ds)
        return;
    // A user filter outlives the preparing, as the link filter does.
    m_filterRefused = false;
    PutLinkFilter(ds);
    OpenSourceData(ds);
    ApplyFieldDisplay();
}

void TQnMetaSource::ReleaseDataSets()
{
    // Each table's pointer is cleared before its data set is deleted.
    for (const auto& t : m_tables)
        if (TDataSet* ds = t->DataSet) {
            t->DataSet = nullptr;
            delete ds;
        }
    // Client and custom data sets belong elsewhere and are only detached here.
    if (m_technology != dtClient && m_technology != dtCustom)
        delete dataSet();
    setDataSet(nullptr);
    m_filterRefused = false;
    SetFilterRefusal(QString());
}

// On a lost connection the reconnect handler runs and the action is tried once more; a second
// failure propagates. omFieldDefs only reads the field definitions.
void TQnMetaSource::OpenWithReconnect(TDataSet* ds, TOpenMode mode)
{
    auto action = [&] {
        if (mode == TOpenMode::omOpen)
            ds->open();
        else
            ds->updateFieldDefs();
    };
    try {
        action();
    } catch (const EQnError& e) {
        if (!isLostConnection(e) || !m_onDBReconnect)
            throw;
        m_onDBReconnect(this, m_dataBaseName);
        action();
    }
}

void TQnMetaSource::PrepareQuery()
{
    // In a query-table source the current data set is the main table, which the table list owns,
    // so it is only replaced.
    if (m_dataType != dtQueryTable) {
        TDataSet* old = dataSet();
        setDataSet(nullptr);
        delete old;
    }
    // CDE sources build no query and are left without a shown data set.
    if (m_technology == dtCDE)
        return;
    auto* query = new TSqlQuery(DataSetOwner());
    query->setObjectName(MakeDataSetName(m_dataSetPrefix, QStringLiteral("MainQuery")));
    query->setStatementSubject(StatementSubject());
    QString text = SQLText();
    // The handler may rewrite the SQL text before the query gets it.
    if (m_onSQLText)
        text = m_onSQLText(this, text);
    query->setSql(text);
    if (m_technology == dtBDE) {
        query->setSession(m_bdeSession);
        query->setDatabaseName(m_dataBaseName);
    } else {
        query->setDatabase(m_adoConnection);
    }
    setDataSet(query);
}

void TQnMetaSource::PrepareTables()
{
    if (m_tables.IsEmpty()) {
        uiService().failure(QStringLiteral("Не указаны таблицы"));
        return;
    }
    // Each table's data set becomes the current one in turn, so after the loop the last table, the
    // main one, is current.
    for (const auto& t : m_tables) {
        const QString name = MakeDataSetName(m_dataSetPrefix, t->GetAlias());
        TDataSet* ds = nullptr;
        if (m_technology == dtCDE) {
            auto* table = new TQnCDSTable(DataSetOwner());
            table->setObjectName(name);
            table->SetSession(m_cdsSession);
            table->SetTableName(t->TableName);
            table->SetDatabaseName(m_dataBaseName);
            t->DataSet = table;
            // Attached only after t->DataSet is set, so the table list already holds it.
            table->AttachToTable();
            ds = table;
        } else {
            auto* table = new TSqlTable(DataSetOwner());
            table->setObjectName(name);
            // Its lookups' tables too: they are read as part of the source.
            table->setStatementSubject(StatementSubject());
            table->setTableName(t->TableName);
            if (m_technology == dtBDE) {
                table->setSession(m_bdeSession);
                // A table's own database name overrides the source's for BDE.
                table->setDatabaseName(t->DatabaseName.trimmed().isEmpty() ? m_dataBaseName : t->DatabaseName);
            } else {
                table->setDatabase(m_adoConnection);
            }
            t->DataSet = table;
            ds = table;
        }
        setDataSet(ds);
    }
    SetEditDataSet(MainTableDataSet());
    m_editSource->setDataSet(m_editDataSet);
    // Relations come before fields, because CreateFields makes their key fields; indexes are set
    // last.
    BuildRelations();
    CreateFields();
    SetTableIndexes();
    const QPointer<TQnMetaSource> self(this);
    // On each calculation the related tables are moved to the current record and the calculated
    // fields are filled from them.
    dataSet()->setOnCalcFields([self](TDataSet*) {
        if (self)
            self->SyncRelatedTables();
    });
}

void TQnMetaSource::BuildRelations()
{
    m_relations.FreeAll();
    // Tables are walked from the main one backwards. A relation text such as
    // "CLIENT_ID-C;TYPE_ID-T" gives the field CLIENT_ID pointing to alias C, and so on. Empty
    // items between separators are skipped.
    for (int i = m_tables.Count() - 1; i >= 0; --i) {
        const TQnMetaTable* table = m_tables[i];
        QString rest = table->Relation.trimmed();
        while (!rest.isEmpty()) {
            const QString item = CutToken(rest, QLatin1Char(';'));
            if (item.isEmpty())
                continue;
            QString target = item;
            const QString field = CutToken(target, QLatin1Char('-'));
            const TQnMetaTable* referenced = m_tables.FindByAlias(target);
            m_relations.AddRelation(table->GetAlias(), field, target, referenced->IndexName);
        }
    }
}

namespace {

// The field of a data set, made persistent from its definition when missing.
TField* ensureField(TDataSet* ds, const QString& name)
{
    if (TField* f = ds->findField(name))
        return f;
    return ds->createField(name);
}

} // namespace

void TQnMetaSource::CreateFields()
{
    // Field definitions are read first, so that fields can be created from them below.
    for (const auto& t : m_tables)
        if (t->DataSet)
            OpenWithReconnect(t->DataSet, TOpenMode::omFieldDefs);

    // Relation key fields are created hidden, so they exist even when the field list does not show
    // them.
    for (const auto& r : m_relations) {
        TDataSet* from = m_tables.FindByAlias(r->FromAlias)->DataSet;
        TDataSet* to = m_tables.FindByAlias(r->ToAlias)->DataSet;
        if (from && !from->findField(r->FromField))
            from->createField(r->FromField)->setVisible(false);
        if (to && !to->findField(r->ToField))
            to->createField(r->ToField)->setVisible(false);
    }

    TDataSet* edit = m_editDataSet;
    for (const auto& f : m_fields) {
        // A name without a dot belongs to the shown data set; CALCULATED fields are skipped. The
        // field is made visible when it exists in the edit data set and created otherwise, then
        // made read-only by READONLY.
        if (!f->FieldName.contains(QLatin1Char('.'))) {
            if (f->HasSwitch(QStringLiteral("CALCULATED")))
                continue;
            const QString name = f->FieldName.trimmed();
            if (TField* existing = edit ? edit->findField(name) : nullptr)
                existing->setVisible(true);
            else
                dataSet()->createField(name);
            if (edit)
                edit->fieldByName(name)->setReadOnly(f->HasSwitch(QStringLiteral("READONLY")));
            continue;
        }
        const QString alias = f->GetTableAlias();
        const QString part = f->GetFieldPart().trimmed();
        TDataSet* table = m_tables.FindByAlias(alias)->DataSet;
        if (!table)
            continue;
        ensureField(table, part)->setVisible(true);
        if (!edit)
            continue;
        // Without SMALLREF, a related column is copied into a calculated field of the edit data
        // set, which SyncRelatedTables fills.
        if (!f->HasSwitch(QStringLiteral("SMALLREF"))) {
            CreateRelatedField(table, edit, part, alias);
            continue;
        }
        TQnMetaTableRelation* relation = m_relations.FindByAlias(alias);
        // A SMALLREF field becomes a lookup field named in upper case after alias and field. A
        // string definition of size 40 gives size 40; any other type, or a missing definition,
        // gives 255.
        const QString lookupName = ansiUpperCase(alias + part);
        if (!edit->findField(lookupName)) {
            const TFieldDef* def = table->fieldDefs().find(part);
            const int size = def && isStringType(def->dataType) && def->size > 0 ? def->size : 255;
            TField* lookup = edit->addField(lookupName, TFieldType::ftString, size, TFieldKind::fkLookup);
            lookup->setReadOnly(false);
            lookup->setLookupDataSet(table);
            lookup->setLookupKeyFields(relation->ToField);
            lookup->setKeyFields(relation->FromField);
            lookup->setLookupResultField(part);
        }
        relation->Kind = TQnMetaTableRelation::kLookup;
    }
    // The columns follow the field list, whatever fields the relations made first.
    if (TDataSet* shown = dataSet()) {
        // Fields are renumbered in list order. A field already placed before the next free index
        // keeps its place.
        int next = 0;
        for (const auto& f : m_fields)
            if (TField* field = shown->findField(f->GetDataFieldName().trimmed()); field && field->index() >= next)
                field->setIndex(next++);
    }
    CopyRequiredFlags();
}

void TQnMetaSource::CreateRelatedField(TDataSet* table, TDataSet* target, const QString& field,
                                       const QString& alias)
{
    // Alias C and field NAME give "CNAME". The type is taken from the table's field, then from its
    // definition, and otherwise from the default.
    const QString name = alias + field;
    if (target->findField(name))
        return;
    TFieldType type = TFieldType::ftString;
    int size = 0;
    if (const TField* source = table->findField(field)) {
        type = source->dataType();
        size = source->size();
    } else if (const TFieldDef* def = table->fieldDefs().find(field)) {
        type = def->dataType;
        size = def->size;
    }
    // The listed types keep their size; every other type becomes a string, 255 long when the size
    // is unknown.
    switch (type) {
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
    case TFieldType::ftBoolean: case TFieldType::ftFloat: case TFieldType::ftCurrency:
    case TFieldType::ftBCD: case TFieldType::ftDate: case TFieldType::ftTime:
    case TFieldType::ftDateTime: case TFieldType::ftBytes: case TFieldType::ftVarBytes:
    case TFieldType::ftBlob: case TFieldType::ftMemo: case TFieldType::ftGraphic:
        break;
    default:
        type = TFieldType::ftString;
        if (size <= 0)
            size = 255;
        break;
    }
    target->addField(name, type, size, TFieldKind::fkCalculated);
}

void TQnMetaSource::CopyRequiredFlags()
{
    TDataSet* ds = dataSet();
    if (!ds)
        return;
    // A related field becomes required when the key of its relation is. The first relation whose
    // target alias matches, ignoring case, is used.
    for (const auto& f : m_fields) {
        if (!f->FieldName.contains(QLatin1Char('.')))
            continue;
        TQnMetaTableRelation* relation = nullptr;
        for (const auto& r : m_relations)
            if (ansiUpperCase(r->ToAlias.trimmed()) == ansiUpperCase(f->GetTableAlias())) {
                relation = r.get();
                break;
            }
        if (!relation)
            continue;
        TField* key = ds->findField(relation->FromField);
        TField* target = ds->findField(fieldNameOf(*f));
        if (key && target)
            target->setRequired(key->required());
    }
}

void TQnMetaSource::SetTableIndexes()
{
    for (const auto& t : m_tables)
        if (t->DataSet && !t->IndexName.trimmed().isEmpty())
            t->DataSet->setIndexFieldNames(t->IndexName);
}

void TQnMetaSource::OpenTables()
{
    for (const auto& t : m_tables) {
        TDataSet* ds = t->DataSet;
        if (!ds)
            continue;
        // An open table is closed first, so it reopens with its current settings.
        if (ds->active())
            ds->close();
        OpenWithReconnect(ds, TOpenMode::omOpen);
    }
}

// ---- Handlers of an open source ----

void TQnMetaSource::SyncRelatedTables()
{
    // The tables that hold no record of this one (its key is empty or not
    // found, or the table its key comes from holds none): their fields show
    // nothing rather than the record they stood on before.
    QStringList unplaced;
    // The comparison ignores case and the alias's surrounding spaces.
    const auto isUnplaced = [&unplaced](const QString& alias) {
        return unplaced.contains(alias.trimmed(), Qt::CaseInsensitive);
    };
    for (const auto& r : m_relations) {
        const TQnMetaTable* from = m_tables.FindAlias(r->FromAlias);
        const TQnMetaTable* to = m_tables.FindAlias(r->ToAlias);
        if (!from || !to || !from->DataSet || !to->DataSet)
            continue;
        const TField* key = from->DataSet->findField(r->FromField);
        TDataSet* target = to->DataSet;
        // A table reached from an unplaced table is unplaced too. This relies on the relations
        // running from the main table outwards, as BuildRelations adds them.
        if (isUnplaced(r->FromAlias))
            unplaced << r->ToAlias.trimmed();
        // With dictionary brackets [ and ], a filter relation gives, for example, "[CLIENT_ID]=7".
        if (r->Kind == TQnMetaTableRelation::kFilter) {
            try {
                target->setFilter(m_leftBracket + r->ToField + m_rightBracket + QLatin1Char('=')
                                  + FilterLiteral(key));
                target->setFiltered(true);
            } catch (const EQnError&) {
                // The table keeps its previous filter.
            }
        } else {
            target->setFilter(QString());
            target->setFiltered(false);
            // An empty key, a null key or a failed locate leaves the table unplaced.
            if (!key || key->isNull() || key->asString().isEmpty() || !target->locate(r->ToField, key->value()))
                unplaced << r->ToAlias.trimmed();
        }
    }
    TDataSet* main = dataSet();
    if (!main)
        return;
    for (const auto& f : m_fields) {
        const QString part = f->GetFieldPart().trimmed();
        if (part.isEmpty())
            continue;
        const TQnMetaTable* table = m_tables.FindAlias(f->GetTableAlias());
        if (!table || !table->DataSet || !table->DataSet->active() || isUnplaced(f->GetTableAlias()))
            continue;
        const TField* source = table->DataSet->findField(part);
        TField* target = main->findField(f->GetTableAlias() + part);
        // Only calculated fields are filled, and only from non-null values of placed and open
        // tables.
        if (source && target && target->isCalculated() && !source->isNull())
            target->setValue(source->value());
    }
}

void TQnMetaSource::ApplyDisplaySettings(TDataSet* ds)
{
    if (!ds)
        return;
    for (const auto& f : m_fields) {
        const QString name = fieldNameOf(*f);
        // The caption, width and HIDE apply only to fields with a caption that exist in the data
        // set.
        if (!f->Caption.trimmed().isEmpty()) {
            if (TField* field = ds->findField(name)) {
                field->setDisplayLabel(f->Caption.trimmed());
                field->setDisplayWidth(f->WidthValue());
                if (f->HasSwitch(QStringLiteral("HIDE")))
                    field->setVisible(false);
            }
        }
        if (f->HasSwitch(QStringLiteral("CURRENCY")))
            SetNumericDisplayFormat(ds, name, 2);
        // FORMAT requires the field to exist in the data set, and EDITMASK requires it to exist in
        // the edit data set.
        if (f->HasSwitch(QStringLiteral("FORMAT")))
            ds->fieldByName(name)->setDisplayFormat(f->GetSwitchValue(QStringLiteral("FORMAT")));
        // '~' stands for ';' in a stored mask; "!999~1~_" becomes "!999;1;_".
        if (f->HasSwitch(QStringLiteral("EDITMASK")) && m_editDataSet)
            m_editDataSet->fieldByName(name)->setEditMask(
                f->GetSwitchValue(QStringLiteral("EDITMASK")).replace(QLatin1Char('~'), QLatin1Char(';')));
    }
}

// Gives each related table's field the label of its alias-prefixed copy in the edit data set, for
// BDE and ADO only. The shown data set itself is skipped.
void TQnMetaSource::ApplyRelatedCaptions()
{
    if ((m_technology != dtBDE && m_technology != dtADO) || !m_editDataSet)
        return;
    for (const auto& t : m_tables) {
        TDataSet* ds = t->DataSet;
        if (!ds || ds == dataSet())
            continue;
        for (TField* field : ds->fields()) {
            const QString name = t->GetAlias() + field->fieldName();
            if (!m_fields.ContainsDataField(name))
                continue;
            if (TField* shown = m_editDataSet->findField(name))
                field->setDisplayLabel(shown->displayLabel());
        }
    }
}

void TQnMetaSource::ApplyFieldDisplay()
{
    // A query shows its own fields. A table source shows the edit data set. A query-table source
    // does both and skips the edit data set when it is also the shown one.
    switch (m_dataType) {
    case dtQuery:
        ApplyDisplaySettings(dataSet());
        break;
    case dtTable:
        ApplyDisplaySettings(m_editDataSet);
        ApplyRelatedCaptions();
        break;
    case dtQueryTable:
        ApplyDisplaySettings(dataSet());
        if (m_editDataSet != dataSet())
            ApplyDisplaySettings(m_editDataSet);
        ApplyRelatedCaptions();
        break;
    }
}

void TQnMetaSource::ApplyDetailFilter()
{
    TQnMetaSource* detail = m_detailSource;
    if (!detail || !detail->dataSet() || !detail->dataSet()->active())
        return;
    TDataSet* own = dataSet();
    // A master that is inserting has no key yet, so the detail keeps its filter.
    if (!own || own->state() == TDataSetState::dsInsert)
        return;
    TDataSet* target = detail->dataSet();
    if (m_detailFilterType == ftFilter) {
        if (m_detailFrom.isEmpty() || m_detailTo.isEmpty() || !own->active())
            return;
        // Key 7 with m_detailTo set to DETAIL_ID gives "DETAIL_ID=7". An empty integer key gives
        // "DETAIL_ID=NULL".
        const TField* key = own->fieldByName(m_detailFrom);
        // A null key, or an empty one of a non-text field, filters by NULL.
        const QString value = key->isNull() || (key->asString().isEmpty() && !isStringType(key->dataType()))
                                  ? QStringLiteral("NULL")
                                  : FilterLiteral(key);
        target->setFilter(m_detailTo + QLatin1Char('=') + value);
        target->setFiltered(true);
    } else {
        target->setFiltered(false);
    }
}

void TQnMetaSource::CopyMasterKey(TDataSet* detail)
{
    if (!detail || m_detailFrom.isEmpty() || m_detailTo.isEmpty() || !dataSet())
        return;
    // The key is copied as text into the new detail record.
    detail->fieldByName(m_detailTo)->setAsString(dataSet()->fieldByName(m_detailFrom)->asString());
}

// ---- Filters and refreshing ----

void TQnMetaSource::SetLinkFilter(const QString& text)
{
    // Only stores the text; ApplyLinkFilter also puts it on the data set.
    if (m_linkFilter == text)
        return;
    m_linkFilter = text;
}

void TQnMetaSource::ApplyLinkFilter(const QString& text)
{
    SetLinkFilter(text);
    if (TDataSet* ds = dataSet())
        PutLinkFilter(ds);
}

void TQnMetaSource::PutLinkFilter(TDataSet* ds)
{
    // A user filter stays on top of the link filter, which becomes its base.
    QString text = m_linkFilter;
    // Link "A=1" and user filter "B=2" give "A=1 AND B=2", and "A=1" becomes the base that
    // SetUserFilter keeps.
    if (!m_userFilter.isEmpty()) {
        m_baseFilter = m_linkFilter;
        text = m_linkFilter.isEmpty() ? m_userFilter : m_linkFilter + QStringLiteral(" AND ") + m_userFilter;
    }
    try {
        ds->setFilter(text);
        ds->setFiltered(true);
    } catch (const EFilterError& e) {
        // RefuseFilter always throws, so the steps below run only for a filter that was taken.
        RefuseFilter(ds, text, e);
    }
    // Open data has taken the filter.
    if (ds->active()) {
        m_filterRefused = false;
        SetFilterRefusal(QString());
    }
    // A data set closed by an earlier refusal is opened again with the new filter.
    if (m_filterRefused && !ds->active())
        OpenSourceData(ds);
}

void TQnMetaSource::OpenSourceData(TDataSet* ds)
{
    // A filter failing only at opening time is refused as well. The refusal is cleared only after
    // an open that succeeded, because RefuseFilter throws.
    try {
        openSourceQuery(m_caption, [&] { OpenWithReconnect(ds, TOpenMode::omOpen); });
    } catch (const EFilterError& e) {
        RefuseFilter(ds, ds->filter(), e);
    }
    m_filterRefused = false;
    SetFilterRefusal(QString());
}

// Always ends by throwing EFilterError with the refusal text, after recording it.
void TQnMetaSource::RefuseFilter(TDataSet* ds, const QString& filter, const EQnError& error)
{
    m_filterRefused = true;
    const QString refusal =
        QStringLiteral("Источник \"%1\" не принял фильтр: %2\n%3").arg(m_caption, filter, error.message());
    // No row shows rather than all of them; the data stays open so that what
    // shows it keeps its columns. Data that cannot is closed.
    try {
        ds->setFilter(QStringLiteral("FALSE"));
        ds->setFiltered(true);
        if (!ds->active()) {
            openSourceQuery(m_caption, [&] { OpenWithReconnect(ds, TOpenMode::omOpen); });
            ApplyFieldDisplay();
        }
    } catch (const EQnError&) {
        ds->close();
    }
    SetFilterRefusal(refusal);
    throw EFilterError(refusal);
}

void TQnMetaSource::SetFilterRefusal(const QString& text)
{
    // The change signal is emitted only when the text actually changes; SetConnectionFailure and
    // SetReadingStopped below follow the same rule.
    if (m_filterRefusal == text)
        return;
    m_filterRefusal = text;
    emit filterRefusalChanged();
}

void TQnMetaSource::SetConnectionFailure(const QString& text)
{
    if (m_connectionFailure == text)
        return;
    m_connectionFailure = text;
    emit connectionFailureChanged();
}

void TQnMetaSource::SetReadingStopped(const QString& text)
{
    if (m_readingStopped == text)
        return;
    m_readingStopped = text;
    emit readingStoppedChanged();
}

void TQnMetaSource::HoldStop(bool on)
{
    // Switching the hold either way forgets an earlier stop.
    m_stopHeld = on;
    m_stoppedWhileHeld = false;
}

void TQnMetaSource::SetUserFilter(const QString& text)
{
    TDataSet* ds = dataSet();
    if (!ds)
        return;
    if (text.isEmpty()) {
        // Without a user filter the data set already has its own filter,
        // which may be newer than a base remembered long ago.
        if (m_userFilter.isEmpty())
            return;
        ds->setFilter(m_baseFilter);
    } else {
        // The base is remembered only when the first user filter is set. With base "A=1", "B=2"
        // gives "A=1 AND B=2", and replacing it with "C=3" gives "A=1 AND C=3".
        if (m_userFilter.isEmpty())
            m_baseFilter = ds->filter();
        ds->setFilter(m_baseFilter.isEmpty() ? text : m_baseFilter + QStringLiteral(" AND ") + text);
    }
    ds->setFiltered(true);
    m_userFilter = text;
}

void TQnMetaSource::RefreshData()
{
    TDataSet* ds = dataSet();
    if (!ds)
        return;
    // BDE and CDE tables refresh in place. Queries and query tables on BDE reopen with the
    // reconnect retry, and every other source is left as it is.
    if (m_dataType == dtTable && (m_technology == dtBDE || m_technology == dtCDE)) {
        ds->refresh();
    } else if (m_dataType != dtTable && m_technology == dtBDE) {
        ds->close();
        OpenWithReconnect(ds, TOpenMode::omOpen);
    }
}

bool TQnMetaSource::RequeryQuery()
{
    // Only a source whose shown data set is a query can be requeried; for any other it returns
    // false.
    auto* query = qobject_cast<TSqlQuery*>(dataSet());
    if (!query)
        return false;
    query->close();
    QString text = SQLText();
    if (m_onSQLText)
        text = m_onSQLText(this, text);
    // The user's filter stays on the query until the user takes it off.
    query->setSql(CarryUserFilterSQL(query->sql(), text));
    PutLinkFilter(query);
    OpenSourceData(query);
    ApplyFieldDisplay();
    return true;
}
