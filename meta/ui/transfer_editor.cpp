/*
 * Edits a TQnDBCharge in a three-tab dialog: the source and transfer name, the destination table
 * and connection, and a source-to-destination field mapping held in an in-memory table. Every
 * control writes straight into the charge through change handlers. These handlers are muted while
 * m_loading is set, so loadCharge and refreshes done in code don't echo values back.
 * setControlStates derives control enablement and checkbox values from the technology, alias and
 * checkboxes, and also applies them to the charge. The mapping reaches the charge's Accordance
 * only when OK is pressed. InstallTransferEditor registers this form as the charge's editor.
 */
#include "meta/ui/transfer_editor.h"
#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/environment.h"
#include "data/ui/connection_string_dialog.h"
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/com_panel.h"
#include "meta/charge.h"
#include "meta/editor_states.h"
#include "meta/meta_source.h"
#include "meta/ui/data_set_panel.h"
#include "platform/core/error.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "platform/db/sql_table.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/ui_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A drop-down that asks for its items each time it opens.
class TRefillCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Runs just before the popup opens so the items can be reloaded from current state; left
    // empty, the combo acts as a plain QComboBox.
    std::function<void()> onDropDown;
    void showPopup() override
    {
        if (onDropDown)
            onDropDown();
        QComboBox::showPopup();
    }
};

// Replaces the items with signals blocked, so no change handler fires. A non-editable combo gets
// index -1 when text is not among the items. An editable combo shows text in its edit field even
// when it is not listed, e.g. items {A, B} with text "C".
void setItems(QComboBox* combo, const QStringList& items, const QString& text)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    const int i = items.indexOf(text);
    if (i >= 0 || !combo->isEditable())
        combo->setCurrentIndex(i);
    if (combo->isEditable())
        combo->setCurrentText(text);
}

} // namespace

TQnChargeDestination OpenChargeDestination(TQnDBCharge& charge)
{
    TQnChargeDestination d;
    const QString table = charge.DestTableName().trimmed();
    switch (charge.DataTechnology()) {
    case dtBDE:
    case dtADO: {
        TSqlDatabase* db = &charge.DestinationDatabase(d.ownDatabase);
        auto t = std::make_unique<TSqlTable>();
        t->setDatabase(db);
        t->setTableName(table);
        d.table = std::move(t);
        break;
    }
    case dtCDE: {
        TQnCDSDatabase* db = charge.CDSSession() ? charge.CDSSession()->FindDatabase(charge.DBAlias()) : nullptr;
        if (!db)
            throw EQnError(QStringLiteral("База данных с именем %1 не найдена").arg(charge.DBAlias()));
        auto cursor = std::make_unique<TMemTable>();
        cursor->cloneCursor(db->FindTable(table), true);
        d.table = std::move(cursor);
        break;
    }
    case dtClient:
    case dtCustom:
        break;
    }
    return d;
}

// Pairs each source field, in source order, with itself when some destination field has the same
// name ignoring case, else with an empty string. For example, source {ID, Name} and destination
// {id} give (ID, ID) and (Name, ""). The source spelling is used on both sides, and destination
// fields with no match are dropped.
std::vector<std::pair<QString, QString>> FillAccordance(const QStringList& sourceFields,
                                                        const QStringList& destFields)
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const QString& name : sourceFields) {
        const bool there = destFields.contains(name, Qt::CaseInsensitive);
        pairs.emplace_back(name, there ? name : QString());
    }
    return pairs;
}

