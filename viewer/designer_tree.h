#pragma once
#include "foundation/ui/command_bar.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTreeWidgetItem>

class QMenu;
class QTreeWidget;
class QWidget;
class TQnContainer;
class TQnDBCharge;
class TVeskViewForm;

// What the object of a designer node is. Nodes without an object (a
// connection, a variable, a Pascal script, the three sub-nodes of a
// visualizer) are dnNone: the commands decide by their parent.
enum TDesignerNodeKind : quint8 {
    dnNone,
    // the nine roots
    dnConnectionList, dnCDSSession, dnChargeList, dnMetaSourceList, dnCoordinator, dnEnvironment,
    dnSQLScriptList, dnMetaScript, dnPageControl,
    // their children
    dnCDSDatabase, dnCDSTable, dnChargeGroup, dnCharge, dnMetaSource, dnLink, dnSQLScript, dnPage, dnVisualizer,
};

// One node of the designer tree: its caption without the count, the object
// it stands for and its picture in the window's image list.
class TQnDesignerNode : public QTreeWidgetItem
{
public:
    TQnDesignerNode(TDesignerNodeKind kind, const QString& text, QObject* object, void* plain);

    TDesignerNodeKind Kind() const { return m_kind; }
    // The object as a QObject (nullptr once it died or for plain objects).
    QObject* Object() const { return m_object; }
    // Objects that are no QObject: the SQL script list and a link.
    void* Plain() const { return m_plain; }
    bool HasObject() const { return m_kind != dnNone; }
    void SetObject(QObject* object) { m_object = object; }
    const QString& BaseText() const { return m_baseText; }
    void SetBaseText(const QString& text) { m_baseText = text; }
    int Picture() const { return m_picture; }
    void SetPicture(int picture) { m_picture = picture; }
    bool Grey() const { return m_grey; }
    void SetGrey(bool grey) { m_grey = grey; }
    TQnDesignerNode* ParentNode() const { return static_cast<TQnDesignerNode*>(QTreeWidgetItem::parent()); }
    TQnDesignerNode* Child(int index) const { return static_cast<TQnDesignerNode*>(QTreeWidgetItem::child(index)); }

private:
    TDesignerNodeKind m_kind;
    QPointer<QObject> m_object;
    void* m_plain;
    QString m_baseText;
    int m_picture = -1;
    bool m_grey = false;
};

// The pictures of the designer tree, by number.
QIcon DesignerTreePicture(int index);

// The designer tree of a document window: the panel's tool bar, the tree
// "tvTune" with its nine roots, the branch builders, the enabling of the tree
// and visualizer commands, and the tree's answers to changes made elsewhere
// (pages moved, visualizers exchanged, transfer groups removed).
class TQnDesignerTree : public QObject
{
    Q_OBJECT
public:
    enum TRoot { rtConnections, rtDatabases, rtCharges, rtSources, rtLinks, rtVariables, rtSQLScripts,
                 rtPascalScripts, rtPages, rtCount };

    // Builds the tool bar, the tree and its popup inside the window's tune panel.
    TQnDesignerTree(TVeskViewForm& form, QWidget* panel);
    ~TQnDesignerTree() override;

    QTreeWidget* Tree() const { return m_tree; }
    TQnCommandBar* ToolBar() const { return m_toolBar; }
    QMenu* PopupMenu() const { return m_popup; }
    TQnDesignerNode* Root(TRoot root) const { return m_roots[root]; }

    // Branch builders: each empties its branch and fills it from its list
    // while the window is in busy state 4, restoring the former state after.
    void BuildConnections();
    void BuildDatabases();
    void BuildCharges();
    void BuildSources();
    void BuildLinks();
    void BuildVariables();
    void BuildPascalScripts();
    void BuildSQLScripts();
    void BuildPages();
    void RebuildTree();

    // Node operations the commands use. Adding and removing update the
    // parent's count caption and, outside a rebuild, mark the document modified.
    TQnDesignerNode* AddNode(TQnDesignerNode* parent, TDesignerNodeKind kind, const QString& text,
                             QObject* object = nullptr, void* plain = nullptr, int picture = -1, int index = -1);
    void RemoveNode(TQnDesignerNode* node);
    // The caption becomes text (with the count where the node shows one).
    void SetNodeText(TQnDesignerNode* node, const QString& text);
    void SelectNode(TQnDesignerNode* node);
    // Moves a node to another place among its siblings, keeping it selected.
    void MoveNode(TQnDesignerNode* node, int newIndex);

    TQnDesignerNode* Selected() const;
    TDesignerNodeKind SelectedKind() const;
    TDesignerNodeKind ParentKind() const;
    // The first node below root (any depth) whose object is object.
    TQnDesignerNode* FindNode(TQnDesignerNode* root, const void* object) const;
    // The direct child of parent captioned exactly text (without the count).
    TQnDesignerNode* FindChildByText(TQnDesignerNode* parent, const QString& text) const;

    // Node and visualizer nodes of one page or visualizer.
    TQnDesignerNode* AddPageNode(QWidget* page, int index = -1);
    TQnDesignerNode* AddVisualizerNode(TQnDesignerNode* pageNode, TQnContainer* container, int index = -1);
    TQnDesignerNode* AddDatabaseNode(QObject* database);
    TQnDesignerNode* AddSourceNode(QObject* source);
    // The transfer's node under its group node, made (with its transfers-menu
    // item) when the group has none yet.
    TQnDesignerNode* PlaceCharge(TQnDBCharge* charge);
    // Takes the group node captioned exactly group and its menu item away.
    void ChargeGroupRemoved(const QString& group);

    // Pictures and grey text again from the objects' states, then a repaint.
    void Redraw();
    // The picture a node of that kind and object shows now.
    static int PictureOf(const TQnDesignerNode* node);
    static bool GreyOf(const TQnDesignerNode* node);
    // A visualizer's picture by its kind: 14 grid, 15 chart, 16 cube, 17 report.
    static int VisualizerPicture(TQnContainer* container);

    void UpdateTreeActions();
    void UpdateControlActions();
    // F5: rebuilds the selected list's branch, re-expanding what was expanded.
    void Refresh();

    // Designer mode went on (full rebuild, selection cleared) or off.
    void DesignerModeChanged(bool on);
    // In designer mode the active page changed: its node is selected.
    void PageChanged(QWidget* page);
    // The page control moved a visualizer to another page / exchanged two.
    void ContainerMoved(QWidget* sourcePage, QWidget* destPage, TQnContainer* container);
    void ContainersExchanged(TQnContainer* first, TQnContainer* second);

private:
    void build(TRoot root, const std::function<void(TQnDesignerNode*)>& fill);
    void clearChildren(TQnDesignerNode* node);
    void updateCount(TQnDesignerNode* parent, int count);
    bool counted(const TQnDesignerNode* node) const;
    void nodeChanged();
    void addChargeMenuItem(const QString& group);
    void setPicture(TQnDesignerNode* node, int picture);
    // A link that names a source the document no longer has is drawn as
    // broken, the missing source named in its tip.
    void markBrokenLink(TQnDesignerNode* node);
    // A transfer whose source is gone: drawn as broken, the source named.
    void markBrokenCharge(TQnDesignerNode* node);
    TQnDesignerNode* nodeOfContainer(TQnContainer* container) const;

    TVeskViewForm& m_form;
    TQnCommandBar* m_toolBar = nullptr;
    QTreeWidget* m_tree = nullptr;
    QMenu* m_popup = nullptr;
    TQnDesignerNode* m_roots[rtCount] = {};
    QMetaObject::Connection m_onChange;
};
