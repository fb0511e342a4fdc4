/*
 * Routes every message box and prompt of the program through one process-wide UiService that is
 * chosen lazily. uiService() uses a service pushed by a UiServiceScope first. Otherwise it uses an
 * owned service, made once by the windowed factory or, failing that, a BatchUiService. The helper
 * methods of UiService all build a UiMessage and pass it to the single virtual messageBox, so a
 * service only has to answer that call. uiReportError and uiReportStop write their log line first
 * and mark the box as logged, so a service that logs its boxes does not repeat it.
 */
#include "platform/ui/ui_service.h"
#include "platform/ui/batch_ui_service.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Function-local static, so the sink exists on first use whatever order other translation units
// initialize in.
UiLogSink& logSink()
{
    static UiLogSink sink;
    return sink;
}

// Empty means no override, and applicationTitle falls back to the Qt application name.
QString& titleOverride()
{
    static QString title;
    return title;
}

// Not owned; set only by UiServiceScope. uiService() checks it before the owned service, so a
// scope overrides even an installed service.
UiService* g_current = nullptr;

UiServiceFactory& windowedFactory()
{
    static UiServiceFactory factory;
    return factory;
}
// Holds the service uiService() made or installUiService() handed over. Replacing it destroys the
// old service, so a reference returned by uiService() earlier refers to a destroyed object
// afterwards.
std::unique_ptr<UiService>& ownedService()
{
    static std::unique_ptr<UiService> owned;
    return owned;
}

} // namespace

// Only a single button flag maps to an answer. A combination such as mbYesNo (3), or any other
// value, gives mrNone.
int modalResultOfButton(int button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    default: return mrNone;
    }
}

QStringList qtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString title = parts[i].trimmed();
        QStringList masks;
        for (const QString& mask : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            masks << mask.trimmed();
        // A description that already ends with its masks in parentheses
        // ("HTML (*.htm)|*.htm") is shown as written, not with them twice.
        const qsizetype open = title.lastIndexOf(QLatin1Char('('));
        // Compares the masks inside the last parenthesis, split on ';', ',' or whitespace,
        // case-insensitively with the pair's masks. For example, "HTML (*.HTM)" with "*.htm"
        // matches and is kept as written.
        if (title.endsWith(QLatin1Char(')')) && open >= 0) {
            // Static, so the pattern is compiled once for all calls.
            static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
            // Takes the text between the last '(' and the closing ')': for "A (*.a)" it is "*.a".
            const QStringList listed = title.mid(open + 1, title.size() - open - 2).split(separators, Qt::SkipEmptyParts);
            if (!masks.isEmpty() && listed.join(QLatin1Char(' ')).compare(masks.join(QLatin1Char(' ')), Qt::CaseInsensitive) == 0) {
                result << title;
                continue;
            }
        }
        result << QStringLiteral("%1 (%2)").arg(title, masks.join(QLatin1Char(' ')));
    }
    return result;
}

void setUiLogSink(UiLogSink sink)
{
    logSink() = std::move(sink);
}

void uiLog(const QString& line)
{
    // Lines are dropped while no sink is installed.
    if (logSink())
        logSink()(line);
}

void uiReportError(const QString& message)
{
    // Writes the log line before the box, and sets logged so a logging service writes no second
    // line.
    uiLog(QStringLiteral("Ошибка: ") + message);
    UiMessage box{TMsgDlgType::mtError, applicationTitle(), message, mbOK, mbOK};
    box.logged = true;
    uiService().messageBox(box);
}

void uiReportStop(const QString& message)
{
    uiLog(message);
    // The same box as UiService::failure, but marked as logged because the message was just
    // written to the log.
    UiMessage box{TMsgDlgType::mtCustom, applicationTitle(), message, mbOK, mbOK};
    box.failure = true;
    box.logged = true;
    uiService().messageBox(box);
}

QString applicationTitle()
{
    if (!titleOverride().isEmpty())
        return titleOverride();
    return QCoreApplication::applicationName();
}

void setApplicationTitle(const QString& title)
{
    titleOverride() = title;
}

UiService::~UiService() = default;

