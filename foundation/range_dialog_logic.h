#pragma once
#include <QDate>
#include <QString>
#include "foundation/range_periods.h"

// What the range form does with its fields, without the form: which fields are
// enabled, what choosing a period or typing a year puts into the dates, and
// what OK hands back.
class TRangeFormLogic
{
public:
    explicit TRangeFormLogic(const QDate& today);

    // Fills the fields and checks the range type, which applies its rule.
    void load(int year, const QString& dateBegin, const QString& dateEnd, int period, TRangeTypeSet type);

    // "Отчетный" enables the year and the period and applies the period;
    // "Произвольный" enables only the two dates.
    void setRangeType(TRangeTypeSet type);
    // Puts the period's days into the dates (under "Отчетный"). The relative
    // periods after "Весь год" set the year to the current one. Throws
    // EConvertError when the year text is needed and is no number.
    void choosePeriod(int period);
    // The user changed the year text: the dates move into that year and a
    // relative period becomes "Весь год". Throws EConvertError for a text that
    // is no number while the first date is filled; nothing changes then.
    void changeYear(const QString& text);

    void setDateBegin(const QString& text) { m_dateBegin = text; }
    void setDateEnd(const QString& text) { m_dateEnd = text; }

    QString yearText() const { return m_yearText; }
    QString dateBegin() const { return m_dateBegin; }
    QString dateEnd() const { return m_dateEnd; }
    int period() const { return m_period; }
    TRangeTypeSet rangeType() const { return m_type; }
    bool yearEnabled() const { return m_type == Default; }
    bool periodEnabled() const { return m_type == Default; }
    bool datesEnabled() const { return m_type == Any; }

    struct Result
    {
        int year = 0;
        QString dateBegin;
        QString dateEnd;
        int period = 0;
        TRangeTypeSet type = Default;
    };
    // What OK stores; throws EConvertError when the year is no number.
    Result accept() const;

    // A whole number or the platform's conversion error.
    static int yearOf(const QString& text);
    // True when a date edit's text holds something (its mask blanks aside).
    static bool isFilled(const QString& text);

private:
    QDate m_today;
    TRangePeriodTable m_table;
    QString m_yearText;
    QString m_dateBegin;
    QString m_dateEnd;
    int m_period = January;
    TRangeTypeSet m_type = Default;
};
