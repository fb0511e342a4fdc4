/*
 * Writes whole numbers, money and weights in Russian words. NumberInWords works down the scales
 * from trillions to thousands and calls itself for each scale's count, passing that scale's gender
 * and unit forms. It then writes the hundreds, the tens or a teen, and the last digit with the
 * unit form that agrees with it. The money and weight helpers first run the amount through split,
 * which turns it into whole units and a rounded integer count of parts, and only then choose
 * words.
 */
#include "visualizers/number_words.h"

#include <cmath>

namespace {

const char* const kUnits[] = {"один ", "два ", "три ", "четыре ", "пять ", "шесть ", "семь ", "восемь ", "девять "};
const char* const kTens[] = {"десять ", "двадцать ", "тридцать ", "сорок ", "пятьдесят ",
                             "шестьдесят ", "семьдесят ", "восемьдесят ", "девяносто "};
const char* const kHundreds[] = {"сто ", "двести ", "триста ", "четыреста ", "пятьсот ",
                                 "шестьсот ", "семьсот ", "восемьсот ", "девятьсот "};
const char* const kTeens[] = {"одиннадцать ", "двенадцать ", "тринадцать ", "четырнадцать ", "пятнадцать ",
                              "шестнадцать ", "семнадцать ", "восемнадцать ", "девятнадцать "};

// One scale: its size in units, its three forms (each ending in a blank), and whether its count
// takes the feminine одна/две.
struct Scale
{
    quint64 size;
    TUnitForms forms;
    bool feminine;
};

// The list runs largest first, so NumberInWords can remove each scale in turn.
const Scale* scales()
{
    static const Scale list[] = {
        {1000000000000ULL, {"триллионов ", "триллион ", "триллиона "}, false},
        {1000000000ULL, {"миллиардов ", "миллиард ", "миллиарда "}, false},
        {1000000ULL, {"миллионов ", "миллион ", "миллиона "}, false},
        {1000ULL, {"тысяч ", "тысяча ", "тысячи "}, true},
    };
    return list;
}

QString word(const char* text)
{
    return QString::fromUtf8(text);
}

// Largest whole value the functions write; beyond it (and for NaN) nothing.
constexpr double kLimit = 1e18;

// A non-negative amount as whole units and the rounded parts of one unit
// (100 for money, 1000 for weights); false for a negative or unusable amount.
bool split(double x, qint64 parts, quint64& whole, qint64& fraction)
{
    if (!std::isfinite(x) || x < 0 || x >= kLimit)
        return false;
    // The scaled value is rounded, not the amount, and that settles the parts: 12.34 with 100
    // parts gives 1234, so whole is 12 and fraction is 34.
    const double scaled = std::round(x * double(parts));
    // Products at or above 9e18 are not converted; the whole part then becomes the truncated
    // amount and the fraction is 0.
    if (scaled < 9e18) {
        const auto total = quint64(scaled);
        whole = total / quint64(parts);
        fraction = qint64(total % quint64(parts));
    } else {
        whole = quint64(x);
        fraction = 0;
    }
    return true;
}

const TUnitForms kNoForms{};
const TUnitForms kRubles{"рублей", "рубль", "рубля"};
const TUnitForms kKopecks{"копеек", "копейка", "копейки"};
const TUnitForms kDollars{"долларов", "доллар", "доллара"};
const TUnitForms kCents{"центов", "цент", "цента"};

QString moneyInWords(double x, const TUnitForms& whole, const TUnitForms& part, bool partFeminine)
{
    quint64 units = 0;
    qint64 hundredths = 0;
    if (!split(x, 100, units, hundredths))
        return QString();
    // Kopecks or cents are added only after a non-empty whole part, so 0.50 gives an empty text;
    // rubles pass feminine for копейка (одна копейка), dollars do not.
    QString result = NumberInWords(false, whole, units);
    if (!result.isEmpty() && hundredths > 0)
        result += QLatin1Char(' ') + NumberInWords(partFeminine, part, quint64(hundredths));
    return result;
}

QString weightInWords(double x, const char* wholeWord, const char* partWord)
{
    quint64 whole = 0;
    qint64 parts = 0;
    QString result;
    if (split(x, 1000, whole, parts))
        result = UpperFirst(NumberInWords(false, kNoForms, whole));
    result += QString::fromUtf8(wholeWord);
    // Parts are written as plain digits with no padding: 2.05 with 1000 parts gives whole 2 and
    // 50, written as 50.
    if (parts > 0)
        result += QString::number(parts) + QString::fromUtf8(partWord);
    return result;
}

} // namespace

