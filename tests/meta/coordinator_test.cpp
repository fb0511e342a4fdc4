/*
 * Tests the link coordinator that ties meta sources together. Filter links turn a master source's
 * current value, an environment variable or a fixed expression into a filter text for a dependent
 * source, and macro links replace bracketed names in a source's SQL. Most tests build a Document,
 * add links with addLink and then call BuildFilter, ReplaceMacros or ApplyLinks. After ApplyLinks,
 * moving a master's current record refilters table dependents, requeries query dependents and
 * passes the move along chains, except while a source prepares or after Detach. Further tests
 * cover the debug report, the ini round trip of links, link editing and a single source's
 * master-detail filter.
 */
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include "data/cds_session.h"
#include "data/environment.h"
#include "foundation/ini_file.h"
#include "meta/coordinator.h"
#include "meta/meta_source_list.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_query.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// A memory table with the given fields (name, type) and rows.
TMemTable* makeTable(QObject* owner, const std::vector<std::pair<QString, TFieldType>>& fields,
                     const std::vector<QVariantList>& rows)
{
    // The table is parented to owner, which deletes it; string fields get size 40 and other types
    // 0.
    auto* t = new TMemTable(owner);
    for (const auto& [name, type] : fields)
        t->fieldDefs().add(name, type, type == TFieldType::ftString ? 40 : 0);
    t->createDataSet();
    for (const QVariantList& row : rows)
        t->appendRecord(row);
    // Leaves the first record current, so a master built this way offers its first row's values to
    // links.
    t->first();
    return t;
}

// A source of the list over a data set of its own.
TQnMetaSource* addSource(TQnMetaSourceList& list, const QString& caption, TDataType type, TDataSet* ds)
{
    // The source joins the list and takes ds as its data set; ds may be null, as the macro test
    // passes one.
    TQnMetaSource* s = list.AddNew();
    s->SetCaption(caption);
    s->SetDataTechnology(dtCustom);
    s->SetDataType(type);
    s->setDataSet(ds);
    return s;
}

// Adds a link with the next free ID and NAME equal to field. The other members keep their
// defaults, which the filter tests rely on: ACTIVE and CHECK_NULL on, DEFAULT_VALUE "0". The list
// takes ownership, and the returned pointer is used until the list is cleared.
TQnFilterStruct* addLink(TQnMetaCoordinator& c, quint8 relation, quint8 kind, const QString& source,
                         const QString& field, const QString& master, const QString& masterField)
{
    auto link = std::make_unique<TQnFilterStruct>();
    link->ID = c.Links().NextFreeID();
    link->NAME = field;
    link->TYPE_RELATION = relation;
    link->TYPE_VALUE = kind;
    link->SOURCE_NAME = source;
    link->FIELD_NAME = field;
    link->MASTER_SOURCE = master;
    link->MASTER_FIELD = masterField;
    return c.Links().Add(std::move(link));
}

// A coordinator over one master source captioned Клиенты, whose table has two rows: ID 17 with a
// name, date and rate, and ID 18 whose other fields are null. owner is declared first, so it is
// destroyed last, after the coordinator and list that refer to its tables.
struct Document
{
    QObject owner;
    TQnMetaSourceList list;
    TQnEnvironment environment;
    TQnMetaCoordinator coordinator;
    TMemTable* clients = nullptr;
    TQnMetaSource* master = nullptr;

    Document()
    {
        // The second, all-null row serves the CHECK_NULL cases and the record-move tests.
        clients = makeTable(&owner,
                            {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString},
                             {"BORN", TFieldType::ftDate}, {"RATE", TFieldType::ftFloat}},
                            {{17, "O'Brien", QDate(2001, 2, 3), 1.5}, {18, QVariant(), QVariant(), QVariant()}});
        // The caption is the name that links use in SOURCE_NAME and MASTER_SOURCE.
        master = addSource(list, "Клиенты", dtTable, clients);
        coordinator.SetSourceList(&list);
        coordinator.SetEnvironment(&environment);
    }
};

