#pragma once
#include <QDate>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTime>
#include "platform/text/date_time.h"

class QCalendarWidget;
class QListWidget;
class QSpinBox;
class QTimeEdit;
class TQnComPanel;

// Where a key of the calendar moves its date: Page Up and Page Down a month,
// Home and End a year (the day clamped, February 29 becoming 28). An invalid
// date for any other key.
QDate calendarKeyMove(const QDate& date, int qtKey);
// The chosen day with, when the time is used, the picker's hours, minutes
// and seconds (milliseconds dropped).
TDateTime combineDateTime(const QDate& day, const QTime& time, bool useTime);

// The calendar form: year, months, time picker, month calendar and the button
// panel whose "&Сегодня" moves to today without closing.
class TfrmCalendar : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCalendar(QWidget* parent = nullptr);

    void setBaseCaption(const QString& caption);
    void setUseTime(bool useTime);
    void setDate(const QDate& date);
    void setTime(const QTime& time);
    QDate date() const;
    QTime time() const;
    // The day "&Сегодня" moves to; the clock's date unless set (tests fix it).
    QDate today() const;
    void setToday(const QDate& today) { m_today = today; }

    QCalendarWidget* calendar() const { return m_calendar; }
    QSpinBox* yearEdit() const { return m_year; }
    QListWidget* monthList() const { return m_months; }
    QTimeEdit* timeEdit() const { return m_time; }
    TQnComPanel* panel() const { return m_panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void moveTo(int year, int month);
    void syncFromCalendar();

    QString m_caption;
    QDate m_today;
    QSpinBox* m_year;
    QListWidget* m_months;
    QTimeEdit* m_time;
    QCalendarWidget* m_calendar;
    TQnComPanel* m_panel;
    bool m_syncing = false;
};

// Choice of a date, optionally with a time. Date 0 starts on today at the
// current time.
class TQnDateDialog : public QObject
{
    Q_OBJECT
public:
    explicit TQnDateDialog(QObject* owner = nullptr);
    ~TQnDateDialog() override;

    bool useTime() const { return m_useTime; }
    void setUseTime(bool value) { m_useTime = value; }
    TDateTime date() const { return m_date; }
    void setDate(TDateTime value) { m_date = value; }
    QString caption() const { return m_caption; }
    void setCaption(const QString& value) { m_caption = value; }
    // Today's date; tests fix it, the program leaves it to the clock.
    QDate today() const;
    void setToday(const QDate& today) { m_today = today; }

    // Shows the calendar modally; true on OK, when Date holds the choice.
    bool execute();

    // The form, built once per component (tests reach it while it is shown).
    TfrmCalendar* form();

private:
    bool m_useTime = false;
    TDateTime m_date = 0;
    QString m_caption = QStringLiteral("Выбор даты");
    QDate m_today;
    QPointer<TfrmCalendar> m_form;
};
