/*
 * Two dialogs that edit a coordinator's links between meta sources, and the code that installs
 * them as the coordinator's editors. TfrmFilterEditor edits one TQnFilterStruct in place: each
 * control writes its member as it changes, updateControls asks UpdateLinkControls which controls
 * apply and refills the lists, and done copies every control back once more. m_updating is raised
 * while the dialog fills its own controls, so the change handlers do not write half-filled values.
 * TfrmMetaCoordinatorEditor shows all links as rows of an in-memory table keyed by ID, and it
 * adds, edits, deletes and reorders them through the coordinator before rewriting the rows
 * involved. InstallLinkEditors registers both as modal dialogs that return true when accepted.
 */
#include "meta/ui/link_editors.h"
#include "foundation/ui/com_panel.h"
#include "meta/coordinator.h"
#include "meta/editor_states.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "meta/ui/data_set_panel.h"
#include "platform/core/error.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/ui_service.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The sign list's items; loadLink selects the link's sign by its index here, falling back to the
// first item when the sign is not listed.
const QStringList kSigns = {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral(">"),
                            QStringLiteral(">="), QStringLiteral("<"),  QStringLiteral("<="),
                            QStringLiteral("LIKE %"), QStringLiteral("LIKE %%")};

// A read-only text in its own modal window; Esc closes it.
void showTextWindow(QWidget* parent, const QString& caption, const QString& text, QSize size)
{
    // The layout and memo are children of this stack dialog and are destroyed with it when exec
    // returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.resize(size);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* memo = new QPlainTextEdit(&dialog);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setBackgroundRole(QPalette::Button);
    memo->setPlainText(text);
    layout->addWidget(memo);
    dialog.exec();
}

QGroupBox* group(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    // addRow depends on every box made here carrying a QFormLayout.
    new QFormLayout(box);
    return box;
}

void addRow(QGroupBox* box, const QString& label, QWidget* field)
{
    static_cast<QFormLayout*>(box->layout())->addRow(label, field);
}

// Disabled editing controls show the button face, enabled ones the window colour.
void setEnabledLook(QWidget* w, bool on)
{
    w->setEnabled(on);
    w->setBackgroundRole(on ? QPalette::Base : QPalette::Button);
}

} // namespace

// ---- TfrmFilterEditor ----

