/*
 * Builds and keeps the designer panel of a document window: a one-row tool bar and a popup menu
 * over the form's tree actions, and a one-column tree with a root for each part of the window
 * (connections, virtual databases, transfers, sources, links, variables, SQL and Pascal scripts,
 * pages). Each node holds a kind, a QObject and/or plain pointer, a caption without its count and
 * a picture index; PictureOf and GreyOf derive picture and greyness from the model object's state,
 * and DesignerTreePicture draws and caches the pictures. AddNode and RemoveNode keep the counts in
 * counted captions and mark the document modified unless the form is closing or building the tree.
 * While designer mode is on, selection changes reach nodeChanged through m_onChange and move the
 * page control, page and layout events move nodes to match, and UpdateTreeActions enables commands
 * by the kinds of the selected node and its parent.
 */
#include "viewer/designer_tree.h"

#include "foundation/ui/command_bar_one_row.h"
#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "data/sql_script.h"
#include "foundation/ui/container.h"
#include "foundation/ui/resource_pictures.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "viewer/ext_container.h"
#include "viewer/vesk_view_form.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include "foundation/ui/command_bar.h"
#include <QTreeWidget>

namespace {

// The look of one picture: a filled shape with a letter.
struct PictureLook
{
    // Fill of the shape; its outline is drawn in this colour darkened.
    QColor colour;
    // Drawn bold and white over the centre of the shape.
    QChar letter;
    // True draws a circle, false a square with rounded corners.
    bool round;
};

// Built once on the first call; the comments in the table name what each index shows in the tree.
PictureLook lookOf(int index)
{
    static const QHash<int, PictureLook> looks = {
        {1, {QColor(0x2e, 0x7d, 0x32), QLatin1Char('x'), true}},     // variable
        {6, {QColor(0x8d, 0x6e, 0x63), QLatin1Char('P'), false}},    // page
        {12, {QColor(0x60, 0x7d, 0x8b), QLatin1Char('B'), false}},   // buttons
        {14, {QColor(0x15, 0x65, 0xc0), QLatin1Char('G'), false}},   // grid
        {15, {QColor(0xef, 0x6c, 0x00), QLatin1Char('C'), false}},   // chart
        {16, {QColor(0x6a, 0x1b, 0x9a), QLatin1Char('K'), false}},   // cube
        {17, {QColor(0x00, 0x83, 0x8f), QLatin1Char('R'), false}},   // report
        {22, {QColor(0x00, 0x69, 0x5c), QLatin1Char('V'), true}},    // virtual database
        {23, {QColor(0x00, 0x89, 0x7b), QLatin1Char('T'), false}},   // table
        {24, {QColor(0x1e, 0x88, 0xe5), QLatin1Char('S'), true}},    // source
        {25, {QColor(0x43, 0xa0, 0x47), QLatin1Char('D'), true}},    // connection
        {26, {QColor(0xf9, 0xa8, 0x25), QLatin1Char('L'), true}},    // link
        {31, {QColor(0x9e, 0x9e, 0x9e), QLatin1Char('V'), true}},    // disabled virtual database
        {36, {QColor(0xbd, 0xbd, 0xbd), QChar(0x2205), false}},      // empty root
        {37, {QColor(0xd8, 0x1b, 0x60), QLatin1Char('>'), true}},    // transfer
        {38, {QColor(0x9e, 0x9e, 0x9e), QLatin1Char('>'), true}},    // disabled transfer
        {41, {QColor(0x5e, 0x35, 0xb1), QLatin1Char('P'), true}},    // Pascal script
        {45, {QColor(0x39, 0x49, 0xab), QLatin1Char('Q'), true}},    // SQL script
        {46, {QColor(0x9e, 0x9e, 0x9e), QLatin1Char('D'), true}},    // inactive connection
        {48, {QColor(0x9e, 0x9e, 0x9e), QLatin1Char('S'), true}},    // disabled source
        {49, {QColor(0xad, 0x14, 0x57), QLatin1Char('#'), false}},   // transfer group
        {50, {QColor(0xff, 0xb3, 0x00), QChar(0x25a0), false}},      // root with children
        {51, {QColor(0x9e, 0x9e, 0x9e), QLatin1Char('L'), true}},    // inactive link
        {52, {QColor(0x80, 0xcb, 0xc4), QLatin1Char('T'), false}},   // empty table
        {53, {QColor(0xc6, 0x28, 0x28), QLatin1Char('!'), true}},    // link whose source is gone
    };
    // An index with no entry, such as 18, gets a grey square with '?'.
    return looks.value(index, PictureLook{QColor(0x75, 0x75, 0x75), QLatin1Char('?'), false});
}

// Text colour of nodes whose GreyOf is true.
QColor grey() { return QColor(0x80, 0x80, 0x80); }

// Selected items white in the focused tree, roots bold blue, disabled objects grey.
class TreeDelegate : public QStyledItemDelegate
{
public:
    // The delegate is parented to the tree, which owns it; the pointer maps indexes back to items
    // and tells whether the tree has the focus.
    explicit TreeDelegate(QTreeWidget* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base options come first so that only font and text colours are overridden.
        QStyledItemDelegate::initStyleOption(option, index);
        // An item being deleted is asked for its size as the tree lays out
        // again; by then it is no node any more and gets the plain look.
        const auto* node = dynamic_cast<const TQnDesignerNode*>(m_tree->itemFromIndex(index));
        if (!node)
            return;
        const bool selected = option->state & QStyle::State_Selected;
        QColor colour = option->palette.color(QPalette::Text);
        // Only top-level items have no parent, so this branch covers exactly the roots.
        if (!node->parent()) {
            option->font.setBold(true);
            colour = Qt::blue;
        } else if (node->Grey()) {
            colour = grey();
        }
        // White wins over blue and grey only in a focused tree; a selected grey node in an
        // unfocused tree stays grey.
        if (selected && m_tree->hasFocus())
            colour = Qt::white;
        // HighlightedText gets the same colour, so a selected row shows the colour chosen above
        // rather than the style's highlight text.
        option->palette.setColor(QPalette::Text, colour);
        option->palette.setColor(QPalette::HighlightedText, colour);
    }

private:
    QTreeWidget* m_tree;
};

// A tool-bar picture: the program's picture, or the style's where the
// program's bin is missing.
QIcon toolPicture(const QPixmap& picture, QStyle::StandardPixmap fallback)
{
    return picture.isNull() ? QApplication::style()->standardIcon(fallback) : QIcon(picture);
}

// Negative or too large means append: with 3 children, -1 or 5 give 3, while 0 to 3 stand as
// given.
int clampIndex(int index, int count)
{
    return index < 0 || index > count ? count : index;
}

} // namespace

