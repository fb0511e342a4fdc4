#pragma once
// Shared by the document window's source files: a step whose failure is
// shown while the caller goes on.

#include "platform/core/error.h"
#include "platform/ui/ui_service.h"

#include <exception>

namespace viewer_steps {

// Runs a step; its failure is shown and the caller goes on.
template <typename Step>
void guarded(Step step)
{
    try {
        step();
    } catch (const EQnError& e) {
        uiService().error(e.message());
    } catch (const std::exception& e) {
        uiService().error(QString::fromUtf8(e.what()));
    }
}

} // namespace viewer_steps