TfrmFilterEditor::TfrmFilterEditor(TQnMetaCoordinator* coordinator, TQnFilterStruct* link, QWidget* parent)
    : QDialog(parent), m_coordinator(coordinator), m_link(link)
{
    // Both pointers are required; the throw stops construction.
    if (!coordinator)
        throw EQnError(QStringLiteral("Координатор связей не инициализирован"));
    if (!link)
        throw EQnError(QStringLiteral("Фильтр не инициализирован"));
    setWindowTitle(QStringLiteral("Условие фильтрации"));
    resize(576, 348);

    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    layout->addWidget(m_pages, 1);

    auto* main = new QWidget;
    auto* mainLayout = new QVBoxLayout(main);
    auto* signRow = new QHBoxLayout;
    m_sign = new QComboBox(main);
    m_sign->addItems(kSigns);
    signRow->addWidget(new QLabel(QStringLiteral("Знак"), main));
    signRow->addWidget(m_sign);
    signRow->addStretch(1);
    mainLayout->addLayout(signRow);
    auto* groups = new QHBoxLayout;
    QGroupBox* master = group(QStringLiteral("Главный"), main);
    m_masterSource = new QComboBox(master);
    m_masterField = new QComboBox(master);
    addRow(master, QStringLiteral("Источник"), m_masterSource);
    addRow(master, QStringLiteral("Поле"), m_masterField);
    QGroupBox* dependent = group(QStringLiteral("Подчинённый"), main);
    m_source = new QComboBox(dependent);
    m_field = new QComboBox(dependent);
    addRow(dependent, QStringLiteral("Источник"), m_source);
    addRow(dependent, QStringLiteral("Поле"), m_field);
    groups->addWidget(master);
    groups->addWidget(dependent);
    mainLayout->addLayout(groups);
    auto* bottom = new QHBoxLayout;
    m_active = new QCheckBox(QStringLiteral("Активная"), main);
    m_preview = new QPushButton(QStringLiteral("Просмотр фильтра"), main);
    bottom->addWidget(m_active);
    bottom->addStretch(1);
    bottom->addWidget(m_preview);
    mainLayout->addLayout(bottom);
    mainLayout->addStretch(1);
    m_pages->addTab(main, QStringLiteral("Главная"));

    auto* extra = new QWidget;
    auto* extraLayout = new QVBoxLayout(extra);
    QGroupBox* macroGroup = group(QStringLiteral("Макроподстановка"), extra);
    m_macro = new QCheckBox(QStringLiteral("Включить"), macroGroup);
    m_macroName = new QLineEdit(macroGroup);
    addRow(macroGroup, QString(), m_macro);
    addRow(macroGroup, QStringLiteral("Имя подстановки"), m_macroName);
    QGroupBox* filterGroup = group(QStringLiteral("Фильтр"), extra);
    m_direct = new QCheckBox(QStringLiteral("Напрямую"), filterGroup);
    m_value = new QLineEdit(filterGroup);
    addRow(filterGroup, QString(), m_direct);
    addRow(filterGroup, QStringLiteral("Значение"), m_value);
    QGroupBox* defaultGroup = group(QStringLiteral("По-умолчанию"), extra);
    m_checkNull = new QCheckBox(QStringLiteral("Включить"), defaultGroup);
    m_default = new QLineEdit(defaultGroup);
    addRow(defaultGroup, QString(), m_checkNull);
    addRow(defaultGroup, QStringLiteral("Значение"), m_default);
    extraLayout->addWidget(macroGroup);
    extraLayout->addWidget(filterGroup);
    extraLayout->addWidget(defaultGroup);
    extraLayout->addStretch(1);
    m_pages->addTab(extra, QStringLiteral("Дополнительная"));

    m_panel = new TQnComPanel(this);
    layout->addWidget(m_panel);

    // Runs before the connections below, so filling the controls for the first time writes nothing
    // back to the link.
    loadLink();

    // Connects a combo to a pointer to a string member of the link; each text change writes that
    // member and recomputes the controls.
    auto onText = [this](QComboBox* combo, QString TQnFilterStruct::*member) {
        connect(combo, &QComboBox::currentTextChanged, this, [this, member](const QString& text) {
            if (m_updating)
                return;
            m_link->*member = text;
            changed();
        });
    };
    onText(m_masterField, &TQnFilterStruct::MASTER_FIELD);
    onText(m_source, &TQnFilterStruct::SOURCE_NAME);
    onText(m_field, &TQnFilterStruct::FIELD_NAME);
    onText(m_sign, &TQnFilterStruct::SIGN);
    connect(m_masterSource, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (m_updating)
            return;
        m_link->MASTER_SOURCE = text;
        // A new master source also resets TYPE_VALUE, as if "Напрямую" were unchecked.
        m_link->TYPE_VALUE = LinkValueKind(false, text);
        changed();
    });
    connect(m_value, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_updating)
            return;
        m_link->VALUE = text;
        changed();
    });
    connect(m_macroName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_updating)
            return;
        m_link->NAME = text;
        changed();
    });
    connect(m_macro, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updating)
            return;
        m_link->TYPE_RELATION = on ? TQnFilterStruct::kMacroLink : TQnFilterStruct::kFilterLink;
        changed();
    });
    connect(m_direct, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updating)
            return;
        m_link->TYPE_VALUE = on ? TQnFilterStruct::kValueExpression : TQnFilterStruct::kValueSource;
        changed();
    });
    connect(m_checkNull, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updating)
            return;
        m_link->CHECK_NULL = on;
        changed();
    });
    // The default value and the active flag are written without calling updateControls.
    connect(m_default, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_updating)
            m_link->DEFAULT_VALUE = text;
    });
    connect(m_active, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating)
            m_link->ACTIVE = on;
    });
    connect(m_preview, &QPushButton::clicked, this, [this] { showExpression(); });
}

void TfrmFilterEditor::fillCombo(QComboBox* combo, const QStringList& items, const QString& current)
{
    combo->clear();
    combo->addItems(items);
    // An item not in the list gives index -1, which leaves the combo with no selection.
    combo->setCurrentIndex(items.indexOf(current));
}

