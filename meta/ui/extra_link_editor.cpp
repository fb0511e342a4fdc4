/*
 * Edits an extra link in a dialog with three tabs: an editable grid of filter parameters, a
 * read-only grid of external parameters and the caption template. The ExtraLinkEditing functions
 * turn parameters into TQnExtraLinkRow values and back, while fillGrid and gridRows move those
 * rows into and out of a QTableWidget. reload fills every tab from the link. store writes the
 * filter grid and the caption template into the link; OK does this before accepting, and
 * fillValues and showCaption do it on their own. ParameterDelegate gives TYPE and SIGN cells a
 * drop-down and gives FROM and SWITCH cells a choice button that calls chooseForCell.
 */
#include "meta/ui/extra_link_editor.h"
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QCoreApplication>
#include <QPointer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include "foundation/ui/com_panel.h"
#include "foundation/ui/ellipsis_cell_editor.h"
#include "foundation/ui/data_input_dialog.h"
#include "foundation/ui/strings_dialog.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/ui_service.h"

namespace ExtraLinkEditing {

std::vector<TQnExtraLinkRow> rowsOf(const TQnExtraParameters& parameters)
{
    std::vector<TQnExtraLinkRow> rows;
    for (int i = 0; i < parameters.count(); ++i) {
        const TQnExtraParameter* p = parameters.GetParameter(i);
        // Kind values 0 to 2 map to their word and sign values 0 to 5 map to their symbol; any
        // other value gives an empty cell instead of a lookup out of range.
        rows.push_back({p->Name, p->Kind < 3 ? ExtraParameterKindWords().at(p->Kind) : QString(), p->FieldFrom,
                        p->FieldTo, p->Sign < 6 ? ExtraParameterSignSymbols().at(p->Sign) : QString(), p->Value,
                        p->Switch});
    }
    return rows;
}

void storeRows(const std::vector<TQnExtraLinkRow>& rows, TQnExtraParameters& parameters)
{
    // Clearing first makes the result hold exactly the given rows, in their order.
    parameters.ClearParameters();
    quint8 kind = TQnExtraParameter::pkFilter;
    quint8 sign = TQnExtraParameter::psEqual;
    for (const TQnExtraLinkRow& r : rows) {
        // Cells are trimmed before the lookup, so spaces around a typed word or symbol don't make
        // it unknown.
        const int k = ExtraParameterKindWords().indexOf(r.type.trimmed());
        if (k >= 0)
            kind = quint8(k);
        const int s = ExtraParameterSignSymbols().indexOf(r.sign.trimmed());
        if (s >= 0)
            sign = quint8(s);
        parameters.AddParameter(r.name, kind, sign, r.switchText, r.value, r.to, r.from);
    }
}

QStringList parameterChoices(const std::vector<TQnExtraLinkRow>& filter, const std::vector<TQnExtraLinkRow>& external)
{
    QStringList out;
    // The caption tab's insert button uses this list and keeps only the part before the first '='.
    // For example, a row named CITY with value Moscow gives "CITY=Moscow" and inserts "[CITY]".
    for (const auto* rows : {&filter, &external})
        for (const TQnExtraLinkRow& r : *rows)
            out << r.name + QLatin1Char('=') + r.value;
    return out;
}

QStringList dropDownChoices(int column)
{
    if (column == colType)
        return ExtraParameterKindWords();
    if (column == colSign)
        return ExtraParameterSignSymbols();
    return {};
}

QStringList buttonChoices(int column, const QStringList& variables)
{
    // FROM offers the variable names as they are; chooseForCell keeps only the text before the
    // first '=', so a SWITCH choice writes just its word.
    if (column == colFrom)
        return variables;
    QStringList out;
    if (column == colSwitch)
        for (const auto& [word, hint] : ExtraParameterSwitchWords())
            out << word + QLatin1Char('=') + hint;
    return out;
}

} // namespace ExtraLinkEditing

