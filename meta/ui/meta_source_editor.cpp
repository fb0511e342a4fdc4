/*
 * A dialog edits a working copy of a meta source across six pages: databases, tables, SQL, fields,
 * scripts and result. LoadForm writes the copy's properties into the controls, and SaveForm reads
 * them back, rebuilding the copy's field and table lists from the grid rows. Commands call
 * SaveForm before acting on the copy and LoadForm after changing it. Each command is a QAction
 * kept in m_commands, run through guardedCall, with a shortcut scoped to its page. Closing with OK
 * checks the captions, saves, and calls the copy's OnSave handler; InstallMetaSourceEditor makes
 * this dialog the source's editor hook.
 */
#include "meta/ui/meta_source_editor.h"
#include "foundation/ui/grid_layout.h"
#include "data/cds_session.h"
#include "data/connection_list.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/ui/strings_dialog.h"
#include "foundation/ui/text_search.h"
#include "meta/field_switch.h"
#include "meta/meta_source.h"
#include "meta/record_edit_plan.h"
#include "meta/ui/record_edit_dialog.h"
#include "platform/dataset/data_set_model.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "platform/ui/ui_service.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include "foundation/ui/command_bar.h"
#include <QVBoxLayout>

namespace {
// A function-local static, so every dialog shares one program path. It stays empty until
// SetDatabaseExplorer sets it.
QString& explorerProgram()
{
    static QString program;
    return program;
}

// The order gives the technology button index. technologyOf maps an index to TDataTechnology and
// LoadForm maps back, so all three must stay in step.
const char* const kTechnologyCaptions[] = {"BDE", "ADO", "CDE", "ClientDataset", "Custom"};
// The button index is cast straight to TDataType in kindIndex and SaveForm and used as
// m_kinds[int(DataType())] in LoadForm, so this order must follow the enum.
const char* const kKindCaptions[] = {"Таблица", "Запрос", "Запрос и Таблица"};
// Script inputs in page order, with the kinds they edit.
const std::pair<const char*, TQnMetaScriptKind> kScriptInputs[] = {
    {"Открытие", skAfterOpen},  {"Редактирование: До", skBeforeEdit},
    {"Редактирование: После", skAfterEdit}, {"Добавление: До", skBeforeInsert},
    {"Добавление: После", skAfterInsert},   {"Удаление: До", skBeforeDelete},
    {"Удаление: После", skAfterDelete},     {"Изменение", skOnChange},
};
const QString kFileFilter = QStringLiteral("Текстовые файлы|*.txt");
// The same section name is used by export and import, so a file written by ExportSource is read
// back by ImportSource.
const QString kSection = QStringLiteral("METASOURCE");

// Gives an empty string for a cell that has no item.
QString cellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

void setCell(QTableWidget* grid, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}

// The grid starts with one row. widths covers the first widths.size() columns, and rows carry no
// numbers.
QTableWidget* makeGrid(const QStringList& titles, const QList<int>& widths, QWidget* parent)
{
    auto* grid = new QTableWidget(1, int(titles.size()), parent);
    grid->setHorizontalHeaderLabels(titles);
    // A column is at least as wide as its title.
    for (int i = 0; i < widths.size(); ++i)
        grid->setColumnWidth(i, std::max(widths[i], grid->horizontalHeader()->sectionSizeHint(i)));
    grid->verticalHeader()->hide();
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

// Alias names a technology offers: the session's aliases, connection
// templates of a kind, or the virtual databases.
QStringList templateNames(const TQnMetaSource& source, const QString& word)
{
    // Splits each template line on '|' and keeps the trimmed first part when the trimmed second
    // part equals word, ignoring case. Example: " Main | ado " with word "ADO" yields "Main".
    // Lines with fewer than two parts are skipped.
    QStringList names;
    for (const QString& line : source.ConnectionTemplates()) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() >= 2 && parts[1].trimmed().compare(word, Qt::CaseInsensitive) == 0)
            names << parts[0].trimmed();
    }
    return names;
}
} // namespace

void TTfrmMetaSourceColumn::SetDatabaseExplorer(const QString& program) { explorerProgram() = program; }
QString TTfrmMetaSourceColumn::DatabaseExplorer() { return explorerProgram(); }

// Each entry is "inserted text=description"; insertTag inserts only the part before the first '='.
QStringList TTfrmMetaSourceColumn::TagLines()
{
    return {QStringLiteral("/* INSERT LIKE BEGIN */ /* INSERT LIKE END */=Вставка фильтрации c оператором LIKE"),
            QStringLiteral("/* INSERT USERFILTER BEGIN */ /* INSERT USERFILTER END */=Вставка фильтрации пользователя")};
}

