#pragma once
#include <QList>
#include <functional>
class QWidget;
class TQnContainer;
class TQnMetaSource;
class TVeskViewForm;

// Designer commands on pages and visualizers of a document window, and the
// window's other designer tools. They change the model and mark the document
// modified; the designer tree brings its nodes into line from what they return.

// The page editor, then a new page; the new sheet, or nullptr on Cancel.
QWidget* DesignerAddPage(TVeskViewForm& form);
// True when the page took the editor's caption, visibility and column count.
bool DesignerEditPage(TVeskViewForm& form, QWidget* page);
// Asks, then frees the page with its visualizers; true when it went.
// The caller removes the page's node before this frees the page.
bool DesignerDeletePage(TVeskViewForm& form, QWidget* page);

// The visualizer editor on the active page; the new visualizer, or nullptr.
TQnContainer* DesignerAddVisualizer(TVeskViewForm& form);
// Edits the active page's selected visualizer. Returns the visualizer that now
// stands in its place (a new object when the kind changed), or nullptr on Cancel.
TQnContainer* DesignerEditVisualizer(TVeskViewForm& form);
// Asks, then frees the active page's selected visualizer; true when it went.
// `beforeFree` runs after the answer, while the visualizer still exists.
bool DesignerDeleteVisualizer(TVeskViewForm& form, const std::function<void(TQnContainer*)>& beforeFree);
// The source editor on the selected visualizer's meta source.
bool DesignerTuneSource(TVeskViewForm& form);
// After the designer changed a source: its data is read anew with what was
// designed (when it had any, or a visualizer shows it) and its visualizers
// show it, in the designer's pictures too.
void DesignerShowSourceAnew(TVeskViewForm& form, TQnMetaSource* source);
// The designer's pictures of these visualizers taken anew.
void DesignerRefreshPictures(TVeskViewForm& form, const QList<TQnContainer*>& visualizers);
// The buttons chooser, and the Pascal (sql = false) or SQL scripts chooser.
bool DesignerChooseButtons(TVeskViewForm& form, TQnContainer* container);
bool DesignerChooseScripts(TVeskViewForm& form, TQnContainer* container, bool sql);
// Shows or hides every visualizer's tool bar.
void DesignerHideButtons(TVeskViewForm& form, bool hide);
// The pictures-bin editor; on OK the bin is written to its own file.
void DesignerEditBitmapBin(TVeskViewForm& form);
// The access-mode command.
void DesignerChangeAccessMode(TVeskViewForm& form);
