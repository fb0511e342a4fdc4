/*
 * Answers for the user interface in unattended runs. Messages are tallied, logged and printed to
 * stderr, questions get their default answers, and every dialog reports cancellation. m_failed is
 * set by errors, failures and password prompts, and is read back through exitCode.
 */
#include "platform/ui/batch_ui_service.h"
#include "platform/ui/ui_failure_tally.h"

#include <cstdio>

void BatchUiService::write(const QString& line)
{
    uiLog(line);
    // The line is converted to the local 8-bit encoding for the console and flushed at once, so
    // lines keep their order.
    const QByteArray bytes = line.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

int BatchUiService::messageBox(const UiMessage& message)
{
    UiFailureTally::note(message);
    if (message.type == TMsgDlgType::mtError || message.failure)
        m_failed = true;
    const int answer = defaultModalResult(message);
    // A message already logged is not written again, though it is still tallied and answered.
    if (!message.logged)
        write(message.text);
    return answer;
}

bool BatchUiService::inputQuery(const QString& caption, const QString& prompt, QString&)
{
    write(caption + QStringLiteral(": ") + prompt);
    return false;
}

bool BatchUiService::inputPassword(const QString& caption, QString&)
{
    // A run that needs a password nobody can type cannot finish its work.
    m_failed = true;
    write(caption);
    return false;
}

bool BatchUiService::inputNewPassword(const QString& caption, QString&)
{
    m_failed = true;
    write(caption);
    return false;
}

bool BatchUiService::openFile(UiFileRequest&)
{
    return false;
}

bool BatchUiService::saveFile(UiFileRequest&)
{
    return false;
}

bool BatchUiService::chooseFolder(const QString&, QString&)
{
    return false;
}
