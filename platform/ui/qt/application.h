#pragma once
#include <QApplication>
#include <exception>
#include <functional>

// The program's application object. An exception that reaches the event loop
// is caught here: "Ошибка: " and its message go to the log, and the message
// is shown through the user-interface service. The loop goes on.
class VeskApplication : public QApplication
{
    Q_OBJECT
public:
    VeskApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Loads Qt's own Russian texts into the application, so the standard buttons
// and the file dialogs speak the program's language; called before any window.
// False when Qt's translation files are not installed (the texts stay English).
bool installQtTranslations();

// The user's text of an exception (EQnError's message, what() of others).
QString exceptionMessage(const std::exception_ptr& error);

// Logs "Ошибка: " + message (secrets masked) and shows the message as an error.
void reportException(const std::exception_ptr& error);

// Runs f and reports anything it throws; for slots and event handlers, which
// no exception may leave. True when f finished without one.
bool runGuarded(const std::function<void()>& f);
