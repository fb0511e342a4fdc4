/*
 * Edits an environment's variables and actions on two tabs, each a TQnCoolDBGrid over an in-memory
 * table with its own command bar. setEnvironment loads the grids, which then hold the working
 * state; StoreGrids writes them back in full, clearing and re-adding every variable and action.
 * The variable grid's action column offers the action names as choices, and those choices are
 * rebuilt when the variables tab is shown again after the actions changed. The read and run
 * commands store the grids, act on the environment, then reload, and accepting the dialog stores
 * before it closes.
 */
#include "data/ui/environment_editor.h"

#include "foundation/strings_list_logic.h"
#include "foundation/system_utils.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/ui/stack_layout.h"
#include "foundation/ui/strings_dialog.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/ui_service.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include "foundation/ui/command_bar.h"
#include <QVBoxLayout>

namespace {

// The output a variable takes and an action gives when none is named.
const QString kDefaultOutput = QStringLiteral("VALUE");

// Widens each shown column whose rows hold a longer text than it shows, up
// to maxWidth pixels; never narrows one.
void widenColumnsToValues(QTableView* grid, int maxWidth)
{
    QHeaderView* header = grid->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        // Public only through the base class.
        const int needed = qMin(static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(column), maxWidth);
        // For example, with maxWidth 410, a 60-pixel column whose longest value needs 140 pixels
        // grows to 140, and one needing 500 grows to 410.
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

// Cells that cannot be edited show the button-face colour.
class ReadOnlyCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Lets the base class fill the option first, then replaces only the background with the
    // palette's button brush.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->backgroundBrush = option->palette.button();
    }
};

// Reads a field of the current record by its Latin-1 name, as text.
QString text(TMemTable* t, const char* field)
{
    return t->fieldByName(QString::fromLatin1(field))->asString();
}

void setText(TMemTable* t, const char* field, const QString& value)
{
    t->fieldByName(QString::fromLatin1(field))->setAsString(value);
}

// Splits a memo into lines, treating CRLF and LF alike. An empty memo gives an empty list, not one
// empty line. For example, "a\r\nb\n" gives a, b and a trailing empty string.
QStringList memoLines(const QString& memo)
{
    if (memo.isEmpty())
        return {};
    QString t = memo;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t.split(QLatin1Char('\n'));
}

// Moves to the row (1-based) when it exists, else to the last one.
void returnToRow(TMemTable* t, int recNo)
{
    if (t->isEmpty())
        return;
    // For example, on a 5-row table, recNo 7 goes to row 5 and recNo 0 goes to row 1.
    t->setRecNo(qBound(1, recNo, t->recordCount()));
}

// A command with a key is also added to its page, with a widget-with-children context. The two
// pages reuse the same keys, and each key triggers only the action of the page that has focus. A
// command without a key lives only on the bar.
QAction* addCommand(TQnCommandBar* bar, QWidget* page, const QString& caption, const QKeySequence& key,
                    std::function<void()> fn)
{
    QAction* action = bar->addAction(caption);
    action->setToolTip(caption);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        page->addAction(action);
    }
    // Every command runs through guardedCall. The bar is the connection's context object, so the
    // connection ends when the bar is destroyed.
    QObject::connect(action, &QAction::triggered, bar, [fn] { guardedCall(fn); });
    return action;
}

// Deletes the grid's current row once the user agrees; an empty grid asks nothing.
void deleteCurrentRow(TQnCoolDBGrid* grid)
{
    if (grid->dataSet()->isEmpty() || !ConfirmOk(QStringLiteral("Удалить текущую строку?")))
        return;
    grid->deleteLine();
}

void deleteAllRows(TQnCoolDBGrid* grid)
{
    // Unlike deleteCurrentRow, this asks for confirmation even when the grid is empty.
    if (!ConfirmOk(QStringLiteral("Удалить все строки?")))
        return;
    grid->deleteAll();
}

} // namespace

