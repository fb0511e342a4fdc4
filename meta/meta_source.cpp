/*
 * Describes a data source in an ini section and restores it from there. The description covers its
 * fields, tables, SQL, connection and detail-filter settings, and the names of its event scripts.
 * The same code also turns the field list into one text and back, and copies settings from one
 * source to another. Fields and tables are stored as parallel string lists, where index i of every
 * list describes the same item. Enum settings are written as fixed words through lookup tables,
 * and reading maps each word back to its value. The constructor picks default sessions and
 * templates, and dataEvent applies field captions and formats when a data set opens outside
 * Prepare.
 */
#include "meta/meta_source.h"
#include <QFile>
#include <QFileInfo>
#include "data/cds_session.h"
#include "data/connection_templates.h"
#include "data/sql_dictionary.h"
#include "foundation/ini_file.h"
#include "foundation/sql_text_utils.h"
#include "meta/meta_key_code.h"
#include "foundation/key_code_hook.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"

namespace {

// The text before the first "|" (trimmed); s loses it and the "|".
QString cutField(QString& s)
{
    // Example: for s = " ID | Code |", the call returns "ID" and leaves s as " Code |". With no
    // bar, the whole of s is returned and s becomes empty, so calls past the end return empty
    // text.
    const qsizetype bar = s.indexOf(QLatin1Char('|'));
    QString token;
    if (bar < 0) {
        token = s;
        s.clear();
    } else {
        token = s.left(bar);
        s.remove(0, bar + 1);
    }
    return TrimText(token);
}

// Pairs an enum value with the word it has in the ini file; the tables below are searched from the
// start.
template <class E>
struct Word
{
    E value;
    const char* text;
};

// wordOf and readWord use the same tables, so a value that was saved reads back as the same value.
constexpr Word<TDataTechnology> kTechnologies[] = {
    {dtBDE, "BDE_TYPE"}, {dtADO, "ADO_TYPE"}, {dtCDE, "CDE_TYPE"},
    {dtClient, "CLIENT_TYPE"}, {dtCustom, "CUSTOM_TYPE"}};
constexpr Word<TDataType> kDataTypes[] = {
    {dtTable, "TABLE"}, {dtQuery, "QUERY"}, {dtQueryTable, "QUERYTABLE"}};
constexpr Word<TFilterType> kFilterTypes[] = {
    {ftFilter, "DETAIL_FILTERTYPE_FILTER"}, {ftQueryString, "DETAIL_FILTERTYPE_QUERYSTRING"},
    {ftQueryParam, "DETAIL_FILTERTYPE_QUERYPARAM"}};
constexpr Word<TQnGoAfterInsert> kGoAfterInsert[] = {
    {aiNone, "NONE"}, {aiLast, "LAST"}, {aiInserted, "INSERTED"}};

template <class E, size_t N>
QString wordOf(const Word<E> (&words)[N], E value)
{
    // A value missing from its table is written as an empty string. On load that empty word
    // matches nothing, so the setting keeps its earlier value.
    for (const Word<E>& w : words)
        if (w.value == value)
            return QString::fromLatin1(w.text);
    return QString();
}

// Words are compared exactly; an unknown word leaves the value as it was.
template <class E, size_t N>
void readWord(const TQnIniFile& ini, const QString& section, const char* key,
              const char* defaultWord, const Word<E> (&words)[N], E& value)
{
    // The default word is used only when the key is missing; a missing DATATYPE, for example,
    // reads as "QUERY" and gives dtQuery. A key that is present but holds an unknown word leaves
    // value untouched.
    const QString text = ini.ReadString(section, QString::fromLatin1(key), QString::fromLatin1(defaultWord));
    for (const Word<E>& w : words)
        if (text == QLatin1String(w.text)) {
            value = w.value;
            return;
        }
}

// Line i of a parallel list; a shorter list fails like an index out of range.
const QString& lineOf(const QStringList& list, int i)
{
    // Throws instead of returning an empty line, so LoadFromIni stops at the first parallel list
    // that is shorter than its count list.
    if (i < 0 || i >= list.size())
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(i));
    return list[i];
}

} // namespace

