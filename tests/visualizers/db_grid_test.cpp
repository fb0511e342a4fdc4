/*
 * Tests the grid visualizer and its cell-colour resolver against an in-memory table, under a
 * scripted UI service that records messages instead of showing them. The first test calls
 * ResolveCellColours directly, with a table of cases. The other tests build a GridFixture, which
 * fills the table, binds it to the grid through a data source, and calls formButtons and then
 * prepare. They then drive the grid's Run commands, marks, search, ini settings, refresh, export
 * and a screenshot. Each test makes its own fixture, so no grid or table state passes from one
 * test to the next.
 */
#include "foundation/colour_codes.h"
#include "foundation/ini_file.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/status_bar_progress.h"
#include "platform/core/error.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "visualizers/db_grid.h"
#include "visualizers/grid_cell_colours.h"
#include "visualizers/grid_marks.h"

#include <QFile>
#include <QProgressBar>
#include <QToolButton>
#include <QHeaderView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace colour_codes;

namespace {

using enum TFieldType;

// The checks only compare these values for equality with what the resolver returns, so what
// matters is that they differ from one another.
constexpr qint32 kRed = 0x0000FF, kGreen = 0x00FF00, kYellow = 0x00FFFF, kBlack = 0, kWhite = 0xFFFFFF;

// Checks the precedence in ResolveCellColours. A focused cell keeps the colours passed in, and a
// marked unfocused cell takes the selection colour even when a rule matches. Otherwise rules apply
// in the order they were added, and the last match wins. The negative flag sets the font to the
// negative colour.
TEST(GridCellColours, RulesFocusMarksAndNegativeResolveInOrder)
{
    TGridColor rules;
    rules.AddRule("Qty", "10", 1, kYellow, kRed);               // Qty > 10: this cell
    rules.AddRule("Name", "Б", 8, kGreen, kBlack);              // Name starts with Б ...
    // GetRule takes the index in the order rules were added, so 1 is the Name rule.
    rules.GetRule(1)->WholeRow = true;                         // ... colours the whole record
    rules.AddRule("Missing", "1", 0, kBlack, kBlack);          // no such field: skipped
    rules.AddRule("Qty", "100", 1, kRed, kWhite);               // a later match wins
    // These are the colours an unfocused cell keeps when no rule, mark or negative flag applies.
    const TCellColours base{clWindow, clWindowText};
    // Each case fixes the current column, the two field values a rule can read, and the three
    // state flags. The "whole row" cases put the cursor on Qty while the rule tests Name, so only
    // the WholeRow flag lets that rule reach the cell.
    struct Case
    {
        const char* what;
        QString column;
        QVariant qty;
        QVariant name;
        bool focused, marked, negative;
        TCellColours expected;
    } cases[] = {
        {"no match", "Qty", 5, "А", false, false, false, base},
        {"own-field rule", "Qty", 20, "А", false, false, false, {kYellow, kRed}},
        {"own-field rule on another column", "Name", 20, "А", false, false, false, base},
        {"whole row on another column", "Qty", 5, "Борис", false, false, false, {kGreen, kBlack}},
        {"later rule wins over whole row", "Qty", 200, "Борис", false, false, false, {kRed, kWhite}},
        {"null value of a whole-row rule", "Qty", 5, QVariant(), false, false, false, base},
        {"null value of the cell", "Qty", QVariant(), "А", false, false, false, base},
        {"focused cell takes no rule", "Qty", 200, "Борис", true, false, false, {clHighlight, clHighlightText}},
        {"marked focused cell: highlight", "Qty", 200, "А", true, true, false, {clHighlight, clHighlightText}},
        {"marked other cell: selection colour", "Qty", 200, "А", false, true, false,
         {clSilver, systemColour(18)}},
        {"negative: font only", "Qty", 5, "А", false, false, true, {clWindow, kRed}},
        {"negative over a rule", "Qty", 20, "А", false, false, true, {kYellow, kRed}},
    };
    for (const Case& c : cases) {
        TCellState state{c.column, c.focused, c.marked, c.negative};
        // This lambda stands in for record lookup. A field the record lacks yields std::nullopt,
        // which is how the "Missing" rule gets skipped. A null QVariant is a present field with no
        // value, and the null cases show it matches no rule.
        const auto valueOf = [&c](const QString& name) -> std::optional<QVariant> {
            if (name == "Qty")
                return c.qty;
            if (name == "Name")
                return c.name;
            return std::nullopt;
        };
        // The default colours decide the focused cases: focused rows pass the highlight pair, and
        // getting it back shows that no rule is laid over focus. clSilver is the mark colour and
        // kRed the negative font colour.
        const TCellColours got = ResolveCellColours(rules, state, valueOf, c.focused ? TCellColours{clHighlight, clHighlightText} : base,
                                                    clSilver, kRed);
        EXPECT_EQ(got.background, c.expected.background) << c.what;
        EXPECT_EQ(got.font, c.expected.font) << c.what;
    }
}

// A memory table of n rows: ID, Name, Qty (Qty negative on odd IDs).
struct GridFixture
{
    // Row i gets ID i, Name "Имя i", and a Qty of minus 1.5·i on odd IDs and plus 1.5·i on even
    // ones. So row 3 gets -4.5 and row 4 gets 6.0. first() puts the cursor on row 1 before the
    // grid binds.
    explicit GridFixture(int rows = 5)
    {
        table.fieldDefs().add("ID", ftInteger);
        table.fieldDefs().add("Name", ftString, 30);
        table.fieldDefs().add("Qty", ftFloat);
        table.createDataSet();
        for (int i = 1; i <= rows; ++i)
            table.appendRecord({i, QStringLiteral("Имя %1").arg(i), i % 2 ? -i * 1.5 : i * 1.5});
        table.first();
        source.setDataSet(&table);
        grid.resize(500, 300);
        grid.SetDataSource(&source);
        grid.formButtons();
        grid.prepare();
    }
    ScriptedUiService ui;
    // The scope is declared after ui and before the table and grid. It is therefore built before
    // them and destroyed after them, so every grid call inside the fixture runs under the scripted
    // service.
    UiServiceScope scope{ui};
    TMemTable table;
    TDataSource source;
    TQnDBGrid grid;
};

// Writes each bill item as shortcut|caption|picture|flags and compares the whole command set with
// the expected list, order included.
TEST(DBGrid, CommandLinesCarryTheirCaptionsShortcutsAndPictures)
{
    GridFixture f;
    // The bill is cleared and formed again after the key fields are set, so the list compared is
    // the one built with keys in place.
    f.grid.clearButtons();
    // The blanks and the trailing separator are deliberate: the Marks check below expects exactly
    // {"ID"}, so the parsing trims names and drops empty entries.
    f.grid.SetKeyFields(" ID ; ");
    f.grid.formButtons();
    f.grid.buildButtons();
    QStringList got;
    for (int i = 0; i < f.grid.bill().count(); ++i) {
        const TQnBillItem* item = f.grid.bill().getItem(i);
        got << item->shortCut + "|" + item->caption + "|" + item->pictureName + "|" + item->flags;
    }
    const QStringList want = {
        "Ctrl+F|Найти|GRID_FIND|", "F3|Продолжить поиск|GRID_FIND_AGAIN|", "|Сортировка|GRID_SORT|",
        "|-|NONE|", "|-|NONE|HIDE", "Ins|Выделить|NONE|HIDE", "Ctrl+A|Выбрать все|NONE|HIDE",
        "Shift+Ctrl+A|Снять отметки|NONE|HIDE", "Ctrl+Home|Перейти в начало|GRID_HOME|",
        "Ctrl+End|Перейти в конец|GRID_END|", "|-|NONE|", "Ctrl+O|Цвета|GRID_COLOR|HIDE",
        "Ctrl+P|Показать/Спрятать панель|NONE|HIDE", "Ctrl+E|Экспорт|GRID_EXPORT|",
        "F11|Обновить|GRID_REFRESH|"};
    EXPECT_EQ(got, want);
    // The sort item, at index 2, carries a semicolon-separated dropdown: a no-sort entry, a
    // separator, then each field name in table order.
    EXPECT_EQ(f.grid.bill().getItem(2)->dropItems, "Без сортировки.;-;ID;Name;Qty;");
    EXPECT_EQ(f.grid.Marks()->Fields(), QStringList{"ID"});
}

// Runs a grid with no data source. Home, end and export throw EQnError, all with the same message.
// Colour, find and mark report through the UI service and return, and the messages are expected in
// call order.
TEST(DBGrid, WithoutADataSetTheCommandsSayWhatIsMissing)
{
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TQnDBGrid grid;
    // Going through member pointers lets each throwing command share one try block. A call that
    // returns without throwing is recorded as a failure, not skipped.
    for (auto run : {&TQnDBGrid::RunHome, &TQnDBGrid::RunEnd, &TQnDBGrid::RunExport}) {
        try {
            (grid.*run)(nullptr);
            ADD_FAILURE() << "no error";
        } catch (const EQnError& e) {
            EXPECT_EQ(e.message(), "Не открыт источник данных");
        }
    }
    grid.RunColor();
    grid.RunFind();
    grid.RunIns();
    EXPECT_EQ(ui.messages(), (QStringList{"Не указан источник.", "Поиск невозможен: отсутствуют данные.",
                                          "Для отметки необходимо указать ключевые поля."}));
}

// After RunEnd the cursor is on record 5. RunIns marks it but has no next record to move to, so
// the table is at eof while recNo stays 5. Row indices are zero-based, so record 5 is row 4, and
// its unfocused Name cell shows the mark colour.
TEST(DBGrid, MarkingTheLastRecordStaysThereAndPaintsItMarked)
{
    GridFixture f;
    f.grid.SetKeyFields("ID");
    f.grid.RunEnd();
    f.grid.RunIns();
    EXPECT_TRUE(f.table.eof());
    EXPECT_EQ(f.table.recNo(), 5);
    EXPECT_TRUE(f.grid.Marks()->MarkRecord());
    EXPECT_TRUE(f.grid.isRowMarked(4));
    EXPECT_FALSE(f.grid.isRowMarked(3));
    EXPECT_EQ(f.grid.cellColours(4, 1, false).background, clSilver);

    f.grid.RunHome();
    f.grid.RunIns();   // marks record 1, moves to 2
    EXPECT_EQ(f.table.recNo(), 2);
    // The marks now hold record 5 and record 1.
    EXPECT_EQ(f.grid.Marks()->Records().size(), 2);
    f.grid.RunMarkAll();
    EXPECT_EQ(f.grid.Marks()->Records().size(), 5);
    EXPECT_EQ(f.table.recNo(), 2);   // marking all keeps the cursor
    f.grid.RunUnMarkAll();
    EXPECT_FALSE(f.grid.isRowMarked(0));
}

// Column 2 is Qty and column 1 is Name. Row 0 is ID 1 with Qty -1.5, and row 1 is ID 2 with Qty
// 3.0. With ShowNegative off, even the negative value keeps the window text font.
TEST(DBGrid, NegativeNumbersTakeTheirColourOnlyWhenShown)
{
    GridFixture f;
    EXPECT_EQ(f.grid.cellColours(0, 2, false).font, clWindowText);
    f.grid.ShowNegative = true;
    EXPECT_EQ(f.grid.cellColours(0, 2, false).font, f.grid.ColorNegative);
    EXPECT_EQ(f.grid.cellColours(1, 2, false).font, clWindowText);   // positive
    EXPECT_EQ(f.grid.cellColours(0, 1, false).font, clWindowText);   // a text column
}

// The first fixture writes its settings inside an inner scope and is destroyed before the second
// fixture reads them. UpdateFile writes the ini to disk before that.
TEST(DBGrid, SettingsComeBackFromTheIniFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grid.ini");
    {
        GridFixture f;
        f.grid.DBGrid()->setColumnWidth(1, 177);
        f.table.fieldByName("Qty")->setVisible(false);
        f.table.fieldByName("Name")->setDisplayLabel("Наименование");
        f.grid.GridColor().AddRule("Name", "Имя", 7, kYellow, kRed);
        f.grid.GridColor().FixedCols = 1;
        f.grid.GridColor().FocusColumn = 1;
        f.grid.SetShowFastPanel(true);
        TQnIniFile ini(path);
        f.grid.WriteSettings(&ini, "VIEW");
        ini.UpdateFile();
    }
    GridFixture g;
    TQnIniFile ini(path);
    g.grid.ReadSettings(&ini, "VIEW");
    EXPECT_EQ(g.grid.DBGrid()->columnWidth(1), 177);
    EXPECT_FALSE(g.table.fieldByName("Qty")->visible());
    EXPECT_EQ(g.table.fieldByName("Name")->displayLabel(), "Наименование");
    EXPECT_TRUE(g.grid.ShowFastPanel());
    ASSERT_EQ(g.grid.GridColor().Count(), 1);
    EXPECT_EQ(g.grid.GridColor().GetRule(0)->Condition, 7);
    EXPECT_EQ(g.grid.GridColor().GetRule(0)->FontColor, kRed);
    EXPECT_EQ(g.grid.GridColor().FixedCols, 1);
    // FocusColumn and FixedCols are checked only after prepare, which applies them to the view.
    g.grid.prepare();
    EXPECT_EQ(g.grid.DBGrid()->currentIndex().column(), 1);
    EXPECT_EQ(g.grid.DBGrid()->frozenColumns(), 1);
}

// The table has three columns. Freezing all three is not applied, and the frozen count stays 0,
// while 2 is applied. RunRefresh puts the current FixedCols into effect each time.
TEST(DBGrid, FixedColumnsAtOrAboveTheColumnCountAreNotApplied)
{
    GridFixture f;
    f.grid.GridColor().FixedCols = 3;
    f.grid.RunRefresh();
    EXPECT_EQ(f.grid.DBGrid()->frozenColumns(), 0);
    f.grid.GridColor().FixedCols = 2;
    f.grid.RunRefresh();
    EXPECT_EQ(f.grid.DBGrid()->frozenColumns(), 2);
}

TEST(DBGrid, FindAndFindAgainMoveToTheMatchingRecords)
{
    // Of 30 rows, only IDs 2 and 20 to 29 have a Name beginning "Имя 2". This gives the sequence
    // of records the searches below must visit.
    GridFixture f(30);
    QStringList fields;
    QString caption;
    f.grid.setSearchPrompt([&](const QString& c, const QStringList& list, TSearchRequest& r) {
        caption = c;
        fields = list;
        r.fieldLabel = "Name";
        r.text = "имя 2";
        r.condition = 1;
        r.caseMode = 1;
        return true;
    });
    f.grid.RunFind();
    EXPECT_EQ(caption, "Поиск записи");
    // The prompt receives the caption and every field of the table, in table order.
    EXPECT_EQ(fields, (QStringList{"ID", "Name", "Qty"}));
    EXPECT_EQ(f.table.fieldByName("ID")->asInteger(), 2);
    f.grid.RunFindAgain();
    EXPECT_EQ(f.table.fieldByName("ID")->asInteger(), 20);
    for (int i = 21; i <= 29; ++i) {
        f.grid.RunFindAgain();
        EXPECT_EQ(f.table.fieldByName("ID")->asInteger(), i);
    }
    EXPECT_TRUE(f.ui.messages().isEmpty());
    f.grid.RunFindAgain();   // nothing after 29: the record stays
    EXPECT_EQ(f.ui.lastMessage(), "Запись не найдена.");
    EXPECT_EQ(f.table.fieldByName("ID")->asInteger(), 29);
    // The view follows the table: ID 29 is zero-based row 28.
    EXPECT_EQ(f.grid.DBGrid()->currentIndex().row(), 28);

    // These cases pin SearchMatches on the text "Имя 12". With condition 0, "мя 1" is found inside
    // the text. Condition 2 needs the whole text. caseMode 0 tells case apart and caseMode 1 does
    // not.
    const struct { int condition, caseMode; const char* text; bool match; } cases[] = {
        {0, 0, "мя 1", true}, {0, 0, "МЯ 1", false}, {0, 1, "МЯ 1", true},
        {1, 0, "мя", false},  {2, 0, "Имя 1", false}, {2, 0, "Имя 12", true}};
    for (const auto& c : cases)
        EXPECT_EQ(SearchMatches("Имя 12", {"", c.text, c.condition, c.caseMode}), c.match) << c.text;
}

// A cancelled prompt leaves no search to repeat. RunFindAgain then asks again instead of showing a
// message, and the cursor stays on ID 1.
TEST(DBGrid, FindAgainBeforeAnySearchAsksForTheSearch)
{
    GridFixture f(10);
    int asked = 0;
    bool accept = false;
    f.grid.setSearchPrompt([&](const QString& caption, const QStringList&, TSearchRequest& r) {
        ++asked;
        EXPECT_EQ(caption, "Поиск записи");
        r.fieldLabel = "Name";
        r.text = "имя 7";
        r.caseMode = 1;
        return accept;
    });
    f.grid.RunFind();   // cancelled: still nothing to search again
    f.grid.RunFindAgain();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(f.ui.messages().isEmpty()) << qPrintable(f.ui.lastMessage());
    EXPECT_EQ(f.table.fieldByName("ID")->asInteger(), 1);

    accept = true;
    f.grid.RunFindAgain();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(f.table.fieldByName("ID")->asInteger(), 7);
    // Only ID 7 of the 10 names matches, so the repeat search finds nothing further and the record
    // stays.
    f.grid.RunFindAgain();   // now it searches on without asking
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(f.ui.lastMessage(), "Запись не найдена.");
}

// The cursor is put on record 37 of 50, with ID as the key field. After the refresh the same ID
// must be current, and the view row must be 36, zero-based.
TEST(DBGrid, RefreshComesBackToTheSameRecord)
{
    GridFixture f(50);
    f.grid.SetKeyFields("ID");
    f.table.setRecNo(37);
    f.grid.RunRefresh();
    EXPECT_EQ(f.table.fieldByName("ID")->asInteger(), 37);
    EXPECT_EQ(f.grid.DBGrid()->currentIndex().row(), 36);
}

// Uses 20000 rows so the export runs long enough to report progress. The first run has no status
// bar and must write everything, including row 19999. The second attaches a bar whose stop button
// is pressed during the run. The stopped export must leave no file, and the bar must end up not
// running.
TEST(DBGrid, ExportWritesTheChosenFormatAndIsStoppedFromTheStatusBar)
{
    GridFixture f(20000);
    QTemporaryDir dir;
    const QString file = dir.filePath("rows.txt");
    f.grid.setExportPrompt([&](TExportRequest& r) {
        r.formatId = "txt";
        r.fileName = file;
        r.title = "Строки";
        return true;
    });
    f.grid.RunExport();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    EXPECT_TRUE(text.contains("Имя 19999"));

    TQnStatusBarProgress bar;
    f.grid.setStatusBar(&bar);
    const QString stopped = dir.filePath("stopped.txt");
    f.grid.setExportPrompt([&](TExportRequest& r) {
        r.formatId = "txt";
        r.fileName = stopped;
        return true;
    });
    // Pressing stop on every progress change makes the export stop at its first report.
    QObject::connect(bar.progressBar(), &QProgressBar::valueChanged, &bar, [&] { bar.stopButton()->click(); });
    f.grid.RunExport();
    EXPECT_FALSE(QFile::exists(stopped));
    EXPECT_FALSE(bar.running());
}

// Sets up a Name rule, a whole-row ID rule, one fixed column, negative display and a mark on
// record 3. It refreshes, shows the grid and saves an image. The only thing checked is that the
// screenshot was saved.
TEST(DBGrid, ScreenshotOfColourRules)
{
    GridFixture f(40);
    f.grid.SetKeyFields("ID");
    f.grid.GridColor().AddRule("Name", "Имя 1", 8, kYellow, kRed);
    f.grid.GridColor().AddRule("ID", "7", 0, kGreen, kBlack);
    f.grid.GridColor().GetRule(1)->WholeRow = true;
    f.grid.GridColor().FixedCols = 1;
    f.grid.ShowNegative = true;
    f.table.setRecNo(3);
    f.grid.RunIns();
    f.grid.RunRefresh();
    f.grid.show();
    EXPECT_TRUE(vesk::test::saveScreenshot(&f.grid, "db_grid_colour_rules"));
}

} // namespace
