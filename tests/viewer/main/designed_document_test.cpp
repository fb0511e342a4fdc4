// A document built from nothing in the running program, through the designer
// tree and the real editors (Файл -> Новый, a connection to an SQLite file, a
// table source with captions and CURRENCY, a page with a grid and a cube):
// what its pages show when designer mode goes on and off, and after the page
// editor changes the column count.
#include "viewer/main/main_form_fixture.h"

#include "data/ui/connection_editor.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "meta/ui/meta_source_editor.h"
#include "platform/dataset/data_set_model.h"
#include "viewer/bitmap_panel.h"
#include "viewer/container_editor.h"
#include "viewer/designer_tree.h"
#include "viewer/doc_grid.h"
#include "viewer/doc_report.h"
#include "viewer/page_editor.h"
#include "viewer/program_hooks.h"
#include "platform/report/ui/report_designer.h"
#include "visualizers/cube_pivot_model.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QSet>
#include <QSplitter>
#include <QTest>

namespace {

using vesk::test::onNextModal;
using Tree = TQnDesignerTree;

// Books and their prices, one above a thousand so that CURRENCY shows its
// thousands separator.
void makeBooksDatabase(const QString& path)
{
    {
        // The connection gets a name of its own so that 215 removes only it. The inner block ends
        // `db` and `q` before `removeDatabase`, because Qt keeps, and warns about, a connection
        // that still has live handles.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("books_fixture"));
        db.setDatabaseName(path);
        // An ASSERT here returns only from this function, so a failed open leaves `SetUp` running
        // without the table.
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE BOOKS (ID INTEGER PRIMARY KEY, TITLE VARCHAR(60), GENRE VARCHAR(30), "
                           "PRICE REAL)"));
        // Three books. 1429.62 is the one above a thousand, which CURRENCY later shows as "1
        // 429,62" with a no-break space. 911.9 is the one the report test expects as "911,90".
        ASSERT_TRUE(q.exec("INSERT INTO BOOKS VALUES (1, 'Преступление и наказание', 'Роман', 1429.62), "
                           "(2, 'Идиот', 'Роман', 911.9), (3, 'Нос', 'Повесть', 120)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("books_fixture"));
}

// Writes one cell of an editor grid. It first grows the row count when `row` lies past the end, so
// on an empty grid row 0 sets the count to 1. It reuses an existing item rather than replacing it.
void setCell(QTableWidget* grid, int row, int column, const QString& text)
{
    if (row >= grid->rowCount())
        grid->setRowCount(row + 1);
    if (QTableWidgetItem* item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}

// Finds a row by an exact match of its column-0 text. It gives -1 when no row matches, which
// `typeFieldSettings` asserts against.
int rowOf(QTableWidget* grid, const QString& name)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->text() == name)
            return r;
    return -1;
}

// The header titles and the first row's texts of a grid, as it shows them.
std::string shownGrid(TQnDBGrid* grid)
{
    // Hidden columns are skipped for both titles and values, so the two lists stay aligned. With
    // no rows the result ends in " / " and nothing after it.
    DataSetModel* model = grid->DBGrid()->dataModel();
    QStringList titles, first;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->DBGrid()->isColumnHidden(c))
            continue;
        titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (model->rowCount() > 0)
            first << model->data(model->index(0, c), Qt::DisplayRole).toString();
    }
    return (titles.join(QLatin1Char('|')) + QStringLiteral(" / ") + first.join(QLatin1Char('|'))).toStdString();
}

// The values a cube shows, row by row.
std::string shownCube(TQnExtDBCube* cube)
{
    // Every cell of the pivot model, joined by "|" within a row and "; " between rows. An empty
    // model gives "", which 530 rejects.
    TCubePivotModel* model = cube->CubeGrid()->pivotModel();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->data(model->index(r, c), Qt::DisplayRole).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QStringLiteral("; ")).toStdString();
}

