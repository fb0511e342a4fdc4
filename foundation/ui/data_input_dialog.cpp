/*
 * Builds a modal data-entry dialog of stacked rows, each a caption over one editor picked from
 * eight by a kind text. TQnInputCells makes each row inside the dialog's cell area, sets its kind,
 * options and value, and then resizes the form. Every value moves as text and is converted for
 * each kind. When the dialog finishes, it keeps captions, values, window codes and display texts
 * in four parallel lists, and a later cell with a remembered caption takes its value back. A
 * window cell keeps its key apart from the shown text and fills both through the dialog's
 * call-window handler.
 */
#include "foundation/ui/data_input_dialog.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/slot_guard.h"
#include "platform/core/error.h"
#include "platform/dataset/data_source.h"
#include "platform/ui/ui_service.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

namespace {
constexpr int kRowHeight = 50;
const QString kYes = QStringLiteral("Да");
const QString kNo = QStringLiteral("Нет");

} // namespace

// Every cell has all eight editors, and setKind shows only one of them. The row number places the
// frame: row 2 sits at y = 10 + 50 * 2 = 110.
TQnInputCell::TQnInputCell(TQnDataInputDlg* dialog, QWidget* parent, int row)
    : QFrame(parent)
    , m_dialog(dialog)
{
    setFrameShape(QFrame::NoFrame);
    setGeometry(20, 10 + kRowHeight * row, 400, kRowHeight);
    m_label = new QLabel(this);
    m_label->move(5, 5);
    m_string = new QLineEdit(this);
    m_date = new TQnComboEdit(this);
    m_date->setEditType(TEditType::etDate);
    m_float = new QLineEdit(this);
    m_check = new QCheckBox(this);
    m_window = new TQnComboEdit(this);
    m_window->setEditType(TEditType::etComplex);
    m_window->edit()->setReadOnly(true);
    m_window->setOnExecute([this] { callWindow(); });
    m_mask = new QLineEdit(this);
    m_list = new QComboBox(this);
    m_list->setEditable(false);
    m_counter = new QSpinBox(this);
    // Without bounds in the option text the counter takes any whole number.
    m_counter->setRange(INT_MIN, INT_MAX);
    // Editors go just below the caption's natural height, so they do not cover it.
    const int top = m_label->sizeHint().height() + 5;
    for (QWidget* w : {static_cast<QWidget*>(m_string), static_cast<QWidget*>(m_date),
                       static_cast<QWidget*>(m_float), static_cast<QWidget*>(m_check),
                       static_cast<QWidget*>(m_window), static_cast<QWidget*>(m_mask),
                       static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_counter)})
        w->setGeometry(5, top, 390, 21);
    // A new cell starts as a plain text line until addCell sets its real kind.
    setKind(ikString);
}

QString TQnInputCell::getCaption() const
{
    return m_label->text();
}

void TQnInputCell::setCaption(const QString& caption)
{
    m_label->setText(caption);
    m_label->adjustSize();
}

QWidget* TQnInputCell::control() const
{
    switch (m_kind) {
    case ikDate: return m_date;
    case ikFloat: return m_float;
    case ikCheckBox: return m_check;
    case ikWindow: return m_window;
    case ikEditMask: return m_mask;
    case ikListBox: return m_list;
    case ikCounter: return m_counter;
    default: return m_string;
    }
}

void TQnInputCell::setKind(int kind)
{
    m_kind = kind;
    for (QWidget* w : {static_cast<QWidget*>(m_string), static_cast<QWidget*>(m_date),
                       static_cast<QWidget*>(m_float), static_cast<QWidget*>(m_check),
                       static_cast<QWidget*>(m_window), static_cast<QWidget*>(m_mask),
                       static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_counter)})
        w->setVisible(w == control());
}

// Only the options the spec carries are applied. An empty item list keeps the current items, and a
// missing bound keeps the open counter range.
void TQnInputCell::applySpec(const TInputKindSpec& spec)
{
    if (!spec.listItems.isEmpty()) {
        m_list->clear();
        m_list->addItems(spec.listItems);
    }
    if (spec.kind == ikEditMask)
        m_mask->setInputMask(translateEditMask(spec.editMask).qtMask);
    if (spec.hasMinimum)
        m_counter->setMinimum(spec.minimum);
    if (spec.hasMaximum)
        m_counter->setMaximum(spec.maximum);
    if (spec.kind == ikWindow) {
        m_windowCode = spec.windowCode;
        m_displayField = spec.displayField;
        m_keyField = spec.keyField;
    }
}

// A check box reads as kYes or kNo. A list with nothing selected gives an empty string, and a
// window cell gives its key, not the text shown.
QString TQnInputCell::getValue() const
{
    switch (m_kind) {
    case ikDate: return m_date->text();
    case ikFloat: return m_float->text();
    case ikCheckBox: return m_check->isChecked() ? kYes : kNo;
    case ikWindow: return m_value;
    case ikEditMask: return m_mask->text();
    case ikListBox: return m_list->currentIndex() >= 0 ? m_list->currentText() : QString();
    case ikCounter: return m_counter->text();
    default: return m_string->text();
    }
}

// Input that does not fit the kind is ignored: a list text with no exact match or a counter text
// that is not a whole number (" 7 " parses as 7) leaves the editor as it was.
void TQnInputCell::setValue(const QString& value)
{
    switch (m_kind) {
    case ikDate: m_date->setText(value); break;
    case ikFloat: m_float->setText(value); break;
    case ikCheckBox: m_check->setChecked(value == kYes); break;
    case ikWindow: m_value = value; break;
    case ikEditMask: m_mask->setText(value); break;
    case ikListBox: {
        const int index = m_list->findText(value, Qt::MatchExactly);
        if (index >= 0)
            m_list->setCurrentIndex(index);
        break;
    }
    case ikCounter: {
        bool ok = false;
        const int number = value.trimmed().toInt(&ok);
        if (ok)
            m_counter->setValue(number);
        break;
    }
    default: m_string->setText(value); break;
    }
}

