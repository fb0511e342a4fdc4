#pragma once
#include <QString>
#include <QStringList>
#include "platform/text/date_time.h"

// The display format settings, with the program's Russian defaults. Display code takes them from formatSettings(); the stored forms of
// stored_format.h never do.
struct TFormatSettings
{
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QChar(0x00A0);   // no-break space
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString longDateFormat = QStringLiteral("d MMMM yyyy 'г.'");
    QString shortTimeFormat = QStringLiteral("h:mm");
    QString longTimeFormat = QStringLiteral("h:mm:ss");
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");
    QStringList shortMonthNames;   // 12 entries, filled by the defaults
    QStringList longMonthNames;    // nominative: "Январь"...
    QStringList genitiveMonthNames;// "января"... (used by d MMMM)
    QStringList shortDayNames;     // 7 entries, Sunday first
    QStringList longDayNames;
    int currencyDecimals = 2;
    QString currencyString = QStringLiteral("р.");

    static TFormatSettings russian();
};

// The settings display code uses (Russian defaults).
const TFormatSettings& formatSettings();

// FormatFloat in the picture notation: "0" digit, "#" optional digit,
// "." decimal point, "," thousands, "E+ E- e+ e-" exponent, quoted text in
// '' or "", and up to three sections separated by ";" (positive; negative;
// zero). An empty format gives the general form (FloatToStr).
QString FormatFloat(const QString& format, double value);
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs);

// FloatToStr: general form with 15 significant digits and the display decimal separator.
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& fs);

// FormatDateTime in the picture notation: c d dd ddd dddd ddddd dddddd
// m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : and quoted
// text; "m" right after h/hh is minutes. An empty format behaves as "c".
QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs);

// DateToStr, TimeToStr and DateTimeToStr in the display settings (the time is
// omitted by DateTimeToStr at midnight).
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value);

// StrToFloat and friends in the display settings; they also take a decimal
// point. Throw EConvertError ("'x' не является допустимым ...") for bad text.
double StrToFloat(const QString& text);
bool TryStrToFloat(const QString& text, double& out);
qint64 StrToInt(const QString& text);
bool TryStrToInt(const QString& text, qint64& out);
TDateTime StrToDate(const QString& text);
TDateTime StrToDateTime(const QString& text);
bool TryStrToDateTime(const QString& text, TDateTime& out);
