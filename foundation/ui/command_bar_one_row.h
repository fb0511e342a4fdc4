#pragma once
#include <QList>

class QToolButton;
class QWidget;
class TQnCommandBar;

// A command bar kept to one row of buttons, as a tool bar is: the buttons
// that do not fit take no room and an extension button ("»") at the row's
// end offers them in its menu, each entry running its command as its button
// does. The bar's height stays that of one row. Returns the extension button.
QToolButton* KeepCommandBarToOneRow(TQnCommandBar* bar);
// The extension button of a bar kept to one row; nullptr for a bar of rows.
QToolButton* CommandBarExtension(const TQnCommandBar* bar);
// The buttons and lines the row now leaves out (those the menu offers), in order.
QList<QWidget*> CommandBarLeftOut(const TQnCommandBar* bar);
