#pragma once
// What the every-command run on the demo allows, leaves alone and judges:
// the messages a command may give, the commands it skips or runs twice, the
// demo's linked details, and the commands after which it saves the document
// or opens it afresh.
#include "platform/ui/scripted_ui_service.h"
#include "support/command_ledger.h"

#include <QAction>
#include <vector>

namespace every_command {

using vesk::test::AllowedMessage;
using vesk::test::KnownFault;

// ---- The user-interface service and Qt's warnings ----

// A box that offers No or Cancel gets it, so no command deletes, clears or
// overwrites anything; other boxes get their default button.
class CautiousUiService : public ScriptedUiService
{
public:
    int messageBox(const UiMessage& message) override
    {
        if (pendingAnswers() == 0) {
            if (message.buttons & mbCancel)
                answer(mrCancel);
            else if (message.buttons & mbNo)
                answer(mrNo);
        }
        return ScriptedUiService::messageBox(message);
    }
};

// ---- The run ----

// What a command may say on the demo's data, and why.
inline const AllowedMessage kAllowedMessages[] = {
    {"Удал", "^Вы действительно хотите удалить", "a delete asks first; the run answers No"},
    {"Удалить", "^Удалить запись$", "the grid asks before it deletes a record; the run answers Cancel"},
    {"Очистка данных", "^Вы уверены что хотите стереть данные в виртуальной БД\\?$",
     "asked before the virtual database is emptied; the run answers No"},
    {"Печать", "^В системе нет установленных принтеров\\.$", "the test machine has no printer"},
    {"Внешняя программа", "^Не выбран фрагмент графика\\.$", "no point of the chart is clicked"},
    {"Запуск Pascal/SaleInfo", "^Покупатель: .+, сумма: .+$", "what the demo's script is for"},
    {"Последние файлы", "^Файл .*demo\\.vesk уже открыт$", "the recent file is the demo, open already"},
    {"Клавиша Del", "^Отмечено \\d+ Удалить записи\\?$", "the key deletes marked records after asking; the run answers No"},
    {"Клавиша F5", "^В системе нет установленных принтеров\\.$", "the test machine has no printer"},
};

// Commands the run leaves alone.
struct Skipped
{
    const char* name;  // object name or caption
    const char* reason;
};

inline const Skipped kSkipped[] = {
    {"actExit", "closes the main window, and so ends the program"},
};

// Commands that undo themselves when run again: run twice, they leave the
// visualizer, or the designer tree's object, as designed for the commands
// after them.
inline const char* const kRunTwice[] = {"Транспонировать", "Включить/Выключить"};

// The demo's linked details: the detail grid shows the rows of the master
// grid's current record, as the query (with that record's key) selects them;
// with the link switched off, every row.
struct LinkedDetail
{
    const char* link;         // the link's name
    const char* master;       // master grid's caption
    const char* masterField;  // the key in the master's current record
    const char* detail;       // detail grid's caption
    const char* detailField;  // the detail's key, compared with the queries'
    const char* query;        // the detail's keys for the master's key "?"
    const char* everyRow;     // the detail's keys without the link
};

inline const LinkedDetail kLinkedDetails[] = {
    {"Строки текущей продажи", "Продажи", "ID", "Строки продажи", "ID",
     "select ID from SALE_LINES where SALE_ID = ? order by ID", "select ID from SALE_LINES order by ID"},
};

// Commands that change the document: the run saves it after them, so each
// later command is judged on an unmodified document.
inline const char* const kChangesDocument[] = {
    "Конструктор/",           // designer mode edits the document
    "Дерево/",                // so do the designer tree's commands
    "Скрыть кнопки",          // the document keeps which buttons show
    "Установить пароль",      // the scripted service gives a password
    "Заливка/",               // a transfer fills the document's virtual database
    "Выгрузка/",              // the same transfers from the tool bar
    "Меню/Окна/",             // the document keeps its window's place and state
    "Транспонировать",        // the document keeps the cube's layout
    "/Объем",                 // and the chart's look, by menu or key
    "/Оси",
    "/Подписи вертикально",
    "/Тип графика",
    "/Переместить назад",
    "/Легенда",
    "/Белый фон",
    "/Метки",
    "/Равномерно по",         // and its even scaling
    "/Масштаб",               // and the report's scale
    "/Перетащить колонку",    // and the grid's columns as the user arranged them
};

// Commands that change the data under the document's sources, or leave a
// view as the document has it: the run opens the saved document afresh after
// them and compares what it shows.
inline const char* const kChangesData[] = {
    "Заливка/",         // a transfer fills a virtual database
    "Выгрузка/",        // the same transfers from the tool bar
    "Очистка данных",   // empties one (the run answers No)
    "Запуск SQL",       // an SQL script writes to the database
    "Запуск Pascal",    // so may a Pascal script
    "Обновить",         // the grid reads its data again
    "Снять фильтр",     // with the user's filter gone, the grid shows what the document does
};

// Faults the run finds that are mended elsewhere: told, not failed. Remove a
// line once its fault is mended on this branch.
inline const std::vector<KnownFault> kKnownFaults = {
};

inline bool skipped(QAction* action)
{
    for (const Skipped& s : kSkipped)
        if (action->objectName() == QLatin1String(s.name) || action->text() == QString::fromUtf8(s.name))
            return true;
    return false;
}

} // namespace every_command