// Tab order matters: other methods select pages by index (1 tables, 2 SQL, 3 fields, 5 result).
// Building the tables and fields pages sets m_pageWidth before the resize below. The itemChanged
// hook needs m_fieldsGrid, and LoadForm runs last because it fills every control. LoadForm's cell
// writes also reach showCaption, which returns early while no data set is active.
TTfrmMetaSourceColumn::TTfrmMetaSourceColumn(TQnMetaSource* copy, QWidget* parent)
    : QDialog(parent)
    , m_copy(copy)
{
    setWindowTitle(QStringLiteral("Поля"));
    resize(657, 469);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QTabWidget(this);
    layout->addWidget(m_pages, 1);
    m_panel = new TQnComPanel(this);
    layout->addWidget(m_panel);
    m_pages->addTab(buildDataPage(), QStringLiteral("Базы данных"));
    m_pages->addTab(buildTablesPage(), QStringLiteral("Таблицы"));
    m_pages->addTab(buildSqlPage(), QStringLiteral("SQL"));
    m_pages->addTab(buildFieldsPage(), QStringLiteral("Поля"));
    m_pages->addTab(buildScriptsPage(), QStringLiteral("Скрипты"));
    m_pages->addTab(buildResultPage(), QStringLiteral("Результат"));
    // Wide enough for the tables and fields grids to show every column.
    resize(std::max(width(), m_pageWidth + 2 * layout->contentsMargins().left() + 24), height());
    // Added to the dialog with no bar, so its shortcut works on any page.
    addCommand(this, nullptr, QStringLiteral("DB Explorer"), QKeySequence(Qt::CTRL | Qt::Key_F9),
               [this] { startExplorer(); });
    connect(m_fieldsGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Only the caption column is applied live to the result grid.
        if (item->column() == 1)
            showCaption(item->row());
    });
    LoadForm();
}

TTfrmMetaSourceColumn::~TTfrmMetaSourceColumn()
{
    // The lazily created record dialog is deleted here; when none was created, the pointer is null
    // and nothing is deleted.
    delete m_recordDialog;
}

