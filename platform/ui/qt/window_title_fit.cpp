#include "platform/ui/qt/window_title_fit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

// Room the frame takes beside the title: the window's icon, its close,
// maximise and minimise buttons and the gaps between them.
constexpr int kFrameRoom = 160;

// Widens dialogs and main windows to their titles when they show.
class TitleFit : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WindowTitleChange)
            return false;
        auto* window = qobject_cast<QWidget*>(object);
        if (!window || !window->isWindow() || (!qobject_cast<QDialog*>(window) && !qobject_cast<QMainWindow*>(window)))
            return false;
        if (type == QEvent::WindowTitleChange && !window->isVisible())
            return false;   // fitted when it shows
        fit(window);
        return false;
    }

private:
    static void fit(QWidget* window)
    {
        const int needed = windowTitleWidth(window);
        if (window->windowTitle().isEmpty() || window->minimumWidth() >= needed)
            return;
        // Never wider than the screen; a window of fixed size grows with it.
        const int width = window->screen() ? qMin(needed, window->screen()->availableSize().width()) : needed;
        if (window->maximumWidth() < width)
            window->setMaximumWidth(width);
        window->setMinimumWidth(width);
        if (window->width() < width)
            window->resize(width, window->height());
    }
};

} // namespace

int windowTitleWidth(const QWidget* window)
{
    QFont font = QApplication::font("QWorkspaceTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kFrameRoom;
}

void installWindowTitleFit()
{
    static QPointer<QObject> installed;
    if (installed || !qApp)
        return;
    auto* filter = new TitleFit(qApp);
    qApp->installEventFilter(filter);
    installed = filter;
}
