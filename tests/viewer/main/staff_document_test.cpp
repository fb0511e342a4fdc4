// The staff document of tests/fixtures/staff, written by hand from the file
// format, in the program's main window. Its search page's link is an
// expression that names a person without quotes (NAME = Петров Алексей),
// which no filter accepts; its payroll is shown by a report, a cube, a chart
// and a grid over one source, which the designer deletes; its candidates are
// shown by no visualizer until the designer adds one.
#include "grid_of_source.h"
#include "main_window_fixture.h"
#include "shown_texts.h"

#include "foundation/ui/modal_driver.h"
#include "meta/coordinator.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "meta/ui/data_set_panel.h"
#include "meta/ui/link_editors.h"
#include "meta/ui/meta_source_editor.h"
#include "platform/dataset/data_set_model.h"
#include "platform/report/report_template.h"
#include "platform/report/ui/report_preview.h"
#include "support/header_titles.h"
#include "viewer/bitmap_panel.h"
#include "viewer/container_editor.h"
#include "viewer/designer_tree.h"
#include "viewer/doc_chart.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_report.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"

#include <QChart>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

namespace {

using vesk::test::onNextModal;
using Tree = TQnDesignerTree;

const QString kRefusal = QStringLiteral("Источник \"Поиск\" не принял фильтр: (NAME = Петров Алексей)\n"
                                        "Ошибка в выражении фильтра \"(NAME = Петров Алексей)\": поле 'Петров' "
                                        "не найдено (позиция 9)");
const QString kPayrollGone = QStringLiteral("Не найден источник \"Ведомость\".");

// Texts as the failure messages print them.
std::string str(const QString& text)
{
    return text.toStdString();
}
std::string str(const QStringList& texts)
{
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// A grid's shown columns in the order the user sees them: "title width" each.
QStringList shownColumns(TQnDBGrid* grid)
{
    QStringList out;
    const QHeaderView* header = grid->DBGrid()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        out << QStringLiteral("%1 %2")
                   .arg(grid->DBGrid()->model()->headerData(logical, Qt::Horizontal).toString())
                   .arg(header->sectionSize(logical));
    }
    return out;
}

// The titles alone of shownColumns.
QStringList shownTitles(TQnDBGrid* grid)
{
    QStringList titles;
    for (const QString& column : shownColumns(grid))
        titles << column.section(QLatin1Char(' '), 0, -2);
    return titles;
}

// The texts of one column of a grid, top to bottom.
QStringList shownColumnTexts(TQnDBGrid* grid, int column)
{
    QStringList texts;
    DataSetModel* model = grid->DBGrid()->dataModel();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->data(model->index(row, column)).toString();
    return texts;
}

// A command of a container found by its picture name.
QAction* commandOf(TQnContainer* container, const char* pictureName)
{
    for (int i = 0; i < container->bill().count(); ++i)
        if (const TQnBillItem* item = container->bill().getItem(i); item->pictureName == QLatin1String(pictureName))
            return item->action;
    return nullptr;
}

using vesk::test::printed;
using vesk::test::shownNotice;

// Whether the designer's picture of a container shows its notice: most of
// the notice's place in it (the hatch aside) has the notice's colour.
bool pictureShowsNotice(TQnBitmapPanel* snapshot, TQnContainer* container)
{
    QLabel* label = container->noticeLabel();
    if (!snapshot || !label || !label->isVisibleTo(container))
        return false;
    const QImage picture = snapshot->memoryPicture().toImage();
    const QRgb colour = label->palette().color(label->backgroundRole()).rgb();
    const QRect place = label->geometry().adjusted(2, 2, -2, -2);
    int same = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x)
            same += picture.valid(x, y) && picture.pixel(x, y) == colour;
    return same * 2 > place.width() * place.height();
}

