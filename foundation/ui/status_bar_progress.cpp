#include "foundation/ui/status_bar_progress.h"
#include "foundation/ui/resource_pictures.h"
#include "foundation/ui/slot_guard.h"
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QProgressBar>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <QToolButton>

namespace {

// How often a close put off waits for a box of the ended operation to go.
constexpr int kCloseRetryMs = 100;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The document window (a subwindow of an MDI area) that holds widget.
QMdiSubWindow* subWindowOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    return nullptr;
}

// The subwindow whose close button a click at pos of widget hits: the button
// of its title bar, or, while it is maximized, the one the menu bar of its
// main window holds for it.
QWidget* closedByClick(QWidget* widget, const QPoint& pos)
{
    QStyle* style = widget->style();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget)) {
        QStyleOptionTitleBar title;
        title.initFrom(sub);
        title.subControls = QStyle::SC_All;
        title.titleBarFlags = sub->windowFlags();
        title.titleBarState = uint(sub->windowState());
        title.rect = QRect(0, 0, sub->width(), style->pixelMetric(QStyle::PM_TitleBarHeight, &title, sub));
        if (style->hitTestComplexControl(QStyle::CC_TitleBar, &title, pos, sub) == QStyle::SC_TitleBarCloseButton)
            return sub;
        return nullptr;
    }
    // Qt's own class, not cast to (its qt_metacast does not know its scoped name).
    if (qstrcmp(widget->metaObject()->className(), "QMdi::ControllerWidget") != 0)
        return nullptr;
    auto* area = widget->window()->findChild<QMdiArea*>();
    QStyleOptionComplex controls;
    controls.initFrom(widget);
    controls.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
    if (area && style->hitTestComplexControl(QStyle::CC_MdiControls, &controls, pos, area) == QStyle::SC_MdiCloseButton)
        return area->currentSubWindow();
    return nullptr;
}

} // namespace

