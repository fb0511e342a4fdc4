// The warehouse of tests/fixtures/warehouse, written by hand from the file
// format, in the program's main window: shipments with their dates, goods,
// suppliers and amounts. The record window takes a date from the calendar,
// an amount from the pop-up calculator and a supplier from the suppliers'
// list; the filter window takes its date from the calendar. The extra link
// SELECTION asks its parameters in the data input form whenever a script
// names them, remembers what was entered and hands the values to the script.
// The connection's script is written in the text editor with a variable
// inserted, and runs with the variable's value when the document opens again.
#include "grid_of_source.h"
#include "container_command.h"
#include "main_window_fixture.h"

#include "data/connection_descriptor.h"
#include "data/connection_list.h"
#include "foundation/ui/calculator_form.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/container.h"
#include "foundation/ui/data_input_dialog.h"
#include "foundation/ui/date_dialog.h"
#include "foundation/ui/ini_file_manager.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/strings_dialog.h"
#include "foundation/ui/text_editor.h"
#include "meta/meta_script.h"
#include "meta/ui/extra_link_editor.h"
#include "meta/ui/templates_dialog.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "support/handwritten_document.h"
#include "support/sqlite_file.h"
#include "support/typing.h"
#include "viewer/designer_tree.h"
#include "viewer/doc_grid.h"
#include "viewer/layout_page_control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

class Warehouse : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenFixture(QStringLiteral("warehouse"), QDir(tmp.path())));
        ASSERT_NO_FATAL_FAILURE(open());
    }

    void open()
    {
        ASSERT_NO_FATAL_FAILURE(openActive(tmp.filePath("warehouse.vesk")));
        shipments = vesk::test::gridOfSource(window, "Поставки");
        ASSERT_TRUE(shipments && shipments->dataSet() && shipments->dataSet()->active());
        ASSERT_EQ(shipments->dataSet()->recordCount(), 6);
        ui.clear();
    }

    QString database() const { return tmp.filePath("warehouse.sqlite"); }

    // A key pressed in the shipments grid, as the user presses it.
    void press(Qt::Key key)
    {
        shipments->DBGrid()->setFocus();
        QTest::keyClick(shipments->DBGrid(), key);
        QTest::qWait(20);
    }

    // The dates the shipments grid shows, top to bottom.
    QStringList shownDates() const
    {
        QStringList dates;
        DataSetModel* model = shipments->DBGrid()->dataModel();
        for (int row = 0; row < model->rowCount(); ++row)
            dates << model->data(model->index(row, 1)).toString();
        return dates;
    }

    // The script of that name, as its item of the grid's "Запуск Pascal" runs it.
    void runScript(const char* name)
    {
        QAction* run = vesk::test::dropChoice(shipments, "RUN_PASCALSCRIPT", QString::fromUtf8(name));
        ASSERT_NE(run, nullptr) << name;
        run->trigger();
        QTest::qWait(20);
    }

    QStringList storedReports() const
    {
        return vesk::test::sqliteTexts(database(), QStringLiteral("SELECT SINCE || '|' || SUPPLIER || '|' || BATCHES "
                                                                  "|| '|' || coalesce(STORE, '') || '|' || CHECKED "
                                                                  "FROM REPORTS ORDER BY REPORT_ID"));
    }

    // The designer's editor of a root of its tree, opened as its edit command
    // opens it: step runs in it, then it closes with result.
    void editRoot(TQnDesignerTree::TRoot root, std::function<void(QDialog*)> step, int result)
    {
        window->SetEditMode(true);
        TQnDesignerTree* tree = window->DesignerTree();
        tree->SelectNode(tree->Root(root));
        vesk::test::onNextModal(std::move(step), result);
        window->FindAction(QStringLiteral("actEditNode"))->trigger();
    }

    TQnDBGrid* shipments = nullptr;
};

// The editor of a record window's field.
TQnDBComboEdit* editorOf(QWidget* window, const char* field)
{
    for (TQnDBComboEdit* edit : window->findChildren<TQnDBComboEdit*>())
        if (edit->dataField() == QLatin1String(field))
            return edit;
    return nullptr;
}

