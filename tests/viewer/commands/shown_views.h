#pragma once
// What each visualizer of a document window shows, as lines a test compares
// with another window over the same document: a grid's header and cells, a
// cube's cells, a chart's points, a report's text.
#include <QMap>
#include <QString>
#include <QStringList>

class TQnContainer;
class TVeskViewForm;

namespace shown_views {

// A visualizer as the lines below name it: "kind «caption»".
QString nameOf(TQnContainer* container);
// The visualizers of page p of a window.
QList<TQnContainer*> visualizersOn(TVeskViewForm* window, int p);
// What one visualizer shows: a grid its titles with their widths, its colour
// rules and its rows; a cube its arrangement and cells; a chart its switches
// and points; a report its settings and text.
QStringList lines(TQnContainer* container);

// Each visualizer ("kind «caption»") and what it shows. A grid's rows are in
// order of their text, as the order is the user's choice and no stored setting.
QMap<QString, QStringList> shownViews(TVeskViewForm* window);

// The same with every page shown in turn (a report is prepared, a chart drawn,
// once its page shows); the current page is shown again after.
QMap<QString, QStringList> shownViewsOnEveryPage(TVeskViewForm* window);

// Puts each grid of to on the record its namesake in from is on (the first
// row showing the same cells), so that details follow the same masters: the
// grids of page when one is given (the page the user looks at), else all.
void followCurrentRows(TVeskViewForm* from, TVeskViewForm* to, int page = -1);

// Each page shown in turn in both windows, the grids of fresh put on the
// records of live's on it, as the user would find them there: one line for
// each visualizer that shows something else in fresh than in live. Each
// window shows its current page again after. changed: a visualizer's first
// line as the user changed it since in the document fresh opened (a grid's
// titles with a column widened), expected in fresh in place of live's.
QStringList differencesOnEveryPage(TVeskViewForm* live, TVeskViewForm* fresh,
                                   const QMap<QString, QString>& changed = {});

// One line for each visualizer whose lines differ: the first line that does.
QStringList differences(const QMap<QString, QStringList>& live, const QMap<QString, QStringList>& fresh);

} // namespace shown_views
