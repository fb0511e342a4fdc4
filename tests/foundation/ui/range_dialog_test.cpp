/*
 * Checks the date-range code at three levels: a period table that turns a year and a today into
 * first and last dates, the form logic that reacts to typed years, chosen periods and the range
 * type, and the range dialog that saves and loads its settings in an ini section and keeps results
 * only when its modal form is accepted. Modal forms are driven from inside their own event loop
 * with onNextModal. The scripted UI service collects the messages shown meanwhile, so a test can
 * count them.
 */
#include "foundation/ui/combo_edit.h"
#include "foundation/ini_file.h"
#include "foundation/ui/range_dialog.h"
#include "modal_driver.h"
#include "platform/core/error.h"
#include "platform/ui/scripted_ui_service.h"
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One expected row: a period index with its first and last date as dd.MM.yyyy text.
struct PeriodCase
{
    int period;
    const char* first;
    const char* last;
};

// Builds a fresh table for each call and checks only the listed periods; a failure names the year
// and the period index.
void expectTable(int year, const QDate& today, std::initializer_list<PeriodCase> cases)
{
    TRangePeriodTable table;
    table.build(year, today);
    for (const PeriodCase& c : cases) {
        const TRangePeriod& p = table.period(c.period);
        EXPECT_EQ(rangeDateText(p.first), QString::fromLatin1(c.first)) << year << " period " << c.period;
        EXPECT_EQ(rangeDateText(p.last), QString::fromLatin1(c.last)) << year << " period " << c.period;
    }
}

} // namespace

// Named months, quarters, halves and the whole year take the given year, and Today, ThisMonth and
// ThisYear take today's day and month in that year (17.05 gives 17.05.2024). The Last_N_days
// periods stay in today's own year and run from today minus N days to today, both ends included:
// 17.05.2023 minus 3 gives 14.05.2023.
TEST(RangePeriods, LeapAndCommonYears)
{
    const QDate today(2023, 5, 17);
    expectTable(2024, today,
                {{January, "01.01.2024", "31.01.2024"},
                 {February, "01.02.2024", "29.02.2024"},
                 {April, "01.04.2024", "30.04.2024"},
                 {December, "01.12.2024", "31.12.2024"},
                 {Quarter_1, "01.01.2024", "31.03.2024"},
                 {Quarter_2, "01.04.2024", "30.06.2024"},
                 {Quarter_3, "01.07.2024", "30.09.2024"},
                 {Quarter_4, "01.10.2024", "31.12.2024"},
                 {HalfYear_1, "01.01.2024", "30.06.2024"},
                 {HalfYear_2, "01.07.2024", "31.12.2024"},
                 {WholeYear, "01.01.2024", "31.12.2024"},
                 {Today, "17.05.2024", "17.05.2024"},
                 {ThisMonth, "01.05.2024", "31.05.2024"},
                 {ThisYear, "01.01.2024", "31.12.2024"},
                 {Last_3_days, "14.05.2023", "17.05.2023"},
                 {Last_10_days, "07.05.2023", "17.05.2023"},
                 {Last_14_days, "03.05.2023", "17.05.2023"},
                 {Last_30_days, "17.04.2023", "17.05.2023"}});
    // February of a common year ends on the 28th.
    expectTable(2023, today, {{February, "01.02.2023", "28.02.2023"}, {Quarter_1, "01.01.2023", "31.03.2023"}});
    // Year 0 is today's year; "Сегодня" of a year without February 29.
    expectTable(0, QDate(2024, 2, 29),
                {{February, "01.02.2024", "29.02.2024"}, {Today, "29.02.2024", "29.02.2024"},
                 {Last_30_days, "30.01.2024", "29.02.2024"}});
    // Today keeps its day where it can and falls to the month's last day where it can't:
    // 29.02.2024 in 2023 gives 28.02.2023.
    expectTable(2023, QDate(2024, 2, 29), {{Today, "28.02.2023", "28.02.2023"}, {ThisMonth, "01.02.2023", "28.02.2023"}});
    // An index past the table raises rather than returning a default period.
    EXPECT_THROW(TRangePeriodTable().period(26), EListError);
}

