#pragma once
// The main form's test fixture (a private per-user folder, the program's
// pictures beside the test program, the shop document) and the sales cube
// document, shared by the main-window tests.
#include "main_window_fixture.h"

#include "foundation/button_list.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/test_support.h"
#include "viewer/doc_cube.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/main_form.h"
#include "viewer/vesk_file.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube_dimension_bar.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/db_cube.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <zip.h>

// Monthly sales of two years over SQLite, as a cube of the years and months
// with the amount and the quantity as facts; the cube's user settings put the
// months on the rows, the years on the columns and hide the quantity.
inline void makeSalesCubeDocument(const QString& docPath)
{
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("sales.db")),
        {"CREATE TABLE SALES (ID INTEGER PRIMARY KEY, YEAR INTEGER, MONTH_NO INTEGER, AMOUNT REAL, QTY INTEGER)"},
        "INSERT INTO SALES (YEAR, MONTH_NO, AMOUNT, QTY) VALUES (?, ?, ?, ?)",
        {{2023, 1, 50000.25, 2}, {2023, 2, 1468.33, 3}, {2024, 1, 101468.58, 5}, {2024, 2, 999.5, 1}, {2024, 3, 12.4, 1}}));
    {
        TVeskViewForm w;
        vesk::test::addSqliteConnection(w, QStringLiteral("SALES"), QStringLiteral("sales.db"));
        TQnMetaSource* source = vesk::test::addAdoSource(w, QStringLiteral("Продажи"), dtTable, QStringLiteral("SALES"));
        source->Tables().AddTable(QString(), QStringLiteral("SALES"), QStringLiteral("T"), QStringLiteral("ID"), QString());
        source->Fields().AddField("YEAR", "Год", "10", "1", "CUBE_DIM");
        source->Fields().AddField("MONTH_NO", "Месяц", "10", "1", "CUBE_DIM");
        source->Fields().AddField("AMOUNT", "Сумма", "12", "1", "CUBE_SUM");
        source->Fields().AddField("QTY", "Количество", "10", "1", "CUBE_SUM");
        QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Куб"));
        vesk::test::addContainer(w, sheet, ekCube, source, TQnExtDBCube::OfferedLines());
        w.SaveFileAs(docPath);
    }
    // The layout goes into the stored part directly.
    QByteArray pages = vesk::test::zipEntries(docPath).value(QStringLiteral("pages.ini"));
    const qsizetype user = pages.indexOf("[PAGE_0_CONTAINER_0_USERSETTINGS]");
    if (user >= 0) {
        const qsizetype next = pages.indexOf("\r\n[", user + 1);
        pages.remove(user, next < 0 ? pages.size() - user : next + 2 - user);
    }
    pages += "[PAGE_0_CONTAINER_0_USERSETTINGS]\r\nYEAR=CUBE_VER\r\nMONTH_NO=CUBE_HOR\r\nAMOUNT=CUBE_NONE\r\n"
             "QTY=CUBE_NONE\r\nCUBE_CASE_AMOUNT=1\r\nCUBE_CASE_QTY=0\r\nCUBE_EXPORTDIR=\r\n\r\n";
    ASSERT_NO_FATAL_FAILURE(vesk::test::replaceZipEntry(docPath, "pages.ini", pages));
}

inline TQnExtDBCube* cubeOf(TVeskViewForm* window)
{
    for (int i = 0; i < window->ContainerList().Count(); ++i)
        if (auto* cube = qobject_cast<TQnExtDBCube*>(window->ContainerList().Items(i)))
            return cube;
    return nullptr;
}

// What the pivot view shows: the bars' captions, the visible facts and the
// number of value columns.
inline std::string shownArrangement(TQnExtDBCube* cube)
{
    auto bar = [](TCubeDimensionBar* b) {
        QStringList texts;
        for (int i = 0; i < b->sectionCount(); ++i)
            texts << b->sectionText(i);
        return texts.join(',');
    };
    TCubeGrid* grid = cube->CubeGrid();
    return QStringLiteral("rows %1; cols %2; unused %3; facts %4; value columns %5")
        .arg(bar(grid->rowBar()), bar(grid->colBar()), bar(grid->unusedBar()),
             cube->CubeEngine()->visibleCases().join(','))
        .arg(grid->pivotModel()->columnCount())
        .toStdString();
}

// A main form over a private per-user folder with the shop document.
class MainForm : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        QCoreApplication::setApplicationVersion("2.3.0.0");
        docPath = tmp.filePath("shop.vesk");
        vesk::test::makeShopDocument(docPath);
        ui.clear();
    }

    // The built demo and its database, copied to the test's folder; the copy's path.
    QString copyDemo()
    {
        EXPECT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        return tmp.filePath("demo.vesk");
    }
    std::unique_ptr<TfrmMain> makeForm()
    {
        auto form = std::make_unique<TfrmMain>();
        form->setProgramDir(tmp.filePath("program"));
        form->OpenInShell = [this](const QString& path) {
            shellOpened << path;
            return true;
        };
        return form;
    }
    // The form shown with the document open in a maximized window.
    TVeskViewForm* openMaximized(TfrmMain& form, const QString& path)
    {
        form.show();
        TVeskViewForm* window = form.OpenFile(path);
        if (window)
            form.mdiArea()->subWindowList().at(0)->showMaximized();
        return window;
    }
    // The document in a maximized window of a new main form (form), given
    // time to lay out; null, with a failure noted, when it does not open.
    TVeskViewForm* openInNewForm(const QString& path)
    {
        form = makeForm();
        TVeskViewForm* opened = openMaximized(*form, path);
        EXPECT_NE(opened, nullptr);
        if (opened)
            QTest::qWait(50);
        return opened;
    }

    QString docPath;
    QStringList shellOpened;
};
