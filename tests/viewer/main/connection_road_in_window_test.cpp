// The connection in the program's main window: a connection checked in the
// designer opens the file its document names beside it, a check that fails
// says why, and a document in a folder without its database says so once,
// and in each view where its rows or figures would be, until the database is
// back and a view is refreshed.
#include "container_command.h"
#include "grid_of_source.h"
#include "main_window_fixture.h"
#include "shown_texts.h"

#include "data/connection_list.h"
#include "data/ui/connection_editor.h"
#include "data/ui/connections_form.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "support/test_support.h"
#include "viewer/designer_tree.h"
#include "viewer/doc_chart.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_report.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using Tree = TQnDesignerTree;
using vesk::test::shownNotice;

class ConnectionRoad : public vesk::test::MainWindowTest
{
protected:
    // The message a missing database file gives, for a file of the test's folder.
    QString missingFile(const char* path) const
    {
        return QStringLiteral("Не удалось подключиться к базе данных: файл %1 не найден")
            .arg(QDir::toNativeSeparators(tmp.filePath(QString::fromUtf8(path))));
    }
    template <class T>
    T* containerCalled(const char* caption) const
    {
        for (int i = 0; i < window->ContainerList().Count(); ++i)
            if (auto* c = qobject_cast<T*>(window->ContainerList().Items(i));
                c && c->componentCaption() == QString::fromUtf8(caption))
                return c;
        ADD_FAILURE() << "no view " << caption;
        return nullptr;
    }
};

// A new connection over the document's folder: «Проверить» opens the file
// beside the document, and a file that is not there is named.
TEST_F(ConnectionRoad, ANewConnectionIsCheckedInTheDocumentsFolder)
{
    ASSERT_NO_FATAL_FAILURE(openHandwritten("clinic"));
    ASSERT_NO_FATAL_FAILURE(designerMode());
    ui.clear();
    QStringList said;
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* editor = qobject_cast<TfrmConnectionEditor*>(d);
            ASSERT_NE(editor, nullptr);
            editor->chooseKind(1);
            editor->aliasBox()->setEditText(QStringLiteral("BAKERY"));
            for (const char* file : {"clinic.sqlite", "bakery.sqlite"}) {
                editor->parametersEdit()->setText(QStringLiteral("Provider=SQLite;Data Source=[FILEPATH]")
                                                  + QString::fromUtf8(file));
                editor->testButton()->click();
                said << ui.lastMessage();
            }
            vesk::test::saveScreenshot(editor, QStringLiteral("connection_check_in_document_folder"));
        },
        QDialog::Rejected);
    runOnNode(window->DesignerTree()->Root(Tree::rtConnections), "actAddInnerNode");
    EXPECT_EQ(said, (QStringList{QStringLiteral("Подключение успешно"),
                                 QStringLiteral("Подключение неудачно:\n") + missingFile("bakery.sqlite")}));
    EXPECT_EQ(window->ConnectionList().FindConnection(QStringLiteral("BAKERY")), nullptr);

    // The list of connections checks its copy of the document's connection the same way.
    ui.clear();
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* list = qobject_cast<TfrmConnections*>(d);
            ASSERT_NE(list, nullptr);
            list->grid()->setCurrentIndex(list->grid()->model()->index(0, 1));
            list->testConnection();
        },
        QDialog::Rejected);
    runOnNode(window->DesignerTree()->Root(Tree::rtConnections), "actEditNode");
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Подключение успешно")});
}

// Saved into another folder, the clinic finds no database there: the
// connection's failure is told once, and each grid says why it is empty.
TEST_F(ConnectionRoad, AClinicSavedWithoutItsDatabaseSaysSoOnce)
{
    ASSERT_NO_FATAL_FAILURE(openHandwritten("clinic"));
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("elsewhere")));
    const QString moved = tmp.filePath(QStringLiteral("elsewhere/clinic.vesk"));
    window->SaveFileAs(moved);
    form->mdiArea()->closeAllSubWindows();
    QTest::qWait(20);
    ui.clear();

    ASSERT_NO_FATAL_FAILURE(openDocument(moved));
    const QString missing = missingFile("elsewhere/clinic.sqlite");
    EXPECT_EQ(ui.messages(), QStringList{missing});
    TQnExtDBGrid* month = vesk::test::gridOfSource(window, "Приёмы месяца");
    ASSERT_NE(month, nullptr);
    EXPECT_TRUE(!month->dataSet() || !month->dataSet()->active());
    EXPECT_EQ(shownNotice(month), QStringLiteral("Нет подключения к базе данных CLINIC: ") + missing);
    // The closed visits live in the document's own virtual database: they show.
    TQnExtDBGrid* closed = vesk::test::gridOfSource(window, "Закрытые приёмы");
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(closed->dataSet() && closed->dataSet()->active());
    EXPECT_EQ(closed->dataSet()->recordCount(), 2);
    EXPECT_EQ(shownNotice(closed), QStringLiteral("<no notice>"));
    vesk::test::saveScreenshot(form.get(), QStringLiteral("clinic_without_database"));
}

