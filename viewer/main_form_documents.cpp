// The main form's document windows: opening, creating, saving and closing them.
#include "viewer/main_form.h"
#include "viewer/main_form_parts.h"

#include "foundation/folder_utils.h"
#include "foundation/system_utils.h"
#include "foundation/ui/status_bar_progress.h"
#include "platform/core/error.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/ui_service.h"
#include "viewer/save_as_question.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace {

// Sets the busy state for a scope and puts it back to idle however it ends.
class BusyScope
{
public:
    BusyScope(TfrmMain::TBusyState& state, TfrmMain::TBusyState value, std::function<void()> after)
        : m_state(state), m_after(std::move(after))
    {
        m_state = value;
        m_after();
    }
    ~BusyScope()
    {
        m_state = TfrmMain::bsIdle;
        m_after();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TfrmMain::TBusyState& m_state;
    std::function<void()> m_after;
};

} // namespace

QList<TVeskViewForm*> TfrmMain::documents() const
{
    QList<TVeskViewForm*> result;
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (auto* form = qobject_cast<TVeskViewForm*>(sub->widget()))
            result << form;
    return result;
}

TVeskViewForm* TfrmMain::activeDocument() const
{
    QMdiSubWindow* sub = m_mdi->currentSubWindow();
    return sub ? qobject_cast<TVeskViewForm*>(sub->widget()) : nullptr;
}

QMdiSubWindow* TfrmMain::subWindowOf(TVeskViewForm* window) const
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->widget() == window)
            return sub;
    return nullptr;
}

void TfrmMain::activateDocument(TVeskViewForm* window)
{
    if (QMdiSubWindow* sub = subWindowOf(window))
        m_mdi->setActiveSubWindow(sub);
}

TVeskViewForm* TfrmMain::createDocument()
{
    auto* window = new TVeskViewForm;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The frame would otherwise take the size the window's contents ask for.
    const QSize designed = window->size();
    QMdiSubWindow* sub = m_mdi->addSubWindow(window);
    sub->resize(designed);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // A closed window's commands leave the menus with it.
    connect(sub, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] { runGuarded([this] { UpdateCommands(); }); });
    });
    wireDocument(window);
    return window;
}

void TfrmMain::wireDocument(TVeskViewForm* window)
{
    // With an echo the window's lines go through the program's log line, so
    // they are echoed too; they land in the same log either way.
    window->SetLogManager(m_logEcho ? nullptr : m_log.get());
    window->OnModified = [this](QObject*) { DocumentModified(); };
    window->OnShowProgress = [this](QObject*) { m_status->start(); };
    window->OnHideProgress = [this](QObject*) { m_status->stop(); };
    window->SetOnProgress([this](QObject* sender, int current, int max, const QString& message) {
        m_status->setProgress(sender, current, max, message);
    });
    window->OnCloseQuery = [this](TVeskViewForm* sender, bool& canClose) { CloseQueryDocument(sender, canClose); };
    window->OnActivate = [this](QObject*) { UpdateCommands(); };
}

TVeskViewForm* TfrmMain::OpenFile(const QString& path)
{
    // The same file may be named through a link, a hard link, a relative
    // path or "..": the file itself tells, or saving one window would undo
    // the other's work.
    for (TVeskViewForm* window : documents()) {
        const QString own = window->VeskFile().fileName();
        if (window->windowTitle() == path || SameFile(own, path)) {
            if (QMdiSubWindow* sub = subWindowOf(window))
                bringToFront(sub);
            throw EQnError(QStringLiteral("Файл %1 уже открыт").arg(path));
        }
    }
    if (!QFileInfo::exists(path))
        throw EVeskFileNotFound(QStringLiteral("Файл %1 не найден").arg(path));

    QPointer<TVeskViewForm> window = createDocument();
    QPointer<QMdiSubWindow> sub = subWindowOf(window);
    {
        BusyScope busy(m_busy, bsOpening, [this] { UpdateCommands(); });
        runGuarded([&] {
            window->setWindowTitle(path);
            window->SetChargeMenu(m_pmCharge);
            window->SetClearDataMenu(m_pmClearData);
            sub->show();
            m_mdi->setActiveSubWindow(sub);
            window->OpenFile(path);
            m_recent.setLastDir(QFileInfo(path).absolutePath());
            AddRecentFile(path);
        });
    }
    // A cancelled archive password closed the document window; a hidden
    // one may be a minimised document, which stays.
    if (sub && (!window || window->BusyState() == TVeskViewForm::bsClosing)) {
        delete sub;
        UpdateCommands();
        return nullptr;
    }
    if (sub)
        bringToFront(sub);
    return window;
}

void TfrmMain::bringToFront(QMdiSubWindow* sub)
{
    m_mdi->setActiveSubWindow(sub);
    // The keys go to the document too. When the main window gets its
    // activation back from a chooser that has just closed, it gives the keys
    // to the widget it remembers, and the document holding that widget comes
    // to the front: that must be this one, whatever the loading did to the focus.
    QWidget* target = sub->widget()->focusWidget();
    if (!target || !target->isVisible() || !sub->isAncestorOf(target)) {
        target = sub;
        for (QWidget* w = sub->nextInFocusChain(); w && w != sub; w = w->nextInFocusChain())
            if (sub->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                target = w;
                break;
            }
    }
    target->setFocus(Qt::OtherFocusReason);
}

