#pragma once
#include "platform/core/run_limit.h"

// Asks the innermost run limit of this thread whether its work must end and
// raises ERunStopped when it says so; nothing without a limit. For loops of
// work that a limit around them bounds (a save's tables, its archive).
inline void RaiseIfRunLimitDue()
{
    if (TRunLimit* limit = TRunLimit::current()) {
        limit->check();
        limit->raiseIfStopped();
    }
}
