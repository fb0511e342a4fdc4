// The record window while its record is written: the goods' table writes
// slowly (a trigger counts on each INSERT and UPDATE, for as long as the
// test asks, or without end). F2 or Ctrl+F2 on the grid, a name typed, «Ок»;
// while the status bar shows the write, the window takes only what stops
// it: Esc stops the write and keeps the window and its record as they were,
// a click on «Отмена» or a second «Ок» waits for the write. Nothing
// crashes, the database and the grid agree.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "foundation/ini_file.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "support/program_time_limit.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/typing.h"
#include "viewer/doc_grid.h"
#include "viewer/recent_files.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

using namespace vesk::test;

// Counts of the trigger's work: none, about a second, without end.
constexpr qint64 kQuick = 0;
constexpr qint64 kSlow = 3'000'000;
constexpr qint64 kEndless = 4'000'000'000'000'000'000;

QString itemsDb(const QString& docPath)
{
    return QFileInfo(docPath).dir().filePath(QStringLiteral("items.db"));
}

// items.db beside the document: ITEMS (three goods) whose triggers count
// to SWITCH.STEPS before each insert and update, and the view ITEMS_V that
// its trigger writes; the grids of "Товары" over the table and of "Товары
// через вид" over the view, their record windows showing the name.
void makeSlowWriteDocument(const QString& docPath)
{
    const QString file = itemsDb(docPath);
    QFile::remove(file);
    ASSERT_NO_FATAL_FAILURE(makeSqliteFile(
        file, {"CREATE TABLE SWITCH (STEPS INTEGER)", "INSERT INTO SWITCH VALUES (0)",
               "CREATE VIEW WORK AS WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM R "
               "WHERE N < (SELECT STEPS FROM SWITCH)) SELECT count(*) AS N FROM R",
               "CREATE TABLE ITEMS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))",
               "INSERT INTO ITEMS VALUES (1, 'Чай'), (2, 'Кофе'), (3, 'Сахар')",
               "CREATE TRIGGER ITEMS_UPDATE BEFORE UPDATE ON ITEMS WHEN (SELECT STEPS FROM SWITCH) > 0 "
               "BEGIN SELECT N FROM WORK; END",
               "CREATE TRIGGER ITEMS_INSERT BEFORE INSERT ON ITEMS WHEN (SELECT STEPS FROM SWITCH) > 0 "
               "BEGIN SELECT N FROM WORK; END",
               "CREATE VIEW ITEMS_V AS SELECT ID, NAME FROM ITEMS",
               "CREATE TRIGGER ITEMS_V_UPDATE INSTEAD OF UPDATE ON ITEMS_V "
               "BEGIN UPDATE ITEMS SET NAME = NEW.NAME WHERE ID = OLD.ID; END"}));
    TVeskViewForm w;
    addSqliteConnection(w, QStringLiteral("DB"), QStringLiteral("items.db"));
    TQnMetaSource* goods = addAdoSource(w, QStringLiteral("Товары"), dtTable, QStringLiteral("DB"));
    goods->Tables().AddTable(QString(), QStringLiteral("ITEMS"), QString(), QStringLiteral("ID"), QString());
    goods->Fields().AddField("ID", "Код", "5", "", "KEY");
    goods->Fields().AddField("NAME", "Название", "20", "1", "");
    TQnMetaSource* viewed = addAdoSource(w, QStringLiteral("Товары через вид"), dtTable, QStringLiteral("DB"));
    viewed->Tables().AddTable(QString(), QStringLiteral("ITEMS_V"), QString(), QStringLiteral("ID"), QString());
    viewed->Fields().AddField("ID", "Код", "5", "", "KEY");
    viewed->Fields().AddField("NAME", "Название", "20", "1", "");
    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Главная"));
    addContainer(w, sheet, ekGrid, goods, TQnExtDBGrid::OfferedLines());
    addContainer(w, sheet, ekGrid, viewed, TQnExtDBGrid::OfferedLines());
    w.SaveFileAs(docPath);
}

void setSteps(const QString& docPath, qint64 steps)
{
    ASSERT_NO_FATAL_FAILURE(makeSqliteFile(itemsDb(docPath), {QStringLiteral("UPDATE SWITCH SET STEPS = %1").arg(steps)}));
}

QStringList storedNames(const QString& docPath)
{
    return sqliteTexts(itemsDb(docPath), QStringLiteral("SELECT NAME FROM ITEMS ORDER BY ID"));
}

class SlowWriteInWindow : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        docPath = tmp.filePath("items.vesk");
        // A stop that fails ends a write without end here, not the test run.
        ASSERT_NO_FATAL_FAILURE(setProgramTimeLimit(10));
    }

    QString docPath;
    TQnStatusBarProgress* bar = nullptr;
    TQnDBGrid* grid = nullptr;
};

// What the user does in the record window while its write shows in the status bar.
// (The stop button is out of reach: the record window is modal.)
enum class During { Esc, CancelClick, SecondOk };

