/*
 * Edits the sections of an ini file through a dialog. A one-column in-memory grid lists the
 * section names, a toolbar and keys act on the current row, and a second tab lists that section's
 * keys and values. Each action changes the file through IniSections first and then brings the grid
 * along, either by editing or appending a row or by refilling it with fillGrid. Toolbar actions,
 * Enter on the grid and the tab switch all run their work through guardedCall.
 */
#include "foundation/ui/ini_file_manager.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ini_file.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/ui/stack_layout.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/ui_service.h"
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace IniSections {

void read(const TQnIniFile& ini, const QString& section, QStringList& keys, QStringList& values)
{
    // values is filled in the order of keys, so index i pairs a key with its value.
    keys = ini.ReadSection(section);
    values.clear();
    for (const QString& key : keys)
        values << ini.ReadString(section, key, QString());
}

void rename(TQnIniFile& ini, const QString& oldName, const QString& newName)
{
    QStringList keys;
    QStringList values;
    read(ini, oldName, keys, values);
    // Keys and values are read before the erase; e.g. renaming A, which holds x and y, to B erases
    // A and then writes B.x and B.y.
    ini.EraseSection(oldName);
    for (int i = 0; i < keys.size(); ++i)
        ini.WriteString(newName, keys[i], values[i]);
}

void add(TQnIniFile& ini, const QString& name)
{
    // The section comes into being through a key written to it; "DUMMY" is that key.
    ini.WriteString(name, QStringLiteral("DUMMY"), QString());
}

void addBySample(TQnIniFile& ini, const QString& sample, const QString& name)
{
    QStringList keys;
    QStringList values;
    read(ini, sample, keys, values);
    for (int i = 0; i < keys.size(); ++i)
        ini.WriteString(name, keys[i], values[i]);
}

} // namespace IniSections

TfrmQnIniFileManager::TfrmQnIniFileManager(TQnIniFile* ini, QWidget* parent)
    : QDialog(parent)
    , m_ini(ini)
{
    setWindowTitle(QStringLiteral("Управление файлом"));
    resize(650, 400);
    m_pages = new QTabWidget(this);

    auto* sectionsPage = new QWidget;
    m_toolBar = new QToolBar(sectionsPage);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_grid = new TQnCoolDBGrid(sectionsPage);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->addColumn(QStringLiteral("NAME"), QStringLiteral("CAPTION"), 40, QString(), 0);
    m_grid->open();
    m_grid->installEventFilter(this);
    stackEdgeToEdge(sectionsPage, {m_toolBar, m_grid}, m_grid);
    m_pages->addTab(sectionsPage, QStringLiteral("Секции"));

    m_values = new QTableWidget(0, 2);
    m_values->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("Значение")});
    m_values->horizontalHeader()->setStretchLastSection(true);
    m_values->verticalHeader()->hide();
    m_pages->addTab(m_values, QStringLiteral("Содержимое секции"));

    // A shortcut, when given, works anywhere in the dialog's window, not only on the toolbar.
    auto add = [this](const QString& text, const QKeySequence& key, void (TfrmQnIniFileManager::*slot)()) {
        QAction* action = m_toolBar->addAction(text);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        connect(action, &QAction::triggered, this,
                [this, slot] { guardedCall([this, slot] { (this->*slot)(); }); });
    };
    add(QStringLiteral("Изменить"), QKeySequence(), &TfrmQnIniFileManager::renameSection);
    add(QStringLiteral("Добавить строку"), QKeySequence(Qt::SHIFT | Qt::Key_F2), &TfrmQnIniFileManager::addSection);
    add(QStringLiteral("Добавить по образцу"), QKeySequence(), &TfrmQnIniFileManager::addSectionBySample);
    add(QStringLiteral("Удалить строку"), QKeySequence(Qt::Key_F8), &TfrmQnIniFileManager::deleteSection);

    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        // Page 1 is the section content; it is read again on each switch so that it follows the
        // grid's current row.
        if (page == 1)
            guardedCall([this] { showSectionContent(); });
    });

    m_panel = new TQnComPanel(this);
    stackEdgeToEdge(this, {m_pages, m_panel}, m_pages);
    fillGrid();
}

