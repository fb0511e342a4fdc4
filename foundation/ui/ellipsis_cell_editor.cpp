/*
 * Builds the editor's widgets: a borderless text box that takes all spare width and an 18-pixel
 * "..." button, laid side by side without margins or spacing in a frame parented to parent.
 */
#include "foundation/ui/ellipsis_cell_editor.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TEllipsisCellEditor makeEllipsisCellEditor(QWidget* parent)
{
    TEllipsisCellEditor cell;
    cell.frame = new QWidget(parent);
    // The filled background hides the cell painted beneath the frame.
    cell.frame->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(cell.frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    cell.edit = new QLineEdit(cell.frame);
    cell.edit->setFrame(false);
    cell.edit->setObjectName(QStringLiteral("text"));
    cell.button = new QToolButton(cell.frame);
    cell.button->setText(QStringLiteral("..."));
    cell.button->setFixedWidth(18);
    layout->addWidget(cell.edit, 1);
    layout->addWidget(cell.button);
    cell.frame->setFocusProxy(cell.edit);
    return cell;
}
