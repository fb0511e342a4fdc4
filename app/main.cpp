#include "foundation/command_line.h"
#include "platform/ui/batch_ui_service.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/ui_service.h"
#include "viewer/main_form.h"
#include "viewer/program_hooks.h"
#include "viewer/vesk_file.h"

#include <QLocale>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

// Set while the batch service writes a message: it prints the message to
// stderr itself, so the log echo stays quiet for that line.
bool g_serviceWriting = false;

class QuietScope
{
public:
    QuietScope() { g_serviceWriting = true; }
    ~QuietScope() { g_serviceWriting = false; }
};

// The service of "/autoexit" runs: messages to the log and stderr, default
// answers, and a remembered failure for the exit code.
class AutoExitUiService : public BatchUiService
{
public:
    int messageBox(const UiMessage& message) override
    {
        QuietScope quiet;
        return BatchUiService::messageBox(message);
    }
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        QuietScope quiet;
        return BatchUiService::inputQuery(caption, prompt, value);
    }
    bool inputPassword(const QString& caption, QString& password) override
    {
        QuietScope quiet;
        return BatchUiService::inputPassword(caption, password);
    }
    bool inputNewPassword(const QString& caption, QString& password) override
    {
        QuietScope quiet;
        return BatchUiService::inputNewPassword(caption, password);
    }
};

QtMessageHandler g_qtHandler = nullptr;

// The offscreen platform warns of every window it shows that it cannot pass
// size hints on (or raise it), and Qt of a runtime folder it chose itself
// where the session set none; a run without a display prints only the
// program's own lines.
void quietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg
        && (text == QLatin1String("This plugin does not support propagateSizeHints()")
            || text == QLatin1String("This plugin does not support raise()")
            || text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    if (g_qtHandler)
        g_qtHandler(type, context, text);
}

void echoToStderr(const QString& line)
{
    if (g_serviceWriting)
        return;
    const QByteArray bytes = line.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

// The whole run: the application, its main window and the documents live
// and go within it.
int runProgram(int argc, char** argv)
{
    g_qtHandler = qInstallMessageHandler(quietQtMessages);
    // Sizes, dates and numbers that Qt formats for the user (file dialogs,
    // calendars) are Russian, as every text of the program is.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    VeskApplication app(argc, argv);
    VeskApplication::setApplicationName(QStringLiteral("VeskViewer"));
    VeskApplication::setOrganizationName(QStringLiteral("Quenlor"));
    VeskApplication::setApplicationVersion(QStringLiteral(VESK_PROGRAM_VERSION));
    setApplicationTitle(QStringLiteral("Kav"));
    // Work folders of runs that were killed hold unpacked, possibly decrypted
    // documents: they go before anything else starts.
    TQnVeskFile::RemoveStaleWorkFolders();

    // An unattended run: nobody answers, so questions get their defaults and
    // any failure makes the exit code non-zero.
    AutoExitUiService* batch = nullptr;
    {
        // A line that does not parse still names the switch among its
        // arguments: its error must not wait for a click nobody makes.
        TQnCommandLine commandLine;
        const bool parsed = commandLine.Parse();
        const bool autoExit = parsed ? commandLine.HasSwitch(QStringLiteral("autoexit"))
                                     : app.arguments().contains(QStringLiteral("/autoexit"), Qt::CaseInsensitive);
        if (autoExit) {
            auto service = std::make_unique<AutoExitUiService>();
            batch = service.get();
            installUiService(std::move(service));
        }
    }

    int code = 0;
    {
        TfrmMain form;
        if (batch)
            form.setLogEcho(echoToStderr);
        InstallProgramHooks([&form]() -> QWidget* { return &form; });
        form.show();
        // The start-up step runs at the first activation; a platform that never
        // activates a window (offscreen) gets it once the loop runs.
        QTimer::singleShot(0, &form, [&form] { form.FormActivate(); });
        code = app.exec();
    }
    if (batch && batch->exitCode() != 0 && code == 0)
        code = batch->exitCode();
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    const int code = runProgram(argc, argv);
    // Every document is closed by now (saved or left, its work folder removed)
    // and the application object is gone, having handed the clipboard on. What
    // is left is the libraries' own teardown: static objects, idle threads to
    // join and memory to give back one piece at a time, which takes longer
    // than the whole close on a busy machine. The process ends without it.
    std::fflush(nullptr);
    std::_Exit(code);
}