void UiService::showMessage(const QString& text)
{
    // mtCustom with OK only; the caption is filled in here, so the service never needs the
    // empty-caption fallback.
    messageBox({TMsgDlgType::mtCustom, applicationTitle(), text, mbOK, mbOK});
}

void UiService::failure(const QString& text)
{
    UiMessage message{TMsgDlgType::mtCustom, applicationTitle(), text, mbOK, mbOK};
    message.failure = true;
    messageBox(message);
}

void UiService::info(const QString& text)
{
    messageBox({TMsgDlgType::mtInformation, applicationTitle(), text, mbOK, mbOK});
}

void UiService::warning(const QString& text)
{
    messageBox({TMsgDlgType::mtWarning, applicationTitle(), text, mbOK, mbOK});
}

void UiService::error(const QString& text)
{
    messageBox({TMsgDlgType::mtError, applicationTitle(), text, mbOK, mbOK});
}

bool UiService::confirmOk(const QString& text)
{
    // Only mrOk counts as consent; Cancel, closing the box or mrNone all give false.
    return messageBox({TMsgDlgType::mtConfirmation, applicationTitle(), text, mbOKCancel, mbOK}) == mrOk;
}

int UiService::askYesNoCancel(const QString& text)
{
    const int answer =
        messageBox({TMsgDlgType::mtConfirmation, applicationTitle(), text, mbYesNoCancel, mbYes});
    // Any answer other than Yes or No is reported as mrCancel, so a service that returns mrNone,
    // or another code, still maps to one of the three promised values.
    return answer == mrYes || answer == mrNo ? answer : mrCancel;
}

bool UiService::askYesNo(const QString& text)
{
    return messageBox({TMsgDlgType::mtConfirmation, applicationTitle(), text, mbYesNo, mbYes}) == mrYes;
}

int UiService::messageDlg(const QString& text, TMsgDlgType type, int buttons, int defaultButton)
{
    // Passes an empty caption, unlike the other helpers, so the title depends on the type as the
    // service decides.
    return messageBox({type, QString(), text, buttons, defaultButton});
}

QString UiService::inputBox(const QString& caption, const QString& prompt, const QString& defaultValue)
{
    QString value = defaultValue;
    // On cancel the defaultValue is returned even if the service changed value.
    return inputQuery(caption, prompt, value) ? value : defaultValue;
}

UiService& uiService()
{
    // A scoped service always wins over the owned one.
    if (g_current)
        return *g_current;
    // The owned service is created only once; later calls reuse it until installUiService replaces
    // it.
    if (!ownedService()) {
        // The windowed service comes from the widgets layer when it is linked and
        // a display is there; everything else answers through the batch service.
        if (windowedFactory())
            ownedService() = windowedFactory()();
        // The factory may be unset, or may return nullptr when no display exists; either way the
        // batch service is used.
        if (!ownedService())
            ownedService() = std::make_unique<BatchUiService>();
    }
    return *ownedService();
}

void setWindowedUiServiceFactory(UiServiceFactory factory)
{
    windowedFactory() = std::move(factory);
}

void installUiService(std::unique_ptr<UiService> service)
{
    // Passing nullptr clears the owned service, so the next uiService() call chooses automatically
    // again.
    ownedService() = std::move(service);
}

// Scopes nest like a stack: each saves the pointer it replaces and restores it on destruction, so
// they must end in reverse order of creation.
UiServiceScope::UiServiceScope(UiService& service) : m_previous(g_current)
{
    g_current = &service;
}

UiServiceScope::~UiServiceScope()
{
    g_current = m_previous;
}

int defaultModalResult(const UiMessage& m)
{
    // The default button counts only if it is among the buttons. For mbYesNo with default mbOK,
    // the search below gives mrYes instead.
    if (m.defaultButton && (m.buttons & m.defaultButton))
        return modalResultOfButton(m.defaultButton);
    for (int b : {mbYes, mbOK, mbYesToAll, mbAll, mbNo, mbRetry, mbIgnore, mbAbort, mbNoToAll, mbCancel})
        if (m.buttons & b)
            return modalResultOfButton(b);
    // Reached only when no known button flag is set, for example buttons 0.
    return mrOk;
}