void TfrmFilterEditor::loadLink()
{
    // The blockers keep the two check boxes from firing toggled; the other controls rely on
    // m_updating.
    const QSignalBlocker b1(m_macro), b2(m_direct);
    m_updating = true;
    m_macro->setChecked(m_link->TYPE_RELATION == TQnFilterStruct::kMacroLink);
    m_direct->setChecked(m_link->TYPE_VALUE == TQnFilterStruct::kValueExpression);
    const TLinkEditorContext context = LinkEditorContext(*m_coordinator);
    // The dependent source: by caption, then by component name; else the first.
    QString dependent = m_link->SOURCE_NAME;
    // The name is not a caption, so it is looked up as a source; when that fails too, the first
    // source is used, or an empty name when there are none.
    if (!context.sources.contains(dependent)) {
        const TQnMetaSource* found = m_coordinator->FindSource(dependent);
        dependent = found ? TQnMetaCoordinator::SourceName(found) : context.sources.value(0);
    }
    // The resolved name is written back so that the link and the combo agree.
    m_link->SOURCE_NAME = dependent;
    fillCombo(m_source, context.sources, dependent);
    // Example: a sign not in kSigns gives -1, which is clamped to 0, "=".
    m_sign->setCurrentIndex(std::max<int>(0, int(kSigns.indexOf(m_link->SIGN))));
    m_default->setText(m_link->DEFAULT_VALUE);
    m_value->setText(m_link->VALUE);
    m_macroName->setText(m_link->NAME);
    m_active->setChecked(m_link->ACTIVE);
    m_checkNull->setChecked(m_link->CHECK_NULL);
    // Cleared before updateControls, which raises and clears the flag itself.
    m_updating = false;
    updateControls();
}

void TfrmFilterEditor::changed()
{
    updateControls();
}

void TfrmFilterEditor::updateControls()
{
    // The fillCombo calls below fire currentTextChanged; the flag keeps those handlers from
    // writing the refill back into the link.
    m_updating = true;
    const TLinkControlStates s = UpdateLinkControls(*m_link, LinkEditorContext(*m_coordinator));
    setEnabledLook(m_default, s.defaultEdit);
    // The lists come from UpdateLinkControls; a saved value that is not in the new list leaves its
    // combo empty.
    fillCombo(m_masterSource, s.masterSources, m_link->MASTER_SOURCE);
    setEnabledLook(m_masterSource, s.masterSource);
    fillCombo(m_masterField, s.masterFields, m_link->MASTER_FIELD);
    setEnabledLook(m_masterField, s.masterField);
    setEnabledLook(m_value, s.valueEdit);
    setEnabledLook(m_macroName, s.macroName);
    fillCombo(m_field, s.fields, m_link->FIELD_NAME);
    setEnabledLook(m_field, s.field);
    // A disabled sign is reset to the first item.
    if (!s.sign)
        m_sign->setCurrentIndex(0);
    setEnabledLook(m_sign, s.sign);
    m_updating = false;
}

void TfrmFilterEditor::showExpression()
{
    showTextWindow(this, QStringLiteral("Выражение фильтра"), m_link->GetExpressionText(), QSize(400, 250));
}

void TfrmFilterEditor::readBack()
{
    // Copies every control into the link, overwriting the writes made on each change.
    m_link->ACTIVE = m_active->isChecked();
    m_link->CHECK_NULL = m_checkNull->isChecked();
    m_link->SIGN = m_sign->currentText();
    m_link->VALUE = m_value->text();
    m_link->NAME = m_macroName->text();
    m_link->DEFAULT_VALUE = m_default->text();
    m_link->MASTER_SOURCE = m_masterSource->currentText();
    m_link->MASTER_FIELD = m_masterField->currentText();
    m_link->SOURCE_NAME = m_source->currentText();
    m_link->FIELD_NAME = m_field->currentText();
    // TYPE_VALUE is recomputed from "Напрямую" and the master source text.
    m_link->TYPE_VALUE = LinkValueKind(m_direct->isChecked(), m_masterSource->currentText());
    m_link->TYPE_RELATION = m_macro->isChecked() ? TQnFilterStruct::kMacroLink : TQnFilterStruct::kFilterLink;
}

