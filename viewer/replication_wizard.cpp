#include "viewer/replication_wizard.h"
#include "viewer/vesk_view_form.h"

void RunReplicationWizard(TVeskViewForm&) {}
TQnMetaSource* CreateTableSource(TVeskViewForm&, const QString&, const QString&, TDataTechnology, const QString&)
{
    return nullptr;
}
