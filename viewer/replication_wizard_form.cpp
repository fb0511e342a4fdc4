/*
 * Runs a three-step dialog that collects a replication plan. Step 0 names the plan and picks the
 * source and destination aliases, either connections or virtual databases of the CDS session. Step
 * 1 moves tables between the available and chosen lists, by buttons or by drag and drop. Step 2
 * edits a source-to-destination table map in an in-memory grid. Changes funnel into updateButtons,
 * which feeds the state to replicationWizardButtons and applies its answer, so the button rules
 * depend on no widget. plan() reads the final state after an accepted close.
 */
#include "viewer/replication_wizard_form.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_list.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/slot_guard.h"
#include "platform/dataset/mem_table.h"

namespace {

// Field names of the map grid's two columns; mapColumn is called with the same names as literals.
const QString kSourceColumn = QStringLiteral("SOURCE");
const QString kDestColumn = QStringLiteral("DEST");

} // namespace

// Step 0 needs a name and both aliases to go on, step 1 needs at least one chosen table, and later
// steps allow finishing once the map has a row. Example: step 1 with 3 available tables, none
// selected, and 2 chosen gives back, next, addAll and removeAll enabled, with add and remove
// disabled.
TReplicationWizardButtons replicationWizardButtons(const TReplicationWizardInputs& in)
{
    TReplicationWizardButtons b;
    switch (in.step) {
    case 0:
        // The name is trimmed, so blanks alone do not count; the aliases are taken as stored.
        b.next = !in.name.trimmed().isEmpty() && !in.sourceAlias.isEmpty() && !in.destAlias.isEmpty();
        break;
    case 1:
        b.back = true;
        b.next = in.chosenTables > 0;
        break;
    default:
        b.back = true;
        b.finish = in.mapRows > 0;
        break;
    }
    // The list buttons follow the lists at every step, whatever page is shown.
    b.addAll = in.availableTables > 0;
    b.add = in.availableSelected;
    b.remove = in.chosenSelected;
    b.removeAll = in.chosenTables > 0;
    return b;
}

// Returns the chosen tables the destination also has (compared ignoring case), skipping any
// already in the map's source column or already taken (compared exactly). Example: chosen [A, B,
// c], destination [a, C] and mapped [A] give [c].
QStringList replicationFillTables(const QStringList& chosen, const QStringList& destTables,
                                  const QStringList& mappedSources)
{
    QStringList result;
    for (const QString& table : chosen) {
        if (mappedSources.contains(table, Qt::CaseSensitive) || result.contains(table, Qt::CaseSensitive))
            continue;
        if (destTables.contains(table, Qt::CaseInsensitive))
            result << table;
    }
    return result;
}

// ---- TReplicationTableList ----

TReplicationTableList::TReplicationTableList(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Drags inside a list and from its partner both reach the handlers below, which accept only a
    // drop from the partner.
    setDragDropMode(QAbstractItemView::DragDrop);
    // The dragged item is moved by the drop handler; the drag itself copies
    // nothing and removes nothing.
    setDefaultDropAction(Qt::CopyAction);
}

bool TReplicationTableList::fromPartner(const QDropEvent* event) const
{
    // No partner, or a drag from any other widget (this list included), is refused.
    return m_partner && event->source() == m_partner.data();
}

void TReplicationTableList::dragEnterEvent(QDragEnterEvent* event)
{
    // Enter applies the same test as move, so a foreign drag is refused from the moment it enters.
    dragMoveEvent(event);
}

