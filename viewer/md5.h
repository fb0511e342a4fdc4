#pragma once
#include <QString>

// The MD5 digest of a text's CP1251 bytes as 32 upper-case hex digits. The
// access password is kept in "settings.ini" only in this form.
QString MD5String(const QString& text);