// The demo in a folder without its database: one message, and each of its
// views says why it is empty where its figures would be. The database put
// back, the «Обновить» of one view (the grid's or the report's) connects
// again, and every view shows its figures, its notice gone.
TEST_F(ConnectionRoad, TheDemoWithoutItsDatabaseSaysSoInEachViewUntilItIsBack)
{
    const char* const refreshedViews[] = {"Продажи", "Продажи по городам"};
    for (int road = 0; road < 2; ++road) {
        const std::string refreshed = refreshedViews[road];
        SCOPED_TRACE(refreshed);
        const QString folder = tmp.filePath(QStringLiteral("without%1").arg(road));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_DEMO_DIR "/demo.vesk"), folder + QStringLiteral("/demo.vesk")));
        ui.clear();
        ASSERT_NO_FATAL_FAILURE(openActive(folder + QStringLiteral("/demo.vesk")));

        auto* grid = containerCalled<TQnExtDBGrid>("Продажи");
        auto* cube = containerCalled<TQnExtDBCube>("Куб продаж");
        auto* chart = containerCalled<TQnExtDBChart>("Продажи по месяцам");
        auto* report = containerCalled<TQnExtDBReport>("Продажи по городам");
        ASSERT_TRUE(grid && cube && chart && report);
        // What each shows of its figures: with no database, and with it back.
        struct View
        {
            TQnContainer* view;
            std::function<QString()> figures;
            const char* without;
            const char* with;
        };
        const View views[] = {
            {grid, [&] { return grid->dataSet() ? QString::number(grid->dataSet()->recordCount()) : "no rows"; },
             "no rows", "60"},
            {cube,
             [&] {
                 TCubePivotModel* model = cube->CubeGrid()->pivotModel();
                 return QStringLiteral("%1x%2 %3")
                     .arg(model->rowCount())
                     .arg(model->columnCount())
                     .arg(model->rowCount() ? model->data(model->index(0, 0)).toString() : QString());
             },
             "0x0 ", "7x2 94,00"},
            {chart,
             [&] {
                 return QStringLiteral("%1 points").arg(chart->seriesList().empty() ? 0 : chart->seriesList().front().x.size());
             },
             "0 points", "6 points"},
            {report, [&] { return vesk::test::printed(report).mid(5, 4).join(QLatin1Char('|')).replace(QChar(0xA0), ' '); }, "", "1|Архангельск|18|225 480,00"},
        };
        const QString missing = QStringLiteral("Не удалось подключиться к базе данных: файл %1 не найден")
                                    .arg(QDir::toNativeSeparators(folder + QStringLiteral("/demo.sqlite")));
        EXPECT_EQ(ui.messages(), QStringList{missing});
        for (const View& v : views) {
            SCOPED_TRACE(v.view->componentCaption().toStdString());
            EXPECT_EQ(shownNotice(v.view), QStringLiteral("Нет подключения к базе данных DEMO: ") + missing);
            EXPECT_EQ(v.figures().toStdString(), v.without);
        }
        showPage("Анализ");
        vesk::test::saveScreenshot(form.get(), QStringLiteral("demo_without_database"));

        // The database back, the view's «Обновить» connects again.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_DEMO_DIR "/demo.sqlite"), folder + QStringLiteral("/demo.sqlite")));
        ui.clear();
        vesk::test::runCommand(road == 0 ? static_cast<TQnContainer*>(grid) : report, "GRID_REFRESH");
        EXPECT_EQ(ui.messages(), QStringList());
        for (const View& v : views) {
            SCOPED_TRACE(v.view->componentCaption().toStdString());
            EXPECT_EQ(shownNotice(v.view), "<no notice>");
            EXPECT_EQ(v.figures().toStdString(), v.with);
        }
        form->mdiArea()->closeAllSubWindows();
        QTest::qWait(20);
    }
}

} // namespace