TEST(RangePeriods, WordsRoundTrip)
{
    // Every index below the count maps to a word and that word maps back to the same index.
    for (int i = 0; i < kRangePeriodCount; ++i)
        EXPECT_EQ(TRangePeriodTable::periodOfWord(TRangePeriodTable::periodWord(i)), i);
    // The stored word for Quarter_2 is "QUATER_2", so "QUARTER_2" finds nothing and gives -1,
    // while the lookup ignores letter case.
    EXPECT_EQ(TRangePeriodTable::periodWord(Quarter_2), QStringLiteral("QUATER_2"));
    EXPECT_EQ(TRangePeriodTable::periodOfWord(QStringLiteral("last_3_days")), Last_3_days);
    EXPECT_EQ(TRangePeriodTable::periodOfWord(QStringLiteral("QUARTER_2")), -1);
}

TEST(RangeFormLogic, PeriodsYearAndRangeType)
{
    const QDate today(2023, 5, 17);
    TRangeFormLogic logic(today);
    // The given dates are overridden by the February period of 2024, and under Default only the
    // year can be edited.
    logic.load(2024, QStringLiteral("01.01.2020"), QStringLiteral("02.01.2020"), February, Default);
    EXPECT_EQ(logic.dateBegin(), QStringLiteral("01.02.2024"));
    EXPECT_EQ(logic.dateEnd(), QStringLiteral("29.02.2024"));
    EXPECT_TRUE(logic.yearEnabled());
    EXPECT_FALSE(logic.datesEnabled());

    // Typing another year moves both dates, February 29 becoming 28.
    logic.changeYear(QStringLiteral("2023"));
    EXPECT_EQ(logic.dateBegin(), QStringLiteral("01.02.2023"));
    EXPECT_EQ(logic.dateEnd(), QStringLiteral("28.02.2023"));

    // A year text that is no number raises and keeps the dates; OK raises too.
    EXPECT_THROW(logic.changeYear(QString()), EConvertError);
    EXPECT_EQ(logic.dateBegin(), QStringLiteral("01.02.2023"));
    EXPECT_THROW(logic.accept(), EConvertError);
    logic.changeYear(QStringLiteral("2022"));
    EXPECT_EQ(logic.dateEnd(), QStringLiteral("28.02.2022"));

    // A relative period sets the current year without moving its own dates.
    logic.choosePeriod(Last_30_days);
    // A relative period puts today's year into the year field and keeps the dates counted back
    // from today.
    EXPECT_EQ(logic.yearText(), QStringLiteral("2023"));
    EXPECT_EQ(logic.dateBegin(), QStringLiteral("17.04.2023"));
    EXPECT_EQ(logic.period(), Last_30_days);
    // ...and a typed year afterwards replaces it by "Весь год".
    logic.changeYear(QStringLiteral("2021"));
    EXPECT_EQ(logic.period(), WholeYear);
    EXPECT_EQ(logic.dateBegin(), QStringLiteral("17.04.2021"));

    // Under Any the dates become editable and the year does not; a chosen period is still returned
    // by accept but leaves the dates as typed.
    logic.setRangeType(Any);
    EXPECT_FALSE(logic.yearEnabled());
    EXPECT_TRUE(logic.datesEnabled());
    logic.setDateBegin(QStringLiteral("05.05.2005"));
    logic.choosePeriod(March);  // no effect on the dates under "Произвольный"
    EXPECT_EQ(logic.dateBegin(), QStringLiteral("05.05.2005"));
    const TRangeFormLogic::Result r = logic.accept();
    EXPECT_EQ(r.year, 2021);
    EXPECT_EQ(r.type, Any);
    EXPECT_EQ(r.period, March);
}

