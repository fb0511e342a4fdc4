/*
 * Tests how the data grid sorts and filters its data set, for a database table, an SQL query and a
 * memory table. The database fixture runs once for each server and skips when no connection is
 * available. Before each test, it recreates a four-row table with one single-field index and one
 * compound index. Each test opens a data set and binds it with bind(). It then sorts by a column
 * caption, a menu action or a scripted search prompt, and checks the SQL text, the row order and
 * the bold title field. A table sorts only by fields that are the sole field of an index, a query
 * rewrites its ORDER BY, and a memory table gets a named index.
 */
#include "platform/db/db_test_support.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "visualizers/db_grid.h"
#include "visualizers/grid_sort.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

using enum TFieldType;

class GridSortTest : public testing::TestWithParam<TestServer>
{
protected:
    void SetUp() override
    {
        // Without a connection for this server the test is skipped, and TearDown then leaves the
        // database alone.
        if (!t.db)
            GTEST_SKIP() << t.skipReason;
        // A table left over from an earlier run is dropped first, so CREATE TABLE does not fail.
        t.dropTables({"GRID_PEOPLE"});
        t.db->execute("CREATE TABLE GRID_PEOPLE (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(40), "
                      "AGE INTEGER)");
        t.db->execute("CREATE INDEX GRID_PEOPLE_CITY ON GRID_PEOPLE (CITY)");
        // NAME appears only in this compound index, so the table must not offer it for sorting.
        t.db->execute("CREATE INDEX GRID_PEOPLE_NAME_AGE ON GRID_PEOPLE (NAME, AGE)");
        // The doubled quote stores O'Brien, which the search test uses to check that the entered
        // text is quoted.
        const char* rows[] = {"(1, 'Вера', 'Тула', 40)", "(2, 'Анна', 'Орёл', 30)", "(3, 'O''Brien', 'Тверь', 50)",
                              "(4, 'Борис', 'Азов', 20)"};
        for (const char* r : rows)
            t.db->execute(QStringLiteral("INSERT INTO GRID_PEOPLE VALUES ") + QString::fromUtf8(r));
    }
    void TearDown() override
    {
        if (t.db)
            t.dropTables({"GRID_PEOPLE"});
    }
    // Returns the display text of one field for each record, in the data set's current order.
    QStringList column(TDataSet& ds, const QString& name)
    {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.displayTextAt(r, ds.fieldByName(name));
        return out;
    }
    void bind(TDataSet& ds)
    {
        // Connects the data set through the source, then builds the grid's buttons and menus and
        // prepares the grid, as each test does before sorting.
        source.setDataSet(&ds);
        grid.SetDataSource(&source);
        grid.formButtons();
        grid.prepare();
    }

    TestDatabase t{GetParam()};
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TDataSource source;
    TQnDBGrid grid;
};

TEST_P(GridSortTest, ATableOffersTheFieldsThatAreTheSingleFieldOfAnIndex)
{
    const QStringList indexed = SingleFieldIndexColumns(*t.db, "GRID_PEOPLE");
    EXPECT_TRUE(indexed.contains("CITY", Qt::CaseInsensitive));
    EXPECT_FALSE(indexed.contains("NAME", Qt::CaseInsensitive));   // only in a compound index
    TSqlTable table;
    table.setDatabase(t.db.get());
    table.setTableName("GRID_PEOPLE");
    table.open();
    bind(table);
    // The captions form one string in which each caption is followed by a semicolon, so a field
    // name plus ';' matches a whole caption.
    const QString captions = grid.GetSortCaptions().toUpper();
    EXPECT_TRUE(captions.contains("CITY;"));
    EXPECT_FALSE(captions.contains("NAME;"));
    // Sorting by the CITY caption reorders the rows and makes CITY the bold title.
    grid.SortByCaption(table.findField("CITY")->displayName());
    EXPECT_EQ(column(table, "CITY"), (QStringList{"Азов", "Орёл", "Тверь", "Тула"}));
    EXPECT_EQ(grid.boldTitleField().toUpper(), "CITY");
}