// A negative index gives an empty icon and is not cached; any other is drawn once as a 16-by-16
// pixmap and kept for the program's life, so a second call for 24 returns the icon made by the
// first.
QIcon DesignerTreePicture(int index)
{
    static QHash<int, QIcon> cache;
    if (index < 0)
        return QIcon();
    auto it = cache.find(index);
    if (it != cache.end())
        return *it;
    const PictureLook look = lookOf(index);
    QPixmap pixmap(16, 16);
    // A transparent fill lets the tree's background show around the circle or the rounded corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(look.colour.darker(130));
    painter.setBrush(look.colour);
    // The 13-pixel shape at 1.5 keeps its one-pixel outline inside the 16-pixel square.
    if (look.round)
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    else
        painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The letter is centred over the whole pixmap, not the inset shape.
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(look.letter));
    // The painter is ended so that the drawing is complete before the pixmap becomes an icon.
    painter.end();
    // insert returns an iterator to the stored icon, which is what the caller gets.
    return *cache.insert(index, QIcon(pixmap));
}

// The caption is kept apart as base text so that counts appended later never become part of it;
// the flags leave out editing, and the picture is set by the tree, not here.
TQnDesignerNode::TQnDesignerNode(TDesignerNodeKind kind, const QString& text, QObject* object, void* plain)
    : m_kind(kind), m_object(object), m_plain(plain), m_baseText(text)
{
    setText(0, text);
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

// Every action named here must exist on the form, since each FindAction result is used at once;
// the tree starts disabled until DesignerModeChanged turns designer mode on.
TQnDesignerTree::TQnDesignerTree(TVeskViewForm& form, QWidget* panel) : m_form(form)
{
    m_toolBar = new TQnCommandBar(panel);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setButtonStyle(Qt::ToolButtonIconOnly, QSize(16, 16));
    // The tree keeps its height in a narrow panel: buttons that do not fit
    // are in the bar's extension menu.
    KeepCommandBarToOneRow(m_toolBar);
    m_tree = new QTreeWidget(panel);
    m_tree->setObjectName(QStringLiteral("tvTune"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    // Captions change only through SetNodeText, never by editing in place.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setItemDelegate(new TreeDelegate(m_tree));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setEnabled(false);
    // A panel without a layout still parents both widgets but places neither.
    if (QLayout* layout = panel->layout()) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_toolBar);
        layout->addWidget(m_tree);
    }

    // The tool bar, in its order.
    const struct { const char* action; QPixmap picture; QStyle::StandardPixmap fallback; } buttons[] = {
        {"actAddInnerNode", programPicture(QStringLiteral("TREE_ADD_INNER")), QStyle::SP_ArrowRight},
        {"actAddNode", programPicture(QStringLiteral("TREE_ADD")), QStyle::SP_FileDialogNewFolder},
        {"actAddMaketNode", programPicture(QStringLiteral("TREE_ADD_MAKET")), QStyle::SP_FileDialogListView},
        {"actEditNode", programPicture(QStringLiteral("TREE_EDIT")), QStyle::SP_FileDialogDetailedView},
        {"actDeleteNode", programPicture(QStringLiteral("TREE_DELETE")), QStyle::SP_TrashIcon},
        {nullptr, {}, {}},
        {"actUpNode", programPicture(QStringLiteral("TREE_UP")), QStyle::SP_ArrowUp},
        {"actDownNode", programPicture(QStringLiteral("TREE_DOWN")), QStyle::SP_ArrowDown},
        {nullptr, {}, {}},
        {"actPreviewNode", programPicture(QStringLiteral("TREE_PREVIEW")), QStyle::SP_FileDialogContentsView},
        {"actSetActive", programPicture(QStringLiteral("TREE_SET_ACTIVE")), QStyle::SP_DialogApplyButton},
        {"actExecute", programPicture(QStringLiteral("TREE_EXECUTE")), QStyle::SP_MediaPlay},
    };
    // Entries with no action name become separators, so the bar groups add/edit/delete, up/down
    // and preview/activate/execute.
    for (const auto& button : buttons) {
        if (!button.action) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = m_form.FindAction(QString::fromLatin1(button.action));
        action->setIcon(toolPicture(button.picture, button.fallback));
        m_toolBar->addAction(action);
    }
    // Refresh and table-source creation are not on the bar but get pictures for the popup; the
    // latter reuses the source picture 24.
    m_form.FindAction(QStringLiteral("actTreeRefresh"))
        ->setIcon(toolPicture(programPicture(QStringLiteral("TREE_REFRESH")), QStyle::SP_BrowserReload));
    m_form.FindAction(QStringLiteral("actCreateTableSources"))->setIcon(DesignerTreePicture(24));

    // The popup is owned by the tree and lists its actions in its own order, including the two
    // that the bar leaves out.
    m_popup = new QMenu(m_tree);
    m_popup->setObjectName(QStringLiteral("pmTreeTune"));
    for (const char* name : {"actAddInnerNode", "actAddNode", "actAddMaketNode", "actEditNode", "actDeleteNode",
                             "actUpNode", "actDownNode", "actTreeRefresh", "actPreviewNode", "actCreateTableSources",
                             "actSetActive"})
        m_popup->addAction(m_form.FindAction(QString::fromLatin1(name)));
    // The position arrives in viewport coordinates and is mapped to the screen before the menu
    // opens there.
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popup->popup(m_tree->viewport()->mapToGlobal(pos)); });

    // The tree's shortcuts act while the designer panel has the focus, so the
    // keys stay free for the pages.
    for (QAction* action : m_form.Actions()) {
        // Only actions of the Tree category that have a shortcut are moved to the panel.
        if (action->property("category").toString() != QLatin1String("Tree") || action->shortcut().isEmpty())
            continue;
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        panel->addAction(action);
    }

    // m_roots[i] is made from the i-th entry, so the entries follow the order of the rt… indexes
    // that other methods use, such as rtPages for the page control.
    const struct { const char* caption; TDesignerNodeKind kind; } roots[rtCount] = {
        {"Подключения", dnConnectionList}, {"Виртуальные БД", dnCDSSession}, {"Передачи", dnChargeList},
        {"Источники", dnMetaSourceList}, {"Связи", dnCoordinator}, {"Переменные", dnEnvironment},
        {"SQL скрипты", dnSQLScriptList}, {"Pascal скрипты", dnMetaScript}, {"Закладки", dnPageControl},
    };
    // The SQL scripts root has no QObject; its list is carried as the plain pointer set below, so
    // FindNode can still find it.
    QObject* objects[rtCount] = {&m_form.ConnectionList(), m_form.CDSSession(), &m_form.ChargeList(),
                                 &m_form.MetaSourceList(), &m_form.Coordinator(), &m_form.Environment(),
                                 nullptr, &m_form.MetaScript(), m_form.PageControl()};
    m_tree->clear();
    for (int i = 0; i < rtCount; ++i) {
        void* plain = roots[i].kind == dnSQLScriptList ? static_cast<void*>(&m_form.SQLScriptList()) : nullptr;
        m_roots[i] = new TQnDesignerNode(roots[i].kind, QString::fromUtf8(roots[i].caption), objects[i], plain);
        m_tree->addTopLevelItem(m_roots[i]);
        // Each root starts with the empty-root picture 36; updateCount switches it to 50 once it
        // has children.
        setPicture(m_roots[i], 36);
    }
}

