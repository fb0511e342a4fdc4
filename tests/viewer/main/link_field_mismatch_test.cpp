/*
 * Writes a two-table SQLite database and a document whose orders grid is linked to the books grid
 * on a field the orders query no longer has, then opens that document in the main window. The test
 * checks three things: the mismatch yields exactly one message, the orders grid stays open,
 * unfiltered and with its toolbar, and moving through the books adds no message. The document has
 * to be built and saved before makeForm and openMaximized, since the window reads it from the
 * saved file.
 */
#include "viewer/main/main_form_fixture.h"
#include "support/sqlite_file.h"

#include "meta/coordinator.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "viewer/container_factory.h"
#include "viewer/doc_grid.h"
#include "viewer/ext_container.h"
#include "viewer/vesk_view_form.h"

#include <QTest>
#include <QToolBar>

namespace {

// Books and their orders over SQLite; the orders' query renames the book
// key, so the link on BOOK_ID names a field the query no longer has.
void makeRenamedKeyDocument(const QString& docPath)
{
    // The database is written into the document's own folder, under the file name the connection
    // below gives.
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("books.db")),
        {"CREATE TABLE BOOKS (ID INTEGER PRIMARY KEY, TITLE TEXT)",
         "INSERT INTO BOOKS VALUES (1, 'Азбука'), (2, 'Букварь')",
         "CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY, BOOK_ID INTEGER, QTY INTEGER)",
         "INSERT INTO ORDERS VALUES (1, 1, 5), (2, 2, 7), (3, 2, 1)"}));

    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("BOOKS"), QStringLiteral("books.db"));
    TQnMetaSource* books = vesk::test::addAdoSource(w, QStringLiteral("Книги"), dtTable, QStringLiteral("BOOKS"));
    books->Tables().AddTable(QString(), QStringLiteral("BOOKS"), QStringLiteral("T"), QStringLiteral("ID"), QString());
    TQnMetaSource* orders = vesk::test::addAdoSource(w, QStringLiteral("Заказы"), dtQuery, QStringLiteral("BOOKS"));
    // The alias B_ID is what leaves the link's FIELD_NAME, BOOK_ID, without a matching field in
    // this query's result.
    orders->SetSQL({QStringLiteral("SELECT ID, BOOK_ID AS B_ID, QTY FROM ORDERS")});

    auto link = std::make_unique<TQnFilterStruct>();
    link->NAME = QStringLiteral("Заказы книги");
    link->SOURCE_NAME = QStringLiteral("Заказы");
    link->FIELD_NAME = QStringLiteral("BOOK_ID");
    link->MASTER_SOURCE = QStringLiteral("Книги");
    link->MASTER_FIELD = QStringLiteral("ID");
    // The link would make Заказы a detail of Книги, matching ORDERS.BOOK_ID to BOOKS.ID; it is
    // moved into the coordinator's list.
    w.Coordinator().Links().Add(std::move(link));

    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Книги"));
    for (TQnMetaSource* source : {books, orders}) {
        TQnContainer* grid = CreateExtContainer(&w, ekGrid);
        IQnExtContainer* face = GetExtContainer(grid);
        face->SetMetaSource(source);
        face->SetCaption(source->Caption());
        // Every offered toolbar line is enabled, so the detail's toolbar has actions for the test
        // to find.
        for (const QString& line : TQnExtDBGrid::OfferedLines())
            face->GetEnabledButtons()->add(line);
        w.PageControl()->ManagerOf(sheet)->AddContainer(grid);
        w.ContainerList().Add(grid);
    }
    // Saved so the test opens it as a file.
    w.SaveFileAs(docPath);
}

} // namespace

// The mismatch is told once, naming the link, the source and the field; the
// detail stays usable and the master's moves add nothing.
TEST_F(MainForm, ALinkOnAFieldTheDetailLacksIsToldOnceAndLeftOut)
{
    const QString path = tmp.filePath(QStringLiteral("books.vesk"));
    makeRenamedKeyDocument(path);
    auto form = makeForm();
    TVeskViewForm* window = openMaximized(*form, path);
    ASSERT_NE(window, nullptr);
    QTest::qWait(20);
    TQnLayoutManager* page = window->PageControl()->ManagerOf(window->PageControl()->widget(0));
    auto* master = qobject_cast<TQnExtDBGrid*>(page->Containers()->Items(0));
    auto* detail = qobject_cast<TQnExtDBGrid*>(page->Containers()->Items(1));
    ASSERT_TRUE(master && detail && master->dataSet() && detail->dataSet());

    // The whole message list is compared, so a second or differently worded message fails the
    // test.
    const QStringList told{QStringLiteral("Связь \"Заказы книги\": в источнике \"Заказы\" нет поля BOOK_ID")};
    EXPECT_EQ(ui.messages(), told);
    EXPECT_TRUE(detail->dataSet()->active());
    // All three ORDERS rows, so no filter by book was applied.
    EXPECT_EQ(detail->dataSet()->recordCount(), 3);
    EXPECT_TRUE(detail->toolBar()->isVisible());
    EXPECT_FALSE(detail->toolBar()->actions().isEmpty());

    // The first pass moves the master from book 1 to 2, the second back to 1, and after each move
    // the messages are still only the one above.
    for (const bool forward : {true, false}) {
        const int book = forward ? 2 : 1;
        if (forward)
            master->dataSet()->next();
        else
            master->dataSet()->prior();
        EXPECT_EQ(master->dataSet()->fieldByName(QStringLiteral("ID"))->asInteger(), book);
        EXPECT_EQ(ui.messages(), told);
    }
    EXPECT_TRUE(detail->dataSet()->active());
    EXPECT_EQ(detail->dataSet()->recordCount(), 3);
    EXPECT_TRUE(detail->toolBar()->isVisible());
}
