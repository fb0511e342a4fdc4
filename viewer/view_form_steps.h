#pragma once
// Shared by the document window's source files: a step whose failure is
// shown while the caller goes on.

#include "platform/core/error.h"
#include "platform/ui/batch_ui_service.h"
#include "platform/ui/ui_service.h"
#include <QString>

#include <exception>

namespace viewer_steps {

// A failure logged as "Ошибка: <message>" and shown, as the application's
// own handler does; an unattended run's service logs what it is shown itself.
inline void showFailure(const QString& message)
{
    if (!dynamic_cast<BatchUiService*>(&uiService()))
        uiLog(QStringLiteral("Ошибка: ") + message);
    uiService().error(message);
}

// Runs a step; its failure is logged as "Ошибка: <message>" and shown, as
// the application's own handler does, and the caller goes on.
template <typename Step>
void guarded(Step step)
{
    QString message;
    try {
        step();
        return;
    } catch (const EQnError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    showFailure(message);
}

} // namespace viewer_steps
