/*
 * Provides the calendar form and the component that shows it to choose a date and, optionally, a
 * time. TQnDateDialog builds one TfrmCalendar on first use, then on each execute passes it the
 * caption, time mode, today's date and the start date. The form keeps its year spin box, month
 * list, window title and calendar page in step with the calendar's selected date through
 * syncFromCalendar. On OK the component combines the chosen day and time into its TDateTime; on
 * cancel it keeps the old value.
 */
#include "foundation/ui/date_dialog.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/slot_guard.h"
#include "platform/ui/ui_service.h"
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

// Relies on QDate's own clamping: from 2024-02-29, End gives 2025-02-28, and from 2024-03-31, Page
// Up gives 2024-02-29.
QDate calendarKeyMove(const QDate& date, int qtKey)
{
    switch (qtKey) {
    case Qt::Key_PageUp: return date.addMonths(-1);
    case Qt::Key_PageDown: return date.addMonths(1);
    case Qt::Key_Home: return date.addYears(-1);
    case Qt::Key_End: return date.addYears(1);
    // The invalid date tells eventFilter to leave the key to the calendar's own handling.
    default: return QDate();
    }
}

// Rebuilding the time from hour, minute and second drops the milliseconds: 14:05:07.250 adds
// 14:05:07. An invalid time, or useTime false, leaves the bare day.
TDateTime combineDateTime(const QDate& day, const QTime& time, bool useTime)
{
    TDateTime result = dateToDateTime(day);
    if (useTime && time.isValid())
        result += timeToDateTime(QTime(time.hour(), time.minute(), time.second()));
    return result;
}

TfrmCalendar::TfrmCalendar(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    m_year = new QSpinBox(this);
    m_year->setRange(1, 9999);
    m_year->setFixedWidth(100);
    m_months = new QListWidget(this);
    m_months->addItems({QStringLiteral("01. Январь"), QStringLiteral("02. Февраль"),
                        QStringLiteral("03. Март"), QStringLiteral("04. Апрель"),
                        QStringLiteral("05. Май"), QStringLiteral("06. Июнь"),
                        QStringLiteral("07. Июль"), QStringLiteral("08. Август"),
                        QStringLiteral("09. Сентябрь"), QStringLiteral("10. Октябрь"),
                        QStringLiteral("11. Ноябрь"), QStringLiteral("12. Декабрь")});
    m_months->setFixedWidth(100);
    m_time = new QTimeEdit(this);
    m_time->setDisplayFormat(QStringLiteral("H:mm:ss"));
    m_time->setFixedWidth(100);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setFixedSize(226, 226);
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_panel = new TQnComPanel(this);
    m_panel->setShowBtnAll(true);
    m_panel->btnAll()->setText(QStringLiteral("&Сегодня"));
    // With mrNone the panel button does not close the form; selecting today fires
    // selectionChanged, which resyncs the year, month and title.
    m_panel->setAllModalResult(mrNone);
    m_panel->setOnAllClick([this] { m_calendar->setSelectedDate(today()); });

    auto* left = new QVBoxLayout;
    left->addWidget(m_year);
    left->addWidget(m_months, 1);
    left->addWidget(m_time);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 4);
    top->addLayout(left);
    top->addWidget(m_calendar);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addLayout(top);
    main->addWidget(m_panel);

    // m_syncing is set while syncFromCalendar writes these controls, so their change signals do
    // not call moveTo back into the calendar.
    connect(m_year, &QSpinBox::valueChanged, this, [this](int year) {
        if (!m_syncing)
            moveTo(year, m_calendar->selectedDate().month());
    });
    connect(m_months, &QListWidget::currentRowChanged, this, [this](int row) {
        // currentRowChanged reports -1 when no row is current; there is no month to move to then.
        if (!m_syncing && row >= 0)
            moveTo(m_calendar->selectedDate().year(), row + 1);
    });
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] { syncFromCalendar(); });
    // Activating a day, by double-click or Enter, closes the form as if OK were pressed.
    connect(m_calendar, &QCalendarWidget::activated, this, [this] { done(mrOk); });
    m_calendar->installEventFilter(this);
    // Key presses reach the calendar's inner table view, so the filter is installed there too to
    // see Page Up, Page Down, Home and End.
    if (auto* view = m_calendar->findChild<QAbstractItemView*>())
        view->installEventFilter(this);
    syncFromCalendar();
}