// BuildFilter makes one dependent's filter text from every link naming it, and writes each value
// it obtains back into VALUE.
TEST(Coordinator, FilterTextsFromLinks)
{
    Document d;
    auto& c = d.coordinator;
    d.environment.Variables().AddVariable("YEAR", "", true, "1999", kEnvVarLocal, "", "");
    // KIND's fourth argument is empty and its sixth is 'A' with its quotes; the link below reads
    // it as 'A'.
    d.environment.Variables().AddVariable("KIND", "", true, "", kEnvVarLocal, "'A'", "");

    // Each call starts from an empty link list holding one active filter link Заказы.CLIENT_ID =
    // Клиенты.ID with value kind source. It lets setup change that link, then builds the filter
    // for Заказы.
    auto filterOf = [&](std::function<void(TQnFilterStruct&)> setup) {
        c.Links().Clear();
        TQnFilterStruct* l = addLink(c, TQnFilterStruct::kFilterLink, TQnFilterStruct::kValueSource,
                                     "Заказы", "CLIENT_ID", "Клиенты", "ID");
        setup(*l);
        return c.BuildFilter("Заказы");
    };
    // The master's current row is ID 17, an integer, so it goes in unquoted.
    EXPECT_EQ(filterOf([](TQnFilterStruct&) {}), "(CLIENT_ID = 17)");
    EXPECT_EQ(c.Links().GetItem(0)->VALUE, "17");
    // Texts and dates are quoted by the master field's type, apostrophes doubled.
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.MASTER_FIELD = "NAME"; }), "(CLIENT_ID = 'O''Brien')");
    // A date goes in as day.month.year, so 2001-02-03 becomes '03.02.2001'.
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.MASTER_FIELD = "BORN"; }), "(CLIENT_ID = '03.02.2001')");
    // A float stays unquoted, and SIGN replaces the default "=".
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.MASTER_FIELD = "RATE"; l.SIGN = ">"; }), "(CLIENT_ID > 1.5)");
    // A value that cannot be obtained takes DEFAULT_VALUE.
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.MASTER_FIELD = "NONE"; }), "(CLIENT_ID = 0)");
    // An unknown master source also falls back to DEFAULT_VALUE, here -1.
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.MASTER_SOURCE = "Нет"; l.DEFAULT_VALUE = "-1"; }),
              "(CLIENT_ID = -1)");
    // Variables and expressions go in as written.
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.TYPE_VALUE = 0; l.MASTER_FIELD = "YEAR"; }), "(CLIENT_ID = 1999)");
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.TYPE_VALUE = 0; l.MASTER_FIELD = "KIND"; }), "(CLIENT_ID = 'A')");
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.TYPE_VALUE = 0; l.MASTER_FIELD = "NOPE"; }), "(CLIENT_ID = 0)");
    // Kind 2 puts VALUE in parentheses as it stands, ignoring field and master.
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.TYPE_VALUE = 2; l.VALUE = "X IN (1, 2)"; }), "(X IN (1, 2))");
    // An inactive link, or one with relation 1 as the macro links below use, adds nothing, so the
    // whole filter is empty.
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.ACTIVE = false; }), "");
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.TYPE_RELATION = 1; }), "");

    // Null master values: DEFAULT_VALUE with CHECK_NULL, else NULL.
    d.clients->last();
    // Row 18 has a null NAME; CHECK_NULL is on by default, so DEFAULT_VALUE 0 replaces it.
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.MASTER_FIELD = "NAME"; }), "(CLIENT_ID = 0)");
    EXPECT_EQ(filterOf([](TQnFilterStruct& l) { l.MASTER_FIELD = "NAME"; l.CHECK_NULL = false; }),
              "(CLIENT_ID = NULL)");
    // Restores row 17 as current for the checks that follow.
    d.clients->first();

    // Two links of one dependent.
    c.Links().Clear();
    addLink(c, 0, 2, "Заказы", "A", "", "")->VALUE = "A = 1";
    addLink(c, 0, 2, "Заказы", "B", "", "")->VALUE = "B = 2";
    // Links are joined with AND in list order, each in its own parentheses.
    EXPECT_EQ(c.BuildFilter("Заказы"), "(A = 1) AND (B = 2)");
}

