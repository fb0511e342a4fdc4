/*
 * Implements a sunken frame holding a borderless line edit and a tool button, with a caption label
 * that lives on the frame's parent so it can sit outside the frame. The edit type sets the button
 * picture, the date input mask and the edit's background, and decides what doChoose does: a
 * calendar, a file or folder request, or the owner's OnExecute. Move, show, parent and size events
 * keep the label beside the frame.
 */
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/choose_button.h"
#include "foundation/ui/date_dialog.h"
#include "foundation/range_periods.h"
#include "foundation/ui/resource_pictures.h"
#include "foundation/ui/slot_guard.h"
#include "platform/ui/ui_service.h"
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

// Example: a control at (100, 50) sized 140 x 20, a label 60 x 15 and spacing 5 give (35, 52) for
// lpLeft and (100, 30) for lpAbove; the side positions drop 2 pixels.
QPoint comboLabelPosition(const QRect& control, const QSize& label, TLabelPosition position, int spacing)
{
    switch (position) {
    case TLabelPosition::lpAbove:
        return QPoint(control.left(), control.top() - label.height() - spacing);
    case TLabelPosition::lpBelow:
        return QPoint(control.left(), control.top() + control.height() + spacing);
    case TLabelPosition::lpLeft:
        return QPoint(control.left() - label.width() - spacing, control.top() + 2);
    case TLabelPosition::lpRight:
        return QPoint(control.left() + control.width() + spacing, control.top() + 2);
    }
    return control.topLeft();
}

TQnComboEdit::TQnComboEdit(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setMinimumSize(20, 20);
    resize(140, 20);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_button = new QToolButton(this);
    m_button->setAutoRaise(true);
    // A parentless label would be a window of its own, so it is shown only when there is a parent.
    m_label = new QLabel(parent);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (parent)
        m_label->show();
    // Focus given to the frame goes to the edit, and the edit's events are checked for choose
    // requests.
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, [this] { choose(); });
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (m_onChange)
            guardedCall(m_onChange);
    });
    refit();
    applyColours();
}

TQnComboEdit::~TQnComboEdit()
{
    // The label belongs to the parent, so it is deleted here; the QPointer reads null if the
    // parent deleted it first, and deleting null does nothing.
    delete m_label.data();
}

void TQnComboEdit::setEditType(TEditType type)
{
    m_type = type;
    QString picture;
    switch (type) {
    case TEditType::etSimple: break;
    case TEditType::etComplex: picture = QStringLiteral("EDIT_COMPLEX"); break;
    case TEditType::etDate: picture = QStringLiteral("EDIT_DATE"); break;
    case TEditType::etFile:
    case TEditType::etDirectory: picture = QStringLiteral("EDIT_OPEN"); break;
    }
    // etSimple sets no picture and keeps whatever icon the button had.
    if (!picture.isEmpty())
        m_button->setIcon(QIcon(resourcePicture(picture)));
    // Two required digits, a dot, two required digits, a dot and up to four optional digits,
    // blanks shown as spaces; other types clear the mask.
    m_edit->setInputMask(type == TEditType::etDate ? QStringLiteral("00.00.9999; ") : QString());
    applyColours();
}

QString TQnComboEdit::text() const
{
    return m_edit->text();
}

void TQnComboEdit::setText(const QString& text)
{
    m_edit->setText(text);
}

QString TQnComboEdit::caption() const
{
    // The label can be gone with its parent, hence the null checks here and below.
    return m_label ? m_label->text() : QString();
}

void TQnComboEdit::setCaption(const QString& caption)
{
    if (!m_label)
        return;
    m_label->setText(caption);
    m_label->adjustSize();
    placeLabel();
}

void TQnComboEdit::setLabelPosition(TLabelPosition position)
{
    m_labelPosition = position;
    placeLabel();
}

void TQnComboEdit::setLabelSpacing(int spacing)
{
    m_labelSpacing = spacing;
    placeLabel();
}

void TQnComboEdit::setPrepared(bool value)
{
    m_prepared = value;
    refit();
}