// The next calendar: the date it opens on, then the date chosen and OK.
void chooseInNextCalendar(QDate& openedOn, const QDate& chosen)
{
    vesk::test::onNextModal([&openedOn, chosen](QDialog* d) {
        auto* calendar = qobject_cast<TfrmCalendar*>(d);
        ASSERT_NE(calendar, nullptr);
        openedOn = calendar->date();
        calendar->setDate(chosen);
    }, mrOk);
}

TEST_F(Warehouse, TheRecordWindowTakesADateFromTheCalendarAnAmountFromTheCalculatorAndASupplierFromItsList)
{
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(vesk::test::shownCell(shipments, QStringLiteral("Дата")), "11.03.2024");
    QString caption;
    QDate calendarOpenedOn;
    QString calculatorShowed, amountShown, dateShown, supplierShown;
    vesk::test::onNextModal([&](QDialog* record) {
        QApplication::setActiveWindow(record);
        caption = record->windowTitle();
        TQnDBComboEdit* date = editorOf(record, "SHIP_DATE");
        TQnDBComboEdit* amount = editorOf(record, "AMOUNT");
        ASSERT_TRUE(date && amount);
        ASSERT_EQ(date->editType(), TDBEditType::etDate);
        ASSERT_EQ(amount->editType(), TDBEditType::etCalculator);

        chooseInNextCalendar(calendarOpenedOn, QDate(2024, 3, 19));
        date->button()->click();
        dateShown = date->dbEdit()->text();

        // 45,5 × 80 typed on the calculator's keys, Enter shows the result and
        // a second Enter hands it to the field.
        amount->button()->click();
        auto* calculator = amount->findChild<TfrmCalculator*>();
        ASSERT_NE(calculator, nullptr);
        ASSERT_TRUE(calculator->isVisible());
        QTest::keyClicks(calculator, QStringLiteral("45.5*80"));
        QTest::keyClick(calculator, Qt::Key_Return);
        calculatorShowed = calculator->modeText() + " " + calculator->displayText();
        QTest::keyClick(calculator, Qt::Key_Return);
        amountShown = amount->dbEdit()->text();

        // The supplier from the suppliers' list, which opens on the current one.
        TQnDBComboEdit* supplier = nullptr;
        for (TQnDBComboEdit* edit : record->findChildren<TQnDBComboEdit*>())
            if (edit->editType() == TDBEditType::etComplex)
                supplier = edit;
        ASSERT_NE(supplier, nullptr);
        QString lookupOpenedOn;
        vesk::test::onNextModal([&lookupOpenedOn](QDialog* lookup) {
            auto* grid = lookup->findChild<TQnDBGrid*>();
            ASSERT_TRUE(grid && grid->dataSet());
            lookupOpenedOn = grid->dataSet()->fieldByName(QStringLiteral("NAME"))->asString();
            ASSERT_TRUE(grid->dataSet()->locate(QStringLiteral("NAME"), QStringLiteral("Запад")));
        }, mrOk);
        supplier->button()->click();
        EXPECT_EQ(lookupOpenedOn, "Юг");
        supplierShown = supplier->dbEdit()->text();
    }, mrOk);
    press(Qt::Key_F2);
    EXPECT_EQ(caption, "Редактирование");
    EXPECT_EQ(calendarOpenedOn, QDate(2024, 3, 11));
    EXPECT_EQ(dateShown, "19.03.2024");
    EXPECT_EQ(calculatorShowed, "= 3640");
    EXPECT_EQ(amountShown, QStringLiteral("3\u00a0640,00"));
    EXPECT_EQ(supplierShown, "Запад");
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(vesk::test::sqliteTexts(database(), QStringLiteral("SELECT SHIP_DATE || ' ' || GOOD_ID || ' ' || "
                                                                 "SUPPLIER_ID || ' ' || QUANTITY || ' ' || AMOUNT "
                                                                 "FROM SHIPMENTS WHERE SHIP_ID = 4")),
              QStringList{"2024-03-19 1 4 80 3640"});
    EXPECT_EQ(vesk::test::shownCell(shipments, QStringLiteral("Дата")), "19.03.2024");
    EXPECT_EQ(vesk::test::shownCell(shipments, QStringLiteral("Поставщик")), "Запад");
    EXPECT_EQ(vesk::test::shownCell(shipments, QStringLiteral("Сумма")), QStringLiteral("3\u00a0640,00"));
    EXPECT_TRUE(window->Modified());
}

