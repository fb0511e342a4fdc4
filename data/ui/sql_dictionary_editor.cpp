/*
 * Edits a SQL dictionary in a four-column grid. setDictionary copies the given dictionary into the
 * form's own m_dictionary, and LoadGrid defines the columns and fills the rows. Commands that act
 * on the dictionary itself (filling in defaults, import) first call StoreGrid to move the grid
 * rows into m_dictionary, then act, then call FillGrid to show the result. done stores the grid on
 * every close except a rejection or mrCancel. InstallSqlDictionaryEditor registers hooks so that
 * the dictionary's edit and section choice run through this form and a strings dialog.
 */
#include "data/ui/sql_dictionary_editor.h"

#include "foundation/ini_file.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/ui/stack_layout.h"
#include "foundation/ui/strings_dialog.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/ui_service.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// These are the field names in grid column order. FillGrid and StoreGrid address fields by index 0
// to 3, so this order must match the order of the addColumn calls.
const char* const kColumns[] = {"ITEM_NAME", "ITEM_GROUP", "ITEM_VALUE", "ITEM_REMARK"};

} // namespace

TfrmQnSQLDictionary::TfrmQnSQLDictionary(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройка словаря"));
    resize(720, 420);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_grid = new TQnCoolDBGrid(this);
    m_menu = new QMenu(this);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request position is mapped from the grid viewport's coordinates to the screen, so the
    // menu opens at the click.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_grid->viewport()->mapToGlobal(pos)); });

    // Each command becomes one QAction shared by the dialog, the tool bar and the popup menu, so
    // its caption, shortcut and handler are defined once. command() later finds the action by this
    // caption.
    auto add = [this](const QString& caption, const QKeySequence& key, void (TfrmQnSQLDictionary::*slot)()) {
        auto* action = new QAction(caption, this);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            // The window context makes the shortcut work wherever the focus is inside the dialog,
            // including the grid.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        // The handler runs inside guardedCall, so each command goes through the same guard whether
        // it comes from the tool bar, the menu or a shortcut.
        connect(action, &QAction::triggered, this, [this, slot] { guardedCall([this, slot] { (this->*slot)(); }); });
        // Adding the action to the dialog itself activates its shortcut and lets command() find it
        // through actions().
        addAction(action);
        m_toolBar->addAction(action);
        m_menu->addAction(action);
    };
    add(QStringLiteral("Добавить строку"), QKeySequence(Qt::SHIFT | Qt::Key_F2), &TfrmQnSQLDictionary::addLine);
    add(QStringLiteral("Удалить строку"), QKeySequence(Qt::Key_F8), &TfrmQnSQLDictionary::deleteLine);
    add(QStringLiteral("Удалить все"), QKeySequence(Qt::SHIFT | Qt::Key_F8), &TfrmQnSQLDictionary::deleteAll);
    // An empty key sequence skips setShortcut, so this command and the manager command have no
    // shortcut.
    add(QStringLiteral("Заполнить словарь"), QKeySequence(), &TfrmQnSQLDictionary::fillDefaults);
    add(QStringLiteral("Строку вверх"), QKeySequence(Qt::CTRL | Qt::Key_Up), &TfrmQnSQLDictionary::moveUp);
    add(QStringLiteral("Строку вниз"), QKeySequence(Qt::CTRL | Qt::Key_Down), &TfrmQnSQLDictionary::moveDown);
    add(QStringLiteral("Импорт из стандартных"), QKeySequence(Qt::CTRL | Qt::Key_I), &TfrmQnSQLDictionary::importFromReady);
    add(QStringLiteral("Экспорт в стандартные"), QKeySequence(Qt::CTRL | Qt::Key_E), &TfrmQnSQLDictionary::exportToReady);
    add(QStringLiteral("Управление словарями"), QKeySequence(), &TfrmQnSQLDictionary::manageDictionaries);

    m_panel = new TQnComPanel(this);
    stackEdgeToEdge(this, {m_toolBar, m_grid, m_panel}, m_grid);
}

TfrmQnSQLDictionary::~TfrmQnSQLDictionary() = default;

