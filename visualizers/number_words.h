#pragma once
#include <QString>

// Numbers, money and weights in Russian words for printed documents. Money
// and weights are split into whole units and integer hundredths (thousandths
// for weights) before any word is chosen, so kopecks never suffer from binary
// rounding. Words are each followed by one blank; unit forms are not.

// The three forms of a counted unit: many ("рублей"), one ("рубль"), few ("рубля").
struct TUnitForms
{
    QString many, one, few;
};

// A whole non-negative number in words with the unit's form after it; 0 gives
// an empty text. Feminine picks "одна"/"две" for the last one or two.
QString NumberInWords(bool feminine, const TUnitForms& forms, quint64 value);

QString DigitInWord(double x);        // the integer part in words; a negative x gives ""
QString RublesInWord(double x);       // rubles and, when there are rubles, kopecks in words
QString DollarInWord(double x);       // dollars and cents in words
QString UpRublesInWord(double x);     // RublesInWord with a capital first letter
QString BankRuble(double x);          // "Сто рублей 05 копеек": rubles in words, kopecks in digits
QString WeightInWord(double x);       // kilograms in words, grams in digits
QString TonInWord(double x);          // tonnes in words, kilograms in digits

// The first letter upper-cased (Cyrillic included), the rest unchanged.
QString UpperFirst(const QString& text);
