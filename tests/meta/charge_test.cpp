#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QFileInfo>
#include <QTemporaryDir>
#include "data/cds_session.h"
#include "foundation/ini_file.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "platform/core/error.h"
#include "platform/db/alias_registry.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "platform/db/sql_query.h"
#include "platform/core/run_limit.h"
#include "platform/dataset/mem_table.h"
#include "platform/dataset/record_store.h"
#include "support/run_watchdog.h"

namespace {

// A source of rows ID, NAME, NOTE (NAME null on every tenth row).
struct Source
{
    TMemTable table;
    TQnMetaSource meta;
    explicit Source(int rows, const QString& firstName = QStringLiteral("O'Brien"))
    {
        table.fieldDefs().add("ID", TFieldType::ftInteger);
        table.fieldDefs().add("NAME", TFieldType::ftString, 40);
        table.fieldDefs().add("NOTE", TFieldType::ftString, 40);
        table.createDataSet();
        for (int i = 1; i <= rows; ++i)
            table.appendRecord({i, i == 1 ? QVariant(firstName) : i % 10 == 0 ? QVariant() : QVariant(QString("n%1").arg(i)),
                                QString("note%1").arg(i)});
        meta.SetCaption("Клиенты");
        meta.setDataSet(&table);
    }
};

struct SqliteDest
{
    QTemporaryDir dir;
    TSqlDatabase db;
    SqliteDest()
    {
        db.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("dest.db"));
        db.setCreateFile(true);
        db.open();
        db.execute("CREATE TABLE DEST (ID INTEGER PRIMARY KEY, TITLE VARCHAR(40) DEFAULT 'none', EXTRA VARCHAR(10))");
        db.execute("INSERT INTO DEST (ID, TITLE) VALUES (1000, 'old')");
        db.execute("CREATE TABLE LOG (LINE VARCHAR(100))");
    }
    QStringList rows(const QString& sql)
    {
        TSqlQuery q;
        q.setDatabase(&db);
        q.setSql(sql);
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (TField* f : q.fields())
                cells << (f->isNull() ? QStringLiteral("<null>") : f->asString());
            out << cells.join('|');
        }
        return out;
    }
};

void mapIdName(TQnDBCharge& c)
{
    c.Accordance().Add({"ID", "ID"});
    c.Accordance().Add({"NAME", "TITLE"});
    c.Accordance().Add({"NOTE", "  "});   // a blank destination is skipped
}

TQnDBCharge* sqlCharge(SqliteDest& d, Source& s)
{
    auto* c = new TQnDBCharge;
    c->SetDataTechnology(dtADO);
    c->SetADOConnection(&d.db);
    c->SetDestTableName("DEST");
    c->SetMetaSource(&s.meta);
    mapIdName(*c);
    return c;
}

} // namespace