// The order of the keys is the index order of m_scripts, which SaveToIni and LoadFromIni walk by
// position. The static array is built once, on the first call.
const std::array<QString, kMetaScriptCount>& MetaScriptKeys()
{
    static const std::array<QString, kMetaScriptCount> keys = {
        QStringLiteral("AFTEROPEN_SCRIPT"), QStringLiteral("BEFOREEDIT_SCRIPT"),
        QStringLiteral("AFTEREDIT_SCRIPT"), QStringLiteral("BEFOREINSERT_SCRIPT"),
        QStringLiteral("AFTERINSERT_SCRIPT"), QStringLiteral("BEFOREDELETE_SCRIPT"),
        QStringLiteral("AFTERDELETE_SCRIPT"), QStringLiteral("ONCHANGE_SCRIPT")};
    return keys;
}

TQnMetaSource::TQnMetaSource(QObject* owner)
    : TDataSource(owner), m_editSource(new TDataSource(this))
{
    // Each new source starts from the shipped connection templates and the default SQL and CDS
    // sessions; the setters below replace these pointers without taking ownership.
    m_templates = ShippedConnectionTemplates();
    m_bdeSession = &TSqlSession::defaultSession();
    m_cdsSession = DefaultCDSSession();
    // Every data change seen by this source reruns ApplyDetailFilter.
    setOnDataChange([this](TDataSource*, TField*) { ApplyDetailFilter(); });
    // The meta key code applier is installed only when no default applier is set yet.
    if (!DefaultApplyKeyCode())
        InstallMetaKeyCodeApplier();
}

TQnMetaSource::~TQnMetaSource()
{
    // Data sets made by Prepare belong to the owner (or to this source when
    // it has none) and die with it; the descriptions only forget them.
    setOnDataChange(nullptr);
}

void TQnMetaSource::dataEvent(TDataEvent event, TField* field)
{
    // Display settings are applied only on the change from inactive to active, only for default
    // fields, and only after Prepare has finished and while it is not running.
    if (event == TDataEvent::deUpdateState) {
        TDataSet* ds = dataSet();
        const bool active = ds && ds->active();
        // Fields made by the opening know nothing of captions and formats;
        // Prepare applies them itself.
        if (active && !m_dataSetActive && ds->defaultFields() && m_prepared && !m_preparing)
            ApplyFieldDisplay();
        // Remembers the state so that the next update can see the change from inactive to active.
        m_dataSetActive = active;
    }
    // The base class still gets every event, the state update included.
    TDataSource::dataEvent(event, field);
}

TMemTable* TQnMetaSource::ClientDataSet() const
{
    return m_clientDataSet;
}

void TQnMetaSource::SetClientDataSet(TMemTable* table)
{
    m_clientDataSet = table;
}

TSqlSession* TQnMetaSource::BDESession() const
{
    return m_bdeSession;
}

void TQnMetaSource::SetBDESession(TSqlSession* session)
{
    m_bdeSession = session;
}

TQnCDSSession* TQnMetaSource::CurrentCDSSession() const
{
    return m_cdsSession;
}

void TQnMetaSource::SetCurrentCDSSession(TQnCDSSession* session)
{
    m_cdsSession = session;
}

TQnSQLDictionary* TQnMetaSource::SQLDictionary() const
{
    return m_dictionary;
}

void TQnMetaSource::SetSQLDictionary(TQnSQLDictionary* dictionary)
{
    m_dictionary = dictionary;
}

TSqlDatabase* TQnMetaSource::ADOConnection() const
{
    return m_adoConnection;
}

void TQnMetaSource::SetADOConnection(TSqlDatabase* connection)
{
    m_adoConnection = connection;
}

// ---- Fields as one text ----