// The action is parented to and added to its page, and also to the bar when one is given. Keys
// repeat across pages: F3 is "Добавить строку" on the tables page, "Продолжить поиск" on SQL and
// "Добавить колонку" on fields. The page-scoped context lets each page's action fire only there.
// Every trigger goes through guardedCall.
QAction* TTfrmMetaSourceColumn::addCommand(QWidget* page, TQnCommandBar* bar, const QString& caption,
                                           const QKeySequence& key, std::function<void()> run)
{
    auto* action = new QAction(caption, page);
    action->setShortcut(key);
    // Each page has its own keys; the same key may act on another page.
    action->setShortcutContext(page == this ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
    page->addAction(action);
    if (bar)
        bar->addAction(action);
    connect(action, &QAction::triggered, this, [run] { guardedCall(run); });
    m_commands << action;
    return action;
}

// A linear search by caption that returns the first match. Captions such as "Строку вверх" exist
// on both the tables and fields pages, so this returns the tables page's action, which is built
// first.
QAction* TTfrmMetaSourceColumn::command(const QString& caption) const
{
    for (QAction* a : m_commands)
        if (a->text() == caption)
            return a;
    return nullptr;
}

QList<QAction*> TTfrmMetaSourceColumn::commands() const { return m_commands; }

// value() yields nullptr for an index outside the five buttons.
QRadioButton* TTfrmMetaSourceColumn::technologyButton(int technology) const
{
    return m_technologies.value(technology);
}

QRadioButton* TTfrmMetaSourceColumn::kindButton(int kind) const { return m_kinds.value(kind); }

// Matches the kind against kScriptInputs and returns nullptr for a kind that is not listed.
TQnComboEdit* TTfrmMetaSourceColumn::scriptEdit(int kind) const
{
    for (int i = 0; i < m_scripts.size(); ++i)
        if (kScriptInputs[i].second == kind)
            return m_scripts[i];
    return nullptr;
}

// ---- pages ----

QWidget* TTfrmMetaSourceColumn::buildDataPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Название источника"), page));
    m_name = new QLineEdit(page);
    top->addWidget(m_name, 1);
    grid->addLayout(top, 0, 0, 1, 2);

    auto* kindGroup = new QGroupBox(QStringLiteral("Тип источника"), page);
    auto* kindLayout = new QHBoxLayout(kindGroup);
    for (const char* caption : kKindCaptions) {
        auto* b = new QRadioButton(QString::fromUtf8(caption), kindGroup);
        kindLayout->addWidget(b);
        m_kinds << b;
        // Only the button turning on reacts; the button turning off also emits toggled.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                UpdateKindControls();
        });
    }
    grid->addWidget(kindGroup, 1, 0);
    auto* files = new QHBoxLayout;
    auto* exportButton = new QPushButton(QStringLiteral("Экспорт"), page);
    auto* importButton = new QPushButton(QStringLiteral("Импорт"), page);
    connect(exportButton, &QPushButton::clicked, this, [this] { guardedCall([this] { ExportSource(); }); });
    connect(importButton, &QPushButton::clicked, this, [this] { guardedCall([this] { ImportSource(); }); });
    files->addWidget(exportButton);
    files->addWidget(importButton);
    grid->addLayout(files, 1, 1);

    m_accessGroup = new QGroupBox(QStringLiteral("Доступ к данным"), page);
    auto* access = new QGridLayout(m_accessGroup);
    auto* techRow = new QHBoxLayout;
    for (const char* caption : kTechnologyCaptions) {
        auto* b = new QRadioButton(QString::fromUtf8(caption), m_accessGroup);
        techRow->addWidget(b);
        m_technologies << b;
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) {
                // The aliases are refilled before the enabled states, so the list matches the new
                // technology. fillAliases blocks signals, so the refill does not re-enter
                // UpdateTechnologyControls.
                fillAliases();
                UpdateTechnologyControls();
            }
        });
    }
    access->addLayout(techRow, 0, 0, 1, 3);
    access->addWidget(new QLabel(QStringLiteral("Алиас"), m_accessGroup), 1, 0);
    m_alias = new QComboBox(m_accessGroup);
    m_alias->setEditable(true);
    // The enabled states depend on the alias text too, so every edit re-evaluates them.
    connect(m_alias, &QComboBox::editTextChanged, this, [this] { UpdateTechnologyControls(); });
    access->addWidget(m_alias, 1, 1, 1, 2);
    m_path = new TQnComboEdit(m_accessGroup);
    m_path->setEditType(TEditType::etComplex);
    m_path->setOnExecute([this] { choosePath(); });
    access->addWidget(new QLabel(QStringLiteral("Путь к данным"), m_accessGroup), 2, 0);
    access->addWidget(m_path, 2, 1, 1, 2);
    m_setup = new QPushButton(QStringLiteral("Настроить"), m_accessGroup);
    m_test = new QPushButton(QStringLiteral("Тест"), m_accessGroup);
    connect(m_setup, &QPushButton::clicked, this, [this] { guardedCall([this] { setupConnection(); }); });
    connect(m_test, &QPushButton::clicked, this, [this] { guardedCall([this] { testConnection(); }); });
    access->addWidget(m_setup, 3, 1);
    access->addWidget(m_test, 3, 2);
    grid->addWidget(m_accessGroup, 2, 0, 1, 2);

    auto* filterGroup = new QGroupBox(QStringLiteral("Фильтрация"), page);
    auto* filter = new QFormLayout(filterGroup);
    m_detailFrom = new QLineEdit(filterGroup);
    m_detailTo = new QLineEdit(filterGroup);
    filter->addRow(QStringLiteral("Имя поля в ведущей таблице"), m_detailFrom);
    filter->addRow(QStringLiteral("Имя поля в детализированной"), m_detailTo);
    auto* typeRow = new QHBoxLayout;
    // The index in m_filterTypes is cast to TFilterType in LoadForm and SaveForm, so this order
    // follows that enum.
    for (const char* caption : {"Фильтр", "Строка SQL", "Параметр SQL запроса"}) {
        auto* b = new QRadioButton(QString::fromUtf8(caption), filterGroup);
        typeRow->addWidget(b);
        m_filterTypes << b;
    }
    filter->addRow(typeRow);
    grid->addWidget(filterGroup, 3, 0);

    m_editGroup = new QGroupBox(QStringLiteral("Редактирование"), page);
    auto* edit = new QFormLayout(m_editGroup);
    m_afterInsert = new QComboBox(m_editGroup);
    // SaveForm writes back only indices 0 to 2; choosing the fourth item leaves the copy's value
    // as it was.
    m_afterInsert->addItems({QStringLiteral("Оставаться на текущей"), QStringLiteral("Пеерйти в конец таблицы"),
                             QStringLiteral("Перейти на добавленную запись"), QStringLiteral("Не обновлять изменения")});
    edit->addRow(QStringLiteral("После добавления"), m_afterInsert);
    m_refresh = new QCheckBox(QStringLiteral("Обновлять источник"), m_editGroup);
    m_checkFilter = new QCheckBox(QStringLiteral("Проверять фильтр"), m_editGroup);
    m_editing = new QCheckBox(QStringLiteral("Разрешить в таблице"), m_editGroup);
    edit->addRow(m_refresh);
    edit->addRow(m_checkFilter);
    edit->addRow(m_editing);
    grid->addWidget(m_editGroup, 3, 1);
    grid->setRowStretch(4, 1);
    return page;
}