TQnDBChargeEditorForm::TQnDBChargeEditorForm(TQnDBCharge* charge, QWidget* parent)
    : QDialog(parent), m_charge(charge)
{
    // Rejected before any widget is built, because every handler and loadCharge dereference
    // m_charge.
    if (!charge)
        throw EQnError(QStringLiteral("Не инициализировано свойство DBCharge"));
    setWindowTitle(QStringLiteral("Редактор передачи"));
    resize(520, 430);
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    layout->addWidget(m_pages, 1);

    // "Источник"
    auto* sourcePage = new QWidget;
    auto* sourceLayout = new QVBoxLayout(sourcePage);
    auto* sourceGroup = new QGroupBox(QStringLiteral("Источник"), sourcePage);
    auto* sg = new QHBoxLayout(sourceGroup);
    m_source = new QComboBox(sourceGroup);
    m_sourcePreview = new QPushButton(QStringLiteral("Просмотр"), sourceGroup);
    m_sourceSetup = new QPushButton(QStringLiteral("Настройка"), sourceGroup);
    sg->addWidget(m_source, 1);
    sg->addWidget(m_sourcePreview);
    sg->addWidget(m_sourceSetup);
    auto* nameGroup = new QGroupBox(QStringLiteral("Имя передачи"), sourcePage);
    auto* ng = new QFormLayout(nameGroup);
    m_group = new QLineEdit(nameGroup);
    m_name = new QLineEdit(nameGroup);
    m_sameAsSource = new QPushButton(QStringLiteral("Как у источника"), nameGroup);
    ng->addRow(QStringLiteral("Группа"), m_group);
    ng->addRow(QStringLiteral("Имя"), m_name);
    ng->addRow(QString(), m_sameAsSource);
    sourceLayout->addWidget(sourceGroup);
    sourceLayout->addWidget(nameGroup);
    sourceLayout->addStretch(1);
    m_pages->addTab(sourcePage, QStringLiteral("Источник"));

    // "Приёмник"
    auto* destPage = new QWidget;
    auto* destLayout = new QVBoxLayout(destPage);
    auto* destGroup = new QGroupBox(QStringLiteral("Приёмник"), destPage);
    auto* dg = new QGridLayout(destGroup);
    auto* table = new TRefillCombo(destGroup);
    table->setEditable(true);
    // The table list is re-read from the charge on every drop-down, through runGuarded like every
    // button handler.
    table->onDropDown = [this] { runGuarded([this] { refillTables(); }); };
    m_table = table;
    m_destPreview = new QPushButton(QStringLiteral("Просмотр"), destGroup);
    m_autoClear = new QCheckBox(QStringLiteral("Очищать таблицу"), destGroup);
    m_add = new QCheckBox(QStringLiteral("Добавлять записи"), destGroup);
    dg->addWidget(new QLabel(QStringLiteral("Таблица"), destGroup), 0, 0);
    dg->addWidget(m_table, 0, 1);
    dg->addWidget(m_destPreview, 0, 2);
    dg->addWidget(m_autoClear, 1, 1);
    dg->addWidget(m_add, 2, 1);
    auto* connGroup = new QGroupBox(QStringLiteral("Подключение"), destPage);
    auto* cg = new QGridLayout(connGroup);
    m_technology = new QComboBox(connGroup);
    // Item order must follow TDataTechnology: loadCharge sets the index from int(DataTechnology())
    // and technologyChanged casts the index back.
    m_technology->addItems({QStringLiteral("BDE"), QStringLiteral("ADO"), QStringLiteral("CDE"),
                            QStringLiteral("ClientDataSet"), QStringLiteral("Custom")});
    auto* alias = new TRefillCombo(connGroup);
    alias->onDropDown = [this] { runGuarded([this] { refillAliases(); }); };
    m_alias = alias;
    m_configure = new QPushButton(QStringLiteral("Настроить"), connGroup);
    m_path = new QLineEdit(connGroup);
    m_test = new QPushButton(QStringLiteral("Тест"), connGroup);
    cg->addWidget(new QLabel(QStringLiteral("Технология"), connGroup), 0, 0);
    cg->addWidget(m_technology, 0, 1);
    cg->addWidget(new QLabel(QStringLiteral("Алиас"), connGroup), 1, 0);
    cg->addWidget(m_alias, 1, 1);
    cg->addWidget(m_configure, 1, 2);
    cg->addWidget(new QLabel(QStringLiteral("Путь к данным"), connGroup), 2, 0);
    cg->addWidget(m_path, 2, 1);
    cg->addWidget(m_test, 2, 2);
    auto* sqlGroup = new QGroupBox(QStringLiteral("SQL запросы"), destPage);
    auto* qg = new QHBoxLayout(sqlGroup);
    m_sqlBefore = new QPushButton(QStringLiteral("В начале"), sqlGroup);
    m_sqlAfter = new QPushButton(QStringLiteral("В конце"), sqlGroup);
    m_sqlNext = new QPushButton(QStringLiteral("На каждую"), sqlGroup);
    qg->addWidget(m_sqlBefore);
    qg->addWidget(m_sqlAfter);
    qg->addWidget(m_sqlNext);
    destLayout->addWidget(destGroup);
    destLayout->addWidget(connGroup);
    destLayout->addWidget(sqlGroup);
    destLayout->addStretch(1);
    m_pages->addTab(destPage, QStringLiteral("Приёмник"));

    // "Соотношение полей"
    m_mapping = std::make_unique<TMemTable>();
    m_mapping->fieldDefs().add(QStringLiteral("FIELD_SOURCE"), TFieldType::ftString, 50);
    m_mapping->fieldDefs().add(QStringLiteral("FIELD_DEST"), TFieldType::ftString, 50);
    m_mapping->createDataSet();
    m_mapping->fieldByName(QStringLiteral("FIELD_SOURCE"))->setDisplayLabel(QStringLiteral("Поле источника"));
    m_mapping->fieldByName(QStringLiteral("FIELD_DEST"))->setDisplayLabel(QStringLiteral("Поле приёмника"));
    m_grid = new TQnDataSetPanel;
    m_grid->setDataSet(m_mapping.get());
    m_grid->view()->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->addButton(QStringLiteral("        | Добавить         | GRID_ADD       |         |"),
                      [this](QObject*) { addPair(); });
    m_grid->addButton(QStringLiteral("        | Редактировать    | GRID_EDIT      | DEFAULT |"),
                      [this](QObject*) { editPair(); });
    m_grid->addButton(QStringLiteral("        | Удалить          | GRID_DELETE    |         |"),
                      [this](QObject*) { deletePair(); });
    m_grid->addButtonLine();
    m_grid->addButton(QStringLiteral("        | Заполнить список | FILL           |         |"),
                      [this](QObject*) { fillPairs(); });
    m_grid->addButton(QStringLiteral("        | Очистить список  | ENVPANEL_CLEAR |         |"),
                      [this](QObject*) { clearPairs(); });
    m_grid->prepare();
    m_pages->addTab(m_grid, QStringLiteral("Соотношение полей"));
    m_pages->setCurrentIndex(0);

    m_panel = new TQnComPanel(this);
    // OK copies the mapping grid into the charge's Accordance; the other controls have already
    // written their values as they changed.
    m_panel->setOnOkClick([this] { storeAccordance(); });
    layout->addWidget(m_panel);

    // Loaded before the handlers below are connected; afterwards m_loading mutes them whenever
    // values are set in code.
    loadCharge();

    // The combo index is also used on SourceObjects, which lines up with SourceCaptions. An index
    // past the objects sets no meta source but still stores the caption. Clearing the tooltip
    // removes the missing-source note once a real choice is made.
    connect(m_source, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_loading || i < 0)
            return;
        const auto& objects = m_charge->SourceObjects();
        m_charge->SetMetaSource(size_t(i) < objects.size() ? objects[size_t(i)].data() : nullptr);
        m_charge->SetSourceName(m_source->itemText(i));
        m_source->setToolTip(QString());
    });
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!m_loading)
            m_charge->SetComponentCaption(t);
    });
    connect(m_group, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!m_loading)
            m_charge->SetYoke(t);
    });
    connect(m_table, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!m_loading)
            m_charge->SetDestTableName(t);
    });
    connect(m_alias, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (m_loading)
            return;
        m_charge->SetDBAlias(t);
        setControlStates();
    });
    connect(m_path, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!m_loading)
            m_charge->SetDataPath(t);
    });
    connect(m_autoClear, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_charge->SetAutoClear(on);
    });
    // The box means "add records" and is stored inverted as OnlySQL.
    connect(m_add, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading)
            return;
        m_charge->SetOnlySQL(!on);
        setControlStates();
    });
    // Skipped while loading, so loadCharge setting the index doesn't reset the alias and
    // auto-clear the way technologyChanged does.
    connect(m_technology, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_loading)
            runGuarded([this, i] { technologyChanged(i); });
    });
    connect(m_sameAsSource, &QPushButton::clicked, this, [this] { runGuarded([this] { sameAsSource(); }); });
    connect(m_sourcePreview, &QPushButton::clicked, this, [this] { runGuarded([this] { previewSource(); }); });
    connect(m_sourceSetup, &QPushButton::clicked, this, [this] { runGuarded([this] { configureSource(); }); });
    connect(m_destPreview, &QPushButton::clicked, this, [this] { runGuarded([this] { previewDestination(); }); });
    connect(m_test, &QPushButton::clicked, this, [this] { runGuarded([this] { testConnection(); }); });
    connect(m_configure, &QPushButton::clicked, this, [this] { runGuarded([this] { configureConnection(); }); });
    connect(m_sqlBefore, &QPushButton::clicked, this, [this] { runGuarded([this] { editSqlBefore(); }); });
    connect(m_sqlAfter, &QPushButton::clicked, this, [this] { runGuarded([this] { editSqlAfter(); }); });
    connect(m_sqlNext, &QPushButton::clicked, this, [this] { runGuarded([this] { editSqlNext(); }); });
}

