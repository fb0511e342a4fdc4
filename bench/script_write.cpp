// One row written by an SQL script run from a grid's "Запуск SQL", in a
// document window that also shows a 500,000-row grid and a cube over other
// tables of the same database, against the same script in a window that
// shows the small grid alone. What the script wrote is read again; what it
// could not have changed is not, so the two should cost about the same.
// Prints both figures and "ratio script write beside 500000 rows / alone: X".
// Every run is checked in the database (a row added, a record deleted or
// holding what was written) and must say nothing but its question: when one
// failed, the bench prints the failures and no figure, and exits with 1.
// The same for a record of the small grid deleted through its "Удалить":
// "ratio record delete beside 500000 rows / alone: X". And a Pascal script
// that writes the small grid's record a thousand times through the source
// (SetFieldValue), each write watched for the views to read after it.
// Then over the big table itself: a record of its grid edited through
// "Редактировать" with a second grid over the same table beside it, against
// the grid alone ("ratio record edit beside 500000 rows of the same table /
// alone: X"), and the SQL script that adds a row to the table its own grid
// shows, against the small grid's script alone ("ratio script write into its
// own 500000-row table / alone: Y").
// VESK_BENCH_ROWS sets another number of rows for the big grid.
#include "bench/bench_support.h"
#include "tests/support/document_parts.h"
#include "data/connection_descriptor.h"
#include "data/sql_script.h"
#include "foundation/bill.h"
#include "foundation/button_list.h"
#include "foundation/command_line.h"
#include "meta/meta_source.h"
#include "platform/db/sql_database.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/container_factory.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_grid.h"
#include "viewer/doc_grid_dialogs.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

int bigRows()
{
    const int rows = qEnvironmentVariableIntValue("VESK_BENCH_ROWS");
    return rows > 0 ? rows : 500000;
}
constexpr int kCubeRows = 100000;
constexpr int kRuns = 15;

ScriptedUiService* g_ui = nullptr;

struct Figures
{
    double alone = 0, beside = 0;
    double deleteAlone = 0, deleteBeside = 0;
    double pascalAlone = 0, pascalBeside = 0;
    double editAlone = 0, editBeside = 0;
    double ownWrite = 0;
    int besideRows = 0;
} figures;

void fill(TSqlDatabase& db, const QString& table, int rows)
{
    db.execute(QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), REGION VARCHAR(20), "
                              "AMOUNT DOUBLE)").arg(table));
    db.startTransaction();
    QSqlQuery insert(db.qtDatabase());
    insert.prepare(QStringLiteral("INSERT INTO %1 (NAME, REGION, AMOUNT) VALUES (?, ?, ?)").arg(table));
    for (int i = 0; i < rows; ++i) {
        insert.addBindValue(QStringLiteral("Запись %1").arg(i % 5000));
        insert.addBindValue(QStringLiteral("Регион %1").arg(i % 12));
        insert.addBindValue(i * 0.25);
        if (!insert.exec())
            qFatal("insert failed: %s", qPrintable(insert.lastError().text()));
    }
    db.commit();
}

TQnMetaSource* addSource(TVeskViewForm& w, const char* caption, const char* table)
{
    TQnMetaSource* source = w.MetaSourceList().AddNew();
    source->SetCaption(QString::fromUtf8(caption));
    source->SetDataTechnology(dtADO);
    source->SetDataType(dtTable);
    source->SetDataBaseName(QStringLiteral("DATA"));
    source->Tables().AddTable(QString(), QString::fromUtf8(table), QStringLiteral("T"), QStringLiteral("ID"), QString());
    source->Fields().AddField("ID", "Код", "10", "1", "KEY");
    source->Fields().AddField("NAME", "Наименование", "30", "1", "CUBE_DIM");
    source->Fields().AddField("REGION", "Регион", "20", "1", "CUBE_DIM");
    source->Fields().AddField("AMOUNT", "Сумма", "12", "1", "CUBE_SUM");
    return source;
}