void TfrmFilterEditor::done(int result)
{
    // Runs for every result, including rejection.
    readBack();
    QDialog::done(result);
}

// ---- TfrmMetaCoordinatorEditor ----

namespace {

struct RowField
{
    const char* name;
    TFieldType type;
    int size;
    const char* title;
};

// Column layout of the grid's table; the sizes are the lengths writeRow cuts the texts to, and ID
// stays hidden but identifies each link.
const RowField kRowFields[] = {
    {"ID", TFieldType::ftInteger, 0, ""},
    {"NAME", TFieldType::ftString, 50, "Имя"},
    {"TYPE_RELATION", TFieldType::ftString, 25, "Тип"},
    {"SOURCE_NAME", TFieldType::ftString, 50, "Источник"},
    {"FIELD_NAME", TFieldType::ftString, 50, "Поле"},
    {"SIGN", TFieldType::ftString, 5, "Знак"},
    {"TYPE_VALUE", TFieldType::ftString, 25, "Вид значения"},
    {"VALUE", TFieldType::ftString, 255, "Значение"},
    {"DEFAULT_VALUE", TFieldType::ftString, 255, "По-умолчанию"},
    {"ACTIVE", TFieldType::ftBoolean, 0, "Активность"},
    {"MASTER_SOURCE", TFieldType::ftString, 50, "Источник хозяин"},
    {"MASTER_FIELD", TFieldType::ftString, 50, "Поле/переменная хозяин"},
    {"CHECK_NULL", TFieldType::ftBoolean, 0, "Проверка Null"},
};

QAction* commandAction(TQnContainer* container, const QString& picture)
{
    // Finds the action that prepare made for a button by its picture name; returns null when there
    // is none.
    for (int i = 0; i < container->bill().count(); ++i) {
        TQnBillItem* item = container->bill().getItem(i);
        if (item->pictureName == picture)
            return item->action;
    }
    return nullptr;
}

} // namespace

TfrmMetaCoordinatorEditor::TfrmMetaCoordinatorEditor(TQnMetaCoordinator* coordinator, QWidget* parent)
    : QDialog(parent), m_coordinator(coordinator)
{
    if (!coordinator)
        throw EQnError(QStringLiteral("Координатор не инициализирован"));
    setWindowTitle(QStringLiteral("Связи источников"));
    resize(575, 507);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_rows = std::make_unique<TMemTable>();
    for (const RowField& f : kRowFields)
        m_rows->fieldDefs().add(QString::fromLatin1(f.name), f.type, f.size);
    // The ID index serves findRow only.
    m_rows->addIndex(QStringLiteral("cdsIDFilter"), QStringLiteral("ID"));
    m_rows->createDataSet();
    for (const RowField& f : kRowFields) {
        TField* field = m_rows->fieldByName(QString::fromLatin1(f.name));
        field->setDisplayLabel(QString::fromUtf8(f.title));
        if (QLatin1String(f.name) == QLatin1String("ID"))
            field->setVisible(false);
    }

    m_grid = new TQnDataSetPanel(this);
    layout->addWidget(m_grid, 1);
    m_panel = new TQnComPanel(this);
    layout->addWidget(m_panel);

    m_grid->setDataSet(m_rows.get());
    fillRows();

    // commandAction finds these buttons' actions by the third column, the picture name.
    m_grid->addButton(QStringLiteral(" Ctrl+F2      | Добавить                 | GRID_ADD        |            |"),
                      [this](QObject*) { addLink(); });
    m_grid->addButton(QStringLiteral(" F2           | Редактировать            | GRID_EDIT       | DEFAULT    |"),
                      [this](QObject*) { editLink(); });
    m_grid->addButton(QStringLiteral(" Del          | Удалить                  | GRID_DELETE     |            |"),
                      [this](QObject*) { deleteLink(); });
    m_grid->addButtonLine();
    m_grid->addButton(QStringLiteral("        | Поднять       | PLAN_MOVE_UP     |      |"),
                      [this](QObject*) { moveUp(); });
    m_grid->addButton(QStringLiteral("        | Опустить      | PLAN_MOVE_DOWN   |      |"),
                      [this](QObject*) { moveDown(); });
    m_grid->addButtonLine();
    m_grid->addGridNavigation();
    m_grid->addButtonLine();
    m_grid->addButton(QStringLiteral("Ctrl+D  | Отладка    | OK     |      |"), [this](QObject*) { debugReport(); });
    m_grid->addButtonLine();
    // Ctrl+F finds in the grid; the switch goes without a key.
    m_grid->addButton(QStringLiteral("           | Ускоренная фильтрация   | COORD_FORCE        | %1   |")
                          .arg(m_coordinator->ForcedFilter() ? QStringLiteral("CHECKED") : QString()),
                      [this](QObject*) { toggleForced(); });
    m_grid->prepare();
    if (QAction* forced = commandAction(m_grid, QStringLiteral("COORD_FORCE"))) {
        forced->setCheckable(true);
        forced->setChecked(m_coordinator->ForcedFilter());
    }
    // Both a row change in the model and a move of the view's current row refresh the move
    // commands.
    connect(m_grid->model(), &DataSetModel::currentRowChanged, this, [this] { updateMoveCommands(); });
    connect(m_grid->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateMoveCommands(); });
    updateMoveCommands();
}

