#pragma once
#include "viewer/ext_container.h"

class QWidget;
class TQnContainer;

// A new document-level visualizer of the kind with owner as its owner (the
// document window); nullptr for a value that names no kind. It has no
// parent place, no meta source and no scripts: the caller places and binds it.
TQnContainer* CreateExtContainer(QWidget* owner, int kind);
