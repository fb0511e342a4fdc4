/*
 * Tests for the data helpers, run on a TMemTable filled by fillSample, and for the system helpers.
 * The data tests cover field lookup by name and by label, numeric display formats, field type
 * names, copying records, filter checks and condition comparisons. The system tests cover folders,
 * version text built from the application version, and a search of the provider registry
 * singleton. Confirmation dialogs go through a ScriptedUiService, which answers them from a queue
 * in the order the answers were added. Global state, meaning the application version and the
 * registry, is restored or cleared before each test ends.
 */
#include "foundation/data_utils.h"
#include "foundation/date_utils.h"
#include "foundation/system_utils.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/provider/provider_registry.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/sample_table.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

using vesk::test::fillSample;

TEST(DataUtils, FieldLookupsAndDisplayFormat)
{
    TMemTable t;
    fillSample(t);
    // Field names are matched after trimming and regardless of case, but a prefix such as "Nam"
    // does not match.
    EXPECT_TRUE(FieldExists(&t, QStringLiteral(" name ")));
    EXPECT_FALSE(FieldExists(&t, QStringLiteral("Nam")));
    t.fieldByName(QStringLiteral("Price"))->setDisplayLabel(QStringLiteral("Цена"));
    // Lookup by display label is case-sensitive, so the lowercase label finds nothing.
    EXPECT_EQ(FieldByDisplayName(&t, QStringLiteral("Цена")), t.fieldByName(QStringLiteral("Price")));
    EXPECT_EQ(FieldByDisplayName(&t, QStringLiteral("цена")), nullptr);

    // The decimal count sets the digits after the point: 2 gives ",#0.00" and 0 gives ",#0" with
    // no point. A non-numeric field keeps an empty format, and a missing field throws.
    SetNumericDisplayFormat(&t, QStringLiteral("Price"), 2);
    EXPECT_EQ(t.fieldByName(QStringLiteral("Price"))->displayFormat(), QStringLiteral(",#0.00"));
    SetNumericDisplayFormat(&t, QStringLiteral("ID"), 0);
    EXPECT_EQ(t.fieldByName(QStringLiteral("ID"))->displayFormat(), QStringLiteral(",#0"));
    SetNumericDisplayFormat(&t, QStringLiteral("Name"), 2);
    EXPECT_TRUE(t.fieldByName(QStringLiteral("Name"))->displayFormat().isEmpty());
    EXPECT_ANY_THROW(SetNumericDisplayFormat(&t, QStringLiteral("Missing"), 2));

    // The lowercase "ftstring" is not recognised as a type name.
    EXPECT_EQ(NameToFieldType(QStringLiteral("ftstring")), TFieldType::ftUnknown);
    EXPECT_EQ(FieldTypeToName(37), QStringLiteral("ftFMTBcd"));
    // 38 has no name of its own and yields "ftUnknown" instead of throwing.
    EXPECT_EQ(FieldTypeToName(38), QStringLiteral("ftUnknown"));
}

TEST(DataUtils, CopyRecordsKeepsTypedValues)
{
    TMemTable source;
    fillSample(source);
    TMemTable target;
    // -1 copies every record, 3 here, along with the field definitions of the source.
    CopyRecords(&source, &target, -1);
    ASSERT_EQ(target.recordCount(), 3);
    EXPECT_EQ(target.fieldDefs(), source.fieldDefs());
    target.first();
    // Full float digits, milliseconds and bytes survive; nulls stay null.
    EXPECT_EQ(target.fieldByName(QStringLiteral("Price"))->asFloat(), 0.1 + 0.2);
    EXPECT_EQ(target.fieldByName(QStringLiteral("Stamp"))->asDateTime(),
              EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999));
    EXPECT_EQ(target.fieldByName(QStringLiteral("Data"))->asBytes(), QByteArray("\x00\x01\x02", 3));
    target.next();
    EXPECT_EQ(target.fieldByName(QStringLiteral("Price"))->asFloat(), 1.0 / 3.0);
    EXPECT_TRUE(target.fieldByName(QStringLiteral("Stamp"))->isNull());
    EXPECT_TRUE(target.fieldByName(QStringLiteral("Data"))->isNull());
    // Both tables have their controls enabled again after the copy.
    EXPECT_FALSE(source.controlsDisabled());
    EXPECT_FALSE(target.controlsDisabled());

    TMemTable two;
    CopyRecords(&source, &two, 2);
    EXPECT_EQ(two.recordCount(), 2);
    TMemTable none;
    // A count of 0 copies no records, but the target is still opened with its structure.
    CopyRecords(&source, &none, 0);
    EXPECT_TRUE(none.active());
    EXPECT_EQ(none.recordCount(), 0);
}

