/*
 * Answers UI requests from a queue that a test fills in advance, and records each request in
 * m_shown for the test to check. Message boxes consume only button answers. Prompts, password
 * forms and choosers share takeText(), which consumes any kind of answer. Each request first runs
 * the callback set with setScriptedUiWhileAsked(), inside a TRunPause, as a real dialog's wait
 * would be.
 */
#include "platform/ui/scripted_ui_service.h"
#include "platform/ui/ui_failure_tally.h"
#include "platform/core/statement_limit.h"
#include "platform/ui/scripted_ui_wait.h"

namespace {
std::function<void()>& whileAsked()
{
    static std::function<void()> fn;
    return fn;
}

// Runs what a test set to stand for the user's thinking, while the request
// waits for its answer as a window would.
void asked()
{
    if (!whileAsked())
        return;
    const TRunPause pause;
    // Copied before the call so the callback may replace or clear itself through
    // setScriptedUiWhileAsked() while it runs.
    const std::function<void()> fn = whileAsked();
    fn();
}
} // namespace

void setScriptedUiWhileAsked(std::function<void()> fn)
{
    whileAsked() = std::move(fn);
}

void ScriptedUiService::answer(int modalResult)
{
    // Any code but mrCancel counts as accepting when a prompt takes this answer.
    m_queue.push_back({modalResult, modalResult != mrCancel, false, {}});
}

void ScriptedUiService::answerText(const QString& text)
{
    m_queue.push_back({mrOk, true, true, text});
}

void ScriptedUiService::answerCancel()
{
    m_queue.push_back({mrCancel, false, true, {}});
}

QStringList ScriptedUiService::messages() const
{
    QStringList texts;
    for (const Shown& s : m_shown)
        if (s.kind == Kind::Message)
            texts << s.text;
    return texts;
}

QString ScriptedUiService::lastMessage() const
{
    const QStringList texts = messages();
    return texts.isEmpty() ? QString() : texts.last();
}

void ScriptedUiService::clear()
{
    m_queue.clear();
    m_shown.clear();
    m_unanswered = 0;
}

int ScriptedUiService::messageBox(const UiMessage& message)
{
    UiFailureTally::note(message);
    asked();
    Shown record;
    record.kind = Kind::Message;
    record.type = message.type;
    record.caption = message.caption.isEmpty() ? applicationTitle() : message.caption;
    record.text = message.text;
    record.buttons = message.buttons;
    // A text answer at the front is left for the next prompt, and the box gets its default result
    // as if the queue were empty.
    if (!m_queue.empty() && !m_queue.front().isText) {
        record.answer = m_queue.front().code;
        m_queue.pop_front();
    } else {
        record.answer = defaultModalResult(message);
        // Counted only when the mask holds a button other than OK; a zero mask is not counted
        // either.
        if (message.buttons & ~mbOK)
            ++m_unanswered;  // a plain OK box needs no script
    }
    m_shown << record;
    return record.answer;
}

bool ScriptedUiService::takeText(Shown& record, QString& out)
{
    bool accepted = false;
    if (!m_queue.empty()) {
        const Answer a = m_queue.front();
        m_queue.pop_front();
        // A button answer accepts a prompt only as mrOk or mrYes. out changes only for an accepted
        // text answer, so an accepted button answer keeps the value the prompt opened with.
        accepted = a.isText ? a.accepted : a.code == mrOk || a.code == mrYes;
        if (accepted && a.isText)
            out = a.text;
    } else {
        // An empty queue cancels and is counted as unanswered.
        ++m_unanswered;
    }
    record.answer = accepted ? mrOk : mrCancel;
    m_shown << record;
    return accepted;
}

bool ScriptedUiService::inputQuery(const QString& caption, const QString& prompt, QString& value)
{
    asked();
    Shown record;
    record.kind = Kind::Input;
    record.caption = caption;
    record.text = prompt;
    record.proposal = value;
    return takeText(record, value);
}

bool ScriptedUiService::inputPassword(const QString& caption, QString& password)
{
    asked();
    Shown record;
    record.kind = Kind::Password;
    record.caption = caption;
    return takeText(record, password);
}

bool ScriptedUiService::inputNewPassword(const QString& caption, QString& password)
{
    asked();
    Shown record;
    record.kind = Kind::NewPassword;
    record.caption = caption;
    return takeText(record, password);
}

bool ScriptedUiService::fileAnswer(Kind kind, UiFileRequest& request)
{
    asked();
    Shown record;
    record.kind = kind;
    record.caption = request.caption;
    record.text = request.fileName;
    record.filter = request.filter;
    // name starts empty and only an accepted text answer fills it.
    QString name;
    if (!takeText(record, name))
        return false;
    request.fileName = name;
    request.fileNames = QStringList{name};
    return true;
}

bool ScriptedUiService::openFile(UiFileRequest& request)
{
    return fileAnswer(Kind::OpenFile, request);
}

bool ScriptedUiService::saveFile(UiFileRequest& request)
{
    return fileAnswer(Kind::SaveFile, request);
}

bool ScriptedUiService::chooseFolder(const QString& caption, QString& folder)
{
    asked();
    Shown record;
    record.kind = Kind::Folder;
    record.caption = caption;
    // The folder offered is recorded as the text; it changes only on an accepted text answer.
    record.text = folder;
    return takeText(record, folder);
}
