/*
 * Lets the user pick one line from a list the caller owns, and, as the options allow, add, edit or
 * delete lines in it. The tree shows each line's name, plus its hint in a second column when hints
 * are on. A read-only memo on the button panel shows the hint of the row under the mouse or of the
 * current row. execute points m_list at the caller's list only while exec runs, so fill, showHint
 * and the item commands return at once outside it. Each change goes through TStringsListLogic on
 * that list, then fill rebuilds the tree and selectRow selects the row the logic returned.
 */
#include "foundation/ui/strings_dialog.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/slot_guard.h"
#include "platform/ui/ui_service.h"
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

TQnStringsDialog::TQnStringsDialog(QWidget* parent)
    : QDialog(parent)
{
    resize(320, 360);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setMouseTracking(true);
    // The popup menu is opened by the customContextMenuRequested connection below, at the clicked
    // point mapped to screen coordinates.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_panel = new TQnComPanel(this);
    // The hint memo sits on the button panel, left of the buttons.
    m_memo = new QPlainTextEdit(m_panel);
    m_memo->setReadOnly(true);
    m_memo->setFrameStyle(QFrame::NoFrame);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only a starting geometry: eventFilter refits the memo each time the panel is resized.
    m_memo->setGeometry(4, 4, 70, 30);
    m_memo->setBackgroundVisible(false);
    QPalette pal = m_memo->palette();
    // The memo's base takes the window colour, so the hint reads as text on the panel rather than
    // as an edit box.
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_memo->setPalette(pal);

    // Lets eventFilter see the panel's Resize events, so the memo's width follows the panel.
    m_panel->installEventFilter(this);

    m_menu = new QMenu(this);
    m_add = m_menu->addAction(QStringLiteral("Добавить"));
    m_edit = m_menu->addAction(QStringLiteral("Изменить"));
    m_delete = m_menu->addAction(QStringLiteral("Удалить"));
    m_menu->addSeparator();
    m_choose = m_menu->addAction(QStringLiteral("Выбрать"));
    connect(m_add, &QAction::triggered, this, [this] { guardedCall([this] { addItem(); }); });
    connect(m_edit, &QAction::triggered, this, [this] { guardedCall([this] { editItem(); }); });
    connect(m_delete, &QAction::triggered, this, [this] { guardedCall([this] { deleteItem(); }); });
    connect(m_choose, &QAction::triggered, this, [this] {
        // Choose closes with OK only when a row is selected, because execute reads that row after
        // exec returns.
        if (selectedRow() >= 0)
            done(mrOk);
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_tree->viewport()->mapToGlobal(pos)); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click chooses only when the choose option is set; otherwise it does nothing.
        if ((m_options & TStringsListLogic::ooChoose) && selectedRow() >= 0)
            done(mrOk);
    });
    // itemEntered fires on hover only because mouse tracking is on.
    connect(m_tree, &QTreeWidget::itemEntered, this,
            [this](QTreeWidgetItem* item) { showHint(m_tree->indexOfTopLevelItem(item)); });
    // The item chosen by the keys or a click shows its hint too.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            showHint(m_tree->indexOfTopLevelItem(item));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_panel);
}

bool TQnStringsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::Resize)
        m_memo->setGeometry(4, 4, qMax(10, m_panel->width() - m_panel->innerPanel()->width() - 8),
                            m_panel->height() - 6);
    return QDialog::eventFilter(watched, event);
}

int TQnStringsDialog::selectedRow() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // selectRow can leave a current item that is not selected, and that case counts as no
    // selection (-1).
    if (!item || !item->isSelected())
        return -1;
    return m_tree->indexOfTopLevelItem(item);
}

void TQnStringsDialog::selectRow(int row)
{
    // Clearing first leaves at most one selected row; an out-of-range row leaves none and no
    // current item.
    m_tree->clearSelection();
    if (row >= 0 && row < m_tree->topLevelItemCount()) {
        m_tree->setCurrentItem(m_tree->topLevelItem(row));
        m_tree->topLevelItem(row)->setSelected(true);
    } else {
        m_tree->setCurrentItem(nullptr);
    }
}