QWidget* TTfrmMetaSourceColumn::buildTablesPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_tablesBar = new TQnCommandBar(page);
    layout->addWidget(m_tablesBar);
    auto* split = new QSplitter(page);
    // Columns are 0 database, 1 table, 2 table alias, 3 index, 4 relations. SaveForm keeps only
    // rows with a table name.
    m_tablesGrid = makeGrid({QStringLiteral("База данных"), QStringLiteral("Таблица"), QStringLiteral("Алиас таблицы"),
                             QStringLiteral("Индекс"), QStringLiteral("Связи")},
                            {100, 100, 100, 80, 250}, split);
    m_tableList = new QListWidget(split);
    m_tableFieldList = new QListWidget(split);
    // The dialog is later widened to the widest page reported here.
    m_pageWidth = std::max(m_pageWidth, ShareGridSplitter(split, m_tablesGrid));
    layout->addWidget(split, 1);
    TQnCommandBar* bar = m_tablesBar;
    addCommand(page, bar, QStringLiteral("Показать таблицы"), QKeySequence(Qt::CTRL | Qt::Key_T), [this] { listTables(); });
    addCommand(page, bar, QStringLiteral("Показать поля"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { listFields(); });
    addCommand(page, bar, QStringLiteral("Добавить строку"), QKeySequence(Qt::Key_F3), [this] { AddRow(m_tablesGrid); });
    addCommand(page, bar, QStringLiteral("Удалить строку"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
               [this] { DeleteRow(m_tablesGrid); });
    // Both inserts need a chosen list item and a current grid row. The table goes into column 1
    // and the field into column 3 ("Индекс"); double-clicking does the same.
    auto insertTable = [this] {
        if (m_tableList->currentItem() && m_tablesGrid->currentRow() >= 0)
            setCell(m_tablesGrid, m_tablesGrid->currentRow(), 1, m_tableList->currentItem()->text());
    };
    auto insertField = [this] {
        if (m_tableFieldList->currentItem() && m_tablesGrid->currentRow() >= 0)
            setCell(m_tablesGrid, m_tablesGrid->currentRow(), 3, m_tableFieldList->currentItem()->text());
    };
    addCommand(page, bar, QStringLiteral("Вставить таблицу"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), insertTable);
    addCommand(page, bar, QStringLiteral("Вставить поле"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), insertField);
    connect(m_tableList, &QListWidget::itemDoubleClicked, this, insertTable);
    connect(m_tableFieldList, &QListWidget::itemDoubleClicked, this, insertField);
    addCommand(page, bar, QStringLiteral("Строку вверх"), QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { MoveRowUp(m_tablesGrid); });
    addCommand(page, bar, QStringLiteral("Строку вниз"), QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { MoveRowDown(m_tablesGrid); });
    addCommand(page, bar, QStringLiteral("Очистить список таблиц"), {}, [this] { clearTables(); });
    m_tableAliasCommands << addCommand(page, bar, QStringLiteral("Установить алиас таблицам"), {}, [this] { setTableAliases(); });
    m_tableAliasCommands << addCommand(page, bar, QStringLiteral("Очистить алиасы у таблиц"), {}, [this] { clearTableAliases(); });
    return page;
}

QWidget* TTfrmMetaSourceColumn::buildSqlPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_sqlBar = new TQnCommandBar(page);
    layout->addWidget(m_sqlBar);
    m_sql = new QTextEdit(page);
    m_sql->setAcceptRichText(false);
    m_sql->setLineWrapMode(QTextEdit::NoWrap);
    layout->addWidget(m_sql, 1);
    TQnCommandBar* bar = m_sqlBar;
    addCommand(page, bar, QStringLiteral("Показать SQL Текст"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [this] { showSqlText(); });
    addCommand(page, bar, QStringLiteral("Собрать текст запроса"), QKeySequence(Qt::CTRL | Qt::Key_T), [this] { collectSql(); });
    addCommand(page, bar, QStringLiteral("Вставить переменную"), QKeySequence(Qt::CTRL | Qt::Key_I), [this] { insertVariable(); });
    addCommand(page, bar, QStringLiteral("Вставить тэг"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [this] { insertTag(); });
    // The prompt is pre-filled with the last search text, and the search always restarts at the
    // top.
    addCommand(page, bar, QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        QString text = m_searchText;
        if (uiService().inputQuery(QStringLiteral("Поиск"), QStringLiteral("Введите строку"), text))
            Search(text, true);
    });
    // Repeats only when a non-blank search text is kept.
    addCommand(page, bar, QStringLiteral("Продолжить поиск"), QKeySequence(Qt::Key_F3), [this] {
        if (!m_searchText.trimmed().isEmpty())
            Search(m_searchText, false);
    });
    addCommand(page, bar, QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] { m_sql->selectAll(); });
    addCommand(page, bar, QStringLiteral("Увеличить шрифт"), QKeySequence(Qt::CTRL | Qt::Key_Up), [this] {
        QFont f = m_sql->font();
        f.setPointSize(f.pointSize() + 2);
        m_sql->setFont(f);
    });
    // Shrinks in steps of 2 only while the size is above 8: 10 becomes 8 and then stops, while 9
    // becomes 7.
    addCommand(page, bar, QStringLiteral("Уменьшить шрифт"), QKeySequence(Qt::CTRL | Qt::Key_Down), [this] {
        QFont f = m_sql->font();
        if (f.pointSize() > 8) {
            f.setPointSize(f.pointSize() - 2);
            m_sql->setFont(f);
        }
    });
    return page;
}

