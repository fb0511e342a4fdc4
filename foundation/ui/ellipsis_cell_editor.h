#pragma once

class QLineEdit;
class QToolButton;
class QWidget;

// A grid cell editor of a text box with a "..." button beside it that opens a
// chooser; the frame holds both and passes its focus to the text box.
struct TEllipsisCellEditor
{
    QWidget* frame = nullptr;
    QLineEdit* edit = nullptr;   // named "text"
    QToolButton* button = nullptr;
};

TEllipsisCellEditor makeEllipsisCellEditor(QWidget* parent);