TEST_F(Warehouse, TheFilterTakesItsDateFromTheCalendarOpenedOnToday)
{
    QStringList captions;
    QDate calendarOpenedOn;
    vesk::test::onNextModal([&](QDialog* filter) {
        for (QLabel* label : filter->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                captions << label->text();
        TQnDBComboEdit* date = nullptr;
        for (TQnDBComboEdit* edit : filter->findChildren<TQnDBComboEdit*>())
            if (edit->editType() == TDBEditType::etDate)
                date = edit;
        ASSERT_NE(date, nullptr);
        chooseInNextCalendar(calendarOpenedOn, QDate(2024, 4, 2));
        date->button()->click();
    }, mrOk);
    vesk::test::runCommand(shipments, "SET_USER_FILTER");
    // The amount is a decimal number, which no filter takes.
    EXPECT_EQ(captions.join(", ").toStdString(), "Номер, Дата, Товар, Поставщик, Количество");
    EXPECT_EQ(calendarOpenedOn, QDate::currentDate());
    EXPECT_EQ(shownDates().join(", ").toStdString(), "02.04.2024");
    vesk::test::runCommand(shipments, "UNSET_USER_FILTER");
    EXPECT_EQ(shownDates().size(), 6);
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The rows of the data input form, top to bottom, as "caption=value".
QStringList inputRows(QDialog* form)
{
    QList<TQnInputCell*> cells = form->findChildren<TQnInputCell*>();
    std::sort(cells.begin(), cells.end(), [](TQnInputCell* a, TQnInputCell* b) { return a->y() < b->y(); });
    QStringList rows;
    for (TQnInputCell* cell : cells)
        if (cell->isVisible())
            rows << cell->getCaption() + "=" + cell->getValue();
    return rows;
}

TQnInputCell* inputRow(QDialog* form, const char* caption)
{
    for (TQnInputCell* cell : form->findChildren<TQnInputCell*>())
        if (cell->isVisible() && cell->getCaption() == QString::fromUtf8(caption))
            return cell;
    return nullptr;
}

TEST_F(Warehouse, TheSelectionsParametersAreAskedRememberedAndHandedToTheScript)
{
    QString caption;
    QStringList offered;
    QDate calendarOpenedOn;
    vesk::test::onNextModal([&](QDialog* form) {
        QApplication::setActiveWindow(form);
        caption = form->windowTitle();
        offered = inputRows(form);
        TQnInputCell* since = inputRow(form, "С даты");
        TQnInputCell* supplier = inputRow(form, "Поставщик");
        TQnInputCell* batches = inputRow(form, "Партий");
        TQnInputCell* checked = inputRow(form, "Проверено");
        ASSERT_TRUE(since && supplier && batches && checked);
        chooseInNextCalendar(calendarOpenedOn, QDate(2024, 3, 4));
        since->dateEdit()->button()->click();
        supplier->listBox()->setCurrentIndex(supplier->listBox()->findText(QStringLiteral("Восток")));
        // Past the counter's maximum the typed digit is refused.
        batches->counter()->setFocus();
        batches->counter()->selectAll();
        QTest::keyClicks(batches->counter(), QStringLiteral("15"));
        EXPECT_EQ(batches->getValue(), "1");
        batches->counter()->selectAll();
        QTest::keyClicks(batches->counter(), QStringLiteral("7"));
        QTest::mouseClick(checked->checkBox(), Qt::LeftButton, {}, QPoint(4, 4));
    }, mrOk);
    runScript("SINCE_REPORT");
    EXPECT_EQ(caption, "Введите данные");
    EXPECT_EQ(offered.join(", ").toStdString(), "С даты=01.02.2024, Поставщик=Юг, Партий=3, Проверено=Да");
    EXPECT_EQ(calendarOpenedOn, QDate(2024, 2, 1));
    EXPECT_EQ(ui.messages().join('\n').toStdString(), "Отбор с 04.03.2024: Восток, партий 7");
    EXPECT_EQ(storedReports().join(", ").toStdString(), "04.03.2024|Восток|7||Нет");

    // The next asking offers what was entered; a cancelled asking leaves the
    // link's values, but the form remembers what it showed last.
    ui.clear();
    vesk::test::onNextModal([&](QDialog* form) {
        offered = inputRows(form);
        QComboBox* supplier = inputRow(form, "Поставщик")->listBox();
        supplier->setCurrentIndex(supplier->findText(QStringLiteral("Запад")));
    }, mrCancel);
    runScript("ASK_AGAIN");
    EXPECT_EQ(offered.join(", ").toStdString(), "С даты=04.03.2024, Поставщик=Восток, Партий=7, Проверено=Нет");
    vesk::test::onNextModal([&](QDialog* form) { offered = inputRows(form); }, mrCancel);
    runScript("ASK_AGAIN");
    EXPECT_EQ(offered.join(", ").toStdString(), "С даты=04.03.2024, Поставщик=Запад, Партий=7, Проверено=Нет");
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(storedReports().size(), 1);
}

TEST_F(Warehouse, TheConnectionsScriptWrittenInTheTextEditorRunsWithTheVariableAtTheNextOpening)
{
    // A report without a store and one with its store.
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        database(), {"INSERT INTO REPORTS (SINCE, SUPPLIER, STORE) VALUES ('01.01.2024', 'Юг', NULL)",
                     "INSERT INTO REPORTS (SINCE, SUPPLIER, STORE) VALUES ('01.02.2024', 'Север', 'Дальний')"}));
    QString editorCaption, offeredVariables, written;
    editRoot(TQnDesignerTree::rtConnections, [&](QDialog* connections) {
        auto* commands = connections->findChild<TQnContainer*>();
        ASSERT_NE(commands, nullptr);
        vesk::test::onNextModal([&](QDialog* d) {
            auto* editor = qobject_cast<TfrmTextEditor*>(d);
            ASSERT_NE(editor, nullptr);
            editorCaption = editor->windowTitle();
            vesk::test::typeText(editor->memo(), QStringLiteral("update REPORTS set STORE = '"));
            QAction* insert = nullptr;
            for (QAction* action : editor->toolBar()->actions())
                if (action->text() == "Вставить переменную")
                    insert = action;
            ASSERT_NE(insert, nullptr);
            vesk::test::onNextModal([&](QDialog* choice) {
                auto* strings = qobject_cast<TQnStringsDialog*>(choice);
                ASSERT_NE(strings, nullptr);
                offeredVariables = strings->windowTitle() + ": " + strings->tree()->topLevelItem(0)->text(0);
                strings->selectRow(0);
            }, mrOk);
            insert->trigger();
            vesk::test::typeText(editor->memo(), QStringLiteral("' where STORE is null"));
            written = editor->memo()->toPlainText();
        }, mrOk);
        vesk::test::runCommand(commands, "SCRIPT_AFTER");
    }, mrOk);
    EXPECT_EQ(editorCaption, "Введите текст");
    EXPECT_EQ(offeredVariables.toStdString(), "Выберите переменную: [Склад] - ");
    EXPECT_EQ(written, "update REPORTS set STORE = '[Склад]' where STORE is null");
    EXPECT_EQ(window->ConnectionList().FindConnection(QStringLiteral("STORE"))->beginScript(), written);
    EXPECT_TRUE(window->Modified());
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));

    window->SaveFile();
    form.reset();
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(vesk::test::sqliteTexts(database(), QStringLiteral("SELECT STORE FROM REPORTS ORDER BY REPORT_ID"))
                  .join(", ")
                  .toStdString(),
              "Центральный, Дальний");
}

