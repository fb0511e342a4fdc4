#pragma once
#include <QString>

// Cyrillic to Latin letters (toLatin 1) by the program's table, upper case
// giving upper-cased Latin text (Ж -> ZH); back (toLatin 0) only single Latin
// letters and signs of the table are recognised. Other characters stay.
QString Transliterate(const QString& text, int toLatin);
