#pragma once
#include <QByteArray>
#include <QString>

// Code page 1251 at every file boundary: files the program exchanges are
// 8-bit Cyrillic, while all text in memory is QString.

// Decodes CP1251 bytes. Every byte maps to a character.
QString fromCp1251(const QByteArray& bytes);

// Encodes to CP1251. A character the code page cannot hold becomes "?";
// *lossy (when given) is set to true if that happened.
QByteArray toCp1251(const QString& text, bool* lossy = nullptr);

// The same into out (room for text.size() bytes); returns the bytes written
// (a surrogate pair gives one "?").
qsizetype encodeCp1251(QStringView text, char* out, bool* lossy = nullptr);

// The byte of one character, -1 when the code page has none.
int cp1251Byte(char16_t c);

// True when every character of text has a CP1251 byte.
bool isCp1251Representable(const QString& text);
bool isCp1251Representable(QChar c);

// Upper- and lower-case by single characters (lengths never change), Cyrillic
// included; every case-insensitive name comparison of the program uses them.
QString ansiUpperCase(const QString& text);
QString ansiLowerCase(const QString& text);

// Case-insensitive comparison in the same sense (0 when equal).
int ansiCompareText(const QString& a, const QString& b);
bool ansiSameText(const QString& a, const QString& b);