TQnDBChargeEditorForm::~TQnDBChargeEditorForm()
{
    m_grid->setDataSet(nullptr);
}

void TQnDBChargeEditorForm::loadCharge()
{
    // m_loading is held for the whole load so no handler writes back, and setControlStates runs
    // only after it is cleared.
    m_loading = true;
    m_source->clear();
    m_source->addItems(m_charge->SourceCaptions());
    int sourceIndex = -1;
    const auto& objects = m_charge->SourceObjects();
    // Matches the source by object identity first, then falls back to the caption's position in
    // SourceCaptions. If neither finds it, index -1 leaves the combo showing the placeholder.
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] && objects[i] == m_charge->MetaSource())
            sourceIndex = int(i);
    if (sourceIndex < 0 && m_charge->MetaSource())
        sourceIndex = int(m_charge->SourceCaptions().indexOf(m_charge->MetaSource()->Caption()));
    // A source that is gone is named where it stood, until another is chosen.
    const QString missing = m_charge->MissingSource();
    m_source->setPlaceholderText(missing.isEmpty() ? QString()
                                                   : QStringLiteral("Не найден источник \"%1\"").arg(missing));
    m_source->setToolTip(m_source->placeholderText());
    m_source->setCurrentIndex(sourceIndex);
    m_name->setText(m_charge->ComponentCaption());
    m_autoClear->setChecked(m_charge->AutoClear());
    m_add->setChecked(!m_charge->OnlySQL());
    m_technology->setCurrentIndex(int(m_charge->DataTechnology()));
    setItems(m_alias, m_charge->FillAliasList(), m_charge->DBAlias());
    m_path->setText(m_charge->DataPath());
    m_table->setCurrentText(m_charge->DestTableName());
    m_group->setText(m_charge->Yoke());
    // The grid is filled from the charge's Accordance; edits there reach the charge only through
    // storeAccordance.
    m_mapping->emptyDataSet();
    for (const TQnAccordanceItem& pair : m_charge->Accordance().items())
        appendPair(pair.SourceField, pair.DestField);
    m_mapping->first();
    m_loading = false;
    setControlStates();
}