void TReplicationTableList::dragMoveEvent(QDragMoveEvent* event)
{
    if (!fromPartner(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TReplicationTableList::dropEvent(QDropEvent* event)
{
    // dropFrom runs the move callback, so the item moved is the partner's current selected item,
    // not anything read from the drag's data.
    if (!dropFrom(event->source())) {
        event->ignore();
        return;
    }
    // CopyAction keeps the dragging list from deleting its item after the drag, since the callback
    // has already moved it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool TReplicationTableList::dropFrom(const QObject* source)
{
    if (!m_partner || source != m_partner.data())
        return false;
    // True even without a callback, so the drop is still accepted.
    if (m_onDrop)
        guardedCall(m_onDrop);
    return true;
}

// ---- TfrmReplicationWizard ----

TfrmReplicationWizard::TfrmReplicationWizard(TQnConnectionList& connections, TQnCDSSession* session,
                                             QWidget* owner)
    : QDialog(owner)
    , m_connections(connections)
    , m_session(session)
{
    setObjectName(QStringLiteral("frmReplicationWizard"));
    setWindowTitle(QStringLiteral("Мастер настройки репликации"));

    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcWizard"));
    // With the tab bar hidden, pages change only through setStep, so the user cannot jump between
    // steps.
    m_pages->tabBar()->hide();
    const struct
    {
        const char* name;
        const char* caption;
    } pages[] = {{"tsDataBase", "Выбор БД"}, {"tsTables", "Таблицы"}, {"tsAccordance", "Соответсвие"}};
    // setStep uses the step number as the tab index, so the sheets must stay in step order.
    QWidget* sheets[3];
    for (int i = 0; i < 3; ++i) {
        sheets[i] = new QWidget(m_pages);
        sheets[i]->setObjectName(QString::fromLatin1(pages[i].name));
        m_pages->addTab(sheets[i], QString::fromUtf8(pages[i].caption));
    }
    buildStep0(sheets[0]);
    buildStep1(sheets[1]);
    buildStep2(sheets[2]);
    layout->addWidget(m_pages, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    const auto addButton = [&](const char* name, const char* caption) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        // No button is auto-default, so Enter in the name field or the grid presses none of them.
        button->setAutoDefault(false);
        bottom->addWidget(button);
        return button;
    };
    m_btnBack = addButton("btnBack", "<< Назад");
    m_btnNext = addButton("btnNext", "Вперёд >>");
    m_btnOk = addButton("btnOk", "Готово");
    m_btnCancel = addButton("btnCancel", "Отмена");
    layout->addLayout(bottom);
    connect(m_btnBack, &QPushButton::clicked, this, [this] { guardedCall([this] { goBack(); }); });
    connect(m_btnNext, &QPushButton::clicked, this, [this] { guardedCall([this] { goNext(); }); });
    // Finish goes through the overridden done, which commits an open map edit first.
    connect(m_btnOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    resize(520, 400);
    // Step 0 is set now so the buttons are right before the first show; the aliases are filled
    // only when the dialog is first shown.
    setStep(0);
}

TfrmReplicationWizard::~TfrmReplicationWizard()
{
    // The children die after this body: their last signals must not reach it.
    QObject::disconnect(m_grid->model(), nullptr, this, nullptr);
    // This covers every descendant, so, for example, selection changes from the lists as they are
    // destroyed cannot call updateButtons.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void TfrmReplicationWizard::buildStep0(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("Наименование"), page);
    m_edtName = new QLineEdit(page);
    m_edtName->setObjectName(QStringLiteral("edtReplicationName"));
    nameLabel->setBuddy(m_edtName);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_edtName, 1);
    layout->addLayout(nameRow);
    connect(m_edtName, &QLineEdit::textChanged, this, [this] { updateButtons(); });

    const auto addGroup = [&](const char* caption, const char* comboName, const char* checkName, QComboBox*& combo,
                              QCheckBox*& check) {
        auto* group = new QGroupBox(QString::fromUtf8(caption), page);
        auto* grid = new QGridLayout(group);
        auto* label = new QLabel(QStringLiteral("Алиас"), group);
        combo = new QComboBox(group);
        combo->setObjectName(QString::fromLatin1(comboName));
        // Not editable, so an alias can only be one of the listed names.
        combo->setEditable(false);
        label->setBuddy(combo);
        check = new QCheckBox(QStringLiteral("Виртуальная"), group);
        check->setObjectName(QString::fromLatin1(checkName));
        grid->addWidget(label, 0, 0);
        grid->addWidget(combo, 0, 1);
        grid->addWidget(check, 1, 1);
        grid->setColumnStretch(1, 1);
        layout->addWidget(group);
    };
    addGroup("База данных - источник", "cbxDBSource", "chkVirtualDBSource", m_cbxSource, m_chkSource);
    addGroup("База данных - приёмник", "cbxDBDest", "chkVirtualDBDest", m_cbxDest, m_chkDest);
    layout->addStretch(1);

    // Choosing another source empties the chosen list and relists the available tables.
    connect(m_cbxSource, &QComboBox::currentIndexChanged, this, [this] { guardedCall([this] { sourceChanged(); }); });
    connect(m_cbxDest, &QComboBox::currentIndexChanged, this, [this] {
        // The destination's tables are listed only when leaving step 1, so a change here just
        // records the alias.
        m_destAlias = m_cbxDest->currentText();
        updateButtons();
    });
    // Toggling refills that side's combo from the session's databases or from the connection
    // aliases, and for the source also relists its tables.
    connect(m_chkSource, &QCheckBox::toggled, this, [this](bool on) {
        m_sourceVirtual = on;
        guardedCall([this] { fillAliases(true); });
    });
    connect(m_chkDest, &QCheckBox::toggled, this, [this](bool on) {
        m_destVirtual = on;
        guardedCall([this] { fillAliases(false); });
    });
}

void TfrmReplicationWizard::buildStep1(QWidget* page)
{
    auto* layout = new QHBoxLayout(page);
    const auto addList = [&](const char* caption, const char* name) {
        auto* column = new QVBoxLayout;
        auto* label = new QLabel(QString::fromUtf8(caption), page);
        auto* list = new TReplicationTableList(page);
        list->setObjectName(QString::fromLatin1(name));
        label->setBuddy(list);
        column->addWidget(label);
        column->addWidget(list, 1);
        layout->addLayout(column, 1);
        // A change of either the selection or the current row can change whether add and remove
        // apply.
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
        connect(list, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
        return list;
    };
    m_lstTables = addList("Таблицы", "lstTables");

    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    const auto addButton = [&](const char* name, const char* caption, void (TfrmReplicationWizard::*command)()) {
        auto* button = new QPushButton(QString::fromLatin1(caption), page);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        button->setFixedWidth(40);
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, command] { guardedCall([this, command] { (this->*command)(); }); });
        return button;
    };
    m_btnAddAll = addButton("btnAddAll", ">>", &TfrmReplicationWizard::moveAllToChosen);
    m_btnAdd = addButton("btnAdd", ">", &TfrmReplicationWizard::moveToChosen);
    m_btnRemove = addButton("btnRemove", "<", &TfrmReplicationWizard::moveBack);
    m_btnRemoveAll = addButton("btnRemoveAll", "<<", &TfrmReplicationWizard::moveAllBack);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_lstChosen = addList("Копируемые таблицы", "lstReplicationTables");
    // Each list accepts drops only from the other, and a drop runs the same move as the arrow
    // button pointing at the dropping list.
    m_lstTables->setPartner(m_lstChosen);
    m_lstChosen->setPartner(m_lstTables);
    m_lstChosen->setOnDropFromPartner([this] { moveToChosen(); });
    m_lstTables->setOnDropFromPartner([this] { moveBack(); });
}

void TfrmReplicationWizard::buildStep2(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    m_toolBar = new QToolBar(page);
    m_toolBar->setObjectName(QStringLiteral("tbAccordance"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_popup = new QMenu(page);
    m_popup->setObjectName(QStringLiteral("pmAccordance"));
    const struct
    {
        const char* name;
        const char* caption;
        void (TfrmReplicationWizard::*command)();
    } commands[] = {{"actAdd", "Добавить", &TfrmReplicationWizard::addMapRow},
                    {"actDelete", "Удалить", &TfrmReplicationWizard::deleteMapRow},
                    {"actFill", "Заполнить", &TfrmReplicationWizard::fillMap},
                    {"actClear", "Очистить", &TfrmReplicationWizard::clearMap}};
    for (const auto& c : commands) {
        // Each action is shared by the toolbar and the context menu, so both take one path.
        auto* action = new QAction(QString::fromUtf8(c.caption), this);
        action->setObjectName(QString::fromLatin1(c.name));
        const auto command = c.command;
        connect(action, &QAction::triggered, this, [this, command] { guardedCall([this, command] { (this->*command)(); }); });
        m_toolBar->addAction(action);
        m_popup->addAction(action);
    }
    layout->addWidget(m_toolBar);

    m_grid = new TQnCoolDBGrid(page);
    m_grid->setObjectName(QStringLiteral("grdTables"));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_grid->viewport()->mapToGlobal(at)); });
    // The model's signals keep Finish in step with the number of map rows, whatever adds or
    // removes them.
    QAbstractItemModel* model = m_grid->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { updateButtons(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { updateButtons(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { updateButtons(); });
    layout->addWidget(m_grid, 1);
}

void TfrmReplicationWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen's available area on every show.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Aliases are read on the first show only; later shows keep the user's choices.
    if (!m_prepared) {
        m_prepared = true;
        guardedCall([this] { prepare(); });
    }
}

void TfrmReplicationWizard::prepare()
{
    // The destination is filled first, so its alias is already set when the source fill ends in
    // updateButtons.
    setStep(0);
    fillAliases(false);
    fillAliases(true);
}

QStringList TfrmReplicationWizard::tablesOf(const QString& alias, bool isVirtual)
{
    QStringList names;
    // An empty alias lists nothing. An unknown virtual database also lists nothing, while a real
    // alias is selected in the shared connection list, changing that list's current connection.
    if (alias.isEmpty())
        return names;
    if (isVirtual) {
        if (TQnCDSDatabase* database = m_session ? m_session->FindDatabase(alias) : nullptr)
            database->GetTableNames(&names);
        return names;
    }
    m_connections.SelectConnection(alias);
    m_connections.GetTableNames(&names, false);
    return names;
}

void TfrmReplicationWizard::fillAliases(bool source)
{
    QComboBox* combo = source ? m_cbxSource : m_cbxDest;
    const bool isVirtual = source ? m_sourceVirtual : m_destVirtual;
    QStringList names;
    if (isVirtual) {
        if (m_session)
            m_session->GetDatabaseNames(&names);
    } else {
        m_connections.GetAliasNames(&names);
    }
    {
        // Signals are blocked while refilling, so the index changes run neither sourceChanged nor
        // the destination handler; the follow-up below runs once instead.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(names);
        // Index -1 leaves the combo blank when there is nothing to choose, and currentText is then
        // empty.
        combo->setCurrentIndex(names.isEmpty() ? -1 : 0);
    }
    // The source side relists its tables; the destination side only records the alias.
    if (source) {
        sourceChanged();
    } else {
        m_destAlias = combo->currentText();
        updateButtons();
    }
}

void TfrmReplicationWizard::sourceChanged()
{
    m_sourceAlias = m_cbxSource->currentText();
    // The chosen tables belong to the previous source, so they are dropped.
    m_lstChosen->clear();
    listSourceTables();
}

void TfrmReplicationWizard::listSourceTables()
{
    m_lstTables->clear();
    // Buttons are also updated before listing, so they reflect the emptied list if tablesOf
    // throws.
    updateButtons();
    m_lstTables->addItems(tablesOf(m_sourceAlias, m_sourceVirtual));
    updateButtons();
}

void TfrmReplicationWizard::moveOne(QListWidget* from, QListWidget* to)
{
    QListWidgetItem* item = from->currentItem();
    // Only a current item that is also selected moves, the same test that enables add and remove.
    if (!item || !item->isSelected())
        return;
    const int row = from->row(item);
    to->addItem(from->takeItem(row));
    if (from->count() > 0) {
        // The row above the moved one becomes current, or row 0 when the first row moved. Example:
        // moving row 3 of 5 makes row 2 current, and moving row 0 makes the old row 1, now at 0,
        // current.
        const int next = row > 0 ? row - 1 : 0;
        from->setCurrentRow(next);
        from->item(next)->setSelected(true);
    }
    updateButtons();
}

void TfrmReplicationWizard::moveEvery(QListWidget* from, QListWidget* to)
{
    // Taking row 0 each time keeps the order, and the items are appended after the target's own.
    while (from->count() > 0)
        to->addItem(from->takeItem(0));
    updateButtons();
}

void TfrmReplicationWizard::moveAllToChosen()
{
    moveEvery(m_lstTables, m_lstChosen);
}

void TfrmReplicationWizard::moveToChosen()
{
    moveOne(m_lstTables, m_lstChosen);
}

void TfrmReplicationWizard::moveBack()
{
    moveOne(m_lstChosen, m_lstTables);
}

void TfrmReplicationWizard::moveAllBack()
{
    moveEvery(m_lstChosen, m_lstTables);
}

void TfrmReplicationWizard::goNext()
{
    if (m_step == 0) {
        setStep(1);
        return;
    }
    if (m_step != 1)
        return;
    // The destination is listed first: when that fails the wizard stays here.
    const QStringList destTables = tablesOf(m_destAlias, m_destVirtual);
    // Kept for fillMap, which adds only tables the destination has.
    m_destTables = destTables;
    QStringList chosen;
    for (int i = 0; i < m_lstChosen->count(); ++i)
        chosen << m_lstChosen->item(i)->text();
    // The columns and their offered names are rebuilt each time Next leaves step 1, so they follow
    // the current chosen list and destination.
    m_grid->clearColumns();
    m_grid->addColumn(kSourceColumn, QStringLiteral("Источнки"), 32, chosen.join(QLatin1Char(';')), 0);
    m_grid->addColumn(kDestColumn, QStringLiteral("Приёмники"), 32, m_destTables.join(QLatin1Char(';')), 0);
    m_grid->open();
    setStep(2);
}

void TfrmReplicationWizard::goBack()
{
    // Going back changes only the page; the map grid is rebuilt when Next leaves step 1 again.
    if (m_step > 0)
        setStep(m_step - 1);
}

void TfrmReplicationWizard::setStep(int step)
{
    m_step = step;
    m_pages->setCurrentIndex(step);
    updateButtons();
}

void TfrmReplicationWizard::postMapEdit()
{
    // The open editor's text is written into the data set and the editor closed; then
    // checkBrowseMode returns the data set to browse mode before the map is read.
    if (QWidget* editor = m_grid->indexWidget(m_grid->currentIndex())) {
        emit m_grid->itemDelegate()->commitData(editor);
        emit m_grid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (m_grid->dataSet()->active())
        m_grid->dataSet()->checkBrowseMode();
}

int TfrmReplicationWizard::mapRowCount() const
{
    TMemTable* table = m_grid->dataSet();
    // An inactive table, before step 2 has opened it, counts as no rows.
    return table->active() ? table->recordCount() : 0;
}

QStringList TfrmReplicationWizard::mapColumn(const char* field) const
{
    QStringList values;
    TMemTable* table = m_grid->dataSet();
    if (!table->active() || table->isEmpty())
        return values;
    // The cursor is restored after the walk, so reading does not move the grid's current row.
    const int recNo = table->recNo();
    TField* column = table->fieldByName(QString::fromLatin1(field));
    for (table->first(); !table->eof(); table->next())
        values << column->asString();
    table->setRecNo(recNo);
    return values;
}

void TfrmReplicationWizard::addMapRow()
{
    // No row is added before step 2 has opened the grid.
    if (m_grid->dataSet()->active())
        m_grid->addLine();
    updateButtons();
}

void TfrmReplicationWizard::deleteMapRow()
{
    m_grid->deleteLine();
    updateButtons();
}

void TfrmReplicationWizard::clearMap()
{
    m_grid->deleteAll();
    updateButtons();
}

void TfrmReplicationWizard::fillMap()
{
    TMemTable* table = m_grid->dataSet();
    if (!table->active())
        return;
    // The open edit is committed first, so a table just typed into the current row counts as
    // already mapped.
    postMapEdit();
    const int recNo = table->recNo();
    QStringList chosen;
    for (int i = 0; i < m_lstChosen->count(); ++i)
        chosen << m_lstChosen->item(i)->text();
    const QStringList add = replicationFillTables(chosen, m_destTables, mapColumn("SOURCE"));
    for (const QString& name : add) {
        // Each added row maps a table to the same name: chosen "c" becomes source "c", destination
        // "c".
        table->append();
        table->fieldByName(kSourceColumn)->setAsString(name);
        table->fieldByName(kDestColumn)->setAsString(name);
        table->post();
    }
    // A recNo of 0 or less is not restored, leaving the cursor where the appends left it.
    if (recNo > 0)
        table->setRecNo(recNo);
    updateButtons();
}

TReplicationPlan TfrmReplicationWizard::plan() const
{
    TReplicationPlan plan;
    plan.name = m_edtName->text();
    plan.sourceAlias = m_sourceAlias;
    plan.sourceVirtual = m_sourceVirtual;
    plan.destAlias = m_destAlias;
    plan.destVirtual = m_destVirtual;
    for (int i = 0; i < m_lstChosen->count(); ++i)
        plan.tables << m_lstChosen->item(i)->text();
    const QStringList sources = mapColumn("SOURCE");
    const QStringList dests = mapColumn("DEST");
    // Both lists hold one entry per record, so pairing by index matches each source with its
    // destination.
    for (int i = 0; i < sources.size() && i < dests.size(); ++i)
        plan.map.append({sources[i], dests[i]});
    return plan;
}

void TfrmReplicationWizard::done(int result)
{
    // On Finish, if the guarded commit of the map edit reports failure, the dialog stays open;
    // Cancel closes without committing.
    if (result == QDialog::Accepted && !guardedCall([this] { postMapEdit(); }))
        return;
    QDialog::done(result);
}

void TfrmReplicationWizard::updateButtons()
{
    TReplicationWizardInputs in;
    in.step = m_step;
    in.name = m_edtName->text();
    in.sourceAlias = m_sourceAlias;
    in.destAlias = m_destAlias;
    in.availableTables = m_lstTables->count();
    // Current and selected: the same test moveOne applies.
    in.availableSelected = m_lstTables->currentItem() && m_lstTables->currentItem()->isSelected();
    in.chosenTables = m_lstChosen->count();
    in.chosenSelected = m_lstChosen->currentItem() && m_lstChosen->currentItem()->isSelected();
    in.mapRows = mapRowCount();
    const TReplicationWizardButtons b = replicationWizardButtons(in);
    m_btnBack->setEnabled(b.back);
    m_btnNext->setEnabled(b.next);
    m_btnOk->setEnabled(b.finish);
    // Cancel stays enabled at every step.
    m_btnCancel->setEnabled(true);
    m_btnAddAll->setEnabled(b.addAll);
    m_btnAdd->setEnabled(b.add);
    m_btnRemove->setEnabled(b.remove);
    m_btnRemoveAll->setEnabled(b.removeAll);
}