class StaffDocument : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openHandwritten("staff"));
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (QSqlDatabase::contains(QStringLiteral("staff_check")))
            QSqlDatabase::removeDatabase(QStringLiteral("staff_check"));
        MainWindowTest::TearDown();
    }

    QString docPath() const { return tmp.filePath(QStringLiteral("staff.vesk")); }

    // One column of the rows a query reads from the document's database.
    QStringList fromDatabase(const QString& sql)
    {
        QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("staff_check"))
                              ? QSqlDatabase::database(QStringLiteral("staff_check"))
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("staff_check"));
        db.setDatabaseName(tmp.filePath(QStringLiteral("staff.sqlite")));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << qPrintable(sql);
        QStringList values;
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

    Tree& tree() { return *window->DesignerTree(); }
    void runOnNode(TQnDesignerNode* node, const char* action)
    {
        ASSERT_NE(node, nullptr) << action;
        tree().SelectNode(node);
        window->FindAction(QString::fromLatin1(action))->trigger();
        QApplication::processEvents();
    }
    // Designer mode on or off through the window's own command.
    void designerMode(bool on)
    {
        if (window->EditMode() != on)
            window->FindAction(QStringLiteral("actEditMode"))->trigger();
        QApplication::processEvents();
        ASSERT_EQ(window->EditMode(), on);
    }
    TQnContainer* visualizer(const char* caption)
    {
        for (int i = 0; i < window->ContainerList().Count(); ++i)
            if (GetExtContainer(window->ContainerList().Items(i))->GetCaption() == QString::fromUtf8(caption))
                return window->ContainerList().Items(i);
        return nullptr;
    }
    // The document saved through the window's command and opened again in a new main form.
    void saveAndReopen()
    {
        form->command(QStringLiteral("actSave"))->trigger();
        QApplication::processEvents();
        ASSERT_FALSE(window->Modified());
        form.reset();
        window = nullptr;
        ui.clear();
        createForm(Hooks::Program);
        ASSERT_NO_FATAL_FAILURE(openDocument(docPath()));
        QApplication::processEvents();
    }

    // The links editor opened from the designer tree, its «Отладка» run, the
    // lines of the report window it shows; the editor is then cancelled.
    QStringList debugReport()
    {
        QStringList lines;
        bool shown = false;
        onNextModal(
            [&lines, &shown](QDialog* d) {
                auto* editor = qobject_cast<TfrmMetaCoordinatorEditor*>(d);
                ASSERT_NE(editor, nullptr);
                QAction* debug = commandOf(editor->grid(), "OK");
                ASSERT_NE(debug, nullptr);
                ASSERT_EQ(str(debug->text()), "Отладка");
                onNextModal(
                    [&lines, &shown](QDialog* report) {
                        EXPECT_EQ(str(report->windowTitle()), "Отчёт");
                        auto* memo = report->findChild<QPlainTextEdit*>();
                        ASSERT_NE(memo, nullptr);
                        lines = memo->toPlainText().split(QLatin1Char('\n'));
                        shown = true;
                    },
                    QDialog::Rejected);
                debug->trigger();
            },
            QDialog::Rejected);
        runOnNode(tree().Root(Tree::rtLinks), "actEditNode");
        EXPECT_TRUE(shown);
        return lines;
    }

    // The lines «Отладка» lists under a source's name, up to the next empty line.
    static QStringList linesOfSource(const QStringList& report, const char* source)
    {
        const qsizetype at = report.indexOf(QStringLiteral("Источник: ") + QString::fromUtf8(source));
        QStringList out;
        for (qsizetype i = at + 1; at >= 0 && i < report.size() && !report.at(i).isEmpty(); ++i)
            out << report.at(i);
        return out;
    }
};

} // namespace