void TQnDBChargeEditorForm::setControlStates()
{
    // States come from the technology, the alias text and both checkboxes, and ApplyTransferStates
    // writes them into the charge as well. The caller's m_loading is saved and restored rather
    // than cleared. This keeps the setChecked calls below from re-entering the toggled handlers,
    // which would call this again, and keeps a caller that is itself loading muted.
    const TTransferControlStates s = TransferControlStates(m_charge->DataTechnology(), m_alias->currentText(),
                                                           m_add->isChecked(), m_autoClear->isChecked());
    ApplyTransferStates(s, *m_charge);
    const bool loading = m_loading;
    m_loading = true;
    m_alias->setEnabled(s.alias);
    m_test->setEnabled(s.test);
    m_configure->setEnabled(s.configure);
    m_path->setEnabled(s.path);
    m_add->setEnabled(s.add);
    m_add->setChecked(s.addChecked);
    m_table->setEnabled(s.table);
    m_destPreview->setEnabled(s.destPreview);
    m_autoClear->setEnabled(s.autoClear);
    m_autoClear->setChecked(s.autoClearChecked);
    m_sqlBefore->setEnabled(s.sqlButtons);
    m_sqlAfter->setEnabled(s.sqlButtons);
    m_sqlNext->setEnabled(s.sqlButtons);
    m_grid->setEnabled(s.mapping);
    m_loading = loading;
}