void TfrmCalendar::setBaseCaption(const QString& caption)
{
    m_caption = caption;
    syncFromCalendar();
}

void TfrmCalendar::setUseTime(bool useTime)
{
    m_time->setEnabled(useTime);
    QPalette pal = m_time->palette();
    // A disabled time edit takes the button colour as its background so that it looks inactive.
    pal.setColor(QPalette::Base, useTime ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
    m_time->setPalette(pal);
}

void TfrmCalendar::setDate(const QDate& date)
{
    m_calendar->setSelectedDate(date);
    syncFromCalendar();
}

void TfrmCalendar::setTime(const QTime& time)
{
    m_time->setTime(time);
}

QDate TfrmCalendar::date() const
{
    return m_calendar->selectedDate();
}

QTime TfrmCalendar::time() const
{
    return m_time->time();
}

QDate TfrmCalendar::today() const
{
    return m_today.isValid() ? m_today : QDate::currentDate();
}

void TfrmCalendar::moveTo(int year, int month)
{
    const QDate current = m_calendar->selectedDate();
    // The day is clamped to the target month: from January 31, choosing February 2023 selects
    // February 28.
    const int days = QDate(year, month, 1).daysInMonth();
    m_calendar->setSelectedDate(QDate(year, month, qMin(current.day(), days)));
}

void TfrmCalendar::syncFromCalendar()
{
    const QDate d = m_calendar->selectedDate();
    m_syncing = true;
    m_year->setValue(d.year());
    m_months->setCurrentRow(d.month() - 1);
    // Moves the visible page to the selected month, since selecting a date alone does not always
    // show it.
    m_calendar->setCurrentPage(d.year(), d.month());
    m_syncing = false;
    // For example, caption "Выбор даты" and 5 March 2024 give "Выбор даты - 05.03.2024".
    setWindowTitle(m_caption + QStringLiteral(" - ") + d.toString(QStringLiteral("dd.MM.yyyy")));
}

bool TfrmCalendar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier) {
            const QDate target = calendarKeyMove(m_calendar->selectedDate(), key->key());
            if (target.isValid()) {
                m_calendar->setSelectedDate(target);
                // Consuming the key keeps the calendar from acting on it a second time.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmCalendar::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Resyncs on each show and focuses the calendar so the navigation keys work at once.
    syncFromCalendar();
    m_calendar->setFocus();
}

TQnDateDialog::TQnDateDialog(QObject* owner)
    : QObject(owner)
{
}

TQnDateDialog::~TQnDateDialog()
{
    // The QPointer is null when the form was already destroyed with its parent, and deleting null
    // does nothing.
    delete m_form.data();
}

TfrmCalendar* TQnDateDialog::form()
{
    if (!m_form)
        m_form = new TfrmCalendar(qobject_cast<QWidget*>(parent()));
    return m_form;
}

QDate TQnDateDialog::today() const
{
    return m_today.isValid() ? m_today : QDate::currentDate();
}

bool TQnDateDialog::execute()
{
    TfrmCalendar* f = form();
    f->setBaseCaption(m_caption);
    f->setUseTime(m_useTime);
    f->setToday(m_today);
    // Date 0 means no date: the form opens on today (or the fixed m_today) at the current clock
    // time.
    if (m_date == 0) {
        f->setDate(today());
        f->setTime(QTime::currentTime());
    } else {
        f->setDate(dateTimeToDate(m_date));
        f->setTime(dateTimeToTime(m_date));
    }
    // On cancel m_date keeps its previous value.
    if (f->exec() != mrOk)
        return false;
    // Without useTime, any time part that m_date had before is dropped.
    m_date = combineDateTime(f->date(), f->time(), m_useTime);
    return true;
}
