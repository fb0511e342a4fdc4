/*
 * Tests TVeskViewForm end to end on a shop document, and the free functions that expand SQL
 * macros, built-in variables and connection parameters. The ViewForm fixture rebuilds the shop
 * archive in a temporary folder before each test and clears the scripted UI, so expected messages
 * are only those the test itself causes. The tests open, edit, save and reopen documents, and
 * check the backup file and the archive's part files. They also cover command-line switches, which
 * run once after an open, and closes refused while a load or save is busy. Finally they cover save
 * time limits and damaged archives.
 */
#include "viewer/vesk_view_form.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "foundation/command_line.h"
#include "foundation/ini_file.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/connection_string.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/error_message.h"
#include "support/damaged_document.h"
#include "support/document_test.h"
#include "support/shop_document.h"
#include "support/test_support.h"
#include "support/ui_log_capture.h"
#include "support/zip_fixture.h"
#include "viewer/container_factory.h"
#include "viewer/doc_grid.h"
#include "viewer/ext_container.h"
#include "viewer/recent_files.h"
#include "viewer/vesk_file.h"
#include "viewer/view_form_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using vesk::test::messageOf;

namespace {

// Goes through the window's CDS session and gives nullptr when either the database or the table is
// missing. TableExists is checked before FindTable so an unknown name never reaches the lookup.
TMemTable* table(TVeskViewForm& w, const char* database, const char* name)
{
    TQnCDSDatabase* db = w.CDSSession()->FindDatabase(QString::fromUtf8(database));
    const QString table = QString::fromUtf8(name);
    return db && db->TableExists(table) ? db->FindTable(table) : nullptr;
}

// Counts records in the source with exactly this caption. It gives -1 when there is no such source
// or the source has no data set, so a test can tell "nothing loaded" apart from an empty table.
int rowsOf(TVeskViewForm& w, const char* caption)
{
    TQnMetaSource* source = w.MetaSourceList().FindByCaption(QString::fromUtf8(caption));
    return source && source->dataSet() ? source->dataSet()->recordCount() : -1;
}

// The shop document saved in the test's folder.
class ViewForm : public vesk::test::DocumentTest
{
protected:
    // The base fixture puts this file name in its temporary folder; docPath and tmp used below
    // come from DocumentTest.
    ViewForm() : DocumentTest("shop.vesk") {}
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Rebuilt for every test so that a save in one test never changes what the next one opens.
        vesk::test::makeShopDocument(docPath);
        // Drops anything said while building the document, so ui.messages() later holds only what
        // the test caused.
        ui.clear();
    }
};

TEST_F(ViewForm, OpenEditSaveReopen)
{
    // Kept to compare with the backup: the save must leave the previous bytes of the document in
    // shop.~vesk.
    const QByteArray before = vesk::test::readBytes(docPath);
    {
        TVeskViewForm w;
        w.OpenFile(docPath);
        EXPECT_EQ(w.ContainerList().Count(), 2);
        EXPECT_EQ(rowsOf(w, "Товары"), 3);   // the connection found the database beside the document
        EXPECT_EQ(rowsOf(w, "Остатки"), 2);
        EXPECT_FALSE(w.Modified());
        EXPECT_FALSE(w.EditMode());
        EXPECT_TRUE(w.actEditMode()->isEnabled());

        // The row goes straight into the virtual table, so the document is marked modified by hand
        // before the save.
        table(w, "Склад", "REST")->appendRecord({3, 30});
        w.SetModified();
        EXPECT_TRUE(w.Modified());
        w.SaveFile();
        EXPECT_FALSE(w.Modified());
    }
    // The backup takes the document's base name with the extension ~vesk and must equal the file
    // as it was before the save.
    EXPECT_EQ(vesk::test::readBytes(tmp.filePath(QStringLiteral("shop.~vesk"))), before);
    // The document is a zip archive; after a save each of the listed part files must be an entry
    // in it.
    const QStringList names = vesk::test::zipEntries(docPath).keys();
    for (const char* part : {"settings.ini", "environments.ini", "connections.ini", "sources.ini", "coordinator.ini",
                             "pages.ini", "charges.ini"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(part))) << part;

    // A fresh window shows that the added row and the charge group were written to the file, not
    // only kept in memory.
    TVeskViewForm again;
    again.OpenFile(docPath);
    EXPECT_EQ(rowsOf(again, "Остатки"), 3);
    EXPECT_EQ(again.ChargeList().Groups(), QStringList{QStringLiteral("Загрузка")});
    // The built-in variables know the document.
    EXPECT_EQ(again.GetSystemVariable(nullptr, QStringLiteral("FILENAME")), docPath);
    // FILEPATH ends with a slash, so a parameter like [FILEPATH]shop.db joins straight onto it.
    EXPECT_EQ(again.GetSystemVariable(nullptr, QStringLiteral("FILEPATH")), tmp.path() + QLatin1Char('/'));
}