// A negative index, as when the combo is empty, is ignored. Once the new technology is stored,
// setControlStates runs first so the charge reflects it before aliases are listed.
void TQnDBChargeEditorForm::technologyChanged(int index)
{
    if (index < 0)
        return;
    m_charge->SetDataTechnology(TDataTechnology(index));
    setControlStates();
    const QStringList aliases = m_charge->FillAliasList();
    m_loading = true;
    // The first alias is chosen, or the alias is cleared when none exist. It is written to the
    // charge directly because the alias handler is muted here.
    setItems(m_alias, aliases, QString());
    if (aliases.isEmpty()) {
        m_alias->setCurrentIndex(-1);
        m_charge->SetDBAlias(QString());
    } else {
        m_alias->setCurrentIndex(0);
        m_charge->SetDBAlias(aliases.first());
    }
    // CDE always forces auto-clear on, in both the checkbox and the charge.
    if (m_charge->DataTechnology() == dtCDE) {
        m_autoClear->setChecked(true);
        m_charge->SetAutoClear(true);
    }
    m_loading = false;
    // Runs again so the states reflect the newly chosen alias and auto-clear.
    setControlStates();
}

void TQnDBChargeEditorForm::refillAliases()
{
    m_loading = true;
    // The charge's stored alias is reselected after the list is reloaded, so opening the drop-down
    // doesn't change the choice.
    setItems(m_alias, m_charge->FillAliasList(), m_charge->DBAlias());
    m_loading = false;
}

void TQnDBChargeEditorForm::refillTables()
{
    m_loading = true;
    // As with aliases, the stored table name stays as the combo text even when the fresh list
    // lacks it.
    setItems(m_table, m_charge->FillTableList(), m_charge->DestTableName());
    m_loading = false;
}

// Values are cut to the 50-character column size before posting.
void TQnDBChargeEditorForm::appendPair(const QString& source, const QString& dest)
{
    m_mapping->append();
    m_mapping->fieldByName(QStringLiteral("FIELD_SOURCE"))->setAsString(source.left(50));
    m_mapping->fieldByName(QStringLiteral("FIELD_DEST"))->setAsString(dest.left(50));
    m_mapping->post();
}

// m_pairEditor, when set, is used instead of the built-in dialog. source and dest are in/out and
// change only when the dialog is accepted.
bool TQnDBChargeEditorForm::runPairDialog(QString& source, QString& dest)
{
    if (m_pairEditor)
        return m_pairEditor(source, dest);
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Поля"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 8, 20, 0);
    auto* sourceEdit = new QLineEdit(source, &dialog);
    auto* destEdit = new QLineEdit(dest, &dialog);
    sourceEdit->setFixedWidth(160);
    destEdit->setFixedWidth(160);
    layout->addWidget(new QLabel(QStringLiteral("Поле источника"), &dialog));
    layout->addWidget(sourceEdit);
    layout->addSpacing(20);
    layout->addWidget(new QLabel(QStringLiteral("Поле приёмника"), &dialog));
    layout->addWidget(destEdit);
    layout->addSpacing(20);
    auto* panel = new TQnComPanel(&dialog);
    layout->addWidget(panel);
    dialog.setFixedWidth(200);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    source = sourceEdit->text();
    dest = destEdit->text();
    return true;
}

void TQnDBChargeEditorForm::addPair()
{
    QString source, dest;
    if (runPairDialog(source, dest))
        appendPair(source, dest);
}