// A document over data.db beside it: a grid of SMALL that offers the script
// "Добавить" (one row into SMALL), and with others, a grid of BIG and a cube
// of FACTS on the same page.
void addConnection(TVeskViewForm& w)
{
    auto connection = std::make_unique<TQnConnectionDescriptor>();
    connection->setAlias(QStringLiteral("DATA"));
    connection->setKind(kConnectionADO);
    connection->setParameters(QStringLiteral("Provider=SQLite;Data Source=[FILEPATH]data.db"));
    w.ConnectionList().RegisterConnection(std::move(connection));
}

void addInsertScript(TVeskViewForm& w, const char* table)
{
    auto script = std::make_unique<TQnSQLScript>();
    script->setSQLCaption(QStringLiteral("Добавить"));
    script->setTechnology(dtADO);
    script->setDatabaseName(QStringLiteral("DATA"));
    script->setSQL({QStringLiteral("insert into %1 (NAME, REGION, AMOUNT) values ('Новая', 'Регион 1', 1)")
                        .arg(QString::fromUtf8(table))});
    w.SQLScriptList().Add(std::move(script));
}

void makeDocument(const QString& path, bool others)
{
    TVeskViewForm w;
    addConnection(w);
    addInsertScript(w, "SMALL");
    w.MetaScript().AddScript(QStringLiteral("Writes"))->Text =
        QStringLiteral("var i: Integer;\nbegin\n  for i := 1 to 1000 do\n    SetFieldValue('AMOUNT', i);\nend.");
    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Данные"));
    TQnContainer* small = vesk::test::addContainer(w, sheet, ekGrid, addSource(w, "Мало", "SMALL"), TQnExtDBGrid::OfferedLines());
    GetExtContainer(small)->GetEnabledSQLScripts()->append(QStringLiteral("Добавить"));
    GetExtContainer(small)->GetEnabledScripts()->append(QStringLiteral("Writes"));
    if (others) {
        vesk::test::addContainer(w, sheet, ekGrid, addSource(w, "Много", "BIG"), TQnExtDBGrid::OfferedLines());
        vesk::test::addContainer(w, sheet, ekCube, addSource(w, "Факты", "FACTS"), TQnExtDBCube::OfferedLines());
    }
    w.SaveFileAs(path);
}

// A grid of BIG that offers "Добавить" (one row into BIG), and with twice a
// second grid of BIG beside it.
void makeBigDocument(const QString& path, bool twice)
{
    TVeskViewForm w;
    addConnection(w);
    addInsertScript(w, "BIG");
    w.MetaScript().AddScript(QStringLiteral("Writes"))->Text = QStringLiteral("begin\nend.");
    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Данные"));
    TQnContainer* big = vesk::test::addContainer(w, sheet, ekGrid, addSource(w, "Много", "BIG"),
                                                 TQnExtDBGrid::OfferedLines());
    GetExtContainer(big)->GetEnabledSQLScripts()->append(QStringLiteral("Добавить"));
    GetExtContainer(big)->GetEnabledScripts()->append(QStringLiteral("Writes"));
    if (twice)
        vesk::test::addContainer(w, sheet, ekGrid, addSource(w, "Много ещё раз", "BIG"), TQnExtDBGrid::OfferedLines());
    w.SaveFileAs(path);
}

struct Window
{
    std::unique_ptr<TVeskViewForm> form;
    QAction* run = nullptr;
    QAction* remove = nullptr;
    QAction* pascal = nullptr;
    QAction* edit = nullptr;
    TQnDBGrid* small = nullptr;
};

// The choice of a drop-down script command of a container, by its caption.
QAction* scriptChoice(TQnContainer* c, const char* pictureName, const QString& caption)
{
    for (int k = 0; k < c->bill().count(); ++k)
        if (const TQnBillItem* item = c->bill().getItem(k);
            item->pictureName == QLatin1String(pictureName) && item->dropMenu)
            for (QAction* choice : item->dropMenu->actions())
                if (choice->text().remove(QLatin1Char('&')) == caption)
                    return choice;
    return nullptr;
}