TEST_F(ViewForm, SwitchesActOnceAfterTheOpen)
{
    const QString copyPath = tmp.filePath(QStringLiteral("copy.vesk"));
    // One run of the switches: what REST and COPY hold when the document is reopened without
    // switches, whether edit mode is on, and the failure the UI reports.
    struct Case
    {
        const char* arguments;
        int restRows;   // after reopening the document
        int copyRows;   // -1: no COPY table
        bool edit;
        // Empty means success; otherwise the UI must show this text, then the same text after
        // "Документ не сохранён: ".
        const char* failure = "";   // what the run shows; nothing is saved then
    };
    // Database and group names match case-sensitively, so the lower-case names fail and the file
    // keeps its 2 REST rows. Only the correctly spelled group fills COPY, with 3 rows.
    const Case cases[] = {
        {"/cleardata Склад /save", 0, -1, false},
        // Names match exactly: work the document lacks fails, and nothing is saved.
        {"/cleardata склад /save", 2, -1, false, "Виртуальная БД склад не найдена"},
        {"/loaddata загрузка /save", 2, -1, false, "Группа передач загрузка не найдена"},
        {"/loaddata /save", 2, -1, false, "Ключ /loaddata указан без значения: нужно имя группы передач"},
        {"/loaddata Загрузка /save", 2, 3, false},
        {"/edit", 2, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        vesk::test::makeShopDocument(docPath);
        // The window reads the switches from the process command line, so the line is set before
        // the window is built and reset afterwards for the next cases.
        TQnCommandLine::setProcessCommandLine(QStringLiteral("veskviewer ") + QString::fromUtf8(c.arguments));
        {
            TVeskViewForm w;
            ui.clear();
            // A failing switch is reported through the UI rather than thrown, so OpenFile itself
            // raises nothing in any case.
            EXPECT_EQ(messageOf([&] { w.OpenFile(docPath); }), QStringLiteral("(no error)"));
            const QString failure = QString::fromUtf8(c.failure);
            const QStringList said =
                failure.isEmpty() ? QStringList() : QStringList{failure, "Документ не сохранён: " + failure};
            EXPECT_EQ(ui.messages(), said);
            EXPECT_EQ(w.EditMode(), c.edit);
            // The switches are spent: a second open in this window repeats none.
            table(w, "Склад", "REST")->appendRecord({9, 9});
            w.OpenFile(docPath);
            EXPECT_FALSE(w.EditMode());
        }
        // Cleared before the checking window is built, so the reopen below runs no switches.
        TQnCommandLine::setProcessCommandLine(QStringLiteral("veskviewer"));
        TVeskViewForm w;
        w.OpenFile(docPath);
        EXPECT_EQ(rowsOf(w, "Остатки"), c.restRows);
        TMemTable* copy = table(w, "Склад", "COPY");
        EXPECT_EQ(copy ? copy->recordCount() : -1, c.copyRows);
    }

    // Save As writes the whole document from memory under the new name.
    TQnCommandLine::setProcessCommandLine(QStringLiteral("veskviewer /saveas \"%1\"").arg(copyPath));
    // The original must stay byte for byte the same: /saveas writes only the new file and then
    // points the window at it.
    const QByteArray original = vesk::test::readBytes(docPath);
    {
        TVeskViewForm w;
        w.OpenFile(docPath);
        EXPECT_EQ(w.VeskFile().fileName(), copyPath);
    }
    EXPECT_EQ(vesk::test::readBytes(docPath), original);
    TQnCommandLine::setProcessCommandLine(QStringLiteral("veskviewer"));
    TVeskViewForm w;
    // The copy was written from the window's memory, so it must carry all the data: 3 goods and 2
    // stock rows.
    w.OpenFile(copyPath);
    EXPECT_EQ(rowsOf(w, "Товары"), 3);
    EXPECT_EQ(rowsOf(w, "Остатки"), 2);
}

TEST_F(ViewForm, BusyStatesAndFailedLoadsProtectTheFile)
{
    TVeskViewForm w;
    w.show();
    // Collects what each refused close said; armed limits the attempt to the first call, because
    // the progress hooks fire many times.
    QStringList refusals;
    bool armed = true;
    auto tryClose = [&](QObject*) {
        if (!armed)
            return;
        armed = false;
        ui.clear();
        // A close while the file is busy returns false, and the UI says why.
        EXPECT_FALSE(w.close());
        refusals << ui.messages();
    };
    w.OnShowProgress = tryClose;   // first called while opening, then while saving
    w.OpenFile(docPath);
    // The hook is removed right after the operation, so no later progress call tries to close the
    // window.
    w.OnShowProgress = nullptr;
    // Re-armed so that the save phase gets its own single attempt.
    armed = true;
    w.OnHideProgress = tryClose;   // first called once the part files are written
    w.SaveFile();
    w.OnHideProgress = nullptr;
    EXPECT_EQ(refusals, (QStringList{QStringLiteral("Дождитесь пока файл будет открыт"),
                                     QStringLiteral("Дождитесь пока файл будет сохранён")}));

    // A failed Save As keeps the former name.
    const QString nowhere = tmp.filePath(QStringLiteral("missing/folder/x.vesk"));
    // The folder does not exist, so the write fails and messageOf catches the error. The window
    // keeps its old name and no file appears.
    EXPECT_NE(messageOf([&] { w.SaveFileAs(nowhere); }), QStringLiteral("(no error)"));
    EXPECT_EQ(w.VeskFile().fileName(), docPath);
    EXPECT_FALSE(QFileInfo::exists(nowhere));

    // A missing file is reported with its full path in the message.
    EXPECT_EQ(messageOf([&] { w.OpenFile(tmp.filePath(QStringLiteral("none.vesk"))); }),
              QStringLiteral("Файл %1 не найден").arg(tmp.filePath(QStringLiteral("none.vesk"))));

    // A document missing a part file loads what it can and is never saved over.
    vesk::test::removeZipEntry(docPath, "pages.ini");
    // The damaged bytes are kept to prove that the refused save below leaves the file untouched.
    const QByteArray damaged = vesk::test::readBytes(docPath);
    EXPECT_NE(messageOf([&] { w.OpenFile(docPath); }), QStringLiteral("(no error)"));
    // A failed load returns the window to idle; otherwise the close at the end would be refused.
    EXPECT_EQ(w.BusyState(), TVeskViewForm::bsIdle);
    EXPECT_EQ(rowsOf(w, "Товары"), -1);
    // A document that did not load whole cannot be saved, so the partly read content never
    // overwrites the archive.
    EXPECT_NE(messageOf([&] { w.SaveFile(); }), QStringLiteral("(no error)"));
    EXPECT_EQ(vesk::test::readBytes(docPath), damaged);
    EXPECT_TRUE(w.close());

    // A cancelled archive password closes the window quietly.
    const QString locked = tmp.filePath(QStringLiteral("locked.vesk"));
    // A password-protected archive; answerCancel makes the scripted UI cancel the password prompt
    // that follows.
    vesk::test::makeZip(locked, {{"settings.ini", "[MAIN]\r\n"}}, "secret");
    TVeskViewForm other;
    other.show();
    ui.clear();
    ui.answerCancel();
    // Cancelling is not an error: OpenFile raises nothing, the UI reports the cancel, and the
    // window hides.
    EXPECT_EQ(messageOf([&] { other.OpenFile(locked); }), QStringLiteral("(no error)"));
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Открытие файла отменено"));
    EXPECT_FALSE(other.isVisible());
}

// A save past the window's time limit ends there: the document and its
// backup stay as they were, the window goes back to idle and keeps its
// changes, and a save within the limit writes them.
TEST_F(ViewForm, ASavePastTheTimeLimitKeepsTheDocument)
{
    // TIME_LIMIT is written to the program's own ini file under SCRIPTS. A value of 1 is already
    // exceeded by a single progress call that sleeps 1100 ms.
    const QString ini = TQnRecentFiles::programIniPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
    TQnIniFile(ini).WriteString(QStringLiteral("SCRIPTS"), QStringLiteral("TIME_LIMIT"), QStringLiteral("1"));
    // No backup may exist after the failed save; the successful save later creates it.
    const QString backup = tmp.filePath(QStringLiteral("shop.~vesk"));
    TVeskViewForm w;
    w.OpenFile(docPath);
    table(w, "Склад", "REST")->appendRecord({3, 30});
    // The status bar the tables report to is slow to draw, past the limit.
    bool slow = true;
    // Tables report progress through this callback during a save, so each report stretches the
    // save past the limit while slow is set.
    w.SetOnProgress([&](QObject*, int, int, const QString&) {
        if (slow)
            QThread::msleep(1100);
    });
    const QByteArray before = vesk::test::readBytes(docPath);
    // The timeout message ends with the document's path.
    EXPECT_EQ(messageOf([&] { w.SaveFile(); }), QStringLiteral("Превышено время сохранения файла ") + docPath);
    EXPECT_EQ(vesk::test::readBytes(docPath), before);
    EXPECT_FALSE(QFileInfo::exists(backup));
    // Back to idle, so the second SaveFile below is not refused as busy.
    EXPECT_EQ(w.BusyState(), TVeskViewForm::bsIdle);

    slow = false;
    // The row added before the failed save is still in memory and is written now: the backup holds
    // the old bytes and a reopen sees 3 rows.
    w.SaveFile();
    EXPECT_EQ(vesk::test::readBytes(backup), before);
    TVeskViewForm again;
    again.OpenFile(docPath);
    EXPECT_EQ(rowsOf(again, "Остатки"), 3);
}

// A damaged document is refused whole: the damaged-document message, no
// save over it, and nothing of a half-read page left behind (the window is
// closed and freed after each).
TEST_F(ViewForm, DamagedDocumentsAreRefusedAndLeaveNothingBehind)
{
    // Every kind of damage gives this same message; only the log text checked below differs
    // between cases.
    const QString corrupt = QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(docPath);
    // Each case gives a description, a function that damages the archive, and the text the log
    // must contain.
    for (const vesk::test::DamagedDocument& c : vesk::test::damagedDocuments()) {
        SCOPED_TRACE(c.what);
        vesk::test::makeShopDocument(docPath);
        c.damage(docPath);
        // Any earlier backup is removed so the check at the end shows that this case created none.
        QFile::remove(tmp.filePath(QStringLiteral("shop.~vesk")));
        const QByteArray damaged = vesk::test::readBytes(docPath);
        {
            TVeskViewForm w;
            w.show();
            // Captures log lines written during the open, for the per-case log check.
            vesk::test::UiLogCapture log;
            EXPECT_EQ(messageOf([&] { w.OpenFile(docPath); }), corrupt);
            EXPECT_TRUE(log.lines.join(u'\n').contains(QString::fromUtf8(c.logged)))
                << log.lines.join(u'\n').toStdString();
            // Every visualizer the window holds is one its list knows.
            for (TQnContainer* container : w.findChildren<TQnContainer*>())
                EXPECT_GE(w.ContainerList().IndexOf(container), 0) << container->metaObject()->className();
            // A refused document cannot be saved, which keeps the damaged file exactly as it was.
            EXPECT_NE(messageOf([&] { w.SaveFile(); }), QStringLiteral("(no error)"));
            EXPECT_TRUE(w.close());
        }
        EXPECT_EQ(vesk::test::readBytes(docPath), damaged);
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("shop.~vesk"))));
    }
}

