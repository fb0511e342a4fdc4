/*
 * Tests the SQL term dictionary: exact-name lookups, appending default terms, saving and loading
 * through an ini section, and copying. It also covers choosing a predefined dictionary by name
 * from a ready file, and export and import through a section the user picks. ScriptedUiService
 * records messages, and the static choose and edit hooks stand for the dialogs. TearDown clears
 * the hooks because they are process-wide and their lambdas capture a finished test's locals.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include "data/sql_dictionary.h"
#include "foundation/ini_file.h"
#include "platform/core/error.h"
#include "platform/ui/scripted_ui_service.h"
#include "platform/text/cp1251.h"
#include "support/test_support.h"

namespace {

// Builds an item list from brace-initialised items, so a test can set or compare a whole
// dictionary in one expression.
TQnSQLDictItems itemsOf(std::initializer_list<TQnSQLDictItem> list)
{
    TQnSQLDictItems items;
    for (const auto& i : list)
        items.append(i);
    return items;
}

class SqlDictionaryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        TQnSQLDictionary::SetChooseHook({});
        TQnSQLDictionary::SetEditHook({});
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ScriptedUiService ui;
    UiServiceScope scope{ui};
};

TEST_F(SqlDictionaryTest, LookupsAreExactAndTakeTheFirstOfEqualNames)
{
    TQnSQLDictionary d;
    EXPECT_EQ(d.GetValue(QStringLiteral("TERM_UPPERCASE")), QString());   // a new dictionary is empty
    // Two items share a name. Lookups return the first, UPPER, and match the name exactly, so
    // other case, a trailing space or an empty name finds nothing.
    AddDictItem(d.Items(), "TERM_UPPERCASE", "SQL", "UPPER", "");
    AddDictItem(d.Items(), "TERM_UPPERCASE", "SQL", "LOWER", "");
    struct Case { const char* name; const char* value; bool exists; };
    const Case cases[] = {
        {"TERM_UPPERCASE", "UPPER", true},
        {"term_uppercase", "", false},
        {"TERM_UPPERCASE ", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        // GetValue clears the out value when the name is missing instead of leaving "stale".
        QString value = QStringLiteral("stale");
        d.GetValue(QString::fromUtf8(c.name), value);
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(d.ItemExists(QString::fromUtf8(c.name)), c.exists) << c.name;
    }
}

TEST_F(SqlDictionaryTest, DefaultTermsKeepExistingValuesAndAppendOnlyMissingOnes)
{
    TQnSQLDictionary d;
    AddDictItem(d.Items(), "MY_TERM", "MODE", "x", "");
    AddDictItem(d.Items(), "TERM_FIELD_LEFTBRACKET", "SQL", "(", "mine");
    // Defaults are appended after existing items in a fixed order, skipping names already present,
    // so TERM_FIELD_LEFTBRACKET keeps "(". A second call finds every default present and adds
    // nothing.
    d.AddDefaultTerms();
    EXPECT_EQ(d.Items().names(),
              QStringList({"MY_TERM", "TERM_FIELD_LEFTBRACKET", "TERM_UPPERCASE",
                           "TERM_FIELD_RIGHTBRACKET", "TERM_FIELD_ASPOSTFIX"}));
    EXPECT_EQ(d.GetValue("TERM_FIELD_LEFTBRACKET"), "(");
    EXPECT_EQ(d.GetValue("TERM_UPPERCASE"), "UpperCase");
    EXPECT_EQ(d.GetValue("TERM_FIELD_RIGHTBRACKET"), "]");
    EXPECT_EQ(d.GetValue("TERM_FIELD_ASPOSTFIX"), "_");
    EXPECT_EQ(d.Items().at(2).group, "SQL");
    d.AddDefaultTerms();
    EXPECT_EQ(d.Items().count(), 5);
}

TEST_F(SqlDictionaryTest, IniRoundTripKeepsEmptyTextsOrderAndDuplicates)
{
    TQnSQLDictionary d;
    // The items hold an empty name, group and value, a CRLF remark, padding, quotes, a tab, a
    // repeated name and a non-ASCII name. All of them must come back unchanged and in order.
    d.Items() = itemsOf({{"", "SQL", "a", "b"},
                         {"B", "", "", "line1\r\nline2"},
                         {"B", "MODE", " padded ", ""},
                         {"Ё", "SQL", "'q'=\"x\"", "tab\there"}});
    {
        TQnIniFile ini(path("conn.ini"));
        // The block ends the writing TQnIniFile's life before another one opens the same file to
        // read it.
        d.SaveToIni(ini, "MAIN_DICTIONARY_0");
    }
    TQnIniFile ini(path("conn.ini"));
    EXPECT_EQ(ini.ReadString("MAIN_DICTIONARY_0", "ITEM_NAME_Lines", ""), "4");
    TQnSQLDictionary back;
    // The loaded items replace OLD rather than being added to it.
    AddDictItem(back.Items(), "OLD", "", "", "");
    back.LoadFromIni(ini, "MAIN_DICTIONARY_0");
    EXPECT_EQ(back.Items(), d.Items());
}

TEST_F(SqlDictionaryTest, ShortListsAreRefusedAndTheTermsKept)
{
    // ITEM_VALUE has one line against two names, so the load throws EListError and the dictionary
    // keeps KEEP.
    const QByteArray text =
        "[D]\r\nITEM_NAME_Lines=2\r\nITEM_NAME_Line_0=A\r\nITEM_NAME_Line_1=B\r\n"
        "ITEM_GROUP_Lines=2\r\nITEM_GROUP_Line_0=SQL\r\nITEM_GROUP_Line_1=SQL\r\n"
        "ITEM_VALUE_Lines=1\r\nITEM_VALUE_Line_0=x\r\n"
        "ITEM_REMARK_Lines=2\r\nITEM_REMARK_Line_0=\r\nITEM_REMARK_Line_1=\r\n";
    vesk::test::writeBytes(path("bad.ini"), text);
    TQnIniFile ini(path("bad.ini"));
    TQnSQLDictionary d;
    AddDictItem(d.Items(), "KEEP", "SQL", "1", "");
    EXPECT_THROW(d.LoadFromIni(ini, "D"), EListError);
    EXPECT_EQ(d.Items().names(), QStringList{"KEEP"});
}

TEST_F(SqlDictionaryTest, CopyToReplacesTermsAndTakesFileNameButNotDictName)
{
    TQnSQLDictionary a, b;
    AddDictItem(a.Items(), "T", "SQL", "1", "r");
    a.setReadyDictFileName(path("ready.ini"));
    AddDictItem(b.Items(), "OLD", "SQL", "0", "");
    b.setReadyDictFileName(QString());
    b.CopyTo(b);   // copying onto itself keeps everything
    EXPECT_EQ(b.Items().count(), 1);
    // CopyTo replaces b's items and takes the ready file name, but DictName stays empty.
    a.CopyTo(b);
    EXPECT_EQ(b.Items(), a.Items());
    EXPECT_EQ(b.ReadyDictFileName(), path("ready.ini"));
    EXPECT_EQ(b.DictName(), QString());
}

TEST_F(SqlDictionaryTest, DictNameLoadsTheSectionIgnoringCaseOrReportsItMissing)
{
    {
        TQnIniFile ready(path("ready.ini"));
        TQnSQLDictionary pg;
        AddDictItem(pg.Items(), "TERM_FIELD_LEFTBRACKET", "SQL", "\"", "");
        pg.SaveToIni(ready, "PostgreSQL");
    }
    TQnSQLDictionary d;
    d.setReadyDictFileName(path("ready.ini"));
    AddDictItem(d.Items(), "KEEP", "SQL", "1", "");

    // An unknown name is reported and not stored, and the terms stay. A known section is found
    // ignoring case, the name is stored as given, and the section's terms replace KEEP.
    d.setDictName("oracle");
    EXPECT_EQ(ui.lastMessage(), "Словарь oracle не найден");
    EXPECT_EQ(d.DictName(), QString());
    EXPECT_EQ(d.Items().names(), QStringList{"KEEP"});

    d.setDictName("POSTGRESQL");
    EXPECT_EQ(d.DictName(), "POSTGRESQL");
    EXPECT_EQ(d.GetValue("TERM_FIELD_LEFTBRACKET"), "\"");
    EXPECT_FALSE(d.ItemExists("KEEP"));

    // Without a predefined file the name is only stored.
    TQnSQLDictionary viewer;
    viewer.setDictName("any");
    EXPECT_EQ(viewer.DictName(), "any");
    // Only the one not-found message from d was shown; the dictionary without a ready file showed
    // none.
    EXPECT_EQ(ui.messages().size(), 1);
}

TEST_F(SqlDictionaryTest, ExportAndImportGoThroughTheChosenSection)
{
    vesk::test::writeBytes(path("ready.ini"), "[MSSQL]\r\n[PG]\r\n");
    QStringList offered;
    QString caption;
    int choice = 1;
    // The hook records the offered section names and the caption, then answers with choice; a
    // negative choice reports a cancel.
    TQnSQLDictionary::SetChooseHook([&](QStringList& names, int& index, const QString& c) {
        offered = names;
        caption = c;
        index = choice;
        return choice >= 0;
    });
    TQnSQLDictionary d;
    AddDictItem(d.Items(), "T", "SQL", "v", "r");
    // Export writes into PG, the section at index 1, and import then reads the same section back
    // into other.
    EXPECT_TRUE(d.ExportToFile(path("ready.ini")));
    EXPECT_EQ(caption, "Выберите куда загрузитьсловарь");
    EXPECT_EQ(offered, QStringList({"MSSQL", "PG"}));

    TQnSQLDictionary other;
    EXPECT_TRUE(other.ImportFromFile(path("ready.ini")));
    EXPECT_EQ(caption, "Вберите откуда загрузить словарь");
    EXPECT_EQ(other.Items(), d.Items());

    choice = -1;   // cancelled
    TQnSQLDictionary untouched;
    EXPECT_FALSE(untouched.ImportFromFile(path("ready.ini")));
    EXPECT_EQ(untouched.Items().count(), 0);

    vesk::test::writeBytes(path("empty.ini"), "");
    choice = 0;
    offered.clear();
    // With no sections to offer, export fails without calling the hook.
    EXPECT_FALSE(d.ExportToFile(path("empty.ini")));   // no section to offer
    EXPECT_TRUE(offered.isEmpty());
}

TEST_F(SqlDictionaryTest, EditCopiesBackOnlyOnOk)
{
    TQnSQLDictionary d;
    AddDictItem(d.Items(), "TERM_FIELD_LEFTBRACKET", "SQL", "(", "");
    bool accept = false;
    TQnSQLDictionary::SetEditHook([&](TQnSQLDictionary& copy) {
        copy.AddDefaultTerms();
        return accept;
    });
    // Edit gives the hook a copy. Only an accepted edit is copied back, adding the three missing
    // defaults while the existing "(" stays.
    EXPECT_FALSE(d.Edit());
    EXPECT_EQ(d.Items().count(), 1);
    accept = true;
    EXPECT_TRUE(d.Edit());
    EXPECT_EQ(d.Items().count(), 4);
    EXPECT_EQ(d.GetValue("TERM_FIELD_LEFTBRACKET"), "(");
}

} // namespace
