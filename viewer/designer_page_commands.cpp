#include "viewer/designer_page_commands.h"
#include "viewer/vesk_view_form.h"

// Filled in by the page-commands work.
QWidget* DesignerAddPage(TVeskViewForm&) { return nullptr; }
bool DesignerEditPage(TVeskViewForm&, QWidget*) { return false; }
bool DesignerDeletePage(TVeskViewForm&, QWidget*) { return false; }
TQnContainer* DesignerAddVisualizer(TVeskViewForm&) { return nullptr; }
TQnContainer* DesignerEditVisualizer(TVeskViewForm&) { return nullptr; }
bool DesignerDeleteVisualizer(TVeskViewForm&, const std::function<void(TQnContainer*)>&) { return false; }
bool DesignerTuneSource(TVeskViewForm&) { return false; }
bool DesignerChooseButtons(TVeskViewForm&, TQnContainer*) { return false; }
bool DesignerChooseScripts(TVeskViewForm&, TQnContainer*, bool) { return false; }
void DesignerHideButtons(TVeskViewForm&, bool) {}
void DesignerEditBitmapBin(TVeskViewForm&) {}
void DesignerChangeAccessMode(TVeskViewForm&) {}
