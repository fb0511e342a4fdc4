// The record window of a clinic's visits in the program's main window: each
// visit has a date (today for a new one), a «Оплачен» box (not paid for a new
// one), a doctor stored by code and chosen by name, the doctor's specialty
// shown beside it, a patient and an amount in money format.
#include "clinic_document.h"
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/text/date_time.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/test_support.h"
#include "support/typing.h"
#include "viewer/doc_grid.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// visits.vesk with visits.db beside it: three doctors, three visits, the
// third paid on 05.12.2023.
void makeVisitsDocument(const QString& docPath)
{
    vesk::test::makeClinicDocument(
        docPath, "visits.db",
        {"CREATE TABLE DOCTORS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), SPECIALTY VARCHAR(40))",
         "CREATE TABLE VISITS (ID INTEGER PRIMARY KEY, VISIT_DATE DATE, PAID VARCHAR(3), DOCTOR_ID INTEGER, "
         "PATIENT VARCHAR(40), AMOUNT NUMERIC(12,2))",
         "INSERT INTO DOCTORS VALUES (1, 'Петрова', 'Терапевт'), (2, 'Сидоров', 'Хирург'), (3, 'Орлова', 'Окулист')",
         "INSERT INTO VISITS VALUES (1, '2023-12-01', 'Нет', 1, 'Иванов', 1200), "
         "(2, '2023-12-04', 'Да', 2, 'Смирнова', 2500), (3, '2023-12-05', 'Да', 3, 'Кузнецов', 1800)"},
        {{"ID", "Номер", "5", "", "KEY;HIDE;AUTOCODE"},
         {"VISIT_DATE", "Дата визита", "12", "1", "AUTOTODAY"},
         {"PAID", "Оплачен", "12", "1", "CHECKBOX;DEFAULT Нет"},
         {"DOCTOR_ID", "Код врача", "6", "0", "HIDE"},
         {"D.NAME", "Врач", "20", "2", "SMALLREF"},
         {"D.SPECIALTY", "Специальность", "20", "2", "READONLY"},
         {"PATIENT", "Пациент", "20", "3", ""},
         {"AMOUNT", "Сумма", "12", "3", "CURRENCY"}});
}

class ClinicVisitRecord : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const QString docPath = tmp.filePath("visits.vesk");
        ASSERT_NO_FATAL_FAILURE(makeVisitsDocument(docPath));
        vesk::test::keepForHand(tmp.path(), {"visits.vesk", "visits.db"});
        ASSERT_NO_FATAL_FAILURE(openActive(docPath));
        grid = vesk::test::gridOfSource(window, "Визиты");
        ASSERT_TRUE(grid && grid->dataSet() && grid->dataSet()->active());
        ASSERT_EQ(grid->dataSet()->recordCount(), 3);
        ui.clear();
    }

    // A key pressed in the grid, as the user presses it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QApplication::setActiveWindow(form.get());
        grid->DBGrid()->setFocus();
        QTest::keyClick(grid->DBGrid(), key, modifiers);
    }

    // The visits as the database holds them: "id date paid doctor patient amount".
    QStringList storedVisits() const
    {
        return vesk::test::sqliteTexts(tmp.filePath("visits.db"),
                                       QStringLiteral("SELECT ID || ' ' || ifnull(VISIT_DATE, '') || ' ' || "
                                                      "ifnull(PAID, '') || ' ' || ifnull(DOCTOR_ID, '') || ' ' || "
                                                      "ifnull(PATIENT, '') || ' ' || ifnull(AMOUNT, '') "
                                                      "FROM VISITS ORDER BY ID"));
    }

    QString shownCell(const char* caption) const
    {
        return vesk::test::shownCell(grid, QString::fromUtf8(caption));
    }

    TQnDBGrid* grid = nullptr;
};

const QStringList kStored{"1 2023-12-01 Нет 1 Иванов 1200", "2 2023-12-04 Да 2 Смирнова 2500",
                          "3 2023-12-05 Да 3 Кузнецов 1800"};

// The editor of a field in the record window (the inner line of a combo edit).
template <class W>
W* editorOf(QDialog* record, const char* field)
{
    auto* editor = record->findChild<QWidget*>(QStringLiteral("edt") + QString::fromUtf8(field));
    if (auto* combo = qobject_cast<TQnDBComboEdit*>(editor))
        return qobject_cast<W*>(combo->dbEdit());
    return qobject_cast<W*>(editor);
}

// What the window shows: date, paid, doctor, specialty, patient, amount.
QString shownRecord(QDialog* record)
{
    auto* date = editorOf<QLineEdit>(record, "VISIT_DATE");
    auto* paid = editorOf<QCheckBox>(record, "PAID");
    auto* doctor = editorOf<QComboBox>(record, "DNAME");
    auto* specialty = editorOf<QLineEdit>(record, "DSPECIALTY");
    auto* patient = editorOf<QLineEdit>(record, "PATIENT");
    auto* amount = editorOf<QLineEdit>(record, "AMOUNT");
    if (!date || !paid || !doctor || !specialty || !patient || !amount)
        return QStringLiteral("<an editor is missing>");
    return QStringList{date->text(), paid->isChecked() ? "Оплачен" : "не оплачен", doctor->currentText(),
                       specialty->text(), patient->text(), amount->text()}
        .join(QStringLiteral(" | "));
}

