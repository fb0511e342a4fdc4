/*
 * Lets the user move strings between two lists, with the right one as the result. Buttons,
 * double-clicks and drags between the lists all call the model's move and then refresh, which
 * rebuilds both lists and their current rows from the model. execute loads the model, runs the
 * dialog modally and, on OK, hands back the right list.
 */
#include "foundation/ui/multi_string_dialog.h"
#include "foundation/ui/com_panel.h"
#include "platform/ui/ui_service.h"
#include <QDrag>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Marks a drag started by a TQnDragList; only the format is ever checked.
const char* const kDragMime = "application/x-vesk-multistring";
}

TQnDragList::TQnDragList(QWidget* parent)
    : QListWidget(parent)
{
    setAcceptDrops(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TQnDragList::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    // Only a left press on an item arms a drag.
    m_pressedOnItem = event->button() == Qt::LeftButton && itemAt(event->position().toPoint());
}

// The drag starts with the first move of the pressed button, without the
// usual distance, so that a double-click still reaches the list.
void TQnDragList::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedOnItem || !(event->buttons() & Qt::LeftButton)) {
        QListWidget::mouseMoveEvent(event);
        return;
    }
    // Disarmed first, so one press starts at most one drag.
    m_pressedOnItem = false;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The payload, the source list's address, is never read: drops check only the format and the
    // source.
    mime->setData(QString::fromLatin1(kDragMime), QByteArray::number(quintptr(this)));
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

void TQnDragList::dragEnterEvent(QDragEnterEvent* event)
{
    // A list refuses its own drags, so a drop within one list moves nothing.
    if (event->mimeData()->hasFormat(QString::fromLatin1(kDragMime)) && event->source() != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQnDragList::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kDragMime)) && event->source() != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQnDragList::dropEvent(QDropEvent* event)
{
    if (event->source() == this || !event->mimeData()->hasFormat(QString::fromLatin1(kDragMime))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop carries no item: the handler acts on the model's current selection, which the press
    // on the dragged item set through currentRowChanged.
    if (m_onDrop)
        m_onDrop();
}

TQnMultiStringDialog::TQnMultiStringDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    resize(460, 320);
    m_fromLabel = new QLabel(this);
    m_toLabel = new QLabel(this);
    m_left = new TQnDragList(this);
    m_right = new TQnDragList(this);
    m_panel = new TQnComPanel(this);
    auto makeButton = [this](const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setFixedSize(32, 25);
        // autoDefault is off, so a focused arrow button does not become the dialog's default for
        // Enter.
        button->setAutoDefault(false);
        return button;
    };
    QPushButton* toRight = makeButton(QStringLiteral(">"));
    QPushButton* toLeft = makeButton(QStringLiteral("<"));
    QPushButton* allRight = makeButton(QStringLiteral(">>"));
    QPushButton* allLeft = makeButton(QStringLiteral("<<"));
    connect(toRight, &QPushButton::clicked, this, [this] { moveRight(); });
    connect(toLeft, &QPushButton::clicked, this, [this] { moveLeft(); });
    connect(allRight, &QPushButton::clicked, this, [this] { moveAllRight(); });
    connect(allLeft, &QPushButton::clicked, this, [this] { moveAllLeft(); });
    connect(m_left, &QListWidget::itemDoubleClicked, this, [this] { moveRight(); });
    connect(m_right, &QListWidget::itemDoubleClicked, this, [this] { moveLeft(); });
    // The drop handler belongs to the receiving list: the right list pulls items in with
    // moveRight, the left list with moveLeft.
    m_right->setOnDropFromOther([this] { moveRight(); });
    m_left->setOnDropFromOther([this] { moveLeft(); });
    connect(m_left, &QListWidget::currentRowChanged, this, [this](int row) {
        // m_refreshing mutes the row changes that refresh causes by clearing and refilling, which
        // would otherwise overwrite the model's selection.
        if (!m_refreshing)
            m_model.selectLeft(row);
    });
    connect(m_right, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_refreshing)
            m_model.selectRight(row);
    });

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(toRight);
    buttons->addWidget(toLeft);
    buttons->addSpacing(8);
    buttons->addWidget(allRight);
    buttons->addWidget(allLeft);
    buttons->addStretch();
    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->addWidget(m_fromLabel, 0, 0);
    grid->addWidget(m_toLabel, 0, 2);
    grid->addWidget(m_left, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(m_right, 1, 2);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addLayout(grid, 1);
    main->addWidget(m_panel);
}

void TQnMultiStringDialog::refresh()
{
    m_refreshing = true;
    m_left->clear();
    m_left->addItems(m_model.left());
    m_right->clear();
    m_right->addItems(m_model.right());
    // Rows are set after both fills, still muted, so each list shows the model's selection.
    m_left->setCurrentRow(m_model.leftSelection());
    m_right->setCurrentRow(m_model.rightSelection());
    m_refreshing = false;
}

void TQnMultiStringDialog::moveRight()
{
    m_model.moveRight();
    refresh();
}

void TQnMultiStringDialog::moveLeft()
{
    m_model.moveLeft();
    refresh();
}

void TQnMultiStringDialog::moveAllRight()
{
    m_model.moveAllRight();
    refresh();
}

void TQnMultiStringDialog::moveAllLeft()
{
    m_model.moveAllLeft();
    refresh();
}

bool TQnMultiStringDialog::execute(const QStringList& allItems, QStringList& selected, const QString& caption,
                                   const QString& fromLabel, const QString& toLabel)
{
    setWindowTitle(caption);
    m_fromLabel->setText(fromLabel);
    m_toLabel->setText(toLabel);
    m_model.load(allItems, selected);
    refresh();
    // Any result but mrOk leaves selected as the caller passed it.
    if (exec() != mrOk)
        return false;
    // selected takes the right list in the model's order.
    selected = m_model.right();
    return true;
}