namespace {

// The cell editors of the parameter grid: a drop-down for TYPE and SIGN, a
// text with a choice button for FROM and SWITCH.
class ParameterDelegate : public QStyledItemDelegate
{
public:
    explicit ParameterDelegate(TfrmExtraLinkEdit* form, QObject* parent)
        : QStyledItemDelegate(parent), m_form(form)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        const int column = index.column();
        // The combo is editable, so a text outside the list can still be typed.
        if (const QStringList items = ExtraLinkEditing::dropDownChoices(column); !items.isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->addItems(items);
            return combo;
        }
        if (column != ExtraLinkEditing::colFrom && column != ExtraLinkEditing::colSwitch)
            return QStyledItemDelegate::createEditor(parent, option, index);
        const TEllipsisCellEditor cell = makeEllipsisCellEditor(parent);
        QWidget* frame = cell.frame;
        QToolButton* button = cell.button;
        // commitData and closeEditor are signals and can't be emitted through the const this,
        // hence the cast.
        auto* self = const_cast<ParameterDelegate*>(this);
        // The form is held by QPointer, so a click after the dialog is gone calls nothing; row and
        // column are copied because the index itself is not kept.
        QPointer<TfrmExtraLinkEdit> form = m_form;
        const int row = index.row();
        QObject::connect(button, &QToolButton::clicked, frame, [self, frame, form, row, column] {
            // What was typed counts first; the choice then replaces it.
            emit self->commitData(frame);
            emit self->closeEditor(frame, QAbstractItemDelegate::NoHint);
            if (form)
                form->chooseForCell(row, column);
        });
        return frame;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The ellipsis frame is recognised by its child line edit named "text"; any other editor
        // falls back to the default handling.
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setEditText(text);
        else if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("text")))
            edit->setText(text);
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // A combo writes its current text, which may have been typed instead of picked.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentText(), Qt::EditRole);
        else if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("text")))
            model->setData(index, edit->text(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TfrmExtraLinkEdit* m_form;
};

const QStringList kTitles = {QStringLiteral("Подпись"), QStringLiteral("Тип"), QStringLiteral("Поле извлечния"),
                             QStringLiteral("Поле вставки"), QStringLiteral("Знак"), QStringLiteral("Значение"),
                             QStringLiteral("Переключатели")};
// Column widths are given in average characters; for example, 15 characters at 7 pixels each plus
// 8 gives 113 pixels for the first column.
const int kWidths[] = {15, 10, 14, 14, 5, 10, 40};

QTableWidget* makeGrid(QWidget* parent, bool readOnly)
{
    auto* g = new QTableWidget(0, 7, parent);
    g->setHorizontalHeaderLabels(kTitles);
    const int ch = g->fontMetrics().averageCharWidth();
    for (int c = 0; c < 7; ++c)
        g->setColumnWidth(c, kWidths[c] * ch + 8);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (readOnly)
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
}

QAction* makeAction(QWidget* owner, QToolBar* bar, const QString& text, const QKeySequence& key,
                   std::function<void()> fn)
{
    auto* a = new QAction(text, owner);
    if (!key.isEmpty())
        a->setShortcut(key);
    QObject::connect(a, &QAction::triggered, owner, [fn] { fn(); });
    // Adding the action to the owner as well as to the bar makes its shortcut work anywhere in the
    // dialog.
    owner->addAction(a);
    bar->addAction(a);
    return a;
}

} // namespace

