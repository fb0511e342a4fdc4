/*
 * Implements a line edit bound to a data-source field, and a framed combo edit built around it
 * with a choose button and a fast-choice drop list. TQnDBEditBinding writes typed text into the
 * field when the edit is left, on Enter or on post, and swaps the shown value between the field's
 * display and edit forms as focus moves. TQnDBComboEdit lays a hidden TQnFastChoiceList over its
 * whole frame and filters key and focus events of the edit and the list. Typing or a choose
 * request opens the list or the choose action. When the list closes, the owner-filled key code at
 * the chosen index is passed to the owner's or the program-wide applier.
 */
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/bound_field.h"
#include "foundation/ui/choose_button.h"
#include "foundation/ui/calculator_form.h"
#include "foundation/ui/date_dialog.h"
#include "foundation/ui/field_binding.h"
#include "foundation/ui/resource_pictures.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/sql_text_utils.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/ui_service.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {
bool isEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}
} // namespace

// ---- TQnDBEdit ----

// The edit's binding: typed text is written when the edit is left, on Enter
// or when the record is posted. Out of the edit the field's value shows in its
// display format (the grid's "650 000,00"); in it, in the form it is typed.
class TQnDBEditBinding : public TQnEditorBinding<QLineEdit>
{
public:
    explicit TQnDBEditBinding(QLineEdit* edit) : TQnEditorBinding(edit, nullptr, QString())
    {
        // textEdited fires only for user edits, not for setText, so showing the field's value
        // never marks text as typed.
        connect(edit, &QLineEdit::textEdited, this, [this] { typed(); });
    }
    bool reformatting() const { return m_reformatting; }

protected:
    void showField(TField* field) override
    {
        // Example: with focus the edit shows the field's text, such as "650000"; without focus it
        // shows the display text, such as "650 000,00".
        const QString text = !field ? QString() : m_edit->hasFocus() ? field->text() : field->displayText();
        if (text == m_edit->text())
            return;
        // The same value in its other form is no change of the edit's value.
        m_reformatting = field && (m_edit->text() == field->text() || m_edit->text() == field->displayText());
        m_edit->setText(text);
        m_reformatting = false;
    }
    void writeField(TField* field) override { field->setAsString(m_edit->text()); }
    void setEditorReadOnly(bool readOnly) override { m_edit->setReadOnly(readOnly); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Leaving writes a pending text first (the base class), then both
        // entering and leaving show the value in the form that fits.
        const bool handled = TQnFieldBinding::eventFilter(watched, event);
        // A window closing or being destroyed takes the focus from a hidden
        // edit: nothing to show then, and its owners may be half gone.
        if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            && !pending() && m_edit->isVisible()) {
            // setText clears the selection, so a fully selected text, as after tabbing in, is
            // reselected after the refresh.
            const bool whole = !m_edit->text().isEmpty() && m_edit->selectedText() == m_edit->text();
            refreshFromField();
            if (whole)
                m_edit->selectAll();
        }
        return handled;
    }

private:
    bool m_reformatting = false;
};

TQnDBEdit::TQnDBEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_binding(new TQnDBEditBinding(this))
{
}

// The binding goes before the edit stops being one.
TQnDBEdit::~TQnDBEdit()
{
    delete m_binding;
}

TDataSource* TQnDBEdit::dataSource() const { return m_binding->dataSource(); }
void TQnDBEdit::setDataSource(TDataSource* source) { m_binding->setDataSource(source); }
QString TQnDBEdit::dataField() const { return m_binding->fieldName(); }
void TQnDBEdit::setDataField(const QString& name) { m_binding->setFieldName(name); }
TField* TQnDBEdit::field() const { return m_binding->field(); }
bool TQnDBEdit::dataReadOnly() const { return m_binding->dataReadOnly(); }
void TQnDBEdit::setDataReadOnly(bool value) { m_binding->setDataReadOnly(value); }
void TQnDBEdit::refreshFromField() { m_binding->refreshFromField(); }
bool TQnDBEdit::pending() const { return m_binding->pending(); }
bool TQnDBEdit::reformatting() const { return m_binding->reformatting(); }
void TQnDBEdit::updateRecord() { m_binding->updateRecord(); }