TEST_F(SlowWriteInWindow, TheRecordWindowTakesOnlyTheStopWhileItsRecordIsWritten)
{
    const struct
    {
        const char* what;
        bool adding;       // Ctrl+F2, else F2 on the first row
        qint64 steps;
        During during;
        bool written;      // the write went through, the window closed
    } cases[] = {
        {"edit, Esc", false, kEndless, During::Esc, false},
        {"edit, «Отмена»", false, kSlow, During::CancelClick, true},
        {"edit, «Ок» again", false, kSlow, During::SecondOk, true},
        {"new, Esc", true, kEndless, During::Esc, false},
        {"new, «Отмена»", true, kSlow, During::CancelClick, true},
        {"new, «Ок» again", true, kSlow, During::SecondOk, true},
    };
    const QStringList before{"Чай", "Кофе", "Сахар"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        ASSERT_NO_FATAL_FAILURE(makeSlowWriteDocument(docPath));
        ASSERT_NO_FATAL_FAILURE(openActive(docPath));
        bar = form->findChild<TQnStatusBarProgress*>();
        grid = qobject_cast<TQnDBGrid*>(gridOfSource(window, "Товары"));
        ASSERT_TRUE(bar && grid && grid->dataSet());
        TDataSet* ds = grid->dataSet();
        ds->first();
        ASSERT_NO_FATAL_FAILURE(setSteps(docPath, c.steps));
        ui.clear();

        int acted = 0;
        bool stillOpen = false;
        TDataSetState stateAfterOk = TDataSetState::dsInactive;
        QString textAfterOk;
        QElapsedTimer clock;
        onNextModal(
            [&](QDialog* record) {
                QApplication::setActiveWindow(record);
                auto* name = record->findChild<TQnDBEdit*>(QStringLiteral("edtNAME"));
                auto* panel = record->findChild<TQnComPanel*>();
                ASSERT_TRUE(name && panel);
                name->setFocus();
                name->selectAll();
                typeText(name, QStringLiteral("Чай зелёный"));
                // The user acts once the write shows its progress.
                QTimer during;
                QObject::connect(&during, &QTimer::timeout, [&] {
                    if (acted > 0 || !bar->running())
                        return;
                    ++acted;
                    switch (c.during) {
                    case During::Esc: QTest::keyClick(name, Qt::Key_Escape); break;
                    case During::CancelClick: QTest::mouseClick(panel->btnCancel(), Qt::LeftButton); break;
                    case During::SecondOk: QTest::mouseClick(panel->btnOk(), Qt::LeftButton); break;
                    }
                });
                during.start(100);
                clock.start();
                QTest::mouseClick(panel->btnOk(), Qt::LeftButton);
                during.stop();
                stillOpen = record->isVisible();
                stateAfterOk = ds->state();
                textAfterOk = name->text();
            },
            mrCancel);
        grid->DBGrid()->setFocus();
        QTest::keyClick(grid->DBGrid(), Qt::Key_F2, c.adding ? Qt::ControlModifier : Qt::NoModifier);
        QTest::qWait(20);

        EXPECT_EQ(acted, 1) << "the write ended before the user could act";
        if (!c.written)
            EXPECT_LT(clock.elapsed(), 5000) << "the stop did not end the write";
        EXPECT_FALSE(bar->running());
        EXPECT_EQ(ds->state(), TDataSetState::dsBrowse);
        const QStringList messages = ui.messages();
        QStringList after = before;
        if (c.written) {
            // The window closed on the write it waited for, which nothing disturbed.
            EXPECT_FALSE(stillOpen);
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
            if (c.adding)
                after << "Чай зелёный";
            else
                after[0] = "Чай зелёный";
        } else {
            // The stopped write leaves the window open on the record as typed.
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(stateAfterOk, c.adding ? TDataSetState::dsInsert : TDataSetState::dsEdit);
            EXPECT_EQ(textAfterOk, "Чай зелёный");
            EXPECT_EQ(messages, QStringList{"Выполнение запроса прервано"});
        }
        EXPECT_EQ(storedNames(docPath), after);
        QStringList shown;
        for (ds->first(); !ds->eof(); ds->next())
            shown << ds->fieldByName(QStringLiteral("NAME"))->asString();
        EXPECT_EQ(shown, after);

        // The window takes the next write as ever.
        ASSERT_NO_FATAL_FAILURE(setSteps(docPath, kQuick));
        ds->first();
        ds->edit();
        ds->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("Мёд"));
        ds->post();
        after[0] = "Мёд";
        EXPECT_EQ(storedNames(docPath), after);
    }
}

// A record written through a view by its INSTEAD OF trigger is saved
// without a word, though SQLite counts no row changed.
TEST_F(SlowWriteInWindow, ARecordWrittenThroughAViewsTriggerIsSavedWithoutAWord)
{
    ASSERT_NO_FATAL_FAILURE(makeSlowWriteDocument(docPath));
    keepForHand(tmp.path(), {"items.vesk", "items.db"});
    ASSERT_NO_FATAL_FAILURE(openActive(docPath));
    TQnExtDBGrid* viewed = gridOfSource(window, "Товары через вид");
    ASSERT_TRUE(viewed && viewed->dataSet());
    ASSERT_TRUE(viewed->dataSet()->locate(QStringLiteral("ID"), 2));
    ui.clear();
    onNextModal(
        [](QDialog* record) {
            auto* name = record->findChild<TQnDBEdit*>(QStringLiteral("edtNAME"));
            ASSERT_NE(name, nullptr);
            name->setFocus();
            name->selectAll();
            typeText(name, QStringLiteral("Кофе в зёрнах"));
        },
        mrOk);
    viewed->DBGrid()->setFocus();
    QTest::keyClick(viewed->DBGrid(), Qt::Key_F2);
    QTest::qWait(20);

    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join('\n').toStdString();
    EXPECT_EQ(storedNames(docPath), (QStringList{"Чай", "Кофе в зёрнах", "Сахар"}));
    EXPECT_EQ(viewed->dataSet()->state(), TDataSetState::dsBrowse);
    EXPECT_EQ(shownCell(viewed, QStringLiteral("Название")), "Кофе в зёрнах");
}

} // namespace
