/*
 * Shows a connection list as rows of an in-memory table behind a read-only grid, and turns the
 * list's operations into toolbar commands. The constructor builds the five-field TMemTable,
 * connects it through TDataSource and DataSetModel to the QTableView, and keeps the view's current
 * row and the model's current row in step. setList must come before LoadList, which refills the
 * table and rebuilds the commands. Each row command finds its connection by the alias in the
 * current row and makes it current on the list, then updates only that row once the list's
 * operation reports success. InstallConnectionForms plugs this dialog and the single-connection
 * editor into the list's editor hooks.
 */
#include "data/ui/connections_form.h"

#include "data/connection_list.h"
#include "data/sql_dictionary.h"
#include "data/ui/connection_editor.h"
#include "foundation/ini_file.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/container.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/ui/stack_layout.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_session.h"
#include "platform/ui/ui_service.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A function-local static shared by every instance, so programs set through SetAdminPrograms stay
// for later dialogs; it is built on first use instead of during static initialisation.
TQnAdminPrograms& adminPrograms()
{
    static TQnAdminPrograms programs;
    return programs;
}

// These names are both the field names and the keys that writeRow, currentConnection and
// toggleActive look fields up by.
const QString kActiveField = QStringLiteral("Подключать");
const QString kAliasField = QStringLiteral("Алиас");
const QString kKindField = QStringLiteral("Тип");
const QString kLoginField = QStringLiteral("Логин");
const QString kAuthField = QStringLiteral("Авторизация");

} // namespace

TfrmConnections::TfrmConnections(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Подключения"));
    m_table = new TMemTable(this);
    m_table->fieldDefs().add(kActiveField, TFieldType::ftBoolean);
    m_table->fieldDefs().add(kAliasField, TFieldType::ftString, 255);
    m_table->fieldDefs().add(kKindField, TFieldType::ftString, 20);
    m_table->fieldDefs().add(kLoginField, TFieldType::ftString, 255);
    m_table->fieldDefs().add(kAuthField, TFieldType::ftString, 255);
    // All fields are defined before the data set is created, so the fieldByName call below finds
    // the boolean field.
    m_table->createDataSet();
    // The boolean column shows Да for true and Нет for false.
    m_table->fieldByName(kActiveField)->setDisplayValues(QStringLiteral("Да;Нет"));
    m_source = new TDataSource(this);
    m_source->setDataSet(m_table);

    m_container = new TQnContainer(this);
    m_container->setShowCaptions(false);
    m_grid = new QTableView(m_container);
    m_model = new DataSetModel(m_source, m_grid);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are never edited in the grid; every change goes through a list command and is written
    // back by writeRow.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_container->clientLayout()->addWidget(m_grid);
    // The click position is in viewport coordinates and is mapped to the screen before the
    // container's popup menu opens there.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        m_container->popupMenu()->popup(m_grid->viewport()->mapToGlobal(pos));
    });
    // A double click runs the container's default procedure; formCommands gives the DEFAULT mark
    // to the edit command.
    connect(m_grid, &QTableView::doubleClicked, this, [this] { m_container->runDefaultProcedure(m_grid); });
    // A row picked in the view moves the model's current record; the inequality check stops this
    // handler and the one below from re-triggering each other.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid() && m_model->currentRow() != index.row())
                    m_model->setCurrentRow(index.row());
            });
    // Moves that come from the model, such as an append or a delete, select the row in the view.
    // The current column is kept, or column 0 when none is set: a column of -1 becomes 0 through
    // qMax.
    connect(m_model, &DataSetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && m_grid->currentIndex().row() != row)
            m_grid->setCurrentIndex(m_model->index(row, qMax(0, m_grid->currentIndex().column())));
    });

    m_panel = new TQnComPanel(this);
    // The container is passed as the stretching widget, so it takes the spare height and the
    // command panel sits below it.
    stackEdgeToEdge(this, {m_container, m_panel}, m_container);
    resize(640, 360);
}

TfrmConnections::~TfrmConnections() = default;

void TfrmConnections::SetAdminPrograms(const TQnAdminPrograms& programs)
{
    adminPrograms() = programs;
}

const TQnAdminPrograms& TfrmConnections::AdminPrograms()
{
    return adminPrograms();
}

// Fills the current record from a descriptor. Callers put the table into append or edit state
// before the call and post after it.
void TfrmConnections::writeRow(const TQnConnectionDescriptor& d)
{
    m_table->fieldByName(kActiveField)->setAsBoolean(d.active());
    m_table->fieldByName(kAliasField)->setAsString(d.alias());
    m_table->fieldByName(kKindField)->setAsString(d.kind());
    // Authorization type 1 logs in with the list's user.
    const QString login = d.authorizationType() == 1 && m_list ? m_list->Login() : d.login();
    m_table->fieldByName(kLoginField)->setAsString(login);
    m_table->fieldByName(kAuthField)->setAsString(d.GetAuthTypeText());
}

void TfrmConnections::appendRow(const TQnConnectionDescriptor& d)
{
    m_table->append();
    writeRow(d);
    m_table->post();
}

