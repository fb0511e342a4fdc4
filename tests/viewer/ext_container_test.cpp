/*
 * Tests the ext container layer. It covers the stored kind words and their kinds in both
 * directions, and the factory with its GetExtContainer lookup. It also covers how grid, chart and
 * cube containers turn enabled button lines into command-bar items in fixed groups with "-" bars,
 * how script drop-downs list the enabled scripts in document order, ResetEnabledButtons, deleting
 * marked records through a record-dialog factory, and the container editor's kind radio items.
 * GridOnDocument prepares a grid over the goods, and its formed() rebuilds the bar from a given
 * list of enabled lines and returns the captions.
 */
#include "document_double.h"
#include "foundation/bill.h"
#include "foundation/button_list.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/container_factory.h"
#include "viewer/container_editor.h"
#include "viewer/doc_grid.h"
#include "visualizers/grid_marks.h"

#include <QAction>
#include <QToolButton>
#include <gtest/gtest.h>

using vesk::test::DocumentDouble;

namespace {

TEST(ExtContainerKind, StoredWordsToKindsAndBack)
{
    // Words match in any letter case but are not trimmed; empty, unknown or space-led words all
    // give ekGrid.
    const struct { const char* word; TQnExtContainerKind kind; } words[] = {
        {"Grid", ekGrid}, {"Chart", ekChart}, {"Cube", ekCube}, {"CUBE", ekCube}, {"cube", ekCube},
        {"Report", ekReport}, {"rePort", ekReport}, {"", ekGrid}, {"Table", ekGrid}, {" Cube", ekGrid},
    };
    for (const auto& w : words)
        EXPECT_EQ(StrToExtKind(QString::fromLatin1(w.word)), w.kind) << w.word;

    // Kinds 0 to 3 have words; any other number gives an empty string.
    const struct { int kind; const char* word; } kinds[] = {
        {0, "Grid"}, {1, "Chart"}, {2, "Cube"}, {3, "Report"}, {4, ""}, {-1, ""}, {255, ""},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(ExtKindToStr(k.kind), QLatin1String(k.word)) << k.kind;
}

TEST(ExtContainerFactory, CreatesKnownKindsOwnedByTheWindowAndFindsOnlyTheirInterface)
{
    QWidget owner;
    // Kind 4 is unknown, so nothing is created and the owner gets no container child.
    EXPECT_EQ(CreateExtContainer(&owner, 4), nullptr);
    EXPECT_TRUE(owner.findChildren<TQnContainer*>().isEmpty());

    TQnContainer* grid = CreateExtContainer(&owner, ekGrid);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->parent(), &owner);
    IQnExtContainer* face = GetExtContainer(grid);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetKind(), ekGrid);
    EXPECT_EQ(face->GetContainer(), grid);
    EXPECT_EQ(face->GetMetaSource(), nullptr);
    EXPECT_EQ(face->GetMetaScript(), nullptr);
    EXPECT_TRUE(face->GetPrepareEnabled());
    EXPECT_TRUE(face->GetUserText().isEmpty());
    EXPECT_EQ(face->GetAllButtons()->lines(), TQnExtDBGrid::OfferedLines());
    EXPECT_EQ(face->GetEnabledButtons()->count(), 0);

    // A plain TQnDBGrid does not carry the ext interface, so the lookup returns null, as it does
    // for null.
    TQnDBGrid plain;
    EXPECT_EQ(GetExtContainer(&plain), nullptr);
    EXPECT_EQ(GetExtContainer(nullptr), nullptr);
}

struct GridOnDocument
{
    GridOnDocument()
    {
        // Scripts, SQL scripts, the source and the pictures bin are all set before Prepare.
        grid.resize(500, 300);
        face->SetMetaScript(&doc.scripts);
        face->SetSQLScriptList(&doc.sqlScripts);
        face->SetMetaSource(doc.source(QStringLiteral("Товары")));
        face->SetBitmapsBin(&doc.bin);
        face->Prepare();
    }
    // Replaces the enabled lines, then forms and builds the buttons; returns the bill captions in
    // order, with "-" for each bar.
    QStringList formed(const QStringList& enabled)
    {
        face->GetEnabledButtons()->clear();
        for (const QString& line : enabled)
            face->GetEnabledButtons()->add(line);
        face->FormEnabledButtons();
        face->BuildButtons();
        QStringList captions;
        for (int i = 0; i < grid.bill().count(); ++i)
            captions << grid.bill().getItem(i)->caption;
        return captions;
    }
    const TQnBillItem* item(const QString& caption)
    {
        for (int i = 0; i < grid.bill().count(); ++i)
            if (grid.bill().getItem(i)->caption == caption)
                return grid.bill().getItem(i);
        return nullptr;
    }
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    DocumentDouble doc;
    TQnExtDBGrid grid;
    IQnExtContainer* face = GetExtContainer(&grid);
};

// Turns a 1-based line number into the grid's offered line.
QString offered(int number)
{
    return TQnExtDBGrid::OfferedLines().at(number - 1);
}