TfrmExtraLinkEdit::TfrmExtraLinkEdit(TQnExtraLink& link, QWidget* parent) : QDialog(parent), m_link(link)
{
    setWindowTitle(QStringLiteral("Параметры фильтрации"));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    layout->addWidget(m_pages);

    auto* setup = new QWidget(m_pages);
    auto* setupLayout = new QVBoxLayout(setup);
    auto* bar = new QToolBar(setup);
    setupLayout->addWidget(bar);
    m_grid = makeGrid(setup, false);
    m_grid->setItemDelegate(new ParameterDelegate(this, m_grid));
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    setupLayout->addWidget(m_grid);
    makeAction(this, bar, QStringLiteral("Добавить параметр"), QKeySequence(Qt::Key_F3), [this] { addParameter(); });
    makeAction(this, bar, QStringLiteral("Удалить параметр"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
              [this] { deleteParameter(); });
    makeAction(this, bar, QStringLiteral("Очистить параметры"), QKeySequence(Qt::CTRL | Qt::Key_D),
              [this] { clearParameters(); });
    makeAction(this, bar, QStringLiteral("Проставить значения"), QKeySequence(Qt::CTRL | Qt::Key_U),
              [this] { fillValues(); });
    makeAction(this, bar, QStringLiteral("Поднять вверх"), QKeySequence(Qt::CTRL | Qt::Key_Up),
              [this] { moveParameter(-1); });
    makeAction(this, bar, QStringLiteral("Опустить вниз"), QKeySequence(Qt::CTRL | Qt::Key_Down),
              [this] { moveParameter(1); });
    // At this point the dialog's actions are only the six grid actions, and the grid shows them as
    // its right-click menu.
    for (QAction* a : actions())
        m_grid->addAction(a);
    m_pages->addTab(setup, QStringLiteral("Настройка"));

    auto* ext = new QWidget(m_pages);
    auto* extLayout = new QVBoxLayout(ext);
    auto* extBar = new QToolBar(ext);
    extLayout->addWidget(extBar);
    m_external = makeGrid(ext, true);
    extLayout->addWidget(m_external);
    // These two actions go only on the external tab's toolbar, so they have no shortcut and are
    // not in the grid's menu.
    extBar->addAction(QStringLiteral("Подготовть"), this, [this] { prepareExternal(); });
    extBar->addAction(QStringLiteral("Показать фильтр"), this, [this] { showFilter(); });
    m_pages->addTab(ext, QStringLiteral("Внешние параметры"));

    auto* cap = new QWidget(m_pages);
    auto* capLayout = new QVBoxLayout(cap);
    capLayout->addWidget(new QLabel(QStringLiteral("Подпись к окну (подстанова значений по имени)."), cap));
    m_caption = new QLineEdit(cap);
    capLayout->addWidget(m_caption);
    auto* insert = new QPushButton(QStringLiteral("Вставить параметр"), cap);
    auto* show = new QPushButton(QStringLiteral("Показать переменную"), cap);
    capLayout->addWidget(insert);
    capLayout->addWidget(show);
    capLayout->addWidget(new QLabel(QStringLiteral("Результат"), cap));
    m_result = new QLineEdit(cap);
    m_result->setReadOnly(true);
    capLayout->addWidget(m_result);
    capLayout->addStretch();
    connect(show, &QPushButton::clicked, this, [this] { showCaption(); });
    connect(insert, &QPushButton::clicked, this, [this] {
        // The choices come from what the grids show now, not from the link, so unsaved rows can be
        // inserted.
        QStringList list = ExtraLinkEditing::parameterChoices(gridRows(m_grid), gridRows(m_external));
        int index = 0;
        TQnStringsDialog dlg(this);
        if (!dlg.execute(index, list, QStringLiteral("Выберите параметр")) || index < 0 || index >= list.size())
            return;
        // Only the name before the first '=' goes in, between square brackets, at the cursor.
        m_caption->insert(QLatin1Char('[') + list.at(index).section(QLatin1Char('='), 0, 0) + QLatin1Char(']'));
    });
    m_pages->addTab(cap, QStringLiteral("Подпись"));

    m_panel = new TQnComPanel(this);
    layout->addWidget(m_panel);
    m_panel->setOnOkClick([this] {
        // OK stores before accepting, so a caller that sees Accepted finds the link updated.
        store();
        accept();
    });
    m_panel->setOnCancelClick([this] { reject(); });
    m_panel->setOkModalResult(mrNone);
    // reload runs last because it needs the caption edit and both grids already built.
    reload();
    m_pages->setCurrentIndex(0);
    resize(900, 450);
}

std::vector<TQnExtraLinkRow> TfrmExtraLinkEdit::gridRows(const QTableWidget* grid) const
{
    std::vector<TQnExtraLinkRow> rows;
    // A cell with no item reads as empty text.
    auto cell = [grid](int r, int c) {
        const QTableWidgetItem* it = grid->item(r, c);
        return it ? it->text() : QString();
    };
    for (int r = 0; r < grid->rowCount(); ++r)
        rows.push_back({cell(r, 0), cell(r, 1), cell(r, 2), cell(r, 3), cell(r, 4), cell(r, 5), cell(r, 6)});
    return rows;
}

void TfrmExtraLinkEdit::fillGrid(QTableWidget* grid, const std::vector<TQnExtraLinkRow>& rows)
{
    // Setting the row count first shrinks or grows the grid; then every cell gets a new item in
    // place of any old one.
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const TQnExtraLinkRow& row = rows[size_t(r)];
        const QString values[] = {row.name, row.type, row.from, row.to, row.sign, row.value, row.switchText};
        for (int c = 0; c < 7; ++c)
            grid->setItem(r, c, new QTableWidgetItem(values[c]));
    }
}

void TfrmExtraLinkEdit::reload()
{
    m_caption->setText(m_link.CaptionTemplate());
    fillGrid(m_external, ExtraLinkEditing::rowsOf(m_link.ExternalParameters()));
    fillGrid(m_grid, ExtraLinkEditing::rowsOf(m_link.FilterParameters()));
}

void TfrmExtraLinkEdit::store()
{
    ExtraLinkEditing::storeRows(gridRows(m_grid), m_link.FilterParameters());
    m_link.SetCaptionTemplate(m_caption->text());
}