void TQnDBEdit::keyPressEvent(QKeyEvent* event)
{
    // Enter writes the typed text before the window acts on the key (a
    // dialog's default button); after a refused value the key stops here.
    if (isEnter(event) && pending()
        && !guardedCall([this] { updateRecord(); })) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- TQnFastChoiceList ----

TQnFastChoiceList::TQnFastChoiceList(QWidget* parent)
    : QComboBox(parent)
{
    // NoInsert keeps typed text from being added as an item, so item indexes stay aligned with
    // m_keyCodes.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void TQnFastChoiceList::showPopup()
{
    // The handler runs before the base shows the popup, so the list is filled first.
    if (m_onDropDown)
        m_onDropDown();
    QComboBox::showPopup();
}

void TQnFastChoiceList::hidePopup()
{
    QComboBox::hidePopup();
    // Reports the close only after the base has hidden the popup.
    if (m_onCloseUp)
        m_onCloseUp();
}

// ---- TQnDBComboEdit ----

void TQnDBComboEdit::setDefaultApplyKeyCode(TApplyKeyCodeEvent handler)
{
    SetDefaultApplyKeyCode(std::move(handler));
}

TQnDBComboEdit::TQnDBComboEdit(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setMinimumSize(20, 20);
    resize(140, 21);
    m_edit = new TQnDBEdit(this);
    m_edit->setFrame(false);
    m_button = new QToolButton(this);
    m_button->setAutoRaise(true);
    m_list = new TQnFastChoiceList(this);
    m_list->hide();
    // Focus given to the frame goes to the data edit.
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    m_list->installEventFilter(this);
    // Keys typed into an editable combo box arrive at its inner line edit, so that edit is
    // filtered as well as the combo.
    m_list->lineEdit()->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, [this] { choose(); });
    m_list->setOnCloseUp([this] {
        // closeDropList sets m_closing while it hides the popup, so this handler does not apply a
        // code a second time; a hidden list has nothing to apply.
        if (m_closing || !m_list->isVisible())
            return;
        guardedCall([this] {
            // With no current item the first one is applied; applyKeyCode ignores an index out of
            // range, so an empty list applies nothing.
            applyKeyCode(m_list->currentIndex() >= 0 ? m_list->currentIndex() : 0);
            closeDropList();
        });
    });
    // Every drop-down asks the owner for the current choices.
    m_list->setOnDropDown([this] { guardedCall([this] { fillDropList(); }); });
    setEditType(TDBEditType::etSimple);
    refit();
}

TDataSource* TQnDBComboEdit::dataSource() const
{
    return m_edit->dataSource();
}

void TQnDBComboEdit::setDataSource(TDataSource* source)
{
    m_edit->setDataSource(source);
}

QString TQnDBComboEdit::dataField() const
{
    return m_edit->dataField();
}

void TQnDBComboEdit::setDataField(const QString& name)
{
    m_edit->setDataField(name);
    refit();
}

void TQnDBComboEdit::setEditType(TDBEditType type)
{
    m_type = type;
    // The picture names are indexed by the enum's order, one name per TDBEditType value.
    static const char* const pictures[] = {"EDIT_NONE", "EDIT_COMPLEX", "EDIT_DATE", "EDIT_OPEN", "USER_COMPUTE"};
    m_button->setIcon(QIcon(resourcePicture(QString::fromLatin1(pictures[int(type)]))));
    QPalette pal = m_edit->palette();
    // A complex edit gets the button colour as its background.
    pal.setColor(QPalette::Base, type == TDBEditType::etComplex ? palette().color(QPalette::Button)
                                                                 : palette().color(QPalette::Base));
    m_edit->setPalette(pal);
}

void TQnDBComboEdit::setReadOnly(bool value)
{
    m_readOnly = value;
    m_edit->setDataReadOnly(value);
    // doChoose also checks m_readOnly, because choose is reached from the keyboard too, not only
    // through the button.
    m_button->setEnabled(!value);
}

QColor TQnDBComboEdit::color() const
{
    return m_edit->palette().color(QPalette::Base);
}

void TQnDBComboEdit::setColor(const QColor& colour)
{
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, colour);
    m_edit->setPalette(pal);
}

void TQnDBComboEdit::setPrepared(bool value)
{
    m_prepared = value;
    refit();
}

void TQnDBComboEdit::refit()
{
    placeEditAndChooseButton(contentsRect(), m_edit, m_button);
    // The list spans the whole frame, so when shown it covers both the edit and the button.
    m_list->setGeometry(rect());
}

void TQnDBComboEdit::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    refit();
}

void TQnDBComboEdit::choose()
{
    guardedCall([this] { doChoose(); });
}

void TQnDBComboEdit::doChoose()
{
    if (m_readOnly)
        return;
    // Typed text goes into the field first so that the choice starts from
    // it; a text the field refuses stays typed (reported when the edit is
    // left or the record posted) unless the choice replaces it.
    if (m_edit->pending()) {
        try {
            m_edit->updateRecord();
        } catch (const EQnError&) {
        }
    }
    // An owner's OnExecute replaces every built-in choice by type.
    if (m_onExecute) {
        m_onExecute();
        return;
    }
    TField* field = m_edit->field();
    if (!field)
        return;
    TDataSource* source = m_edit->dataSource();
    switch (m_type) {
    case TDBEditType::etDate: {
        // The date dialog is created once, owned by this control, and reused for later choices.
        if (!m_dateDialog)
            m_dateDialog = new TQnDateDialog(this);
        // A null field passes 0, which the date dialog opens on today.
        m_dateDialog->setDate(field->isNull() ? 0 : field->asDateTime());
        m_dateDialog->setUseTime(m_useTime);
        // The field is written only when the choice is confirmed and the data source enters edit
        // state.
        if (m_dateDialog->execute() && source->edit())
            field->setAsDateTime(m_dateDialog->date());
        break;
    }
    case TDBEditType::etFile: {
        UiFileRequest request;
        request.fileName = field->asString();
        if (uiService().openFile(request) && source->edit())
            field->setAsString(request.fileName);
        break;
    }
    case TDBEditType::etCalculator: {
        auto* calculator = new TfrmCalculator(this);
        // The calculator stays open after this method returns, so the result handler holds a
        // guarded source and the field name, and finds the field again when the result comes.
        QPointer<TDataSource> guardSource = source;
        const QString fieldName = field->fieldName();
        calculator->setResultHandler([guardSource, fieldName](const QString& text) {
            if (!guardSource || !guardSource->dataSet())
                return;
            TField* target = guardSource->dataSet()->findField(fieldName);
            if (target && guardSource->edit())
                target->setAsString(text);
        });
        calculator->popupBelow(this);
        break;
    }
    default:
        break;
    }
}

