/*
 * Converts stored colour codes to QColor and back, and lists the sixteen standard named colours.
 * Plain codes split into red, green and blue from the lowest byte up. Codes with the top bit set
 * look up their low byte in a palette through systemColour.
 */
#include "foundation/colour_codes.h"

#include <QGuiApplication>
#include <QPalette>

namespace colour_codes {

namespace {

// System colour indices and the palette roles that play their part here.
QColor systemColour(int index, const QPalette& p)
{
    // Indices without a case here, including any above 30, give an invalid colour.
    switch (index) {
    case 0: return p.color(QPalette::Button);            // scroll bar
    case 1: case 4: return p.color(QPalette::Window);    // desktop, menu
    case 2: case 13: case 27: case 29: return p.color(QPalette::Highlight);
    case 3: case 28: return p.color(QPalette::Inactive, QPalette::Highlight);
    case 5: return p.color(QPalette::Base);              // window
    case 6: case 21: return p.color(QPalette::Shadow);   // frame, 3D dark shadow
    case 7: case 30: return p.color(QPalette::WindowText);
    case 8: return p.color(QPalette::Text);              // window text
    case 9: case 14: return p.color(QPalette::HighlightedText);
    case 10: case 11: case 15: return p.color(QPalette::Button);
    case 12: return p.color(QPalette::Mid);              // application workspace
    case 16: return p.color(QPalette::Dark);             // button shadow
    case 17: return p.color(QPalette::Disabled, QPalette::Text);
    case 18: return p.color(QPalette::ButtonText);
    case 19: return p.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20: return p.color(QPalette::Light);            // button highlight
    case 22: return p.color(QPalette::Midlight);         // 3D light
    case 23: return p.color(QPalette::ToolTipText);
    case 24: return p.color(QPalette::ToolTipBase);
    case 26: return p.color(QPalette::Link);
    default: return QColor();
    }
}

const NamedColour kStandard[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
};

} // namespace

QColor toColor(qint32 code)
{
    return toColor(code, QGuiApplication::palette());
}

QColor toColor(qint32 code, const QPalette& palette)
{
    // Both special codes are checked first; neither has the top bit set, so otherwise they would
    // read as RGB.
    if (code == clNone || code == clDefault)
        return QColor();
    const quint32 u = quint32(code);
    // Only the low byte picks the system colour; clBtnFace, index 15, gives the palette's Button
    // colour.
    if (u & 0x80000000u)
        return systemColour(int(u & 0xFF), palette);
    // Example: clNavy, 0x800000, gives red 0, green 0 and blue 128.
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

qint32 fromColor(const QColor& colour)
{
    if (!colour.isValid())
        return clNone;
    // A colour that came from a system code comes back as its plain RGB code; this function never
    // produces a system code.
    return qint32(quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16));
}

const NamedColour* standardColours(int* count)
{
    // count may be null when only the array is wanted.
    if (count)
        *count = int(std::size(kStandard));
    return kStandard;
}

} // namespace colour_codes