QWidget* TTfrmMetaSourceColumn::buildFieldsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* bar = new TQnCommandBar(page);
    layout->addWidget(bar);
    auto* split = new QSplitter(page);
    m_fieldsGrid = makeGrid({QStringLiteral("Поле"), QStringLiteral("Метка"), QStringLiteral("Ширина"),
                             QStringLiteral("Порядок"), QStringLiteral("Свойства")},
                            {100, 100, 40, 40, 250}, split);
    m_keywords = new QListWidget(split);
    m_pageWidth = std::max(m_pageWidth, ShareGridSplitter(split, m_fieldsGrid));
    layout->addWidget(split, 1);
    // Keywords are added group by group, with a blank row and a blank help entry between groups.
    // The loop stops at the first keyword whose group exceeds 3. Example: groups 1,1,2,3,4 give
    // rows k1,k2,"",k3,"",k4.
    int group = 1;
    for (const TFieldSwitchKeyword& k : FieldSwitchKeywords()) {
        if (k.group > 3)
            break;
        if (k.group != group) {
            m_keywords->addItem(QString());
            m_help << QString();
            group = k.group;
        }
        m_keywords->addItem(k.keyword);
        m_help << k.help;
    }
    connect(m_keywords, &QListWidget::currentRowChanged, this, [this] { showKeywordHelp(); });
    m_keywords->installEventFilter(this);
    // Double-clicking a blank separator row adds nothing, because AddSwitch ignores an empty
    // keyword.
    connect(m_keywords, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { guardedCall([&] { AddSwitch(item->text()); }); });
    addCommand(page, bar, QStringLiteral("Показать поля таблицы"), QKeySequence(Qt::CTRL | Qt::Key_F3), [this] { showTableFields(); });
    addCommand(page, bar, QStringLiteral("Очистить список полей"), QKeySequence(Qt::CTRL | Qt::Key_F8), [this] { clearFields(); });
    addCommand(page, bar, QStringLiteral("Добавить колонку"), QKeySequence(Qt::Key_F3), [this] { AddRow(m_fieldsGrid); });
    addCommand(page, bar, QStringLiteral("Удалить колонку"), QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { DeleteRow(m_fieldsGrid); });
    addCommand(page, bar, QStringLiteral("Строку вверх"), QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { MoveRowUp(m_fieldsGrid); });
    addCommand(page, bar, QStringLiteral("Строку вниз"), QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { MoveRowDown(m_fieldsGrid); });
    addCommand(page, bar, QStringLiteral("Добавить переключатель"), QKeySequence(Qt::CTRL | Qt::Key_H), [this] {
        if (m_keywords->currentItem())
            AddSwitch(m_keywords->currentItem()->text());
    });
    addCommand(page, bar, QStringLiteral("Показать данные"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { showData(); });
    addCommand(page, bar, QStringLiteral("Попробовать открыть"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [this] { tryOpen(); });
    addCommand(page, bar, QStringLiteral("Окно редактирования"), QKeySequence(Qt::Key_F2), [this] { editWindow(); });
    return page;
}

QWidget* TTfrmMetaSourceColumn::buildScriptsPage()
{
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    for (int i = 0; i < int(std::size(kScriptInputs)); ++i) {
        auto* edit = new TQnComboEdit(page);
        edit->setEditType(TEditType::etComplex);
        // Capturing i by value gives each edit's chooser its own index into kScriptInputs.
        edit->setOnExecute([this, i] { chooseScript(i); });
        layout->addRow(QString::fromUtf8(kScriptInputs[i].first), edit);
        m_scripts << edit;
    }
    return page;
}

QWidget* TTfrmMetaSourceColumn::buildResultPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* bar = new TQnCommandBar(page);
    layout->addWidget(bar);
    m_resultGrid = new QTableView(page);
    // The model reads the working copy, and every reset refits the columns to the fields.
    m_resultModel = new DataSetModel(m_copy, m_resultGrid);
    m_resultGrid->setModel(m_resultModel);
    // The fields' widths, as a grid of the source shows them.
    connect(m_resultModel, &QAbstractItemModel::modelReset, m_resultGrid,
            [grid = m_resultGrid] { FitColumnsToFields(grid); });
    layout->addWidget(m_resultGrid, 1);
    addCommand(page, bar, QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_F2), [this] { recordCommand(0); });
    addCommand(page, bar, QStringLiteral("Добавить по образцу"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2),
               [this] { recordCommand(1); });
    addCommand(page, bar, QStringLiteral("Редактировать"), QKeySequence(Qt::Key_F2), [this] { recordCommand(2); });
    return page;
}

