/*
 * Builds a frameless popup list of checkable values with three mark buttons and apply and cancel
 * buttons. finish is the single exit: it hides the popup and calls onClosed once per setValues,
 * because m_finished starts true and only setValues clears it. Any hiding, whether from the popup
 * closing itself on an outside click or from the owner, reaches hideEvent and so finish(false).
 * After finish has already run, that call does nothing.
 */
#include "visualizers/cube_filter_popup.h"
#include "visualizers/cube_resizer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TCubeFilterPopup::TCubeFilterPopup(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint)
{
    // A provisional minimum, replaced at the end once the layout knows what its controls need.
    setMinimumSize(150, 75);
    setAttribute(Qt::WA_NoMouseReplay);   // the click that closes it opens nothing
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    m_list = new QListWidget(this);
    layout->addWidget(m_list, 1);
    // The three marking commands on a row of their own above the two
    // buttons, so that every caption shows at the popup's narrowest.
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(1);
    const struct
    {
        const char* text;
        const char* hint;
        int mode;
    } marks[] = {{"+", "Выбрать все", 1}, {"-", "Отменить все", 0}, {"*", "Инверсия отметок", 2}};
    for (const auto& m : marks) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(m.text));
        button->setToolTip(QString::fromUtf8(m.hint));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, mode = m.mode] { setAll(mode); });
        m_markButtons << button;
        tools->addWidget(button);
    }
    tools->addStretch(1);
    layout->addLayout(tools);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 12, 0);   // room for the size grip
    bottom->setSpacing(2);
    m_apply = new QPushButton(QStringLiteral("Применить "), this);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    for (QPushButton* b : {m_apply, m_cancel}) {
        b->setAutoDefault(false);
        // Each button's minimum is its caption plus 12 pixels, which together with the layout
        // minimum sets the popup's narrowest width.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 12);
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        bottom->addWidget(b, 1);
    }
    layout->addLayout(bottom);
    connect(m_apply, &QPushButton::clicked, this, [this] { finish(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    m_resizer = new TCubeResizer(this);
    m_resizer->setCorner(2);
    m_resizer->placeInCorner();
    // At least 150 pixels, and as wide as its commands need.
    setMinimumSize(qMax(150, layout->minimumSize().width()), 75);
}

void TCubeFilterPopup::setValues(const QStringList& values, const QStringList& checked)
{
    m_list->clear();
    // Values are matched by exact text. Checked entries not among values are ignored, and a value
    // listed twice gets two items.
    QSet<QString> on(checked.begin(), checked.end());
    for (const QString& v : values) {
        auto* item = new QListWidgetItem(v, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(on.contains(v) ? Qt::Checked : Qt::Unchecked);
    }
    m_finished = false;
}

QStringList TCubeFilterPopup::checkedValues() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            out << m_list->item(i)->text();
    return out;
}

void TCubeFilterPopup::setAll(int mode)
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        // Invert checks every item that is not fully checked and unchecks the rest. Any mode other
        // than 1 or 2 unchecks.
        const bool on = mode == 2 ? item->checkState() != Qt::Checked : mode == 1;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void TCubeFilterPopup::checkAll() { setAll(1); }
void TCubeFilterPopup::uncheckAll() { setAll(0); }
void TCubeFilterPopup::invert() { setAll(2); }

void TCubeFilterPopup::finish(bool ok)
{
    if (m_finished)
        return;
    m_finished = true;
    // hide triggers hideEvent, which calls finish again; the flag set just before stops a second
    // onClosed.
    hide();
    if (onClosed)
        onClosed(ok);
}

void TCubeFilterPopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    finish(false);
}

void TCubeFilterPopup::keyPressEvent(QKeyEvent* event)
{
    // Only the keypad plus, minus and asterisk mark values. The same keys on the main keyboard go
    // to the base handler.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: finish(true); return;
    case Qt::Key_Escape: finish(false); return;
    case Qt::Key_Asterisk: if (keypad) { invert(); return; } break;
    case Qt::Key_Plus: if (keypad) { checkAll(); return; } break;
    case Qt::Key_Minus: if (keypad) { uncheckAll(); return; } break;
    default: break;
    }
    QWidget::keyPressEvent(event);
}