TEST(ChargeIni, RoundTripAndDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("charges.ini");
    TQnMetaSourceList sources;
    auto* src = sources.AddNew();
    src->SetCaption("Клиенты");
    {
        TQnDBChargeList list;
        list.SetMetaSourceList(&sources);
        auto* c = new TQnDBCharge;
        c->SetComponentCaption("Копия клиентов");
        c->SetMetaSource(src);
        c->SetDataTechnology(dtCDE);
        c->SetAutoClear(true);
        c->SetEnabled(false);
        c->SetOnlySQL(true);
        c->SetYoke("Ночь");
        c->SetDBAlias("DB");
        c->SetDestTableName("T");
        c->SetConnectionString("Provider=SQLite;Data Source=x.db");
        c->SQLBefore() = QStringList{"DELETE FROM A;", "DELETE FROM B"};
        c->SQLNext() = QStringList{"INSERT INTO L VALUES ('[NAME]')"};
        c->Accordance().Add({"ID", "CODE"});
        c->Accordance().Add({"NAME", ""});
        list.AddCharge(c);
        list.AddCharge(new TQnDBCharge);
        list.SaveToFile(path, "MAIN");
    }
    TQnDBChargeList list;
    list.SetMetaSourceList(&sources);
    list.LoadFromFile(path, "MAIN");
    ASSERT_EQ(list.Count(), 2);
    TQnDBCharge* c = list.GetItem(0);
    EXPECT_EQ(c->ComponentCaption(), "Копия клиентов");
    EXPECT_EQ(c->MetaSource(), src);
    EXPECT_EQ(c->DataTechnology(), dtCDE);
    EXPECT_TRUE(c->AutoClear());
    EXPECT_FALSE(c->Enabled());
    EXPECT_TRUE(c->OnlySQL());
    EXPECT_EQ(c->Yoke(), "Ночь");
    EXPECT_EQ(c->DBAlias(), "DB");
    EXPECT_EQ(c->DestTableName(), "T");
    EXPECT_EQ(c->ConnectionString(), "Provider=SQLite;Data Source=x.db");
    EXPECT_EQ(c->SQLBefore(), (QStringList{"DELETE FROM A;", "DELETE FROM B"}));
    EXPECT_EQ(c->SQLNext(), QStringList{"INSERT INTO L VALUES ('[NAME]')"});
    ASSERT_EQ(c->Accordance().Count(), 2);
    EXPECT_EQ(c->Accordance().Items(0).DestField, "CODE");
    EXPECT_EQ(c->Accordance().Items(1).SourceField, "NAME");
    EXPECT_EQ(list.Groups(), (QStringList{"Группа передач", "Ночь"}));

    // A section holding only a caption reads every default; an unknown or
    // lower-case technology is the custom one.
    TQnIniFile ini(dir.filePath("bare.ini"));
    ini.WriteString("S", "CAPTION", "x");
    ini.WriteString("S", "TECHNOLOGY", "bde_type");
    TQnDBCharge bare;
    bare.LoadFromIni(&ini, "S");
    EXPECT_EQ(bare.DataTechnology(), dtCustom);
    EXPECT_TRUE(bare.Enabled());
    EXPECT_FALSE(bare.AutoClear());
    EXPECT_FALSE(bare.OnlySQL());
    EXPECT_EQ(bare.Yoke(), "Группа передач");
    EXPECT_EQ(bare.Accordance().Count(), 0);
    EXPECT_TRUE(bare.SourceName().isEmpty());
}

TEST(ChargeRun, IntoSqliteWithMapAndAutoClear)
{
    SqliteDest d;
    Source s(25);
    std::unique_ptr<TQnDBCharge> c(sqlCharge(d, s));
    c->SetAutoClear(true);
    c->SQLBefore() = QStringList{"INSERT INTO LOG VALUES ('before')"};
    c->SQLAfter() = QStringList{"INSERT INTO LOG VALUES ('after');", "INSERT INTO LOG VALUES ('after2')"};
    EXPECT_TRUE(c->Run());
    const QStringList rows = d.rows("SELECT ID, TITLE, EXTRA FROM DEST ORDER BY ID");
    ASSERT_EQ(rows.size(), 25);   // the old row was cleared
    EXPECT_EQ(rows[0], "1|O'Brien|<null>");
    EXPECT_EQ(rows[9], "10|none|<null>");   // a null source value leaves the default
    EXPECT_EQ(d.rows("SELECT LINE FROM LOG"), (QStringList{"before", "after", "after2"}));
    EXPECT_FALSE(s.table.controlsDisabled());
}

