/*
 * Tests several parts of the database setup: turning connection strings into connection
 * parameters, the parse and write round trip of TConnectionString, and the masking of passwords in
 * database errors. It also tests the alias registry, which keeps named connection settings in a
 * CP1251 file. The registry is saved, loaded again from the same file and queried by names in
 * other letter cases, so save, load and lookup are checked together. Malformed lines and a missing
 * file are checked as well.
 */
#include "platform/db/alias_registry.h"
#include "platform/db/connection_string.h"
#include "platform/db/db_error.h"
#include "platform/text/cp1251.h"
#include "support/test_support.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ConnectionString, MapsProvidersAndKeys)
{
    // Each case gives a connection string and the parameters expected from it. Port -1 and empty
    // texts stand where the string sets nothing.
    struct Case
    {
        const char* text;
        TDbKind kind;
        const char* database;
        const char* host;
        int port;
        const char* user;
        const char* password;
    };
    // Keys match whatever their case and the spaces around them. A port can follow the host after
    // ':' or ','. A provider that is not recognised gives Unknown, yet host and database are still
    // filled in. A Driver string is kept whole as the database, while a DSN gives just its name. A
    // quoted value keeps its ';', and a doubled quote inside quotes reads as one quote.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=/tmp/a.db", TDbKind::SQLite, "/tmp/a.db", "", -1, "", ""},
        {"Data Source=c:\\x.sqlite", TDbKind::SQLite, "c:\\x.sqlite", "", -1, "", ""},
        {"Provider=PostgreSQL;Data Source=db.local;Port=5433;Initial Catalog=shop;User ID=bob;Password=p;q",
         TDbKind::PostgreSQL, "shop", "db.local", 5433, "bob", "p"},
        {" provider = postgresql ; server=h:6000 ; database=d ; uid=u ; pwd='a;b' ", TDbKind::PostgreSQL, "d", "h",
         6000, "u", "a;b"},
        {"Provider=PostgreSQL OLE DB Provider.1;Data Source=h,7000;Location=x", TDbKind::PostgreSQL, "x", "h", 7000,
         "", ""},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\a.mdb", TDbKind::Unknown, "", "c:\\a.mdb", -1, "", ""},
        {"Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=x", TDbKind::Unknown, "x", "srv", -1, "", ""},
        {"Driver={SQLite3 ODBC Driver};Database=/tmp/o.db", TDbKind::ODBC,
         "Driver={SQLite3 ODBC Driver};Database=/tmp/o.db", "", -1, "", ""},
        {"Provider=MSDASQL;DSN=sales;UID=me;PWD=x", TDbKind::ODBC, "sales", "", -1, "me", "x"},
        {"Provider=SQLite;Data Source=\"a \"\"q\"\" b.db\"", TDbKind::SQLite, "a \"q\" b.db", "", -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The third case's stray q after Password=p is a separate item, so the password is just p.
        const TConnectionParams p = paramsFromConnectionString(QString::fromUtf8(c.text));
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.database, QString::fromUtf8(c.database));
        EXPECT_EQ(p.host, QString::fromUtf8(c.host));
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.user, QString::fromUtf8(c.user));
        EXPECT_EQ(p.password, QString::fromUtf8(c.password));
    }
}

TEST(ConnectionString, RoundTripsThroughText)
{
    const auto cs = TConnectionString::parse(QStringLiteral("A=1;B=\"x;y\";C= z "));
    // Lookup ignores case, so b finds B, and the quoted value comes back without its quotes.
    EXPECT_EQ(cs.value(QStringLiteral("b")), QStringLiteral("x;y"));
    const auto again = TConnectionString::parse(cs.toString());
    // toString must quote x;y again, or the parse would split it into two items.
    EXPECT_EQ(again.items(), cs.items());
}

// Values that start with a brace: one whose first closing brace ends it is
// written braced (as a driver's name is), any other quoted, and each reads
// back as the same items.
TEST(ConnectionString, BracedValuesRoundTrip)
{
    const struct
    {
        const char* text;
        const char* written;
    } cases[] = {
        {"DatSu={;xce=a}be=", "DatSu={;xce=a}"},
        {"K=\"{a}b\"", "K=\"{a}b\""},
        {"K={open", "K=\"{open\""},
        {"Driver={SQLite3 ODBC Driver};Database=x", "Driver={SQLite3 ODBC Driver};Database=x"},
    };
    // Each case checks both the written text and that reading it back gives the same items. In the
    // first case the text after the closing brace is not kept in the written form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto cs = TConnectionString::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(cs.toString(), QString::fromUtf8(c.written));
        EXPECT_EQ(TConnectionString::parse(cs.toString()).items(), cs.items());
    }
}