TEST(DataUtils, RecordPassesFilterUsesTheOwnFilter)
{
    TMemTable t;
    fillSample(t);
    // Of the three sample records, only one meets this filter.
    t.setFilter(QStringLiteral("Price > 0 AND Name <> 'два'"));
    t.setFiltered(true);
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_TRUE(RecordPassesFilter(&t));
    // Edited values are what is tested.
    t.edit();
    t.fieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("два"));
    // The edited but unposted "два" fails the filter, so the current record buffer is what gets
    // tested. cancel then restores the stored value.
    EXPECT_FALSE(RecordPassesFilter(&t));
    t.cancel();
    // With filtering off every record passes.
    t.setFiltered(false);
    ASSERT_TRUE(t.locate(QStringLiteral("ID"), 3));
    EXPECT_TRUE(RecordPassesFilter(&t));
}

TEST(DataUtils, CompareByConditionTable)
{
    const QVariant date = QDate(2024, 5, 17);
    // A pattern that cannot be read as the value's type, such as "не дата" against a date or "x"
    // against 12, gives false. So do a null value and a null pattern. Text patterns are read as
    // dates in both "17.05.2024" and ISO form, and as numbers with a decimal comma.
    const struct
    {
        QVariant value;
        QVariant pattern;
        int condition;
        bool result;
    } cases[] = {
        {date, QStringLiteral("17.05.2024"), 0, true},
        {date, QStringLiteral("16.05.2024"), 1, true},
        {date, QStringLiteral("2024-06-01"), 2, true},
        {date, QStringLiteral("не дата"), 0, false},
        {date, QStringLiteral("не дата"), 3, false},
        {12.5, QStringLiteral("12,5"), 0, true},
        {12, QStringLiteral("9"), 1, true},        // numerically, not as text
        {12, QStringLiteral("x"), 3, false},
        {QStringLiteral("abc"), QStringLiteral("abd"), 2, true},
        {QStringLiteral("ab"), QStringLiteral("abc"), 9, false},
        {QStringLiteral("abab"), QStringLiteral("ab"), 9, true},
        {QStringLiteral("abab"), QStringLiteral("ba"), 7, true},
        {QStringLiteral("abab"), QStringLiteral("ba"), 8, false},
        {QStringLiteral("abab"), QString(), 7, false},
        {QStringLiteral("abab"), QStringLiteral("ab"), 5, false},
        {QVariant(), QStringLiteral("x"), 3, false},
    };
    int i = 0;
    for (const auto& c : cases)
        EXPECT_EQ(CompareByCondition(c.value, c.pattern, c.condition), c.result) << "case " << i++;
    // A fraction of 0.99 of a day leaves the year unchanged. 2000 is a leap year because it
    // divides by 400, and 2100 is not.
    EXPECT_EQ(YearOfDate(EncodeDate(1999, 12, 31) + 0.99), 1999);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
}