// ---- loading and saving ----

void TTfrmMetaSourceColumn::fillGrid(QTableWidget* grid, const QList<QStringList>& rows)
{
    // clearContents drops the old items. The grid always keeps at least one row, so an empty list
    // still leaves a row to type into.
    grid->clearContents();
    grid->setRowCount(std::max<int>(1, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            setCell(grid, r, c, rows[r][c]);
}

// Each row has exactly columnCount strings, so SaveForm's row[0]..row[4] indexing holds for the
// five-column grids.
QList<QStringList> TTfrmMetaSourceColumn::gridRows(QTableWidget* grid) const
{
    QList<QStringList> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->columnCount(); ++c)
            row << cellText(grid, r, c);
        rows << row;
    }
    return rows;
}

void TTfrmMetaSourceColumn::LoadForm()
{
    TQnMetaSource& s = *m_copy;
    m_name->setText(s.Caption());
    QList<QStringList> tables;
    for (const auto& t : s.Tables())
        tables << QStringList{t->DatabaseName, t->TableName, t->GetAlias(), t->IndexName, t->Relation};
    fillGrid(m_tablesGrid, tables);
    QList<QStringList> fields;
    for (const auto& f : s.Fields())
        fields << QStringList{f->FieldName, f->Caption, f->Width, f->Order, f->Switch};
    fillGrid(m_fieldsGrid, fields);
    m_sql->setPlainText(s.SQL().join(QLatin1Char('\n')));
    // dtClient and dtCustom map to buttons 3 and 4; the other technologies use their enum value as
    // the button index.
    const int technology = s.DataTechnology() == dtClient ? 3 : s.DataTechnology() == dtCustom ? 4 : int(s.DataTechnology());
    // Checking the button emits toggled, which also refills aliases. The explicit fillAliases and
    // then setEditText put the source's alias name last, over the refilled list.
    m_technologies[technology]->setChecked(true);
    fillAliases();
    m_alias->setEditText(s.DataBaseName());
    m_path->setText(s.Path());
    m_kinds[int(s.DataType())]->setChecked(true);
    m_filterTypes[int(s.DetailFilterType())]->setChecked(true);
    m_detailFrom->setText(s.DetailFieldNameFrom());
    m_detailTo->setText(s.DetailFieldNameTo());
    m_afterInsert->setCurrentIndex(int(s.GoAfterInsert()));
    m_refresh->setChecked(s.RefreshAfterPost());
    m_checkFilter->setChecked(s.CheckFilter());
    m_editing->setChecked(s.Editing());
    for (int i = 0; i < m_scripts.size(); ++i)
        m_scripts[i]->setText(s.ScriptName(kScriptInputs[i].second));
    // Technology runs before kind, because UpdateTechnologyControls may force the table kind, and
    // checking it then reaches UpdateKindControls.
    UpdateTechnologyControls();
    UpdateKindControls();
    const QSize editHint = m_editGroup->sizeHint();
    // Before the first layout the access group sits at 0, so 9 is used as the margin. Example:
    // edit group at 300 with a hint of 250 gives a width of at least 568.
    const int margin = m_accessGroup->geometry().left() > 0 ? m_accessGroup->geometry().left() : 9;
    resize(std::max(width(), m_editGroup->geometry().left() + editHint.width() + 2 * margin), height());
}

// Gives 0 when no button is checked.
int TTfrmMetaSourceColumn::technologyIndex() const
{
    for (int i = 0; i < m_technologies.size(); ++i)
        if (m_technologies[i]->isChecked())
            return i;
    return 0;
}

int TTfrmMetaSourceColumn::kindIndex() const
{
    for (int i = 0; i < m_kinds.size(); ++i)
        if (m_kinds[i]->isChecked())
            return i;
    return 0;
}

namespace {
TDataTechnology technologyOf(int index)
{
    // The index comes from technologyIndex, which only returns 0 to 4 for the five buttons, so it
    // stays within the array.
    static const TDataTechnology order[] = {dtBDE, dtADO, dtCDE, dtClient, dtCustom};
    return order[index];
}
} // namespace