// A destination's SQLite file that is not there is made only by a run that
// makes its table in it (appending through an alias); a look at its tables,
// a run over a connection string and a run of statements only fail and
// leave no empty file behind.
TEST(ChargeRun, OnlyARunThatMakesItsTableMakesTheDatabaseFile)
{
    const struct
    {
        const char* what;
        TDataTechnology technology;
        bool onlySQL;
        bool tableList;
        bool made;
    } cases[] = {
        {"appending through an alias", dtBDE, false, false, true},
        {"the table list of an alias", dtBDE, false, true, false},
        {"statements only through an alias", dtBDE, true, false, false},
        {"appending over a connection string", dtADO, false, false, false},
        {"the table list of a connection string", dtADO, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath("new.db");
        TAliasRegistry registry(dir.filePath("aliases.ini"));
        registry.setParams("NEWBASE", {"TYPE=SQLITE", "DATABASE NAME=" + file});
        TSqlSession session("Own", &registry);
        Source s(3);
        TQnDBCharge charge;
        charge.SetDataTechnology(c.technology);
        charge.SetBDESession(&session);
        charge.SetDBAlias(c.technology == dtBDE ? "NEWBASE" : "CUSTOM");
        charge.SetConnectionString("Provider=SQLite;Data Source=" + file);
        charge.SetDestTableName("DEST");
        charge.SetOnlySQL(c.onlySQL);
        charge.SetMetaSource(&s.meta);
        charge.Accordance().Add({"ID", "ID"});
        charge.Accordance().Add({"NAME", "NAME"});
        if (c.made) {
            EXPECT_TRUE(charge.Run());
            session.close();
            TSqlDatabase check;
            check.setConnectionString("Provider=SQLite;Data Source=" + file);
            check.open();
            EXPECT_EQ(check.tableNames(), QStringList{"DEST"});
            continue;
        }
        if (c.tableList) {
            EXPECT_THROW(charge.FillTableList(), EQnError);
        } else {
            EXPECT_THROW(charge.Run(), EQnError);
        }
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

TEST(ChargeRun, IntoVirtualTableWithMap)
{
    TQnCDSSession session;
    TQnCDSDatabase* db = session.AddDatabase("DB");
    TMemTable* t = db->AddTable("DEST");
    t->fieldDefs().add("ID", TFieldType::ftInteger);
    t->fieldDefs().add("TITLE", TFieldType::ftString, 40);
    t->createDataSet();
    t->appendRecord({1000, "old"});
    Source s(12);
    for (bool autoClear : {false, true}) {
        TQnDBCharge c;
        c.SetCDSSession(&session);
        c.SetDataTechnology(dtCDE);
        c.SetDBAlias("DB");
        c.SetDestTableName("dest");
        c.SetMetaSource(&s.meta);
        c.SetAutoClear(autoClear);
        mapIdName(c);
        EXPECT_TRUE(c.Run());
        EXPECT_EQ(t->recordCount(), autoClear ? 12 : 13);
    }
    t->first();
    EXPECT_EQ(t->fieldByName("TITLE")->asString(), "O'Brien");
    // A table the database lacks is made with the source's structure.
    TQnDBCharge c;
    c.SetCDSSession(&session);
    c.SetDataTechnology(dtCDE);
    c.SetDBAlias("DB");
    c.SetDestTableName("NEW");
    c.SetMetaSource(&s.meta);
    c.Accordance().Add({"NOTE", "NOTE"});
    c.Run();
    ASSERT_TRUE(db->TableExists("NEW"));
    EXPECT_EQ(db->FindTable("NEW")->recordCount(), 12);
}

TEST(ChargeRun, FailureOrStopLeavesDestinationUntouched)
{
    SqliteDest d;
    d.db.execute("CREATE TRIGGER NO7 BEFORE INSERT ON DEST WHEN NEW.ID = 7 BEGIN SELECT RAISE(ABORT, 'no 7'); END");
    Source s(600);
    const QStringList before = d.rows("SELECT * FROM DEST");
    {
        std::unique_ptr<TQnDBCharge> c(sqlCharge(d, s));
        c->SetAutoClear(true);
        c->SQLNext() = QStringList{"INSERT INTO LOG VALUES ('[ID]')"};
        EXPECT_THROW(c->Run(), EQnError);
        EXPECT_EQ(d.rows("SELECT * FROM DEST"), before);
        EXPECT_TRUE(d.rows("SELECT * FROM LOG").isEmpty());
        EXPECT_FALSE(s.table.controlsDisabled());
        EXPECT_FALSE(TQnDBCharge::AnyRunning());
    }
    {
        // A destination field that does not exist stops the run before the SQL before.
        std::unique_ptr<TQnDBCharge> c(sqlCharge(d, s));
        c->Accordance().Add({"NOTE", "MISSING"});
        c->SQLBefore() = QStringList{"INSERT INTO LOG VALUES ('before')"};
        EXPECT_THROW(c->Run(), EQnError);
        EXPECT_TRUE(d.rows("SELECT * FROM LOG").isEmpty());
    }
    d.db.execute("DROP TRIGGER NO7");
    {
        // The stop button, pressed through the progress handler, cancels the copy.
        std::unique_ptr<TQnDBCharge> c(sqlCharge(d, s));
        c->SetAutoClear(true);
        int calls = 0;
        c->SetOnShowProgress([&](QObject* sender, int current, int, const QString&) {
            ++calls;
            if (current > 300)
                static_cast<TQnDBCharge*>(sender)->Stop();
        });
        EXPECT_FALSE(c->Run());
        EXPECT_GT(calls, 2);
        EXPECT_EQ(d.rows("SELECT * FROM DEST"), before);
    }
    {
        TQnCDSSession session;
        TMemTable* t = session.AddDatabase("DB")->AddTable("DEST");
        t->fieldDefs().add("ID", TFieldType::ftInteger);
        t->createDataSet();
        t->appendRecord({1});
        TQnDBCharge c;
        c.SetCDSSession(&session);
        c.SetDataTechnology(dtCDE);
        c.SetDBAlias("DB");
        c.SetDestTableName("DEST");
        c.SetMetaSource(&s.meta);
        c.SetAutoClear(true);
        c.Accordance().Add({"ID", "ID"});
        c.SetOnShowProgress([&](QObject*, int current, int, const QString&) {
            if (current > 300)
                c.Stop();
        });
        EXPECT_FALSE(c.Run());
        EXPECT_EQ(t->recordCount(), 1);
        c.Accordance().Add({"ID", "NOPE"});
        c.SetOnShowProgress({});
        EXPECT_THROW(c.Run(), EQnError);
        EXPECT_EQ(t->recordCount(), 1);
        // A value the destination column cannot take fails before the clearing.
        TQnDBCharge bad;
        bad.SetCDSSession(&session);
        bad.SetDataTechnology(dtCDE);
        bad.SetDBAlias("DB");
        bad.SetDestTableName("DEST");
        bad.SetMetaSource(&s.meta);
        bad.SetAutoClear(true);
        bad.Accordance().Add({"NOTE", "ID"});   // "note1" is no integer
        EXPECT_THROW(bad.Run(), EQnError);
        EXPECT_EQ(t->recordCount(), 1);
    }
}

// The statements before, the rows with their per-record statements and the
// statements after are one transaction: a failure or a stop at any of them
// leaves the destination and every table the statements touched as they
// were; a run that goes through keeps all of it.
TEST(ChargeRun, TheStatementsAndRowsOfARunAreOneTransaction)
{
    SqliteDest d;
    d.db.execute("INSERT INTO LOG VALUES ('journal')");
    d.db.execute("CREATE TRIGGER NO700 BEFORE INSERT ON DEST WHEN NEW.ID = 700 BEGIN SELECT RAISE(ABORT, 'no 700'); END");
    d.db.execute("CREATE TRIGGER LOG9 BEFORE INSERT ON LOG WHEN NEW.LINE = '9' BEGIN SELECT RAISE(ABORT, 'no 9'); END");
    Source s(20);
    const QStringList dest = d.rows("SELECT * FROM DEST"), log = d.rows("SELECT * FROM LOG");
    const QString endless = "INSERT INTO LOG SELECT count(*) FROM "
                            "(WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r)";
    enum End { Fails, Stops, TimesOut };
    const struct
    {
        const char* what;
        QStringList next, after;
        int lastId;   // the source's last ID (700 meets the trigger on DEST)
        End end;
    } cases[] = {
        {"the rows", {}, {}, 700, Fails},
        {"a per-record statement", {"INSERT INTO LOG VALUES ('[ID]')"}, {}, 20, Fails},
        {"the statements after", {}, {"INSERT INTO NOWHERE VALUES (1)"}, 20, Fails},
        {"a stop in the statements after", {}, {endless}, 20, Stops},
        {"the time limit in the statements after", {}, {endless}, 20, TimesOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.table.last();
        s.table.edit();
        s.table.fieldByName("ID")->setAsInteger(c.lastId);
        s.table.post();
        std::unique_ptr<TQnDBCharge> charge(sqlCharge(d, s));
        charge->SQLBefore() = QStringList{"DELETE FROM LOG WHERE LINE = 'journal'"};
        charge->SQLNext() = c.next;
        charge->SQLAfter() = c.after;
        int afterReports = 0;
        // A stop that fails to end the statement fails the case at the limit;
        // a limit that fails, at the watchdog's stop.
        const vesk::test::RunWatchdog watchdog;
        charge->SetOnShowProgress([&](QObject* sender, int, int, const QString& text) {
            // Reported again while the statement after runs.
            if ((c.end == Stops && text.contains("после вставки") && ++afterReports == 3)
                || (c.end == TimesOut && watchdog.ranOut()))
                static_cast<TQnDBCharge*>(sender)->Stop();
        });
        charge->SetTimeLimit(c.end == TimesOut ? 300 : vesk::test::kStopCaseLimitMs);
        if (c.end == Stops)
            EXPECT_FALSE(charge->Run());
        else
            EXPECT_THROW(charge->Run(), EQnError);
        EXPECT_EQ(d.rows("SELECT * FROM DEST"), dest);
        EXPECT_EQ(d.rows("SELECT * FROM LOG"), log);
        EXPECT_FALSE(d.db.serverInTransaction());
        EXPECT_FALSE(TQnDBCharge::AnyRunning());
    }
    // Gone through, the run keeps what each of its statements did.
    std::unique_ptr<TQnDBCharge> charge(sqlCharge(d, s));
    charge->SQLBefore() = QStringList{"DELETE FROM LOG WHERE LINE = 'journal'"};
    charge->SQLAfter() = QStringList{"INSERT INTO LOG VALUES ('done')"};
    EXPECT_TRUE(charge->Run());
    EXPECT_EQ(d.rows("SELECT count(*) FROM DEST"), QStringList{"21"});
    EXPECT_EQ(d.rows("SELECT * FROM LOG"), QStringList{"done"});
}

// A transfer into a connection that holds a transaction of its own (a BEGIN
// of the document's) is a part of it: undone alone when it fails, and
// committed with it, never by itself.
TEST(ChargeRun, InsideAnOpenTransactionARunIsAPartOfIt)
{
    SqliteDest d;
    Source s(20);
    d.db.execute("BEGIN");
    d.db.execute("INSERT INTO LOG VALUES ('outer')");
    {
        std::unique_ptr<TQnDBCharge> charge(sqlCharge(d, s));
        charge->SQLBefore() = QStringList{"DELETE FROM LOG"};
        charge->SQLAfter() = QStringList{"INSERT INTO NOWHERE VALUES (1)"};
        EXPECT_THROW(charge->Run(), EQnError);
    }
    EXPECT_EQ(d.rows("SELECT * FROM LOG"), QStringList{"outer"});
    EXPECT_EQ(d.rows("SELECT count(*) FROM DEST"), QStringList{"1"});
    std::unique_ptr<TQnDBCharge> charge(sqlCharge(d, s));
    EXPECT_TRUE(charge->Run());
    EXPECT_EQ(d.rows("SELECT count(*) FROM DEST"), QStringList{"21"});
    ASSERT_TRUE(d.db.serverInTransaction());
    d.db.execute("ROLLBACK");
    EXPECT_EQ(d.rows("SELECT count(*) FROM DEST"), QStringList{"1"});
    EXPECT_TRUE(d.rows("SELECT * FROM LOG").isEmpty());
}

// A source read on the connection the run writes on is read whole first: it
// never meets the rows the run adds to the table it reads.
TEST(ChargeRun, ASourceOnTheDestinationsConnectionIsReadBeforeTheWrites)
{
    SqliteDest d;
    d.db.execute("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 2500) "
                 "INSERT INTO DEST (ID, TITLE) SELECT n + 2000, 'row' FROM r");
    TSqlQuery rows;
    rows.setDatabase(&d.db);
    rows.setSql("SELECT ID + 100000 AS ID, TITLE AS NAME FROM DEST");
    TQnMetaSource meta;
    meta.SetCaption("Строки");
    meta.setDataSet(&rows);
    rows.open();
    auto* charge = new TQnDBCharge;
    std::unique_ptr<TQnDBCharge> owned(charge);
    charge->SetDataTechnology(dtADO);
    charge->SetADOConnection(&d.db);
    charge->SetDestTableName("DEST");
    charge->SetMetaSource(&meta);
    charge->Accordance().Add({"ID", "ID"});
    charge->Accordance().Add({"NAME", "TITLE"});
    // Rows read as they are written would go on for ever: the limit ends that.
    charge->SetTimeLimit(5000);
    EXPECT_TRUE(charge->Run());
    EXPECT_EQ(d.rows("SELECT count(*) FROM DEST"), QStringList{"5002"});
}

// A statement of the run that never ends (here the per-record one, after the
// clearing) ends at the run's time limit, an error, or at a stop, a run that
// did nothing: either way the destination is as it was and the run is over.
TEST(ChargeRun, AStatementThatNeverEndsEndsAtTheTimeLimitOrAStop)
{
    SqliteDest d;
    Source s(50);
    const QStringList before = d.rows("SELECT * FROM DEST");
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "time limit");
        std::unique_ptr<TQnDBCharge> c(sqlCharge(d, s));
        c->SetComponentCaption("Копия");
        c->SetAutoClear(true);
        c->SQLNext() = QStringList{"INSERT INTO LOG SELECT count(*) FROM "
                                   "(WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r)"};
        int asked = 0;
        // The stop is bounded by a time limit, the time limit by a stop.
        const vesk::test::RunWatchdog watchdog;
        c->SetOnShowProgress([&](QObject* sender, int, int, const QString&) {
            // The first reports come before the statement; later ones while it runs.
            if (stop ? ++asked == 4 : watchdog.ranOut())
                static_cast<TQnDBCharge*>(sender)->Stop();
        });
        c->SetTimeLimit(stop ? vesk::test::kStopCaseLimitMs : 300);
        try {
            ASSERT_FALSE(c->Run()) << "the run ended by itself";
            ASSERT_TRUE(stop) << "the run outlived its time limit: stopped by the test";
            EXPECT_GE(asked, 4);
        } catch (const ERunStopped& e) {
            ASSERT_FALSE(stop) << "the stop did not end the run: " << qPrintable(e.message());
            EXPECT_EQ(e.message(), "Превышено время выполнения передачи «Копия» группы «Группа передач»");
        }
        EXPECT_EQ(d.rows("SELECT * FROM DEST"), before);
        EXPECT_TRUE(d.rows("SELECT * FROM LOG").isEmpty());
        EXPECT_FALSE(s.table.controlsDisabled());
        EXPECT_FALSE(TQnDBCharge::AnyRunning());
        EXPECT_FALSE(d.db.inTransaction());
    }
}

// Every field type reaches an SQLite table with the storage class and text
// that a plain parameterised insert of the field's value gives it.
TEST(ChargeRun, IntoSqliteKeepsEachTypesStoredForm)
{
    const std::vector<std::pair<TFieldType, QVariant>> cases = {
        {TFieldType::ftInteger, -42},
        {TFieldType::ftLargeint, QVariant::fromValue<qint64>(9007199254740993LL)},
        {TFieldType::ftBoolean, true},
        {TFieldType::ftFloat, 2.5},
        {TFieldType::ftCurrency, 1234.56},
        {TFieldType::ftDate, QDate(2024, 2, 29)},
        {TFieldType::ftTime, QTime(7, 5, 3, 40)},
        {TFieldType::ftDateTime, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 7), Qt::UTC)},
        {TFieldType::ftDateTime, QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::UTC)},
        {TFieldType::ftString, QStringLiteral("Д'Артаньян; ёж")},
        {TFieldType::ftString, QString("")},
        {TFieldType::ftMemo, QStringLiteral("строка 1\r\nстрока 2")},
        {TFieldType::ftBlob, QByteArray("\0\x01\xff", 3)},
    };
    TMemTable src;
    QStringList cols;
    for (size_t i = 0; i < cases.size(); ++i) {
        src.fieldDefs().add(QString("C%1").arg(i), cases[i].first, cases[i].first == TFieldType::ftString ? 40 : 0);
        cols << QString("C%1").arg(i);
    }
    src.createDataSet();
    QVariantList values;
    for (const auto& c : cases)
        values << c.second;
    src.appendRecord(values);
    src.appendRecord(QVariantList(int(cases.size())));   // all null
    TQnMetaSource meta;
    meta.setDataSet(&src);

    SqliteDest d;
    d.db.execute("CREATE TABLE T (" + cols.join(", ") + ")");
    d.db.execute("CREATE TABLE REF (" + cols.join(", ") + ")");
    TQnDBCharge c;
    c.SetDataTechnology(dtADO);
    c.SetADOConnection(&d.db);
    c.SetDestTableName("T");
    c.SetMetaSource(&meta);
    for (const QString& name : cols)
        c.Accordance().Add({name, name});
    ASSERT_TRUE(c.Run());

    QSqlQuery ref(d.db.qtDatabase());
    ref.prepare("INSERT INTO REF VALUES (" + QStringList(cols.size(), "?").join(',') + ")");
    for (src.first(); !src.eof(); src.next()) {
        for (int i = 0; i < cols.size(); ++i)
            ref.bindValue(i, src.field(i)->value());
        ASSERT_TRUE(ref.exec());
    }
    for (const QString& name : cols) {
        const QString sql = "SELECT typeof(%1) || ':' || quote(%1) FROM %2 ORDER BY rowid";
        EXPECT_EQ(d.rows(sql.arg(name, "T")).join('|').toStdString(),
                  d.rows(sql.arg(name, "REF")).join('|').toStdString())
            << name.toStdString();
    }
}