// The pattern signs give conditions that the dependent data set's filter
// reads: "LIKE %" finds names that start with the value, "LIKE %%" names
// that hold it.
TEST(Coordinator, PatternSignsFilterTheDependentDataSet)
{
    Document d;
    auto& c = d.coordinator;
    d.environment.Variables().AddVariable("WHO", "", true, "Иванов", kEnvVarLocal, "", "");
    // Six rows, the last null, which no LIKE condition matches. The filter is built for Люди, a
    // source the list does not hold, since BuildFilter only needs links that name it.
    TMemTable* people = makeTable(&d.owner, {{"NAME", TFieldType::ftString}},
                                  {{"Иванов"}, {"Иванова"}, {"Петров-Иванов"}, {"O'Brien"}, {"Smith O'Brien"},
                                   {QVariant()}});
    struct Case
    {
        const char* sign;
        quint8 kind;
        QString masterField, filter;
        QStringList names;
    };
    // With WHO = Иванов, 'Иванов%' matches Иванов and Иванова, while Петров-Иванов needs
    // '%Иванов%'. With the master's NAME, O'Brien keeps its apostrophe doubled inside the pattern,
    // and Smith O'Brien matches only the contains form.
    const Case cases[] = {
        {"LIKE %", TQnFilterStruct::kValueVariable, "WHO", "(NAME LIKE 'Иванов%')", {"Иванов", "Иванова"}},
        {"LIKE %%", TQnFilterStruct::kValueVariable, "WHO", "(NAME LIKE '%Иванов%')",
         {"Иванов", "Иванова", "Петров-Иванов"}},
        {"LIKE %", TQnFilterStruct::kValueSource, "NAME", "(NAME LIKE 'O''Brien%')", {"O'Brien"}},
        {"LIKE %%", TQnFilterStruct::kValueSource, "NAME", "(NAME LIKE '%O''Brien%')", {"O'Brien", "Smith O'Brien"}},
    };
    for (const Case& k : cases) {
        c.Links().Clear();
        TQnFilterStruct* link = addLink(c, TQnFilterStruct::kFilterLink, k.kind, "Люди", "NAME", "Клиенты", k.masterField);
        link->SIGN = k.sign;
        const QString filter = c.BuildFilter("Люди");
        EXPECT_EQ(filter, k.filter);
        // The built text is applied to people directly, which checks that the data set's filter
        // syntax accepts it.
        people->setFilter(filter);
        people->setFiltered(true);
        QStringList names;
        for (people->first(); !people->eof(); people->next())
            names << people->fieldByName("NAME")->asString();
        EXPECT_EQ(names, k.names) << k.sign << " " << k.masterField.toStdString();
    }
}

// ReplaceMacros replaces each [NAME] in a text with the value of that source's macro link of the
// same NAME, matching names regardless of case.
TEST(Coordinator, MacroReplacement)
{
    Document d;
    auto& c = d.coordinator;
    TQnMetaSource* query = addSource(d.list, "Отчёт", dtQuery, nullptr);
    // Relation 1, kind 2: a macro whose value is VALUE as written.
    TQnFilterStruct* date = addLink(c, 1, 2, "Отчёт", "", "", "");
    date->NAME = "DATE1";
    date->VALUE = "01.01.2012";
    TQnFilterStruct* name = addLink(c, 1, 1, "Отчёт", "", "Клиенты", "NAME");
    name->NAME = "WHO";
    // Inactive, so the macro takes DEFAULT_VALUE -1 instead of the master's ID.
    TQnFilterStruct* off = addLink(c, 1, 1, "Отчёт", "", "Клиенты", "ID");
    off->NAME = "OFF";
    off->ACTIVE = false;
    off->DEFAULT_VALUE = "-1";
    // Kind 0 reads variable NOVAR, which the environment lacks, so DEFAULT_VALUE 7 is used.
    TQnFilterStruct* missing = addLink(c, 1, 0, "Отчёт", "", "", "NOVAR");
    missing->NAME = "V";
    missing->DEFAULT_VALUE = "7";
    // Same name but another source, so it plays no part in replacing Отчёт's text.
    addLink(c, 1, 2, "Другой", "", "", "")->NAME = "DATE1";

    // [date1] and [v] match DATE1 and V in spite of case, and both [DATE1] occurrences are
    // replaced. A text value goes in with its apostrophes doubled, while the quotes around it come
    // from the text itself.
    EXPECT_EQ(c.ReplaceMacros(query, "WHERE D > '[date1]' AND N = '[WHO]' AND I = [OFF] AND V = [v] [DATE1]"),
              "WHERE D > '01.01.2012' AND N = 'O''Brien' AND I = -1 AND V = 7 01.01.2012");
    // As with filters, the obtained value is stored back in VALUE, already doubled.
    EXPECT_EQ(name->VALUE, "O''Brien");
    // A text without macros passes unchanged.
    EXPECT_EQ(c.ReplaceMacros(query, "SELECT 1"), "SELECT 1");
}

// With SetDebug on, BuildFilter records a report. Each link gets a line of 45 asterisks, then its
// kind, expression, activity and value or failure; a line of 45 dashes and the final filter close
// the report.
TEST(Coordinator, DebugReportOfAFilter)
{
    Document d;
    auto& c = d.coordinator;
    addLink(c, 0, 1, "Заказы", "CLIENT_ID", "Клиенты", "ID");
    // Master Нет is not in the list. The report says the source is missing and the link
    // deactivated, yet the filter still takes DEFAULT_VALUE as (X = 0).
    addLink(c, 0, 1, "Заказы", "X", "Нет", "ID");
    c.SetDebug(true);
    c.BuildFilter("Заказы");
    const QStringList expected = {
        QString(45, '*'), "Тип связи: Фильтр", "Способ получения значения: Источник",
        "Выражение связи: Заказы.CLIENT_ID = Клиенты.ID", "Активность: Да", "Значение связи: 17",
        QString(45, '*'), "Тип связи: Фильтр", "Способ получения значения: Источник",
        "Выражение связи: Заказы.X = Нет.ID", "Активность: Да", "Источник Нет не найден",
        "Связь деактивирована", QString(45, '-'),
        "Выражение фильтра для источника: (CLIENT_ID = 17) AND (X = 0)"};
    EXPECT_EQ(c.Report(), expected);

    // ApplyLinks replaces the report with its own: a header of equals signs, a blank line, then
    // the master source Клиенты and its result.
    c.ApplyLinks();
    EXPECT_EQ(c.Report().mid(0, 4), QStringList({"================== Отладка ==================", "",
                                                  "Источник: Клиенты", "Успешно"}));
}

