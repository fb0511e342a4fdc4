/*
 * Checks the conversion of numbers to Russian words. The cases cover plain numbers, ruble and
 * dollar amounts with their kopecks or cents, bank-style amounts with the kopecks in digits, and
 * weights. Each case compares a function's result with the expected text, and shown() makes a
 * trailing blank visible. A second test checks how NumberInWords picks the unit form and the
 * gender of the number from its last digits.
 */
#include "visualizers/number_words.h"

#include <gtest/gtest.h>

namespace {

// A result that ends in a blank shows "·" in its place.
QString shown(const QString& text)
{
    // Only one trailing blank is replaced by '·', so the expected strings can show it.
    return text.endsWith(QLatin1Char(' ')) ? text.chopped(1) + QStringLiteral("·") : text;
}

TEST(NumberWords, WordsGendersCasesAndUnits)
{
    using Fn = QString (*)(double);
    // Zero and negative numbers give empty text. DigitInWord drops the fraction, so 999.99 reads
    // as 999, while money is rounded to whole kopecks: 1.999 rubles reads as two rubles, and 0.1 +
    // 0.2 gives 30 kopecks despite the float error.
    const struct
    {
        Fn fn;
        double x;
        const char* expected;
    } cases[] = {
        {DigitInWord, 0, ""},
        {DigitInWord, -5, ""},
        {DigitInWord, 1000, "одна тысяча·"},
        {DigitInWord, 2000, "две тысячи·"},
        {DigitInWord, 5000, "пять тысяч·"},
        {DigitInWord, 11000, "одиннадцать тысяч·"},
        {DigitInWord, 115, "сто пятнадцать·"},
        {DigitInWord, 21000000, "двадцать один миллион·"},
        {DigitInWord, 1000000000000.0, "один триллион·"},
        {DigitInWord, 3042001, "три миллиона сорок две тысячи один·"},
        {DigitInWord, 999.99, "девятьсот девяносто девять·"},
        {RublesInWord, 121.31, "сто двадцать один рубль тридцать одна копейка"},
        {RublesInWord, 0.5, ""},
        {RublesInWord, 2, "два рубля"},
        {RublesInWord, 12, "двенадцать рублей"},
        {RublesInWord, 1.1, "один рубль десять копеек"},
        {RublesInWord, 0.29 + 4, "четыре рубля двадцать девять копеек"},
        {RublesInWord, 1.999, "два рубля"},
        {DollarInWord, 1.01, "один доллар один цент"},
        {DollarInWord, 22.02, "двадцать два доллара два цента"},
        {UpRublesInWord, 3.04, "Три рубля четыре копейки"},
        {BankRuble, 1234.05, "Одна тысяча двести тридцать четыре рубля 05 копеек"},
        {BankRuble, 10.12, "Десять рублей 12 копеек"},
        {BankRuble, 1.21, "Один рубль 21 копейка"},
        {BankRuble, 5.03, "Пять рублей 03 копейки"},
        {BankRuble, 7, "Семь рублей 00 копеек"},
        {BankRuble, 0.1 + 0.2, " 30 копеек"},
        {WeightInWord, 12.5, "Двенадцать  кг. 500 гр."},
        {WeightInWord, 1.001, "Один  кг. 1 гр."},
        {TonInWord, 3, "Три  т.·"},
        {TonInWord, 2.25, "Два  т. 250 кг."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(c.fn(c.x)), QString::fromUtf8(c.expected)) << c.x << " " << c.expected;
}

TEST(NumberWords, UnitFormsFollowTheLastDigits)
{
    // The forms are listed as many, one, few: 1 and 21 take the second form, 2 to 4 take the
    // third, and 5 to 20, including 11 and 14, and 111 take the first.
    const TUnitForms forms{QStringLiteral("штук"), QStringLiteral("штука"), QStringLiteral("штуки")};
    const struct
    {
        quint64 n;
        bool feminine;
        const char* expected;
    } cases[] = {
        {1, true, "одна штука"},  {2, true, "две штуки"},     {2, false, "два штуки"},
        {4, true, "четыре штуки"}, {5, true, "пять штук"},     {10, true, "десять штук"},
        {11, true, "одиннадцать штук"}, {14, true, "четырнадцать штук"}, {20, true, "двадцать штук"},
        {21, true, "двадцать одна штука"}, {111, true, "сто одиннадцать штук"}, {0, true, ""},
    };
    // The flag selects the feminine form, so 2 reads as две with it and два without it; zero gives
    // empty text.
    for (const auto& c : cases)
        EXPECT_EQ(NumberInWords(c.feminine, forms, c.n), QString::fromUtf8(c.expected)) << c.n;
}

} // namespace
