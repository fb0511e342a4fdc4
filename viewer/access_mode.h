#pragma once
#include <QStringList>

// The access mode of a document (ACCESS_MODE in "settings.ini"), guarded by the
// access password whose MD5 digest is ACCESS_PSW.
enum TQnAccessMode : int {
    amNoProtection = 0,  // "Нет защиты"
    amMetadata = 1,      // "Метаданные": the model cannot be edited
    amWholeFile = 2,     // "Весь файл": in addition nothing marks the document modified
};

// The captions the access-mode dialog offers, in value order.
QStringList accessModeCaptions();

// Designer mode may be entered only without protection.
bool accessModeAllowsDesigner(int mode);

// Whether changing the access mode first asks the access password.
bool accessModeAsksPassword(int mode);

// The modified flag a document gets when something asks to set it to `wanted`:
// in "Весь файл" the flag is cleared instead, so the document is never saved
// on close and never asks to be.
bool accessModeModifiedFlag(int mode, bool wanted);