bool TfrmExtraLinkEdit::chooseForCell(int row, int column)
{
    QStringList list = ExtraLinkEditing::buttonChoices(column, m_link.VariablesList());
    // A row outside the grid, or a column with no choices, returns false without opening a dialog.
    if (row < 0 || row >= m_grid->rowCount() || list.isEmpty())
        return false;
    int index = 0;
    TQnStringsDialog dlg(this);
    if (!dlg.execute(index, list, kTitles.at(column)) || index < 0 || index >= list.size())
        return false;
    QTableWidgetItem* item = m_grid->item(row, column);
    // A cell that was never edited may have no item yet, so one is made.
    if (!item)
        m_grid->setItem(row, column, item = new QTableWidgetItem());
    item->setText(list.at(index).section(QLatin1Char('='), 0, 0));
    return true;
}

void TfrmExtraLinkEdit::addParameter()
{
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    for (int c = 0; c < 7; ++c)
        m_grid->setItem(row, c, new QTableWidgetItem());
    m_grid->setCurrentCell(row, 0);
}

void TfrmExtraLinkEdit::deleteParameter()
{
    const int row = m_grid->currentRow();
    if (row >= 0)
        m_grid->removeRow(row);
}

void TfrmExtraLinkEdit::clearParameters()
{
    m_grid->setRowCount(0);
}

void TfrmExtraLinkEdit::moveParameter(int delta)
{
    const int row = m_grid->currentRow();
    const int to = row + delta;
    // Moving the first row up or the last row down does nothing; for example, delta -1 on row 0
    // gives target -1.
    if (row < 0 || to < 0 || to >= m_grid->rowCount())
        return;
    for (int c = 0; c < 7; ++c) {
        // Both items are taken out before either is set back, because setItem would delete an item
        // still in its target cell.
        QTableWidgetItem* a = m_grid->takeItem(row, c);
        QTableWidgetItem* b = m_grid->takeItem(to, c);
        m_grid->setItem(row, c, b);
        m_grid->setItem(to, c, a);
    }
    m_grid->setCurrentCell(to, m_grid->currentColumn());
}

void TfrmExtraLinkEdit::fillValues()
{
    if (!uiService().confirmOk(QStringLiteral("Осторожно, данные придется сохранить. Проджолжить?")))
        return;
    // Storing writes the grid into the link before the values are asked, so the link keeps these
    // edits even if the dialog is later cancelled.
    store();
    m_link.AskValues();
    m_link.FillAppVariables();
    reload();
}

void TfrmExtraLinkEdit::showCaption()
{
    if (!uiService().confirmOk(QStringLiteral("Осторожно, данные придется сохранить. Проджолжить?")))
        return;
    store();
    // The caption is built from the link, which is why the edits must be stored first.
    m_result->setText(m_link.BuildCaption());
}

void TfrmExtraLinkEdit::prepareExternal()
{
    // Only the external grid is refreshed; the filter grid and its unsaved edits stay as they are.
    m_link.ActivateParameters();
    fillGrid(m_external, ExtraLinkEditing::rowsOf(m_link.ExternalParameters()));
}

void TfrmExtraLinkEdit::showFilter()
{
    TQnMetaSource* source = m_link.MetaSource();
    // Without a meta source or its data set there is no filter to show.
    if (!source || !source->dataSet()) {
        uiService().showMessage(QStringLiteral("Не указан источник."));
        return;
    }
    uiService().showMessage(QStringLiteral("Фильтр: ") + source->dataSet()->filter());
}

bool AskInDataInputDialog(TQnDataInputDlg& dialog, std::vector<TQnInputRow>& rows)
{
    TQnInputCells& cells = dialog.cells();
    // The cells are cleared so that only these rows appear.
    cells.clear();
    for (const TQnInputRow& row : rows)
        cells.addCell(row.caption, row.value, row.kind);
    if (!dialog.execute())
        return false;
    // Values are copied back up to the smaller of the cell count and the row count.
    for (int i = 0; i < cells.count() && i < int(rows.size()); ++i) {
        rows[size_t(i)].caption = cells.getCell(i)->getCaption();
        rows[size_t(i)].value = cells.getCell(i)->getValue();
    }
    return true;
}

void InstallExtraLinkInputForm()
{
    TQnExtraLink::SetDefaultDataInputDlg([](std::vector<TQnInputRow>& rows) {
        // One dialog for the program's life, so that each caption shows the
        // value entered last time; the application object frees it.
        static QPointer<TQnDataInputDlg> dialog;
        // The QPointer becomes null if the dialog is deleted, and a new dialog is made then.
        if (!dialog)
            dialog = new TQnDataInputDlg(QCoreApplication::instance());
        return AskInDataInputDialog(*dialog, rows);
    });
}

void InstallExtraLinkEditor()
{
    TQnExtraLink::SetEditHook([](TQnExtraLink& link) {
        // The form lives on the stack for one modal run; the result is true only when OK stored
        // the edits.
        TfrmExtraLinkEdit form(link);
        return form.exec() == QDialog::Accepted;
    });
}
