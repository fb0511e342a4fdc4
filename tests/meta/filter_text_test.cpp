/*
 * Tests the building of filter text. Each field gets a tag saying how it may be filtered. A
 * condition is built from one filled record, as table text or as query text using the SELECT list.
 * A user filter goes into SQL between marker comments, where it can be replaced, removed or
 * carried over, and "WHERE 1=1" is added when a statement has no WHERE of its own.
 */
#include <gtest/gtest.h>
#include <QDate>
#include "meta/filter_text.h"
#include "platform/dataset/mem_table.h"
#include "platform/text/date_time.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

TEST(FilterText, TagsByKindSwitchExpressionAndType)
{
    using T = TFieldType;
    // The input is four flags and a field type; only the combinations below are checked.
    struct Case { TFilterTagInput in; int tag; };
    // Blob and FMTBcd types give kFilterNotFilterable. The fourth flag gives kFilterExpression for
    // a string unless the first flag is set without it. The first flag with the third gives not
    // filterable.
    const Case cases[] = {
        {{false, false, false, false, T::ftString}, kFilterData},
        {{true, false, false, false, T::ftString}, kFilterCalculated},
        {{false, true, false, false, T::ftInteger}, kFilterLookup},
        {{true, false, true, false, T::ftString}, kFilterNotFilterable},
        {{false, false, true, true, T::ftString}, kFilterExpression},
        {{false, false, false, true, T::ftBlob}, kFilterNotFilterable},
        {{false, false, false, false, T::ftFMTBcd}, kFilterNotFilterable},
        {{false, false, false, false, T::ftDate}, kFilterData},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterFieldTag(c.in), c.tag);
    // A function call or a concatenation counts as a complex select expression; a plain
    // alias.column does not, even with surrounding spaces.
    EXPECT_TRUE(IsComplexSelectExpression("SUM(X)"));
    EXPECT_TRUE(IsComplexSelectExpression("A || ' ' || B"));
    EXPECT_FALSE(IsComplexSelectExpression(" c.NAME "));
}

// One record as the filter dialog fills it.
class FilterRecord : public testing::Test
{
protected:
    // The tag of each field decides how BuildFilterText treats it; fields still at tag 0 become
    // kFilterData.
    void SetUp() override
    {
        record.fieldDefs().add("NAME", TFieldType::ftString, 40);
        record.fieldDefs().add("ID", TFieldType::ftInteger);
        record.fieldDefs().add("PRICE", TFieldType::ftFloat);
        record.fieldDefs().add("BORN", TFieldType::ftDate);
        record.fieldDefs().add("CITY", TFieldType::ftString, 20);
        record.fieldDefs().add("TOTAL", TFieldType::ftFloat);
        record.fieldDefs().add("NOTE", TFieldType::ftString, 20);
        record.createDataSet();
        record.fieldByName("CITY")->setTag(kFilterLookup);
        record.fieldByName("TOTAL")->setTag(kFilterExpression);
        record.fieldByName("NOTE")->setTag(kFilterNotFilterable);
        for (TField* f : record.fields())
            if (f->tag() == 0)
                f->setTag(kFilterData);
        record.append();
        record.fieldByName("NAME")->setAsString("O'Brien");
        // The price is entered with a decimal comma, so the output shows how each filter text
        // writes a number.
        record.fieldByName("PRICE")->setAsString("1,5");
        record.fieldByName("BORN")->setAsDateTime(dateToDateTime(QDate(2024, 3, 9)));
        record.fieldByName("CITY")->setAsString("Москва");
        record.fieldByName("TOTAL")->setAsString("7");
        record.fieldByName("NOTE")->setAsString("x");
        record.post();
    }
    TMemTable record;
};

TEST_F(FilterRecord, TableConditionsSkipLookupsAndUnfilterable)
{
    // Table text skips the lookup CITY and the unfilterable NOTE, and also ID, which has no value.
    // It doubles the quote in O'Brien, keeps "1,5", writes the date as dd.MM.yyyy and includes the
    // expression field TOTAL as TOTAL=7.
    EXPECT_EQ(BuildFilterText(record, dtTable, ""),
              "NAME='O''Brien' AND PRICE=1,5 AND BORN='09.03.2024' AND TOTAL=7");
}

TEST_F(FilterRecord, QueryConditionsUseSelectExpressionsIsoDatesAndPoints)
{
    // NAME is selected as c.NAME, and TOTAL as SUM(Q), which is complex.
    const QString sql = "SELECT c.NAME AS NAME, ID, PRICE, BORN, SUM(Q) AS TOTAL FROM C GROUP BY 1";
    // Query text uses the select expression c.NAME for NAME and drops TOTAL, whose SUM(Q) is
    // complex. It includes the lookup CITY, writes 1.5 with a point and gives the date as
    // yyyy-MM-dd; dtQueryTable gives the same text.
    EXPECT_EQ(BuildFilterText(record, dtQuery, sql),
              "c.NAME='O''Brien' AND PRICE=1.5 AND BORN='2024-03-09' AND CITY='Москва'");
    EXPECT_EQ(BuildFilterText(record, dtQueryTable, sql),
              "c.NAME='O''Brien' AND PRICE=1.5 AND BORN='2024-03-09' AND CITY='Москва'");
}

