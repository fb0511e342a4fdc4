/*
 * Sets up the application object and catches exceptions, both at the event loop and in guarded
 * calls. Every catch point goes through reportException, which turns the exception into text with
 * exceptionMessage, masks secrets and hands the text to uiReportError.
 */
#include "platform/ui/qt/application.h"
#include "platform/ui/qt/qt_ui_service.h"
#include "platform/ui/qt/window_title_fit.h"
#include "platform/core/error.h"
#include "platform/core/secrets.h"
#include "platform/ui/ui_service.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <memory>

VeskApplication::VeskApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Translations are installed first, before any window exists.
    installQtTranslations();
    useQtUiServiceWhenWindowed();
    installWindowTitleFit();
}

bool installQtTranslations()
{
    // One per application object; it goes with the application.
    static QPointer<QTranslator> installed;
    // A later call does nothing while the translator still lives. QPointer clears itself once the
    // application deletes its child translator, so a new application object gets a fresh one.
    if (installed)
        return true;
    // Russian whatever the machine's locale: every text of the program is.
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // If loading or installing fails, the unique_ptr deletes the translator.
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator.get()))
        return false;
    installed = translator.release();
    return true;
}

bool VeskApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
    }
    // Returning false tells Qt that the event whose handler threw was not handled.
    return false;
}

QString exceptionMessage(const std::exception_ptr& error)
{
    try {
        // The exception is rethrown so the handlers can sort it by type. EQnError comes first
        // because it supplies its own message.
        std::rethrow_exception(error);
    } catch (const EQnError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Неизвестная ошибка");
}

void reportException(const std::exception_ptr& error)
{
    try {
        uiReportError(maskSecrets(exceptionMessage(error)));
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