// A value written by quotedConnectionValue is read back whole, whatever it
// holds; one that needs nothing stays as it is. The items of a text, as
// written, give the text again.
TEST(ConnectionString, AQuotedValueIsReadBackWhole)
{
    // Each value holds something the parser treats specially: a semicolon, an equals sign, quotes
    // of either kind, a leading or trailing space, or a brace. One needs no quoting, and one is
    // empty.
    const char* const values[] = {"/home/u/dir;semi/a.db", "/x/a=b/a.db", "/x/it's/a.db", "/x/say \"hi\"/a.db",
                                  "/x/'both\"/a.db", " lead", "trail ", "{braced}", "/x/plain/a.db", ""};
    for (const char* v : values) {
        const QString value = QString::fromUtf8(v);
        SCOPED_TRACE(v);
        // The value sits between two other items, so a value that took in or leaked a ';' would
        // change the item count of 3.
        const QString text = QStringLiteral("Provider=SQLite;Data Source=") + quotedConnectionValue(value)
                           + QStringLiteral(";Mode=ro");
        const TConnectionString cs = TConnectionString::parse(text);
        ASSERT_EQ(cs.items().size(), 3);
        EXPECT_EQ(cs.value(QStringLiteral("Data Source")), value);
        EXPECT_EQ(cs.value(QStringLiteral("Mode")), QStringLiteral("ro"));
        // splitConnectionItems keeps each item's raw text, quotes and spaces included, so joining
        // the items with ';' gives the input back unchanged.
        EXPECT_EQ(splitConnectionItems(text).join(QLatin1Char(';')), text);
    }
    EXPECT_EQ(quotedConnectionValue(QStringLiteral("/x/plain/a.db")), QStringLiteral("/x/plain/a.db"));
    // An empty item between two semicolons is kept as an empty string, and the space after a
    // quoted value stays part of its item.
    EXPECT_EQ(splitConnectionItems(QStringLiteral("A=1;B=\"x;y\" ;;C")),
              (QStringList{QStringLiteral("A=1"), QStringLiteral("B=\"x;y\" "), QString(), QStringLiteral("C")}));
}

TEST(DbError, MasksPasswordsEverywhere)
{
    TDbResult r;
    // The password appears in both texts under two spellings of the key, Password and pwd; neither
    // the message nor the stored result may keep it.
    r.message = QStringLiteral("Не удалось подключиться: Password=abc");
    r.nativeMessage = QStringLiteral("pwd=abc rejected");
    r.sql = QStringLiteral("x");
    const EDatabaseError e(r);
    EXPECT_FALSE(e.message().contains(QLatin1String("abc")));
    EXPECT_FALSE(e.result().nativeMessage.contains(QLatin1String("abc")));
}

TEST(AliasRegistry, StoresAliasesWithoutPasswords)
{
    QTemporaryDir dir;
    // The file sits in a subdirectory that does not exist yet, so the read after save() checks
    // that the path was created.
    const QString file = dir.filePath(QStringLiteral("sub/aliases.ini"));
    {
        TAliasRegistry reg(file);
        reg.setParams(QStringLiteral("Склад"), {QStringLiteral("TYPE=POSTGRESQL"), QStringLiteral("SERVER NAME=h"),
                                                QStringLiteral("PORT=5433"), QStringLiteral("DATABASE NAME=база"),
                                                QStringLiteral("USER NAME=u"), QStringLiteral("password=secret"),
                                                QStringLiteral("OPTIONS=connect_timeout=3")});
        reg.setParams(QStringLiteral("Local"), {QStringLiteral("TYPE=SQLITE"), QStringLiteral("DATABASE NAME=/tmp/l.db")});
        // The registry is saved and destroyed inside this block, so the checks below read only
        // what reached the file.
        reg.save();
    }
    const QByteArray bytes = vesk::test::readBytes(file);
    EXPECT_FALSE(bytes.contains("secret"));
    // The password line is not written. The file is CP1251 with CRLF line ends, and each alias
    // section begins with its header followed by its lines.
    EXPECT_TRUE(bytes.contains(toCp1251(QStringLiteral("[Склад]\r\nTYPE=POSTGRESQL\r\n"))));

    TAliasRegistry reg(file);
    reg.load();
    // Names keep the case they were written in and the order they were added; the lookups below
    // ignore case.
    EXPECT_EQ(reg.aliasNames(), (QStringList{QStringLiteral("Склад"), QStringLiteral("Local")}));
    ASSERT_TRUE(reg.exists(QStringLiteral("склад")));
    const TConnectionParams p = reg.connectionParams(QStringLiteral("СКЛАД"));
    EXPECT_EQ(p.kind, TDbKind::PostgreSQL);
    EXPECT_EQ(p.host, QStringLiteral("h"));
    EXPECT_EQ(p.port, 5433);
    EXPECT_EQ(p.database, QStringLiteral("база"));
    EXPECT_EQ(p.user, QStringLiteral("u"));
    // The keys map onto host, port, database, user and options. The password stays empty because
    // it was never written.
    EXPECT_TRUE(p.password.isEmpty());
    EXPECT_EQ(p.options, QStringLiteral("connect_timeout=3"));

    // Removal, like lookup, finds the alias whatever the case of its name.
    reg.remove(QStringLiteral("LOCAL"));
    EXPECT_FALSE(reg.exists(QStringLiteral("Local")));
    try {
        // Asking for an alias that no longer exists throws EDatabaseError, with a message naming
        // it.
        reg.params(QStringLiteral("Local"));
        FAIL() << "unknown alias accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не найден алиас Local"));
    }
}

TEST(AliasRegistry, SkipsMalformedLinesAndMissingFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("aliases.ini"));
    TAliasRegistry missing(file);
    // A file that does not exist loads as an empty registry rather than failing.
    missing.load();
    EXPECT_TRUE(missing.aliasNames().isEmpty());

    // The file has a line before any section, a line with no '=', a key under an empty section
    // name, and [a] repeating [A] in another case. Only A survives: the stray lines are dropped
    // and [a]'s lines are added to it.
    vesk::test::writeBytes(file, "garbage before\r\n[A]\r\nTYPE=ODBC\r\nno equals\r\n[]\r\nX=1\r\n[a]\r\nPORT=9\r\n");
    TAliasRegistry reg(file);
    reg.load();
    EXPECT_EQ(reg.aliasNames(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(reg.params(QStringLiteral("a")), (QStringList{QStringLiteral("TYPE=ODBC"), QStringLiteral("PORT=9")}));
}