// A master's record move requeries a query dependent and refilters a table
// dependent; the table dependent passes the move on to its own dependent.
TEST(Coordinator, RecordMovePropagates)
{
    Document d;
    QTemporaryDir dir;
    TSqlDatabase db;
    // A SQLite file in a temporary directory holds ORDERS, so the query dependent really reruns.
    db.setConnectionString("Provider=SQLite;Data Source=" + dir.filePath("t.db"));
    db.setCreateFile(true);
    db.open();
    db.execute("CREATE TABLE ORDERS (ID INTEGER, CLIENT_NAME VARCHAR(40))");
    db.execute("INSERT INTO ORDERS VALUES (1, 'O''Brien'), (2, 'Smith'), (3, 'Smith')");

    auto* query = new TSqlQuery(&d.owner);
    query->setDatabase(&db);
    TQnMetaSource* report = addSource(d.list, "Заказы", dtQuery, query);
    // The SQL kept on the source holds a macro; the text that is run is set on the query through
    // ReplaceMacros.
    report->SetSQL({"SELECT ID FROM ORDERS WHERE CLIENT_NAME = '[WHO]'"});

    TMemTable* payments = makeTable(&d.owner, {{"CLIENT_ID", TFieldType::ftInteger}, {"SUM", TFieldType::ftInteger}},
                                    {{17, 100}, {18, 200}, {18, 300}});
    TQnMetaSource* pay = addSource(d.list, "Платежи", dtTable, payments);
    // Строки follows Платежи, so a move of Клиенты reaches it only through Платежи.
    TMemTable* items = makeTable(&d.owner, {{"SUM", TFieldType::ftInteger}}, {{100}, {200}, {300}});
    addSource(d.list, "Строки", dtTable, items);

    auto& c = d.coordinator;
    // A macro WHO from Клиенты.NAME for Заказы, and filter links Платежи.CLIENT_ID = Клиенты.ID
    // and Строки.SUM = Платежи.SUM.
    addLink(c, 1, 1, "Заказы", "", "Клиенты", "NAME")->NAME = "WHO";
    addLink(c, 0, 1, "Платежи", "CLIENT_ID", "Клиенты", "ID");
    addLink(c, 0, 1, "Строки", "SUM", "Платежи", "SUM");
    // ApplyLinks runs before any move is made; the first query run, with 'O''Brien', finds order
    // 1.
    ASSERT_TRUE(c.ApplyLinks());
    query->setSql(c.ReplaceMacros(report, report->SQLText()));
    query->open();
    EXPECT_EQ(query->recordCount(), 1);

    // Renaming row 17 to Smith keeps the current record; the move to row 18 that follows is what
    // propagates.
    d.clients->edit();
    d.clients->fieldByName("NAME")->setAsString("Smith");
    d.clients->post();
    d.clients->next();   // ID 18, NAME null: the macro gets DEFAULT_VALUE "0"
    // Платежи keeps rows 200 and 300, and its first row, 200, drives Строки's filter.
    EXPECT_EQ(payments->filter(), "(CLIENT_ID = 18)");
    EXPECT_EQ(payments->recordCount(), 2);
    EXPECT_EQ(query->sql(), "SELECT ID FROM ORDERS WHERE CLIENT_NAME = '0'");
    EXPECT_EQ(query->recordCount(), 0);
    EXPECT_EQ(items->filter(), "(SUM = 200)");
    // Every source whose data changed counts as a master, the last one last.
    EXPECT_EQ(c.LastMaster(), "Строки");

    // Back on row 17, now named Smith, the query finds orders 2 and 3 and Платежи shows one row.
    d.clients->prior();
    EXPECT_EQ(query->sql(), "SELECT ID FROM ORDERS WHERE CLIENT_NAME = 'Smith'");
    EXPECT_EQ(query->recordCount(), 2);
    EXPECT_EQ(payments->recordCount(), 1);

    // While a source prepares nothing is propagated.
    pay->SetOnDBConnect([&](QObject*, const QString&) {
        // The callback runs inside Prepare while Preparing is on. Its move to row 18 is not
        // propagated, so Платежи keeps (CLIENT_ID = 17).
        EXPECT_TRUE(c.Preparing());
        d.clients->next();
    });
    ASSERT_TRUE(pay->Prepare());
    EXPECT_FALSE(c.Preparing());
    EXPECT_EQ(payments->filter(), "(CLIENT_ID = 17)");
    // A Prepare that stops early does not hold propagation up.
    pay->SetOnDBConnect(nullptr);
    // BDE with no database name makes Prepare return false, and Preparing is still reset
    // afterwards.
    report->SetDataTechnology(dtBDE);
    report->SetDataBaseName("");
    EXPECT_FALSE(report->Prepare());
    EXPECT_FALSE(c.Preparing());
    // Row 18 has been current since the callback's move; going back to 17 and on to 18 shows that
    // propagation works again.
    d.clients->prior();
    EXPECT_EQ(payments->filter(), "(CLIENT_ID = 17)");
    d.clients->next();
    EXPECT_EQ(payments->filter(), "(CLIENT_ID = 18)");

    // After Detach, record moves no longer reach dependents, and the report's SQL text event
    // returns false.
    c.Detach();
    d.clients->first();
    EXPECT_EQ(payments->filter(), "(CLIENT_ID = 18)");
    EXPECT_FALSE(report->OnSQLTextEvent());
}