TfrmMetaCoordinatorEditor::~TfrmMetaCoordinatorEditor()
{
    // m_rows, a member, is destroyed before the base destructor deletes the child grid, so the
    // grid is detached from it first.
    m_grid->setDataSet(nullptr);
}

void TfrmMetaCoordinatorEditor::writeRow(const TQnFilterStruct& link)
{
    auto set = [this](const char* name, const QVariant& v) {
        m_rows->fieldByName(QString::fromLatin1(name))->setValue(v);
    };
    // Only a new row with a null ID takes the link's ID; an edited row keeps its own.
    if (m_rows->fieldByName(QStringLiteral("ID"))->isNull())
        set("ID", link.ID);
    set("NAME", link.NAME.left(50));
    set("TYPE_RELATION", link.GetRelationCaption());
    set("SOURCE_NAME", link.SOURCE_NAME.left(50));
    set("FIELD_NAME", link.FIELD_NAME.left(50));
    set("SIGN", link.SIGN.left(5));
    set("TYPE_VALUE", link.GetValueKindCaption());
    set("VALUE", link.VALUE.left(255));
    set("DEFAULT_VALUE", link.DEFAULT_VALUE.left(255));
    set("ACTIVE", link.ACTIVE);
    set("MASTER_SOURCE", link.MASTER_SOURCE.left(50));
    set("MASTER_FIELD", link.MASTER_FIELD.left(50));
    set("CHECK_NULL", link.CHECK_NULL);
}

void TfrmMetaCoordinatorEditor::fillRows()
{
    // Refills in the coordinator's link order with controls disabled, then moves to the first row
    // and syncs the view.
    m_rows->disableControls();
    m_rows->emptyDataSet();
    for (const auto& link : m_coordinator->Links()) {
        m_rows->append();
        writeRow(*link);
        m_rows->post();
    }
    m_rows->first();
    m_rows->enableControls();
    m_grid->syncView();
}

TQnFilterStruct* TfrmMetaCoordinatorEditor::currentLink() const
{
    // Finds the link by the current row's ID; returns null for an empty table, a null ID or an ID
    // that no link has.
    if (m_rows->isEmpty())
        return nullptr;
    const TField* id = m_rows->fieldByName(QStringLiteral("ID"));
    if (id->isNull())
        return nullptr;
    const int value = int(id->asInteger());
    for (const auto& link : m_coordinator->Links())
        if (link->ID == value)
            return link.get();
    return nullptr;
}

void TfrmMetaCoordinatorEditor::findRow(int id)
{
    const QString saved = m_rows->indexName();
    // Switches to the ID index just for findKey, takes the bookmark, then restores the previous
    // index before moving there, so the grid keeps its order.
    m_rows->setIndexName(QStringLiteral("cdsIDFilter"));
    m_rows->findKey({id});
    const TBookmark at = m_rows->bookmark();
    m_rows->setIndexName(saved);
    if (at != kNoBookmark)
        m_rows->gotoBookmark(at);
    m_grid->syncView();
}

