/*
 * Tests the text formatting and parsing functions: FormatFloat pictures and its general form,
 * FormatDateTime pictures with the short date and time helpers, the StrTo readers, and
 * decimalDigits. The tables run with the default settings, where the decimal separator is ',' and
 * the thousand separator is a non-breaking space. The digit test compares decimalDigits with Qt's
 * 'e' conversion at every precision from 1 to 17.
 */
#include "platform/text/float_digits.h"
#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "platform/text/format.h"

namespace {
const QString nb(QChar(0x00A0));
// Literals are UTF-8 source text, so Cyrillic formats and results go through fromUtf8.
QString u(const char* s) { return QString::fromUtf8(s); }
}

TEST(FormatFloat, PictureTable)
{
    struct Case { const char* format; double value; QString expected; };
    // Notable rows: 1.005 rounds to 1,01, and -0.4 under "0" prints 0 with no sign. "E-" omits the
    // exponent's plus sign, and 9.96 in "0.0E+00" carries into the exponent as 1,0E+01. ';' splits
    // positive, negative and zero sections; an empty negative section falls back to the first with
    // a minus sign, and a quoted ';' does not split. 1e20 and an empty format both fall back to
    // the general form.
    const Case cases[] = {
        {"0", 0, "0"},
        {"0", 12.5, "13"},
        {"0", -0.4, "0"},
        {"0.00", 1.005, "1,01"},
        {"0.00", -1234.567, "-1234,57"},
        {"#,##0.00", 1234567.891, "1" + nb + "234" + nb + "567,89"},
        {",0.00", 999.999, "1" + nb + "000,00"},
        {"#,##0", -1000, "-1" + nb + "000"},
        {"#.##", 1, "1"},
        {"#.##", 0, ""},
        {"0.0#", 2.5, "2,5"},
        {"0.0#", 2.567, "2,57"},
        {"000", 7, "007"},
        {"00", 12345, "12345"},
        {"#", 0.4, ""},
        {".00", 12.5, "12,50"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"0.00E-00", 12345, "1,23E04"},
        {"0.00e-0", 0.00012345, "1,23e-4"},
        {"0.###E+0", 0, "0E+0"},
        {"00.0E+0", 12345, "12,3E+3"},
        {"0.0E+00", 9.96, "1,0E+01"},
        {"0 'руб.'", 15, "15 руб."},
        {"\"$\"0.00", -5, "-$5,00"},
        {"0.0;(0.0);'ноль'", 1.25, "1,3"},
        {"0.0;(0.0);'ноль'", -1.25, "(1,3)"},
        {"0.0;(0.0);'ноль'", 0, "ноль"},
        {"0.0;;'ноль'", -2, "-2,0"},
        {"0;'минус'", -3, "минус"},
        {"0.00", 1e20, "1E20"},
        {"", 0.1 + 0.2, "0,3"},
        {"0-00", 123, "1-23"},
        {"#,##0.00 'a;b'", 5, "5,00 a;b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(u(c.format), c.value), c.expected) << c.format << " / " << c.value;
}

TEST(FormatFloat, GeneralFormAndSettings)
{
    // The general form keeps 15 significant digits, so 1/3 shows fifteen threes, and -1e-7 comes
    // out in exponent form.
    EXPECT_EQ(FloatToStr(1.0 / 3), u("0,333333333333333"));
    EXPECT_EQ(FloatToStr(-1e-7), u("-1E-7"));
    // fs is a copy of the Russian settings with the separators swapped, and it applies only to the
    // call it is passed to.
    TFormatSettings fs = TFormatSettings::russian();
    fs.decimalSeparator = QLatin1Char('.');
    fs.thousandSeparator = QLatin1Char(',');
    EXPECT_EQ(FormatFloat(u("#,##0.00"), 1234.5, fs), u("1,234.50"));
}

TEST(FormatDateTime, PictureTable)
{
    // Tuesday 5 March 2024, 14:07:09.045
    const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    // morning is 00:30, which 12-hour formats show as 12.
    const TDateTime morning = EncodeDate(2024, 3, 5) + EncodeTime(0, 30, 0, 0);
    struct Case { const char* format; TDateTime value; const char* expected; };
    // In this table, m right after an h reads as minutes while mmm is always the month. A '/'
    // prints the date separator '.', and c with a value that has no time part prints only the
    // date. Quoted text keeps letters such as m from being read as fields.
    const Case cases[] = {
        {"d/m/yy", v, "5.3.24"},
        {"dd.mm.yyyy", v, "05.03.2024"},
        {"ddd dddd", v, "Вт вторник"},
        {"ddddd", v, "05.03.2024"},
        {"dddddd", v, "5 марта 2024 г."},
        {"d mmmm yyyy", v, "5 марта 2024"},
        {"mmmm yyyy", v, "Март 2024"},
        {"mmm", v, "мар"},
        {"dd MMMM", v, "05 марта"},
        {"dddd mmmm", v, "вторник Март"},
        {"h:m:s", v, "14:7:9"},
        {"hh:mm:ss.zzz", v, "14:07:09.045"},
        {"hh:nn z", v, "14:07 45"},
        {"hh mm", v, "14 07"},
        {"hh mmm", v, "14 мар"},
        {"h:nn am/pm", v, "2:07 pm"},
        {"h:nn AM/PM", morning, "12:30 AM"},
        {"h a/p", v, "2 p"},
        {"hh ampm", morning, "12 AM"},
        {"c", v, "05.03.2024 14:07:09"},
        {"c", EncodeDate(2024, 3, 5), "05.03.2024"},
        {"", v, "05.03.2024 14:07:09"},
        {"t | tt", v, "14:07 | 14:07:09"},
        {"yyyy'г. m' m", v, "2024г. m 3"},
        {"\"dd\" dd", v, "dd 05"},
        {"Год: yyyy", v, "Год: 2024"},
        {"yyyymmdd", v, "20240305"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(u(c.format), c.value), u(c.expected)) << c.format;
    EXPECT_EQ(DateToStr(v), u("05.03.2024"));
    EXPECT_EQ(TimeToStr(v), u("14:07:09"));
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), u("05.03.2024"));
}

TEST(FormatText, DisplayReaders)
{
    // Both ',' and '.' are accepted as the decimal point and surrounding spaces are ignored, but a
    // second separator throws.
    EXPECT_DOUBLE_EQ(StrToFloat(u(" 1,25 ")), 1.25);
    EXPECT_DOUBLE_EQ(StrToFloat(u("1.25")), 1.25);
    EXPECT_THROW(StrToFloat(u("1,2,3")), EConvertError);
    EXPECT_EQ(StrToInt(u("-17")), -17);
    EXPECT_THROW(StrToInt(u("17a")), EConvertError);
    EXPECT_EQ(StrToDate(u("05.03.2024")), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate(u("2024-03-05")), EncodeDate(2024, 3, 5));
    EXPECT_THROW(StrToDate(u("32.01.2024")), EConvertError);
    EXPECT_NEAR(StrToDateTime(u("05.03.2024 2:07 PM")), EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 0, 0), 1e-9);
    EXPECT_NEAR(StrToDateTime(u("14:07:09")), EncodeTime(14, 7, 9, 0), 1e-9);
    TDateTime out = 0;
    EXPECT_FALSE(TryStrToDateTime(u("завтра"), out));
    // The error message quotes the rejected input, which the catch checks.
    try {
        StrToFloat(u("abc"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.message().contains(u("'abc'")));
    }
}

// The digits a format works from are the correctly rounded ones Qt's own
// conversion gives, at every precision, for awkward and ordinary values.
TEST(FormatFloat, DecimalDigitsAgreeWithQtsConversion)
{
    std::vector<double> values = {1, 0.5, 0.125, 2.5, 1e-300, 4.9e-324, 1.7976931348623157e308, 123456789.125,
                                  0.1, 0.3, 2381130.0, 101468.585, 9.995, 999999.9999, -7.25, 1e15, 1e16 + 2,
                                  99.5, 9.5, 999.5, -0.375, 0.5, 1.5, 4503599627370497.5, std::ldexp(1.0, -30)};
    QRandomGenerator rng(1214);
    for (int i = 0; i < 2000; ++i)
        values.push_back((rng.generateDouble() - 0.5) * std::pow(10.0, rng.bounded(40) - 20));
    for (double v : values)
        for (int precision = 1; precision <= 17; ++precision) {
            // The reference has precision significant digits in Qt's 'e' form, and fabs drops the
            // sign, which d.negative carries instead. Removing the point and trailing zeros gives
            // the bare digits, and the exponent is one more than Qt's, reading as 0.d1d2... ×
            // 10^exponent. Example: 123456789.125 at precision 3 gives 1.23e+08, so the digits are
            // 123 and the exponent is 9.
            const QByteArray e = QByteArray::number(std::fabs(v), 'e', precision - 1);
            QByteArray mantissa = e.left(e.indexOf('e'));
            mantissa.replace(".", "");
            while (mantissa.endsWith('0'))
                mantissa.chop(1);
            const vesk::text::DecimalDigits d = vesk::text::decimalDigits(v, precision);
            ASSERT_EQ(d.digits, mantissa) << v << " at " << precision;
            ASSERT_EQ(d.exponent, e.mid(e.indexOf('e') + 1).toInt() + 1) << v << " at " << precision;
            ASSERT_EQ(d.negative, v < 0);
        }
}