TEST(ChargeRun, PerRecordSqlQuotesValues)
{
    SqliteDest d;
    Source s(10, "x'); DROP TABLE DEST; --");
    std::unique_ptr<TQnDBCharge> c(sqlCharge(d, s));
    c->SetOnlySQL(true);
    c->SQLNext() = QStringList{"INSERT INTO LOG", "VALUES ('[id]:[NAME]')"};
    EXPECT_TRUE(c->Run());
    const QStringList log = d.rows("SELECT LINE FROM LOG ORDER BY rowid");
    ASSERT_EQ(log.size(), 10);
    EXPECT_EQ(log[0], "1:x'); DROP TABLE DEST; --");
    EXPECT_EQ(log[9], "10:NULL");
    EXPECT_EQ(d.rows("SELECT ID FROM DEST"), QStringList{"1000"});   // nothing appended
}

// With OnlySQL the per-record statements fill the destination, emptied
// first when AutoClear is set, in a database and in a virtual table alike.
TEST(ChargeRun, OnlySqlWithAutoClearEmptiesTheDestinationFirst)
{
    SqliteDest d;
    Source s(3);
    std::unique_ptr<TQnDBCharge> c(sqlCharge(d, s));
    c->SetOnlySQL(true);
    c->SetAutoClear(true);
    c->SQLNext() = QStringList{"INSERT INTO DEST (ID, TITLE) VALUES ([ID], '[NOTE]')"};
    EXPECT_TRUE(c->Run());
    EXPECT_EQ(d.rows("SELECT ID, TITLE FROM DEST ORDER BY ID"), (QStringList{"1|note1", "2|note2", "3|note3"}));

    TQnCDSSession session;
    TMemTable* t = session.AddDatabase("DB")->AddTable("DEST");
    t->fieldDefs().add("ID", TFieldType::ftInteger);
    t->createDataSet();
    t->appendRecord({1000});
    TQnDBCharge v;
    v.SetCDSSession(&session);
    v.SetDataTechnology(dtCDE);
    v.SetDBAlias("DB");
    v.SetDestTableName("DEST");
    v.SetMetaSource(&s.meta);
    v.SetOnlySQL(true);
    v.SetAutoClear(true);
    EXPECT_TRUE(v.Run());
    EXPECT_TRUE(t->isEmpty());
}

