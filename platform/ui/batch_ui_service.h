#pragma once
#include "platform/ui/ui_service.h"

// The service of unattended runs: every message goes to the log and to
// stderr, every question gets its default answer, prompts and choosers are
// cancelled. An error or a failure shown (or a password nobody can type) marks the run failed, so the process
// can exit non-zero.
class BatchUiService : public UiService
{
public:
    bool failed() const { return m_failed; }
    void markFailed() { m_failed = true; }
    // Exit code of the run: 0, or 1 when something failed.
    int exitCode() const { return m_failed ? 1 : 0; }

    int messageBox(const UiMessage& message) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool inputPassword(const QString& caption, QString& password) override;
    bool inputNewPassword(const QString& caption, QString& password) override;
    bool openFile(UiFileRequest& request) override;
    bool saveFile(UiFileRequest& request) override;
    bool chooseFolder(const QString& caption, QString& folder) override;

private:
    void write(const QString& line);
    bool m_failed = false;
};