// The connection's dictionary names no file of ready dictionaries in a
// document, so there is no file for "Управление словарями" to manage: the
// user is told so, as by the dictionary's import and export, instead of
// being shown a file manager whose edits would go nowhere.
// Every ini-file manager shown while it lives, closed as soon as it shows.
class IniManagerWatch : public QObject
{
public:
    IniManagerWatch() { qApp->installEventFilter(this); }
    ~IniManagerWatch() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* manager = qobject_cast<TfrmQnIniFileManager*>(watched)) {
                shown << manager->windowTitle();
                QTimer::singleShot(0, manager, [manager] { manager->reject(); });
            }
        return false;
    }
};

TEST_F(Warehouse, ManagingReadyDictionariesWithoutTheirFileSaysSo)
{
    IniManagerWatch managers;
    bool found = false;
    editRoot(TQnDesignerTree::rtConnections, [&](QDialog* connections) {
        auto* commands = connections->findChild<TQnContainer*>();
        ASSERT_NE(commands, nullptr);
        vesk::test::onNextModal([&](QDialog* dictionary) {
            for (QAction* action : dictionary->findChildren<QAction*>())
                if (action->text() == "Управление словарями" && !found) {
                    found = true;
                    action->trigger();
                }
        }, mrCancel);
        vesk::test::runCommand(commands, "SQL_DICT");
    }, mrCancel);
    EXPECT_TRUE(found);
    EXPECT_TRUE(managers.shown.isEmpty()) << qPrintable(managers.shown.join(", "));
    EXPECT_EQ(ui.messages().join('\n').toStdString(), "Не найден файл с предустановленными словарями  ");
}

