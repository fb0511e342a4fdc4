#pragma once
#include "foundation/notify_event.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QToolButton;

// One command line of a container, parsed. A line holds four fields, each
// followed by "|": shortcut, caption, picture name, flags.
class TQnBillItem
{
public:
    // Fills the text fields and flags from a command line.
    void parseLine(const QString& line);

    QString dropItems;      // ";"-separated choices of a drop-down command
    QString line;           // the whole line
    TNotifyEvent procedure;
    QString methodName;     // the container's registered name of the procedure
    QString caption;
    QString shortCut;
    QString flags;
    QString pictureName;
    bool hidden = false;    // HIDE: menu only
    bool checked = false;   // CHECKED: the action starts checked
    bool dropDown = false;  // drop items were given
    int dropIndex = -1;     // the checked choice from 0, -1 for none
    bool isDefault = false; // DEFAULT
    int number = 0;

    // What BuildButtons made of it (null before, or when hidden/a separator).
    QPointer<QAction> action;
    QPointer<QToolButton> toolButton;
    QPointer<QAction> toolBarAction;  // the button's (or separator's) place on the tool bar
    QPointer<QAction> menuItem;
    QPointer<QMenu> dropMenu;

    bool isSeparator() const { return caption == QLatin1String("-"); }
    // The whole flags field is NOSELECT: the drop-down button itself runs nothing.
    bool noSelect() const { return flags == QLatin1String("NOSELECT"); }
};

// The parsed commands of a container in the order they were added.
class TQnBill
{
public:
    // Appends an item; its number is the count before adding minus 1
    // (so -1, 0, 1 ...), the tag of everything made for it.
    TQnBillItem* add(std::unique_ptr<TQnBillItem> item);
    int count() const { return int(m_items.size()); }
    // Raises EListError for an index outside the bill.
    TQnBillItem* getItem(int index) const;
    // The item of that number (the last when several carry it); nullptr when none.
    TQnBillItem* findByNumber(int number) const;
    void clear();

private:
    std::vector<std::unique_ptr<TQnBillItem>> m_items;
};

// Cuts the text before the first separator, trimmed; text loses it and the
// separator. Without a separator the whole trimmed text, and text becomes empty.
QString cutCommandField(QString& text, QChar separator = QLatin1Char('|'));
