// The record window of a clinic's visits: the doctor is stored as a code the
// window has no editor for (line 0) and chosen by name from the doctors' table. A visit
// added without a doctor names the editor the user fills in.
#include "clinic_document.h"
#include "main_window_fixture.h"

#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/test_support.h"
#include "viewer/doc_grid.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// DOCTOR_ID is NOT NULL and hidden, and the doctor's name comes from DOCTORS through D.NAME, so a
// visit saved without a chosen doctor has no code to store.
void makeClinicDocument(const QString& docPath)
{
    vesk::test::makeClinicDocument(
        docPath, "clinic.db",
        {"CREATE TABLE DOCTORS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))",
         "CREATE TABLE VISITS (ID INTEGER PRIMARY KEY, DOCTOR_ID INTEGER NOT NULL, PATIENT VARCHAR(40))",
         "INSERT INTO DOCTORS VALUES (1, 'Петрова'), (2, 'Сидоров')", "INSERT INTO VISITS VALUES (1, 1, 'Иванов')"},
        {{"ID", "Код", "5", "", "KEY;HIDE"},
         {"DOCTOR_ID", "Код врача", "6", "0", "HIDE"},
         {"D.NAME", "Врач", "20", "1", "SMALLREF"},
         {"PATIENT", "Пациент", "20", "2", ""}});
}

class ClinicVisits : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const QString docPath = tmp.filePath("clinic.vesk");
        ASSERT_NO_FATAL_FAILURE(makeClinicDocument(docPath));
        ASSERT_NO_FATAL_FAILURE(openActive(docPath));
        TQnLayoutPageControl* pages = window->PageControl();
        // The visits grid is the first container on the first page.
        grid = qobject_cast<TQnDBGrid*>(pages->ManagerOf(pages->widget(0))->Containers()->Items(0));
        ASSERT_TRUE(grid && grid->dataSet() && grid->dataSet()->active());
        ui.clear();
    }

    TQnDBGrid* grid = nullptr;
};

TEST_F(ClinicVisits, AVisitWithoutADoctorNamesTheDoctorsList)
{
    QString focusedEditor;
    bool stayed = false;
    vesk::test::onNextModal([&](QDialog* record) {
        QApplication::setActiveWindow(record);
        // The window is asked to close with OK; if it is still visible afterwards, the missing
        // doctor kept it open.
        record->done(mrOk);
        stayed = record->isVisible();
        QWidget* focus = QApplication::focusWidget();
        auto* doctor = record->findChild<QComboBox*>(QStringLiteral("edtDNAME"));
        // Focus on the doctor's combo box or on any widget inside it counts as "Врач"; otherwise
        // the focused widget's object name is kept, or an empty string when nothing has focus.
        focusedEditor = doctor && (focus == doctor || doctor->isAncestorOf(focus)) ? QStringLiteral("Врач")
                        : focus ? focus->objectName() : QString();
    }, mrCancel);
    QApplication::setActiveWindow(form.get());
    grid->DBGrid()->setFocus();
    // Ctrl+F2 in the grid opens the record window for a new visit, which the handler above
    // receives.
    QTest::keyClick(grid->DBGrid(), Qt::Key_F2, Qt::ControlModifier);

    EXPECT_TRUE(stayed) << "the window closed without a doctor";
    EXPECT_EQ(ui.messages(), QStringList{"Не указано поле: Врач"});
    EXPECT_EQ(focusedEditor, "Врач");
    // The count stays at the single visit the database started with, so the refused visit was not
    // stored.
    EXPECT_EQ(grid->dataSet()->recordCount(), 1);
}

} // namespace