TfrmQnEnvironmentEdit::TfrmQnEnvironmentEdit(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройка переменных"));
    m_pages = new QTabWidget(this);
    // One delegate instance is shared; defineVariableColumns attaches it again each time it
    // rebuilds the columns.
    m_readOnlyDelegate = new ReadOnlyCellDelegate(this);

    auto* variablePage = new QWidget;
    m_variableBar = new TQnCommandBar(variablePage);
    m_variables = new TQnCoolDBGrid(variablePage);
    // The grid takes the page's spare height below its command bar.
    stackEdgeToEdge(variablePage, {m_variableBar, m_variables}, m_variables);
    m_pages->addTab(variablePage, QStringLiteral("Перемнные"));

    auto* actionPage = new QWidget;
    m_actionBar = new TQnCommandBar(actionPage);
    m_actions = new TQnCoolDBGrid(actionPage);
    stackEdgeToEdge(actionPage, {m_actionBar, m_actions}, m_actions);
    m_pages->addTab(actionPage, QStringLiteral("Действия"));

    TQnCommandBar* vb = m_variableBar;
    // Both pages use the same shortcuts, such as Ctrl+Up, Ins and Ctrl+Del; addCommand limits each
    // one to its own page.
    addCommand(vb, variablePage, QStringLiteral("Поднять переменную"), QKeySequence(QStringLiteral("Ctrl+Up")),
               [this] { moveVariableUp(); });
    addCommand(vb, variablePage, QStringLiteral("Опустить переменную"), QKeySequence(QStringLiteral("Ctrl+Down")),
               [this] { moveVariableDown(); });
    vb->addSeparator();
    addCommand(vb, variablePage, QStringLiteral("Добавить переменную"), QKeySequence(QStringLiteral("Ins")),
               [this] { addVariable(); });
    addCommand(vb, variablePage, QStringLiteral("Копировать переменную"), QKeySequence(),
               [this] { copyVariable(); });
    addCommand(vb, variablePage, QStringLiteral("Удалить переменную"), QKeySequence(QStringLiteral("Ctrl+Del")),
               [this] { deleteVariable(); });
    addCommand(vb, variablePage, QStringLiteral("Удалить все строки"), QKeySequence(QStringLiteral("Ctrl+Alt+Del")),
               [this] { deleteAllVariables(); });
    vb->addSeparator();
    addCommand(vb, variablePage, QStringLiteral("Прочитать переменную"), QKeySequence(QStringLiteral("Ctrl+R")),
               [this] { readVariable(); });
    addCommand(vb, variablePage, QStringLiteral("Запустить переменную"), QKeySequence(QStringLiteral("Ctrl+F9")),
               [this] { runVariable(); });

    TQnCommandBar* ab = m_actionBar;
    addCommand(ab, actionPage, QStringLiteral("Поднять вверх"), QKeySequence(QStringLiteral("Ctrl+Up")),
               [this] { moveActionUp(); });
    addCommand(ab, actionPage, QStringLiteral("Действие вниз"), QKeySequence(QStringLiteral("Ctrl+Down")),
               [this] { moveActionDown(); });
    ab->addSeparator();
    addCommand(ab, actionPage, QStringLiteral("Добавить действие"), QKeySequence(QStringLiteral("Ins")),
               [this] { addAction(); });
    addCommand(ab, actionPage, QStringLiteral("Список значений"), QKeySequence(QStringLiteral("Ctrl+M")),
               [this] { editValueList(); });
    addCommand(ab, actionPage, QStringLiteral("Заполнить внешние дейстия"), QKeySequence(QStringLiteral("Shift+Ins")),
               [this] { fillExternalActions(); });
    addCommand(ab, actionPage, QStringLiteral("Удалить действие"), QKeySequence(QStringLiteral("Ctrl+Del")),
               [this] { deleteAction(); });
    addCommand(ab, actionPage, QStringLiteral("Удалить все действия"), QKeySequence(QStringLiteral("Ctrl+Alt+Del")),
               [this] { deleteAllActions(); });
    ab->addSeparator();
    addCommand(ab, actionPage, QStringLiteral("Запустить действие"), QKeySequence(QStringLiteral("Ctrl+F9")),
               [this] { runAction(); });

    m_panel = new TQnComPanel(this);
    stackEdgeToEdge(this, {m_pages, m_panel}, m_pages);
    resize(820, 420);

    // The columns are defined before any environment is set, with no action choices yet; LoadGrids
    // defines the variable columns again with the real action names.
    defineVariableColumns(QString());
    defineActionColumns();
    // Returning to the variables tab (index 0) rebuilds the action-name choices from the actions
    // grid, which may have been edited on the other tab.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            guardedCall([this] { refreshActionChoices(); });
    });
}