void TQnComboEdit::setShowen(bool value)
{
    m_showen = value;
    setVisible(value);
    m_edit->setVisible(value);
    m_button->setVisible(value);
    if (m_label)
        m_label->setVisible(value);
}

void TQnComboEdit::setControlEnabled(bool enabled)
{
    // The label is no child of the frame, so it does not follow the frame's enabled state by
    // itself.
    setEnabled(enabled);
    if (m_label)
        m_label->setEnabled(enabled);
}

void TQnComboEdit::applyColours()
{
    QPalette pal = m_edit->palette();
    const QPalette base = palette();
    QColor colour = base.color(QPalette::Base);
    // A disabled control and the etComplex type show the edit on the button colour.
    if (!isEnabled() || m_type == TEditType::etComplex)
        colour = base.color(QPalette::Button);
    pal.setColor(QPalette::Base, colour);
    m_edit->setPalette(pal);
}

void TQnComboEdit::refit()
{
    placeEditAndChooseButton(contentsRect(), m_edit, m_button);
}

void TQnComboEdit::placeLabel()
{
    if (!m_label)
        return;
    // Reparenting hides a widget, so after following the frame to a new parent the label is shown
    // again only when showen and a parent exists.
    if (m_label->parentWidget() != parentWidget()) {
        m_label->setParent(parentWidget());
        m_label->setVisible(m_showen && parentWidget());
    }
    m_label->adjustSize();
    // geometry() is in the parent's coordinates, the same ones the label is moved in.
    m_label->move(comboLabelPosition(geometry(), m_label->size(), m_labelPosition, m_labelSpacing));
}

void TQnComboEdit::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    refit();
    placeLabel();
}

bool TQnComboEdit::event(QEvent* event)
{
    const bool result = QFrame::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        placeLabel();
    // The label sits on the parent: it follows the control when the control
    // itself is shown or hidden.
    if (m_label && m_label->parentWidget()) {
        if (event->type() == QEvent::ShowToParent)
            m_label->setVisible(m_showen);
        else if (event->type() == QEvent::HideToParent)
            m_label->hide();
    }
    return result;
}

void TQnComboEdit::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // The edit's background depends on both the enabled state and the frame's palette.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        applyColours();
}

bool TQnComboEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && isChooseRequest(event)) {
        choose();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

TQnDateDialog* TQnComboEdit::dateDialog()
{
    // Built once with this frame as owner and reused by later choices.
    if (!m_dateDialog)
        m_dateDialog = new TQnDateDialog(this);
    return m_dateDialog;
}

void TQnComboEdit::choose()
{
    guardedCall([this] { doChoose(); });
}

void TQnComboEdit::doChoose()
{
    // beforeChoose and afterChoose run around every kind of choice, also when the dialog is
    // cancelled.
    if (m_beforeChoose)
        m_beforeChoose();
    switch (m_type) {
    case TEditType::etDate: {
        TQnDateDialog* dialog = dateDialog();
        const QDate current = rangeParseDate(m_edit->text());
        // A text that is no date starts the calendar on today.
        dialog->setDate(current.isValid() ? dateToDateTime(current) : 0);
        // useTime is handed over on every choice; the edit text changes only when the dialog
        // returns true.
        dialog->setUseTime(m_useTime);
        if (dialog->execute())
            m_edit->setText(rangeDateText(dateTimeToDate(dialog->date())));
        break;
    }
    case TEditType::etFile: {
        UiFileRequest request;
        request.initialDir = m_initialDir;
        request.filter = m_filter;
        request.fileName = m_edit->text();
        // The current text goes in as the proposed file name and is replaced only when the request
        // is accepted.
        if (uiService().openFile(request))
            m_edit->setText(request.fileName);
        break;
    }
    case TEditType::etDirectory: {
        // The folder dialog starts from the initial directory, not from the edit's text.
        QString folder = m_initialDir;
        if (uiService().chooseFolder(QStringLiteral("Выбор каталога"), folder))
            m_edit->setText(folder);
        break;
    }
    default:
        // etSimple and etComplex land here.
        if (m_onExecute)
            m_onExecute();
        break;
    }
    if (m_afterChoose)
        m_afterChoose();
}