// A query whose rows a filter link picks: each move of the master reruns it
// filtered by the master's new value, under a user filter kept on top.
TEST(Coordinator, QueryDependentTakesTheNewFilterValue)
{
    Document d;
    QTemporaryDir dir;
    TSqlDatabase db;
    db.setConnectionString("Provider=SQLite;Data Source=" + dir.filePath("t.db"));
    db.setCreateFile(true);
    db.open();
    db.execute("CREATE TABLE LINES (ID INTEGER, CLIENT_ID INTEGER, QTY INTEGER)");
    db.execute("INSERT INTO LINES VALUES (1, 17, 1), (2, 18, 1), (3, 18, 5), (4, 17, 5)");
    auto* query = new TSqlQuery(&d.owner);
    query->setDatabase(&db);
    query->setSql("SELECT ID, CLIENT_ID, QTY FROM LINES ORDER BY ID");
    TQnMetaSource* lines = addSource(d.list, "Строки", dtQuery, query);
    lines->SetSQL({"SELECT ID, CLIENT_ID, QTY FROM LINES ORDER BY ID"});
    auto& c = d.coordinator;
    addLink(c, 0, 1, "Строки", "CLIENT_ID", "Клиенты", "ID")->SIGN = "=";
    ASSERT_TRUE(c.ApplyLinks());
    // Filtering acts on the query's fetched rows, not in its SQL; rows 1 and 4 belong to client
    // 17.
    query->setFilter(c.BuildFilter("Строки"));
    query->setFiltered(true);
    query->open();
    ASSERT_EQ(query->recordCount(), 2);

    // Reads IDs by row index with valueAt, so the current record never moves.
    const auto ids = [&] {
        QList<int> out;
        for (int row = 0; row < query->recordCount(); ++row)
            out << query->valueAt(row, query->fieldByName("ID")).toInt();
        return out;
    };
    // Row 18 updates both the query's filter and the source's LinkFilter, leaving rows 2 and 3.
    d.clients->next();
    EXPECT_EQ(query->filter(), "(CLIENT_ID = 18)");
    EXPECT_EQ(lines->LinkFilter(), "(CLIENT_ID = 18)");
    EXPECT_EQ(ids(), (QList<int>{2, 3}));

    // The user filter goes after the link filter with AND and no parentheses, as the next check
    // shows; client 18 with QTY 5 leaves row 3.
    lines->SetUserFilter("QTY = 5");
    EXPECT_EQ(ids(), (QList<int>{3}));
    d.clients->prior();
    EXPECT_EQ(query->filter(), "(CLIENT_ID = 17) AND QTY = 5");
    EXPECT_EQ(ids(), (QList<int>{4}));
    // Clearing the user filter leaves the link filter in place, giving rows 1 and 4 for client 17.
    lines->SetUserFilter("");
    EXPECT_EQ(ids(), (QList<int>{1, 4}));
}