void TQnStringsDialog::fill()
{
    m_tree->clear();
    if (!m_list)
        return;
    TStringsListLogic logic(*m_list);
    const QStringList names = logic.names();
    bool hints = false;
    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_tree, QStringList{names[i]});
        const QString hint = logic.hint(i);
        // The tooltip always holds the short hint, even when the hint column is off.
        item->setToolTip(0, TStringsListLogic::shortHint(hint));
        if (m_showHints && !hint.isEmpty()) {
            item->setText(1, hint);
            hints = true;
        }
    }
    // The second column appears only when at least one hint was shown; otherwise the tree stays
    // single-column.
    m_tree->setColumnCount(hints ? 2 : 1);
    if (hints)
        fitHints();
    // Must follow a rebuild, because the line count decides which commands are enabled.
    updateCommands();
}

void TQnStringsDialog::fitHints()
{
    for (int column = 0; column < m_tree->columnCount(); ++column)
        m_tree->resizeColumnToContents(column);
    // Frame, scroll bar and an 8-pixel margin are added to the column widths, then capped at 9/10
    // of the screen; e.g. a 1920-wide screen caps the width at 1728.
    int wanted = 2 * m_tree->frameWidth() + m_tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    for (int column = 0; column < m_tree->columnCount(); ++column)
        wanted += m_tree->columnWidth(column);
    if (const QScreen* screen = this->screen())
        wanted = std::min(wanted, screen->availableGeometry().width() * 9 / 10);
    // The dialog is only widened, never narrowed.
    if (width() < wanted)
        resize(wanted, height());
}

void TQnStringsDialog::updateCommands()
{
    // With no list the count is 0, so edit, delete, choose and the OK button are all off.
    const int count = m_list ? int(m_list->size()) : 0;
    m_add->setEnabled(m_options & TStringsListLogic::ooAdd);
    m_edit->setEnabled((m_options & TStringsListLogic::ooEdit) && count > 0);
    m_delete->setEnabled((m_options & TStringsListLogic::ooDelete) && count > 0);
    m_choose->setEnabled((m_options & TStringsListLogic::ooChoose) && count > 0);
    m_panel->setShowBtnOk((m_options & TStringsListLogic::ooChoose) && count > 0);
}

void TQnStringsDialog::showHint(int row)
{
    if (!m_list)
        return;
    const QString hint = TStringsListLogic(*m_list).hint(row);
    // The text is set only on a change, so hovering the same row does not reset the memo.
    if (m_memo->toPlainText() != hint)
        m_memo->setPlainText(hint);
}

bool TQnStringsDialog::execute(int& index, QStringList& list, const QString& caption)
{
    setWindowTitle(caption);
    m_list = &list;
    TStringsListLogic logic(list);
    // The list is prepared before fill reads its names and hints.
    logic.prepare();
    fill();
    m_memo->clear();
    // An index outside the list starts with no row selected.
    selectRow(index >= 0 && index < list.size() ? index : -1);
    const int result = exec();
    // The row is read while the tree still holds the list, before m_list is cleared.
    const int row = selectedRow();
    m_list = nullptr;
    if (result != mrOk)
        return false;
    // On OK the lines are cut to their names even when no row is selected and false is returned.
    logic.cutToNames();
    if (row < 0)
        return false;
    index = row;
    return true;
}

void TQnStringsDialog::addItem()
{
    if (!m_list || !(m_options & TStringsListLogic::ooAdd))
        return;
    QString text;
    if (!uiService().inputQuery(QStringLiteral("Добавление"), QStringLiteral("Введите"), text))
        return;
    const int row = TStringsListLogic(*m_list).add(text);
    fill();
    selectRow(row);
}

void TQnStringsDialog::editItem()
{
    const int row = selectedRow();
    if (!m_list || row < 0 || !(m_options & TStringsListLogic::ooEdit))
        return;
    QString text = TStringsListLogic::nameOf(m_list->at(row));
    if (!uiService().inputQuery(QStringLiteral("Редактирование"), QStringLiteral("Введите"), text))
        return;
    const int selected = TStringsListLogic(*m_list).edit(row, text);
    fill();
    selectRow(selected);
}

void TQnStringsDialog::deleteItem()
{
    const int row = selectedRow();
    if (!m_list || row < 0 || !(m_options & TStringsListLogic::ooDelete))
        return;
    const QString name = TStringsListLogic::nameOf(m_list->at(row));
    if (!uiService().confirmOk(QStringLiteral("Удалить ") + name))
        return;
    const int selected = TStringsListLogic(*m_list).remove(row);
    fill();
    selectRow(selected);
}