void TQnInputCell::setDisplayValue(const QString& value)
{
    m_displayValue = value;
    m_window->setText(value);
}

// With no handler set, the user gets a message and nothing changes.
void TQnInputCell::callWindow()
{
    const TCallWindowEvent& handler = m_dialog->onCallWindow();
    if (!handler) {
        uiService().showMessage(QStringLiteral("Не указано окно для вызова."));
        return;
    }
    TAskWindowRec request;
    request.WindowCode = m_windowCode;
    request.Caption = QStringLiteral("Введите значения");
    request.KeyField = m_keyField;
    request.KeyValue = m_value;
    request.DisplayField = m_displayField;
    request.Chosen = true;
    const TAskWindowRec answer = handler(request);
    // Cancelling in the window keeps the earlier key and display text.
    if (answer.Chosen) {
        m_value = answer.KeyValue;
        setDisplayValue(answer.DisplayValue);
    }
}

TQnInputCells::~TQnInputCells()
{
    clear();
}

// Order matters here: the kind must be set before setValue, which switches on it, and applySpec
// must run first so list items exist for findText and counter bounds apply to the value.
TQnInputCell* TQnInputCells::addCell(const QString& caption, const QString& value, const QString& kind)
{
    const int row = count();
    auto* cell = new TQnInputCell(m_dialog, m_dialog->cellArea(), row);
    cell->setCaption(caption);
    const TInputKindSpec spec = parseInputKind(kind);
    cell->setKind(spec.kind);
    cell->applySpec(spec);
    cell->setValue(value);
    if (spec.kind == ikWindow) {
        // The display of a key chosen in an earlier run.
        for (int i = 0; i < m_dialog->m_memValues.size() && i < m_dialog->m_memWindowCodes.size()
                        && i < m_dialog->m_memDisplayValues.size();
             ++i)
            if (m_dialog->m_memValues[i] == value && m_dialog->m_memWindowCodes[i] == cell->windowCode()) {
                cell->setDisplayValue(m_dialog->m_memDisplayValues[i]);
                break;
            }
    }
    m_cells.append(cell);
    // A value remembered under the same caption overrides the one passed in. The index is checked
    // against all four lists because they are read together.
    const int remembered = m_dialog->m_memCaptions.indexOf(caption);
    if (remembered >= 0 && remembered < m_dialog->m_memValues.size()
        && remembered < m_dialog->m_memWindowCodes.size() && remembered < m_dialog->m_memDisplayValues.size()) {
        cell->setValue(m_dialog->m_memValues[remembered]);
        if (spec.kind == ikWindow)
            cell->setDisplayValue(m_dialog->m_memDisplayValues[remembered]);
    }
    cell->show();
    m_dialog->fitForm();
    return cell;
}

void TQnInputCells::clear()
{
    // The list is emptied before the deletes, so it never holds a deleted cell, and a second clear
    // from the destructor does nothing.
    for (TQnInputCell* cell : std::exchange(m_cells, {}))
        delete cell;
}

// Out-of-range indexes throw EListError instead of returning null.
TQnInputCell* TQnInputCells::getCell(int index) const
{
    if (index < 0 || index >= m_cells.size())
        throw EListError(QStringLiteral("Индекс списка вне диапазона (%1)").arg(index));
    return m_cells[index];
}

QString TQnInputCells::caption(int index) const
{
    return getCell(index)->getCaption();
}

TQnDataInputDlg::TQnDataInputDlg(QObject* owner)
    : QObject(owner)
    , m_cells(this)
{
    m_form = new QDialog(qobject_cast<QWidget*>(owner));
    m_form->setWindowTitle(QStringLiteral("Введите данные"));
    m_form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    m_area = new QWidget(m_form);
    m_panel = new TQnComPanel(m_form);
    auto* layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_area, 1);
    layout->addWidget(m_panel);
    // Values are stored on every close, whatever the result, so the next addCell can bring them
    // back.
    connect(m_form, &QDialog::finished, this, [this] { remember(); });
    fitForm();
}

TQnDataInputDlg::~TQnDataInputDlg()
{
    // Cells are deleted first, while the form that owns them is still alive. Deleting the form
    // first would free them under the list's pointers.
    m_cells.clear();
    delete m_form;
}

void TQnDataInputDlg::fitForm()
{
    // The width is fixed, and each row adds 50 to the height: three cells give 50 * 3 + 87 = 237.
    m_form->setFixedSize(440, kRowHeight * m_cells.count() + 87);
}

void TQnDataInputDlg::focusFirstCell()
{
    if (m_cells.count() > 0)
        m_cells.getCell(0)->control()->setFocus();
}

bool TQnDataInputDlg::execute()
{
    focusFirstCell();
    // Returns true only when the dialog ends with mrOk.
    return m_form->exec() == mrOk;
}

// The four lists are rebuilt in cell order, so one index refers to the same cell in each of them.
void TQnDataInputDlg::remember()
{
    m_memCaptions.clear();
    m_memValues.clear();
    m_memWindowCodes.clear();
    m_memDisplayValues.clear();
    for (int i = 0; i < m_cells.count(); ++i) {
        TQnInputCell* cell = m_cells.getCell(i);
        m_memCaptions << cell->getCaption();
        m_memValues << cell->getValue();
        m_memWindowCodes << cell->windowCode();
        m_memDisplayValues << cell->displayValue();
    }
}