QString TQnMetaSource::FieldsText() const
{
    // Each field becomes " Name | Caption | Width | Order | Switch |" and fields are joined by
    // QChar(15). For example, ID, Code, 10 with empty order and switch gives " ID | Code | 10 |  |
    // |".
    QStringList parts;
    const QString sep = QStringLiteral(" | ");
    for (const auto& f : m_fields)
        parts << QLatin1Char(' ') + TrimText(f->FieldName) + sep + TrimText(f->Caption) + sep
                     + TrimText(f->Width) + sep + TrimText(f->Order) + sep + TrimText(f->Switch)
                     + QStringLiteral(" |");
    return parts.join(QChar(15));
}

void TQnMetaSource::SetFieldsText(const QString& text)
{
    // Each pass cuts five pieces, and the loop runs while any bar is left. A short tail still
    // makes a field: "A|B" gives FieldName "A" and Caption "B", the other three are empty, and
    // then the loop ends.
    m_fields.FreeAll();
    QString rest = text;
    while (rest.contains(QLatin1Char('|'))) {
        auto f = std::make_unique<TQnMetaField>();
        f->FieldName = cutField(rest);
        f->Caption = cutField(rest);
        f->Width = cutField(rest);
        f->Order = cutField(rest);
        f->Switch = cutField(rest);
        m_fields.Append(std::move(f));
    }
}

// ---- Storage ----

void TQnMetaSource::LoadFromFile(const QString& fileName, const QString& section)
{
    TQnIniFile ini(fileName);
    LoadFromIni(ini, section);
}

void TQnMetaSource::SaveToFile(const QString& fileName, const QString& section)
{
    // Nothing is written when the path has no file name part, such as an empty path.
    if (QFileInfo(fileName).fileName().isEmpty())
        return;
    // Owner write permission is added first, so a file marked read-only can still be saved.
    if (QFile::exists(fileName))
        QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::WriteOwner);
    TQnIniFile ini(fileName);
    SaveToIni(ini, section);
}

void TQnMetaSource::SaveToIni(TQnIniFile& ini, const QString& section) const
{
    // The section is erased first, so keys and list lines that this source no longer has do not
    // survive from an earlier save.
    ini.EraseSection(section);
    QStringList names, captions, widths, orders, switches;
    for (const auto& f : m_fields) {
        names << f->FieldName;
        captions << f->Caption;
        widths << f->Width;
        orders << f->Order;
        switches << f->Switch;
    }
    ini.WriteStrings(section, QStringLiteral("FIELDNAME"), names);
    ini.WriteStrings(section, QStringLiteral("FIELDCAPTION"), captions);
    ini.WriteStrings(section, QStringLiteral("FIELDWIDTH"), widths);
    ini.WriteStrings(section, QStringLiteral("FIELDORDER"), orders);
    ini.WriteStrings(section, QStringLiteral("FIELDSWITCH"), switches);

    QStringList dbs, tables, aliases, indexes, relations;
    // Tables are written the same way as fields, one parallel list per property; the alias comes
    // from GetAlias.
    for (const auto& t : m_tables) {
        dbs << t->DatabaseName;
        tables << t->TableName;
        aliases << t->GetAlias();
        indexes << t->IndexName;
        relations << t->Relation;
    }
    ini.WriteStrings(section, QStringLiteral("TABLEDATABASENAME"), dbs);
    ini.WriteStrings(section, QStringLiteral("TABLENAME"), tables);
    ini.WriteStrings(section, QStringLiteral("TABLEALIASNAME"), aliases);
    ini.WriteStrings(section, QStringLiteral("TABLEINDEXNAME"), indexes);
    ini.WriteStrings(section, QStringLiteral("TABLERELATION"), relations);

    ini.WriteStrings(section, QStringLiteral("SQL"), m_sql);
    ini.WriteString(section, QStringLiteral("DATABASENAME"), m_dataBaseName);
    ini.WriteString(section, QStringLiteral("PATH"), m_path);
    // Enum settings are written as their table words.
    ini.WriteString(section, QStringLiteral("DATATECHNOLOGY"), wordOf(kTechnologies, m_technology));
    ini.WriteString(section, QStringLiteral("DATATYPE"), wordOf(kDataTypes, m_dataType));
    ini.WriteString(section, QStringLiteral("ConnectionString"), m_connectionString);
    ini.WriteString(section, QStringLiteral("DETAIL_FIELDNAME_FROM"), m_detailFrom);
    ini.WriteString(section, QStringLiteral("DETAIL_FIELDNAME_TO"), m_detailTo);
    ini.WriteString(section, QStringLiteral("DETAIL_FILTERTYPE"), wordOf(kFilterTypes, m_detailFilterType));
    ini.WriteBool(section, QStringLiteral("REFRESH_AFTERPOST"), m_refreshAfterPost);
    ini.WriteString(section, QStringLiteral("GOAFTERINSERT"), wordOf(kGoAfterInsert, m_goAfterInsert));
    ini.WriteBool(section, QStringLiteral("CHECKFILTER"), m_checkFilter);
    ini.WriteBool(section, QStringLiteral("EDITING"), m_editing);
    ini.WriteString(section, QStringLiteral("SOURCECAPTION"), m_caption);
    ini.WriteBool(section, QStringLiteral("ENABLED"), enabled());
    // One key per event script, in the order of MetaScriptKeys.
    for (int i = 0; i < kMetaScriptCount; ++i)
        ini.WriteString(section, MetaScriptKeys()[size_t(i)], m_scripts[size_t(i)]);
}

