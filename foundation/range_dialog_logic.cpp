/*
 * Holds the range form's field texts and applies its rules. Choosing a period rebuilds a period
 * table for the year and writes that period's dates, while changing the year moves the dates
 * already shown. Under the free range type only the stored texts change. The year text starts
 * empty, so yearOf throws until load has filled it.
 */
#include "foundation/range_dialog_logic.h"
#include "platform/core/error.h"

TRangeFormLogic::TRangeFormLogic(const QDate& today)
    : m_today(today)
{
}

int TRangeFormLogic::yearOf(const QString& text)
{
    bool ok = false;
    // Blanks around the number are allowed: " 5" gives 5, while "5a" throws.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' не является целым числом").arg(text));
    return value;
}

bool TRangeFormLogic::isFilled(const QString& text)
{
    // Any digit counts as filled, so a mask of blanks and dots is empty, while "1 .  .    " is
    // filled.
    for (QChar c : text)
        if (c.isDigit())
            return true;
    return false;
}

void TRangeFormLogic::load(int year, const QString& dateBegin, const QString& dateEnd, int period,
                           TRangeTypeSet type)
{
    m_yearText = QString::number(year);
    m_dateBegin = dateBegin;
    m_dateEnd = dateEnd;
    // A stored period out of range falls back to January instead of failing.
    m_period = (period >= 0 && period < kRangePeriodCount) ? period : January;
    // Under Default this at once replaces the loaded dates with the period's own.
    setRangeType(type);
}

void TRangeFormLogic::setRangeType(TRangeTypeSet type)
{
    m_type = type;
    if (type == Default)
        choosePeriod(m_period);
}

void TRangeFormLogic::choosePeriod(int period)
{
    if (period < 0 || period >= kRangePeriodCount)
        return;
    m_period = period;
    if (m_type != Default)
        return;
    // Example: with today 15.03.2024, a year text of 2020 and the period Today, the year text
    // becomes 2024 and both dates become 15.03.2024.
    if (period > WholeYear) {
        // Relative periods always mean the current date: the year field takes
        // the current year first, so that it never moves the new dates away.
        m_table.build(m_today.year(), m_today);
        m_yearText = QString::number(m_today.year());
    } else {
        // A year text that is no number throws here, after m_period has already changed but before
        // the dates have.
        m_table.build(yearOf(m_yearText), m_today);
    }
    const TRangePeriod& p = m_table.period(period);
    m_dateBegin = rangeDateText(p.first);
    m_dateEnd = rangeDateText(p.last);
}

void TRangeFormLogic::changeYear(const QString& text)
{
    m_yearText = text;
    // Under Any, or with an empty first date, only the text is stored and nothing is checked.
    if (!yearEnabled() || !isFilled(m_dateBegin))
        return;
    const int year = yearOf(text);
    if (year < 1 || year > 9999)
        throw EConvertError(QStringLiteral("Неверный год: %1").arg(year));
    // Example: dates 29.02.2024 to 31.03.2024 with year 2023 become 28.02.2023 to 31.03.2023. A
    // date that does not parse is left as typed.
    const QDate begin = rangeParseDate(m_dateBegin);
    const QDate end = rangeParseDate(m_dateEnd);
    if (begin.isValid())
        m_dateBegin = rangeDateText(moveIntoYear(begin, year));
    if (end.isValid())
        m_dateEnd = rangeDateText(moveIntoYear(end, year));
    // A relative period no longer matches once its dates have left the current year, so it becomes
    // Весь год.
    if (m_period > WholeYear)
        m_period = WholeYear;
}

TRangeFormLogic::Result TRangeFormLogic::accept() const
{
    Result r;
    // The year text is parsed even under Any, where the year field is disabled, so a bad text
    // still makes OK throw.
    r.year = yearOf(m_yearText);
    r.dateBegin = m_dateBegin;
    r.dateEnd = m_dateEnd;
    r.period = m_period;
    r.type = m_type;
    return r;
}