void TTfrmMetaSourceColumn::SaveForm()
{
    TQnMetaSource& s = *m_copy;
    s.SetCaption(m_name->text());
    // Both lists are rebuilt from scratch. Field rows without a name and table rows without a
    // table name are dropped.
    s.Fields().FreeAll();
    for (const QStringList& row : gridRows(m_fieldsGrid))
        if (!row[0].isEmpty())
            s.Fields().AddField(row[0], row[1], row[2], row[3], row[4]);
    s.Tables().FreeAll();
    for (const QStringList& row : gridRows(m_tablesGrid))
        if (!row[1].isEmpty())
            s.Tables().AddTable(row[0], row[1], row[2], row[3], row[4]);
    QStringList sql = m_sql->toPlainText().split(QLatin1Char('\n'));
    // An empty editor splits into one empty string, which is stored as no SQL lines.
    if (sql == QStringList{QString()})
        sql.clear();
    s.SetSQL(sql);
    s.SetDataBaseName(m_alias->currentText());
    s.SetPath(m_path->text());
    s.SetDataTechnology(technologyOf(technologyIndex()));
    s.SetDataType(TDataType(kindIndex()));
    // With no filter type checked, the setter is not called and the copy keeps its earlier value.
    for (int i = 0; i < m_filterTypes.size(); ++i)
        if (m_filterTypes[i]->isChecked())
            s.SetDetailFilterType(TFilterType(i));
    s.SetDetailFieldNameFrom(m_detailFrom->text());
    s.SetDetailFieldNameTo(m_detailTo->text());
    s.SetRefreshAfterPost(m_refresh->isChecked());
    s.SetCheckFilter(m_checkFilter->isChecked());
    s.SetEditing(m_editing->isChecked());
    if (m_afterInsert->currentIndex() >= 0 && m_afterInsert->currentIndex() <= 2)
        s.SetGoAfterInsert(TQnGoAfterInsert(m_afterInsert->currentIndex()));
    for (int i = 0; i < m_scripts.size(); ++i)
        s.SetScriptName(kScriptInputs[i].second, m_scripts[i]->text());
}

// Collects every caption in column 1, blanks included. A negative result from FindDuplicateCaption
// means no duplicates. Otherwise the fields page opens with the first offending cell selected.
bool TTfrmMetaSourceColumn::ValidateCaptions()
{
    QStringList captions;
    for (int r = 0; r < m_fieldsGrid->rowCount(); ++r)
        captions << cellText(m_fieldsGrid, r, 1);
    const int row = FindDuplicateCaption(captions);
    if (row < 0)
        return true;
    uiService().showMessage(QStringLiteral("Найдены повторяющиеся подписи к полям: ") + captions[row]);
    m_pages->setCurrentIndex(3);
    m_fieldsGrid->setCurrentCell(row, 1);
    return false;
}

// Only OK validates and saves. A duplicate caption or an exception in SaveForm, which makes
// guardedCall return false, keeps the dialog open. Cancel closes without saving, and the copy
// keeps whatever commands saved into it earlier.
void TTfrmMetaSourceColumn::done(int result)
{
    if (result == mrOk) {
        if (!ValidateCaptions())
            return;
        if (!guardedCall([this] { SaveForm(); }))
            return;
        if (m_copy->OnSave())
            m_copy->OnSave()(this);
    }
    QDialog::done(result);
}

void TTfrmMetaSourceColumn::UpdateTechnologyControls()
{
    const TMetaSourceTechnologyState st =
        MetaSourceTechnologyState(technologyOf(technologyIndex()), m_alias->currentText());
    m_alias->setEnabled(st.alias);
    m_test->setEnabled(st.test);
    m_setup->setEnabled(st.setup);
    m_path->setEnabled(st.path);
    for (QAction* a : m_tableAliasCommands)
        a->setEnabled(st.tableAliasCommands);
    // Forcing the table kind checks its button, which emits toggled and updates the kind controls.
    if (st.forceTable)
        m_kinds[0]->setChecked(true);
    m_kinds[0]->setEnabled(st.kindTable);
    m_kinds[1]->setEnabled(st.kindQuery);
    m_kinds[2]->setEnabled(st.kindQueryTable);
}

void TTfrmMetaSourceColumn::UpdateKindControls()
{
    const TMetaSourceKindState st = MetaSourceKindState(TDataType(kindIndex()));
    // Disabled inputs get the Button colour as their background so they read as greyed; enabled
    // ones get the dialog's Base colour.
    auto colour = [this](QWidget* w, bool on) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, palette().color(on ? QPalette::Base : QPalette::Button));
        w->setPalette(p);
        w->setEnabled(on);
    };
    m_pages->widget(1)->setEnabled(st.tables);
    colour(m_tablesGrid, st.tables);
    colour(m_tableList, st.tables);
    colour(m_tableFieldList, st.tables);
    m_pages->widget(2)->setEnabled(st.sql);
    colour(m_sql, st.sql);
    m_refresh->setEnabled(st.refresh);
}

// ---- rows and switches ----

void TTfrmMetaSourceColumn::AddSwitch(const QString& keyword)
{
    // Needs a current row. The free function ::AddSwitch merges the keyword into the row's column
    // 4 text.
    const int row = m_fieldsGrid->currentRow();
    if (row < 0 || keyword.isEmpty())
        return;
    setCell(m_fieldsGrid, row, 4, ::AddSwitch(cellText(m_fieldsGrid, row, 4), keyword));
}