TQnStatusBarProgress::TQnStatusBarProgress(QWidget* owner)
    : QStatusBar(owner)
{
    setSizeGripEnabled(false);
    m_buttonsArea = new QWidget(this);
    m_buttonsArea->setFixedHeight(15);
    m_buttonsLayout = new QHBoxLayout(m_buttonsArea);
    m_buttonsLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonsLayout->setSpacing(0);
    m_buttonsArea->setFixedWidth(0);
    addWidget(m_buttonsArea);

    m_progressArea = new QWidget(this);
    m_progressArea->setFixedHeight(17);
    auto* layout = new QHBoxLayout(m_progressArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_caption = new QLabel(m_progressArea);
    m_caption->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_caption->setFixedWidth(m_captionWidth);
    m_bar = new QProgressBar(m_progressArea);
    m_bar->setTextVisible(false);
    m_rightPanel = new QWidget(m_progressArea);
    m_rightPanel->setFixedWidth(49);
    auto* right = new QHBoxLayout(m_rightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    m_pause = makeFlatButton(m_rightPanel, QStringLiteral("PROGRESS_PAUSE"), QStringLiteral("Пауза"));
    m_stop = makeFlatButton(m_rightPanel, QStringLiteral("PROGRESS_STOP"), QStringLiteral("Остановить"));
    m_run = makeFlatButton(m_rightPanel, QStringLiteral("PROGRESS_RUN"), QStringLiteral("Продолжить"));
    right->addWidget(m_pause);
    right->addWidget(m_stop);
    right->addWidget(m_run);
    right->addStretch();
    m_pause->hide();
    m_stop->hide();
    m_run->hide();
    connect(m_pause, &QToolButton::clicked, this, [this] { if (m_onPause) guardedCall([this] { m_onPause(this); }); });
    connect(m_stop, &QToolButton::clicked, this, [this] { pressStop(); });
    connect(m_run, &QToolButton::clicked, this, [this] { if (m_onRun) guardedCall([this] { m_onRun(this); }); });
    layout->addWidget(m_caption);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_rightPanel);
    addWidget(m_progressArea, 1);
    m_progressArea->hide();

    if (owner && owner->isWindow())
        tuneStatus(owner);
}

TQnStatusBarProgress::~TQnStatusBarProgress()
{
    if (m_running)
        qApp->removeEventFilter(this);
}

QToolButton* TQnStatusBarProgress::makeFlatButton(QWidget* parent, const QString& picture, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(16, 16);
    button->setIcon(QIcon(resourcePicture(picture)));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void TQnStatusBarProgress::setProgressCaptionWidth(int width)
{
    m_captionWidth = width;
    m_caption->setFixedWidth(width);
}

void TQnStatusBarProgress::setOnPause(TNotifyEvent handler)
{
    m_onPause = std::move(handler);
    m_pause->setVisible(bool(m_onPause));
}

void TQnStatusBarProgress::setOnStop(TNotifyEvent handler)
{
    m_onStop = std::move(handler);
    m_stop->setVisible(bool(m_onStop));
}

void TQnStatusBarProgress::setOnRun(TNotifyEvent handler)
{
    m_onRun = std::move(handler);
}

void TQnStatusBarProgress::tuneStatus(QWidget* form)
{
    m_pause->setVisible(bool(m_onPause));
    m_stop->setVisible(bool(m_onStop));
    m_run->setVisible(bool(m_onRun));
    m_caption->setFixedWidth(m_captionWidth);
    if (form)
        m_progressArea->setFixedWidth(qMax(0, form->width() - m_buttonsArea->width() - 22));
    m_progressArea->setContentsMargins(m_buttonsArea->width() > 0 ? 2 : 0, 0, 0, 0);
    update();
}

QToolButton* TQnStatusBarProgress::addButton(const QString& caption, const QString& pictureName,
                                             TNotifyEvent onClick)
{
    auto* button = new QToolButton(m_buttonsArea);
    button->setAutoRaise(true);
    button->setToolTip(caption);
    button->setFocusPolicy(Qt::NoFocus);
    int width = 16;
    if (hasResourcePicture(pictureName)) {
        button->setIcon(QIcon(resourcePicture(pictureName)));
        button->setIconSize(QSize(16, 16));
    } else {
        button->setText(caption);
        width = button->fontMetrics().horizontalAdvance(caption) + 5;
    }
    button->setFixedSize(width, 16);
    connect(button, &QToolButton::clicked, this, [button, onClick] {
        if (onClick)
            guardedCall([&] { onClick(button); });
    });
    m_buttonsLayout->addWidget(button);
    m_buttons << button;
    // The first status panel is 2 wider than the buttons it holds.
    m_buttonsArea->setFixedWidth(m_buttonsArea->width() + width + (m_buttons.size() == 1 ? 2 : 0));
    return button;
}

// Progress does not nest: a start while the progress runs (work inside
// other work) only counts, and its stop only counts back, so the outer work
// keeps its progress and its block of input until its own stop.
void TQnStatusBarProgress::start()
{
    if (m_running) {
        ++m_nestedStarts;
        return;
    }
    // A new operation starts without the last one's text.
    m_caption->clear();
    m_caption->setToolTip(QString());
    m_caption->setFixedWidth(m_captionWidth);
    m_bar->setValue(0);
    m_progressArea->show();
    // What the user sees now waits; what the operation opens from now on is its own.
    m_blocked.clear();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            m_blocked << window;
    m_running = true;
    qApp->installEventFilter(this);
    if (m_onDisable)
        m_onDisable(this);
}

void TQnStatusBarProgress::stop()
{
    if (m_nestedStarts > 0) {
        --m_nestedStarts;
        return;
    }
    m_caption->clear();
    m_caption->setToolTip(QString());
    m_bar->setValue(0);
    m_progressArea->hide();
    if (m_running) {
        m_running = false;
        qApp->removeEventFilter(this);
    }
    m_blocked.clear();
    if (m_onEnable)
        m_onEnable(this);
    // The operation still unwinds its stack from here: the closes wait for it.
    if (!m_deferredClose.isEmpty())
        QTimer::singleShot(0, this, [this] { closeDeferred(); });
}

void TQnStatusBarProgress::pressStop()
{
    // A copy: the handler may put another in its place while it runs.
    if (const TNotifyEvent onStop = m_onStop)
        guardedCall([&] { onStop(this); });
}

void TQnStatusBarProgress::deferClose(QWidget* window, bool byUser)
{
    if (!window)
        return;
    if (!m_deferredClose.contains(window))
        m_deferredClose << window;
    if (byUser)
        pressStop();
}

// Closes the windows once the operation has let them go: not while it runs
// again, nor while one of its boxes is open (the box's own caller is still on
// the stack, and so may be what the window's close would destroy).
void TQnStatusBarProgress::closeDeferred()
{
    QList<QPointer<QWidget>> waiting;
    for (const QPointer<QWidget>& window : std::exchange(m_deferredClose, {})) {
        if (!window)
            continue;
        QWidget* modal = QApplication::activeModalWidget();
        if (m_running || (modal && modal != window->window()))
            waiting << window;
        else
            guardedCall([&] { window->close(); });
    }
    for (const QPointer<QWidget>& window : std::as_const(waiting))
        if (window && !m_deferredClose.contains(window))
            m_deferredClose << window;
    // A running operation closes them at its stop.
    if (!m_deferredClose.isEmpty() && !m_running)
        QTimer::singleShot(kCloseRetryMs, this, [this] { closeDeferred(); });
}

void TQnStatusBarProgress::setProgress(QObject*, int current, int max, const QString& message)
{
    m_bar->setMaximum(max);
    m_bar->setValue(current);
    // The caption grows from its set width to hold the whole message, up to
    // half the window, so the bar keeps a usable width; only a message wider
    // than that is cut, with the whole text as its hint. (The progress area
    // may not have its width yet while a document opens.)
    const QFontMetrics metrics = m_caption->fontMetrics();
    // The frame, and the indent a framed label keeps: half an "x".
    const int frame = 2 * m_caption->frameWidth() + 2 * m_caption->margin() + metrics.horizontalAdvance(QLatin1Char('x'));
    const int wanted = metrics.horizontalAdvance(message) + frame;
    const int room = window()->width() / 2;
    const int width = qMax(m_captionWidth, qMin(wanted, room));
    m_caption->setFixedWidth(width);
    // Eliding measures finer than the whole pixels of the width: a text that
    // fits is not handed to it.
    const QString shown = wanted <= width ? message : metrics.elidedText(message, Qt::ElideRight, width - frame);
    m_caption->setText(shown);
    m_caption->setToolTip(shown == message ? QString() : message);
    QCoreApplication::processEvents();
}

bool TQnStatusBarProgress::allowed(QObject* target) const
{
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget) {
        // Windows (QWindow) pass their input on to widgets, which are checked.
        return !target->isWidgetType();
    }
    if (widget == m_progressArea || m_progressArea->isAncestorOf(widget))
        return true;
    // A message box or prompt that the operation itself opened stays usable,
    // with the lists it pops up; a window that was open before it began
    // (the record window whose record is being written) does not.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || m_blocked.contains(modal))
        return false;
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w == modal)
            return true;
    return false;
}

