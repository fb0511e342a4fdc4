/*
 * Builds a fixed-height bar with a sunken line along its top, a caption on the left and a
 * 245-pixel inner widget, anchored right, that carries the three buttons. The show flags feed
 * arrange, which places the buttons inside the inner widget; resizeEvent moves only the line,
 * caption and inner widget. Every click goes through clicked, and a filter on the top-level window
 * routes Esc through Cancel.
 */
#include "foundation/ui/com_panel.h"
#include "foundation/ui/slot_guard.h"
#include "platform/ui/ui_service.h"
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {
// Sizes in pixels; the 245-pixel inner width holds three 75-pixel buttons at x 5, 85 and 165, with
// 5-pixel gaps.
constexpr int kHeight = 37;
constexpr int kInnerWidth = 245;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kBevel = 2;
} // namespace

TQnComPanel::TQnComPanel(QWidget* parent)
    : QFrame(parent)
    , m_allResult(mrAll)
    , m_okResult(mrOk)
{
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(kHeight);
    // The buttons stand at the right in a block of their own width: never cut them.
    setMinimumWidth(kInnerWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_bevel = new QFrame(this);
    m_bevel->setFrameShape(QFrame::HLine);
    m_bevel->setFrameShadow(QFrame::Sunken);
    m_caption = new QLabel(this);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_inner = new QWidget(this);
    m_inner->resize(kInnerWidth, kHeight - kBevel);
    m_btnAll = new QPushButton(QStringLiteral("Выбрать все"), m_inner);
    m_btnOk = new QPushButton(QStringLiteral("Ок"), m_inner);
    m_btnCancel = new QPushButton(QStringLiteral("Отмена"), m_inner);
    // OK takes Enter; autoDefault is off on the other two so that focusing them does not make them
    // take Enter.
    m_btnOk->setDefault(true);
    m_btnOk->setAutoDefault(true);
    m_btnAll->setAutoDefault(false);
    m_btnCancel->setAutoDefault(false);
    connect(m_btnAll, &QPushButton::clicked, this, [this] { clicked(m_onAll, m_allResult); });
    connect(m_btnOk, &QPushButton::clicked, this, [this] { clicked(m_onOk, m_okResult); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { clicked(m_onCancel, mrCancel); });
    arrange();
    watchWindow();
}

void TQnComPanel::setShowBtnAll(bool show)
{
    m_showAll = show;
    arrange();
}

void TQnComPanel::setShowBtnOk(bool show)
{
    m_showOk = show;
    arrange();
}

void TQnComPanel::setShowBtnCancel(bool show)
{
    m_showCancel = show;
    arrange();
}

void TQnComPanel::arrange()
{
    // With these constants top is 2 + (37 - 2 - 25) / 2 - 2 = 5, measured inside the inner widget,
    // which starts below the bevel.
    const int top = kBevel + (kHeight - kBevel - kButtonHeight) / 2 - kBevel;
    m_btnAll->setGeometry(5, top, kButtonWidth, kButtonHeight);
    // OK moves into Cancel's slot at 165 when Cancel is hidden, so the last button stays at the
    // right edge.
    m_btnOk->setGeometry(m_showOk && !m_showCancel ? 165 : 85, top, kButtonWidth, kButtonHeight);
    m_btnCancel->setGeometry(165, top, kButtonWidth, kButtonHeight);
    m_btnAll->setVisible(m_showAll);
    m_btnOk->setVisible(m_showOk);
    m_btnCancel->setVisible(m_showCancel);
}

void TQnComPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_bevel->setGeometry(0, 0, width(), kBevel);
    m_inner->setGeometry(width() - kInnerWidth, kBevel, kInnerWidth, kHeight - kBevel);
    // The caption fills the space left of the inner widget from x 8, clamped to zero width on a
    // narrow panel.
    m_caption->setGeometry(8, kBevel, qMax(0, width() - kInnerWidth - 8), kHeight - kBevel);
}

QString TQnComPanel::caption() const
{
    return m_caption->text();
}

void TQnComPanel::setCaption(const QString& text)
{
    m_caption->setText(text);
}

void TQnComPanel::clicked(const std::function<void()>& handler, int result)
{
    // When guardedCall returns false for the handler, the dialog stays open; with no handler the
    // result applies at once.
    if (handler && !guardedCall(handler))
        return;
    if (result == mrNone)
        return;
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->done(result);
}

// The panel watches the window it sits on for Esc, which the window would
// otherwise take as a close without the Cancel button's handler.
void TQnComPanel::watchWindow()
{
    // A panel that is its own window watches nothing; the QPointer turns null if the watched
    // window is destroyed.
    QWidget* target = window() != this ? window() : nullptr;
    if (target == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = target;
    if (target)
        target->installEventFilter(this);
}

bool TQnComPanel::event(QEvent* event)
{
    // The top-level window can change when the panel or an ancestor is reparented, so the watch is
    // refreshed then and on showing.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchWindow();
    return QFrame::event(event);
}

bool TQnComPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Esc reaches the window only when the focused control did not use it.
    if (watched == m_watched && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel) && m_showCancel
        && m_btnCancel->isEnabled() && qobject_cast<QDialog*>(m_watched)) {
        // click runs the Cancel handler and closes with mrCancel through clicked; returning true
        // stops the dialog's own Esc handling from rejecting it too.
        m_btnCancel->click();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