TEST(ViewFormServices, SqlMacros)
{
    TMemTable goods;
    goods.fieldDefs().add(QStringLiteral("NAME"), TFieldType::ftString, 20);
    goods.fieldDefs().add(QStringLiteral("NOTE"), TFieldType::ftString, 20);
    goods.createDataSet();
    goods.appendRecord({QStringLiteral("Чай"), QVariant()});
    // Macros take values from the current record, so the single row is made current.
    goods.first();
    TQnMetaSourceList sources;
    auto* source = new TQnMetaSource;
    source->SetCaption(QStringLiteral("Товары"));
    source->setDataSet(&goods);
    sources.Add(source);
    // A source with no data set; its macros must stay untouched.
    auto* bare = new TQnMetaSource;
    bare->SetCaption(QStringLiteral("Пусто"));
    sources.Add(bare);
    // A local variable CITY, which a bare [CITY] macro expands to Омск.
    TQnEnvironment environment;
    environment.Variables().AddVariable(QStringLiteral("CITY"), QString(), true, QString(), kEnvVarLocal,
                                        QStringLiteral("Омск"), QString());

    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"SELECT '[Товары.NAME]', [ Товары . name ]", "SELECT 'Чай', Чай"},
        {"WHERE N = '[Товары.NOTE]' OR N = [Товары.NOTE]", "WHERE N = NULL OR N = NULL"},
        {"WHERE X = [Товары.NONE]", "WHERE X = NULL"},
        {"[товары.NAME] [Нет.NAME] [Пусто.NAME]", "[товары.NAME] [Нет.NAME] [Пусто.NAME]"},
        {"[CITY] [Товары.NAME]", "Омск Чай"},
    };
    // Spaces inside brackets and a lower-case field name still resolve. Empty values and unknown
    // fields become NULL and lose their quotes. A caption in the wrong case, an unknown source or
    // a source without data stays as written. Environment variables resolve alongside source
    // fields.
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceSQLMacros(QString::fromUtf8(c.text), sources, &environment), QString::fromUtf8(c.expected))
            << c.text;
}

