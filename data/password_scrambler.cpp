/*
 * Turns each character of a text into a group of substitution symbols, and back again. EncodeText
 * shifts the character's code by an amount chosen by its position, splits the result into
 * hexadecimal digits and writes each digit with one of two alphabets; DecodeText runs the same
 * steps in reverse, group by group. The position drives every step: i % 7 picks the shift, i % 16
 * rotates the digits, and (i + d) % 2 picks the alphabet for digit d of the group.
 */
#include "data/password_scrambler.h"
#include "platform/core/error.h"
#include "platform/text/cp1251.h"
#include <QStringList>

namespace {

// Two substitution alphabets of the sixteen digit values, used in turn.
constexpr char kAlphabets[2][17] = {"K7PX3MZ9QF2WRD5T", "H4NB8CVLJ6YGEU1S"};
// Added to each character's code, chosen by its position.
constexpr unsigned kShifts[7] = {0x5B, 0xA7, 0x31, 0xE2, 0x0D, 0x96, 0x4C};

int symbolValue(QChar symbol, int table)
{
    const char* alphabet = kAlphabets[table];
    for (int i = 0; i < 16; ++i)
        if (symbol == QLatin1Char(alphabet[i]))
            return i;
    return -1;
}

[[noreturn]] void badText()
{
    throw EConvertError(QStringLiteral("Неверный формат зашифрованного пароля"));
}

} // namespace

QString EncodeText(const QString& text)
{
    QStringList groups;
    groups.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool narrow = isCp1251Representable(c);
        const unsigned base = narrow ? 0x100u : 0x10000u;
        const int digits = narrow ? 2 : 4;
        const unsigned code = narrow ? unsigned(quint8(toCp1251(QString(c)).at(0))) : c.unicode();
        // A four-digit group gets the shift in both bytes (times 0x101), and the sum wraps at the
        // group's base.
        unsigned v = (code + kShifts[i % 7] * (narrow ? 1u : 0x101u)) % base;
        QString group(digits, QLatin1Char(' '));
        for (int d = digits - 1; d >= 0; --d) {
            const int digit = int(v % 16);
            v /= 16;
            const int table = int((i + d) % 2);
            // At position 9, for example, each digit is rotated by 9 and the group's first symbol
            // comes from the second alphabet.
            group[d] = QLatin1Char(kAlphabets[table][(digit + int(i % 16)) % 16]);
        }
        groups << group;
    }
    return groups.join(QLatin1Char('-'));
}

QString DecodeText(const QString& text)
{
    if (text.isEmpty())
        return QString();
    const QStringList groups = text.split(QLatin1Char('-'));
    QString out;
    out.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString& group = groups.at(i);
        const bool narrow = group.size() == 2;
        if (!narrow && group.size() != 4)
            badText();
        unsigned v = 0;
        for (int d = 0; d < int(group.size()); ++d) {
            const int table = int((i + d) % 2);
            const int symbol = symbolValue(group.at(d), table);
            if (symbol < 0)
                badText();
            // Adding 32 keeps the difference nonnegative before the modulo, which undoes the
            // rotation by i % 16.
            v = v * 16 + unsigned((symbol - int(i % 16) + 32) % 16);
        }
        const unsigned base = narrow ? 0x100u : 0x10000u;
        const unsigned shift = (kShifts[i % 7] * (narrow ? 1u : 0x101u)) % base;
        const unsigned code = (v + base - shift) % base;
        if (narrow)
            out += fromCp1251(QByteArray(1, char(code)));
        else
            out += QChar(char16_t(code));
    }
    return out;
}
