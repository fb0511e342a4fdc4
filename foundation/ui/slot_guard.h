#pragma once
#include <QString>
#include <exception>
#include <utility>
#include "platform/core/error.h"
#include "platform/ui/ui_service.h"

// Runs a handler of a slot or an event so that no exception leaves it: the
// failure is logged as "Ошибка: <message>" and shown, as the application's own
// handler would do. Returns false when the handler failed.
template <typename F>
bool guardedCall(F&& handler)
{
    QString message;
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const EQnError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Неизвестная ошибка");
    }
    uiLog(QStringLiteral("Ошибка: ") + message);
    uiService().error(message);
    return false;
}