// The link's editor, opened from the script editor's links, shows the
// parameters as the document holds them. No part of the program gives a
// link its source, so preparing its external parameters says so.
TEST_F(Warehouse, TheSelectionsEditorShowsItsParametersAndHasNoSourceToPrepare)
{
    QStringList links, parameters;
    QString editorCaption, captionTemplate;
    editRoot(TQnDesignerTree::rtPascalScripts, [&](QDialog* scripts) {
        QAction* insert = nullptr;
        for (QAction* action : scripts->findChildren<QAction*>())
            if (action->text().remove('&') == "Вставить параметр связи")
                insert = action;
        ASSERT_NE(insert, nullptr);
        vesk::test::onNextModal([&](QDialog* d) {
            auto* templates = qobject_cast<TfrmTemplates*>(d);
            ASSERT_NE(templates, nullptr);
            for (int i = 0; i < templates->list()->count(); ++i)
                links << templates->list()->item(i)->text();
            ASSERT_FALSE(templates->list()->findItems(QStringLiteral("SELECTION"), Qt::MatchExactly).isEmpty());
            templates->list()->setCurrentItem(templates->list()->findItems(QStringLiteral("SELECTION"), Qt::MatchExactly).first());
            QAction* edit = nullptr;
            for (QAction* action : templates->linkBar()->actions())
                if (action->text() == "Редактировать связь")
                    edit = action;
            ASSERT_TRUE(edit && edit->isEnabled());
            vesk::test::onNextModal([&](QDialog* e) {
                auto* editor = qobject_cast<TfrmExtraLinkEdit*>(e);
                ASSERT_NE(editor, nullptr);
                editorCaption = editor->windowTitle();
                captionTemplate = editor->captionEdit()->text();
                QTableWidget* grid = editor->grid();
                for (int row = 0; row < grid->rowCount(); ++row) {
                    QStringList cells;
                    for (int column = 0; column < grid->columnCount(); ++column)
                        cells << (grid->item(row, column) ? grid->item(row, column)->text() : QString());
                    parameters << cells.join('|');
                }
                for (QAction* action : editor->findChildren<QAction*>())
                    if (action->text() == "Подготовть")
                        action->trigger();
            }, mrCancel);
            edit->trigger();
        }, mrCancel);
        insert->trigger();
    }, mrCancel);
    EXPECT_EQ(links, QStringList{"SELECTION"});
    EXPECT_EQ(editorCaption, "Параметры фильтрации");
    EXPECT_EQ(captionTemplate, "Поставки с [С даты] от [Поставщик]");
    EXPECT_EQ(parameters.join('\n').toStdString(),
              "С даты|FILTER||SHIP_DATE|>=|01.02.2024|INPUT_DATE\n"
              "Поставщик|INFO|||=|Юг|INPUT_LISTBOX Север-Юг-Восток-Запад\n"
              "Партий|INFO|||=|3|INPUT_COUNTER 1-10\n"
              "Проверено|INFO|||=|Да|INPUT_CHECKBOX\n"
              "Склад|INFO|Склад||=||APP_VARIABLE");
    EXPECT_EQ(ui.messages().join('\n').toStdString(), "Не указан источник.");
    EXPECT_FALSE(window->Modified());
}

} // namespace

