/*
 * Maps access-mode values to dialog captions and to what each mode permits: entering designer,
 * asking a password, and the modified flag.
 */
#include "viewer/access_mode.h"

QStringList accessModeCaptions()
{
    return {QStringLiteral("Нет защиты"), QStringLiteral("Метаданные"), QStringLiteral("Весь файл")};
}

bool accessModeAllowsDesigner(int mode)
{
    return mode == amNoProtection;
}

bool accessModeAsksPassword(int mode)
{
    return mode != amNoProtection;
}

bool accessModeModifiedFlag(int mode, bool wanted)
{
    return mode == amWholeFile ? false : wanted;
}