TfrmQnEnvironmentEdit::~TfrmQnEnvironmentEdit() = default;

// Rebuilds the variable grid's columns and opens it. LoadGrids and refreshActionChoices fill in
// the rows after this call.
void TfrmQnEnvironmentEdit::defineVariableColumns(const QString& actionChoices)
{
    // Records which choices are in use, so refreshActionChoices can skip a list that has not
    // changed.
    m_actionChoices = actionChoices;
    TQnCoolDBGrid* g = m_variables;
    g->clearColumns();
    g->addColumn(QStringLiteral("VARNAME"), QStringLiteral("Название"), 20, QString(), 0);
    g->addColumn(QStringLiteral("VARACTIONNAME"), QStringLiteral("Действие"), 20, actionChoices, 0);
    g->addColumn(QStringLiteral("VARFIELDNAME"), QStringLiteral("Имя поля"), 20, QString(), 0);
    g->addColumn(QStringLiteral("VARVALUE"), QStringLiteral("Значение"), 12, QString(), 0);
    // The type column offers the environment's variable types joined with ';', the same separator
    // used for the action choices.
    g->addColumn(QStringLiteral("VAR_TYPE"), QStringLiteral("Тип"), 12, TQnEnvironment::VariableTypes().join(QLatin1Char(';')),
                 0);
    g->addColumn(QStringLiteral("VARDEFAULTVALUE"), QStringLiteral("Знач.по-умолчанию"), 10, QString(), 0);
    g->addColumn(QStringLiteral("VARDETECTED"), QStringLiteral("Указано"), 5, QString(), 0);
    g->open();
    // A new variable shows what storing it would give: the output VALUE, a local variable.
    g->dataSet()->setOnNewRecord([](TDataSet* ds) {
        ds->fieldByName(QStringLiteral("VARFIELDNAME"))->setAsString(kDefaultOutput);
        ds->fieldByName(QStringLiteral("VAR_TYPE"))->setAsString(kEnvVarLocal);
    });
    // Указано is read-only for the user. The loaders, the row moves and the copy command lift the
    // flag briefly so they can write it.
    TField* detected = g->dataSet()->fieldByName(QStringLiteral("VARDETECTED"));
    detected->setReadOnly(true);
    // The grey delegate goes only on the column that shows the field; a negative column means the
    // field is not displayed.
    const int column = g->dataModel()->columnOf(detected);
    if (column >= 0)
        g->setItemDelegateForColumn(column, m_readOnlyDelegate);
}