// Throws before the table is touched when no list is set.
void TfrmConnections::LoadList()
{
    if (!m_list)
        throw EQnError(QStringLiteral("Список подключений не инициализирован"));
    // Controls are disabled while the table refills, so the grid is not redrawn for each row. The
    // catch turns them back on before rethrowing, so a failed load does not leave the grid frozen.
    m_table->disableControls();
    try {
        m_table->emptyDataSet();
        for (int i = 0; i < m_list->GetConnectionCount(); ++i)
            appendRow(*m_list->GetConnection(i));
        // Leaves the first record current, or none when the list is empty.
        m_table->first();
    } catch (...) {
        m_table->enableControls();
        throw;
    }
    m_table->enableControls();
    // Buttons are cleared and rebuilt on every load, so calling LoadList again does not add
    // duplicate commands.
    m_container->clearButtons();
    formCommands();
    m_container->prepare();
    // A command without a picture shows its caption in full.
    for (QToolButton* button : m_container->toolBar()->findChildren<QToolButton*>()) {
        if (button->property("tag").isValid() && button->icon().isNull()) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // The width is the caption's pixel width plus a 12-pixel margin; for example, a
            // 90-pixel caption gives a 102-pixel button.
            button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 12);
        }
    }
    // Selects the first cell so that the row commands have a current row at once.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
}

void TfrmConnections::formCommands()
{
    // run turns a member-function pointer into a container handler. The handler ignores its
    // QObject argument and calls the member on this through guardedCall.
    auto run = [this](void (TfrmConnections::*command)()) {
        return [this, command](QObject*) { guardedCall([this, command] { (this->*command)(); }); };
    };
    TQnContainer& c = *m_container;
    // Each command is described by one '|'-separated text whose second field is the caption; the
    // first field holds a shortcut where one is set.
    c.addButton(QStringLiteral("              | Подключать | YES_NO | |"), run(&TfrmConnections::toggleActive));
    c.addButtonLine();
    c.addButton(QStringLiteral(" Ctrl+F2      | Добавить                 | GRID_ADD        |            |"),
                run(&TfrmConnections::addConnection));
    c.addButton(QStringLiteral("Ctrl+F5       | Добавить по образцу   | GRID_ADDMAKET  |      |"),
                run(&TfrmConnections::addConnectionBySample));
    c.addButton(QStringLiteral(" F2           | Редактировать            | GRID_EDIT       | DEFAULT    |"),
                run(&TfrmConnections::editConnection));
    c.addButton(QStringLiteral(" Del          | Удалить                  | GRID_DELETE     |            |"),
                run(&TfrmConnections::deleteConnection));
    c.addButtonLine();
    c.addButton(QStringLiteral("          | Скрипт на старт приложения | SCRIPT_START | |"),
                run(&TfrmConnections::editStartScript));
    c.addButton(QStringLiteral("          | Скрипт на завершение приложения | SCRIPT_FINISH | |"),
                run(&TfrmConnections::editFinishScript));
    c.addButtonLine();
    c.addButton(QStringLiteral("              | Скрипт на подключение | SCRIPT_AFTER | |"),
                run(&TfrmConnections::editScriptBegin));
    c.addButton(QStringLiteral("              | Скрипт на отключение  | SCRIPT_BEFORE | |"),
                run(&TfrmConnections::editScriptEnd));
    c.addButton(QStringLiteral("              | Словарь | SQL_DICT | |"), run(&TfrmConnections::editDictionary));
    c.addButton(QStringLiteral("              | Параметры подключения | OK | |"),
                run(&TfrmConnections::editConnectionParams));
    c.addButtonLine();
    c.addButton(QStringLiteral("              | BDE Admin | BDEADMIN | |"), run(&TfrmConnections::runAliasAdmin));
    c.addButton(QStringLiteral("              | Database Explorer | DBEXPLORER | |"),
                run(&TfrmConnections::runDatabaseExplorer));
    c.addButton(QStringLiteral("              | ODBC Администратор | ODBCADMIN | |"),
                run(&TfrmConnections::runOdbcAdmin));
    c.addButtonLine();
    c.addButton(QStringLiteral("Ctrl+B        | Проверить подключение | TRY_CONNECT    |      |"),
                run(&TfrmConnections::testConnection));
}

// Returns null when there is no list, the table is inactive or the table has no rows. Otherwise it
// returns whatever FindConnection gives for the alias text, so the alias column must stay equal to
// the descriptor's alias.
TQnConnectionDescriptor* TfrmConnections::currentConnection() const
{
    if (!m_list || !m_table->active() || m_table->isEmpty())
        return nullptr;
    return m_list->FindConnection(m_table->fieldByName(kAliasField)->asString());
}

bool TfrmConnections::selectCurrent()
{
    TQnConnectionDescriptor* d = currentConnection();
    if (!d)
        return false;
    // Every row command depends on this step, because the list operations act on CurrentConnection
    // rather than on a descriptor passed in.
    m_list->SelectConnection(d->alias());
    return true;
}