// Two sources that filter each other settle after one round.
TEST(Coordinator, CycleOfLinksPropagatesOnce)
{
    Document d;
    TMemTable* a = makeTable(&d.owner, {{"ID", TFieldType::ftInteger}, {"B_ID", TFieldType::ftInteger}},
                             {{1, 10}, {2, 20}});
    TMemTable* b = makeTable(&d.owner, {{"ID", TFieldType::ftInteger}, {"A_ID", TFieldType::ftInteger}},
                             {{10, 1}, {20, 2}});
    addSource(d.list, "A", dtTable, a);
    addSource(d.list, "B", dtTable, b);
    auto& c = d.coordinator;
    // B's ID follows A's B_ID, and A's ID follows B's A_ID, which makes a cycle.
    addLink(c, 0, 1, "B", "ID", "A", "B_ID");
    addLink(c, 0, 1, "A", "ID", "B", "A_ID");
    c.ApplyLinks();
    int changes = 0;
    QObject::connect(a, &TDataSet::contentChanged, [&] { ++changes; });
    // A's last row gives B (ID = 20). B's row 20 has A_ID 2, giving A (ID = 2), which leaves one
    // row in A. Fewer than five content changes of A show that the round ends.
    a->last();
    EXPECT_EQ(b->filter(), "(ID = 20)");
    EXPECT_EQ(a->filter(), "(ID = 2)");
    EXPECT_EQ(a->recordCount(), 1);
    EXPECT_LT(changes, 5);
}

// B follows A and C, and C follows B: a move of A has B follow, and inside
// that C follows and has B follow again. B stays following until the outer
// follow ends, and no longer.
TEST(Coordinator, ANestedFollowKeepsTheSourceFollowingUntilTheOuterOneEnds)
{
    Document d;
    TMemTable* a = makeTable(&d.owner, {{"ID", TFieldType::ftInteger}}, {{1}, {2}});
    TMemTable* b = makeTable(&d.owner, {{"ID", TFieldType::ftInteger}, {"A_ID", TFieldType::ftInteger}},
                             {{10, 1}, {20, 2}});
    TMemTable* cTable = makeTable(&d.owner, {{"ID", TFieldType::ftInteger}, {"B_ID", TFieldType::ftInteger}},
                                  {{100, 10}, {200, 20}});
    addSource(d.list, "A", dtTable, a);
    TQnMetaSource* bSource = addSource(d.list, "B", dtTable, b);
    addSource(d.list, "C", dtTable, cTable);
    auto& c = d.coordinator;
    // Links in this order: B by A, C by B, B by C, so B's filter begins with the A_ID part.
    addLink(c, 0, 1, "B", "A_ID", "A", "ID");
    addLink(c, 0, 1, "C", "B_ID", "B", "ID");
    addLink(c, 0, 1, "B", "ID", "C", "B_ID");
    ASSERT_TRUE(c.ApplyLinks());
    QList<bool> following;
    // Records IsFollowing at each content change of B, including the nested one that comes through
    // C.
    QObject::connect(b, &TDataSet::contentChanged, [&] { following << bSource->IsFollowing(); });
    a->last();
    EXPECT_TRUE(b->filter().startsWith("(A_ID = 2) AND (ID = ")) << b->filter().toStdString();
    ASSERT_GE(following.size(), 2);
    EXPECT_FALSE(following.contains(false)) << following.size();
    EXPECT_FALSE(bSource->IsFollowing());
}