Window open(const QString& path)
{
    Window w;
    w.form = std::make_unique<TVeskViewForm>();
    w.form->resize(1280, 800);
    w.form->show();
    w.form->OpenFile(path);
    QApplication::processEvents();
    for (int i = 0; i < w.form->ContainerList().Count(); ++i) {
        TQnContainer* c = w.form->ContainerList().Items(i);
        QAction* run = scriptChoice(c, "RUN_SQLSCRIPT", QStringLiteral("Добавить"));
        if (!run)
            continue;
        w.run = run;
        w.pascal = scriptChoice(c, "RUN_PASCALSCRIPT", QStringLiteral("Writes"));
        w.small = qobject_cast<TQnDBGrid*>(c);
        for (int k = 0; k < c->bill().count(); ++k)
            if (c->bill().getItem(k)->pictureName == QLatin1String("GRID_DELETE"))
                w.remove = c->bill().getItem(k)->action;
            else if (c->bill().getItem(k)->pictureName == QLatin1String("GRID_EDIT"))
                w.edit = c->bill().getItem(k)->action;
    }
    if (!w.run || !w.remove || !w.pascal)
        qFatal("no script command in %s: %s", qPrintable(path),
               qPrintable(g_ui ? g_ui->messages().join(QStringLiteral(" | ")) : QString()));
    return w;
}

// A command run as the user's choice runs it, until the window next waits.
double timed(QAction* command)
{
    const double start = vesk::bench::nowSec();
    command->trigger();
    QApplication::processEvents();
    return vesk::bench::nowSec() - start;
}

// What the runs did, read from the database by a connection of its own:
// a run that failed is no figure.
QStringList g_failures;
const QString kCheck = QStringLiteral("benchCheck");

qint64 storedNumber(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(kCheck));
    if (!q.exec(sql) || !q.next())
        qFatal("the check cannot read the database: %s", qPrintable(q.lastError().text()));
    return q.value(0).toLongLong();
}

qint64 rowsOf(const char* table)
{
    return storedNumber(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromUtf8(table)));
}

// Empty when the record id of table holds that amount (-1: when there is no such record).
QString amountWrong(const char* table, const QVariant& id, qint64 expected)
{
    const qint64 amount = storedNumber(QStringLiteral("SELECT coalesce(max(AMOUNT), -1) FROM %1 WHERE ID = %2")
                                           .arg(QString::fromUtf8(table), QString::number(id.toLongLong())));
    return amount == expected ? QString()
                              : QStringLiteral("record %1 of %2 holds the amount %3, not %4 (-1: no record)")
                                    .arg(id.toLongLong())
                                    .arg(QString::fromUtf8(table))
                                    .arg(amount)
                                    .arg(expected);
}

// The current record's key in the grid.
QVariant currentId(const Window& w)
{
    return w.small->dataSet()->fieldByName(QStringLiteral("ID"))->value();
}

// A timed run of what, then its check: what the run left must be what
// wrong() finds nothing against, and it may say nothing but the question
// it asks (asked). A failure is noted under what.
double checked(const QString& what, const std::function<double()>& run, const std::function<QString()>& wrong,
               const QString& asked = QString())
{
    const qsizetype before = g_ui->shown().size();
    const double took = run();
    QStringList problems;
    for (qsizetype i = before; i < g_ui->shown().size(); ++i)
        if (const QString& text = g_ui->shown().at(i).text; text != asked)
            problems << QStringLiteral("«%1»").arg(text);
    if (const QString left = wrong(); !left.isEmpty())
        problems << left;
    if (!problems.isEmpty())
        g_failures << what + QStringLiteral(": ") + problems.join(QStringLiteral(", "));
    return took;
}

// The SQL script "Добавить" run from the grid: one row more in table.
double scriptWrite(Window& w, const char* what, const char* table)
{
    const qint64 rows = rowsOf(table);
    return checked(
        QString::fromUtf8(what), [&w] { return timed(w.run); },
        [rows, table] {
            const qint64 now = rowsOf(table);
            return now == rows + 1 ? QString() : QStringLiteral("%1 rows in place of %2").arg(now).arg(rows + 1);
        });
}

