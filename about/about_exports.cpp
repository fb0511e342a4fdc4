/*
 * Implements the C entry points of the about module. Each one converts its zero-terminated UTF-8
 * arguments to QStrings and passes a filling lambda to runAbout. runAbout holds the shared path:
 * it checks that a widget application exists, then creates a TAboutForm over the active window,
 * runs the filler and shows the form modally. Any exception becomes a critical message box, so
 * nothing crosses the C boundary.
 */
#include "about/about_exports.h"

#include "about/about_form.h"
#include "platform/core/error.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace {

// A null pointer becomes a null QString. The form treats it as empty text, and loadPicture ignores
// it.
QString fromArg(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Runs one about box; any failure is shown in a box of its own and never
// crosses the module boundary.
template <typename Fill>
void runAbout(Fill fill) noexcept
{
    try {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;  // no widgets in this process: nothing can be shown
        TAboutForm form(QApplication::activeWindow());
        fill(form);
        form.exec();
    } catch (const EQnError& error) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Ошибка"), error.message());
    } catch (const std::exception& error) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Ошибка"), QString::fromUtf8(error.what()));
    } catch (...) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Ошибка"),
                              QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace

extern "C" {

void AboutApplication(const char* title, const char* text, const char* pictureFile, bool proportional,
                      bool stretch)
{
    runAbout([&](TAboutForm& form) {
        form.setProgramTitle(fromArg(title));
        form.picture()->setProportional(proportional);
        form.picture()->setStretch(stretch);
        form.loadPicture(fromArg(pictureFile));
        form.setProductText(fromArg(text));
    });
}

void ShowAbout(const char* configFile)
{
    runAbout([&](TAboutForm& form) { form.fillFromConfig(fromArg(configFile)); });
}

void ProgrammAbout(const char* title, const char* text)
{
    runAbout([&](TAboutForm& form) {
        form.setProgramTitle(fromArg(title));
        form.setProductText(fromArg(text));
    });
}

const char* AboutLibraryVersion()
{
    return "1.0.0.17";
}
}