TEST(FilterText, MarkersGoBeforeGroupOrOrderAndAreReplacedLater)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    const QString sql = "SELECT * FROM T WHERE 1=1 ORDER BY ID";
    // The markers go just before ORDER BY; the condition is "AND " plus the filter plus two
    // spaces.
    const QString first = ApplyUserFilterToSQL(sql, "ID=5");
    EXPECT_EQ(first, "SELECT * FROM T WHERE 1=1 /* INSERT USERFILTER BEGIN */ AND ID=5  "
                     "/* INSERT USERFILTER END */ ORDER BY ID");
    // A second filter replaces the text between the existing markers instead of adding another
    // pair.
    const QString second = ApplyUserFilterToSQL(first, "ID=6");
    EXPECT_EQ(second, "SELECT * FROM T WHERE 1=1 /* INSERT USERFILTER BEGIN */ AND ID=6  "
                      "/* INSERT USERFILTER END */ ORDER BY ID");
    // An empty filter still writes the markers, placed before GROUP BY, the first of GROUP and
    // ORDER.
    EXPECT_EQ(ApplyUserFilterToSQL("SELECT A FROM T WHERE 1=1 GROUP BY A ORDER BY A", ""),
              "SELECT A FROM T WHERE 1=1 /* INSERT USERFILTER BEGIN */  /* INSERT USERFILTER END */ GROUP BY A ORDER BY A");
    QString removed = second;
    // Removing empties the space between the markers, keeps the markers and returns true.
    EXPECT_TRUE(RemoveUserFilterFromSQL(removed));
    EXPECT_EQ(removed, "SELECT * FROM T WHERE 1=1 /* INSERT USERFILTER BEGIN */  /* INSERT USERFILTER END */ ORDER BY ID");
    QString plain = sql;
    // Without markers nothing changes and false is returned.
    EXPECT_FALSE(RemoveUserFilterFromSQL(plain));
    EXPECT_EQ(plain, sql);
    // None of these calls shows a message.
    EXPECT_TRUE(ui.messages().isEmpty());
}

// The markers' conditions start with "AND": a statement without a WHERE of
// its own gets "WHERE 1=1" before them, one with a WHERE (only its own
// counts, not a subquery's, a string's or a comment's) keeps its text.
TEST(FilterText, AStatementWithoutItsOwnWhereGetsOne)
{
    const struct
    {
        const char* sql;
        const char* filtered;
    } cases[] = {
        {"select * from LOANS order by LOAN_ID",
         "select * from LOANS  WHERE 1=1 /* INSERT USERFILTER BEGIN */ AND ID=5  /* INSERT USERFILTER END */ order by LOAN_ID"},
        {"SELECT A FROM T", "SELECT A FROM T WHERE 1=1 /* INSERT USERFILTER BEGIN */ AND ID=5  /* INSERT USERFILTER END */ "},
        {"SELECT A FROM T JOIN (SELECT B FROM U WHERE B>0) S ON 1=1 -- where\n",
         "SELECT A FROM T JOIN (SELECT B FROM U WHERE B>0) S ON 1=1 -- where\n WHERE 1=1 /* INSERT USERFILTER BEGIN */ AND ID=5  /* INSERT USERFILTER END */ "},
        {"SELECT 'where' AS W, NOWHERE FROM T GROUP BY W",
         "SELECT 'where' AS W, NOWHERE FROM T  WHERE 1=1 /* INSERT USERFILTER BEGIN */ AND ID=5  /* INSERT USERFILTER END */ GROUP BY W"},
        {"select * from T\nwhere X in (select Y from U)",
         "select * from T\nwhere X in (select Y from U)/* INSERT USERFILTER BEGIN */ AND ID=5  /* INSERT USERFILTER END */ "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplyUserFilterToSQL(QString::fromUtf8(c.sql), "ID=5"), QString::fromUtf8(c.filtered)) << c.sql;
        // Carrying the filter from the filtered statement onto the plain one rebuilds the filtered
        // text exactly, "WHERE 1=1" included.
        const QString carried = CarryUserFilterSQL(QString::fromUtf8(c.filtered), QString::fromUtf8(c.sql));
        EXPECT_EQ(carried, QString::fromUtf8(c.filtered)) << c.sql;
    }
}

} // namespace