TEST(Coordinator, CoordinatorIniRoundTripWithDefaults)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("coordinator.ini");
    TQnMetaCoordinator saved;
    saved.SetForcedFilter(true);
    // The first link of an empty list gets ID 0. Its text members, an apostrophe and an empty
    // DEFAULT_VALUE among them, come back as written.
    TQnFilterStruct* l = addLink(saved, 1, 0, "Отчёт", "F", "M", "VAR");
    l->NAME = "Имя";
    l->SIGN = "<>";
    l->VALUE = "it's";
    l->DEFAULT_VALUE = "";
    l->ACTIVE = false;
    l->CHECK_NULL = false;
    // A second link with its ID set to 9 by hand shows that IDs are stored, not renumbered.
    addLink(saved, 0, 2, "S", "G", "", "")->ID = 9;
    saved.SaveToFile(file, "MAIN");

    TQnMetaCoordinator loaded;
    loaded.LoadFromFile(file, "MAIN");
    EXPECT_TRUE(loaded.ForcedFilter());
    ASSERT_EQ(loaded.Links().Count(), 2);
    const TQnFilterStruct& a = *loaded.Links().GetItem(0);
    EXPECT_EQ(a.ID, 0);
    EXPECT_EQ(a.NAME, "Имя");
    EXPECT_EQ(a.TYPE_RELATION, 1);
    EXPECT_EQ(a.TYPE_VALUE, 0);
    EXPECT_EQ(a.SOURCE_NAME, "Отчёт");
    EXPECT_EQ(a.FIELD_NAME, "F");
    EXPECT_EQ(a.SIGN, "<>");
    EXPECT_EQ(a.VALUE, "it's");
    // An empty DEFAULT_VALUE that was saved reads back empty, unlike a missing key, which reads
    // "0".
    EXPECT_EQ(a.DEFAULT_VALUE, "");
    EXPECT_FALSE(a.ACTIVE);
    EXPECT_EQ(a.MASTER_SOURCE, "M");
    EXPECT_EQ(a.MASTER_FIELD, "VAR");
    EXPECT_FALSE(a.CHECK_NULL);
    EXPECT_EQ(loaded.Links().GetItem(1)->ID, 9);

    const TQnIniFile ini(file);
    const QStringList keys = ini.ReadSection("MAIN");
    // Keys come as FORCE, COUNT_FILTER, then FILTER_<index>_<member> for each link in turn, ending
    // with the last link's CHECK_NULL.
    EXPECT_EQ(keys.mid(0, 4), QStringList({"FORCE", "COUNT_FILTER", "FILTER_0_ID", "FILTER_0_NAME"}));
    EXPECT_EQ(keys.last(), "FILTER_1_CHECK_NULL");

    // Missing keys read as the defaults; an empty name becomes Связь_<ID>.
    TQnIniFile sparse(QString{});
    // Only the count, link 0's ID and link 1's empty name are written; everything else reads as
    // the defaults checked below.
    sparse.WriteInteger("MAIN", "COUNT_FILTER", 2);
    sparse.WriteInteger("MAIN", "FILTER_0_ID", 3);
    sparse.WriteString("MAIN", "FILTER_1_NAME", "");
    TQnMetaCoordinator d;
    d.LoadFromIni(&sparse, "MAIN");
    ASSERT_EQ(d.Links().Count(), 2);
    const TQnFilterStruct& x = *d.Links().GetItem(0);
    EXPECT_EQ(x.NAME, "Связь_3");
    EXPECT_EQ(x.TYPE_RELATION, 0);
    EXPECT_EQ(x.SIGN, "=");
    EXPECT_EQ(x.TYPE_VALUE, 1);
    EXPECT_EQ(x.DEFAULT_VALUE, "0");
    EXPECT_TRUE(x.ACTIVE);
    EXPECT_TRUE(x.CHECK_NULL);
    EXPECT_FALSE(d.ForcedFilter());
    // Link 1 has no ID key, so its ID reads -1 and its name Связь_-1.
    EXPECT_EQ(d.Links().GetItem(1)->ID, -1);
    EXPECT_EQ(d.Links().GetItem(1)->NAME, "Связь_-1");
}

TEST(Coordinator, EditingLinks)
{
    Document d;
    auto& c = d.coordinator;
    // SetLinkEditor is static, so the hook outlives c and is reset to nullptr below; AddLink
    // passes the new link to it.
    TQnMetaCoordinator::SetLinkEditor([](TQnMetaCoordinator&, TQnFilterStruct& link) {
        link.SOURCE_NAME = "Клиенты";
        return true;
    });
    // IDs 0 and 4 leave a gap; AddLink gives 5, one above the highest, not the count 2.
    addLink(c, 0, 1, "S", "F", "", "")->ID = 0;
    addLink(c, 0, 1, "S", "G", "", "")->ID = 4;
    TQnFilterStruct* added = c.AddLink();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ID, 5);
    EXPECT_EQ(added->NAME, "Связь_5");
    EXPECT_EQ(added->SOURCE_NAME, "Клиенты");
    // The editor set only SOURCE_NAME, so field, master and master field print empty.
    EXPECT_EQ(added->GetExpressionText(), "Клиенты. = .");
    TQnMetaCoordinator::SetLinkEditor(nullptr);
    // Without an editor AddLink adds nothing; the count is still 2 after the deletion below.
    EXPECT_EQ(c.AddLink(), nullptr);

    // added moves from index 2 to 1, while the last item cannot move down and the first cannot
    // move up.
    EXPECT_TRUE(c.MoveUp(added));
    EXPECT_EQ(c.Links().IndexOf(added), 1);
    EXPECT_FALSE(c.MoveDown(c.Links().GetItem(2)));
    EXPECT_FALSE(c.MoveUp(c.Links().GetItem(0)));

    auto ui = std::make_unique<ScriptedUiService>();
    ScriptedUiService* scripted = ui.get();
    // The confirmation question goes to the installed UI service. It answers mrNo, then mrYes, and
    // only the second answer deletes.
    installUiService(std::move(ui));
    scripted->answer(mrNo);
    EXPECT_FALSE(c.DeleteLink(added));
    scripted->answer(mrYes);
    EXPECT_TRUE(c.DeleteLink(added));
    EXPECT_EQ(c.Links().Count(), 2);
    EXPECT_EQ(scripted->lastMessage(), "Вы действительно хотите удалить связь?");

    TQnMetaSourceList empty;
    TQnMetaCoordinator lonely;
    try {
        // ApplyLinks throws when no source list was set.
        lonely.ApplyLinks();
        FAIL();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Не инициализирован список источников");
    }
    lonely.SetSourceList(&empty);
    try {
        // AddLink throws on a source list that has no sources.
        lonely.AddLink();
        FAIL();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Нет источников для связей");
    }
}