TEST(ChargeList, GroupsRunsAndStop)
{
    TQnCDSSession session;
    TQnCDSDatabase* db = session.AddDatabase("DB");
    Source s(300);
    TQnDBChargeList list;
    list.SetCDSSession(&session);
    struct Row { const char* name; const char* group; bool enabled; };
    const Row rows[] = {{"T1", "A", true}, {"T2", "A", false}, {"T3", "a", true}, {"T4", "A", true}};
    for (const Row& r : rows) {
        auto* c = new TQnDBCharge;
        c->SetComponentCaption(r.name);
        c->SetCDSSession(&session);
        c->SetDataTechnology(dtCDE);
        c->SetDBAlias("DB");
        c->SetDestTableName(r.name);
        c->SetMetaSource(&s.meta);
        c->SetYoke(r.group);
        c->SetEnabled(r.enabled);
        c->Accordance().Add({"ID", "ID"});
        list.AddCharge(c);
    }
    EXPECT_EQ(list.Groups(), QStringList{"A"});   // one line for "A" and "a"
    EXPECT_TRUE(list.RunGroup(""));
    EXPECT_EQ(db->GetTableCount(), 0);            // no name runs nothing
    EXPECT_TRUE(list.RunGroup("A"));
    QStringList made;
    db->GetTableNames(&made);
    EXPECT_EQ(made, (QStringList{"T1", "T4"}));

    // A stop ends the whole group.
    db->ClearTables();
    list.SetOnShowProgress([](QObject* sender, int current, int, const QString&) {
        if (current > 100)
            static_cast<TQnDBCharge*>(sender)->Stop();
    });
    EXPECT_FALSE(list.RunGroup("A"));
    EXPECT_EQ(db->GetTableCount(), 0);
    EXPECT_EQ(list.StopText(), "Передача «T1» группы «A» прервана: её приёмник остался как был");
    EXPECT_FALSE(list.ChangedDocument());

    // A stop asked as a transfer's rows go in (the views over its table
    // reading them) comes too late for it and ends the group before the next.
    struct StopOnChange : TRecordStoreListener
    {
        TQnDBCharge* charge = nullptr;
        void storeChanged() override { charge->Stop(); }
        void storeOwnerDestroyed() override {}
        void storeRetired() override {}
    } stopper;
    stopper.charge = list.GetItem(0);
    TMemTable* first = db->AddTable("T1");
    first->fieldDefs().add("ID", TFieldType::ftInteger);
    first->createDataSet();
    first->store()->attach(&stopper);
    list.SetOnShowProgress({});
    EXPECT_FALSE(list.RunGroup("A"));
    first->store()->detach(&stopper);
    EXPECT_EQ(list.StopText(), "Группа передач «A» прервана перед передачей «T4»");
    EXPECT_EQ(first->store()->rowCount(), 300);
    EXPECT_FALSE(db->TableExists("T4"));
    EXPECT_TRUE(list.ChangedDocument());

    // A run started while another runs is refused.
    QString refused;
    list.SetOnShowProgress([&](QObject*, int, int, const QString&) {
        try {
            list.GetItem(2)->Run();
        } catch (const EQnError& e) {
            refused = e.message();
        }
    });
    EXPECT_TRUE(list.GetItem(0)->Run());
    EXPECT_EQ(refused, "Передача уже выполняется");
}