TEST(ViewFormServices, BuiltInVariables)
{
    // PARAM joins the /environment values with "|" in the order of fieldNames, leaving a slot
    // empty when a name is missing. With no /environment switch it is empty. FILENAME and FILEPATH
    // are empty without a file, and a lower-case name yields nothing.
    const struct
    {
        const char* name;
        const char* fileName;
        const char* fieldNames;
        const char* commandLine;
        const char* expected;
    } cases[] = {
        // Each value at its name's place, a missing one included.
        {"PARAM", "", "A;B", "vv /environment B=2", "|2"},
        {"PARAM", "", "A;B", "vv /environment A=1 B=2", "1|2"},
        {"PARAM", "", "A;B", "vv /environment A=1", "1|"},
        {"PARAM", "", "A", "vv /save", ""},
        {"FILENAME", "", "", "vv", ""},
        {"FILEPATH", "", "", "vv", ""},
        {"FILENAME", "/d/x.vesk", "", "vv", "/d/x.vesk"},
        {"FILEPATH", "/d/x.vesk", "", "vv", "/d/"},
        {"filename", "/d/x.vesk", "", "vv", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemVariableValue(QString::fromUtf8(c.name), QString::fromUtf8(c.fileName),
                                      QString::fromUtf8(c.fieldNames), QString::fromUtf8(c.commandLine)),
                  QString::fromUtf8(c.expected))
            << c.name << " " << c.commandLine;

    QStringList params{QStringLiteral("Data Source=[filepath]shop.db")};
    // Unlike SystemVariableValue, this function matches [filepath] in lower case, and it accepts a
    // null environment.
    ReplaceAliasParams(params, nullptr, QStringLiteral("/d/"));
    EXPECT_EQ(params, QStringList{QStringLiteral("Data Source=/d/shop.db")});
}

// The document's folder put into a connection string is one value, whatever
// its name holds: the string reads back the whole path and the items around
// it, however the line was written. An alias's parameter lines (one plain
// item a line) take the folder as it is.
TEST(ViewFormServices, TheFolderInAConnectionStringIsOneValue)
{
    // Folders holding ;, =, quotes and spaces, each of which would break key=value parsing if
    // inserted raw.
    const char* const folders[] = {"/h/dir;semi/", "/h/a=b/", "/h/it's/", "/h/say \"hi\"/", "/h/ both'\" ;x=1/",
                                   "/h/plain/"};
    // The same parameter written bare, double-quoted with spaces around the =, and single-quoted.
    const char* const lines[] = {"Provider=SQLite;Data Source=[FILEPATH]shop.db;Mode=ro",
                                 "Provider=SQLite; Data Source = \"[filepath]shop.db\" ;Mode=ro",
                                 "Provider=SQLite;Data Source='[FILEPATH]shop.db';Mode=ro"};
    TQnEnvironment environment;
    environment.Variables().AddVariable(QStringLiteral("MODE"), QString(), true, QString(), kEnvVarLocal,
                                        QStringLiteral("ro"), QStringLiteral("VALUE"));
    for (const char* folder : folders) {
        const QString dir = QString::fromUtf8(folder);
        for (const char* line : lines) {
            SCOPED_TRACE(std::string(folder) + " | " + line);
            QStringList params{QString::fromUtf8(line)};
            // With the last argument true, the substituted folder must still parse as one value.
            // With false, as for the alias lines below, it is inserted verbatim.
            ReplaceAliasParams(params, &environment, dir, true);
            const TConnectionString cs =
                TConnectionString::parse(TQnConnectionDescriptor::connectionStringOfLines(params));
            // Provider, Data Source and Mode: a split at a ; or quote inside the folder would
            // change this count.
            EXPECT_EQ(cs.items().size(), 3) << qPrintable(params.join('\n'));
            EXPECT_EQ(cs.params().database, dir + QStringLiteral("shop.db"));
            EXPECT_EQ(cs.value(QStringLiteral("Mode")), QStringLiteral("ro"));
        }
        // One item a line, a variable on the line after the folder's.
        QStringList params{QStringLiteral("Provider=SQLite"), QStringLiteral("Data Source=[FILEPATH]shop.db;"),
                           QStringLiteral("Mode=[MODE]")};
        // One item per line, with a trailing ; after the folder; [MODE] on the next line still
        // resolves to ro.
        ReplaceAliasParams(params, &environment, dir, true);
        const TConnectionString cs =
            TConnectionString::parse(TQnConnectionDescriptor::connectionStringOfLines(params));
        EXPECT_EQ(cs.params().database, dir + QStringLiteral("shop.db"));
        EXPECT_EQ(cs.value(QStringLiteral("Mode")), QStringLiteral("ro"));
        QStringList aliasLines{QStringLiteral("DATABASE NAME=[FILEPATH]shop.db")};
        ReplaceAliasParams(aliasLines, &environment, dir, false);
        EXPECT_EQ(aliasLines, QStringList{QStringLiteral("DATABASE NAME=") + dir + QStringLiteral("shop.db")});
    }
}

// Variables bound to the parameters action take the line's values at every
// read: the names stay in the action's field names, its output goes to its
// field values, and each variable gets the value of its own name.
TEST_F(ViewForm, ParameterVariablesTakeTheLinesValuesAtEveryRead)
{
    // The two values the parameters action reads from the command line.
    TQnCommandLine::setProcessCommandLine(QStringLiteral("veskviewer /environment CLERK=Петрова PERIOD=2024-02"));
    TVeskViewForm w;
    w.NewDocument();
    ui.clear();
    TQnEnvironment& environment = w.Environment();
    // An action whose field names list PERIOD before CLERK; its values are expected in that order.
    const TQnEnvAction* action = environment.Actions().AddAction(
        QStringLiteral("Параметры"), QStringLiteral("OUTVARIABLE PARAM"), nullptr, QString(), QString(),
        QStringLiteral("PERIOD;CLERK"));
    for (const QString& name : {QStringLiteral("CLERK"), QStringLiteral("PERIOD")})
        environment.Variables().AddVariable(name, action->name, false, QString(), kEnvVarDynamic, QString(), name);
    // Read twice, to show that the values come from the line on every read and that the field
    // names are never overwritten.
    for (int read = 0; read < 2; ++read) {
        SCOPED_TRACE(read);
        EXPECT_EQ(environment.GetVariableValue(QStringLiteral("PERIOD")), QStringLiteral("2024-02"));
        EXPECT_EQ(environment.GetVariableValue(QStringLiteral("CLERK")), QStringLiteral("Петрова"));
        EXPECT_EQ(action->fieldNames, QStringLiteral("PERIOD;CLERK"));
        EXPECT_EQ(action->fieldValues, QStringLiteral("2024-02|Петрова"));
    }
    // Resolving the variables must not pop up anything in the UI.
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join(QStringLiteral(" / ")));
}