TQnDesignerTree::~TQnDesignerTree()
{
    // Dropping the selection connection first keeps any current-item change during destruction
    // from reaching nodeChanged.
    disconnect(m_onChange);
}

// ---- nodes ----

bool TQnDesignerTree::counted(const TQnDesignerNode* node) const
{
    // Roots, virtual databases and transfers show a child count in their caption; a null node
    // counts as not counted.
    if (!node)
        return false;
    return !node->parent() || node->Kind() == dnCDSDatabase || node->Kind() == dnCharge;
}

void TQnDesignerTree::updateCount(TQnDesignerNode* parent, int count)
{
    if (!counted(parent))
        return;
    // The count follows the base text, e.g. base text "Links" with 2 children becomes "Links (2)";
    // a count of zero is written as "(0)" here.
    parent->setText(0, QStringLiteral("%1 (%2)").arg(parent->BaseText()).arg(count));
    // Only roots change picture with their count: 50 with children, 36 without.
    if (!parent->parent())
        setPicture(parent, count > 0 ? 50 : 36);
}

void TQnDesignerTree::setPicture(TQnDesignerNode* node, int picture)
{
    // The index is also stored on the node, so PictureOf can fall back to it for kinds that have
    // no state of their own.
    node->SetPicture(picture);
    node->setIcon(0, DesignerTreePicture(picture));
}

