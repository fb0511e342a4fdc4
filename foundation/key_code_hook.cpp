/*
 * Holds the program-wide key-code applier in a function-local static, created on first use and
 * replaced by the setter.
 */
#include "foundation/key_code_hook.h"

namespace {
TApplyKeyCodeEvent& applier()
{
    static TApplyKeyCodeEvent instance;
    return instance;
}
} // namespace

const TApplyKeyCodeEvent& DefaultApplyKeyCode()
{
    return applier();
}

void SetDefaultApplyKeyCode(TApplyKeyCodeEvent handler)
{
    applier() = std::move(handler);
}
