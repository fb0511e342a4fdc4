/*
 * Builds a framed panel with a caption, a command bar, an optional line under the bar and a client
 * area, and manages its commands. Commands are queued as text lines parsed into bill items by the
 * add…Button methods. prepare (or buildButtons) then turns each unbuilt item into a QAction on the
 * container. An item that is not hidden also gets a bar button, and every item gets a popup menu
 * entry; the button and menu entry follow the action through its changed signal and run through
 * its trigger. Procedures run through runProcedure inside runGuarded. Pictures come from a bitmaps
 * bin when one is set, otherwise from the program's pictures, then from the style's.
 */
#include "foundation/ui/container.h"
#include "foundation/bitmaps_bin.h"
#include "foundation/ui/resource_pictures.h"
#include "foundation/ui/shortcut_scope.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/qt/key_names.h"
#include "platform/ui/ui_service.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Fixed bill lines for the two kinds of separator entries; addButtonLine and addMenuLine hand them
// to parseLine.
const char* const kSeparatorLine = "  | -   | NONE   |           |";
const char* const kMenuLine = "  | -   | NONE   | HIDE      |";

// Pictures of the containers' own commands that the program draws from the style.
QPixmap stylePicture(const QString& name)
{
    // Built once on first use; keys are upper case and the lookup upper-cases the name, so any
    // case matches. Unknown names give a null pixmap.
    static const QHash<QString, QStyle::StandardPixmap> map = {
        {QStringLiteral("RICHEDIT_OPEN"), QStyle::SP_DialogOpenButton},
        {QStringLiteral("RICHEDIT_SAVE"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("GRID_FIND"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("GRID_FIND_AGAIN"), QStyle::SP_ArrowForward},
        {QStringLiteral("RICHEDIT_FONT"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("RICHEDIT_FONTPLUS"), QStyle::SP_ArrowUp},
        {QStringLiteral("RICHEDIT_FONTMINUS"), QStyle::SP_ArrowDown},
        {QStringLiteral("RICHEDIT_VARIABLE"), QStyle::SP_FileDialogListView},
        {QStringLiteral("RICHEDIT_PREVIEW"), QStyle::SP_FileDialogInfoView},
        {QStringLiteral("RICHEDIT_PAINTED"), QStyle::SP_DialogApplyButton},
        {QStringLiteral("RICHEDIT_REPAINT"), QStyle::SP_BrowserReload},
        {QStringLiteral("RICHEDIT_REPLACE"), QStyle::SP_FileDialogBack},
        {QStringLiteral("TEMPLATE"), QStyle::SP_FileDialogStart},
        {QStringLiteral("FUNCTION"), QStyle::SP_FileIcon},
        {QStringLiteral("EXTRALINK"), QStyle::SP_DirLinkIcon},
        {QStringLiteral("RUN"), QStyle::SP_MediaPlay},
        {QStringLiteral("GRID_ADD"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("GRID_EDIT"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("GRID_DELETE"), QStyle::SP_TrashIcon},
        {QStringLiteral("PLAN_MOVE_UP"), QStyle::SP_ArrowUp},
        {QStringLiteral("PLAN_MOVE_DOWN"), QStyle::SP_ArrowDown},
        {QStringLiteral("GRID_HOME"), QStyle::SP_MediaSkipBackward},
        {QStringLiteral("GRID_END"), QStyle::SP_MediaSkipForward},
        {QStringLiteral("OK"), QStyle::SP_MessageBoxInformation},
        {QStringLiteral("COORD_FORCE"), QStyle::SP_MediaSeekForward},
        {QStringLiteral("FILL"), QStyle::SP_FileDialogListView},
        {QStringLiteral("ENVPANEL_CLEAR"), QStyle::SP_DialogResetButton},
    };
    const auto it = map.constFind(name.toUpper());
    if (it == map.constEnd())
        return {};
    return QApplication::style()->standardIcon(it.value()).pixmap(16, 16);
}

// Silver is the transparent colour of the program's button pictures.
QPixmap withSilverTransparent(const QPixmap& pixmap)
{
    // ARGB32 lets each pixel be read and written as one 32-bit word.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb silver = qRgb(192, 192, 192);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] | 0xff000000u) == silver && qAlpha(row[x]) == 255)
                row[x] = 0;
    }
    return QPixmap::fromImage(image);
}

} // namespace

TQnContainer::TQnContainer(QWidget* owner) : QFrame(owner)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Keeps the present width and starts at a height of 200.
    resize(width(), 200);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 1, 1, 1);
    // Top to bottom: caption panel (hidden until a caption is set), command bar, line (hidden),
    // then the client layout with stretch 1 taking the rest.
    m_layout->setSpacing(0);

    m_captionPanel = new QWidget(this);
    m_captionPanel->setFixedHeight(22);
    auto* captionLayout = new QHBoxLayout(m_captionPanel);
    captionLayout->setContentsMargins(4, 0, 4, 0);
    m_captionLabel = new QLabel(m_captionPanel);
    captionLayout->addWidget(m_captionLabel);
    m_captionPanel->hide();
    m_layout->addWidget(m_captionPanel);

    m_popupMenu = new QMenu(this);
    m_toolBar = new TQnCommandBar(this);
    m_toolBar->setObjectName(QStringLiteral("ContainerToolBar"));
    m_toolBar->setToolBarLook();
    // A right click on the bar or on the container opens the same command menu.
    m_toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_toolBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popupMenu->popup(m_toolBar->mapToGlobal(pos)); });
    m_layout->addWidget(m_toolBar);

    m_buttonsLine = new QFrame(this);
    m_buttonsLine->setFrameShape(QFrame::HLine);
    m_buttonsLine->setFrameShadow(QFrame::Sunken);
    m_buttonsLine->hide();
    m_layout->addWidget(m_buttonsLine);

    m_clientLayout = new QVBoxLayout;
    m_clientLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addLayout(m_clientLayout, 1);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popupMenu->popup(mapToGlobal(pos)); });
    // With the focus inside, a command key runs the command, never a window action of the same key.
    new TQnShortcutScope(this);
}

