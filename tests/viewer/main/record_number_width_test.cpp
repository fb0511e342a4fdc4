// The record window of a hotel's orders numbers them in a narrow «№» field
// (three characters wide): its editor shows the whole number, as many digits
// as the field holds, where the field's width alone would leave room for one.
// Their «Период», a text of seven characters in a field five wide, shows
// whole too: a text's editor is as wide as its field's declared size.
#include "clinic_document.h"
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/modal_driver.h"

#include <QFile>
#include <QLineEdit>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

class RecordNumberWidth : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const QString docPath = tmp.filePath("orders.vesk");
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeClinicDocument(
            docPath, "orders.db",
            {"CREATE TABLE DOCTORS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))",
             "CREATE TABLE VISITS (ID INTEGER PRIMARY KEY, DOCTOR_ID INTEGER, PATIENT VARCHAR(40), PERIOD VARCHAR(7))",
             "INSERT INTO DOCTORS VALUES (1, 'Петрова')",
             "INSERT INTO VISITS VALUES (9, 1, 'Иванов', '2024-11'), (10, 1, 'Смирнова', '2024-12'), "
             "(15, 1, 'Кузнецов', NULL)"},
            {{"ID", "№", "3", "1", "KEY"},
             {"DOCTOR_ID", "Код врача", "6", "0", "HIDE"},
             {"PATIENT", "Гость", "20", "1", ""},
             {"PERIOD", "Период", "5", "2", ""}}));
        vesk::test::keepForHand(tmp.path(), {"orders.vesk", "orders.db"});
        ASSERT_NO_FATAL_FAILURE(openActive(docPath));
        grid = vesk::test::gridOfSource(window, "Визиты");
        ASSERT_TRUE(grid && grid->dataSet() && grid->dataSet()->active());
        ui.clear();
    }

    TQnExtDBGrid* grid = nullptr;
};

// Room for a text inside a line edit: its margins, its frame and the cursor.
bool fits(const QLineEdit* edit, const QString& text)
{
    const QMargins m = edit->textMargins();
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    return edit->fontMetrics().horizontalAdvance(text) + m.left() + m.right() + 2 * frame + 4 <= edit->width();
}

// What the editor of a field showed in the record window of a visit: its
// text, and whether that text and a sample of the field's size fit in it.
struct EditorFit
{
    QString shown;
    bool whole = false;
    bool sample = false;
};

EditorFit editorOf(TQnExtDBGrid* grid, int visit, const char* field, const QString& sample)
{
    EditorFit fit;
    EXPECT_TRUE(grid->dataSet()->locate(QStringLiteral("ID"), visit));
    vesk::test::onNextModal([&](QDialog* record) {
        auto* edit = record->findChild<QLineEdit*>(QStringLiteral("edt") + QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr);
        fit.shown = edit->text();
        fit.whole = fits(edit, fit.shown);
        fit.sample = fits(edit, sample);
        vesk::test::saveScreenshot(record, QStringLiteral("record_%1_%2").arg(QString::fromLatin1(field)).arg(visit));
    }, mrCancel);
    vesk::test::command(grid, "GRID_EDIT")->trigger();
    return fit;
}

TEST_F(RecordNumberWidth, TheNumbersEditorShowsEveryDigitOfItsField)
{
    for (int visit : {10, 15}) {
        SCOPED_TRACE(visit);
        const EditorFit fit = editorOf(grid, visit, "ID", QStringLiteral("999"));
        EXPECT_EQ(fit.shown, QString::number(visit));
        EXPECT_TRUE(fit.whole);
        EXPECT_TRUE(fit.sample);
    }
}

// The period of a visit shows whole; a visit without one has room for all
// seven characters its field holds.
TEST_F(RecordNumberWidth, TheTextsEditorShowsAsManyCharactersAsItsFieldHolds)
{
    for (const auto& [visit, period] : {std::pair{10, "2024-12"}, std::pair{15, ""}}) {
        SCOPED_TRACE(visit);
        const EditorFit fit = editorOf(grid, visit, "PERIOD", QStringLiteral("2024-12"));
        EXPECT_EQ(fit.shown, QString::fromLatin1(period));
        EXPECT_TRUE(fit.whole);
        EXPECT_TRUE(fit.sample);
    }
}

} // namespace