// A negative picture leaves the node without an icon; the index is clamped, so -1 appends.
TQnDesignerNode* TQnDesignerTree::AddNode(TQnDesignerNode* parent, TDesignerNodeKind kind, const QString& text,
                                          QObject* object, void* plain, int picture, int index)
{
    auto* node = new TQnDesignerNode(kind, text, object, plain);
    // The node is inserted before its greyness is worked out, because PictureOf recognises a
    // connection only through its parent.
    parent->insertChild(clampIndex(index, parent->childCount()), node);
    if (picture >= 0)
        setPicture(node, picture);
    node->SetGrey(GreyOf(node));
    // Nothing follows a change while the window closes.
    if (m_form.BusyState() != TVeskViewForm::bsClosing) {
        // childCount already includes the new node. While the tree is being built the count is
        // kept but the document is not marked modified; while closing, neither happens.
        updateCount(parent, parent->childCount());
        if (m_form.BusyState() != TVeskViewForm::bsTree)
            m_form.SetModified();
    }
    return node;
}

void TQnDesignerTree::RemoveNode(TQnDesignerNode* node)
{
    if (!node)
        return;
    TQnDesignerNode* parent = node->ParentNode();
    if (m_form.BusyState() != TVeskViewForm::bsClosing) {
        if (parent)
            updateCount(parent, parent->childCount() - 1);
        if (m_form.BusyState() != TVeskViewForm::bsTree) {
            // A removed virtual database leaves the clear-data menu too.
            if (node->Kind() == dnCDSDatabase && m_form.ClearDataMenu())
                for (QAction* item : m_form.ClearDataMenu()->actions())
                    if (item->text() == node->BaseText()) {
                        // Deleting the action removes it from the menu; only the first action with
                        // that caption goes.
                        delete item;
                        break;
                    }
            m_form.SetModified();
        }
    }
    // The node that becomes current activates nothing: the command that
    // removed this one selects what it wants.
    const QSignalBlocker block(m_tree);
    // Deleting a tree item detaches it from its parent and deletes its children with it, so a
    // whole branch goes at once.
    delete node;
}

void TQnDesignerTree::SetNodeText(TQnDesignerNode* node, const QString& text)
{
    node->SetBaseText(text);
    // The count is shown only for counted nodes with children: a transfer with no children shows
    // its bare text, unlike updateCount, which writes "(0)".
    if (counted(node) && node->childCount() > 0)
        node->setText(0, QStringLiteral("%1 (%2)").arg(text).arg(node->childCount()));
    else
        node->setText(0, text);
}

