// The phone book of tests/fixtures/phonebook, written by hand from the file
// format, in the program's main window: one query grid of people whose
// surnames share their first letters in two letter cases. "Найти" (Ctrl+F)
// asks for a field, a text, a match and a letter case and goes to the first
// person that matches; "Продолжить поиск" (F3) goes on to the next one and
// says when there is none; Ctrl+End and Ctrl+Home go to the last and the
// first row. "Установить фильтр по полю" shows only the people of the current
// row's town, and "Снять фильтр" all of them again. "Добавить по-образцу"
// offers the current person's values for a new one.
#include "grid_of_source.h"
#include "container_command.h"
#include "main_window_fixture.h"

#include "foundation/ui/modal_driver.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "foundation/ui/db_combo_edit.h"
#include "support/handwritten_document.h"
#include "support/sqlite_file.h"
#include "support/typing.h"
#include "viewer/doc_grid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PhoneBook : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenFixture(QStringLiteral("phonebook"), QDir(tmp.path())));
        ASSERT_NO_FATAL_FAILURE(openActive(tmp.filePath("phonebook.vesk")));
        grid = vesk::test::gridOfSource(window, "Телефоны");
        ASSERT_TRUE(grid && grid->dataSet() && grid->dataSet()->active());
        ASSERT_EQ(grid->dataSet()->recordCount(), 8);
        ui.clear();
    }

    // A key pressed in the grid, as the user presses it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        grid->DBGrid()->setFocus();
        QTest::keyClick(grid->DBGrid(), key, modifiers);
        QTest::qWait(20);
    }

    // The grid's command of that picture, as its button runs it.
    void run(const char* pictureName) { vesk::test::runCommand(grid, pictureName); }

    // The surnames the grid shows, top to bottom.
    QStringList shownSurnames() const
    {
        QStringList names;
        DataSetModel* model = grid->DBGrid()->dataModel();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->data(model->index(row, 1)).toString();
        return names;
    }

    // The surname the grid shows in its current row.
    QString current() const { return vesk::test::shownCell(grid, QStringLiteral("Фамилия")); }

    TQnDBGrid* grid = nullptr;
};

struct Search
{
    const char* field;
    const char* text;
    const char* match;
    const char* letterCase;
    std::vector<const char*> found;  // in the order Ctrl+F, then F3 each
};

TEST_F(PhoneBook, FindAndFindAgainGoThroughTheMatchingPeopleInTheirOrder)
{
    const Search searches[] = {
        {"Фамилия", "Петр", "Внутри строки", "Учитывать регистр", {"Петров", "Петренко"}},
        {"Фамилия", "петр", "Внутри строки", "Учитывать регистр", {"Антипетров"}},
        {"Фамилия", "петр", "С начала строки", "Не учитывать регистр", {"Петров", "Петренко", "ПЕТРОВА"}},
        {"Фамилия", "петров", "Полное совпадение", "Не учитывать регистр", {"Петров"}},
        {"Город", "Торжок", "Полное совпадение", "Учитывать регистр", {"Петров", "Орлова"}},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(std::string(s.field) + " " + s.text + " " + s.match + " " + s.letterCase);
        press(Qt::Key_Home, Qt::ControlModifier);
        ASSERT_EQ(current(), "Иванов");
        QString caption;
        vesk::test::onNextModal([&](QDialog* dialog) {
            caption = dialog->windowTitle();
            for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
                for (const char* choice : {s.field, s.match, s.letterCase})
                    if (box->findText(QString::fromUtf8(choice)) >= 0)
                        box->setCurrentIndex(box->findText(QString::fromUtf8(choice)));
            }
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromUtf8(s.text));
        }, mrOk);
        press(Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(caption, "Поиск записи");
        QStringList found{current()};
        for (size_t i = 1; i < s.found.size(); ++i) {
            press(Qt::Key_F3);
            found << current();
        }
        QStringList expected;
        for (const char* name : s.found)
            expected << QString::fromUtf8(name);
        EXPECT_EQ(found.join(", ").toStdString(), expected.join(", ").toStdString());
        EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
        // Past the last one the record stays and the user is told.
        press(Qt::Key_F3);
        EXPECT_EQ(current().toStdString(), expected.last().toStdString());
        EXPECT_EQ(ui.messages().join('\n').toStdString(), "Запись не найдена.");
        ui.clear();
    }
}

TEST_F(PhoneBook, CtrlEndAndCtrlHomeGoToTheLastAndTheFirstPerson)
{
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(current().toStdString(), "Орлова");
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(current().toStdString(), "Иванов");
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

TEST_F(PhoneBook, AFilterByTheTownShowsItsPeopleTillTakenOff)
{
    const QStringList everyone{"Иванов", "Петров", "Сидорова", "Петренко", "Кузнецов", "Антипетров", "ПЕТРОВА", "Орлова"};
    ASSERT_EQ(shownSurnames(), everyone);
    // Petrov of Torzhok, his town's cell selected.
    press(Qt::Key_Down);
    grid->DBGrid()->setCurrentIndex(grid->DBGrid()->dataModel()->index(1, 3));
    ASSERT_EQ(vesk::test::shownCell(grid, QStringLiteral("Город")), "Торжок");
    run("SET_USER_FILTER_BYNAME");
    EXPECT_EQ(shownSurnames().join(", ").toStdString(), "Петров, Орлова");
    // Another person of the same town keeps the filter.
    press(Qt::Key_Down);
    run("GRID_REFRESH");
    EXPECT_EQ(shownSurnames().join(", ").toStdString(), "Петров, Орлова");
    run("UNSET_USER_FILTER");
    EXPECT_EQ(shownSurnames().join(", ").toStdString(), everyone.join(", ").toStdString());
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The people as the database holds them, one "surname first name town phone" each.
QStringList storedPeople(const QString& path)
{
    return vesk::test::sqliteTexts(path, QStringLiteral("SELECT SURNAME || ' ' || FIRST_NAME || ' ' || TOWN || ' ' || PHONE "
                                                        "FROM PEOPLE ORDER BY PERSON_ID"));
}

TEST_F(PhoneBook, AddBySampleOffersTheCurrentPersonAndSavesWhatWasTyped)
{
    const QStringList before = storedPeople(tmp.filePath("phonebook.sqlite"));
    ASSERT_EQ(before.size(), 8);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(current(), "Сидорова");
    QString caption;
    QStringList offered;
    vesk::test::onNextModal([&](QDialog* record) {
        QApplication::setActiveWindow(record);
        caption = record->windowTitle();
        for (TQnDBEdit* edit : record->findChildren<TQnDBEdit*>()) {
            offered << edit->dataField() + "=" + edit->text();
            if (edit->dataField() == "FIRST_NAME") {
                edit->setFocus();
                edit->selectAll();
                vesk::test::typeText(edit, QStringLiteral("Ольга"));
            }
        }
    }, mrOk);
    run("GRID_ADDMAKET");
    EXPECT_EQ(caption, "Добавление по образцу");
    EXPECT_EQ(offered.join(", ").toStdString(), "SURNAME=Сидорова, FIRST_NAME=Анна, TOWN=Тверь, PHONE=+7 4822 44-55-66");
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(storedPeople(tmp.filePath("phonebook.sqlite")).join(", ").toStdString(),
              (before + QStringList{"Сидорова Ольга Тверь +7 4822 44-55-66"}).join(", ").toStdString());
    EXPECT_EQ(shownSurnames().size(), 9);
    EXPECT_EQ(shownSurnames().value(8).toStdString(), "Сидорова");
}

} // namespace