void TQnDBComboEdit::fillDropList()
{
    // clear() also empties the edit text, so the typed text is saved and restored afterwards.
    const QString typed = m_list->currentText();
    m_list->clear();
    m_keyCodes.clear();
    if (m_onFillDropList)
        m_onFillDropList(m_list, dataField(), m_keyCodes);
    // No item is preselected, so restoring the typed text is not overwritten by an item's text.
    m_list->setCurrentIndex(-1);
    m_list->setEditText(typed);
}

void TQnDBComboEdit::openDropList(const QString& text)
{
    m_list->setGeometry(rect());
    m_list->show();
    m_list->raise();
    m_list->setEditText(text);
    m_list->lineEdit()->setCursorPosition(int(text.size()));
    m_list->setFocus();
    // showPopup fires OnDropDown, which refills the list and sets the edit text again, so the
    // caret is moved to the end once more after it.
    m_list->showPopup();
    m_list->lineEdit()->setCursorPosition(int(m_list->currentText().size()));
}

void TQnDBComboEdit::closeDropList()
{
    // Keeps the close-up handler from applying a key code while the list is closed here.
    m_closing = true;
    m_list->hidePopup();
    m_list->hide();
    m_closing = false;
    m_edit->setFocus();
}

void TQnDBComboEdit::applyKeyCode(int index)
{
    if (index < 0 || index >= m_keyCodes.size())
        return;
    // The control's own applier is used if set, otherwise the program-wide one; when neither is
    // set, nothing is applied.
    const TApplyKeyCodeEvent& applier = m_onApplyKeyCode ? m_onApplyKeyCode : DefaultApplyKeyCode();
    if (applier)
        applier(dataSource(), dataField(), m_keyCodes[index]);
}

bool TQnDBComboEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (isChooseRequest(event)) {
            choose();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (m_fastChoose && !m_readOnly) {
                // Shift+Enter in a complex edit opens the list on the edit's current text.
                if (isEnter(key) && (key->modifiers() & Qt::ShiftModifier) && m_type == TDBEditType::etComplex) {
                    guardedCall([this] { openDropList(m_edit->text()); });
                    return true;
                }
                const QString text = key->text();
                // A single word character typed without Ctrl opens the list starting with that
                // character, and the key is consumed so the edit does not also take it.
                if (text.size() == 1 && IsWordChar(text[0]) && !(key->modifiers() & Qt::ControlModifier)) {
                    guardedCall([&] { openDropList(text); });
                    return true;
                }
            }
        }
    } else if (watched == m_list || watched == m_list->lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Alt+Enter refills the list for the typed text, applies the first item's code and
            // closes.
            if (isEnter(key) && (key->modifiers() & Qt::AltModifier)) {
                guardedCall([this] {
                    fillDropList();
                    applyKeyCode(0);
                    closeDropList();
                });
                return true;
            }
            // Shift+Enter closes the list without applying anything.
            if (isEnter(key) && (key->modifiers() & Qt::ShiftModifier)) {
                closeDropList();
                return true;
            }
            // Ctrl+Enter drops the list and runs the full choose action instead.
            if (isEnter(key) && (key->modifiers() & Qt::ControlModifier)) {
                closeDropList();
                choose();
                return true;
            }
        }
        // Acts only when focus truly leaves the shown list: not into its open popup, not through a
        // popup opening, and not to one of the list's own children.
        if (event->type() == QEvent::FocusOut && m_list->isVisible() && !m_list->view()->isVisible()
            && !m_closing && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason
            && !m_list->isAncestorOf(QApplication::focusWidget())) {
            // Text that matches no item exactly is resolved to the first item of a refilled list;
            // text that matches an item closes the list without applying.
            if (m_list->findText(m_list->currentText(), Qt::MatchExactly) < 0)
                guardedCall([this] {
                    fillDropList();
                    applyKeyCode(0);
                });
            closeDropList();
        }
    }
    return QFrame::eventFilter(watched, event);
}
