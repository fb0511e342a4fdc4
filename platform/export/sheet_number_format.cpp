#include "platform/export/sheet_number_format.h"
#include "platform/text/format.h"

#include <QStringList>
#include <algorithm>

namespace {

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

// Text shown as it is: in double quotes, which the sheet's notation keeps
// for literals (a double quote inside is left out: the notation has no way
// to write one there).
QString literal(const QString& text)
{
    QString plain = text;
    plain.remove(QLatin1Char('"'));
    return plain.isEmpty() ? QString() : QLatin1Char('"') + plain + QLatin1Char('"');
}

// The picture's sections (";" outside quotes), as written.
QStringList sections(const QString& picture)
{
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        if (isQuote(c)) {
            const qsizetype end = picture.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? picture.size() : end + 1;
            current += picture.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char(';')) {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    out << current;
    return out;
}

// The quoted text starting at i (a quote), and i moved to its closing quote.
QString quoted(const QString& s, qsizetype& i)
{
    const qsizetype end = s.indexOf(s[i], i + 1);
    const QString text = s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
    i = end < 0 ? s.size() : end;
    return text;
}

// One section of a number picture. A "," anywhere groups the thousands; the
// sheet groups them by a "," between the integer digits.
QString numberSection(const QString& s)
{
    QString out;
    bool thousands = false, fraction = false, exponent = false;
    qsizetype intStart = -1, intEnd = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isQuote(c)) {
            out += literal(quoted(s, i));
        } else if (c == QLatin1Char(',')) {
            thousands = thousands || (!fraction && !exponent);
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!fraction && !exponent) {
                if (intStart < 0)
                    intStart = out.size();
                intEnd = out.size() + 1;
            }
            out += c;
        } else if (c == QLatin1Char('.') && !fraction && !exponent) {
            fraction = true;
            out += c;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < s.size()
                   && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
            exponent = true;
            out += QLatin1Char('E');
            out += s[++i];
        } else {
            out += literal(QString(c));
        }
    }
    if (thousands && intStart >= 0) {
        const QString digits = out.mid(intStart, intEnd - intStart);
        const bool plain = std::all_of(digits.begin(), digits.end(),
                                       [](QChar d) { return d == QLatin1Char('0') || d == QLatin1Char('#'); });
        if (plain) {
            const qsizetype required = digits.count(QLatin1Char('0'));
            const qsizetype width = std::max<qsizetype>(digits.size(), 4);
            QString grouped = QString(width - required, QLatin1Char('#')) + QString(required, QLatin1Char('0'));
            grouped.insert(width - 3, QLatin1Char(','));
            out.replace(intStart, intEnd - intStart, grouped);
        }
    }
    return out;
}

QString numberFormat(const QString& picture)
{
    QStringList parts = sections(picture);
    while (parts.size() > 3)
        parts.removeLast();
    QStringList out;
    for (const QString& part : std::as_const(parts))
        out << numberSection(part);
    // An empty section shows as the first one does; a negative value shown
    // by the first section keeps its minus.
    if (out.size() > 1 && parts[1].isEmpty())
        out[1] = QLatin1Char('-') + out[0];
    if (out.size() > 2 && parts[2].isEmpty())
        out[2] = out[0];
    if (out.size() == 2 && parts[1].isEmpty())
        out.removeLast();
    // Texts met one after another are written as one.
    return out.join(QLatin1Char(';')).remove(QStringLiteral("\"\""));
}

// The length of the run of letter c (any case) starting at i.
qsizetype runOf(const QString& s, qsizetype i, QChar c)
{
    qsizetype n = 0;
    while (i + n < s.size() && s[i + n].toLower() == c)
        ++n;
    return n;
}

QString dateFormat(const QString& picture)
{
    QString out;
    const QString lower = picture.toLower();
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = lower[i];
        if (isQuote(c)) {
            out += literal(quoted(picture, i));
            continue;
        }
        if (lower.mid(i, 5) == QLatin1String("am/pm") || lower.mid(i, 4) == QLatin1String("ampm")) {
            out += QStringLiteral("AM/PM");
            i += lower.mid(i, 5) == QLatin1String("am/pm") ? 4 : 3;
            continue;
        }
        if (lower.mid(i, 3) == QLatin1String("a/p")) {
            out += QStringLiteral("A/P");
            i += 2;
            continue;
        }
        const qsizetype n = runOf(lower, i, c);
        switch (c.unicode()) {
        case 'c': out += QStringLiteral("dd.mm.yyyy h:mm:ss"); break;
        case 'd':
            out += n >= 6 ? QStringLiteral("d mmmm yyyy") + literal(QStringLiteral(" г."))
                 : n == 5 ? QStringLiteral("dd.mm.yyyy")
                          : QString(n, QLatin1Char('d'));
            break;
        case 'm': out += QString(std::min<qsizetype>(n, 4), QLatin1Char('m')); break;
        case 'y': out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); break;
        case 'h': out += QString(std::min<qsizetype>(n, 2), QLatin1Char('h')); break;
        case 'n': out += QString(std::min<qsizetype>(n, 2), QLatin1Char('m')); break;
        case 's': out += QString(std::min<qsizetype>(n, 2), QLatin1Char('s')); break;
        case 'z': out += QString(n >= 3 ? 3 : 1, QLatin1Char('0')); break;
        case 't': out += n >= 2 ? QStringLiteral("h:mm:ss") : QStringLiteral("h:mm"); break;
        case '/': out += QString(n, QLatin1Char('.')); break;
        case '.':
        case ':':
        case ' ':
        case '-': out += QString(n, c); break;
        default: out += literal(picture.mid(i, n)); break;
        }
        i += n - 1;
    }
    return out.remove(QStringLiteral("\"\""));
}

} // namespace

QString sheetNumberFormat(const QString& displayFormat, TFieldType type)
{
    if (isNumericType(type)) {
        if (!displayFormat.isEmpty())
            return numberFormat(displayFormat);
        // Money without a picture of its own is shown with two decimals and
        // the currency.
        if (type == TFieldType::ftCurrency)
            return numberFormat(QStringLiteral(",0.00")) + literal(QLatin1Char(' ') + formatSettings().currencyString);
        return QString();
    }
    if (isDateTimeType(type) && !displayFormat.isEmpty())
        return dateFormat(displayFormat);
    return QString();
}