QString NumberInWords(bool feminine, const TUnitForms& forms, quint64 value)
{
    QString result;
    const Scale* list = scales();
    // Each scale's count is written by a recursive call using that scale's gender and forms: 2000
    // gives d = 2 at thousands, which becomes "две тысячи ".
    for (int i = 0; i < 4; ++i) {
        const quint64 d = value / list[i].size;
        if (d > 0) {
            value -= d * list[i].size;
            result += NumberInWords(list[i].feminine, list[i].forms, d);
        }
    }
    if (const quint64 d = value / 100; d > 0) {
        value -= 100 * d;
        result += word(kHundreds[d - 1]);
    }
    if (const quint64 e = value / 10; e > 0) {
        value -= 10 * e;
        // A tens digit of 1 with a nonzero last digit picks a teen word and clears the last digit,
        // so 12 becomes "двенадцать " plus the many form; exactly 10 falls through to kTens.
        if (e == 1 && value > 0) {
            result += word(kTeens[value - 1]);
            value = 0;
        } else {
            result += word(kTens[e - 1]);
        }
    }
    // The last digit chooses the unit form: 1 takes one, 2–4 take few, 0 and 5–9 take many. So 21
    // gives "двадцать один рубль" and 2000 gives "две тысячи рублей"; a value of zero leaves the
    // result empty, with no unit.
    switch (value) {
    case 0:
        if (!result.isEmpty())
            result += forms.many;
        break;
    case 1:
        result += (feminine ? QStringLiteral("одна ") : word(kUnits[0])) + forms.one;
        break;
    case 2:
        result += (feminine ? QStringLiteral("две ") : word(kUnits[1])) + forms.few;
        break;
    case 3:
    case 4:
        result += word(kUnits[value - 1]) + forms.few;
        break;
    default:
        result += word(kUnits[value - 1]) + forms.many;
        break;
    }
    return result;
}

QString UpperFirst(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out = text;
    out[0] = out.at(0).toUpper();
    return out;
}

QString DigitInWord(double x)
{
    // The fraction is truncated, not rounded: 3.9 gives "три ".
    if (!std::isfinite(x) || x < 0 || x >= kLimit)
        return QString();
    return NumberInWords(false, kNoForms, quint64(x));
}

QString RublesInWord(double x)
{
    return moneyInWords(x, kRubles, kKopecks, true);
}

QString DollarInWord(double x)
{
    return moneyInWords(x, kDollars, kCents, false);
}

QString UpRublesInWord(double x)
{
    return UpperFirst(RublesInWord(x));
}

QString BankRuble(double x)
{
    quint64 rubles = 0;
    qint64 k = 0;
    QString words;
    if (split(x, 100, rubles, k))
        words = UpperFirst(NumberInWords(false, kRubles, rubles));
    // Kopecks are always two digits, so 5 becomes "05"; a failed split leaves the words empty and
    // k at 0, giving " 00 копеек".
    QString digits = QString::number(k);
    if (digits.size() == 1)
        digits.prepend(QLatin1Char('0'));
    QString kopecks;
    const qint64 last = k % 10;
    // Eleven to nineteen take the many form whatever their last digit; otherwise the last digit
    // decides, so 21 gives копейка and 12 gives копеек.
    if (k > 10 && k < 20)
        kopecks = kKopecks.many;
    else if (last == 1)
        kopecks = kKopecks.one;
    else if (last >= 2 && last <= 4)
        kopecks = kKopecks.few;
    else
        kopecks = kKopecks.many;
    return words + QLatin1Char(' ') + digits + QLatin1Char(' ') + kopecks;
}

QString WeightInWord(double x)
{
    return weightInWords(x, " кг. ", " гр.");
}

QString TonInWord(double x)
{
    return weightInWords(x, " т. ", " кг.");
}