TEST(ExtDBGrid, EnabledLinesBecomeTheirCommandsInTheirGroups)
{
    GridOnDocument g;
    const QString panel = QStringLiteral(" Ctrl+P       | Показать/Спрятать панель | NONE            | HIDE       |");
    // Items come in group order, not in the order lines were enabled. For example offered 4 then 1
    // gives Добавить before Удалить, and navigation gets a bar while the tools 12, 14 and 15 get
    // none. A stored panel line forms its command though it isn't offered; lines match after
    // trimming but not in another letter case.
    const struct { const char* what; QStringList enabled; QStringList captions; } cases[] = {
        {"nothing enabled", {}, {}},
        {"record commands then a bar", {offered(4), offered(1)}, {"Добавить", "Удалить", "-"}},
        {"scripts after the record commands, bar after them", {offered(3), offered(5), offered(6)},
         {"Редактировать", "-", "Запуск Pascal", "-", "Запуск SQL", "-"}},
        {"filters", {offered(9), offered(7)}, {"Установить фильтр", "Снять фильтр", "-"}},
        {"search and sort", {offered(13), offered(10)}, {"Найти", "Сортировка", "-"}},
        {"navigation, then tools without bars",
         {offered(17), offered(12), offered(15), offered(14)},
         {"Перейти в начало", "-", "Цвета", "Экспорт", "Обновить"}},
        {"a stored panel line though not offered", {panel}, {"Показать/Спрятать панель"}},
        {"lines compare trimmed", {offered(2).trimmed()}, {"Добавить по-образцу", "-"}},
        {"letter case matters", {offered(2).toUpper()}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.formed(c.enabled), c.captions) << c.what;
}

TEST(ExtDBGrid, ScriptDropDownsListTheEnabledScriptsInDocumentOrder)
{
    // Only scripts the document has are listed, in its A, B, C order, each followed by ";", so C,
    // B, Z gives "B;C;".
    GridOnDocument g;
    *g.face->GetEnabledScripts() = QStringList{"C", "B", "Z"};
    *g.face->GetEnabledSQLScripts() = QStringList{"Пересчитать"};
    g.formed({offered(5), offered(6)});
    const TQnBillItem* pascal = g.item(QStringLiteral("Запуск Pascal"));
    const TQnBillItem* sql = g.item(QStringLiteral("Запуск SQL"));
    ASSERT_TRUE(pascal && sql);
    EXPECT_EQ(pascal->dropItems, "B;C;");
    EXPECT_EQ(sql->dropItems, "Пересчитать;");
    EXPECT_TRUE(pascal->toolButton->isEnabled());

    // With no enabled scripts the Pascal command is still built, but its button is disabled.
    g.face->GetEnabledScripts()->clear();
    g.formed({offered(5)});
    pascal = g.item(QStringLiteral("Запуск Pascal"));
    ASSERT_TRUE(pascal && pascal->toolButton);
    EXPECT_FALSE(pascal->toolButton->isEnabled());
}

TEST(ExtDBGrid, ResetEnabledButtonsTakesTheGridDefaultsOnlyWithAPicturesBin)
{
    GridOnDocument g;
    g.face->ResetEnabledButtons();
    const QStringList reset = g.face->GetEnabledButtons()->lines();
    ASSERT_FALSE(reset.isEmpty());
    EXPECT_TRUE(reset.contains(offered(10)));
    EXPECT_TRUE(reset.contains(offered(17)));
    EXPECT_FALSE(reset.contains(offered(1)));

    // A grid without a pictures bin keeps its enabled lines through the reset.
    TQnExtDBGrid bare;
    GetExtContainer(&bare)->GetEnabledButtons()->add(offered(1));
    GetExtContainer(&bare)->ResetEnabledButtons();
    EXPECT_EQ(GetExtContainer(&bare)->GetEnabledButtons()->lines(), QStringList{offered(1)});
}

// A record dialog that deletes the current record and tells what it did.
class DeletingDialog : public IQnRecordDialog
{
public:
    explicit DeletingDialog(QStringList* log) : m_log(log) {}
    void Prepare() override {}
    bool Add(TQnDBGrid*) override { return false; }
    bool AddMaket(TQnDBGrid*) override { return false; }
    bool Edit(TQnDBGrid*) override { return false; }
    // Logs the current record's Name before deleting it, so the log shows exactly which records
    // were removed; the other commands are inert.
    bool Delete(TQnDBGrid* grid) override
    {
        TDataSet* ds = grid->dataSet();
        *m_log << ds->fieldByName(QStringLiteral("Name"))->asString();
        ds->deleteRecord();
        return true;
    }

private:
    QStringList* m_log;
};

TEST(ExtDBGrid, DeletingMarkedRecordsAsksOnceAndDeletesExactlyThem)
{
    GridOnDocument g;
    QStringList deleted;
    TQnExtDBGrid::SetRecordDialogFactory(
        [&deleted](TQnExtDBGrid*, TQnMetaSource*, const TCallWindowEvent&) {
            return std::make_unique<DeletingDialog>(&deleted);
        });
    // ID is set as the grid's key field before any record is marked.
    g.grid.SetKeyFields(QStringLiteral("ID"));
    TDataSet* ds = g.grid.dataSet();
    ds->first();
    g.grid.Marks()->SetMarkRecord(true);    // Стол, moves on
    g.grid.Marks()->SetMarkRecord(false);   // Стул stays
    g.grid.Marks()->SetMarkRecord(true);    // Шкаф
    g.grid.Marks()->SetMarkRecord(true);    // Полка
    // OK answers the single confirmation, whose text counts the three marked records.
    g.ui.answer(mrOk);
    g.grid.DeleteRecords();
    EXPECT_EQ(g.ui.messages(), QStringList{"Отмечено 3 Удалить записи?"});
    EXPECT_EQ(deleted, (QStringList{"Стол", "Шкаф", "Полка"}));
    // Only the unmarked Стул remains, the marks are cleared and the grid is modified.
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_TRUE(g.grid.Marks()->Records().isEmpty());
    EXPECT_TRUE(g.grid.modified());

    // With the last record deleted directly the data set is empty, so DeleteRecords only reports
    // that there is nothing to delete.
    ds->first();
    ds->deleteRecord();
    g.ui.clear();
    g.grid.DeleteRecords();
    EXPECT_EQ(g.ui.messages(), QStringList{"Нет ни одной записи для удаления."});
    TQnExtDBGrid::SetRecordDialogFactory(nullptr);
}

TEST(ContainerEditor, KindFollowsTheRadioItems)
{
    TfrmContainerEditor editor;
    EXPECT_EQ(editor.windowTitle(), "Визуализатор");
    EXPECT_EQ(editor.GetKind(), ekGrid);
    // An out-of-range value leaves the previous kind in place: 7 keeps Report, and -1 keeps Chart.
    const struct { int set; TQnExtContainerKind got; } cases[] = {
        {ekReport, ekReport}, {7, ekReport}, {ekChart, ekChart}, {-1, ekChart}, {ekCube, ekCube}, {ekGrid, ekGrid},
    };
    for (const auto& c : cases) {
        editor.SetKind(c.set);
        EXPECT_EQ(editor.GetKind(), c.got) << c.set;
    }
    QString tuned;
    editor.OnTuneSource = [&tuned](QObject*, const QString& name) { tuned = name; };
    // With no meta source added, the click leaves tuned empty; once "Товары" is added, the click
    // passes that name to OnTuneSource.
    editor.btnTuneSourceClick();
    EXPECT_TRUE(tuned.isEmpty());
    editor.addMetaSource(QStringLiteral("Товары"), nullptr);
    editor.btnTuneSourceClick();
    EXPECT_EQ(tuned, "Товары");
}

} // namespace