TEST(ViewFormServices, NewDocumentAndProgress)
{
    // No fixture here, so the test installs its own scripted UI for the scope of the test.
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    QTemporaryDir tmp;
    // Redirected to a temporary folder and reset at the end, so other tests do not inherit it.
    TQnVeskFile::setAppDataFolder(tmp.path());
    {
        TVeskViewForm w;
        w.NewDocument();
        w.AddSystemVariables();
        // The environment's external actions must equal the standard list of system-variable
        // action lines.
        EXPECT_EQ(w.Environment().ExternalActions(), SystemVariableActionLines());
        EXPECT_TRUE(w.EditMode());
        EXPECT_TRUE(w.Modified());
        EXPECT_EQ(w.PageControl()->tabText(0), QStringLiteral("Закладка_1"));

        // Progress goes on to the main form every time, into the log once per text.
        QList<int> forwarded;
        w.SetOnProgress([&](QObject*, int current, int, const QString&) { forwarded << current; });
        vesk::test::UiLogCapture log;
        // Steps 1 and 2 share the text Загрузка and write one log line; step 3's Готово writes a
        // second. Every step is forwarded.
        for (int step : {1, 2, 3})
            w.ShowProgress(nullptr, step, 3, step < 3 ? QStringLiteral("Загрузка") : QStringLiteral("Готово"));
        EXPECT_EQ(forwarded, (QList<int>{1, 2, 3}));
        EXPECT_EQ(log.lines, (QStringList{QStringLiteral("Загрузка"), QStringLiteral("Готово")}));
    }
    TQnVeskFile::setAppDataFolder(QString());
}

} // namespace