void TfrmMetaCoordinatorEditor::addLink()
{
    TQnFilterStruct* link = m_coordinator->AddLink();
    // Null means the coordinator added nothing, and no row is added either.
    if (!link)
        return;
    m_rows->append();
    writeRow(*link);
    m_rows->post();
    m_grid->syncView();
    updateMoveCommands();
}

void TfrmMetaCoordinatorEditor::editLink()
{
    TQnFilterStruct* link = currentLink();
    // When EditLink declines, the row stays unchanged.
    if (!link || !m_coordinator->EditLink(link))
        return;
    m_rows->edit();
    writeRow(*link);
    m_rows->post();
}

void TfrmMetaCoordinatorEditor::deleteLink()
{
    TQnFilterStruct* link = currentLink();
    if (!link || !m_coordinator->DeleteLink(link))
        return;
    m_rows->deleteRecord();
    m_grid->syncView();
    updateMoveCommands();
}

void TfrmMetaCoordinatorEditor::moveCurrent(bool up)
{
    // recNo counts from 1, and the move checks use a 0-based row. Example: the third of five rows
    // gives row 2 and count 5.
    const int row = m_rows->recNo() - 1;
    const int count = m_rows->recordCount();
    if (!(up ? CanMoveLinkUp(count, row) : CanMoveLinkDown(count, row)))
        return;
    TQnFilterStruct* link = currentLink();
    if (!link)
        return;
    const bool moved = up ? m_coordinator->MoveUp(link) : m_coordinator->MoveDown(link);
    if (!moved)
        return;
    const int id = link->ID;
    // After a move the whole table is refilled in the new order, and the cursor goes back to the
    // moved link by its ID.
    fillRows();
    findRow(id);
    updateMoveCommands();
}

void TfrmMetaCoordinatorEditor::moveUp()
{
    moveCurrent(true);
}

void TfrmMetaCoordinatorEditor::moveDown()
{
    moveCurrent(false);
}

void TfrmMetaCoordinatorEditor::updateMoveCommands()
{
    // Uses the same position checks as moveCurrent, so the commands are enabled exactly when a
    // move would be tried.
    const int row = m_rows->recNo() - 1;
    const int count = m_rows->recordCount();
    if (QAction* a = commandAction(m_grid, QStringLiteral("PLAN_MOVE_UP")))
        a->setEnabled(CanMoveLinkUp(count, row));
    if (QAction* a = commandAction(m_grid, QStringLiteral("PLAN_MOVE_DOWN")))
        a->setEnabled(CanMoveLinkDown(count, row));
}

void TfrmMetaCoordinatorEditor::toggleForced()
{
    // The action's check mark follows the coordinator's new state.
    m_coordinator->SetForcedFilter(!m_coordinator->ForcedFilter());
    if (QAction* forced = commandAction(m_grid, QStringLiteral("COORD_FORCE")))
        forced->setChecked(m_coordinator->ForcedFilter());
}

QStringList TfrmMetaCoordinatorEditor::debugReport(bool show)
{
    // Debug stays on only while ApplyLinks runs and is switched off on an exception too; the
    // report is read afterwards.
    m_coordinator->SetDebug(true);
    try {
        m_coordinator->ApplyLinks();
    } catch (...) {
        m_coordinator->SetDebug(false);
        throw;
    }
    m_coordinator->SetDebug(false);
    const QStringList lines = m_coordinator->Report();
    // The report window is parented to the active window, or to this dialog when none is active.
    if (show)
        showTextWindow(QApplication::activeWindow() ? QApplication::activeWindow() : this, QStringLiteral("Отчёт"),
                       lines.join(QLatin1Char('\n')), QSize(600, 400));
    return lines;
}

void InstallLinkEditors()
{
    // Each call builds its dialog on the stack over the active window and reports acceptance as
    // true.
    TQnMetaCoordinator::SetLinkEditor([](TQnMetaCoordinator& coordinator, TQnFilterStruct& link) {
        TfrmFilterEditor form(&coordinator, &link, QApplication::activeWindow());
        return form.exec() == QDialog::Accepted;
    });
    TQnMetaCoordinator::SetLinksEditor([](TQnMetaCoordinator& copy) {
        TfrmMetaCoordinatorEditor form(&copy, QApplication::activeWindow());
        return form.exec() == QDialog::Accepted;
    });
}