void TQnDBChargeEditorForm::editPair()
{
    // Works on the current record; an empty table has none, so nothing happens.
    if (m_mapping->isEmpty())
        return;
    QString source = m_mapping->fieldByName(QStringLiteral("FIELD_SOURCE"))->asString();
    QString dest = m_mapping->fieldByName(QStringLiteral("FIELD_DEST"))->asString();
    if (!runPairDialog(source, dest))
        return;
    m_mapping->edit();
    m_mapping->fieldByName(QStringLiteral("FIELD_SOURCE"))->setAsString(source.left(50));
    m_mapping->fieldByName(QStringLiteral("FIELD_DEST"))->setAsString(dest.left(50));
    m_mapping->post();
}

void TQnDBChargeEditorForm::deletePair()
{
    if (!m_mapping->isEmpty())
        m_mapping->deleteRecord();
}

void TQnDBChargeEditorForm::clearPairs()
{
    m_mapping->emptyDataSet();
}

// Prepares the source when needed and opens the destination only long enough to read its field
// names. It then replaces every mapping row with FillAccordance's pairs. It returns unchanged when
// there is no source, no source dataset after Prepare, or no destination table, as with client and
// custom technologies.
void TQnDBChargeEditorForm::fillPairs()
{
    TQnMetaSource* source = m_charge->MetaSource();
    if (!source)
        return;
    if (!source->IsPrepared() || !source->dataSet())
        source->Prepare();
    TQnChargeDestination dest = OpenChargeDestination(*m_charge);
    if (!source->dataSet() || !dest.table)
        return;
    dest.table->open();
    const auto pairs = FillAccordance(source->dataSet()->fieldNames(), dest.table->fieldNames());
    dest.table->close();
    m_mapping->disableControls();
    m_mapping->emptyDataSet();
    for (const auto& [from, to] : pairs)
        appendPair(from, to);
    m_mapping->first();
    m_mapping->enableControls();
    m_grid->syncView();
}

void TQnDBChargeEditorForm::storeAccordance()
{
    // The table is brought back to browse mode before the scan. The current row is kept by
    // bookmark and restored afterwards, and controls are disabled while the cursor walks every
    // row.
    m_mapping->checkBrowseMode();
    // The Accordance is cleared first, so it ends up as exactly the grid rows in grid order.
    m_charge->Accordance().Clear();
    const TBookmark at = m_mapping->bookmark();
    m_mapping->disableControls();
    for (m_mapping->first(); !m_mapping->eof(); m_mapping->next())
        m_charge->Accordance().Add({m_mapping->fieldByName(QStringLiteral("FIELD_SOURCE"))->asString(),
                                    m_mapping->fieldByName(QStringLiteral("FIELD_DEST"))->asString()});
    if (at != kNoBookmark)
        m_mapping->gotoBookmark(at);
    m_mapping->enableControls();
}

void TQnDBChargeEditorForm::sameAsSource()
{
    // Setting the name fires its handler, so the source caption also becomes the charge's
    // component caption.
    if (m_source->currentIndex() >= 0)
        m_name->setText(m_source->currentText());
}

void TQnDBChargeEditorForm::previewSource()
{
    TQnMetaSource* source = m_charge->MetaSource();
    if (!source)
        return;
    // Prepare runs when the source is not prepared or has no dataset yet; the window opens only if
    // a dataset exists afterwards.
    if (!source->IsPrepared() || !source->dataSet())
        source->Prepare();
    if (source->dataSet())
        source->ShowDataSetWindow(source->dataSet());
}

void TQnDBChargeEditorForm::configureSource()
{
    if (TQnMetaSource* source = m_charge->MetaSource())
        source->EditComponent();
}

void TQnDBChargeEditorForm::previewDestination()
{
    // A null table, as for client and custom technologies, means there is nothing to show.
    TQnChargeDestination dest = OpenChargeDestination(*m_charge);
    if (!dest.table)
        return;
    dest.table->open();
    // A throwaway TQnMetaSource is used only for its data-set window, captioned with the table
    // name. The table is closed once ShowDataSetWindow returns.
    TQnMetaSource viewer(this);
    viewer.SetCaption(m_charge->DestTableName());
    viewer.ShowDataSetWindow(dest.table.get());
    dest.table->close();
}