void TQnDesignerTree::SelectNode(TQnDesignerNode* node)
{
    if (!node)
        return;
    // While designer mode is on, this change of current item runs nodeChanged, so selecting a page
    // or visualizer node also brings it forward on the page control.
    m_tree->setCurrentItem(node);
    m_tree->scrollToItem(node);
    UpdateTreeActions();
}

void TQnDesignerTree::MoveNode(TQnDesignerNode* node, int newIndex)
{
    TQnDesignerNode* parent = node->ParentNode();
    if (!parent)
        return;
    // Expansion is saved and set again around taking the item out, and signals are blocked so the
    // move does not act like a new selection; the item becomes current again after its
    // re-insertion.
    const bool expanded = node->isExpanded();
    const QSignalBlocker block(m_tree);
    parent->takeChild(parent->indexOfChild(node));
    // The new index is counted after the node is taken out: of three siblings, moving the first to
    // 2 puts it last.
    parent->insertChild(clampIndex(newIndex, parent->childCount()), node);
    node->setExpanded(expanded);
    m_tree->setCurrentItem(node);
}

TQnDesignerNode* TQnDesignerTree::Selected() const
{
    // Null when nothing is current or the current item is not a designer node.
    return dynamic_cast<TQnDesignerNode*>(m_tree->currentItem());
}

TDesignerNodeKind TQnDesignerTree::SelectedKind() const
{
    TQnDesignerNode* node = Selected();
    return node ? node->Kind() : dnNone;
}

TDesignerNodeKind TQnDesignerTree::ParentKind() const
{
    TQnDesignerNode* node = Selected();
    // dnNone for a root as well as for no selection.
    return node && node->ParentNode() ? node->ParentNode()->Kind() : dnNone;
}

// Depth-first over the descendants only; the root itself is never compared. A node matches through
// its QObject or its plain pointer, and the first match in tree order wins.
TQnDesignerNode* TQnDesignerTree::FindNode(TQnDesignerNode* root, const void* object) const
{
    if (!root || !object)
        return nullptr;
    for (int i = 0; i < root->childCount(); ++i) {
        TQnDesignerNode* child = root->Child(i);
        if (child->Object() == object || child->Plain() == object)
            return child;
        if (TQnDesignerNode* found = FindNode(child, object))
            return found;
    }
    return nullptr;
}

TQnDesignerNode* TQnDesignerTree::FindChildByText(TQnDesignerNode* parent, const QString& text) const
{
    // Compares base texts, so a count in the shown caption does not prevent a match; only direct
    // children are searched.
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->Child(i)->BaseText() == text)
            return parent->Child(i);
    return nullptr;
}

void TQnDesignerTree::clearChildren(TQnDesignerNode* node)
{
    // Removing from the last child keeps the remaining indexes valid, and each RemoveNode updates
    // the parent's count.
    while (node->childCount() > 0)
        RemoveNode(node->Child(node->childCount() - 1));
}

// ---- pictures ----

int TQnDesignerTree::VisualizerPicture(TQnContainer* container)
{
    IQnExtContainer* face = GetExtContainer(container);
    // 14 plus the visualizer's kind value, e.g. kind value 1 gives 15; without an extension
    // interface the grid picture 14 is used.
    return 14 + (face ? int(face->GetKind()) : 0);
}

// Pictures for kinds with a state come from their object, e.g. an active table with no records
// gives 52; when the cast fails or the kind has no rule, a root is pictured by its child count and
// any other node keeps its stored picture.
int TQnDesignerTree::PictureOf(const TQnDesignerNode* node)
{
    QObject* object = node->Object();
    switch (node->Kind()) {
    case dnCDSDatabase:
        if (auto* database = qobject_cast<TQnCDSDatabase*>(object))
            return database->Enabled() ? 22 : 31;
        break;
    case dnCDSTable:
        if (auto* table = qobject_cast<TMemTable*>(object))
            return table->active() && table->recordCount() > 0 ? 23 : 52;
        break;
    case dnCharge:
        if (auto* charge = qobject_cast<TQnDBCharge*>(object))
            return charge->Enabled() ? 37 : 38;
        break;
    case dnMetaSource:
        if (auto* source = qobject_cast<TQnMetaSource*>(object))
            return source->PrepareEnabled() ? 24 : 48;
        break;
    case dnLink:
        // The link comes from the plain pointer without a type check, so a dnLink node must carry
        // a TQnFilterStruct there.
        if (auto* link = static_cast<TQnFilterStruct*>(node->Plain()))
            return link->ACTIVE ? 26 : 51;
        break;
    case dnVisualizer:
        if (auto* container = qobject_cast<TQnContainer*>(object))
            return VisualizerPicture(container);
        break;
    // Connection nodes have no kind of their own and are recognised by their parent; a connection
    // missing from the list gets the inactive picture 46.
    case dnNone:
        // A connection: its state is read from the list by alias.
        if (node->ParentNode() && node->ParentNode()->Kind() == dnConnectionList) {
            auto* list = qobject_cast<TQnConnectionList*>(node->ParentNode()->Object());
            TQnConnectionDescriptor* descriptor = list ? list->FindConnection(node->BaseText()) : nullptr;
            return descriptor && descriptor->active() ? 25 : 46;
        }
        break;
    default:
        break;
    }
    if (!node->parent())
        return node->childCount() > 0 ? 50 : 36;
    return node->Picture();
}