QAction* TfrmQnSQLDictionary::command(const QString& caption) const
{
    for (QAction* a : actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TfrmQnSQLDictionary::setDictionary(const TQnSQLDictionary& source)
{
    source.CopyTo(m_dictionary);
    LoadGrid();
}

void TfrmQnSQLDictionary::LoadGrid()
{
    m_grid->clearColumns();
    m_grid->addColumn(QString::fromLatin1(kColumns[0]), QStringLiteral("Название"), 20, QString(), 0);
    m_grid->addColumn(QString::fromLatin1(kColumns[1]), QStringLiteral("Группа"), 10, QStringLiteral("SQL;MODE;"), 0);
    m_grid->addColumn(QString::fromLatin1(kColumns[2]), QStringLiteral("Значение"), 18, QString(), 0);
    m_grid->addColumn(QString::fromLatin1(kColumns[3]), QStringLiteral("Примечания"), 50, QString(), 0);
    m_grid->open();
    FillGrid();
}

void TfrmQnSQLDictionary::FillGrid()
{
    TMemTable* table = m_grid->dataSet();
    table->checkBrowseMode();
    // The current term's name is remembered so the cursor can return to that term after the
    // rebuild; an empty table has nothing to return to.
    const QString current = table->isEmpty() ? QString() : table->fieldByName(QString::fromLatin1(kColumns[0]))->asString();
    table->disableControls();
    m_grid->deleteAll();
    for (const TQnSQLDictItem& item : m_dictionary.Items()) {
        table->append();
        table->field(0)->setAsString(item.name);
        table->field(1)->setAsString(item.group);
        table->field(2)->setAsString(item.value);
        table->field(3)->setAsString(item.remark);
        table->post();
    }
    // The cursor goes to the first row, then to the remembered name if there was one.
    table->first();
    if (!current.isEmpty())
        table->locate(QString::fromLatin1(kColumns[0]), current);
    table->enableControls();
}

void TfrmQnSQLDictionary::StoreGrid()
{
    TMemTable* table = m_grid->dataSet();
    // An inactive data set, meaning the grid is not yet loaded, leaves m_dictionary unchanged.
    if (!table->active())
        return;
    table->checkBrowseMode();
    // The record number is remembered so the cursor can return after the scan leaves it at the
    // end. For example, if current is 3, the cursor goes back to the third row; a value of 0 or
    // less skips the return.
    const int current = table->recNo();
    table->disableControls();
    TQnSQLDictItems items;
    table->first();
    while (!table->eof()) {
        // Items are built into a fresh list and moved in as a whole, so rows deleted in the grid
        // disappear from the dictionary and the items follow the grid order.
        AddDictItem(items, table->field(0)->asString(), table->field(1)->asString(),
                    table->field(2)->asString(), table->field(3)->asString());
        table->next();
    }
    m_dictionary.Items() = std::move(items);
    if (current > 0)
        table->setRecNo(current);
    table->enableControls();
}

void TfrmQnSQLDictionary::addLine()
{
    m_grid->addLine();
}

void TfrmQnSQLDictionary::deleteLine()
{
    // With an empty table, the question is not asked at all.
    if (m_grid->dataSet()->isEmpty() || !uiService().confirmOk(QStringLiteral("Удалить строку?")))
        return;
    m_grid->deleteLine();
}

void TfrmQnSQLDictionary::deleteAll()
{
    if (!uiService().confirmOk(QStringLiteral("Удалить все строки?")))
        return;
    m_grid->deleteAll();
}

void TfrmQnSQLDictionary::fillDefaults()
{
    if (!uiService().confirmOk(QStringLiteral("Заполнить словарь?")))
        return;
    // Storing first keeps the edits made in the grid, because FillGrid rebuilds the rows from
    // m_dictionary after the defaults are added.
    StoreGrid();
    m_dictionary.AddDefaultTerms();
    FillGrid();
}

void TfrmQnSQLDictionary::moveUp()
{
    m_grid->moveLineUp();
}

void TfrmQnSQLDictionary::moveDown()
{
    m_grid->moveLineDown();
}

bool TfrmQnSQLDictionary::readyFileExists() const
{
    const QString name = m_dictionary.ReadyDictFileName();
    // An empty name counts as missing, and so does a path that is not a regular file.
    return !name.isEmpty() && QFileInfo(name).isFile();
}

void TfrmQnSQLDictionary::readyFileMissing() const
{
    // The message ends with the file name, which is empty when none is set.
    uiService().showMessage(QStringLiteral("Не найден файл с предустановленными словарями  ")
                            + m_dictionary.ReadyDictFileName());
}

void TfrmQnSQLDictionary::importFromReady()
{
    if (!readyFileExists()) {
        readyFileMissing();
        return;
    }
    // The grid is stored first, for the same reason as when filling in defaults, so the imported
    // terms join the current edits.
    StoreGrid();
    m_dictionary.ImportFromFile(m_dictionary.ReadyDictFileName());
    FillGrid();
}

void TfrmQnSQLDictionary::exportToReady()
{
    // The question comes before the file check, so a missing file is reported only after the user
    // confirms.
    if (!uiService().confirmOk(QStringLiteral("Вы уверены, что хотите заменить словарь?")))
        return;
    if (!readyFileExists()) {
        readyFileMissing();
        return;
    }
    StoreGrid();
    m_dictionary.ExportToFile(m_dictionary.ReadyDictFileName());
}

void TfrmQnSQLDictionary::manageDictionaries()
{
    // Without a file name nothing the manager shows could be kept.
    if (m_dictionary.ReadyDictFileName().isEmpty()) {
        readyFileMissing();
        return;
    }
    TQnIniFile ini(m_dictionary.ReadyDictFileName());
    // The file is edited through TQnIniFile's own Edit; the grid is neither stored nor refilled
    // around it.
    ini.Edit();
}

void TfrmQnSQLDictionary::done(int result)
{
    // Every close except a rejection or mrCancel stores the grid. If guardedCall returns false for
    // that store, the dialog stays open.
    if (result != QDialog::Rejected && result != mrCancel) {
        if (!guardedCall([this] { StoreGrid(); }))
            return;
    }
    QDialog::done(result);
}

void InstallSqlDictionaryEditor()
{
    // The form works on its own dictionary. Only on mrOk is its result copied back into the
    // dictionary given to the hook, and the hook returns whether that happened.
    TQnSQLDictionary::SetEditHook([](TQnSQLDictionary& copy) {
        TfrmQnSQLDictionary form(QApplication::activeWindow());
        form.setDictionary(copy);
        if (form.exec() != mrOk)
            return false;
        form.dictionary().CopyTo(copy);
        return true;
    });
    // The names and the index are passed on by reference to the strings dialog, whose result
    // becomes the hook's result.
    TQnSQLDictionary::SetChooseHook([](QStringList& names, int& index, const QString& caption) {
        TQnStringsDialog dialog(QApplication::activeWindow());
        return dialog.execute(index, names, caption);
    });
}