// "Добавить по-образцу" on the third visit offers all of its values, the
// date and the paid box too, in place of today's date and the unpaid
// default; the visit is saved with them and the patient typed.
TEST_F(ClinicVisitRecord, AddBySampleOffersTheSampleDateAndPaidBox)
{
    press(Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(shownCell("Пациент"), "Кузнецов");
    QString caption, offered;
    vesk::test::onNextModal([&](QDialog* record) {
        QApplication::setActiveWindow(record);
        caption = record->windowTitle();
        offered = shownRecord(record);
        vesk::test::saveScreenshot(record, "clinic_add_by_sample");
        auto* patient = editorOf<QLineEdit>(record, "PATIENT");
        ASSERT_NE(patient, nullptr);
        patient->setFocus();
        patient->selectAll();
        vesk::test::typeText(patient, QStringLiteral("Новиков"));
    }, mrOk);
    vesk::test::command(grid, "GRID_ADDMAKET")->trigger();

    EXPECT_EQ(caption, "Добавление по образцу");
    EXPECT_EQ(offered.toStdString(),
              (QStringLiteral("05.12.2023 | Оплачен | Орлова | Окулист | Кузнецов | 1") + QChar(0xA0) + "800,00")
                  .toStdString());
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(storedVisits().join('\n').toStdString(),
              (kStored + QStringList{"4 2023-12-05 Да 3 Новиков 1800"}).join('\n').toStdString());
    EXPECT_EQ(shownCell("Пациент"), "Новиков");
    EXPECT_EQ(shownCell("Дата визита"), "05.12.2023");
}

// "Добавить" (Ctrl+F2) on the first visit: the new visit shows today's date,
// the unpaid box and no doctor and no specialty, in the window and in the
// grid's new row, until a doctor is chosen; then both show that doctor's.
TEST_F(ClinicVisitRecord, ANewVisitShowsNoSpecialtyTillItsDoctorIsChosen)
{
    ASSERT_EQ(shownCell("Специальность"), "Терапевт");
    QStringList seen;
    vesk::test::onNextModal([&](QDialog* record) {
        QApplication::setActiveWindow(record);
        seen << "new: " + shownRecord(record) << "grid: " + shownCell("Специальность");
        vesk::test::saveScreenshot(record, "clinic_new_visit");
        auto* doctor = editorOf<QComboBox>(record, "DNAME");
        auto* amount = editorOf<QLineEdit>(record, "AMOUNT");
        ASSERT_TRUE(doctor && amount);
        doctor->setFocus();
        QTest::keyClick(doctor, Qt::Key_Down);
        QTest::keyClick(doctor, Qt::Key_Down);
        seen << "chosen: " + shownRecord(record) << "grid: " + shownCell("Специальность");
        amount->setFocus();
        vesk::test::typeText(amount, QStringLiteral("2500"));
        editorOf<QLineEdit>(record, "PATIENT")->setFocus();
    }, mrOk);
    press(Qt::Key_F2, Qt::ControlModifier);

    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(seen.join('\n').toStdString(),
              QStringList({"new: " + today + " | не оплачен |  |  |  | ", "grid: ",
                           "chosen: " + today + " | не оплачен | Сидоров | Хирург |  | ", "grid: Хирург"})
                  .join('\n')
                  .toStdString());
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    const QString isoToday = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(storedVisits().value(3).toStdString(), ("4 " + isoToday + " Нет 2  2500").toStdString());
    EXPECT_EQ(shownCell("Специальность"), "Хирург");
}

// A value the field cannot take, typed in the window and confirmed with OK,
// is named by the field's caption; the window stays and nothing is saved.
TEST_F(ClinicVisitRecord, AWrongValueIsNamedByTheFieldsCaption)
{
    struct Case
    {
        const char* field;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"AMOUNT", "abc", "'abc' не является допустимым значением с плавающей точкой (поле 'Сумма')"},
        {"VISIT_DATE", "32.13.2023", "'32.13.2023' не является допустимым значением даты и времени (поле 'Дата визита')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        bool stayed = false;
        vesk::test::onNextModal([&](QDialog* record) {
            QApplication::setActiveWindow(record);
            auto* editor = editorOf<QLineEdit>(record, c.field);
            ASSERT_NE(editor, nullptr);
            editor->setFocus();
            editor->selectAll();
            vesk::test::typeText(editor, QString::fromUtf8(c.typed));
            record->done(mrOk);
            stayed = record->isVisible();
        }, mrCancel);
        press(Qt::Key_F2);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(ui.messages().join('\n').toStdString(), c.message);
        EXPECT_EQ(storedVisits().join('\n').toStdString(), kStored.join('\n').toStdString());
        ui.clear();
    }
}

} // namespace
