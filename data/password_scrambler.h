#pragma once
#include <QString>

// The stored form of connection passwords: a reversible substitution, so a
// saved file shows no password in plain. The result is printable ASCII made
// of groups joined by "-", one group per character (two symbols for a
// character of code page 1251, four for any other), no line breaks; an empty
// password gives empty text. This keeps casual readers out, it is no
// encryption.
QString EncodeText(const QString& text);
// The reverse of EncodeText. A text that is no encoded form (a wrong symbol
// or group length) raises EConvertError.
QString DecodeText(const QString& text);