void TfrmQnEnvironmentEdit::defineActionColumns()
{
    TQnCoolDBGrid* g = m_actions;
    g->clearColumns();
    g->addColumn(QStringLiteral("ACTNAME"), QStringLiteral("Название"), 20, QString(), 0);
    g->addColumn(QStringLiteral("ACTTYPE"), QStringLiteral("Тип"), 20, TQnEnvironment::ActionTypePickList(), 2);
    g->addColumn(QStringLiteral("ACTFIELDNAMES"), QStringLiteral("Выходные поля"), 20, QString(), 0);
    g->addColumn(QStringLiteral("ACTFIELDVALUES"), QStringLiteral("Выходные значения"), 10, QString(), 0);
    g->addColumn(QStringLiteral("ACTREMARK"), QStringLiteral("Описание"), 30, QString(), 0);
    g->addColumn(QStringLiteral("ACTVALUELIST"), QStringLiteral("Список значений"), 10, QString(), 4);
    g->open();
    // New action rows start with the default output name, the same value StoreGrids puts in place
    // of an empty one.
    g->dataSet()->setOnNewRecord(
        [](TDataSet* ds) { ds->fieldByName(QStringLiteral("ACTFIELDNAMES"))->setAsString(kDefaultOutput); });
}

void TfrmQnEnvironmentEdit::setEnvironment(TQnEnvironment* environment)
{
    m_environment = environment;
    LoadGrids();
    m_pages->setCurrentIndex(0);
}

