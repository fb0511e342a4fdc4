#include "platform/ui/qt/application.h"
#include "platform/ui/qt/qt_ui_service.h"
#include "platform/core/error.h"
#include "platform/ui/ui_service.h"

#include <QRegularExpression>

VeskApplication::VeskApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    useQtUiServiceWhenWindowed();
}

bool VeskApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
    }
    return false;
}

QString exceptionMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EQnError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Неизвестная ошибка");
}

namespace {

// Connection texts end up in messages; their passwords never reach the log.
QString maskSecrets(QString text)
{
    static const QRegularExpression re(QStringLiteral("\\b(Password|PWD)\\s*=\\s*[^;\\s]*"),
                                       QRegularExpression::CaseInsensitiveOption);
    return text.replace(re, QStringLiteral("\\1=***"));
}

} // namespace

void reportException(const std::exception_ptr& error)
{
    const QString message = maskSecrets(exceptionMessage(error));
    uiLog(QStringLiteral("Ошибка: ") + message);
    try {
        uiService().error(message);
    } catch (...) {
        // Showing must not throw back into the event loop.
    }
}

bool runGuarded(const std::function<void()>& f)
{
    try {
        f();
        return true;
    } catch (...) {
        reportException(std::current_exception());
    }
    return false;
}
