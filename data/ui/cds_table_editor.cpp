/*
 * A dialog that edits a TMemTable's name, its packet size and its field structure. The fields are
 * rows in the grid's own in-memory table. LoadTable turns the table's field definitions into rows
 * through FieldRowsOf and fillRows. fieldRows reads the rows back, and ApplyStructure hands them
 * to the free ApplyStructure function together with the renamed table. A hidden ID column carries
 * each row's sourceIndex. The packet size is written to the table as soon as it changes, not on
 * OK. fillFromMetaSource replaces the rows with the fields of a data set picked through the shared
 * TQnFieldSourceAccess callbacks. InstallCDSTableEditor registers the dialog as the database's
 * table editor.
 */
#include "data/ui/cds_table_editor.h"
#include "foundation/ui/grid_layout.h"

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
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A function-local static shared by every editor. Until both of its callbacks are set, the fill
// button does nothing.
TQnFieldSourceAccess& fieldSourceAccess()
{
    static TQnFieldSourceAccess access;
    return access;
}

const QString kYes = QStringLiteral("Да");
const QString kNo = QStringLiteral("Нет");

QString field(TMemTable* t, const char* name)
{
    return t->fieldByName(QString::fromLatin1(name))->asString();
}

void setField(TMemTable* t, const char* name, const QString& value)
{
    t->fieldByName(QString::fromLatin1(name))->setAsString(value);
}

} // namespace