// How many colours the designer's snapshot of a visualizer has: a hatched
// frame over nothing has a few, a picture of data with its texts many more.
int snapshotColours(TVeskViewForm* window, TQnContainer* container)
{
    // The snapshot is looked up on the current page only. A visualizer without a snapshot counts 0
    // colours, so it fails the "more than 16" check at 542.
    QWidget* page = window->PageControl()->currentWidget();
    TQnBitmapPanel* snapshot = window->PageControl()->ManagerOf(page)->snapshotOf(container);
    if (!snapshot)
        return 0;
    const QImage image = snapshot->memoryPicture().toImage();
    // Counts distinct pixel values over the whole image.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// The texts of a report's first prepared page that hold a digit, in order.
std::string shownNumbers(TQnDBReport* report)
{
    QStringList texts;
    // Only the first prepared page is read, and only texts containing a digit are kept. A report
    // with no pages gives "".
    if (!report->report().pages().empty())
        for (const TDrawItem& item : report->report().pages().front().items)
            if (item.text.contains(QRegularExpression(QStringLiteral("\\d"))))
                texts << item.text;
    return texts.join(QLatin1Char('|')).toStdString();
}

// Each test starts from a new, empty document in designer mode. The helpers must run in order:
// `addConnection` makes the BOOKS alias that `addSource` picks, `addSource` makes "Книги" for
// `addVisualizer`'s source combo, and it also sets `source`, which `editSource` needs.
class DesignedDocument : public MainForm
{
protected:
    void SetUp() override
    {
        MainForm::SetUp();
        dbPath = tmp.filePath(QStringLiteral("books.db"));
        makeBooksDatabase(dbPath);
        // The lambda reads `form` each time it is called, so it returns the form created on the
        // next line, not the still-empty pointer.
        InstallProgramHooks([this]() -> QWidget* { return form.get(); });
        form = makeForm();
        form->show();
        form->command(QStringLiteral("actNew"))->trigger();
        window = form->activeDocument();
        ASSERT_NE(window, nullptr);
        // Maximized so that the page and its snapshots have room to lay out before the tests
        // measure them.
        form->mdiArea()->subWindowList().at(0)->showMaximized();
        QApplication::processEvents();
        // A new document has to open in designer mode, since the tree actions below work on its
        // nodes.
        ASSERT_TRUE(window->EditMode());
    }

    Tree& tree() { return *window->DesignerTree(); }
    void runOnNode(TQnDesignerNode* node, const char* action)
    {
        ASSERT_NE(node, nullptr);
        tree().SelectNode(node);
        window->FindAction(QString::fromLatin1(action))->trigger();
        QApplication::processEvents();
    }

    // "Подключения" -> add: an ADO connection BOOKS to the database file.
    void addConnection()
    {
        // The handler is registered before the trigger at 333, because the editor runs modally
        // inside that trigger. It fills the fields and the dialog then closes as Accepted.
        onNextModal(
            [this](QDialog* d) {
                auto* editor = qobject_cast<TfrmConnectionEditor*>(d);
                ASSERT_NE(editor, nullptr);
                editor->chooseKind(1);
                editor->aliasBox()->setEditText(QStringLiteral("BOOKS"));
                // The alias BOOKS is what `addSource` types into its alias combo and what 433
                // looks up.
                editor->parametersEdit()->setText(QStringLiteral("Provider=SQLite;Data Source=") + dbPath);
                editor->activeBox()->setChecked(true);
            },
            QDialog::Accepted);
        runOnNode(tree().Root(Tree::rtConnections), "actAddInnerNode");
    }

    // Types the captions, widths and switches of the source's fields into
    // the editor's fields grid.
    static void typeFieldSettings(TTfrmMetaSourceColumn* editor)
    {
        // For each field, its row is found by name in column 0. Column 1 gets the caption, column
        // 2 the width and column 4 the switches; column 3 is left as the editor filled it. A field
        // missing from the grid stops the loop through the ASSERT, and the fields after it stay
        // untyped.
        QTableWidget* fields = editor->fieldsGrid();
        const struct { const char* name; const char* caption; const char* width; const char* sw; } wanted[] = {
            {"ID", "Код", "5", ""}, {"TITLE", "Название", "30", "CUBE_DIM"},
            {"GENRE", "Жанр", "12", "CUBE_DIM"}, {"PRICE", "Цена", "12", "CURRENCY; CUBE_SUM"}};
        for (const auto& w : wanted) {
            const int row = rowOf(fields, QString::fromLatin1(w.name));
            ASSERT_GE(row, 0) << w.name;
            setCell(fields, row, 1, QString::fromUtf8(w.caption));
            setCell(fields, row, 2, QString::fromLatin1(w.width));
            setCell(fields, row, 4, QString::fromLatin1(w.sw));
        }
    }

    // "Источники" -> add: the table BOOKS, its fields read by the editor's
    // command, then (when asked) captions typed and PRICE given CURRENCY.
    void addSource(bool withSettings)
    {
        // `withSettings` is captured by value because the lambda runs later, inside `runOnNode`.
        onNextModal(
            [withSettings](QDialog* d) {
                auto* editor = qobject_cast<TTfrmMetaSourceColumn*>(d);
                ASSERT_NE(editor, nullptr);
                editor->nameEdit()->setText(QStringLiteral("Книги"));
                editor->technologyButton(1)->setChecked(true);
                editor->kindButton(0)->setChecked(true);
                editor->aliasCombo()->setEditText(QStringLiteral("BOOKS"));
                QTableWidget* tables = editor->tablesGrid();
                // All five cells of row 0 are blanked first so that no earlier text mixes with the
                // table name, alias and key written next.
                for (int c = 0; c < 5; ++c)
                    setCell(tables, 0, c, QString());
                setCell(tables, 0, 1, QStringLiteral("BOOKS"));
                setCell(tables, 0, 2, QStringLiteral("B"));
                setCell(tables, 0, 3, QStringLiteral("ID"));
                // This command fills the fields grid from the table. It must run before
                // `typeFieldSettings`, whose `rowOf` finds no fields otherwise.
                editor->command(QStringLiteral("Показать поля таблицы"))->trigger();
                if (withSettings)
                    typeFieldSettings(editor);
            },
            QDialog::Accepted);
        runOnNode(tree().Root(Tree::rtSources), "actAddInnerNode");
        source = window->MetaSourceList().FindByCaption(QStringLiteral("Книги"));
        ASSERT_NE(source, nullptr);
    }

    // The source's node -> edit: the field settings typed in.
    void editSource()
    {
        // Reopens the existing source's editor and types the same settings `addSource(true)`
        // would, so a source made without them gets them afterwards.
        onNextModal([](QDialog* d) { typeFieldSettings(qobject_cast<TTfrmMetaSourceColumn*>(d)); },
                    QDialog::Accepted);
        runOnNode(tree().FindNode(tree().Root(Tree::rtSources), source), "actEditNode");
    }

    // The page's add command: a visualizer of the kind (0 grid, 2 cube) over "Книги".
    TQnContainer* addVisualizer(int kind, const char* caption)
    {
        QWidget* page = window->PageControl()->currentWidget();
        // The count before the add tells whether exactly one container appeared. For example, 1
        // before and 2 after returns `Items(1)`; any other count returns nullptr.
        const int before = window->ContainerList().Count();
        onNextModal(
            [kind, caption](QDialog* d) {
                auto* editor = qobject_cast<TfrmContainerEditor*>(d);
                ASSERT_NE(editor, nullptr);
                editor->SetKind(kind);
                editor->SetCaption(QString::fromUtf8(caption));
                // `findText` gives -1 when "Книги" is not listed, and index -1 leaves the combo
                // with no source chosen.
                editor->cbxMetaSource->setCurrentIndex(editor->cbxMetaSource->findText(QStringLiteral("Книги")));
            },
            QDialog::Accepted);
        runOnNode(tree().FindNode(tree().Root(Tree::rtPages), page), "actAddInnerNode");
        if (window->ContainerList().Count() != before + 1)
            return nullptr;
        return window->ContainerList().Items(before);
    }

    // With VESK_SHOTS set (a folder), the main window's picture goes there as
    // <prefix>-<name>.png, for a person to look at.
    void shot(const char* name)
    {
        // Without VESK_SHOTS, or with it empty, no picture is taken. Otherwise the file is named
        // h6-<name>.png in that folder.
        const QString dir = qEnvironmentVariable("VESK_SHOTS");
        if (dir.isEmpty())
            return;
        QApplication::processEvents();
        form->grab().save(dir + QStringLiteral("/h6-") + QString::fromLatin1(name) + QStringLiteral(".png"));
    }

    void toggleDesignerMode()
    {
        // Flips the mode whatever it is now, so callers assert `EditMode` afterwards to know where
        // they stand.
        window->FindAction(QStringLiteral("actEditMode"))->trigger();
        QApplication::processEvents();
    }

    QString dbPath;
    TQnMetaSource* source = nullptr;
};

// Settings typed when the source is made must survive the first switch to viewer mode and two
// further on/off rounds. The run must also leave no unanswered question and no message.
TEST_F(DesignedDocument, DesignerModeOnAndOffKeepsTheFieldSettingsOfANewSource)
{
    addConnection();
    ASSERT_NE(window->ConnectionList().FindConnection(QStringLiteral("BOOKS")), nullptr);
    addSource(true);
    auto* grid = qobject_cast<TQnExtDBGrid*>(addVisualizer(0, "Книги"));
    ASSERT_NE(grid, nullptr);

    // CURRENCY groups thousands with a no-break space.
    const std::string designed = "Код|Название|Жанр|Цена / 1|Преступление и наказание|Роман|1\u00A0429,62";
    toggleDesignerMode();
    ASSERT_FALSE(window->EditMode());
    EXPECT_EQ(shownGrid(grid), designed);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        toggleDesignerMode();
        ASSERT_TRUE(window->EditMode());
        toggleDesignerMode();
        ASSERT_FALSE(window->EditMode());
        EXPECT_EQ(shownGrid(grid), designed);
    }
    shot("grid-after-designer-mode");
    EXPECT_EQ(ui.unansweredCount(), 0);
    EXPECT_EQ(ui.messages(), QStringList());
}