TEST(SystemUtils, SystemAnswersAndProviderRegistry)
{
    // The temp folder comes with a trailing "/", and the app data folder comes without one and
    // must exist.
    EXPECT_TRUE(GetTempFolder().endsWith(QLatin1Char('/')));
    EXPECT_EQ(GetTempDirectory(), GetTempFolder());
    EXPECT_FALSE(GetAppDataFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(GetAppDataFolder()).isDir());
    EXPECT_TRUE(GetSpecialFolder(0x7777).isEmpty());
    EXPECT_FALSE(GetComputerNameText().isEmpty());
    EXPECT_GT(GetExeFileDate(), 0.0);
    EXPECT_TRUE(IsBDEAvailable());

    // The application version is global, so it is saved here and restored at the end. "2.3" is
    // padded to four parts in the file version, the short form keeps it as given, and an empty
    // version gives empty text.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.3"));
    EXPECT_EQ(GetFileVersionText(), QStringLiteral("2.3.0.0"));
    EXPECT_EQ(GetShortVersionText(), QStringLiteral("2.3"));
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_TRUE(GetFileVersionText().isEmpty());
    QCoreApplication::setApplicationVersion(saved);

    // The registry is a singleton. Clearing it at both ends keeps entries from leaking between
    // tests.
    TProviderRegistry& reg = TProviderRegistry::instance();
    reg.clear();
    QStringList ids{QStringLiteral("old")};
    // The list is replaced, not appended to: "old" is gone even when nothing matches.
    FindRegisteredProgIDs(&ids, QStringLiteral("ProgID"), QString(), QStringLiteral("provider"));
    EXPECT_TRUE(ids.isEmpty());   // nothing registered yet
    reg.registerClass({QStringLiteral("{1}"), QStringLiteral("Tavrel.Provider.1"), {}, {}});
    reg.registerClass({QStringLiteral("{2}"), QStringLiteral("Other.Thing"),
                       {{QStringLiteral("Implemented"), {{QStringLiteral("Kind"), QStringLiteral("Data PROVIDER")}}}}, {}});
    // "progid" finds "ProgID" regardless of case, and "PROVIDER" matches "Tavrel.Provider.1" as a
    // part of the name, also regardless of case.
    FindRegisteredProgIDs(&ids, QStringLiteral("progid"), QString(), QStringLiteral("PROVIDER"));
    EXPECT_EQ(ids, QStringList{QStringLiteral("Tavrel.Provider.1")});
    // With a subkey given, the value under it is searched, here "Data PROVIDER" under
    // Implemented/Kind.
    FindRegisteredProgIDs(&ids, QStringLiteral("implemented"), QStringLiteral("kind"), QStringLiteral("provider"));
    EXPECT_EQ(ids, QStringList{QStringLiteral("Other.Thing")});
    // An empty search value yields an empty list, and a null list pointer is accepted.
    FindRegisteredProgIDs(&ids, QStringLiteral("ProgID"), QString(), QString());
    EXPECT_TRUE(ids.isEmpty());
    FindRegisteredProgIDs(nullptr, QStringLiteral("ProgID"), QString(), QStringLiteral("x"));
    reg.clear();
}

TEST(SystemUtils, ConfirmationsGoThroughTheUiService)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    // The queued answers are used one per dialog: mrOk makes ConfirmOk true, mrCancel makes it
    // false, and mrNo makes AskYesNoCancel return 7.
    ui.answer(mrOk);
    ui.answer(mrCancel);
    ui.answer(mrNo);
    EXPECT_TRUE(ConfirmOk(QStringLiteral("Удалить?")));
    EXPECT_FALSE(ConfirmOk(QStringLiteral("Удалить?")));
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("Сохранить?")), 7);
    // shown() records the buttons and the type of each dialog in the order they appeared.
    ASSERT_EQ(ui.shown().size(), 3);
    EXPECT_EQ(ui.shown()[0].buttons, mbOKCancel);
    EXPECT_EQ(ui.shown()[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ui.shown()[2].buttons, mbYesNoCancel);
}
