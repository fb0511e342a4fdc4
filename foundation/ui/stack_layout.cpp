/*
 * Stacks the widgets vertically on owner with no margins or spacing; only stretch gets stretch
 * factor 1.
 */
#include "foundation/ui/stack_layout.h"

QVBoxLayout* stackEdgeToEdge(QWidget* owner, std::initializer_list<QWidget*> widgets, QWidget* stretch)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, widget == stretch ? 1 : 0);
    return layout;
}