// The refused filter is told once at the opening, naming the source and the
// filter; the grid keeps its tool bar and its columns (titles in order,
// widths whole), shows no row and says why where the rows would be; its
// record commands tell the same and add nothing. «Отладка» lists the source
// with the refusal. So it is after designer mode and after a save and a new
// opening; the other sources show their rows meanwhile.
TEST_F(StaffDocument, ARefusedLinkFilterLeavesTheGridItsColumnsAndIsToldInTheGridAndInTheDebugReport)
{
    EXPECT_EQ(str(ui.messages()), str(kRefusal));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(showPage("Поиск"));
        TQnExtDBGrid* grid = vesk::test::gridOfSource(window, "Поиск");
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(str(shownTitles(grid)), str(QStringList{"Номер", "Сотрудник", "Оклад"}));
        EXPECT_EQ(str(vesk::test::cutHeaderTitles(grid->DBGrid())), "") << str(shownColumns(grid));
        EXPECT_EQ(grid->DBGrid()->dataModel()->rowCount(), 0);
        EXPECT_TRUE(grid->toolBar()->isVisible());
        EXPECT_EQ(str(shownNotice(grid)), str(kRefusal));
        // The notice stands below the titles, inside the grid.
        if (QLabel* notice = grid->noticeLabel()) {
            const QRect titles(grid->DBGrid()->horizontalHeader()->mapTo(grid, QPoint()),
                               grid->DBGrid()->horizontalHeader()->size());
            EXPECT_GE(notice->geometry().top(), titles.bottom());
            EXPECT_TRUE(grid->rect().contains(notice->geometry()));
        }
        vesk::test::saveScreenshot(form.get(), QStringLiteral("staff_refused_filter_%1").arg(round));

        // A record added to rows no filter can show would vanish from sight.
        ui.clear();
        commandOf(grid, "GRID_ADD")->trigger();
        EXPECT_EQ(str(ui.messages().join('\n')), str(kRefusal));
        EXPECT_EQ(str(fromDatabase(QStringLiteral("select count(*) from EMPLOYEES"))), "6");

        // The department's employees meanwhile, as the database has them.
        ASSERT_NO_FATAL_FAILURE(showPage("Отделы"));
        TQnExtDBGrid* employees = vesk::test::gridOfSource(window, "Сотрудники");
        ASSERT_NE(employees, nullptr);
        EXPECT_EQ(str(shownColumnTexts(employees, 1)),
                  str(fromDatabase(QStringLiteral("select NAME from EMPLOYEES where DEPT_ID = 1 order by EMP_ID"))));
        EXPECT_EQ(str(shownNotice(employees)), "<no notice>");

        ASSERT_NO_FATAL_FAILURE(designerMode(true));
        const QStringList report = debugReport();
        EXPECT_EQ(str(linesOfSource(report, "Поиск")), "Ошибка: " + str(kRefusal.section('\n', 0, 0)) + " | "
                                                               + str(kRefusal.section('\n', 1)))
            << qPrintable(report.join('\n'));
        EXPECT_EQ(str(linesOfSource(report, "Сотрудники")), "Успешно");
        // The report cancelled, the document's links go on: the employees
        // follow their department.
        TQnExtDBGrid* departments = vesk::test::gridOfSource(window, "Отделы");
        ASSERT_NE(departments, nullptr);
        departments->dataSet()->next();
        EXPECT_EQ(str(shownColumnTexts(employees, 1)),
                  str(fromDatabase(QStringLiteral("select NAME from EMPLOYEES where DEPT_ID = 2 order by EMP_ID"))));
        departments->dataSet()->first();
        ui.clear();
        ASSERT_NO_FATAL_FAILURE(designerMode(false));
        EXPECT_EQ(str(ui.messages()), str(kRefusal));
        if (round == 0) {
            window->SetModified();
            ASSERT_NO_FATAL_FAILURE(saveAndReopen());
            EXPECT_EQ(str(ui.messages()), str(kRefusal));
        }
    }
}