TQnContainer::~TQnContainer()
{
    // runGuarded wraps the callback, as every procedure run here is.
    if (m_onDestroy)
        runGuarded([this] { m_onDestroy(this); });
}

void TQnContainer::setModified(bool value)
{
    // Only a change does anything, and only a change to true runs the callback.
    if (m_modified == value)
        return;
    m_modified = value;
    if (value)
        doModified();
}

// Unlike setModified, this runs the callback even when already modified.
void TQnContainer::doModified()
{
    m_modified = true;
    if (m_onModified)
        runProcedure(m_onModified, this);
}

void TQnContainer::clearButtons()
{
    // Backwards over the bill, deleting each item's menu entry, tool-bar action, button and
    // action.
    for (int i = m_bill.count() - 1; i >= 0; --i) {
        TQnBillItem* item = m_bill.getItem(i);
        delete item->menuItem.data();
        delete item->toolBarAction.data();  // deletes the button with it
        delete item->toolButton.data();
        delete item->action.data();
    }
    // With a bin the icons come from it and nothing was stored in m_images.
    if (!m_bitmapsBin)
        m_images.clear();
    m_bill.clear();
    m_defaultProcedure = nullptr;
    m_defaultAction = nullptr;
}

// A first pass settles the shortcuts and a second builds the objects. Items built by an earlier
// call are skipped in both, so the call can be repeated after adding more items.
void TQnContainer::buildButtons()
{
    m_defaultProcedure = nullptr;
    m_defaultAction = nullptr;

    // One key, one action: a shortcut already taken by an earlier command of
    // this container stays with that command (Qt would fire neither).
    QSet<QKeyCombination> taken;
    // Shortcuts already on this container's actions are reserved first, so a later build cannot
    // take them.
    for (QAction* a : actions())
        if (!a->shortcut().isEmpty())
            taken.insert(a->shortcut()[0]);
    // Indexed by bill position; an entry stays empty for a skipped item or a clashing key.
    std::vector<QKeySequence> keys(size_t(m_bill.count()));
    // Forward order, so of two items with one key the earlier bill entry wins.
    for (int i = 0; i < m_bill.count(); ++i) {
        TQnBillItem* item = m_bill.getItem(i);
        if (item->action)
            continue;
        const QKeySequence key = shortCutFromText(item->shortCut);
        if (key.isEmpty())
            continue;
        // Only the first key combination of each sequence is compared.
        if (taken.contains(key[0])) {
            uiLog(QStringLiteral("Клавиша %1 команды '%2' уже занята другой командой")
                      .arg(item->shortCut, item->caption));
            continue;
        }
        taken.insert(key[0]);
        keys[size_t(i)] = key;
    }

    // Backwards, and each new button and menu entry goes before the current first one, so the
    // final order is bill order. Example: with A, B, C, C goes in first, then B before C, then A
    // before B.
    for (int i = m_bill.count() - 1; i >= 0; --i) {
        TQnBillItem* item = m_bill.getItem(i);
        if (item->action)
            continue;  // built by an earlier call

        QIcon icon;
        if (!item->pictureName.isEmpty())
            icon = pictureIcon(item->pictureName);

        // A separator shows no text wherever its action is listed.
        auto* action = new QAction(item->isSeparator() ? QString() : item->caption, this);
        action->setIcon(icon);
        action->setToolTip(item->caption);
        action->setStatusTip(item->caption);
        if (item->checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item->isSeparator())
            action->setSeparator(true);
        action->setShortcut(keys[size_t(i)]);
        // The key fires only while the focus is in the container or one of its children.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        setQnTag(action, item->number);
        const TNotifyEvent proc = item->procedure;
        connect(action, &QAction::triggered, this, [this, proc, action] { runProcedure(proc, action); });
        addAction(action);
        item->action = action;

        if (!item->hidden) {
            // value(0) is null on an empty bar, which puts the first button at the end.
            QAction* before = m_toolBar->actions().value(0);
            if (item->isSeparator()) {
                item->toolBarAction = m_toolBar->insertSeparator(before);
                setQnTag(item->toolBarAction, item->number);
            } else {
                auto* button = new QToolButton(m_toolBar);
                button->setFixedSize(23, 22);
                button->setIconSize(QSize(16, 16));
                button->setIcon(icon);
                button->setText(item->caption);
                button->setToolTip(item->caption);
                button->setAutoRaise(true);
                button->setCheckable(action->isCheckable());
                button->setChecked(action->isChecked());
                button->setToolButtonStyle(m_showCaptions ? Qt::ToolButtonTextBesideIcon
                                                          : Qt::ToolButtonIconOnly);
                setQnTag(button, item->number);
                // A click goes through the action, so the procedure runs once, from the action's
                // triggered signal.
                connect(button, &QToolButton::clicked, action, [action, button] {
                    button->setChecked(action->isChecked());  // the action decides the state
                    action->trigger();
                });
                // Keeps the button in step when the action is enabled, hidden, checked or given a
                // new icon, for example by refreshPictures.
                connect(action, &QAction::changed, button, [action, button] {
                    button->setEnabled(action->isEnabled());
                    button->setVisible(action->isVisible());
                    button->setChecked(action->isChecked());
                    button->setIcon(action->icon());
                });
                item->toolButton = button;
                item->toolBarAction = m_toolBar->insertWidget(before, button);
            }
        }

        auto* menuItem = new QAction(m_popupMenu);
        if (item->isSeparator()) {
            menuItem->setSeparator(true);
        } else {
            // The key is shown, not registered: the action alone owns it.
            const QString keyText = keys[size_t(i)].isEmpty() ? QString() : item->shortCut;
            // Example: caption "Save" with key "Ctrl+S" gives "Save\tCtrl+S"; a key that was
            // refused shows no key text.
            menuItem->setText(keyText.isEmpty() ? item->caption : item->caption + QLatin1Char('\t') + keyText);
            menuItem->setIcon(icon);
            menuItem->setCheckable(action->isCheckable());
            menuItem->setChecked(action->isChecked());
            if (item->isDefault) {
                QFont font = menuItem->font();
                font.setBold(true);
                menuItem->setFont(font);
            }
            // Same routing as the button: the entry's own toggle is undone and the action decides.
            connect(menuItem, &QAction::triggered, action, [action, menuItem] {
                menuItem->setChecked(action->isChecked());
                action->trigger();
            });
            connect(action, &QAction::changed, menuItem, [action, menuItem] {
                menuItem->setEnabled(action->isEnabled());
                menuItem->setVisible(action->isVisible());
                menuItem->setChecked(action->isChecked());
                menuItem->setIcon(action->icon());
            });
        }
        setQnTag(menuItem, item->number);
        // value(0) is null on an empty menu, which appends; otherwise the entry goes before the
        // first one, as with the buttons.
        m_popupMenu->insertAction(m_popupMenu->actions().value(0), menuItem);
        item->menuItem = menuItem;

        if (item->isDefault) {
            // Walking backwards, the first DEFAULT in bill order is handled last.
            m_defaultProcedure = item->procedure;
            m_defaultAction = action;
            // Bold in the menu, and the default for runDefaultProcedure.
            m_popupMenu->setDefaultAction(menuItem);
        }
        // A hidden item has no button, so it gets no drop menu and its menu entry gets no submenu.
        if (item->dropDown && item->toolButton)
            createDropMenu(item, item->toolButton, menuItem);
    }
}