TVeskViewForm* TfrmMain::NewDocument()
{
    TVeskViewForm* window = createDocument();
    window->SetGenerator(QStringLiteral("%1 %2 %3").arg(kProgramTitle, GetShortVersionText(), QString()));
    window->setWindowTitle(QStringLiteral("New_%1.vesk").arg(documents().size()));
    window->SetChargeMenu(m_pmCharge);
    window->SetClearDataMenu(m_pmClearData);
    QMdiSubWindow* sub = subWindowOf(window);
    sub->show();
    m_mdi->setActiveSubWindow(sub);
    window->NewDocument();
    bringToFront(sub);
    UpdateCommands();
    return window;
}

bool TfrmMain::saveWindow(TVeskViewForm* window)
{
    const QString path = window->VeskFile().fileName();
    if (path.isEmpty())
        return saveWindowAs(window);
    QPointer<TVeskViewForm> guard(window);
    try {
        BusyScope busy(m_busy, bsSaving, [this] { UpdateCommands(); });
        window->SaveFile();
    } catch (const EVeskFileReadOnly& e) {
        // Nothing was written: the document may still go to another file.
        UiMessage question;
        question.type = TMsgDlgType::mtWarning;
        question.caption = QStringLiteral("Сохранить как...");
        question.text = e.message() + QStringLiteral(".\nСохранить документ в другой файл?");
        question.buttons = mbYesNo;
        question.failure = true;
        if (uiService().messageBox(question) != mrYes || !guard)
            return false;
        return saveWindowAs(window);
    }
    AddRecentFile(path);
    return true;
}

void TfrmMain::Save()
{
    if (TVeskViewForm* window = activeDocument())
        saveWindow(window);
}

bool TfrmMain::SaveAs(TVeskViewForm* window)
{
    return window && saveWindowAs(window);
}

bool TfrmMain::saveWindowAs(TVeskViewForm* window)
{
    QPointer<TVeskViewForm> guard(window);
    UiFileRequest request;
    request.filter = QStringLiteral("Файлы VESK|*.vesk");
    request.defaultExt = QStringLiteral("vesk");
    request.initialDir = m_recent.startFolder();
    request.mustExist = false;
    const QString path = window->VeskFile().fileName();
    request.fileName = path.isEmpty() ? QDir(request.initialDir).filePath(window->windowTitle()) : path;
    if (!AskSaveAsName(request))
        return false;
    const QString chosen = request.fileName;
    if (!guard)
        return false;

    BusyScope busy(m_busy, bsSaving, [this] { UpdateCommands(); });
    m_status->start();
    try {
        window->SaveFileAs(chosen);
    } catch (...) {
        m_status->stop();
        throw;
    }
    m_status->stop();
    window->setWindowTitle(chosen);
    m_recent.setLastDir(QFileInfo(chosen).absolutePath());
    AddRecentFile(chosen);
    return true;
}

void TfrmMain::SaveAll()
{
    for (TVeskViewForm* window : documents()) {
        if (window->VeskFile().fileName().isEmpty())
            saveWindowAs(window);
        else
            saveWindow(window);
    }
    m_busy = bsIdle;
    UpdateCommands();
}

void TfrmMain::CloseQueryDocument(TVeskViewForm* window, bool& canClose)
{
    const QString path = window->VeskFile().fileName();
    const QString name = path.isEmpty() ? window->windowTitle() : path;
    canClose = true;
    if (window->Modified()) {
        int answer = mrYes;
        if (!m_autoExit) {
            UiMessage question;
            question.type = TMsgDlgType::mtConfirmation;
            question.caption = QStringLiteral("Изменения настроек");
            question.text = QStringLiteral("Сохранить изменения в %1 ?").arg(name);
            question.buttons = mbYesNoCancel;
            answer = uiService().messageBox(question);
        }
        if (answer == mrYes && m_autoExit && window->RefuseFailedRunSave()) {
            // An unattended run that failed saves nothing, on close neither.
        } else if (answer == mrYes) {
            // A document that was not saved stays open: its changes would be lost.
            bool saved = false;
            runGuarded([&] { saved = path.isEmpty() ? saveWindowAs(window) : saveWindow(window); });
            canClose = saved;
        } else if (answer != mrNo) {
            canClose = false;
        }
    }
    m_closeAllowed = canClose;
    if (!canClose) {
        UpdateCommands();
        return;
    }
    UpdateCommands();
    if (documents().size() <= 1) {
        for (const char* name : {"actSave", "actSaveAll", "actSaveAs"})
            command(QString::fromLatin1(name))->setEnabled(false);
        detachDocumentControls();
        m_pmCharge->clear();
        m_pmClearData->clear();
        clearMenuLater(m_miCharge);
        clearMenuLater(m_miClearData);
    }
}

void TfrmMain::DocumentModified()
{
    if (m_busy == bsIdle)
        UpdateCommands();
}