TEST(ChargeList, NewNamesAndGroupRenames)
{
    TQnMetaSourceList sources;
    TQnDBChargeList list;
    list.SetMetaSourceList(&sources);
    TQnDBCharge orphan;
    EXPECT_THROW(list.NewCharge(&orphan), EQnError);
    sources.AddNew();
    std::function<void(TQnDBCharge&)> edit = [](TQnDBCharge&) {};
    TQnDBCharge::SetEditor([&](TQnDBCharge& copy) { edit(copy); return true; });
    for (const char* caption : {"Передача_1", "Передача_3"}) {
        auto* c = new TQnDBCharge;
        c->SetComponentCaption(caption);
        c->SetYoke("A");
        list.AddCharge(c);
    }
    auto* fresh = new TQnDBCharge;
    ASSERT_TRUE(list.NewCharge(fresh));
    EXPECT_EQ(fresh->ComponentCaption(), "Передача_4");
    EXPECT_EQ(fresh->MetaSource(), sources.GetItem(0));

    // One of two transfers of "A" moves to "B": both lines stay.
    edit = [](TQnDBCharge& c) { c.SetYoke("B"); };
    list.SetOnGroupRemoved({});
    fresh->SetYoke("A");
    ASSERT_TRUE(list.EditCharge(list.GetItem(0)));
    EXPECT_TRUE(list.GroupExists("A"));
    EXPECT_TRUE(list.GroupExists("B"));
    // The last transfer of a group moves: the old line goes.
    edit = [](TQnDBCharge& c) { c.SetYoke("C"); };
    ASSERT_TRUE(list.EditCharge(list.GetItem(0)));
    EXPECT_FALSE(list.GroupExists("B"));
    EXPECT_TRUE(list.GroupExists("C"));
    TQnDBCharge::SetEditor({});
}
