// The document window's services to its model: built-in variables, macros,
// connections on demand, source scripts, the pick window and progress.
#include "viewer/vesk_view_form.h"

#include "data/connection_descriptor.h"
#include "data/sql_script.h"
#include "foundation/log_manager.h"
#include "meta/charge.h"
#include "meta/meta_source.h"
#include "platform/core/run_limit_due.h"
#include "viewer/pick_window.h"
#include "viewer/vesk_file.h"
#include "viewer/view_form_services.h"

#include <QScopeGuard>

void TVeskViewForm::AddSystemVariables()
{
    m_environment.setOnCallVariable(
        [this](TQnEnvAction* action, const QString& name) { return GetSystemVariable(action, name); });
    // Offered once, however often the document is loaded into this window.
    for (const QString& line : SystemVariableActionLines())
        if (!m_environment.ExternalActions().contains(line))
            m_environment.AddExternalAction(line);
}

QString TVeskViewForm::GetSystemVariable(TQnEnvAction* action, const QString& name)
{
    // The values the program was started with, also after the start's
    // switches were done with.
    return SystemVariableValue(name, m_file->fileName(), action ? action->fieldNames : QString(),
                               TQnCommandLine::startSource());
}

QString TVeskViewForm::ReplaceSQLMacros(QObject*, const QString& text)
{
    return ::ReplaceSQLMacros(text, m_metaSourceList, &m_environment);
}

void TVeskViewForm::ConnectionListBeforeAliasReplace(TQnConnectionDescriptor* sender, const QString&,
                                                     QStringList& params)
{
    // A connection of kind ADO carries a connection string; an alias's
    // parameters are one plain "name=value" a line.
    ReplaceAliasParams(params, &m_environment, m_file->getFileDir(),
                       sender && sender->kind() == kConnectionADO);
}

void TVeskViewForm::MetaSourceListDBConnect(QObject* sender, const QString& databaseName)
{
    // Read again after a stop outside a reading of every view (a view's
    // «Обновить»): the other views over the source show it too once it reads.
    if (auto* source = qobject_cast<TQnMetaSource*>(sender); source && !source->ReadingStopped().isEmpty()
                                                             && !source->StopHeld())
        RefreshOnceRead(source);
    TQnConnectionDescriptor* descriptor = m_connectionList.FindConnection(databaseName);
    if (!descriptor)
        return;
    // The connection object may appear only once connected: bind before and after.
    if (auto* source = qobject_cast<TQnMetaSource*>(sender)) {
        source->SetADOConnection(descriptor->GetConnectionObject());
        if (source->DataTechnology() == dtBDE || source->DataTechnology() == dtADO) {
            // The sources that said this connection failed, while it still does.
            QList<QPointer<TQnMetaSource>> failed;
            if (!descriptor->connected())
                for (int i = 0; i < m_metaSourceList.GetCount(); ++i)
                    if (TQnMetaSource* other = m_metaSourceList.GetItem(i);
                        !other->ConnectionFailure().isEmpty()
                        && other->DataBaseName().compare(databaseName, Qt::CaseInsensitive) == 0)
                        failed << other;
            m_connectionList.ConnectByName(databaseName);
            source->SetADOConnection(descriptor->GetConnectionObject());
            // The failure was told once; each source over it says so where its rows would be.
            source->SetConnectionFailure(
                descriptor->connected() || descriptor->failure().isEmpty()
                    ? QString()
                    : QStringLiteral("Нет подключения к базе данных %1: %2").arg(databaseName, descriptor->failure()));
            if (!failed.isEmpty() && descriptor->connected())
                RefreshReconnected(failed);
        }
    } else if (auto* script = qobject_cast<TQnSQLScript*>(sender)) {
        script->setADOConnection(descriptor->GetConnectionObject());
        m_connectionList.ConnectByName(databaseName);
        script->setADOConnection(descriptor->GetConnectionObject());
    } else if (auto* charge = qobject_cast<TQnDBCharge*>(sender)) {
        charge->SetADOConnection(descriptor->GetConnectionObject());
        if (charge->DataTechnology() == dtBDE || charge->DataTechnology() == dtADO) {
            m_connectionList.ConnectByName(databaseName);
            charge->SetADOConnection(descriptor->GetConnectionObject());
        }
    }
}

void TVeskViewForm::MetaSourceListDBReconnect(QObject*, const QString& databaseName)
{
    m_connectionList.ReconnectByName(databaseName);
}

bool TVeskViewForm::ExecuteSourceScript(QObject* source, const QString& scriptName)
{
    auto* metaSource = qobject_cast<TQnMetaSource*>(source);
    if (!metaSource)
        return false;
    m_metaScript.SetMetaSource(metaSource);
    const auto reset = qScopeGuard([this] { m_metaScript.SetMetaSource(nullptr); });
    return m_metaScript.RunScript(scriptName);
}

bool TVeskViewForm::GetSourceScript(QObject* source, QString& scriptName)
{
    auto* metaSource = qobject_cast<TQnMetaSource*>(source);
    if (!metaSource)
        return false;
    m_metaScript.SetMetaSource(metaSource);
    const auto reset = qScopeGuard([this] { m_metaScript.SetMetaSource(nullptr); });
    return m_metaScript.ChooseScript(scriptName, false);
}

TAskWindowRec TVeskViewForm::CallLayoutWindow(TAskWindowRec& request)
{
    const TAskWindowRec copy = request;
    // The page the pick window shows shows what scripts wrote meanwhile.
    for (int i = 0; i < m_pages->count(); ++i)
        if (!request.WindowCode.isEmpty() && m_pages->tabText(i) == request.WindowCode) {
            readWrittenSourcesOf(m_pages->widget(i));
            break;
        }
    TfrmLayoutWindow window(this);
    window.SetPageControl(m_pages);
    return window.PickValue(copy);
}

void TVeskViewForm::ShowProgress(QObject* sender, int current, int max, const QString& message)
{
    // A save's tables report as they are written: the save's limit ends it there.
    if (m_busy == bsSaving)
        RaiseIfRunLimitDue();
    if (message != m_lastProgress)
        log(message);
    m_lastProgress = message;
    if (m_onProgress)
        m_onProgress(sender, current, max, message);
}