TEST_P(GridSortTest, AQuerySortsByItsOrderByAndNoSortingLeavesTheTextAlone)
{
    TSqlQuery query;
    query.setDatabase(t.db.get());
    const QString sql = "SELECT ID, NAME, AGE FROM GRID_PEOPLE WHERE 1 = 1 /* INSERT LIKE BEGIN */ /* INSERT LIKE END */ "
                        "ORDER BY ID";
    query.setSql(sql);
    query.open();
    bind(query);
    // The drop list of item 2 starts with the no-sorting entry and a separator, followed by the
    // query's columns in select order.
    const QStringList items = grid.bill().getItem(2)->dropItems.toUpper().split(';');
    EXPECT_EQ(items.mid(0, 5), (QStringList{"БЕЗ СОРТИРОВКИ.", "-", "ID", "NAME", "AGE"}));
    query.setRecNo(2);
    grid.SortByCaption(query.fieldByName("AGE")->displayName());
    // AGE is the third column in the select list, so ORDER BY uses position 3, while sortColumn
    // counts from 0 and gives 2.
    EXPECT_TRUE(query.sql().endsWith(" ORDER BY 3")) << query.sql().toStdString();
    EXPECT_TRUE(query.active());
    EXPECT_EQ(column(query, "AGE"), (QStringList{"20", "30", "40", "50"}));
    EXPECT_EQ(grid.sortColumn(), 2);

    const QString before = query.sql();
    // The no-sorting entry leaves the SQL as it was, and the index field lookup then reports that
    // no field is found.
    grid.SortByCaption("Без сортировки.");
    EXPECT_EQ(query.sql(), before);
    EXPECT_EQ(grid.IndexFiledName(), "Поле не найдено.");
    EXPECT_TRUE(grid.boldTitleField().isEmpty());
    EXPECT_TRUE(query.active());

    // The menu item reaches the same through RunSort.
    QAction item(query.fieldByName("NAME")->displayName().insert(1, QLatin1Char('&')));
    item.setCheckable(true);
    grid.RunSort(&item);
    EXPECT_TRUE(item.isChecked());
    // NAME is the second select column, which gives ORDER BY 2, and the action ends up checked.
    EXPECT_TRUE(query.sql().endsWith(" ORDER BY 2"));
}

TEST_P(GridSortTest, FilteredSearchQuotesTheTextAndReplacesTheEarlierCondition)
{
    TSqlQuery query;
    query.setDatabase(t.db.get());
    // OLDER is a computed column, used in the last search to show that it cannot be filtered.
    const QString sql = "SELECT ID, NAME, (AGE + 1) AS older FROM GRID_PEOPLE WHERE 1 = 1 "
                        "/* INSERT LIKE BEGIN */ /* INSERT LIKE END */ ORDER BY ID";
    query.setSql(sql);
    query.open();
    bind(query);
    struct Answer { QString field, text; int condition; };
    Answer answer{"NAME", " O'Br ", 1};
    // The prompt callback fills the request from answer on each call, so later searches change
    // only answer.
    grid.setSearchPrompt([&](const QString& caption, const QStringList&, TSearchRequest& r) {
        EXPECT_EQ(caption, "Поиск с фильтрацией");
        r.fieldLabel = query.findField(answer.field)->displayName();
        r.text = answer.text;
        r.condition = answer.condition;
        r.caseMode = 0;
        return true;
    });
    grid.RunAddFindFilter();
    // The text is trimmed, its quote is doubled, and condition 1 makes it a prefix pattern, which
    // only row 3 matches.
    EXPECT_TRUE(query.sql().contains("NAME LIKE 'O''Br%'", Qt::CaseInsensitive)) << query.sql().toStdString();
    EXPECT_EQ(column(query, "ID"), QStringList{"3"});

    answer = {"NAME", "а", 0};
    // A new search replaces the earlier condition instead of adding to it, and the rows come back
    // ordered by the searched field.
    grid.RunAddFindFilter();
    EXPECT_FALSE(query.sql().contains("O''Br"));
    EXPECT_EQ(column(query, "NAME"), (QStringList{"Анна", "Вера"}));   // sorted by the searched field

    const QString before = query.sql();
    answer = {"OLDER", "3", 2};
    // A filter on the computed column is refused with a message, and the SQL stays unchanged.
    grid.RunAddFindFilter();
    EXPECT_EQ(ui.lastMessage(), "Фильтрация по этому полю не предумотрена.");
    EXPECT_EQ(query.sql(), before);
}

// Each test runs once against SQLite and once against PostgreSQL, named by serverName.
INSTANTIATE_TEST_SUITE_P(Servers, GridSortTest, testing::Values(TestServer::SQLite, TestServer::PostgreSQL),
                         serverName);

TEST(GridSortMemory, AMemoryTableSortsThroughANamedIndexAndKeepsTheRecord)
{
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TMemTable table;
    table.fieldDefs().add("ID", ftInteger);
    table.fieldDefs().add("NAME", ftString, 20);
    table.createDataSet();
    for (const auto& [id, name] : {std::pair{1, "Вера"}, {2, "Анна"}, {3, "Борис"}})
        table.appendRecord({id, QString::fromUtf8(name)});
    TDataSource source;
    source.setDataSet(&table);
    TQnDBGrid grid;
    grid.SetDataSource(&source);
    grid.formButtons();
    grid.prepare();
    // Record 3 is Борис; after sorting by name the order is Анна, Борис, Вера, so the same record
    // is now number 2.
    table.setRecNo(3);   // Борис
    grid.SortByCaption("NAME");
    // Sorting creates an index named after the field and makes it the active one.
    EXPECT_EQ(table.indexFieldNames(), "NAME");
    EXPECT_GE(table.indexDefs().indexOf("NAME"), 0);
    EXPECT_EQ(table.fieldByName("NAME")->asString(), "Борис");
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(grid.boldTitleField(), "NAME");
}

} // namespace