// A supplier renamed in its record window on «Справочники» is named anew in
// the shipments when their page shows, and one renamed by a script run from
// the shipments at once: their supplier names come through their own table
// of the suppliers, which is read again with them.
TEST_F(Warehouse, ASupplierRenamedInItsWindowIsRenamedInTheShipments)
{
    TQnExtDBGrid* suppliers = vesk::test::gridOfSource(window, "Поставщики");
    ASSERT_NE(suppliers, nullptr);
    // The supplier the shipments grid names in each row, top to bottom.
    const auto named = [this] {
        QStringList names;
        DataSetModel* model = shipments->DBGrid()->dataModel();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Поставщик"))
                for (int row = 0; row < model->rowCount(); ++row)
                    names << model->data(model->index(row, c)).toString();
        return names.join(' ').toStdString();
    };
    const auto rename = [suppliers](const char* name) {
        vesk::test::onNextModal([name](QDialog* record) {
            auto* edit = record->findChild<QLineEdit*>(QStringLiteral("edtNAME"));
            ASSERT_NE(edit, nullptr);
            QApplication::setActiveWindow(record);
            edit->setFocus();
            edit->selectAll();
            vesk::test::typeText(edit, QString::fromUtf8(name));
        }, mrOk);
        vesk::test::runCommand(suppliers, "GRID_EDIT");
    };
    ASSERT_EQ(named(), "Север Юг Восток Юг Запад Север");

    showPage("Справочники");
    ASSERT_TRUE(suppliers->dataSet()->locate(QStringLiteral("SUPPLIER_ID"), 1));
    rename("Северный");
    EXPECT_EQ(vesk::test::sqliteTexts(database(), QStringLiteral("SELECT NAME FROM SUPPLIERS WHERE SUPPLIER_ID = 1")),
              QStringList{QStringLiteral("Северный")});
    showPage("Поставки");
    EXPECT_EQ(named(), "Северный Юг Восток Юг Запад Северный");

    // A script run from the shipments grid renames another supplier: the
    // grid names it anew at once.
    TScript* script = window->MetaScript().AddScript(QStringLiteral("RENAME_SOUTH"));
    ASSERT_NE(script, nullptr);
    script->Text = QStringLiteral("begin\n  ExecSQL('STORE', 'update SUPPLIERS set NAME = ''Южный'' where SUPPLIER_ID = 2');\nend.");
    // As its drop item runs it (the item's place in the list marks it).
    QAction choice(QStringLiteral("RENAME_SOUTH"));
    choice.setProperty("dropIndex", 0);
    static_cast<TQnExtDBGrid*>(shipments)->RunPascalScript(&choice);
    QTest::qWait(20);
    EXPECT_EQ(named(), "Северный Южный Восток Южный Запад Северный");
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}