namespace {
// Swaps text cell by cell through setCell, so empty cells gain items as needed.
void swapRows(QTableWidget* grid, int a, int b)
{
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QString t = cellText(grid, a, c);
        setCell(grid, a, c, cellText(grid, b, c));
        setCell(grid, b, c, t);
    }
}
} // namespace

void TTfrmMetaSourceColumn::MoveRowUp(QTableWidget* grid)
{
    const int row = grid->currentRow();
    if (row <= 0)
        return;
    swapRows(grid, row, row - 1);
    // The current cell follows the moved row and keeps its column, or column 0 when none was set.
    grid->setCurrentCell(row - 1, std::max(0, grid->currentColumn()));
}

void TTfrmMetaSourceColumn::MoveRowDown(QTableWidget* grid)
{
    const int row = grid->currentRow();
    // Nothing happens on the last row or with no current row.
    if (row < 0 || row >= grid->rowCount() - 1)
        return;
    swapRows(grid, row, row + 1);
    grid->setCurrentCell(row + 1, std::max(0, grid->currentColumn()));
}

void TTfrmMetaSourceColumn::AddRow(QTableWidget* grid)
{
    grid->setRowCount(grid->rowCount() + 1);
}

void TTfrmMetaSourceColumn::DeleteRow(QTableWidget* grid)
{
    if (!uiService().confirmOk(QStringLiteral("Удалить строку?")))
        return;
    // The only remaining row is cleared rather than removed, so the grid keeps one row. Otherwise
    // the current row, or row 0 if none, is removed, and selection stays at the same index or
    // moves to the new last row. Example: with 3 rows, deleting row 2 selects row 1.
    if (grid->rowCount() <= 1) {
        grid->clearContents();
        grid->setRowCount(1);
        return;
    }
    const int row = std::max(0, grid->currentRow());
    grid->removeRow(row);
    grid->setCurrentCell(std::min(row, grid->rowCount() - 1), 0);
}

// ---- files ----

void TTfrmMetaSourceColumn::ExportSource()
{
    // Saving first makes the file hold the form's current state.
    SaveForm();
    UiFileRequest request;
    request.filter = kFileFilter;
    request.defaultExt = QStringLiteral("txt");
    request.fileName = QStringLiteral("MetaSource.txt");
    request.overwritePrompt = true;
    request.mustExist = false;
    if (uiService().saveFile(request))
        m_copy->SaveToFile(request.fileName, kSection);
}

void TTfrmMetaSourceColumn::ImportSource()
{
    UiFileRequest request;
    request.filter = kFileFilter;
    request.defaultExt = QStringLiteral("txt");
    request.fileName = QStringLiteral("MetaSource.txt");
    if (!uiService().openFile(request))
        return;
    // Loads without saving the form first, and LoadForm then rewrites every control, so unsaved
    // edits are replaced by the file's contents.
    m_copy->LoadFromFile(request.fileName, kSection);
    LoadForm();
}

// ---- lists and choices ----

QStringList TTfrmMetaSourceColumn::aliasNames() const
{
    // Technology decides where names come from: BDE uses the session's aliases, ADO and client use
    // connection templates marked "ADO" or "CDE", CDE uses the CDS session's database names, and
    // custom has none. A missing session gives an empty list.
    switch (technologyOf(technologyIndex())) {
    case dtBDE:
        return m_copy->BDESession() ? m_copy->BDESession()->aliasNames() : QStringList();
    case dtADO:
        return templateNames(*m_copy, QStringLiteral("ADO"));
    case dtCDE: {
        QStringList names;
        if (m_copy->CurrentCDSSession())
            m_copy->CurrentCDSSession()->GetDatabaseNames(&names);
        return names;
    }
    case dtClient:
        return templateNames(*m_copy, QStringLiteral("CDE"));
    case dtCustom:
        break;
    }
    return {};
}

void TTfrmMetaSourceColumn::fillAliases()
{
    const QString text = m_alias->currentText();
    // Blocking signals keeps clear and addItems from firing editTextChanged mid-refill. The typed
    // text is restored after the new items are added.
    m_alias->blockSignals(true);
    m_alias->clear();
    m_alias->addItems(aliasNames());
    m_alias->setEditText(text);
    m_alias->blockSignals(false);
}

void InstallMetaSourceEditor()
{
    // Each edit shows a new modal dialog on the stack for the given copy, parented to the active
    // window, and reports true only when it closes with OK.
    TQnMetaSource::SetEditorHook([](TQnMetaSource& copy) {
        TTfrmMetaSourceColumn form(&copy, QApplication::activeWindow());
        return form.exec() == mrOk;
    });
}
