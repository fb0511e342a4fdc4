#include "viewer/program_hooks.h"

#include "data/ui/cds_database_editor.h"
#include "data/ui/cds_table_editor.h"
#include "data/ui/connection_editors.h"
#include "data/ui/connections_form.h"
#include "data/ui/environment_editor.h"
#include "data/ui/environment_dialogs.h"
#include "data/ui/sql_dictionary_editor.h"
#include "data/ui/sql_script_editor.h"
#include "foundation/ini_file.h"
#include "foundation/ui/ini_file_manager.h"
#include "meta/meta_key_code.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "meta/ui/extra_link_editor.h"
#include "meta/ui/link_editors.h"
#include "meta/ui/meta_source_editor.h"
#include "meta/ui/script_control_host.h"
#include "meta/ui/script_editor.h"
#include "meta/ui/transfer_editor.h"
#include "viewer/doc_grid_dialogs.h"
#include "viewer/password_dialogs.h"
#include "viewer/recent_files.h"
#include "visualizers/db_grid.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The outside administration programs of the connection list: section
// "TOOLS" of the program's per-user ini names them (DBEXPLORER, ODBCADMIN);
// without a name the ODBC administrator of unixODBC is looked up on the path.
TQnAdminPrograms configuredAdminPrograms()
{
    TQnAdminPrograms programs;
    const QString path = TQnRecentFiles::programIniPath();
    if (QFileInfo::exists(path)) {
        TQnIniFile ini(path, TIniKind::User);
        programs.databaseExplorer = ini.ReadString(QStringLiteral("TOOLS"), QStringLiteral("DBEXPLORER"), QString());
        programs.odbcAdministrator = ini.ReadString(QStringLiteral("TOOLS"), QStringLiteral("ODBCADMIN"), QString());
    }
    if (programs.odbcAdministrator.isEmpty())
        programs.odbcAdministrator = QStandardPaths::findExecutable(QStringLiteral("ODBCManageDataSourcesQ4"));
    return programs;
}

} // namespace

void InstallProgramHooks(std::function<QWidget*()> mainForm)
{
    TfrmConnections::SetAdminPrograms(configuredAdminPrograms());
    // Archive and access passwords are asked through the login form.
    InstallLoginForm();
    InstallIniFileEditor();
    InstallConnectionEditors();
    InstallEnvironmentDialogs();
    InstallConnectionForms();
    InstallEnvironmentEditor();
    InstallCDSEditors();
    // The table editor fills its fields from a meta source of the document.
    TfrmFieldsEditor::SetFieldSourceAccess(
        {[](QObject* list) {
             QStringList captions;
             if (auto* sources = qobject_cast<TQnMetaSourceList*>(list))
                 sources->GetCaptions(&captions);
             return captions;
         },
         [](QObject* list, const QString& caption) -> TDataSet* {
             auto* sources = qobject_cast<TQnMetaSourceList*>(list);
             TQnMetaSource* source = sources ? sources->FindByCaption(caption) : nullptr;
             if (!source)
                 return nullptr;
             if (!source->dataSet())
                 source->Prepare();
             return source->dataSet();
         }});
    InstallSqlDictionaryEditor();
    InstallSqlScriptEditor();
    InstallMetaKeyCodeApplier();
    InstallExtraLinkEditor();
    InstallExtraLinkInputForm();
    InstallLinkEditors();
    InstallMetaSourceEditor();
    InstallGridWindows();  // data and lookup windows of meta sources show the program's grid
    InstallScriptEditor();
    InstallTransferEditor();
    InstallDocGridDialogs();
    InstallScriptControlHost(std::move(mainForm));
}
