#include "foundation/ui/status_bar_progress.h"
#include "foundation/ui/resource_pictures.h"
#include "foundation/ui/slot_guard.h"
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

namespace {

// Starts made while the progress ran, each still to be stopped.
const char* const kNestedStarts = "nestedStarts";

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
    connect(m_stop, &QToolButton::clicked, this, [this] { if (m_onStop) guardedCall([this] { m_onStop(this); }); });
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
        setProperty(kNestedStarts, property(kNestedStarts).toInt() + 1);
        return;
    }
    // A new operation starts without the last one's text.
    m_caption->clear();
    m_caption->setToolTip(QString());
    m_caption->setFixedWidth(m_captionWidth);
    m_bar->setValue(0);
    m_progressArea->show();
    if (!m_running) {
        m_running = true;
        qApp->installEventFilter(this);
    }
    if (m_onDisable)
        m_onDisable(this);
}

void TQnStatusBarProgress::stop()
{
    if (const int nested = property(kNestedStarts).toInt(); nested > 0) {
        setProperty(kNestedStarts, nested - 1);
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
    if (m_onEnable)
        m_onEnable(this);
    const QList<QPointer<QWidget>> deferred = std::exchange(m_deferredClose, {});
    for (const QPointer<QWidget>& window : deferred)
        if (window)
            QTimer::singleShot(0, window.data(), [w = window] { if (w) w->close(); });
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
    // A message box or prompt that the operation itself opened stays usable.
    QWidget* modal = QApplication::activeModalWidget();
    return modal && (widget->window() == modal || modal->isAncestorOf(widget));
}

bool TQnStatusBarProgress::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_running)
        return QStatusBar::eventFilter(watched, event);
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && !allowed(widget)) {
            event->ignore();
            if (!m_deferredClose.contains(widget))
                m_deferredClose << widget;
            return true;
        }
    }
    if (isUserInput(event->type()) && !allowed(watched)) {
        // Esc anywhere in the blocked windows stands for the stop button.
        if (event->type() == QEvent::KeyPress && m_onStop
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            guardedCall([this] { m_onStop(this); });
        return true;
    }
    // Shortcuts reach actions, which are no widgets: only a dialog that the
    // operation itself opened may use them.
    if (event->type() == QEvent::Shortcut && !watched->isWidgetType() && !QApplication::activeModalWidget())
        return true;
    return QStatusBar::eventFilter(watched, event);
}
