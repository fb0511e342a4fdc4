#pragma once
#include <QColor>
#include <QtGlobal>

class QPalette;

// Colours as documents store them: a signed 32-bit code whose low 24 bits are
// blue, green, red (high to low byte); 0x80000000 | n names the system colour
// n, which the program takes from the palette; clNone is no colour at all.
namespace colour_codes {

constexpr qint32 clNone = 0x1FFFFFFF;
constexpr qint32 clDefault = 0x20000000;
constexpr qint32 clBlack = 0x000000;
constexpr qint32 clMaroon = 0x000080;
constexpr qint32 clGreen = 0x008000;
constexpr qint32 clOlive = 0x008080;
constexpr qint32 clNavy = 0x800000;
constexpr qint32 clPurple = 0x800080;
constexpr qint32 clTeal = 0x808000;
constexpr qint32 clGray = 0x808080;
constexpr qint32 clSilver = 0xC0C0C0;
constexpr qint32 clRed = 0x0000FF;
constexpr qint32 clLime = 0x00FF00;
constexpr qint32 clYellow = 0x00FFFF;
constexpr qint32 clBlue = 0xFF0000;
constexpr qint32 clFuchsia = 0xFF00FF;
constexpr qint32 clAqua = 0xFFFF00;
constexpr qint32 clWhite = 0xFFFFFF;
constexpr qint32 systemColour(int index) { return qint32(0x80000000u | quint32(index)); }
constexpr qint32 clWindow = systemColour(5);
constexpr qint32 clWindowText = systemColour(8);
constexpr qint32 clBtnFace = systemColour(15);
constexpr qint32 clHighlight = systemColour(13);
constexpr qint32 clHighlightText = systemColour(14);

// The colour a code stands for: system colours from the palette (the
// application's when none is given); clNone and clDefault give an invalid colour.
QColor toColor(qint32 code);
QColor toColor(qint32 code, const QPalette& palette);
// The code of a colour (its RGB; alpha is dropped); an invalid colour is clNone.
qint32 fromColor(const QColor& colour);

// The sixteen named colours in their usual order, with their names.
struct NamedColour
{
    qint32 code;
    const char* name;
};
const NamedColour* standardColours(int* count);

} // namespace colour_codes
