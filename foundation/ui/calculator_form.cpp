/*
 * A pop-up calculator frame: its buttons and the keyboard both feed key captions to press, which
 * hands them to the TCalculatorEngine and acts on the engine's outcome. It then redraws the
 * display, the mode label and the Ok button from the engine's state. The result handler receives
 * the display text as it was before an accepting key.
 */
#include "foundation/ui/calculator_form.h"
#include "foundation/ui/resource_pictures.h"
#include "foundation/ui/slot_guard.h"
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

TfrmCalculator::TfrmCalculator(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // Qt::Popup makes the frame close when the user clicks outside it, and WA_DeleteOnClose has Qt
    // delete it once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setFixedWidth(163);
    m_display = new QLabel(this);
    m_display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setAutoFillBackground(true);
    QPalette pal = m_display->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_display->setPalette(pal);
    m_mode = new QLabel(this);
    m_mode->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_mode->setAlignment(Qt::AlignCenter);
    m_mode->setFixedWidth(18);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(2);
    grid->addWidget(m_mode, 0, 0);
    grid->addWidget(m_display, 0, 1, 1, 4);
    const char* const rows[4][5] = {
        {"C", "<-", "+/-", "/", nullptr},
        {"7", "8", "9", "*", nullptr},
        {"4", "5", "6", "-", nullptr},
        {"1", "2", "3", "+", nullptr},
    };
    // The first button of each row spans grid columns 0 and 1, and the rest shift one column
    // right: "C" takes 0-1, "<-" 2, "+/-" 3 and "/" 4. This lines them up under the display, which
    // starts at column 1 and spans four columns.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4 && rows[r][c]; ++c) {
            const QString key = QString::fromLatin1(rows[r][c]);
            auto* button = new QPushButton(key, this);
            // Buttons take no focus, so keystrokes keep reaching the frame's keyPressEvent.
            button->setFocusPolicy(Qt::NoFocus);
            button->setFixedSize(36, 24);
            grid->addWidget(button, r + 1, c + (c == 0 ? 0 : 1), 1, c == 0 ? 2 : 1);
            connect(button, &QPushButton::clicked, this, [this, key] { press(key); });
        }
    auto addKey = [&](const QString& key, int row, int column, int span) {
        auto* button = new QPushButton(key, this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(24);
        grid->addWidget(button, row, column, 1, span);
        connect(button, &QPushButton::clicked, this, [this, key] { press(key); });
        return button;
    };
    // The bottom row uses the same columns: "0" over 0-1, "," at 2 and "Ok" over 3-4.
    addKey(QStringLiteral("0"), 5, 0, 2);
    addKey(QStringLiteral(","), 5, 2, 1);
    m_ok = addKey(QStringLiteral("Ok"), 5, 3, 2);
    setFocusPolicy(Qt::StrongFocus);
    refresh();
}

QString TfrmCalculator::displayText() const
{
    return m_display->text();
}

QString TfrmCalculator::modeText() const
{
    return m_mode->text();
}

void TfrmCalculator::refresh()
{
    m_display->setText(m_engine.status() == TCalculatorEngine::Status::Error ? TCalculatorEngine::errorText()
                                                                            : m_engine.display());
    m_mode->setText(m_engine.mode());
    if (m_engine.okShowsPicture()) {
        m_ok->setText(QString());
        m_ok->setIcon(QIcon(resourcePicture(QStringLiteral("CALC_OK"))));
    } else {
        m_ok->setIcon(QIcon());
        m_ok->setText(m_engine.okCaption());
    }
}

void TfrmCalculator::press(const QString& key)
{
    guardedCall([&] {
        // Read before the key is applied, so an accepting key hands over the value that was on
        // show.
        const QString result = m_engine.display();
        switch (m_engine.press(key)) {
        case TCalculatorEngine::Outcome::Beep:
            QApplication::beep();
            break;
        case TCalculatorEngine::Outcome::Accept:
            if (m_onResult)
                m_onResult(result);
            // Accept and Close return without refresh because the window is already closing.
            close();
            return;
        case TCalculatorEngine::Outcome::Close:
            close();
            return;
        case TCalculatorEngine::Outcome::None:
            break;
        }
        refresh();
    });
}

void TfrmCalculator::popupBelow(QWidget* control)
{
    // Sized first so that width() is final: a control whose mapped bottom-right point is (500,
    // 300) puts the 163-wide frame at (337, 300).
    adjustSize();
    const QPoint bottomRight = control->mapToGlobal(QPoint(control->width(), control->height()));
    move(bottomRight.x() - width(), bottomRight.y());
    show();
    activateWindow();
    setFocus();
}

void TfrmCalculator::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: press(QStringLiteral("Ok")); return;
    case Qt::Key_Escape: press(QStringLiteral("Esc")); return;
    case Qt::Key_Backspace: press(QStringLiteral("<-")); return;
    case Qt::Key_Delete: press(QStringLiteral("C")); return;
    default: break;
    }
    const QString text = event->text();
    // Typed characters go to press unchanged, so '.' reaches the engine as '.' and not as the
    // button's ','. Any other key falls through to QFrame.
    if (text.size() == 1) {
        const QChar c = text[0];
        if (c.isDigit() || QStringLiteral(",.+-*/").contains(c)) {
            press(QString(c));
            return;
        }
        if (c == QLatin1Char('c') || c == QLatin1Char('C')) {
            press(QStringLiteral("C"));
            return;
        }
    }
    QFrame::keyPressEvent(event);
}
