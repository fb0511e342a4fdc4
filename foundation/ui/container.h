#pragma once
#include "foundation/bill.h"
#include "foundation/ui/command_bar.h"

#include <QFrame>
#include <QHash>
#include <QPixmap>
#include <QPointer>

class QLabel;
class QMenu;
class QVBoxLayout;
class QMouseEvent;
class QResizeEvent;
class TQnBitmapsBin;

// The panel every visualizer and the colouring editor derive from. Commands are
// declared as text lines (see TQnBillItem) with the procedure to run, kept in
// the bill, and turned into actions, tool buttons and popup-menu items by
// buildButtons(). Procedures may be registered by name, so stored command
// lines can name them ("published methods").
class TQnContainer : public QFrame
{
    Q_OBJECT
public:
    explicit TQnContainer(QWidget* owner = nullptr);
    ~TQnContainer() override;

    // Writer of Modified: when it turns true, DoModified (OnModified).
    virtual void setModified(bool value);
    // Frees every action, tool button and popup item and clears the bill.
    virtual void clearButtons();
    // Turns the bill into actions, tool buttons and menu items.
    virtual void buildButtons();
    // Builds the buttons and puts the caption panel back on top.
    virtual void prepare();
    // Descendants declare their command lines here.
    virtual void formButtons() {}

    // Command lines. The procedure is a function or a registered method name.
    TQnBillItem* addButton(const QString& line, TNotifyEvent proc);
    TQnBillItem* addButton(const QString& line, const QString& methodName);
    TQnBillItem* addDropButton(const QString& line, const QString& items, TNotifyEvent proc, int itemIndex);
    TQnBillItem* addDropButton(const QString& line, const QString& items, const QString& methodName,
                               int itemIndex);
    TQnBillItem* addButtonLine();  // a separator on the tool bar and in the menu
    TQnBillItem* addMenuLine();    // a separator in the menu only
    TQnBillItem* addCommonButton(const QString& line, const QString& items, TNotifyEvent proc,
                                 const QString& methodName, int itemIndex);

    // Makes the drop-down list of an item's button and the sub-items of its menu item.
    void createDropMenu(TQnBillItem* item, QToolButton* button, QAction* menuItem);
    // Click on a drop-down button: runs the next choice of its list.
    void buttonDropClick(QObject* sender);
    // Shows choice index as chosen in the drop-down lists (button and menu)
    // of the items with that picture, so they tell what is in force.
    void checkDropChoice(const QString& pictureName, int index);
    // The same for the choice of that caption.
    void checkDropChoice(const QString& pictureName, const QString& caption);

    // The name-to-procedure registry (names compared ignoring case).
    void registerMethod(const QString& name, TNotifyEvent proc);
    TNotifyEvent method(const QString& name) const;
    bool hasMethod(const QString& name) const;
    QStringList methodNames() const;

    // Runs DefaultProcedure, when there is one (double-click handlers call it).
    void runDefaultProcedure(QObject* sender = nullptr);

    // The tool bar: its buttons wrap onto more rows in a narrow cell.
    TQnCommandBar* toolBar() const { return m_toolBar; }
    QMenu* popupMenu() const { return m_popupMenu; }
    QList<QAction*> actionList() const;
    // Pictures of the container's own list (without a bin).
    const QList<QPixmap>& imageList() const { return m_images; }
    TQnBill& bill() { return m_bill; }
    // Where descendants put their inner widgets (below the tool bar).
    QVBoxLayout* clientLayout() const { return m_clientLayout; }

    bool showButtons() const { return m_showButtons; }
    void setShowButtons(bool value);
    bool showButtonsLine() const { return m_showButtonsLine; }
    void setShowButtonsLine(bool value);
    bool showCaptions() const { return m_showCaptions; }
    void setShowCaptions(bool value);

