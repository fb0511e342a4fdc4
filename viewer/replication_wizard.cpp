/*
 * Turns the replication wizard's plan into document objects. It makes one table meta source per
 * chosen source table, then one transfer charge per row of the table map, each pointing at its
 * meta source and at the destination alias. The technology comes from each alias's connection
 * kind, and a virtual database counts as CDE. The destination's field names decide which source
 * fields enter each charge's accordance. Charges go into the form's list one at a time, so an
 * exception on a later row leaves the earlier ones in place.
 */
#include "viewer/replication_wizard.h"

#include <memory>
#include <vector>

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "meta/charge_list.h"
#include "platform/core/error.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "viewer/replication_wizard_form.h"
#include "viewer/vesk_view_form.h"

namespace {

// The technology of a database reached through a connection alias, or of a
// virtual database.
TDataTechnology technologyOf(TQnConnectionList& connections, const QString& alias, bool isVirtual)
{
    if (isVirtual)
        return dtCDE;
    const TQnConnectionDescriptor* connection = connections.FindConnection(alias);
    // A missing connection gives an empty kind, which maps to dtCDE like any kind other than BDE
    // or ADO.
    const QString kind = connection ? connection->kind() : QString();
    if (kind == kConnectionBDE)
        return dtBDE;
    if (kind == kConnectionADO)
        return dtADO;
    return dtCDE;
}

// The field names the transfer's destination table has, as its run will
// find them. A table the run creates (a virtual one, or one of an alias
// database) takes the source's fields. Raises when the destination cannot be
// reached, or for a missing table of a connection-string database.
QStringList destinationFields(TVeskViewForm& form, TQnDBCharge& charge, const TDataSet* sourceData)
{
    const QString table = charge.DestTableName().trimmed();
    if (table.isEmpty())
        throw EQnError(QStringLiteral("Не указана таблица приёмник"));
    // Without source data, a table the run would create has no known fields, so the fallback list
    // is empty.
    const QStringList created = sourceData ? sourceData->fieldDefs().names() : QStringList();
    switch (charge.DataTechnology()) {
    case dtCDE: {
        TQnCDSDatabase* database = charge.CDSSession() ? charge.CDSSession()->FindDatabase(charge.DBAlias()) : nullptr;
        if (!database)
            throw ECDSError(QStringLiteral("База данных с именем %1 не найдена").arg(charge.DBAlias()));
        // An existing CDS table gives its own field definitions; otherwise the fields the run
        // would create from the source are used.
        return database->TableExists(table) ? database->FindTable(table)->fieldDefs().names() : created;
    }
    case dtBDE:
    case dtADO: {
        form.MetaSourceListDBConnect(&charge, charge.DBAlias());
        std::unique_ptr<TSqlDatabase> own;
        TSqlDatabase* database = &charge.DestinationDatabase(own);
        // Only BDE falls back to the source's fields for a missing table; for ADO, columns() is
        // asked in any case.
        if (charge.DataTechnology() == dtBDE && !database->tableExists(table))
            return created;
        QStringList names;
        for (const TColumnInfo& column : database->columns(table))   // raises for a missing table
            names << column.name;
        return names;
    }
    default:
        return {};
    }
}

} // namespace

TQnMetaSource* CreateTableSource(TVeskViewForm& form, const QString& databaseName, const QString& tableName,
                                 TDataTechnology technology, const QString& caption)
{
    TQnMetaSourceList& list = form.MetaSourceList();
    // The caption is tested before AddNew. When it is taken, the new source keeps the caption
    // AddNew gave it.
    const bool taken = list.CaptionExists(caption);
    TQnMetaSource* source = list.AddNew();
    if (!taken)
        source->SetCaption(caption);
    form.ConnectionList().ListADOConnections(&source->ConnectionTemplates());
    source->SetDataTechnology(technology);
    source->SetDataBaseName(databaseName);
    source->SetDataType(dtTable);
    source->Tables().AddTable(QString(), tableName, tableName, QString(), QString());
    // The first preparation opens the table so that its fields can be
    // described; the second applies the descriptions.
    if (source->Prepare()) {
        source->AddMissingFields();
        source->Prepare();
    }
    return source;
}

void ApplyReplication(TVeskViewForm& form, const TReplicationPlan& plan)
{
    TQnConnectionList& connections = form.ConnectionList();
    const TDataTechnology sourceTechnology = technologyOf(connections, plan.sourceAlias, plan.sourceVirtual);
    std::vector<std::pair<QString, TQnMetaSource*>> sources;
    for (const QString& table : plan.tables) {
        // For example, table "ORDERS" in plan "Nightly" gets the caption "ORDERS (Nightly)". Each
        // charge below builds the same text as its source name.
        const QString caption = QStringLiteral("%1 (%2)").arg(table, plan.name);
        sources.emplace_back(table, CreateTableSource(form, plan.sourceAlias, table, sourceTechnology, caption));
    }

    const TDataTechnology destTechnology = technologyOf(connections, plan.destAlias, plan.destVirtual);
    // Each map row becomes one charge, and rows naming the same source table share one meta
    // source.
    for (const auto& [sourceTable, destTable] : plan.map) {
        auto charge = std::make_unique<TQnDBCharge>();
        charge->SetYoke(plan.name);
        charge->SetBDESession(connections.BDESession());
        if (TQnCDSSession* session = connections.GetCDSSession())
            charge->SetCDSSession(session);
        const QString caption = QStringLiteral("%1 (%2)").arg(sourceTable, plan.name);
        charge->SetSourceName(caption);
        charge->SetComponentCaption(caption);
        TQnMetaSource* source = nullptr;
        // Chosen tables are matched ignoring case, and the first match wins.
        for (const auto& [table, made] : sources)
            if (table.compare(sourceTable, Qt::CaseInsensitive) == 0) {
                source = made;
                break;
            }
        // A row may name a table that was not chosen: it has no source to copy from.
        if (!source)
            throw EQnError(QStringLiteral("Таблица %1 не выбрана для копирования").arg(sourceTable));
        charge->SetMetaSource(source);
        charge->SetDataTechnology(destTechnology);
        charge->SetDBAlias(plan.destAlias);
        charge->SetDestTableName(destTable);
        connections.ListADOConnections(&charge->ConnectionTemplates());
        const TDataSet* data = source->dataSet();
        const QStringList destFields = destinationFields(form, *charge, data);
        // Each source field whose name the destination also has (ignoring case) maps to the same
        // name. Fields present on only one side are left out.
        if (data)
            for (const TField* field : data->fields())
                if (destFields.contains(field->fieldName(), Qt::CaseInsensitive))
                    charge->Accordance().Add({field->fieldName(), field->fieldName()});
        // release passes ownership to the charge list only once the charge is complete; an
        // exception before this point frees the charge.
        form.ChargeList().AddCharge(charge.release());
    }
}

void RunReplicationWizard(TVeskViewForm& form)
{
    TfrmReplicationWizard wizard(form.ConnectionList(), form.CDSSession(), &form);
    // Cancel adds nothing to the document.
    if (wizard.exec() != QDialog::Accepted)
        return;
    ApplyReplication(form, wizard.plan());
}