TEST(RangeDialog, SaveAndLoadWithAutoRange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("range.ini"));
    TQnRangeDialog saved;
    saved.setToday(QDate(2023, 5, 10));
    saved.setIndexItem(Last_3_days);
    saved.setDateBegin(QStringLiteral("07.05.2023"));
    saved.setDateEnd(QStringLiteral("10.05.2023"));
    saved.setYear(2023);
    // The period and the range type are written as words and the year as a number.
    saved.saveToFile(path, QStringLiteral("R"));
    {
        TQnIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("R"), QStringLiteral("ITEMINDEX_VALUE"), {}),
                  QStringLiteral("LAST_3_DAYS"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("R"), QStringLiteral("RANGETYPE"), {}), QStringLiteral("DEFAULT"));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("R"), QStringLiteral("YEAR"), 0), 2023);
    }

    TQnRangeDialog later;
    later.setToday(QDate(2024, 1, 2));
    // With the default auto range the saved period is counted again from the new today:
    // Last_3_days from 02.01.2024 gives 30.12.2023 to 02.01.2024, while the year stays 2023.
    later.loadFromFile(path, QStringLiteral("R"));
    EXPECT_EQ(later.indexItem(), Last_3_days);
    EXPECT_EQ(later.dateBegin(), QStringLiteral("30.12.2023"));
    EXPECT_EQ(later.dateEnd(), QStringLiteral("02.01.2024"));
    EXPECT_EQ(later.year(), 2023);
    EXPECT_EQ(later.getRangeText(), QStringLiteral("Диапазон дат с 30.12.2023 по 02.01.2024"));

    TQnRangeDialog fixed;
    fixed.setToday(QDate(2024, 1, 2));
    // Without auto range the saved dates come back as they were.
    fixed.setAutoRange(false);
    fixed.loadFromFile(path, QStringLiteral("R"));
    EXPECT_EQ(fixed.dateBegin(), QStringLiteral("07.05.2023"));
    EXPECT_EQ(fixed.dateEnd(), QStringLiteral("10.05.2023"));

    // Unknown words keep the properties; missing keys give today and this year.
    TQnIniFile ini(QString{});
    ini.WriteString(QStringLiteral("S"), QStringLiteral("RANGETYPE"), QStringLiteral("SOMETIMES"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("ITEMINDEX_VALUE"), QStringLiteral("QUARTER_5"));
    TQnRangeDialog other;
    other.setToday(QDate(2024, 1, 2));
    other.setRangeType(Any);
    other.setIndexItem(March);
    other.loadFromIni(ini, QStringLiteral("S"));
    EXPECT_EQ(other.rangeType(), Any);
    EXPECT_EQ(other.indexItem(), March);
    EXPECT_EQ(other.dateBegin(), QStringLiteral("02.01.2024"));
    EXPECT_EQ(other.year(), 2024);

    // A name without a file part writes nothing.
    saved.saveToFile(dir.path() + QLatin1Char('/'), QStringLiteral("R"));
}

TEST(RangeDialog, ExecuteStoresOnOkOnly)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnRangeDialog range;
    range.setToday(QDate(2023, 5, 17));
    range.setYear(2024);
    range.setIndexItem(February);
    vesk::test::onNextModal(
        [&](QDialog* dialog) {
            auto* form = qobject_cast<TfrmRangeDialog*>(dialog);
            ASSERT_TRUE(form);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Рабочий период"));
            EXPECT_EQ(form->dateEndEdit()->text(), QStringLiteral("29.02.2024"));
            EXPECT_FALSE(form->dateBeginEdit()->isEnabled());
            // setText emits the change signal, so the form reacts as it does to typing and moves
            // the end date to 28.02.2023.
            form->yearEdit()->setText(QStringLiteral("2023"));  // as typed
            EXPECT_EQ(form->dateEndEdit()->text(), QStringLiteral("28.02.2023"));
            form->anyButton()->setChecked(true);
            EXPECT_TRUE(form->dateBeginEdit()->isEnabled());
            EXPECT_FALSE(form->yearEdit()->isEnabled());
            EXPECT_TRUE(vesk::test::saveScreenshot(form, QStringLiteral("range_dialog")));
        },
        mrOk);
    // OK copies the form's year, range type and dates back into the dialog.
    ASSERT_TRUE(range.execute());
    EXPECT_EQ(range.year(), 2023);
    EXPECT_EQ(range.rangeType(), Any);
    EXPECT_EQ(range.dateEnd(), QStringLiteral("28.02.2023"));

    // Cancel throws away the period chosen on the form, so year and dates keep their earlier
    // values.
    vesk::test::onNextModal([](QDialog* dialog) {
        qobject_cast<TfrmRangeDialog*>(dialog)->periodList()->setCurrentIndex(March); }, mrCancel);
    EXPECT_FALSE(range.execute());
    EXPECT_EQ(range.year(), 2023);
    EXPECT_EQ(range.dateEnd(), QStringLiteral("28.02.2023"));

    // Emptying the year while typing: the change handler's error is shown, the
    // dialog stays open and OK then raises to the caller.
    range.setRangeType(Default);
    // Emptying the year shows the handler's error once and leaves the dates. The dialog stays open
    // until it is closed with mrOk, and that close raises EConvertError out of execute.
    vesk::test::onNextModal(
        [&](QDialog* dialog) {
            auto* form = qobject_cast<TfrmRangeDialog*>(dialog);
            const QString before = form->dateBeginEdit()->text();
            form->yearEdit()->setText(QString());
            EXPECT_EQ(form->dateBeginEdit()->text(), before);
            EXPECT_TRUE(form->isVisible());
        },
        mrOk);
    EXPECT_THROW(range.execute(), EConvertError);
    EXPECT_EQ(ui.shown().size(), 1);
}
