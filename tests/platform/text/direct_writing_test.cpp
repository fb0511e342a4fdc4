// The byte writers the storage uses must give exactly what the string forms
// give: stored files stay byte for byte what they were.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include "platform/text/cp1251.h"
#include "platform/text/cp1251_file_writer.h"
#include "platform/text/float_digits.h"

namespace {

// Writes v through generalFloatChars into a 40-byte stack buffer, with ',' as the decimal
// separator, and uses the returned count as the length.
QByteArray floatChars(double v)
{
    char buf[40];
    return QByteArray(buf, vesk::text::generalFloatChars(v, ',', buf));
}

TEST(DirectWriting, FloatCharsMatchTheGeneralForm)
{
    const double cases[] = {0.0, -0.0, 1.0, -1.5, 0.1, 1.25, 1e15, 1e16, 123456789012345.0, 1234567890123456.0,
                            0.0001, 0.00001, 0.000012345, 1e-7, 1e20, 1e300, 5e-324, 1.7976931348623157e308,
                            1.0 / 3, 2.0 / 3, 123456789012344.5, 123456789012345.5, 0.30000000000000004,
                            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 99999.999999999999, 12500.0};
    // The fixed cases cover signed zero, NaN and both infinities, the extremes of double, and
    // neighbouring powers of ten such as 1e15 and 1e16.
    for (double v : cases)
        EXPECT_EQ(floatChars(v), vesk::text::generalFloat(v, QLatin1Char(',')).toLatin1()) << v;
    // A fixed seed makes the 200000 random values the same on every run. The four shapes are:
    // values in [0, 1000), multiples of 0.0125 up to 1249.9875, a signed fraction scaled by 2 to a
    // power from -100 to 99, and whole cents up to 1000000.
    QRandomGenerator rng(7);
    for (int i = 0; i < 200000; ++i) {
        double v = 0;
        switch (i % 4) {
        case 0: v = rng.generateDouble() * 1000; break;
        case 1: v = double(rng.bounded(100000)) * 1.25 / 100; break;
        case 2: v = std::ldexp(rng.generateDouble() - 0.5, int(rng.bounded(200)) - 100); break;
        default: v = std::round(rng.generateDouble() * 1e8) / 100; break;
        }
        // ASSERT stops at the first mismatch, so one bad value does not produce thousands of
        // failures.
        ASSERT_EQ(floatChars(v), vesk::text::generalFloat(v, QLatin1Char(',')).toLatin1()) << v;
    }
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array, which then fails the comparison instead
    // of throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DirectWriting, WriterMatchesTheStringForms)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    const QString samples[] = {QStringLiteral("Запись 12"), QStringLiteral("a&b<c>d\"e'f\r\n\tg"),
                               QStringLiteral("€ ё № \u00A0 \u4E2D"), QString(QChar(0x1)) + QChar(0xFFFE),
                               QString::fromUcs4(U"\U0001F600 x"), QString(QChar(0xD800)) + QLatin1Char('z'),
                               QString(5000, QChar(0x4E2D)), QString(9000, QLatin1Char('q')) + QChar(0x20AC)};
    // expected is built from toCp1251 of each sample and of a hand-escaped copy, in the same order
    // as the add, addXmlText and addBytes calls.
    QByteArray expected;
    {
        TCp1251FileWriter out(path);
        for (const QString& s : samples) {
            out.add(s);
            out.addXmlText(s);
            out.addBytes("|");
            QString escaped;
            // The reference escaping works in this order. The characters & < > " and ' get named
            // entities, and CR, LF and tab get numeric references. Other controls below 0x20,
            // 0xFFFE, 0xFFFF and a lone surrogate become '?'. A valid surrogate pair becomes one
            // decimal reference, so U+1F600 gives &#128512;. A character CP1251 can hold stays as
            // itself, and anything else becomes &#decimal;, so U+4E2D gives &#20013;.
            for (qsizetype i = 0; i < s.size(); ++i) {
                const char16_t u = s[i].unicode();
                switch (u) {
                case '&': escaped += QLatin1String("&amp;"); break;
                case '<': escaped += QLatin1String("&lt;"); break;
                case '>': escaped += QLatin1String("&gt;"); break;
                case '"': escaped += QLatin1String("&quot;"); break;
                case '\'': escaped += QLatin1String("&apos;"); break;
                case '\r': escaped += QLatin1String("&#13;"); break;
                case '\n': escaped += QLatin1String("&#10;"); break;
                case '\t': escaped += QLatin1String("&#9;"); break;
                default:
                    if (u < 0x20 || u == 0xFFFE || u == 0xFFFF)
                        escaped += QLatin1Char('?');
                    else if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                        escaped += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(s[i], s[i + 1]));
                        ++i;
                    } else if (s[i].isSurrogate())
                        escaped += QLatin1Char('?');
                    else if (isCp1251Representable(s[i]))
                        escaped += s[i];
                    else
                        escaped += QStringLiteral("&#%1;").arg(int(u));
                }
            }
            expected += toCp1251(s) + toCp1251(escaped) + "|";
        }
        // The writer is closed inside the block, so the file is complete before readAll opens it.
        out.close();
    }
    EXPECT_EQ(readAll(path), expected);
}

} // namespace