void TQnMetaSource::LoadFromIni(const TQnIniFile& ini, const QString& section)
{
    // Fields first: the count comes from FIELDNAME; a shorter parallel list
    // stops the load with an index error, keeping the fields read so far.
    m_fields.FreeAll();
    {
        const QStringList names = ini.ReadStringList(section, QStringLiteral("FIELDNAME"));
        const QStringList captions = ini.ReadStringList(section, QStringLiteral("FIELDCAPTION"));
        const QStringList widths = ini.ReadStringList(section, QStringLiteral("FIELDWIDTH"));
        const QStringList orders = ini.ReadStringList(section, QStringLiteral("FIELDORDER"));
        const QStringList switches = ini.ReadStringList(section, QStringLiteral("FIELDSWITCH"));
        for (int i = 0; i < names.size(); ++i) {
            auto f = std::make_unique<TQnMetaField>();
            f->FieldName = names[i];
            f->Caption = lineOf(captions, i);
            f->Width = lineOf(widths, i);
            f->Order = lineOf(orders, i);
            f->Switch = lineOf(switches, i);
            m_fields.Append(std::move(f));
        }
    }
    // Tables follow the rule used for fields, with the count coming from TABLEDATABASENAME. When a
    // table list is too short, the fields are already replaced while the rest of the settings keep
    // their earlier values.
    m_tables.FreeAll();
    {
        const QStringList dbs = ini.ReadStringList(section, QStringLiteral("TABLEDATABASENAME"));
        const QStringList tables = ini.ReadStringList(section, QStringLiteral("TABLENAME"));
        const QStringList aliases = ini.ReadStringList(section, QStringLiteral("TABLEALIASNAME"));
        const QStringList indexes = ini.ReadStringList(section, QStringLiteral("TABLEINDEXNAME"));
        const QStringList relations = ini.ReadStringList(section, QStringLiteral("TABLERELATION"));
        for (int i = 0; i < dbs.size(); ++i)
            m_tables.AddTable(dbs[i], lineOf(tables, i), lineOf(aliases, i), lineOf(indexes, i),
                              lineOf(relations, i));
    }
    // Missing keys give empty strings, ENABLED and CHECKFILTER true, REFRESH_AFTERPOST and EDITING
    // false, and the default words for the enums.
    m_sql = ini.ReadStringList(section, QStringLiteral("SQL"));
    m_dataBaseName = ini.ReadString(section, QStringLiteral("DATABASENAME"), QString());
    m_path = ini.ReadString(section, QStringLiteral("PATH"), QString());
    readWord(ini, section, "DATATECHNOLOGY", "CUSTOM_TYPE", kTechnologies, m_technology);
    setEnabled(ini.ReadBool(section, QStringLiteral("ENABLED"), true));
    readWord(ini, section, "DATATYPE", "QUERY", kDataTypes, m_dataType);
    m_connectionString = ini.ReadString(section, QStringLiteral("ConnectionString"), QString());
    m_detailFrom = ini.ReadString(section, QStringLiteral("DETAIL_FIELDNAME_FROM"), QString());
    m_detailTo = ini.ReadString(section, QStringLiteral("DETAIL_FIELDNAME_TO"), QString());
    readWord(ini, section, "DETAIL_FILTERTYPE", "DETAIL_FILTERTYPE_FILTER", kFilterTypes, m_detailFilterType);
    m_refreshAfterPost = ini.ReadBool(section, QStringLiteral("REFRESH_AFTERPOST"), false);
    readWord(ini, section, "GOAFTERINSERT", "NONE", kGoAfterInsert, m_goAfterInsert);
    m_checkFilter = ini.ReadBool(section, QStringLiteral("CHECKFILTER"), true);
    m_editing = ini.ReadBool(section, QStringLiteral("EDITING"), false);
    m_caption = ini.ReadString(section, QStringLiteral("SOURCECAPTION"), QString());
    for (int i = 0; i < kMetaScriptCount; ++i)
        m_scripts[size_t(i)] = ini.ReadString(section, MetaScriptKeys()[size_t(i)], QString());
}