void TQnDBChargeEditorForm::testConnection()
{
    // Only BDE is tested. It uses the charge's BDE session or the default one, and only a
    // connected database produces a message.
    if (m_charge->DataTechnology() != dtBDE)
        return;
    TSqlSession* session = m_charge->BDESession() ? m_charge->BDESession() : &TSqlSession::defaultSession();
    TSqlDatabase* db = session->openDatabase(m_charge->DBAlias());
    if (db && db->connected())
        uiService().showMessage(QStringLiteral("Успешное соединение"));
}

void TQnDBChargeEditorForm::configureConnection()
{
    QString text = m_charge->ResolveConnectionString();
    // The charge is updated only when the connection-string editor reports acceptance.
    if (EditConnectionString(text, this))
        m_charge->SetConnectionString(text);
}

bool TQnDBChargeEditorForm::runSqlDialog(const QString& title, QString& text)
{
    // m_sqlEditor, when set, replaces the built-in dialog; text is in/out and changes only on
    // accept.
    if (m_sqlEditor)
        return m_sqlEditor(title, text);
    QDialog dialog(this);
    dialog.setWindowTitle(title);
    dialog.resize(600, 400);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new TQnRichEdit(&dialog);
    editor->crayons().clearRules();
    editor->setSQLColoring();
    const QColor red(255, 0, 0);
    // Variables are highlighted in red. When the source dataset is open, each field is added with
    // its current value or NULL. Otherwise each declared source field is added as NULL.
    // Environment variables are added only when there is a source.
    if (TQnMetaSource* source = m_charge->MetaSource()) {
        TDataSet* ds = source->dataSet();
        if (ds && ds->active()) {
            for (TField* f : ds->fields())
                editor->crayons().addVariable(f->fieldName(), f->isNull() ? QStringLiteral("NULL") : f->asString(),
                                              QString(), red);
        } else {
            for (const auto& f : source->Fields())
                editor->crayons().addVariable(f->FieldName, QStringLiteral("NULL"), QString(), red);
        }
        if (TQnEnvironment* env = m_charge->Environment()) {
            const TQnEnvVariables& vars = env->Variables();
            for (int i = 0; i < vars.count(); ++i)
                editor->crayons().addVariable(vars.GetVariable(i)->name, vars.GetVariable(i)->value, QString(), red);
        }
    }
    editor->setText(text);
    editor->formButtons();
    editor->prepare();
    layout->addWidget(editor, 1);
    auto* panel = new TQnComPanel(&dialog);
    layout->addWidget(panel);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = editor->text();
    return true;
}

bool TQnDBChargeEditorForm::editSql(const QString& title, QStringList& lines)
{
    // Lines are joined for editing and split back after CRLF is normalised, e.g. "a\r\nb" gives
    // {"a", "b"}. Empty text gives an empty list, since splitting it would yield one empty line.
    QString text = lines.join(QLatin1Char('\n'));
    if (!runSqlDialog(title, text))
        return false;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines = text.split(QLatin1Char('\n'));
    if (text.isEmpty())
        lines.clear();
    return true;
}

void TQnDBChargeEditorForm::editSqlBefore()
{
    // The charge's SQL list is edited in place, as are those in editSqlAfter and editSqlNext; a
    // cancelled dialog leaves it untouched.
    editSql(QStringLiteral("Запрос перед передачей"), m_charge->SQLBefore());
}

void TQnDBChargeEditorForm::editSqlAfter()
{
    editSql(QStringLiteral("Запрос после передачи"), m_charge->SQLAfter());
}

void TQnDBChargeEditorForm::editSqlNext()
{
    editSql(QStringLiteral("Запрос на каждую запись"), m_charge->SQLNext());
}

void InstallTransferEditor()
{
    // The registered callback edits the charge it is given in a modal form parented to the active
    // window, and returns whether the user accepted.
    TQnDBCharge::SetEditor([](TQnDBCharge& copy) {
        TQnDBChargeEditorForm form(&copy, QApplication::activeWindow());
        return form.exec() == QDialog::Accepted;
    });
}
