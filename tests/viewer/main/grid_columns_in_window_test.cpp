// The columns of a grid as the user arranges them in the main window: a
// column dragged to another place, with the widths and titles of them all,
// comes back so from the saved document, and keeps coming back after further
// saves; a layout stored by an older document reads as it always did.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "support/shop_document.h"
#include "support/title_drags.h"

#include "foundation/ui/modal_driver.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/text/cp1251.h"
#include "viewer/doc_grid.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using vesk::test::dragEdge;
using vesk::test::dragTitle;
using vesk::test::joined;
using vesk::test::shownColumns;

class GridColumnsInWindow : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenFixture(QStringLiteral("library"), QDir(tmp.path())));
        docPath = tmp.filePath(QStringLiteral("library.vesk"));
    }

    // The main form anew, with the document open as the user opens it.
    void reopen()
    {
        form.reset();
        window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openActive(docPath));
        QTest::qWait(20);
    }

    // The genres' grid, the first on the first page.
    TQnDBGrid* genres() const
    {
        TQnLayoutPageControl* pages = window->PageControl();
        return qobject_cast<TQnDBGrid*>(pages->ManagerOf(pages->widget(0))->Containers()->Items(0));
    }

    // The text the first row shows, left to right.
    static QStringList firstRow(TQnDBGrid* grid)
    {
        QStringList out;
        const QHeaderView* header = grid->DBGrid()->horizontalHeader();
        for (int v = 0; v < header->count(); ++v)
            out << grid->DBGrid()->model()->index(0, header->logicalIndex(v)).data().toString();
        return out;
    }

    // The grid's stored layout in the saved document.
    QStringList storedLayout() const
    {
        const QString pages = fromCp1251(vesk::test::zipEntries(docPath).value(QStringLiteral("pages.ini")));
        QStringList out;
        const QRegularExpression line(QStringLiteral("^COLUMN_PROPERTIES_Line_\\d+=(.*)$"),
                                      QRegularExpression::MultilineOption);
        const qsizetype begin = pages.indexOf(QStringLiteral("[PAGE_0_CONTAINER_0_USERSETTINGS]"));
        const qsizetype end = pages.indexOf(QLatin1Char('['), begin + 1);
        for (auto it = line.globalMatch(pages.mid(begin, end - begin)); it.hasNext();)
            out << it.next().captured(1).trimmed();
        return out;
    }

    QString docPath;
};

// «Жанр» dragged before «Код» lights «Сохранить»; saved, closed and opened
// again the grid shows «Жанр | Код» with the widths the user left, and a
// second save of the reopened document keeps it so.
TEST_F(GridColumnsInWindow, AMovedColumnComesBackWhereTheUserPutIt)
{
    ASSERT_NO_FATAL_FAILURE(reopen());
    TQnDBGrid* grid = genres();
    ASSERT_TRUE(grid && grid->dataSet() && grid->dataSet()->active());
    QHeaderView* header = grid->DBGrid()->horizontalHeader();
    ASSERT_EQ(shownColumns(grid).size(), 2);
    ASSERT_TRUE(shownColumns(grid)[0].startsWith(QStringLiteral("Код "))) << qPrintable(shownColumns(grid).join(" | "));
    const QStringList rowBefore = firstRow(grid);
    // The user widens the genres' names: that too is kept with the page.
    ASSERT_FALSE(window->Modified());
    const int nameWidth = header->sectionSize(header->logicalIndex(1));
    ASSERT_NO_FATAL_FAILURE(dragEdge(grid, 1, 230 - nameWidth));
    ASSERT_EQ(header->sectionSize(header->logicalIndex(1)), 230);
    EXPECT_TRUE(window->Modified());
    form->command(QStringLiteral("actSave"))->trigger();
    ASSERT_FALSE(window->Modified());

    ASSERT_NO_FATAL_FAILURE(dragTitle(grid, 1, 0));
    const QStringList arranged = shownColumns(grid);
    ASSERT_EQ(arranged.size(), 2);
    EXPECT_EQ(arranged[0].toStdString(), "Жанр 230");
    EXPECT_TRUE(arranged[1].startsWith(QStringLiteral("Код "))) << qPrintable(arranged.join(" | "));
    EXPECT_EQ(joined(firstRow(grid)), joined({rowBefore[1], rowBefore[0]}));
    EXPECT_TRUE(window->Modified());
    ASSERT_TRUE(form->command(QStringLiteral("actSave"))->isEnabled());
    form->command(QStringLiteral("actSave"))->trigger();
    ASSERT_FALSE(window->Modified());
    const QStringList saved = storedLayout();
    ASSERT_EQ(saved.size(), 2) << qPrintable(saved.join('\n'));
    EXPECT_TRUE(saved[0].startsWith(QStringLiteral("NAME|Жанр|230|0|"))) << qPrintable(saved.join('\n'));
    EXPECT_TRUE(saved[1].startsWith(QStringLiteral("GENRE_ID|Код|"))) << qPrintable(saved.join('\n'));

    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(joined(shownColumns(genres())), joined(arranged));
    EXPECT_EQ(joined(firstRow(genres())), joined({rowBefore[1], rowBefore[0]}));
    EXPECT_FALSE(window->Modified());
    vesk::test::saveScreenshot(form.get(), QStringLiteral("grid_moved_column_reopened"));

    // Saved again as it opened, and opened again: the same.
    window->SaveFile();
    EXPECT_EQ(joined(storedLayout()), joined(saved));
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(joined(shownColumns(genres())), joined(arranged));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// A layout an older document stored (each field's index among the fields,
// its title and width) is read as before: the fields take those places.
TEST_F(GridColumnsInWindow, AnOlderDocumentsLayoutReadsAsBefore)
{
    const struct
    {
        const char* lines[2];
        const char* shown[2];
    } cases[] = {
        {{"GENRE_ID|Код|80|0|Да", "NAME|Жанр|150|1|Да"}, {"Код 80", "Жанр 150"}},
        {{"GENRE_ID|Код|80|1|Да", "NAME|Жанр|150|0|Да"}, {"Жанр 150", "Код 80"}},
        // Both groups on one line, and the fields listed in their stored order.
        {{"NAME|Жанр|140|0|Да|GENRE_ID|Код|70|1|Да", ""}, {"Жанр 140", "Код 70"}},
    };
    const QByteArray original = vesk::test::zipEntries(docPath).value(QStringLiteral("pages.ini"));
    ASSERT_FALSE(original.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        QByteArray section = "\r\n[PAGE_0_CONTAINER_0_USERSETTINGS]\r\n";
        const int count = *c.lines[1] ? 2 : 1;
        section += "COLUMN_PROPERTIES_Lines=" + QByteArray::number(count) + "\r\n";
        for (int i = 0; i < count; ++i)
            section += "COLUMN_PROPERTIES_Line_" + QByteArray::number(i) + "=" + toCp1251(QString::fromUtf8(c.lines[i])) + "\r\n";
        form.reset();
        ASSERT_NO_FATAL_FAILURE(vesk::test::replaceZipEntry(docPath, "pages.ini", original + section));
        ASSERT_NO_FATAL_FAILURE(reopen());
        EXPECT_EQ(joined(shownColumns(genres())), joined({QString::fromUtf8(c.shown[0]), QString::fromUtf8(c.shown[1])}));
        EXPECT_FALSE(window->Modified());
    }
}

} // namespace