bool TQnStatusBarProgress::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_running)
        return QStatusBar::eventFilter(watched, event);
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && !allowed(widget)) {
            event->ignore();
            // The user's close (Alt+F4) stops the operation; one the program
            // asks for waits for it.
            deferClose(widget, event->spontaneous());
            return true;
        }
    }
    if (isUserInput(event->type()) && !allowed(watched)) {
        // Only widgets get here: allowed() lets every other receiver through.
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::KeyPress) {
            // Esc anywhere in the blocked windows stands for the stop button;
            // the document window's close key asks its close.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape)
                pressStop();
            else if (key->matches(QKeySequence::Close))
                deferClose(subWindowOf(widget), true);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                deferClose(closedByClick(widget, mouse->position().toPoint()), true);
        }
        return true;
    }
    // Shortcuts reach actions, which are no widgets: only a dialog that the
    // operation itself opened may use them. The document window's close key
    // asks its close.
    if (event->type() == QEvent::Shortcut && !watched->isWidgetType() && !QApplication::activeModalWidget()) {
        if (QKeySequence::keyBindings(QKeySequence::Close).contains(static_cast<QShortcutEvent*>(event)->key()))
            for (QObject* o = watched; o; o = o->parent())
                if (o->isWidgetType()) {
                    deferClose(subWindowOf(static_cast<QWidget*>(o)), true);
                    break;
                }
        return true;
    }
    return QStatusBar::eventFilter(watched, event);
}