bool TQnDesignerTree::GreyOf(const TQnDesignerNode* node)
{
    // Greyness follows from the picture: exactly the disabled or inactive pictures 31, 38, 46, 48
    // and 51; an empty table (52) is not grey.
    switch (PictureOf(node)) {
    case 31: case 38: case 46: case 48: case 51:
        return true;
    default:
        return false;
    }
}

void TQnDesignerTree::Redraw()
{
    // Every node of every root gets its picture and greyness worked out again.
    std::function<void(TQnDesignerNode*)> walk = [&](TQnDesignerNode* node) {
        // A link may have left its list: its node keeps what it showed.
        if (node->Kind() != dnLink || m_form.Coordinator().Links().IndexOf(
                                            static_cast<TQnFilterStruct*>(node->Plain())) >= 0) {
            setPicture(node, PictureOf(node));
            node->SetGrey(GreyOf(node));
            if (node->Kind() == dnLink)
                markBrokenLink(node);
            else if (node->Kind() == dnCharge)
                markBrokenCharge(node);
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->Child(i));
    };
    for (TQnDesignerNode* root : m_roots)
        walk(root);
    // The delegate reads greyness while painting, so the viewport is repainted to show the new
    // colours.
    m_tree->viewport()->update();
}

// ---- commands ----

void TQnDesignerTree::UpdateTreeActions()
{
    auto action = [this](const char* name) { return m_form.FindAction(QString::fromLatin1(name)); };
    QAction* add = action("actAddNode");
    QAction* inner = action("actAddInnerNode");
    QAction* maket = action("actAddMaketNode");
    QAction* del = action("actDeleteNode");
    QAction* edit = action("actEditNode");
    QAction* up = action("actUpNode");
    QAction* down = action("actDownNode");
    QAction* preview = action("actPreviewNode");
    QAction* active = action("actSetActive");
    QAction* execute = action("actExecute");
    QAction* tables = action("actCreateTableSources");
    // Every command is first switched off, and the occasional ones also hidden; the two switches
    // below only turn commands on, so their results add up.
    for (QAction* a : {add, inner, maket, del, edit, up, down})
        a->setEnabled(false);
    for (QAction* a : {preview, active, execute, tables}) {
        a->setEnabled(false);
        a->setVisible(false);
    }
    // Refresh depends only on edit mode, even when nothing is selected.
    action("actTreeRefresh")->setEnabled(m_form.EditMode());
    TQnDesignerNode* node = Selected();
    // With no selection, outside edit mode, or while opening or saving, everything stays off.
    if (!node || !m_form.EditMode() || m_form.BusyState() == TVeskViewForm::bsOpening ||
        m_form.BusyState() == TVeskViewForm::bsSaving)
        return;
    auto on = [](std::initializer_list<QAction*> list) {
        for (QAction* a : list)
            a->setEnabled(true);
    };
    auto shown = [](std::initializer_list<QAction*> list) {
        for (QAction* a : list) {
            a->setEnabled(true);
            a->setVisible(true);
        }
    };
    TQnDesignerNode* parent = node->ParentNode();
    const int index = parent ? parent->indexOfChild(node) : 0;
    const int siblings = parent ? parent->childCount() : 0;
    // Up and down need more than one sibling and follow the position: at index 0 of 3, up stays
    // off and down goes on.
    auto byPosition = [&] {
        if (siblings > 1) {
            up->setEnabled(index > 0);
            down->setEnabled(index < siblings - 1);
        }
    };

    switch (node->Kind()) {
    case dnConnectionList: case dnChargeList: case dnCoordinator: case dnMetaScript:
        on({edit, inner});
        break;
    case dnCDSSession: case dnMetaSourceList: case dnSQLScriptList: case dnPageControl: case dnChargeGroup:
        on({inner});
        break;
    case dnEnvironment:
        on({edit});
        break;
    case dnCDSDatabase:
        on({edit, del, inner, add});
        shown({active, tables});
        break;
    case dnCDSTable:
        on({edit, del, add});
        shown({preview});
        byPosition();
        break;
    case dnCharge:
        on({add, edit, del});
        shown({preview, active, execute});
        byPosition();
        break;
    case dnMetaSource:
        shown({preview});
        on({edit});
        if (parent && parent->Kind() == dnMetaSourceList) {
            on({add, maket, del});
            shown({active});
            byPosition();
        }
        break;
    case dnPage:
        on({add, inner, edit, del});
        // Pages get both up and down whenever they have siblings, whatever their position.
        if (siblings > 1)
            on({up, down});
        break;
    case dnLink:
        on({add, edit, del});
        shown({active});
        byPosition();
        break;
    case dnVisualizer:
        on({add, edit, del});
        break;
    case dnSQLScript:
        on({add, edit, del});
        break;
    default:
        break;
    }

    // The parent's kind adds commands: a connection, whose own kind matches no case above, gets
    // add, layout, edit, delete, activate and table sources from here.
    switch (parent ? parent->Kind() : dnNone) {
    case dnConnectionList:
        on({add, maket, edit, del});
        shown({active, tables});
        break;
    case dnMetaScript:
        on({add, edit, del});
        break;
    case dnVisualizer:
        on({edit});
        break;
    default:
        break;
    }
}