    const TNotifyEvent& defaultProcedure() const { return m_defaultProcedure; }
    void setDefaultProcedure(TNotifyEvent proc) { m_defaultProcedure = std::move(proc); }
    // The action of the DEFAULT command; nullptr when none.
    QAction* defaultAction() const;
    // Makes a built command the default one (bold in the menu, run by a
    // double-click), whatever other command the bill marks DEFAULT.
    void makeDefaultCommand(TQnBillItem* item);
    // The check mark of every command with that picture, on its action, tool
    // button and menu item; a command whose line is not marked CHECKED is made
    // checkable here, after it was built.
    void setCommandChecked(const QString& picture, bool on);

    TQnBitmapsBin* bitmapsBin() const;
    // Pictures come from the bin by name from now on; a null bin is refused.
    void setBitmapsBin(TQnBitmapsBin* bin);

    bool modified() const { return m_modified; }
    void setOnModified(TNotifyEvent fn) { m_onModified = std::move(fn); }
    void setOnDestroy(TNotifyEvent fn) { m_onDestroy = std::move(fn); }

    QString componentCaption() const;
    void setComponentCaption(const QString& caption);

    // A text shown over the client area, where the data would stand, telling
    // why none is shown (a source gone, a filter refused); empty hides it.
    // Clicks go through it to the controls below.
    void setNotice(const QString& text);
    const QString& notice() const { return m_noticeText; }
    // The label that shows it; nullptr until a notice was first set.
    QLabel* noticeLabel() const { return m_notice; }

    // Handlers an inner control takes for its mouse and drag events; each calls
    // the container's own handler, when one is set, with the same arguments.
    using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button,
                                           Qt::KeyboardModifiers shift, const QPoint& pos)>;
    using TDragOverEvent = std::function<void(QObject* sender, QObject* source, const QPoint& pos,
                                              bool& accept)>;
    using TDragDropEvent = std::function<void(QObject* sender, QObject* source, const QPoint& pos)>;
    using TEndDragEvent = std::function<void(QObject* sender, QObject* target, const QPoint& pos)>;
    void setOnMouseDown(TMouseEvent fn) { m_onMouseDown = std::move(fn); }
    void setOnDragOver(TDragOverEvent fn) { m_onDragOver = std::move(fn); }
    void setOnDragDrop(TDragDropEvent fn) { m_onDragDrop = std::move(fn); }
    void setOnEndDrag(TEndDragEvent fn) { m_onEndDrag = std::move(fn); }
    void forwardMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                          const QPoint& pos);
    void forwardDragOver(QObject* sender, QObject* source, const QPoint& pos, bool& accept);
    void forwardDragDrop(QObject* sender, QObject* source, const QPoint& pos);
    void forwardEndDrag(QObject* sender, QObject* target, const QPoint& pos);

protected:
    void doModified();
    void resizeEvent(QResizeEvent* event) override;
    // The icon of a picture name: from the bin, or from the program's pictures.
    QIcon pictureIcon(const QString& name);

private:
    void runProcedure(const TNotifyEvent& proc, QObject* sender);
    // Pictures of built commands again (the bin was set or changed).
    void refreshPictures();
    void placeCaptionPanel();
    void placeNotice();

    TQnCommandBar* m_toolBar;
    QMenu* m_popupMenu;
    QFrame* m_buttonsLine;
    QWidget* m_captionPanel;
    QLabel* m_captionLabel;
    QLabel* m_notice = nullptr;
    QString m_noticeText;
    QVBoxLayout* m_layout;
    QVBoxLayout* m_clientLayout;
    QList<QPixmap> m_images;
    TQnBill m_bill;
    QHash<QString, std::pair<QString, TNotifyEvent>> m_methods;  // key: lower-case name
    QPointer<TQnBitmapsBin> m_bitmapsBin;
    TNotifyEvent m_defaultProcedure;
    QPointer<QAction> m_defaultAction;
    bool m_showButtons = true;
    bool m_showButtonsLine = false;
    bool m_showCaptions = false;
    bool m_modified = false;
    TNotifyEvent m_onModified;
    TNotifyEvent m_onDestroy;
    TMouseEvent m_onMouseDown;
    TDragOverEvent m_onDragOver;
    TDragDropEvent m_onDragDrop;
    TEndDragEvent m_onEndDrag;
};