// The designer deletes the payroll's source: the report, the cube and the
// grid say where they stand which source is gone, the chart in its title; in
// designer mode, out of it and after a save and a new opening.
TEST_F(StaffDocument, EveryVisualizerWhoseSourceIsDeletedSaysWhichOneWhereItStands)
{
    ASSERT_NO_FATAL_FAILURE(showPage("Ведомость"));
    auto* report = qobject_cast<TQnExtDBReport*>(visualizer("Ведомость"));
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(printed(report).contains(QStringLiteral("Иванова Мария")));
    ASSERT_NO_FATAL_FAILURE(designerMode(true));
    ui.answer(mrOk);
    runOnNode(tree().FindChildByText(tree().Root(Tree::rtSources), QStringLiteral("Ведомость")), "actDeleteNode");
    ASSERT_EQ(window->MetaSourceList().FindByCaption(QStringLiteral("Ведомость")), nullptr);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);   // designer mode, out of it, opened again
        ASSERT_NO_FATAL_FAILURE(showPage("Ведомость"));
        auto* report = qobject_cast<TQnExtDBReport*>(visualizer("Ведомость"));
        auto* cube = qobject_cast<TQnExtDBCube*>(visualizer("Оклады по отделам"));
        auto* chart = qobject_cast<TQnExtDBChart*>(visualizer("Оклады"));
        auto* grid = qobject_cast<TQnExtDBGrid*>(visualizer("Строки ведомости"));
        ASSERT_TRUE(report && cube && chart && grid);
        for (TQnContainer* c : {static_cast<TQnContainer*>(report), static_cast<TQnContainer*>(cube),
                                static_cast<TQnContainer*>(grid)})
            EXPECT_EQ(str(shownNotice(c)), str(kPayrollGone)) << qPrintable(GetExtContainer(c)->GetCaption());
        EXPECT_EQ(str(chart->chart()->title()), str(kPayrollGone));
        EXPECT_EQ(str(printed(report)), "");
        // No page, and no grey margin of one either.
        EXPECT_FALSE(report->preview()->widget()->isVisibleTo(report->preview()));
        EXPECT_EQ(cube->CubeGrid()->pivotModel()->rowCount(), 0);
        EXPECT_EQ(grid->DBGrid()->dataModel()->rowCount(), 0);
        // What the designer sees is a picture of the page: taken anew, it
        // holds no row of the deleted source.
        if (window->EditMode()) {
            TQnLayoutManager* page = window->PageControl()->ManagerOf(window->PageControl()->currentWidget());
            for (TQnContainer* c : {static_cast<TQnContainer*>(report), static_cast<TQnContainer*>(cube),
                                    static_cast<TQnContainer*>(grid)})
                EXPECT_TRUE(pictureShowsNotice(page->snapshotOf(c), c)) << qPrintable(GetExtContainer(c)->GetCaption());
        }
        vesk::test::saveScreenshot(form.get(), QStringLiteral("staff_payroll_gone_%1").arg(round));
        if (round == 0) {
            const QStringList lines = debugReport();
            const qsizetype at = lines.indexOf(QStringLiteral("Связь \"Ведомость отдела\": не найден источник \"Ведомость\""));
            ASSERT_GE(at, 0) << qPrintable(lines.join('\n'));
            EXPECT_EQ(str(lines.value(at + 1)), "Связь деактивирована");
            ASSERT_NO_FATAL_FAILURE(designerMode(false));
        } else if (round == 1) {
            ASSERT_NO_FATAL_FAILURE(saveAndReopen());
        }
    }
}