void TQnContainer::prepare()
{
    // The panel itself shows no text of its own; the caption panel keeps ComponentCaption.
    buildButtons();
    // Keeps the caption panel first in the layout.
    placeCaptionPanel();
}

// The label is made on the first non-empty text; empty text before that does nothing, and
// afterwards hides it. Mouse events pass through it to the client area.
void TQnContainer::setNotice(const QString& text)
{
    m_noticeText = text;
    if (!m_notice) {
        if (text.isEmpty())
            return;
        m_notice = new QLabel(this);
        m_notice->setObjectName(QStringLiteral("ContainerNotice"));
        m_notice->setWordWrap(true);
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setTextFormat(Qt::PlainText);
        m_notice->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
        m_notice->setMargin(8);
        m_notice->setAutoFillBackground(true);
        m_notice->setBackgroundRole(QPalette::ToolTipBase);
        m_notice->setForegroundRole(QPalette::ToolTipText);
        m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
    placeNotice();
}

void TQnContainer::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The notice is placed by hand, not by the layout, so it follows each resize.
    placeNotice();
}

void TQnContainer::placeNotice()
{
    if (!m_notice || m_noticeText.isEmpty())
        return;
    // Over the client area, below where a grid's titles stand, so they stay readable.
    m_layout->activate();
    QRect area = m_clientLayout->geometry();
    // Before the layout has a valid geometry, the whole contents rect is used.
    if (!area.isValid())
        area = contentsRect();
    // As wide as its longest line, when the area has room for it.
    const QFontMetrics metrics(m_notice->font());
    int natural = 0;
    for (const QString& line : m_noticeText.split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    // Adds the margin and frame on both sides plus 2 pixels.
    natural += 2 * (m_notice->margin() + m_notice->frameWidth()) + 2;
    // At least 40 wide and at most 16 narrower than the area. Example: area 300 wide, natural 500
    // gives 284; natural 20 gives 40.
    const int width = std::max(40, std::min(area.width() - 16, natural));
    const int height = m_notice->heightForWidth(width);
    const int room = area.height() - height;
    // The offset is the larger of 30 (capped at the free room) and a third of the room, and never
    // negative. Example: room 240 gives 80; room 20 gives 20; no room gives 0.
    const int top = area.top() + std::max(0, std::max(std::min(30, room), room / 3));
    m_notice->setGeometry(area.left() + (area.width() - width) / 2, top, width, height);
    m_notice->raise();
}

void TQnContainer::placeCaptionPanel()
{
    // Taken out and put back at index 0, so the panel stands above the bar wherever it was.
    m_layout->removeWidget(m_captionPanel);
    m_layout->insertWidget(0, m_captionPanel);
}

TQnBillItem* TQnContainer::addButton(const QString& line, TNotifyEvent proc)
{
    return addCommonButton(line, QString(), std::move(proc), QString(), -1);
}

TQnBillItem* TQnContainer::addButton(const QString& line, const QString& methodName)
{
    // The method is looked up now, so registerMethod must come first; an unknown name gives an
    // empty procedure that runs nothing.
    return addCommonButton(line, QString(), method(methodName), methodName, -1);
}

TQnBillItem* TQnContainer::addDropButton(const QString& line, const QString& items, TNotifyEvent proc,
                                         int itemIndex)
{
    return addCommonButton(line, items, std::move(proc), QString(), itemIndex);
}

TQnBillItem* TQnContainer::addDropButton(const QString& line, const QString& items,
                                         const QString& methodName, int itemIndex)
{
    return addCommonButton(line, items, method(methodName), methodName, itemIndex);
}

TQnBillItem* TQnContainer::addButtonLine()
{
    return addCommonButton(QString::fromLatin1(kSeparatorLine), QString(), nullptr, QString(), -1);
}

TQnBillItem* TQnContainer::addMenuLine()
{
    return addCommonButton(QString::fromLatin1(kMenuLine), QString(), nullptr, QString(), -1);
}

TQnBillItem* TQnContainer::addCommonButton(const QString& line, const QString& items, TNotifyEvent proc,
                                           const QString& methodName, int itemIndex)
{
    // Any non-empty items text makes the entry a drop button.
    auto item = std::make_unique<TQnBillItem>();
    item->parseLine(line);
    item->procedure = std::move(proc);
    item->methodName = methodName;
    item->dropItems = items;
    item->dropDown = !items.isEmpty();
    item->dropIndex = itemIndex;
    // The bill takes ownership and returns the stored item.
    return m_bill.add(std::move(item));
}

// Gives the button a menu of exclusive choices and gives the popup menu entry a submenu of the
// same choices. Each choice runs the item's procedure with itself as sender and carries its
// position in "dropIndex". The button's plain click is rewired to buttonDropClick.
void TQnContainer::createDropMenu(TQnBillItem* item, QToolButton* button, QAction* menuItem)
{
    if (!item || !button)
        return;
    QStringList choices = item->dropItems.split(QLatin1Char(';'));
    // One trailing ';' leaves an empty last part, which is dropped. Example: "A;B;" gives A and B.
    if (!choices.isEmpty() && choices.last().trimmed().isEmpty())
        choices.removeLast();
    const TNotifyEvent proc = item->procedure;

    auto* menu = new QMenu(this);
    auto* group = new QActionGroup(menu);
    // A "-" choice is a separator: it keeps its place in the list's numbering
    // but shows no text.
    auto addChoice = [](QMenu* to, const QString& text) {
        const bool line = text.trimmed() == QLatin1String("-");
        QAction* choice = to->addAction(line ? QString() : text.trimmed());
        choice->setSeparator(line);
        return choice;
    };
    for (int i = 0; i < choices.size(); ++i) {
        auto* choice = addChoice(menu, choices[i]);
        choice->setCheckable(true);
        choice->setActionGroup(group);
        // dropIndex -1 leaves nothing checked.
        choice->setChecked(i == item->dropIndex);
        setQnTag(choice, item->number);
        choice->setProperty("dropIndex", i);
        connect(choice, &QAction::triggered, this, [this, proc, choice] { runProcedure(proc, choice); });
    }
    item->dropMenu = menu;
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // 13 extra pixels for the arrow part.
    button->setFixedSize(23 + 13, 22);
    button->setProperty("veskDropButton", true);
    // Removes every receiver of clicked, the action trigger from buildButtons included, so a click
    // now cycles the choices.
    disconnect(button, &QToolButton::clicked, nullptr, nullptr);
    connect(button, &QToolButton::clicked, this, [this, button] { buttonDropClick(button); });

    // The submenu's choices start unchecked; checkDropChoice checks them later.
    if (menuItem) {
        auto* sub = new QMenu(this);
        auto* subGroup = new QActionGroup(sub);
        for (int i = 0; i < choices.size(); ++i) {
            auto* choice = addChoice(sub, choices[i]);
            choice->setCheckable(true);
            choice->setActionGroup(subGroup);
            setQnTag(choice, item->number);
            choice->setProperty("dropIndex", i);
            connect(choice, &QAction::triggered, this, [this, proc, choice] { runProcedure(proc, choice); });
        }
        menuItem->setMenu(sub);
    }
}

// Triggers the next non-separator choice after the last checked one, wrapping round. Example: A,
// -, B with A checked skips the separator to B; with B checked it goes to A; with none checked it
// starts at A.
void TQnContainer::buttonDropClick(QObject* sender)
{
    auto* button = qobject_cast<QToolButton*>(sender);
    if (!button || !button->menu() || !button->property("veskDropButton").toBool()) {
        uiService().showMessage(QStringLiteral("Ошибка вызова"));
        return;
    }
    const QList<QAction*> choices = button->menu()->actions();
    const int n = int(choices.size());
    int lastChecked = -1;
    for (int i = 0; i < n; ++i)
        if (choices[i]->isChecked())
            lastChecked = i;
    // One round at most: a list of nothing but "-" runs nothing.
    QAction* next = nullptr;
    for (int step = 0; step < n && !next; ++step) {
        QAction* candidate = choices[(lastChecked + 1 + step) % n];
        if (!candidate->isSeparator())
            next = candidate;
    }
    if (!next)
        return;
    const TQnBillItem* item = m_bill.findByNumber(qnTag(button));
    // The item is found by the button's tag, and the choice runs only when noSelect() is false.
    if (item && !item->noSelect())
        next->trigger();
}

// Every drop item with that picture name is updated in both of its menus. An index out of range is
// stored but checks nothing, since value gives null.
void TQnContainer::checkDropChoice(const QString& pictureName, int index)
{
    for (int i = 0; i < m_bill.count(); ++i) {
        TQnBillItem* item = m_bill.getItem(i);
        if (!item->dropDown || item->pictureName != pictureName)
            continue;
        item->dropIndex = index;
        for (QMenu* menu : {item->dropMenu.data(), item->menuItem ? item->menuItem->menu() : nullptr})
            if (QAction* choice = menu ? menu->actions().value(index) : nullptr)
                choice->setChecked(true);
    }
}

// The index counts separators and empty parts, as the menus do. The first item and caption that
// match win; no match does nothing.
void TQnContainer::checkDropChoice(const QString& pictureName, const QString& caption)
{
    for (int i = 0; i < m_bill.count(); ++i) {
        const TQnBillItem* item = m_bill.getItem(i);
        if (item->dropDown && item->pictureName == pictureName) {
            const QStringList choices = item->dropItems.split(QLatin1Char(';'));
            for (int c = 0; c < choices.size(); ++c)
                if (choices[c].trimmed() == caption) {
                    checkDropChoice(pictureName, c);
                    return;
                }
        }
    }
}

void TQnContainer::registerMethod(const QString& name, TNotifyEvent proc)
{
    // The key is lower case, so lookups ignore case; the name is kept as given for methodNames.
    // Registering a name again replaces it.
    m_methods.insert(name.toLower(), {name, std::move(proc)});
}

TNotifyEvent TQnContainer::method(const QString& name) const
{
    const auto it = m_methods.constFind(name.toLower());
    return it == m_methods.constEnd() ? TNotifyEvent() : it.value().second;
}

bool TQnContainer::hasMethod(const QString& name) const
{
    return m_methods.contains(name.toLower());
}

QStringList TQnContainer::methodNames() const
{
    QStringList names;
    for (const auto& entry : m_methods)
        names << entry.first;
    // Names are listed in the case they were registered with, sorted without regard to case.
    names.sort(Qt::CaseInsensitive);
    return names;
}

void TQnContainer::runDefaultProcedure(QObject* sender)
{
    // The default command runs as its button and menu item run it: through
    // its action, and not while the action is off.
    if (m_defaultAction) {
        if (m_defaultAction->isEnabled())
            m_defaultAction->trigger();
        return;
    }
    // Before buildButtons there is no action, so the procedure runs directly, with this as sender
    // when none is given.
    if (m_defaultProcedure)
        runProcedure(m_defaultProcedure, sender ? sender : this);
}

void TQnContainer::runProcedure(const TNotifyEvent& proc, QObject* sender)
{
    // An empty procedure does nothing.
    if (proc)
        runGuarded([&] { proc(sender); });
}

QList<QAction*> TQnContainer::actionList() const
{
    // Bill order, only items already built.
    QList<QAction*> list;
    for (int i = 0; i < m_bill.count(); ++i)
        if (QAction* a = m_bill.getItem(i)->action)
            list << a;
    return list;
}

void TQnContainer::setCommandChecked(const QString& picture, bool on)
{
    // Matches by picture name, so every item with that picture changes, and each is made checkable
    // first.
    for (int i = 0; i < bill().count(); ++i) {
        TQnBillItem* item = bill().getItem(i);
        if (item->pictureName != picture)
            continue;
        if (item->action) {
            item->action->setCheckable(true);
            item->action->setChecked(on);
        }
        if (item->toolButton) {
            item->toolButton->setCheckable(true);
            item->toolButton->setChecked(on);
        }
        if (item->menuItem) {
            item->menuItem->setCheckable(true);
            item->menuItem->setChecked(on);
        }
    }
}

QAction* TQnContainer::defaultAction() const
{
    return m_defaultAction;
}

void TQnContainer::makeDefaultCommand(TQnBillItem* item)
{
    // An item that is not built yet cannot become the default.
    if (!item || !item->action)
        return;
    // The previous menu default loses its bold.
    if (QAction* former = m_popupMenu->defaultAction()) {
        QFont font = former->font();
        font.setBold(false);
        former->setFont(font);
    }
    m_defaultProcedure = item->procedure;
    m_defaultAction = item->action;
    if (item->menuItem) {
        QFont font = item->menuItem->font();
        font.setBold(true);
        item->menuItem->setFont(font);
        m_popupMenu->setDefaultAction(item->menuItem);
    }
}

void TQnContainer::setShowButtons(bool value)
{
    m_showButtons = value;
    m_toolBar->setVisible(value);
    m_buttonsLine->setVisible(value && m_showButtonsLine);
    // Shown again, the caption panel is put back above the bar.
    if (value)
        placeCaptionPanel();
}

void TQnContainer::setShowButtonsLine(bool value)
{
    m_showButtonsLine = value;
    m_buttonsLine->setVisible(value && m_showButtons);
}

void TQnContainer::setShowCaptions(bool value)
{
    m_showCaptions = value;
    // Only buttons carrying a "tag" property are restyled.
    for (QToolButton* b : m_toolBar->findChildren<QToolButton*>())
        if (b->property("tag").isValid())
            b->setToolButtonStyle(value ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

TQnBitmapsBin* TQnContainer::bitmapsBin() const
{
    return m_bitmapsBin;
}

void TQnContainer::setBitmapsBin(TQnBitmapsBin* bin)
{
    // Null is ignored and the current bin stays.
    if (!bin)
        return;
    if (m_bitmapsBin)
        disconnect(m_bitmapsBin, nullptr, this, nullptr);
    m_bitmapsBin = bin;
    // Icons refresh now and again on every change of the bin.
    connect(bin, &TQnBitmapsBin::changed, this, &TQnContainer::refreshPictures);
    refreshPictures();
}

void TQnContainer::refreshPictures()
{
    for (int i = 0; i < m_bill.count(); ++i) {
        TQnBillItem* item = m_bill.getItem(i);
        // Only the action is updated; its changed signal carries the icon to the button and menu
        // entry.
        if (item->action && !item->pictureName.isEmpty())
            item->action->setIcon(pictureIcon(item->pictureName));
    }
}

QIcon TQnContainer::pictureIcon(const QString& name)
{
    // With a bin set, only the bin is asked.
    if (m_bitmapsBin)
        return m_bitmapsBin->icon(m_bitmapsBin->indexOf(name));
    // "NONE" in any case means no picture.
    if (name.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0)
        return {};
    // The program's own pictures first; the style's stand in where the
    // program's bin is missing.
    QPixmap pixmap = programPicture(name);
    if (pixmap.isNull())
        pixmap = stylePicture(name);
    if (pixmap.isNull()) {
        uiLog(QStringLiteral("Нет картинки '%1'").arg(name));
        return {};
    }
    pixmap = withSilverTransparent(pixmap);
    // Kept until clearButtons, which empties the list when no bin is set.
    m_images << pixmap;
    return QIcon(pixmap);
}

QString TQnContainer::componentCaption() const
{
    return m_captionLabel->text();
}

void TQnContainer::setComponentCaption(const QString& caption)
{
    m_captionLabel->setText(caption);
    // The caption panel shows only while there is a caption.
    m_captionPanel->setVisible(!caption.isEmpty());
}

void TQnContainer::forwardMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                    const QPoint& pos)
{
    // Each forwarder does nothing while no handler is set.
    if (m_onMouseDown)
        m_onMouseDown(sender, button, shift, pos);
}

void TQnContainer::forwardDragOver(QObject* sender, QObject* source, const QPoint& pos, bool& accept)
{
    if (m_onDragOver)
        m_onDragOver(sender, source, pos, accept);
}

void TQnContainer::forwardDragDrop(QObject* sender, QObject* source, const QPoint& pos)
{
    if (m_onDragDrop)
        m_onDragDrop(sender, source, pos);
}

void TQnContainer::forwardEndDrag(QObject* sender, QObject* target, const QPoint& pos)
{
    if (m_onEndDrag)
        m_onEndDrag(sender, target, pos);
}
