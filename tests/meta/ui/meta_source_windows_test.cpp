/*
 * Tests the meta source's modal windows and its drop-list handler. The first test installs the
 * windows and queues a callback with onNextModal. The callback inspects each dialog while it is
 * open and then presses a key. The test then calls one of the source's Show...Window methods and
 * checks the returned flag, the title, the size, and that ModalForm points at the dialog only
 * while it is shown. The second test builds a SQL window directly around a query. The third feeds
 * the handler from MetaSourceDropListHandler a plain object and then a combo box.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include "foundation/ui/modal_driver.h"
#include "meta/ui/meta_source_windows.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_query.h"

namespace {

// Two string fields and two rows, so a grid built over this table must report a rowCount of 2.
void fillCities(TMemTable& table)
{
    table.fieldDefs().add("CODE", TFieldType::ftString, 10);
    table.fieldDefs().add("NAME", TFieldType::ftString, 20);
    table.createDataSet();
    table.appendRecord({"MSK", "Москва"});
    table.appendRecord({"SPB", "Петербург"});
}

// One row of the key table: which Show method to call, the key pressed in the open window, the
// flag that call must return, and the window title expected.
struct KeyCase
{
    TQnMetaSource::TWindowKind kind;
    Qt::Key key;
    bool result;
    const char* title;
};

// The windows end on their command keys; the source knows the form while it
// is shown. Without a grid factory the windows show a plain table.
TEST(MetaSourceWindows, KeysEndTheWindowsWithTheirResults)
{
    InstallMetaSourceWindows();
    SetMetaWindowGridFactory(nullptr);
    TMemTable table;
    fillCities(table);
    TQnMetaSource source;
    source.SetCaption("Города");
    // The data-set window returns true even on Escape, the lookup window returns true only on
    // Return, and the SQL window returns false on Escape. The lookup title is fixed, while the
    // other windows take the source caption.
    const KeyCase cases[] = {
        {TQnMetaSource::TWindowKind::wkDataSet, Qt::Key_Escape, true, "Города"},
        {TQnMetaSource::TWindowKind::wkLookup, Qt::Key_Return, true, "Выбор из справочника"},
        {TQnMetaSource::TWindowKind::wkLookup, Qt::Key_Escape, false, "Выбор из справочника"},
        {TQnMetaSource::TWindowKind::wkSQL, Qt::Key_Escape, false, "Города"},
    };
    // The expected size is derived from the available area of the primary screen, the same one the
    // windows use.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const KeyCase& c : cases) {
        QString title;
        QSize size;
        bool remembered = false;
        vesk::test::onNextModal(
            [&](QDialog* dialog) {
                title = dialog->windowTitle();
                size = dialog->size();
                remembered = source.ModalForm() == dialog;
                auto* form = static_cast<TQnMetaSourceWindow*>(dialog);
                // A data window has a grid, while the SQL window has only a memo (as the next test
                // shows), so the key goes to whichever exists.
                QWidget* target = form->grid() ? form->grid() : form->memo();
                if (form->grid()) {
                    EXPECT_EQ(static_cast<QTableView*>(form->grid())->model()->rowCount(), 2);
                }
                // Makes the dialog active so the synthetic key press is delivered like a real one.
                QApplication::setActiveWindow(dialog);
                QTest::keyClick(target, c.key);
            },
            QDialog::Rejected + 7);
        bool result = false;
        switch (c.kind) {
        case TQnMetaSource::TWindowKind::wkDataSet: result = source.ShowDataSetWindow(&table); break;
        case TQnMetaSource::TWindowKind::wkLookup: result = source.ShowLookupWindow(&table); break;
        case TQnMetaSource::TWindowKind::wkSQL: result = source.ShowSQLWindow(&table); break;
        }
        EXPECT_EQ(result, c.result) << c.title << " " << c.key;
        EXPECT_EQ(title, c.title);
        // 90% by 80% of the available area with integer division, e.g. 1920x1040 gives 1728x832.
        EXPECT_EQ(size, QSize(area.width() * 9 / 10, area.height() * 8 / 10));
        EXPECT_TRUE(remembered);
        // Once the dialog has closed the source no longer holds it, so each loop pass starts with
        // no modal form.
        EXPECT_EQ(source.ModalForm(), nullptr);
    }
}

TEST(MetaSourceWindows, SqlWindowShowsTheQueryReadOnly)
{
    TQnMetaSource source;
    TSqlQuery query;
    // The CR LF in the SQL text comes back as a single LF in the memo, as the next check shows.
    query.setSql("SELECT *\r\nFROM CITIES");
    TQnMetaSourceWindow form(source, TQnMetaSource::TWindowKind::wkSQL, &query);
    ASSERT_NE(form.memo(), nullptr);
    EXPECT_EQ(form.memo()->toPlainText(), "SELECT *\nFROM CITIES");
    // The SQL window has a read-only memo and no grid at all.
    EXPECT_TRUE(form.memo()->isReadOnly());
    EXPECT_EQ(form.grid(), nullptr);
}

// The drop-list handler fills only combo boxes; its SQL errors reach the caller.
TEST(MetaSourceWindows, DropListHandlerActsOnComboBoxesOnly)
{
    TQnMetaSource source;
    source.Fields().AddField("C.NAME", "", "", "", "");
    source.Tables().AddTable("", "CITIES", "C", "CODE", "");
    // The handler is called with the object to fill, a name, and the list of codes it may rewrite;
    // it returns whether it acted.
    const TFillDropListEvent handler = MetaSourceDropListHandler(&source);
    QStringList codes{"old"};
    QObject notACombo;
    // An object that is not a combo box is declined with false, and the codes list is left as it
    // was.
    EXPECT_FALSE(handler(&notACombo, "CNAME", codes));
    EXPECT_EQ(codes, QStringList{"old"});
    QComboBox combo;
    combo.addItem("прежний");
    // No relation was built for C: the list cannot name its key field.
    EXPECT_THROW(handler(&combo, "CNAME", codes), EQnError);
}

} // namespace
