#pragma once
#include <QVBoxLayout>
#include <initializer_list>

// Lays the widgets out one above the other on owner, edge to edge with no
// spacing (a tool bar over its grid, tab pages over a button panel); the
// stretch widget takes the height the others leave.
QVBoxLayout* stackEdgeToEdge(QWidget* owner, std::initializer_list<QWidget*> widgets, QWidget* stretch);