// Flips the flag on the descriptor first, then copies the new value into the grid row.
void TfrmConnections::toggleActive()
{
    if (!selectCurrent())
        return;
    TQnConnectionDescriptor* d = m_list->CurrentConnection();
    d->setActive(!d->active());
    m_table->edit();
    m_table->fieldByName(kActiveField)->setAsBoolean(d->active());
    m_table->post();
}

void TfrmConnections::addConnection()
{
    if (!m_list)
        return;
    // Only a descriptor that the list hands back is appended; a null result leaves the grid
    // unchanged.
    if (TQnConnectionDescriptor* d = m_list->AddConnection())
        appendRow(*d);
}

void TfrmConnections::addConnectionBySample()
{
    // The sample is the current row's connection, so this command needs a row, unlike
    // addConnection.
    if (!selectCurrent())
        return;
    if (TQnConnectionDescriptor* d = m_list->AddConnectionBySample())
        appendRow(*d);
}

void TfrmConnections::editConnection()
{
    if (!selectCurrent())
        return;
    // A false result leaves the row unchanged. On success the whole row is rewritten, including
    // any change to the alias that later lookups depend on.
    if (!m_list->EditConnection())
        return;
    m_table->edit();
    writeRow(*m_list->CurrentConnection());
    m_table->post();
}

void TfrmConnections::deleteConnection()
{
    if (!selectCurrent())
        return;
    // The grid row is deleted only when the list reports that the connection was removed, which
    // keeps rows and list in step.
    if (m_list->DeleteConnection())
        m_table->deleteRecord();
}

void TfrmConnections::editStartScript()
{
    if (selectCurrent())
        m_list->EditStartScript();
}

void TfrmConnections::editFinishScript()
{
    if (selectCurrent())
        m_list->EditFinishScript();
}

void TfrmConnections::editScriptBegin()
{
    if (selectCurrent())
        m_list->EditScriptBegin();
}

void TfrmConnections::editScriptEnd()
{
    if (selectCurrent())
        m_list->EditScriptEnd();
}

void TfrmConnections::editDictionary()
{
    // The dictionary is reached through the descriptor itself, not through a list operation.
    if (selectCurrent())
        m_list->CurrentConnection()->dictionary().Edit();
}

void TfrmConnections::editConnectionParams()
{
    if (selectCurrent())
        m_list->EditConnectionParams();
}

void TfrmConnections::runAliasAdmin()
{
    if (!selectCurrent())
        return;
    TAliasRegistry& registry = m_list->BDESession()->aliases();
    // An empty alias-file name is treated the same as a missing engine and shows the same message.
    if (!m_list->BDEAvailable() || registry.fileName().isEmpty()) {
        uiService().showMessage(QStringLiteral("BDE не установлен"));
        return;
    }
    // The file is edited as stored: its values carry no text tags.
    TQnIniFile ini(registry.fileName());
    ini.setEncode(false);
    // When Edit returns false, the file is neither rewritten nor reloaded.
    if (!ini.Edit())
        return;
    // The edited values go to disk first, and the registry then rereads the same file.
    ini.UpdateFile();
    registry.load();
}

// An empty path and a failed detached start both show the failure message. The program gets no
// arguments and is not waited for.
void TfrmConnections::startProgram(const QString& program, const QString& failure)
{
    if (program.isEmpty() || !QProcess::startDetached(program, {}))
        uiService().showMessage(failure);
}

void TfrmConnections::runDatabaseExplorer()
{
    // This command needs a current row, even though the started program is given nothing from it.
    if (selectCurrent())
        startProgram(adminPrograms().databaseExplorer, QStringLiteral("DB Explorer не установлен"));
}

void TfrmConnections::runOdbcAdmin()
{
    if (selectCurrent())
        startProgram(adminPrograms().odbcAdministrator, QStringLiteral("ODBC администратор не установлен"));
}

void TfrmConnections::testConnection()
{
    if (selectCurrent())
        m_list->TestCurrentConnection();
}

// Reads the current editor set, replaces two hooks and writes the set back, so any other hooks
// already set stay in place.
void InstallConnectionForms()
{
    TQnConnectionEditors editors = TQnConnectionList::Editors();
    editors.editConnection = [](TQnConnectionList& list, TQnConnectionDescriptor& working,
                                const QString& loadedAlias) {
        // The editor works on its own descriptor. working is overwritten through CopyTo only when
        // the dialog returns mrOk, so cancelling leaves it unchanged.
        TfrmConnectionEditor form(&list, QApplication::activeWindow());
        form.LoadDescriptor(working, loadedAlias);
        if (form.exec() != mrOk)
            return false;
        form.workingDescriptor().CopyTo(working);
        return true;
    };
    editors.editList = [](TQnConnectionList& copy) {
        // The dialog edits the copy that the list passes in, and the hook's result, exec equal to
        // mrOk, tells whether that copy is accepted. LoadList may throw out of the hook before the
        // dialog is shown.
        TfrmConnections form(QApplication::activeWindow());
        form.setList(&copy);
        form.LoadList();
        return form.exec() == mrOk;
    };
    TQnConnectionList::SetEditors(std::move(editors));
}