// ---- Copy ----

void TQnMetaSource::CopySettingsTo(TQnMetaSource& target) const
{
    // Copying onto itself returns at once; otherwise FreeAll on the target would clear the lists
    // being walked.
    if (&target == this)
        return;
    target.m_caption = m_caption;
    target.m_onSQLText = m_onSQLText;
    target.m_onFindDataSet = m_onFindDataSet;
    // The client data set, sessions, dictionary and handlers are copied as pointers or callables,
    // so both sources share them.
    target.m_clientDataSet = m_clientDataSet;
    target.m_onGetScript = m_onGetScript;
    target.m_onSave = m_onSave;
    target.m_sql = m_sql;
    target.m_dataBaseName = m_dataBaseName;
    target.m_path = m_path;
    target.m_technology = m_technology;
    target.m_dataType = m_dataType;
    target.m_detailFrom = m_detailFrom;
    target.m_detailTo = m_detailTo;
    target.m_detailFilterType = m_detailFilterType;
    target.m_refreshAfterPost = m_refreshAfterPost;
    target.m_goAfterInsert = m_goAfterInsert;
    target.m_checkFilter = m_checkFilter;
    target.m_editing = m_editing;
    target.m_bdeSession = m_bdeSession;
    target.m_cdsSession = m_cdsSession;
    target.setEnabled(enabled());
    target.m_scripts = m_scripts;

    // Fields are copied one by one with AddCopy, and tables are rebuilt from their five
    // properties, so the target owns its own items.
    target.m_fields.FreeAll();
    for (const auto& f : m_fields)
        target.m_fields.AddCopy(*f);
    target.m_tables.FreeAll();
    for (const auto& t : m_tables)
        target.m_tables.AddTable(t->DatabaseName, t->TableName, t->GetAlias(), t->IndexName,
                                 t->Relation);
    target.m_relations.FreeAll();
    for (const auto& r : m_relations)
        target.m_relations.AddRelation(r->FromAlias, r->FromField, r->ToAlias, r->ToField)->Kind = r->Kind;

    target.m_templates = m_templates;
    target.m_connectionString = m_connectionString;
    target.m_linkParameters = m_linkParameters;
    target.m_dataSetPrefix = m_dataSetPrefix;
    target.m_dictionary = m_dictionary;
    target.m_onDBConnect = m_onDBConnect;
}