// Appends rows to whatever the table holds. LoadGrids calls it right after defineVariableColumns.
void TfrmQnEnvironmentEdit::loadVariableRows()
{
    TMemTable* t = m_variables->dataSet();
    TField* detected = t->fieldByName(QStringLiteral("VARDETECTED"));
    detected->setReadOnly(false);
    t->disableControls();
    const TQnEnvVariables& vars = m_environment->Variables();
    for (int i = 0; i < vars.count(); ++i) {
        const TQnEnvVariable* v = vars.GetVariable(i);
        t->append();
        setText(t, "VARNAME", v->name);
        setText(t, "VARACTIONNAME", v->actionName);
        setText(t, "VARFIELDNAME", v->fieldName);
        setText(t, "VARVALUE", v->value);
        setText(t, "VAR_TYPE", v->varType);
        setText(t, "VARDEFAULTVALUE", v->defaultValue);
        // The flag is stored as the text TRUE or FALSE; StoreGrids compares against TRUE when
        // reading it back.
        detected->setAsString(v->detected ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        t->post();
    }
    t->first();
    t->enableControls();
    detected->setReadOnly(true);
}

void TfrmQnEnvironmentEdit::loadActionRows()
{
    TMemTable* t = m_actions->dataSet();
    t->disableControls();
    const TQnEnvActions& acts = m_environment->Actions();
    for (int i = 0; i < acts.count(); ++i) {
        const TQnEnvAction* a = acts.GetAction(i);
        t->append();
        setText(t, "ACTNAME", a->name);
        setText(t, "ACTTYPE", a->type);
        setText(t, "ACTFIELDNAMES", a->fieldNames);
        setText(t, "ACTFIELDVALUES", a->fieldValues);
        setText(t, "ACTREMARK", a->remark);
        // The value list is kept as one CRLF-joined text, which memoLines splits back into lines.
        setText(t, "ACTVALUELIST", a->valueList.join(QStringLiteral("\r\n")));
        t->post();
    }
    t->first();
    t->enableControls();
}

// Does nothing without an environment. Actions load first so that their names are ready as choices
// for the variable grid.
void TfrmQnEnvironmentEdit::LoadGrids()
{
    if (!m_environment)
        return;
    if (!m_environment->Caption().isEmpty())
        setWindowTitle(m_environment->Caption());
    // The action table is emptied before it refills; the variable table gets fresh columns from
    // defineVariableColumns before its rows load.
    m_actions->deleteAll();
    loadActionRows();
    QStringList names;
    for (int i = 0; i < m_environment->Actions().count(); ++i)
        names << m_environment->Actions().GetAction(i)->name;
    defineVariableColumns(names.join(QLatin1Char(';')));
    loadVariableRows();
    // Widths in characters of the average letter cut dates and long names:
    // each column shows its values whole, up to half the form.
    widenColumnsToValues(m_variables, width() / 2);
    widenColumnsToValues(m_actions, width() / 2);
}

// Replaces the environment's variables and actions with the grid rows, in row order. Pending edits
// are settled first, both grids are disabled and their record numbers saved. restore runs on both
// success and exception, so the grids come back enabled at their old rows.
void TfrmQnEnvironmentEdit::StoreGrids()
{
    if (!m_environment)
        return;
    TMemTable* vt = m_variables->dataSet();
    TMemTable* at = m_actions->dataSet();
    vt->checkBrowseMode();
    at->checkBrowseMode();
    m_variables->setEnabled(false);
    m_actions->setEnabled(false);
    const int vRow = vt->recNo();
    const int aRow = at->recNo();
    vt->disableControls();
    at->disableControls();
    auto restore = [&] {
        returnToRow(vt, vRow);
        returnToRow(at, aRow);
        vt->enableControls();
        at->enableControls();
        m_variables->setEnabled(true);
        m_actions->setEnabled(true);
    };
    try {
        TQnEnvVariables& vars = m_environment->Variables();
        vars.ClearVariables();
        for (vt->first(); !vt->eof(); vt->next()) {
            const QString field = text(vt, "VARFIELDNAME");
            const QString type = text(vt, "VAR_TYPE");
            // An empty type becomes the local type and an empty output field becomes VALUE, the
            // same values a new row starts with.
            vars.AddVariable(text(vt, "VARNAME"), text(vt, "VARACTIONNAME"), text(vt, "VARDETECTED") == QLatin1String("TRUE"),
                             text(vt, "VARDEFAULTVALUE"), type.isEmpty() ? kEnvVarLocal : type,
                             text(vt, "VARVALUE"), field.isEmpty() ? kDefaultOutput : field);
        }
        TQnEnvActions& acts = m_environment->Actions();
        acts.ClearActions();
        for (at->first(); !at->eof(); at->next()) {
            // The memo becomes a string list, passed by pointer; an empty memo passes an empty
            // list.
            const QStringList list = memoLines(text(at, "ACTVALUELIST"));
            const QString fields = text(at, "ACTFIELDNAMES");
            acts.AddAction(text(at, "ACTNAME"), text(at, "ACTTYPE"), &list, text(at, "ACTREMARK"),
                           text(at, "ACTFIELDVALUES"), fields.isEmpty() ? kDefaultOutput : fields);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Collects the action names in row order, then puts the cursor back on its old row with the
// controls re-enabled.
QStringList TfrmQnEnvironmentEdit::actionNamesOfGrid() const
{
    QStringList names;
    TMemTable* at = m_actions->dataSet();
    at->checkBrowseMode();
    const int row = at->recNo();
    at->disableControls();
    for (at->first(); !at->eof(); at->next())
        names << text(at, "ACTNAME");
    returnToRow(at, row);
    at->enableControls();
    return names;
}

void TfrmQnEnvironmentEdit::refreshActionChoices()
{
    const QString choices = actionNamesOfGrid().join(QLatin1Char(';'));
    // When the joined text is the same, the column's choices are current and nothing is rebuilt.
    if (choices == m_actionChoices)
        return;
    // The choices belong to the column: the rows are carried over a redefinition.
    TMemTable* vt = m_variables->dataSet();
    vt->checkBrowseMode();
    const int row = vt->recNo();
    // Rows are kept as text by field position and written back by the same positions. This works
    // because defineVariableColumns defines the same fields every time.
    QList<QStringList> rows;
    for (vt->first(); !vt->eof(); vt->next()) {
        QStringList values;
        for (TField* f : vt->fields())
            values << f->asString();
        rows << values;
    }
    defineVariableColumns(choices);
    vt = m_variables->dataSet();
    TField* detected = vt->fieldByName(QStringLiteral("VARDETECTED"));
    detected->setReadOnly(false);
    vt->disableControls();
    for (const QStringList& values : rows) {
        vt->append();
        // Copies only as many values as both the saved row and the new field list hold.
        for (int i = 0; i < vt->fieldCount() && i < values.size(); ++i)
            vt->field(i)->setAsString(values[i]);
        vt->post();
    }
    returnToRow(vt, row);
    vt->enableControls();
    detected->setReadOnly(true);
}

// The first field of the grid names the item, and an empty table or an empty name does nothing.
// Otherwise the grids are stored into the environment, fn runs against it, and the grids are
// reloaded so any change fn made appears.
void TfrmQnEnvironmentEdit::runOnCopy(TQnCoolDBGrid* grid, const std::function<void(const QString&)>& fn)
{
    TMemTable* t = grid->dataSet();
    t->checkBrowseMode();
    if (t->isEmpty())
        return;
    const QString name = t->field(0)->asString();
    if (name.isEmpty())
        return;
    const int row = t->recNo();
    const int vRow = m_variables->dataSet()->recNo();
    const int aRow = m_actions->dataSet()->recNo();
    // If StoreGrids throws, neither fn nor the reload runs, and the exception leaves this method.
    StoreGrids();
    fn(name);
    // LoadGrids rebuilds both tables, so the row positions are taken beforehand and set back
    // afterwards.
    LoadGrids();
    returnToRow(m_variables->dataSet(), vRow);
    returnToRow(m_actions->dataSet(), aRow);
    returnToRow(grid->dataSet(), row);
}

void TfrmQnEnvironmentEdit::moveVariable(int direction)
{
    // The read-only "Указано" moves with its row.
    TField* detected = m_variables->dataSet()->fieldByName(QStringLiteral("VARDETECTED"));
    detected->setReadOnly(false);
    // The flag goes back to read-only whether the move succeeds or throws.
    try {
        // A negative direction moves the row up; any other value moves it down.
        direction < 0 ? m_variables->moveLineUp() : m_variables->moveLineDown();
    } catch (...) {
        detected->setReadOnly(true);
        throw;
    }
    detected->setReadOnly(true);
}

void TfrmQnEnvironmentEdit::moveVariableUp() { moveVariable(-1); }
void TfrmQnEnvironmentEdit::moveVariableDown() { moveVariable(1); }
void TfrmQnEnvironmentEdit::addVariable() { m_variables->addLine(); }

// Appends a copy of the current row without its first field, the name, so the copy starts unnamed.
// The copied values overwrite the defaults that a new record gets, and Указано is copied as well.
void TfrmQnEnvironmentEdit::copyVariable()
{
    TMemTable* t = m_variables->dataSet();
    if (!t->active() || t->isEmpty())
        return;
    t->checkBrowseMode();
    QStringList values;
    for (TField* f : t->fields())
        values << f->asString();
    TField* detected = t->fieldByName(QStringLiteral("VARDETECTED"));
    detected->setReadOnly(false);
    try {
        t->append();
        for (int i = 1; i < t->fieldCount() && i < values.size(); ++i)
            t->field(i)->setAsString(values[i]);
        t->post();
    } catch (...) {
        detected->setReadOnly(true);
        throw;
    }
    detected->setReadOnly(true);
}

void TfrmQnEnvironmentEdit::deleteVariable()
{
    deleteCurrentRow(m_variables);
}

void TfrmQnEnvironmentEdit::deleteAllVariables()
{
    deleteAllRows(m_variables);
}

void TfrmQnEnvironmentEdit::readVariable()
{
    QString value;
    bool read = false;
    // read records whether runOnCopy reached the callback. A skipped run, with no row or no name,
    // shows nothing, while an empty value is still shown.
    runOnCopy(m_variables, [this, &value, &read](const QString& name) {
        value = m_environment->GetVariableValue(name);
        read = true;
    });
    if (read)
        uiService().showMessage(value);
}

void TfrmQnEnvironmentEdit::runVariable()
{
    runOnCopy(m_variables, [this](const QString& name) { m_environment->CallVariable(name); });
}

void TfrmQnEnvironmentEdit::moveActionUp() { m_actions->moveLineUp(); }
void TfrmQnEnvironmentEdit::moveActionDown() { m_actions->moveLineDown(); }
void TfrmQnEnvironmentEdit::addAction() { m_actions->addLine(); }

void TfrmQnEnvironmentEdit::editValueList()
{
    TMemTable* t = m_actions->dataSet();
    if (!t->active() || t->isEmpty())
        return;
    t->checkBrowseMode();
    QStringList list = memoLines(text(t, "ACTVALUELIST"));
    // The index is the position of the current output value in the list, or -1 when the value is
    // not in it.
    int index = int(list.indexOf(text(t, "ACTFIELDVALUES")));
    TQnStringsDialog dialog(this);
    dialog.setOptions(TStringsListLogic::ooChoose | TStringsListLogic::ooAdd | TStringsListLogic::ooEdit
                      | TStringsListLogic::ooDelete);
    // The dialog's caption is the action name, and cancelling leaves the row unchanged.
    if (!dialog.execute(index, list, text(t, "ACTNAME")))
        return;
    t->edit();
    setText(t, "ACTVALUELIST", list.join(QStringLiteral("\r\n")));
    // The chosen entry becomes the output value. list.value gives an empty string for an index
    // outside the list, such as -1.
    setText(t, "ACTFIELDVALUES", list.value(index));
    t->post();
}

// Each external line is split on '|' into name, type, output fields, output values and remark, and
// any further pipes stay in the remark: "A|T|F|V|x|y" gives the remark "x|y". Names already in the
// grid, or added earlier in the same run, are skipped.
void TfrmQnEnvironmentEdit::fillExternalActions()
{
    if (!m_environment)
        return;
    TMemTable* t = m_actions->dataSet();
    t->checkBrowseMode();
    const QStringList existing = actionNamesOfGrid();
    QStringList added;
    for (const QString& line : m_environment->ExternalActions()) {
        const QStringList parts = line.split(QLatin1Char('|'));
        const QString name = parts.value(0).trimmed();
        if (existing.contains(name) || added.contains(name))
            continue;
        added << name;
        t->append();
        setText(t, "ACTNAME", name);
        setText(t, "ACTTYPE", parts.value(1).trimmed());
        setText(t, "ACTFIELDNAMES", parts.value(2).trimmed());
        setText(t, "ACTFIELDVALUES", parts.value(3).trimmed());
        setText(t, "ACTREMARK", parts.mid(4).join(QLatin1Char('|')).trimmed());
        t->post();
    }
}

void TfrmQnEnvironmentEdit::deleteAction()
{
    deleteCurrentRow(m_actions);
}

void TfrmQnEnvironmentEdit::deleteAllActions()
{
    deleteAllRows(m_actions);
}

void TfrmQnEnvironmentEdit::runAction()
{
    runOnCopy(m_actions, [this](const QString& name) { m_environment->CallAction(name, QString()); });
}

// Accepting stores the grids first. When guardedCall reports failure, the dialog stays open and
// the edits stay in the grids. Any other result closes the dialog without storing.
void TfrmQnEnvironmentEdit::done(int result)
{
    if (result == mrOk && !guardedCall([this] { StoreGrids(); }))
        return;
    QDialog::done(result);
}

// Only the edit hook is replaced. The dialog works on the copy passed in and reports acceptance
// through exec returning mrOk.
void InstallEnvironmentEditor()
{
    TQnEnvDialogs dialogs = TQnEnvironment::Dialogs();
    dialogs.edit = [](TQnEnvironment& copy) {
        TfrmQnEnvironmentEdit form(QApplication::activeWindow());
        form.setEnvironment(&copy);
        return form.exec() == mrOk;
    };
    TQnEnvironment::SetDialogs(dialogs);
}
