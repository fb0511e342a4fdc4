#pragma once
#include "platform/core/error.h"

#include <QString>
#include <functional>

namespace vesk::test {

// The message of the program error a step throws; "(no error)" when it
// throws none.
inline QString messageOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const EQnError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace vesk::test