void TQnDesignerTree::UpdateControlActions()
{
    // Adding a visualizer needs a current page, edit mode and no opening or saving; the Controls
    // commands also need at least one visualizer on that page's layout manager.
    TQnLayoutPageControl* pages = m_form.PageControl();
    QWidget* page = pages ? pages->currentWidget() : nullptr;
    const bool busy = m_form.BusyState() == TVeskViewForm::bsOpening || m_form.BusyState() == TVeskViewForm::bsSaving;
    const bool canAdd = page && m_form.EditMode() && !busy;
    TQnLayoutManager* manager = page ? pages->ManagerOf(page) : nullptr;
    const bool hasVisualizers = canAdd && manager && manager->Containers()->Count() > 0;
    m_form.FindAction(QStringLiteral("actAddControl"))->setEnabled(canAdd);
    for (QAction* action : m_form.Actions())
        if (action->property("category").toString() == QLatin1String("Controls"))
            action->setEnabled(hasVisualizers);
}

void TQnDesignerTree::Refresh()
{
    TQnDesignerNode* node = Selected();
    if (node) {
        // Expanded nodes of the branch, by caption, to expand them again.
        TQnDesignerNode* root = node;
        while (root->ParentNode())
            root = root->ParentNode();
        QSet<QString> expanded;
        std::function<void(TQnDesignerNode*, const QString&)> collect = [&](TQnDesignerNode* n, const QString& path) {
            // Keys are paths of base texts such as "/Root/Child", so counts in captions do not
            // break the match; nodes with the same path share one key.
            const QString key = path + QLatin1Char('/') + n->BaseText();
            if (n->isExpanded())
                expanded.insert(key);
            for (int i = 0; i < n->childCount(); ++i)
                collect(n->Child(i), key);
        };
        collect(root, QString());
        bool rebuilt = true;
        // Only these five root kinds are rebuilt; for any other kind the expansion is neither
        // collected for use nor restored.
        switch (node->Kind()) {
        case dnConnectionList: BuildConnections(); break;
        case dnCoordinator: BuildLinks(); break;
        case dnEnvironment: BuildVariables(); break;
        case dnChargeList: BuildCharges(); break;
        case dnPageControl: BuildPages(); break;
        default: rebuilt = false; break;
        }
        if (rebuilt) {
            std::function<void(TQnDesignerNode*, const QString&)> restore = [&](TQnDesignerNode* n,
                                                                                const QString& path) {
                const QString key = path + QLatin1Char('/') + n->BaseText();
                if (expanded.contains(key))
                    n->setExpanded(true);
                for (int i = 0; i < n->childCount(); ++i)
                    restore(n->Child(i), key);
            };
            restore(root, QString());
        }
    }
    UpdateTreeActions();
}

// ---- events ----

