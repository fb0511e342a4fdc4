/*
 * Tests building connection strings from parts and reading them back, testing a connection string
 * against a real file, and the dialog that edits a string. Each case builds a string, compares it
 * with the expected text, then parses it both into database parameters and back into parts, so the
 * builder and both parsers must agree. The dialog test loads a PostgreSQL string into its fields,
 * switches to SQLite, picks a file through a scripted answer and tests the result.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include "data/ui/connection_string_dialog.h"
#include "foundation/ui/modal_driver.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

TEST(ConnectionStringParts, BuiltStringsReadBackThroughTheDatabaseLayer)
{
    struct Case
    {
        const char* name;
        TConnectionStringParts parts;
        const char* text;
    };
    // Only the file is set, so the default kind applies, which the expected text shows as
    // Provider=SQLite.
    TConnectionStringParts sqlite;
    sqlite.file = "/data/демо.db";
    TConnectionStringParts pg;
    pg.kind = TDbKind::PostgreSQL;
    pg.host = "db.local";
    pg.port = 5433;
    pg.database = "vesk";
    pg.user = "reader";
    // The password holds a separator and a quote, so the builder wraps it in quotes and doubles
    // the inner quote: a;b"c becomes "a;b""c".
    pg.password = "a;b\"c";
    TConnectionStringParts odbc;
    odbc.kind = TDbKind::ODBC;
    // ODBC uses the MSDASQL provider and a DSN in place of host and database.
    odbc.dsn = "Склад";
    odbc.user = "u";
    const Case cases[] = {
        {"SQLite", sqlite, "Provider=SQLite;Data Source=/data/демо.db"},
        {"PostgreSQL", pg,
         "Provider=PostgreSQL;Data Source=db.local;Port=5433;Initial Catalog=vesk;User ID=reader;"
         "Password=\"a;b\"\"c\""},
        {"ODBC", odbc, "Provider=MSDASQL;DSN=Склад;User ID=u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = BuildConnectionString(c.parts);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        const TConnectionParams params = paramsFromConnectionString(text);
        EXPECT_EQ(params.kind, c.parts.kind);
        EXPECT_EQ(params.user, c.parts.user);
        EXPECT_EQ(params.password, c.parts.password);
        const TConnectionStringParts back = SplitConnectionString(text);
        EXPECT_EQ(back.file, c.parts.file);
        EXPECT_EQ(back.host, c.parts.host);
        EXPECT_EQ(back.port, c.parts.port);
        EXPECT_EQ(back.database, c.parts.database);
        EXPECT_EQ(back.dsn, c.parts.dsn);
    }
}

TEST(ConnectionStringTest, OpensARealFileAndHidesPasswordsInErrors)
{
    QTemporaryDir dir;
    // A test of a connection to a missing file says so and makes no file.
    const QString missing = dir.filePath("a.db");
    EXPECT_EQ(TestConnectionString("Provider=SQLite;Data Source=" + missing),
              QString("Не удалось подключиться к базе данных: файл %1 не найден").arg(missing));
    EXPECT_FALSE(QFile::exists(missing));
    // With the file now present, an empty result means the test succeeded.
    QFile(missing).open(QIODevice::WriteOnly);
    EXPECT_EQ(TestConnectionString("Provider=SQLite;Data Source=" + missing), QString());
    // An unknown provider fails, and the error text must not repeat the password.
    const QString error = TestConnectionString("Provider=Nothing;Data Source=x;Password=secret42");
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains("secret42")) << error.toStdString();
}

TEST(ConnectionStringDialog, EditsTheKindSettingsAndTestsThem)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    // The Data Source "srv:6000" is split into host "srv" and port 6000; index 1 of the kind combo
    // is PostgreSQL.
    TfrmConnectionString form("Provider=PostgreSQL;Data Source=srv:6000;Initial Catalog=vesk;User ID=u;Password=pw");
    EXPECT_EQ(form.kindCombo()->currentIndex(), 1);
    EXPECT_EQ(form.hostEdit()->text(), "srv");
    EXPECT_EQ(form.portEdit()->value(), 6000);
    EXPECT_EQ(form.passwordEdit()->text(), "pw");
    EXPECT_FALSE(form.resultEdit()->text().contains("pw;")) << form.resultEdit()->text().toStdString();
    form.resize(460, 300);
    EXPECT_TRUE(vesk::test::saveScreenshot(&form, "connection_string_dialog"));

    QTemporaryDir dir;
    // Index 0 is SQLite, which takes no password, so that field is disabled.
    form.kindCombo()->setCurrentIndex(0);
    EXPECT_FALSE(form.passwordEdit()->isEnabled());
    // The path is queued before chooseFile asks for it, and the file is created so the later test
    // can open it.
    ui.answerText(dir.filePath("demo.db"));
    QFile(dir.filePath("demo.db")).open(QIODevice::WriteOnly);
    form.chooseFile();
    EXPECT_EQ(form.connectionString(), "Provider=SQLite;Data Source=" + dir.filePath("demo.db"));
    form.testConnection();
    EXPECT_EQ(ui.lastMessage(), "Успешное соединение");
}

} // namespace
