#pragma once
#include "platform/ui/ui_service.h"
#include <QList>
#include <deque>

// The service tests install: every request is recorded, answers come from a
// queue filled beforehand. With the queue empty, a message box gets its
// default button and a prompt or chooser is cancelled (and the miss counted).
class ScriptedUiService : public UiService
{
public:
    enum class Kind { Message, Input, Password, NewPassword, OpenFile, SaveFile, Folder };

    // One request as it was shown.
    struct Shown
    {
        Kind kind = Kind::Message;
        TMsgDlgType type = TMsgDlgType::mtInformation;
        QString caption;  // the effective caption (the title for an empty one)
        QString text;     // message text, prompt, or proposed file name
        int buttons = 0;
        int answer = mrNone;  // the mr... code given back (prompts: mrOk or mrCancel)
        QString filter;       // file choosers
        QString proposal;     // prompts: the text the prompt opened with
    };

    // Queue a button answer for the next message box.
    void answer(int modalResult);
    // Queue an accepted text for the next prompt or chooser (file name, folder...).
    void answerText(const QString& text);
    // Queue a cancel for the next prompt or chooser.
    void answerCancel();

    const QList<Shown>& shown() const { return m_shown; }
    // Texts of the message boxes shown, in order.
    QStringList messages() const;
    // The last message text; empty when none was shown.
    QString lastMessage() const;
    int unansweredCount() const { return m_unanswered; }
    int pendingAnswers() const { return int(m_queue.size()); }
    void clear();

    int messageBox(const UiMessage& message) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool inputPassword(const QString& caption, QString& password) override;
    bool inputNewPassword(const QString& caption, QString& password) override;
    bool openFile(UiFileRequest& request) override;
    bool saveFile(UiFileRequest& request) override;
    bool chooseFolder(const QString& caption, QString& folder) override;

private:
    struct Answer
    {
        int code = mrNone;
        bool accepted = false;
        bool isText = false;
        QString text;
    };
    bool takeText(Shown& record, QString& out);
    bool fileAnswer(Kind kind, UiFileRequest& request);

    std::deque<Answer> m_queue;
    QList<Shown> m_shown;
    int m_unanswered = 0;
};
