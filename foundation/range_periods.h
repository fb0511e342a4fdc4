#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>

// The reporting periods a date range is picked from.
enum TIndexItemSet : int {
    January, February, March, April, May, June, July, August, September, October, November, December,
    Quarter_1, Quarter_2, Quarter_3, Quarter_4,
    HalfYear_1, HalfYear_2,
    WholeYear,
    Today, ThisMonth, ThisYear,
    Last_3_days, Last_10_days, Last_14_days, Last_30_days,
};
inline constexpr int kRangePeriodCount = 26;

// Default: a reporting period; Any: two dates typed freely.
enum TRangeTypeSet : int { Default, Any };

struct TRangePeriod
{
    QString name;   // shown in the period list
    QDate first;
    QDate last;
};

// The 26 periods built for one year, with today's date given (tests fix it).
class TRangePeriodTable
{
public:
    // Year 0 means today's year. "Сегодня" of another year is that year's day
    // of today's month and day; February 29 becomes February 28 in a year
    // that has none.
    void build(int year, const QDate& today);

    const TRangePeriod& period(int index) const;  // throws EListError out of range
    int year() const { return m_year; }

    static QString periodName(int index);
    // "JANUARY" ... "LAST_30_DAYS" (the quarters spelled "QUATER_n").
    static QString periodWord(int index);
    // The period of a word ignoring case; -1 for any other word.
    static int periodOfWord(const QString& word);
    static QStringList periodNames();

private:
    std::array<TRangePeriod, kRangePeriodCount> m_periods;
    int m_year = 0;
};

// Dates as the range keeps them: the short date form "dd.MM.yyyy".
QString rangeDateText(const QDate& date);
// A date text that the date edits hold; an invalid date for a text that is
// no date (an empty mask included).
QDate rangeParseDate(const QString& text);
// The same date moved into another year, the day clamped to that month.
QDate moveIntoYear(const QDate& date, int year);
