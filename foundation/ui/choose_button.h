#pragma once
#include <QRect>

class QEvent;
class QWidget;

// What the combo edits (plain and data-aware) share about their choose button.

// The edit and the choose button in the frame's contents area: the button at
// the right end, the edit in the rest.
void placeEditAndChooseButton(const QRect& area, QWidget* edit, QWidget* button);
// Whether an event of the edit asks for the choose action, as the button
// does: a double click, or Ctrl+Enter.
bool isChooseRequest(const QEvent* event);
