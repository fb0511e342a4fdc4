/*
 * Builds the 26 reporting periods for one year and converts between period indices, display names,
 * stored words and date texts. build fills a fixed array in enum order, and period reads from it,
 * so the name and word tables must follow that same order. The date helpers parse the edits' texts
 * in several forms and clamp the day when a date moves between years.
 */
#include "foundation/range_periods.h"
#include "platform/core/error.h"

namespace {

// Indexed by the period enum, so this table's order must follow the enum.
const char* const kPeriodWords[kRangePeriodCount] = {
    "JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY", "AUGUST", "SEPTEMBER",
    "OCTOBER", "NOVEMBER", "DECEMBER", "QUATER_1", "QUATER_2", "QUATER_3", "QUATER_4",
    "HALFYEAR_1", "HALFYEAR_2", "WHOLEYEAR", "TODAY", "THISMONTH", "THISYEAR",
    "LAST_3_DAYS", "LAST_10_DAYS", "LAST_14_DAYS", "LAST_30_DAYS",
};

QDate lastOfMonth(int year, int month)
{
    // The first of a month always exists, so its daysInMonth gives the last day: February 2024
    // ends on the 29th.
    const QDate first(year, month, 1);
    return QDate(year, month, first.daysInMonth());
}

} // namespace

QString TRangePeriodTable::periodName(int index)
{
    static const QStringList names = {
        QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
        QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь"),
        QStringLiteral("1 квартал"), QStringLiteral("2 квартал"), QStringLiteral("3 квартал"),
        QStringLiteral("4 квартал"), QStringLiteral("1 полугодие"), QStringLiteral("2 полугодие"),
        QStringLiteral("Весь год"), QStringLiteral("Сегодня"), QStringLiteral("Текущий месяц"),
        QStringLiteral("Текущий год"), QStringLiteral("Последние 3 дня"),
        QStringLiteral("Последние 10 дней"), QStringLiteral("Последние 14 дней"),
        QStringLiteral("Последние 30 дней"),
    };
    // An index out of range gives an empty name.
    return index >= 0 && index < names.size() ? names[index] : QString();
}

QStringList TRangePeriodTable::periodNames()
{
    QStringList names;
    for (int i = 0; i < kRangePeriodCount; ++i)
        names << periodName(i);
    return names;
}

QString TRangePeriodTable::periodWord(int index)
{
    return index >= 0 && index < kRangePeriodCount ? QString::fromLatin1(kPeriodWords[index]) : QString();
}

int TRangePeriodTable::periodOfWord(const QString& word)
{
    // The word is trimmed and upper-cased before matching, so " wholeyear " finds WholeYear (18).
    const QString upper = word.trimmed().toUpper();
    for (int i = 0; i < kRangePeriodCount; ++i)
        if (upper == QLatin1String(kPeriodWords[i]))
            return i;
    return -1;
}

void TRangePeriodTable::build(int year, const QDate& today)
{
    const int y = year == 0 ? today.year() : year;
    m_year = y;
    for (int m = 1; m <= 12; ++m)
        m_periods[m - 1] = {periodName(m - 1), QDate(y, m, 1), lastOfMonth(y, m)};
    for (int q = 0; q < 4; ++q)
        m_periods[Quarter_1 + q] = {periodName(Quarter_1 + q), QDate(y, q * 3 + 1, 1), lastOfMonth(y, q * 3 + 3)};
    m_periods[HalfYear_1] = {periodName(HalfYear_1), QDate(y, 1, 1), QDate(y, 6, 30)};
    m_periods[HalfYear_2] = {periodName(HalfYear_2), QDate(y, 7, 1), QDate(y, 12, 31)};
    m_periods[WholeYear] = {periodName(WholeYear), QDate(y, 1, 1), QDate(y, 12, 31)};
    // Today and ThisMonth are moved into the built year, but the last-N-days periods use today
    // itself, so they never follow the year.
    const QDate day = moveIntoYear(today, y);
    m_periods[Today] = {periodName(Today), day, day};
    m_periods[ThisMonth] = {periodName(ThisMonth), QDate(y, today.month(), 1), lastOfMonth(y, today.month())};
    m_periods[ThisYear] = {periodName(ThisYear), QDate(y, 1, 1), QDate(y, 12, 31)};
    const int back[] = {3, 10, 14, 30};
    for (int i = 0; i < 4; ++i)
        m_periods[Last_3_days + i] = {periodName(Last_3_days + i), today.addDays(-back[i]), today};
}

const TRangePeriod& TRangePeriodTable::period(int index) const
{
    if (index < 0 || index >= kRangePeriodCount)
        throw EListError(QStringLiteral("Индекс списка вне диапазона (%1)").arg(index));
    // The index was checked above, so the size_t conversion cannot wrap.
    return m_periods[size_t(index)];
}

QString rangeDateText(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDate rangeParseDate(const QString& text)
{
    const QString t = text.trimmed();
    // Tries the padded form first, then the unpadded 5.3.2024, then ISO 2024-03-05. An empty or
    // mask-only text fails all three and gives an invalid date.
    QDate date = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(t, Qt::ISODate);
    return date;
}

QDate moveIntoYear(const QDate& date, int year)
{
    // An invalid date passes through unchanged, and rangeDateText then shows it as empty.
    if (!date.isValid())
        return date;
    // Example: 31.01 keeps day 31 in any year, while 29.02.2024 moved into 2023 gives 28.02.2023.
    const int days = QDate(year, date.month(), 1).daysInMonth();
    return QDate(year, date.month(), qMin(date.day(), days));
}