void TQnDesignerTree::nodeChanged()
{
    TQnDesignerNode* node = Selected();
    // The page control follows only when the form is idle, so building or loading the tree does
    // not switch pages.
    if (node && m_form.BusyState() == TVeskViewForm::bsIdle) {
        TQnLayoutPageControl* pages = m_form.PageControl();
        if (node->Kind() == dnPage) {
            // The page must still be in the page control before it is made current.
            if (auto* page = qobject_cast<QWidget*>(node->Object()); page && pages->indexOf(page) >= 0)
                pages->setCurrentWidget(page);
        } else if (node->Kind() == dnVisualizer && node->ParentNode()) {
            auto* page = qobject_cast<QWidget*>(node->ParentNode()->Object());
            auto* container = qobject_cast<TQnContainer*>(node->Object());
            if (page && pages->indexOf(page) >= 0) {
                pages->setCurrentWidget(page);
                // The visualizer's own page is brought forward first, then its layout manager
                // selects the visualizer.
                if (TQnLayoutManager* manager = pages->ManagerOf(page); manager && container)
                    manager->SelectContainer(container);
            }
        }
    }
    UpdateTreeActions();
    UpdateControlActions();
}

void TQnDesignerTree::DesignerModeChanged(bool on)
{
    // Disconnecting first keeps the rebuild from calling nodeChanged for each item and keeps a
    // repeated turn-on from connecting twice.
    disconnect(m_onChange);
    if (on) {
        m_tree->setEnabled(true);
        RebuildTree();
        m_onChange = connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { nodeChanged(); });
        // The connection is live here, so clearing the current item can only run nodeChanged with
        // no node, which just updates the actions.
        m_tree->setCurrentItem(nullptr);
        m_tree->clearSelection();
    } else {
        m_tree->setEnabled(false);
    }
    UpdateTreeActions();
    UpdateControlActions();
}

void TQnDesignerTree::PageChanged(QWidget* page)
{
    TQnDesignerNode* node = FindNode(m_roots[rtPages], page);
    // A selected visualizer of that page (or one of its sub-nodes) stays selected.
    bool inside = false;
    // Walks up from the selection: if the page's node is the selection or one of its ancestors,
    // the selection stays.
    for (TQnDesignerNode* n = Selected(); n && !inside; n = n->ParentNode())
        inside = n == node;
    if (node && !inside) {
        // Signals are blocked so selecting the page node does not go back through nodeChanged to
        // the page control.
        const QSignalBlocker block(m_tree);
        m_tree->setCurrentItem(node);
    }
    UpdateTreeActions();
    UpdateControlActions();
}

TQnDesignerNode* TQnDesignerTree::nodeOfContainer(TQnContainer* container) const
{
    // Visualizer nodes are looked for only under the pages root.
    return FindNode(m_roots[rtPages], container);
}

void TQnDesignerTree::ContainerMoved(QWidget*, QWidget* destPage, TQnContainer* container)
{
    // The old node is removed wherever it is, so the source page is not needed; RemoveNode and
    // AddNode keep the counts and modified mark.
    if (TQnDesignerNode* node = nodeOfContainer(container))
        RemoveNode(node);
    if (TQnDesignerNode* page = FindNode(m_roots[rtPages], destPage))
        AddVisualizerNode(page, container);
    UpdateControlActions();
}

void TQnDesignerTree::ContainersExchanged(TQnContainer* first, TQnContainer* second)
{
    TQnDesignerNode* a = nodeOfContainer(first);
    TQnDesignerNode* b = nodeOfContainer(second);
    if (!a || !b || a == b)
        return;
    // The two nodes trade places, as the visualizers did in the layout.
    const bool expandedA = a->isExpanded();
    const bool expandedB = b->isExpanded();
    const QSignalBlocker block(m_tree);
    TQnDesignerNode* parentA = a->ParentNode();
    TQnDesignerNode* parentB = b->ParentNode();
    const int indexA = parentA->indexOfChild(a);
    const int indexB = parentB->indexOfChild(b);
    // Within one parent the higher index is taken first so the lower stays valid: with indexes 1
    // and 3, taking 3 then 1, inserting the old third at 1 and the old first at 3 swaps them.
    if (parentA == parentB) {
        const int low = std::min(indexA, indexB);
        const int high = std::max(indexA, indexB);
        QTreeWidgetItem* last = parentA->takeChild(high);
        QTreeWidgetItem* firstTaken = parentA->takeChild(low);
        parentA->insertChild(low, last);
        parentA->insertChild(high, firstTaken);
    } else {
        // Under different parents each node goes to the other's index in the other's parent.
        parentA->takeChild(indexA);
        parentB->takeChild(indexB);
        parentA->insertChild(indexA, b);
        parentB->insertChild(indexB, a);
    }
    // Each node keeps the expansion it had before the exchange.
    a->setExpanded(expandedA);
    b->setExpanded(expandedB);
}