// The grid first shows raw field names and "1429,62" without grouping. The settings given later
// through `editSource` must show after each return to viewer mode.
TEST_F(DesignedDocument, FieldSettingsGivenAfterTheGridShowedDataStayThroughDesignerMode)
{
    addConnection();
    addSource(false);
    auto* grid = qobject_cast<TQnExtDBGrid*>(addVisualizer(0, "Книги"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(addVisualizer(3, "Прайс"), nullptr);
    toggleDesignerMode();
    EXPECT_EQ(shownGrid(grid), "ID|TITLE|GENRE|PRICE / 1|Преступление и наказание|Роман|1429,62");

    toggleDesignerMode();
    editSource();
    const std::string designed = "Код|Название|Жанр|Цена / 1|Преступление и наказание|Роман|1\u00A0429,62";
    // Round 0 starts in designer mode (from the toggle at 466), so only later rounds switch it on
    // again before switching it off.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0)
            toggleDesignerMode();
        ASSERT_TRUE(window->EditMode());
        toggleDesignerMode();
        ASSERT_FALSE(window->EditMode());
        EXPECT_EQ(shownGrid(grid), designed);
    }
}

// Captions given after the document was saved in viewer mode must hold both through designer mode
// and when the first page is left and shown again.
TEST_F(DesignedDocument, CaptionsGivenAfterASaveStayThroughDesignerModeAndPageChanges)
{
    addConnection();
    addSource(false);
    auto* grid = qobject_cast<TQnExtDBGrid*>(addVisualizer(0, "Книги"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(addVisualizer(3, "Прайс"), nullptr);
    // A null handler accepts the page editor unchanged, so a second page is added.
    onNextModal(nullptr, QDialog::Accepted);
    runOnNode(tree().Root(Tree::rtPages), "actAddInnerNode");
    ASSERT_EQ(window->PageControl()->count(), 2);
    // Back to the first page, where the grid stands, before the save.
    window->PageControl()->setCurrentIndex(0);
    toggleDesignerMode();
    window->SaveFileAs(tmp.filePath(QStringLiteral("books.vesk")));

    toggleDesignerMode();
    editSource();
    const std::string designed = "Код|Название|Жанр|Цена / 1|Преступление и наказание|Роман|1\u00A0429,62";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0)
            toggleDesignerMode();
        toggleDesignerMode();
        ASSERT_FALSE(window->EditMode());
        EXPECT_EQ(shownGrid(grid), designed);
        // Showing the second page and then the first again must not lose the captions or the
        // CURRENCY format.
        window->PageControl()->setCurrentIndex(1);
        QApplication::processEvents();
        window->PageControl()->setCurrentIndex(0);
        QApplication::processEvents();
        EXPECT_EQ(shownGrid(grid), designed);
    }
}

// In designer mode, visualizers added later must show their data at once, and changing the page's
// column count must keep every visualizer's data and picture.
TEST_F(DesignedDocument, DesignerModeShowsThePagesData)
{
    addConnection();
    addSource(true);
    auto* first = qobject_cast<TQnExtDBGrid*>(addVisualizer(0, "Книги"));
    ASSERT_NE(first, nullptr);
    toggleDesignerMode();
    toggleDesignerMode();
    ASSERT_TRUE(window->EditMode());
    const std::string designed = "Код|Название|Жанр|Цена / 1|Преступление и наказание|Роман|1\u00A0429,62";
    EXPECT_EQ(shownGrid(first), designed);

    // Visualizers added in designer mode show their data at once.
    auto* cube = qobject_cast<TQnExtDBCube*>(addVisualizer(2, "Сводка"));
    ASSERT_NE(cube, nullptr);
    auto* second = qobject_cast<TQnExtDBGrid*>(addVisualizer(0, "Ещё книги"));
    ASSERT_NE(second, nullptr);
    const std::string cubeCells = shownCube(cube);
    EXPECT_NE(cubeCells, "");
    EXPECT_EQ(shownGrid(second), designed);

    // The page editor's column count rebuilds the layout; the data stays.
    QWidget* page = window->PageControl()->currentWidget();
    // Three columns in the page editor make the page manager lay the page out again. 537 checks
    // that the manager took the new count.
    onNextModal([](QDialog* d) { qobject_cast<TfrmPageEditor*>(d)->edtColCount->setValue(3); }, QDialog::Accepted);
    runOnNode(tree().FindNode(tree().Root(Tree::rtPages), page), "actEditNode");
    ASSERT_EQ(window->PageControl()->ManagerOf(page)->ColumnCount(), 3);
    QApplication::processEvents();
    shot("page-three-columns");
    // Each visualizer's snapshot must have more than 16 colours, that is, it must show a picture
    // of its data rather than a hatched frame.
    for (TQnContainer* shown : {static_cast<TQnContainer*>(first), static_cast<TQnContainer*>(cube),
                                static_cast<TQnContainer*>(second)})
        EXPECT_GT(snapshotColours(window, shown), 16) << shown->metaObject()->className();
    EXPECT_EQ(shownCube(cube), cubeCells);
    EXPECT_EQ(shownGrid(first), designed);
    EXPECT_EQ(shownGrid(second), designed);
    toggleDesignerMode();
    shot("page-three-columns-viewer");
    EXPECT_EQ(shownCube(cube), cubeCells);
    EXPECT_EQ(shownGrid(second), designed);
    EXPECT_EQ(ui.messages(), QStringList());
}


TEST_F(DesignedDocument, DesignerModeOnAndOffKeepsTheReportsFieldFormats)
{
    // A report of a new source, laid out by the designer's "Автоматический
    // отчёт" on that source: designer mode on and off leaves its CURRENCY.
    // The report stands before the grid, so the grid's preparing of the
    // source opens the data again after the report showed it.
    addConnection();
    addSource(true);
    // Kind 3 gives a report, as the cast checks. It is made before the grid, so the grid's
    // preparing of the source opens the data again after the report.
    auto* report = qobject_cast<TQnExtDBReport*>(addVisualizer(3, "Прайс"));
    ASSERT_NE(report, nullptr);
    auto* grid = qobject_cast<TQnExtDBGrid*>(addVisualizer(0, "Книги"));
    ASSERT_NE(grid, nullptr);
    const std::string gridShown = "Код|Название|Жанр|Цена / 1|Преступление и наказание|Роман|1\u00A0429,62";
    toggleDesignerMode();
    ASSERT_FALSE(window->EditMode());
    // The handler is registered before `RunTune`, which opens the report designer modally. It
    // finds the tool button by its text and triggers the menu item named after the source, so the
    // report is laid out from "Книги".
    onNextModal(
        [](QDialog* d) {
            ASSERT_NE(qobject_cast<TReportDesigner*>(d), nullptr);
            QMenu* menu = nullptr;
            for (QToolButton* button : d->findChildren<QToolButton*>())
                if (button->text() == QStringLiteral("Автоматический отчёт"))
                    menu = button->menu();
            ASSERT_NE(menu, nullptr);
            for (QAction* item : menu->actions())
                if (item->text() == QStringLiteral("Книги"))
                    item->trigger();
        },
        QDialog::Accepted);
    report->RunTune();
    QApplication::processEvents();
    // What the report shows here becomes the baseline each round is compared with. It must contain
    // both CURRENCY-formatted prices.
    const std::string designed = shownNumbers(report);
    EXPECT_NE(designed.find("1\u00A0429,62"), std::string::npos) << designed;
    EXPECT_NE(designed.find("911,90"), std::string::npos) << designed;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        toggleDesignerMode();
        ASSERT_TRUE(window->EditMode());
        toggleDesignerMode();
        ASSERT_FALSE(window->EditMode());
        EXPECT_EQ(shownNumbers(report), designed);
        EXPECT_EQ(shownGrid(grid), gridShown);
    }
    EXPECT_EQ(ui.messages(), QStringList());
}

} // namespace