void TfrmQnIniFileManager::fillGrid()
{
    TMemTable* table = m_grid->dataSet();
    table->disableControls();
    // The table is emptied first, so the grid matches the file after a delete.
    m_grid->deleteAll();
    if (m_ini)
        for (const QString& section : m_ini->ReadSections()) {
            table->append();
            table->field(0)->setAsString(section);
            table->post();
        }
    // The cursor starts on the first section; no sections leave an empty table.
    table->first();
    table->enableControls();
}

QString TfrmQnIniFileManager::currentSection() const
{
    TMemTable* table = m_grid->dataSet();
    if (!table->active() || table->isEmpty())
        return QString();
    return table->field(0)->asString();
}

void TfrmQnIniFileManager::selectSection(int row)
{
    TMemTable* table = m_grid->dataSet();
    // row is zero-based and setRecNo one-based: row 0 is record 1. An out-of-range row leaves the
    // record unchanged, yet the view's current index still follows the model's current row.
    if (row >= 0 && row < table->recordCount())
        table->setRecNo(row + 1);
    const int current = m_grid->dataModel()->currentRow();
    if (current >= 0)
        m_grid->setCurrentIndex(m_grid->model()->index(current, 0));
}

void TfrmQnIniFileManager::renameSection()
{
    const QString old = currentSection();
    // Stops when the table has no rows to rename.
    if (old.isEmpty() && m_grid->dataSet()->isEmpty())
        return;
    QString name = old;
    // The query starts with the old name; cancelling changes neither the file nor the grid.
    if (!uiService().inputQuery(QStringLiteral("Изменеие секции"), QStringLiteral("Введите название"), name))
        return;
    IniSections::rename(*m_ini, old, name);
    TMemTable* table = m_grid->dataSet();
    table->edit();
    // The row is edited in place rather than refilled, so the cursor stays on the renamed section.
    table->field(0)->setAsString(name);
    table->post();
}

void TfrmQnIniFileManager::addSection()
{
    QString name;
    if (!uiService().inputQuery(QStringLiteral("Добавление секции"), QStringLiteral("Введите название"), name))
        return;
    IniSections::add(*m_ini, name);
    TMemTable* table = m_grid->dataSet();
    table->append();
    table->field(0)->setAsString(name);
    table->post();
}

void TfrmQnIniFileManager::addSectionBySample()
{
    // The sample is the section under the cursor when the action starts.
    const QString sample = currentSection();
    QString name;
    if (!uiService().inputQuery(QStringLiteral("Добавление секции по образцу"), QStringLiteral("Введите название"),
                                name))
        return;
    IniSections::addBySample(*m_ini, sample, name);
    TMemTable* table = m_grid->dataSet();
    table->append();
    table->field(0)->setAsString(name);
    table->post();
}

void TfrmQnIniFileManager::deleteSection()
{
    TMemTable* table = m_grid->dataSet();
    if (table->isEmpty())
        return;
    const QString name = currentSection();
    // Declining leaves the file and the grid untouched.
    if (!uiService().confirmOk(QStringLiteral("Удалить %1").arg(name)))
        return;
    m_ini->EraseSection(name);
    // A refill rebuilds the grid from the file and puts the cursor back on the first section.
    fillGrid();
}

void TfrmQnIniFileManager::showSectionContent()
{
    IniSections::read(*m_ini, currentSection(), m_keys, m_keyValues);
    // Setting the row count first drops rows left over from a longer section shown before.
    m_values->setRowCount(int(m_keys.size()));
    for (int i = 0; i < m_keys.size(); ++i) {
        m_values->setItem(i, 0, new QTableWidgetItem(m_keys[i]));
        m_values->setItem(i, 1, new QTableWidgetItem(m_keyValues[i]));
    }
}

bool TfrmQnIniFileManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Return or Enter renames and is consumed; with a modifier, the key reaches
        // the grid.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            guardedCall([this] { renameSection(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmQnIniFileManager::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each showing opens on the sections page; the content page is read only when the user
    // switches to it.
    m_pages->setCurrentIndex(0);
}