// Visualizers added in designer mode show at once what the document will
// show: a grid over the candidates (whose data a preview opened and designer
// mode let go) their columns and rows; a report over them, without a
// template yet, that it prints nothing for want of one; a grid over the
// employees whose captions were just edited the new captions and the current
// department's employees only. So it stays out of designer mode.
TEST_F(StaffDocument, AVisualizerAddedInDesignerModeShowsWhatTheDocumentWillShow)
{
    // The candidates looked at through the tree's «Просмотр», then designer
    // mode left (which lets go of every source's data) and entered again.
    ASSERT_NO_FATAL_FAILURE(designerMode(true));
    onNextModal(nullptr, QDialog::Rejected);
    runOnNode(tree().FindChildByText(tree().Root(Tree::rtSources), QStringLiteral("Кандидаты")), "actPreviewNode");
    ASSERT_NO_FATAL_FAILURE(designerMode(false));
    ASSERT_NO_FATAL_FAILURE(showPage("Поиск"));
    ASSERT_NO_FATAL_FAILURE(designerMode(true));
    QWidget* page = window->PageControl()->currentWidget();
    const auto add = [&](int kind, const char* caption, const char* source) -> TQnContainer* {
        const int before = window->ContainerList().Count();
        onNextModal(
            [kind, caption, source](QDialog* d) {
                auto* editor = qobject_cast<TfrmContainerEditor*>(d);
                ASSERT_NE(editor, nullptr);
                editor->SetKind(kind);
                editor->SetCaption(QString::fromUtf8(caption));
                editor->cbxMetaSource->setCurrentIndex(editor->cbxMetaSource->findText(QString::fromUtf8(source)));
            },
            QDialog::Accepted);
        runOnNode(tree().FindNode(tree().Root(Tree::rtPages), page), "actAddInnerNode");
        return window->ContainerList().Count() == before + 1 ? window->ContainerList().Items(before) : nullptr;
    };

    ui.clear();
    auto* candidates = qobject_cast<TQnExtDBGrid*>(add(ekGrid, "Кандидаты", "Кандидаты"));
    ASSERT_NE(candidates, nullptr);
    auto* report = qobject_cast<TQnExtDBReport*>(add(ekReport, "Список кандидатов", "Кандидаты"));
    ASSERT_NE(report, nullptr);

    // The employees' captions edited in the source editor, then a grid over them.
    onNextModal(
        [](QDialog* d) {
            auto* editor = qobject_cast<TTfrmMetaSourceColumn*>(d);
            ASSERT_NE(editor, nullptr);
            QTableWidget* fields = editor->fieldsGrid();
            for (int row = 0; row < fields->rowCount(); ++row) {
                const QString name = fields->item(row, 0) ? fields->item(row, 0)->text() : QString();
                if (name == QLatin1String("NAME"))
                    fields->item(row, 1)->setText(QStringLiteral("ФИО"));
                else if (name == QLatin1String("SALARY"))
                    fields->item(row, 1)->setText(QStringLiteral("Зарплата"));
            }
        },
        QDialog::Accepted);
    runOnNode(tree().FindChildByText(tree().Root(Tree::rtSources), QStringLiteral("Сотрудники")), "actEditNode");
    auto* employees = qobject_cast<TQnExtDBGrid*>(add(ekGrid, "Сотрудники", "Сотрудники"));
    ASSERT_NE(employees, nullptr);
    EXPECT_EQ(str(ui.messages()), "");

    const QStringList candidateNames = fromDatabase(QStringLiteral("select NAME from CANDIDATES order by CAND_ID"));
    const QStringList firstDepartment =
        fromDatabase(QStringLiteral("select NAME from EMPLOYEES where DEPT_ID = 1 order by EMP_ID"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);   // in designer mode, out of it
        EXPECT_EQ(str(shownTitles(candidates)), str(QStringList{"Номер", "Кандидат", "Должность"}));
        EXPECT_EQ(str(shownColumnTexts(candidates, 1)), str(candidateNames));
        EXPECT_EQ(str(vesk::test::cutHeaderTitles(candidates->DBGrid())), "");
        // A report without a template prints nothing, and says so.
        EXPECT_TRUE(report->Active());
        EXPECT_EQ(str(printed(report)), "");
        EXPECT_EQ(str(shownNotice(report)), "Шаблон отчёта не задан: его составляет команда «Настройка».");
        EXPECT_EQ(str(shownTitles(employees)), str(QStringList{"Номер", "ФИО", "Код отдела", "Зарплата"}));
        EXPECT_EQ(str(shownColumnTexts(employees, 1)), str(firstDepartment));
        for (TQnContainer* c : {static_cast<TQnContainer*>(candidates), static_cast<TQnContainer*>(employees)})
            EXPECT_EQ(str(shownNotice(c)), "<no notice>");
        vesk::test::saveScreenshot(form.get(), QStringLiteral("staff_added_in_designer_%1").arg(round));
        if (round == 0) {
            ui.clear();
            ASSERT_NO_FATAL_FAILURE(designerMode(false));
        }
    }
}