// The master-detail filter quotes the master's key by its type.
TEST(Coordinator, MasterDetailFilterQuotesTexts)
{
    QObject owner;
    TMemTable* master = makeTable(&owner, {{"CODE", TFieldType::ftString}, {"ID", TFieldType::ftInteger}},
                                  {{"D'Art", 5}, {"", QVariant()}});
    TMemTable* detail = makeTable(&owner, {{"MASTER_CODE", TFieldType::ftString}, {"MASTER_ID", TFieldType::ftInteger}},
                                  {{"D'Art", 5}, {"X", 6}});
    TQnMetaSource m;
    TQnMetaSource s;
    s.setDataSet(detail);
    m.SetDetailSource(&s);
    m.SetDetailFieldNameFrom("CODE");
    m.SetDetailFieldNameTo("MASTER_CODE");
    // setDataSet comes last and filters the detail at once; this filter has no spaces or
    // parentheses, unlike link filters.
    m.setDataSet(master);
    EXPECT_EQ(detail->filter(), "MASTER_CODE='D''Art'");
    EXPECT_EQ(detail->recordCount(), 1);
    // Changing the field names does not refilter; the next master move does, and a null ID gives
    // MASTER_ID=NULL, which matches nothing.
    m.SetDetailFieldNameFrom("ID");
    m.SetDetailFieldNameTo("MASTER_ID");
    master->next();
    EXPECT_EQ(detail->filter(), "MASTER_ID=NULL");
    EXPECT_EQ(detail->recordCount(), 0);
    master->first();
    EXPECT_EQ(detail->filter(), "MASTER_ID=5");
    // While the master inserts, the detail keeps its filter.
    master->append();
    // The master is in append state here, and the detail keeps its previous filter.
    EXPECT_EQ(detail->filter(), "MASTER_ID=5");
    master->cancel();

    // A new detail record takes the master key.
    detail->append();
    // Copies the master's current ID, 5, into the new detail record.
    m.CopyMasterKey(detail);
    EXPECT_EQ(detail->fieldByName("MASTER_ID")->asInteger(), 5);
    detail->cancel();
}

// Preparing a dependent source takes its filter from the links.
TEST(Coordinator, PrepareTakesTheLinkFilter)
{
    Document d;
    TQnCDSSession session;
    // A virtual database VDB in the session holds ORDERS with client IDs 17, 17 and 18.
    TMemTable* orders = session.AddDatabase("VDB")->AddTable("ORDERS");
    orders->fieldDefs().add("CLIENT_ID", TFieldType::ftInteger);
    orders->createDataSet();
    for (int id : {17, 17, 18})
        orders->appendRecord({id});

    TQnMetaSource* dependent = d.list.AddNew();
    dependent->SetCaption("Заказы");
    dependent->SetDataTechnology(dtCDE);
    dependent->SetDataType(dtTable);
    dependent->SetDataBaseName("VDB");
    dependent->SetCurrentCDSSession(&session);
    dependent->Tables().AddTable("", "ORDERS", "O", "", "");
    dependent->Fields().AddField("CLIENT_ID", "Клиент", "", "", "");
    addLink(d.coordinator, 0, 1, "Заказы", "CLIENT_ID", "Клиенты", "ID");
    QStringList prepared;
    // The hook records each source's name once that source is prepared.
    d.coordinator.SetOnSourceAfterPrepared([&](QObject* s) { prepared << TQnMetaCoordinator::SourceName(qobject_cast<TQnMetaSource*>(s)); });
    // Links are applied before Prepare; Prepare then takes (CLIENT_ID = 17) from them, leaving two
    // orders.
    d.coordinator.ApplyLinks();

    ASSERT_TRUE(dependent->Prepare());
    EXPECT_EQ(dependent->LinkFilter(), "(CLIENT_ID = 17)");
    EXPECT_EQ(dependent->dataSet()->recordCount(), 2);
    EXPECT_EQ(prepared, QStringList{"Заказы"});
    EXPECT_FALSE(d.coordinator.Preparing());
    // The prepared source goes on following the master, so row 18 leaves one order.
    d.clients->next();
    EXPECT_EQ(dependent->dataSet()->recordCount(), 1);
}

} // namespace