TfrmFieldsEditor::TfrmFieldsEditor(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Редактор таблицы"));
    m_pages = new QTabWidget(this);

    auto* mainPage = new QWidget;
    m_tableName = new QLineEdit(mainPage);
    auto* packets = new QGroupBox(QStringLiteral("Разбиение на пакеты"), mainPage);
    m_packetPart = new QCheckBox(QStringLiteral("Разбивать"), packets);
    m_packetSize = new QSpinBox(packets);
    // -1 stands for no splitting; LoadTable clamps the table's value to this same range.
    m_packetSize->setRange(-1, 100000);
    m_packetSize->setValue(-1);
    m_packetSize->setEnabled(false);
    auto* packetLayout = new QVBoxLayout(packets);
    packetLayout->addWidget(m_packetPart);
    packetLayout->addWidget(new QLabel(QStringLiteral("Записей в пакете"), packets));
    packetLayout->addWidget(m_packetSize);
    auto* mainLayout = new QVBoxLayout(mainPage);
    mainLayout->addWidget(new QLabel(QStringLiteral("Имя таблицы"), mainPage));
    mainLayout->addWidget(m_tableName);
    mainLayout->addWidget(packets);
    mainLayout->addStretch(1);
    m_pages->addTab(mainPage, QStringLiteral("Главная"));

    auto* fieldsPage = new QWidget;
    m_toolBar = new QToolBar(fieldsPage);
    m_grid = new TQnCoolDBGrid(fieldsPage);
    // ";" separates pick-list items, such as the joined type names and "Да;Нет" below.
    m_grid->setAdditionSeparator(QLatin1Char(';'));
    stackEdgeToEdge(fieldsPage, {m_toolBar, m_grid}, m_grid);
    m_pages->addTab(fieldsPage, QStringLiteral("Поля"));

    QStyle* style = QApplication::style();
    auto add = [this](const QIcon& icon, const QString& hint, std::function<void()> fn) {
        QAction* action = m_toolBar->addAction(icon, hint);
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, [fn] { guardedCall(fn); });
        return action;
    };
    add(style->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Добавить"), [this] { addField(); });
    add(style->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Редактировать"),
        [this] { editField(); });
    add(style->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Удалить"), [this] { deleteField(); });
    m_toolBar->addSeparator();
    add(style->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Поднять"), [this] { moveFieldUp(); });
    add(style->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Опустить"), [this] { moveFieldDown(); });
    m_toolBar->addSeparator();
    // The fill action has no text or hint, and is found by its object name "fill".
    QAction* fill = add(style->standardIcon(QStyle::SP_FileDialogDetailedView), QString(),
                        [this] { fillFromMetaSource(); });
    fill->setToolTip(QString());
    fill->setObjectName(QStringLiteral("fill"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_panel = new TQnComPanel(this);
    stackEdgeToEdge(this, {m_pages, m_panel}, m_pages);
    resize(547, 338);

    TMemTable* t = m_grid->dataSet();
    // Each new row defaults REQUIRED to "Нет".
    t->setOnNewRecord([](TDataSet* ds) {
        ds->fieldByName(QStringLiteral("REQUIRED"))->setAsString(kNo);
    });
    // A row posted with only a name still gets REQUIRED "Нет" and TYPE "STRING".
    t->setBeforePost([](TDataSet* ds) {
        TField* required = ds->fieldByName(QStringLiteral("REQUIRED"));
        if (required->asString().isEmpty())
            required->setAsString(kNo);
        TField* type = ds->fieldByName(QStringLiteral("TYPE"));
        if (type->asString().isEmpty())
            type->setAsString(QStringLiteral("STRING"));
    });
    defineColumns();

    // m_loading stops LoadTable's own setValue from being written back to the table.
    connect(m_packetSize, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_loading && m_table)
            m_table->setPacketRecords(value);
    });
    connect(m_packetPart, &QCheckBox::clicked, this, [this] { packetPartClicked(); });
}

TfrmFieldsEditor::~TfrmFieldsEditor() = default;

void TfrmFieldsEditor::SetFieldSourceAccess(TQnFieldSourceAccess access)
{
    // Every editor reads the same access, including forms already open.
    fieldSourceAccess() = std::move(access);
}

void TfrmFieldsEditor::defineColumns()
{
    QStringList types;
    GetFieldTypeNames(&types);
    m_grid->clearColumns();
    m_grid->addColumn(QStringLiteral("ID"), QStringLiteral("ID"), 3, QString(), 0);
    m_grid->addColumn(QStringLiteral("NAME"), QStringLiteral("Имя поля"), 25, QString(), 0).required = true;
    m_grid->addColumn(QStringLiteral("TYPE"), QStringLiteral("Тип поля"), 25, types.join(QLatin1Char(';')), 0).required =
        true;
    m_grid->addColumn(QStringLiteral("SIZE"), QStringLiteral("Размер поля"), 15, QString(), 0);
    m_grid->addColumn(QStringLiteral("PRECISION"), QStringLiteral("Точность"), 15, QString(), 0);
    m_grid->addColumn(QStringLiteral("REQUIRED"), QStringLiteral("Обязательное"), 3, kYes + QLatin1Char(';') + kNo, 0)
        .required = true;
    m_grid->open();
    // Hiding ID moves the visible columns left, which is why the widths below are set by field,
    // not by a fixed column.
    m_grid->dataSet()->fieldByName(QStringLiteral("ID"))->setVisible(false);
    // The visible columns moved left: their widths follow their fields.
    const int charWidth = m_grid->fontMetrics().averageCharWidth();
    // Each width is the larger of the title width plus 12 px and displayWidth times the average
    // character width. With displayWidth 25 and a 7 px character, that gives 175 px.
    for (int column = 0; column < m_grid->dataModel()->columnCount(); ++column)
        if (TField* f = m_grid->dataModel()->fieldAt(column))
            m_grid->setColumnWidth(column, qMax(m_grid->fontMetrics().horizontalAdvance(f->displayLabel()) + 12,
                                                f->displayWidth() * charWidth));
    // A narrow field ("Обязательное") still shows its whole title.
    WidenColumnsToTitles(m_grid);
}

void TfrmFieldsEditor::SetDatabase(TQnCDSDatabase* database)
{
    if (database == m_database)
        return;
    m_database = database;
    // Only the name is shown here; SetTable reloads the name along with the rows.
    m_tableName->setText(m_database ? m_database->GetNameOfTable(m_table) : QString());
}

void TfrmFieldsEditor::SetTable(TMemTable* table)
{
    if (table == m_table)
        return;
    m_table = table;
    LoadTable();
}

void TfrmFieldsEditor::fillRows(const QList<TQnFieldRow>& rows)
{
    TMemTable* t = m_grid->dataSet();
    t->disableControls();
    try {
        m_grid->deleteAll();
        for (const TQnFieldRow& row : rows) {
            t->append();
            // A negative sourceIndex is stored as an empty ID, which fieldRows reads back as -1
            // because toInt fails on empty text.
            setField(t, "ID", row.sourceIndex < 0 ? QString() : QString::number(row.sourceIndex));
            setField(t, "NAME", row.name);
            setField(t, "TYPE", row.type);
            setField(t, "SIZE", row.size);
            setField(t, "PRECISION", row.precision);
            setField(t, "REQUIRED", row.required ? kYes : kNo);
            t->post();
        }
        t->first();
    } catch (...) {
        // Controls are enabled again even when filling raises.
        t->enableControls();
        throw;
    }
    t->enableControls();
}

void TfrmFieldsEditor::LoadTable()
{
    m_tableName->setText(m_database && m_table ? m_database->GetNameOfTable(m_table) : QString());
    TMemTable* t = m_grid->dataSet();
    // Any pending insert or edit is cancelled before the rows are replaced.
    if (t->state() != TDataSetState::dsBrowse && t->active())
        t->cancel();
    m_grid->deleteAll();
    if (!m_table)
        return;
    m_loading = true;
    // The table's packet count is clamped into the spin box range: any negative value becomes -1
    // and shows unticked.
    const int packet = qBound(-1, m_table->packetRecords(), 100000);
    m_packetSize->setValue(packet);
    m_packetSize->setEnabled(packet >= 0);
    m_packetPart->setChecked(packet >= 0);
    m_loading = false;
    fillRows(FieldRowsOf(m_table->fieldDefs()));
}

QList<TQnFieldRow> TfrmFieldsEditor::fieldRows() const
{
    QList<TQnFieldRow> rows;
    TMemTable* t = m_grid->dataSet();
    t->checkBrowseMode();
    // The current record is restored after the loop; a record number of 0 or less means there was
    // none.
    const int recNo = t->recNo();
    t->disableControls();
    for (t->first(); !t->eof(); t->next()) {
        TQnFieldRow row;
        bool ok = false;
        const int id = field(t, "ID").toInt(&ok);
        row.sourceIndex = ok ? id : -1;
        row.name = field(t, "NAME");
        row.type = field(t, "TYPE");
        row.size = field(t, "SIZE");
        row.precision = field(t, "PRECISION");
        // Any text other than "Да" reads as not required.
        row.required = field(t, "REQUIRED") == kYes;
        rows.append(row);
    }
    if (recNo > 0)
        t->setRecNo(recNo);
    t->enableControls();
    return rows;
}

void TfrmFieldsEditor::ApplyStructure()
{
    // Rows are read before the rename, so a failure while reading leaves the table's name
    // unchanged.
    const QList<TQnFieldRow> rows = fieldRows();
    if (m_database)
        m_database->RenameTable(m_table, m_tableName->text());
    if (!m_table)
        return;
    ::ApplyStructure(*m_table, rows);
}

void TfrmFieldsEditor::addField()
{
    TMemTable* t = m_grid->dataSet();
    t->checkBrowseMode();
    t->append();
}

void TfrmFieldsEditor::editField()
{
    TMemTable* t = m_grid->dataSet();
    if (!t->isEmpty())
        t->edit();
}

void TfrmFieldsEditor::deleteField()
{
    TMemTable* t = m_grid->dataSet();
    // Deleting a new row that was never posted cancels it instead of deleting a stored row.
    if (t->state() == TDataSetState::dsInsert) {
        t->cancel();
        return;
    }
    m_grid->deleteLine();
}

void TfrmFieldsEditor::moveFieldUp()
{
    m_grid->moveLineUp();
}

void TfrmFieldsEditor::moveFieldDown()
{
    m_grid->moveLineDown();
}

void TfrmFieldsEditor::fillFromMetaSource()
{
    const TQnFieldSourceAccess& access = fieldSourceAccess();
    if (!m_metaSourceList || !access.captions || !access.dataSet)
        return;
    QStringList captions = access.captions(m_metaSourceList);
    TQnStringsDialog dialog(this);
    int index = -1;
    // A cancelled choice, or no selection, leaves the rows unchanged.
    if (!dialog.execute(index, captions, QStringLiteral("Выбор источника")) || index < 0)
        return;
    // QList::value returns an empty caption instead of failing when the index is out of range.
    TDataSet* dataSet = access.dataSet(m_metaSourceList, captions.value(index));
    if (!dataSet)
        return;
    // A field keeps the records' values only where the table had a field of
    // that name; the source's positions say nothing about the table's fields.
    QList<TQnFieldRow> rows = FieldRowsOf(dataSet->fieldDefs());
    for (TQnFieldRow& row : rows)
        row.sourceIndex = m_table ? m_table->fieldDefs().indexOf(row.name) : -1;
    fillRows(rows);
}

void TfrmFieldsEditor::packetPartClicked()
{
    if (m_packetPart->isChecked()) {
        m_packetSize->setEnabled(true);
        return;
    }
    // valueChanged also writes -1 to the table. It fires only when the value changes, so the
    // explicit call below also covers a box already at -1.
    m_packetSize->setValue(-1);
    m_packetSize->setEnabled(false);
    if (m_table)
        m_table->setPacketRecords(-1);
}

void TfrmFieldsEditor::showEvent(QShowEvent* event)
{
    // The form always opens on the "Главная" page.
    m_pages->setCurrentIndex(0);
    // The form loads once as it first shows: coming back from its own
    // dialogs keeps the rows being edited.
    if (!m_shown) {
        m_shown = true;
        guardedCall([this] { LoadTable(); });
    }
    QDialog::showEvent(event);
}

void TfrmFieldsEditor::done(int result)
{
    // On OK, a failed ApplyStructure keeps the form open with its rows intact.
    if (result == mrOk && !guardedCall([this] { ApplyStructure(); }))
        return;
    QDialog::done(result);
}

void InstallCDSTableEditor()
{
    TQnCDSDatabase::SetTableEditor([](TQnCDSDatabase* database, TMemTable* table) {
        TfrmFieldsEditor form(QApplication::activeWindow());
        form.SetDatabase(database);
        form.SetTable(table);
        // Without a database, the meta-source list is null, and the fill button does nothing.
        form.setMetaSourceList(database ? database->MetaSourceList() : nullptr);
        return form.exec() == mrOk;
    });
}