namespace {

TEST(ExtChartAndCube, EnabledLinesBecomeTheirCommandsAndScriptDropDownsNeedItems)
{
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    DocumentDouble doc;
    const QString pascal = QString::fromUtf8(kRunPascalLine);
    const struct { TQnExtContainerKind kind; QList<int> lines; QStringList captions; } cases[] = {
        {ekChart, {}, {}},
        {ekChart, {2, 4, 9}, {"Оси", "-", "Тип графика", "-", "Печать", "-"}},
        {ekChart, {12, 13}, {"Копировать", "-", "Запуск Pascal"}},
        {ekCube, {1, 12, 3}, {"Транспонировать", "График", "-", "Продолжить поиск", "-", "-"}},
        {ekCube, {11}, {"Обновить"}},   // reads a stopped source again
        {ekCube, {9}, {"Экспорт в MS Excel", "-"}},
    };
    for (const auto& c : cases) {
        QWidget owner;
        TQnContainer* container = CreateExtContainer(&owner, c.kind);
        ASSERT_NE(container, nullptr);
        IQnExtContainer* face = GetExtContainer(container);
        EXPECT_EQ(face->GetKind(), c.kind);
        face->SetMetaScript(&doc.scripts);
        face->SetBitmapsBin(&doc.bin);
        // Enables the listed lines taken from the container's own list of all buttons.
        for (int number : c.lines)
            face->GetEnabledButtons()->add(face->GetAllButtons()->getLine(number - 1));
        face->FormEnabledButtons();
        face->BuildButtons();
        QStringList captions;
        for (int i = 0; i < container->bill().count(); ++i) {
            const TQnBillItem* item = container->bill().getItem(i);
            captions << item->caption;
            // No scripts are enabled in these cases, so any Pascal command built must have a
            // disabled button.
            if (item->line == pascal) {
                EXPECT_FALSE(item->toolButton->isEnabled()) << "no enabled scripts";
            }
        }
        EXPECT_EQ(captions, c.captions) << ExtKindToStr(c.kind).toStdString() << " " << c.lines.size();
    }
}

} // namespace