// The small grid's current record deleted as the user deletes it, the
// question answered yes: the row is gone from the table.
double deleteOnce(Window& w, const char* what)
{
    const QVariant id = currentId(w);
    g_ui->answer(mrOk);
    return checked(
        QString::fromUtf8(what), [&w] { return timed(w.remove); },
        [id] { return amountWrong("SMALL", id, -1); }, QStringLiteral("Удалить запись"));
}

// The Pascal script "Writes" run from the small grid: its current record
// holds the last amount written.
double pascalWrites(Window& w, const char* what)
{
    const QVariant id = currentId(w);
    return checked(
        QString::fromUtf8(what), [&w] { return timed(w.pascal); },
        [id] { return amountWrong("SMALL", id, 1000); });
}

// The current record of the grid edited as the user edits it: «Сумма»
// typed anew in the record window, OK.
double editInWindow(Window& w, int amount)
{
    auto step = std::make_shared<std::function<void()>>();
    *step = [amount, step] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(1, *step);
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edtAMOUNT"));
        if (!edit)
            qFatal("no amount in the record window");
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(amount));
        dialog->done(mrOk);
    };
    QTimer::singleShot(0, *step);
    return timed(w.edit);
}

// The same, checked: the table holds the amount typed.
double editOnce(Window& w, int amount)
{
    const QVariant id = currentId(w);
    return checked(
        QStringLiteral("record edit"), [&w, amount] { return editInWindow(w, amount); },
        [id, amount] { return amountWrong("BIG", id, amount); });
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_ScriptWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        TSqlDatabase db;
        db.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("data.db"));
        db.setCreateFile(true);
        db.open();
        fill(db, QStringLiteral("SMALL"), 10);
        fill(db, QStringLiteral("BIG"), bigRows());
        fill(db, QStringLiteral("FACTS"), kCubeRows);
    }
    QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kCheck);
    check.setDatabaseName(dir.filePath("data.db"));
    if (!check.open())
        qFatal("the check cannot open the database");
    makeDocument(dir.filePath("alone.vesk"), false);
    makeDocument(dir.filePath("beside.vesk"), true);
    Window alone = open(dir.filePath("alone.vesk"));
    Window beside = open(dir.filePath("beside.vesk"));
    figures.besideRows = beside.form->MetaSourceList().GetItem(1)->dataSet()->recordCount();
    // Taken in turns, so that both see the same database as it grows.
    std::vector<double> a, b, da, db, pa, pb;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            a.push_back(scriptWrite(alone, "script write alone", "SMALL"));
            b.push_back(scriptWrite(beside, "script write beside", "SMALL"));
        }
        // Records go again one at a time from the last, each window's own:
        // a window reads again only the rows it wrote, so each shows the ten
        // first rows and its own. Neither deletes a record the other shows,
        // and both end on the tenth row, which the Pascal script writes.
        alone.small->dataSet()->last();
        beside.small->dataSet()->last();
        for (int i = 0; i < kRuns; ++i) {
            da.push_back(deleteOnce(alone, "record delete alone"));
            db.push_back(deleteOnce(beside, "record delete beside"));
        }
        for (int i = 0; i < 3; ++i) {
            pa.push_back(pascalWrites(alone, "Pascal writes alone"));
            pb.push_back(pascalWrites(beside, "Pascal writes beside"));
        }
        state.SetIterationTime(median(b));
    }
    // The other views over the big table.
    alone.form.reset();
    beside.form.reset();
    makeBigDocument(dir.filePath("big.vesk"), false);
    makeBigDocument(dir.filePath("bigtwice.vesk"), true);
    Window big = open(dir.filePath("big.vesk"));
    Window twice = open(dir.filePath("bigtwice.vesk"));
    std::vector<double> ea, eb, own;
    for (int i = 0; i < kRuns; ++i) {
        big.small->dataSet()->setRecNo(1000 + i);
        twice.small->dataSet()->setRecNo(2000 + i);
        ea.push_back(editOnce(big, 100 + i));
        eb.push_back(editOnce(twice, 200 + i));
    }
    for (int i = 0; i < kRuns; ++i)
        own.push_back(scriptWrite(big, "script write into its own table", "BIG"));
    figures.editAlone = median(ea);
    figures.editBeside = median(eb);
    figures.ownWrite = median(own);
    figures.alone = median(a);
    figures.beside = median(b);
    figures.deleteAlone = median(da);
    figures.deleteBeside = median(db);
    figures.pascalAlone = median(pa);
    figures.pascalBeside = median(pb);
    if (!g_failures.isEmpty())
        state.SkipWithError("a timed run failed");
}
BENCHMARK(BM_ScriptWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir appData;
    TQnVeskFile::setAppDataFolder(appData.path());
    TQnCommandLine::setProcessCommandLine("veskviewer");
    // The window reads its command pictures from bitmap.bin beside the program.
    const QString dirPath = QCoreApplication::applicationDirPath();
    if (!QFile::exists(dirPath + QStringLiteral("/bitmap.bin")))
        QFile::copy(dirPath + QStringLiteral("/app/bitmap.bin"), dirPath + QStringLiteral("/bitmap.bin"));
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    g_ui = &ui;
    InstallDocGridDialogs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A run that failed is no figure: none is printed, and the bench fails.
    if (!g_failures.isEmpty()) {
        std::printf("%d runs failed, no figures:\n", int(g_failures.size()));
        for (const QString& failure : std::as_const(g_failures))
            std::printf("  %s\n", qPrintable(failure));
        return 1;
    }
    std::printf("SQL script writing one row, median of %d runs:\n", kRuns);
    std::printf("  alone (a grid of 10 rows):                     %.2f ms\n", figures.alone * 1000);
    std::printf("  beside a %d-row grid and a %d-row cube: %.2f ms\n", figures.besideRows, kCubeRows,
                figures.beside * 1000);
    if (figures.alone > 0) {
        std::printf("ratio script write beside %d rows / alone: %.2f\n", bigRows(), figures.beside / figures.alone);
        vesk::bench::printRatio("script write beside / alone", figures.beside / figures.alone, 2.0, false);
    }
    std::printf("A record of the small grid deleted through \"Удалить\", median of %d runs:\n", kRuns);
    std::printf("  alone: %.2f ms, beside: %.2f ms\n", figures.deleteAlone * 1000, figures.deleteBeside * 1000);
    if (figures.deleteAlone > 0)
        std::printf("ratio record delete beside %d rows / alone: %.2f\n", bigRows(),
                    figures.deleteBeside / figures.deleteAlone);
    std::printf("A Pascal script writing the small grid's record 1000 times, median of 3 runs:\n");
    std::printf("  alone: %.1f ms, beside: %.1f ms\n", figures.pascalAlone * 1000, figures.pascalBeside * 1000);
    std::printf("A record of a %d-row grid edited through \"Редактировать\", median of %d runs:\n", bigRows(), kRuns);
    std::printf("  alone: %.2f ms, beside a second grid of the same table: %.2f ms\n", figures.editAlone * 1000,
                figures.editBeside * 1000);
    if (figures.editAlone > 0) {
        std::printf("ratio record edit beside %d rows of the same table / alone: %.2f\n", bigRows(),
                    figures.editBeside / figures.editAlone);
        vesk::bench::printRatio("record edit beside / alone", figures.editBeside / figures.editAlone, 2.0, false);
    }
    std::printf("The SQL script adding a row to the %d-row table its grid shows: %.2f ms\n", bigRows(),
                figures.ownWrite * 1000);
    if (figures.alone > 0) {
        std::printf("ratio script write into its own %d-row table / alone: %.2f\n", bigRows(),
                    figures.ownWrite / figures.alone);
        vesk::bench::printRatio("script write into its own / alone", figures.ownWrite / figures.alone, 2.0, false);
    }
    const QStringList said = ui.messages().filter(QRegularExpression(QStringLiteral("^(?!Удалить запись$)")));
    if (!said.isEmpty())
        std::printf("  messages: %s\n", qPrintable(said.join(QStringLiteral(" | "))));
    return 0;
}
