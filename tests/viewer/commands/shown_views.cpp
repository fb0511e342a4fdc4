/*
 * Renders what each visualizer in a viewer window shows (a grid, cube, chart or report) as lines
 * of text. The lines are keyed by the container's class and caption, so a test can compare a
 * window on a live document with one opened afresh. lines dispatches by type to a renderer for
 * each kind. shownViews gathers the containers in the window's list, while the page walkers switch
 * to each layout page, wait briefly and gather the containers that page's manager holds.
 * differencesOnEveryPage first moves the fresh window's current grid rows to match the live ones
 * so details load alike, then hands both maps to differences.
 */
#include "viewer/commands/shown_views.h"

#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/report/report.h"
#include "viewer/container_list.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"
#include "platform/report/ui/report_preview.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/db_chart.h"
#include "visualizers/db_cube.h"
#include "visualizers/db_grid.h"
#include "visualizers/db_report.h"
#include "visualizers/grid_color.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace shown_views {

// Used as the map key throughout, so two containers with the same class and caption share one
// entry and the one inserted last wins.
QString nameOf(TQnContainer* container)
{
    return QStringLiteral("%1 «%2»").arg(QString::fromLatin1(container->metaObject()->className()),
                                         GetExtContainer(container)->GetCaption());
}

namespace {

// Spaces of any width read alike: a format may use a narrow one.
QString plain(QString text)
{
    // U+00A0 and U+202F become an ordinary space; every other character is left as it is.
    return text.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
}

// The grid's columns left to right as its header shows them.
QList<int> shownColumns(TQnDBGrid* grid)
{
    // Visual positions map to logical columns, so a moved column appears where the header shows it
    // and hidden ones are left out.
    const QHeaderView* header = grid->DBGrid()->horizontalHeader();
    QList<int> out;
    for (int v = 0; v < header->count(); ++v)
        if (const int logical = header->logicalIndex(v); !header->isSectionHidden(logical))
            out << logical;
    return out;
}

// Display text of the row's shown columns in header order; followCurrentRows also uses it to match
// a row across windows.
QStringList rowCells(TQnDBGrid* grid, int row)
{
    DataSetModel* model = grid->DBGrid()->dataModel();
    QStringList cells;
    for (int c : shownColumns(grid))
        cells << plain(model->data(model->index(row, c)).toString());
    return cells;
}

// The colour rules in their order, each with its field, condition, value,
// colours and whether it paints the whole record, then the column options.
QString colourRules(TQnDBGrid* grid)
{
    const TGridColor& rules = grid->GridColor();
    QStringList out;
    for (int i = 0; i < rules.Count(); ++i) {
        const TRecordColor* rule = rules.GetRule(i);
        // " whole row" is appended only when the rule has it set.
        out << QStringLiteral("%1 %2 «%3» font %4 on %5%6")
                   .arg(rule->FieldName, conditionCaption(rule->Condition), rule->Value)
                   .arg(rule->FontColor)
                   .arg(rule->BackgroundColor)
                   .arg(rule->WholeRow ? QStringLiteral(" whole row") : QString());
    }
    return QStringLiteral("colours [%1], fixed %2, first column %3")
        .arg(out.join(QStringLiteral("; ")))
        .arg(rules.FixedCols)
        .arg(rules.FocusColumn);
}

// The titles left to right, each with its width, the colour rules, then the rows.
QStringList gridLines(TQnDBGrid* grid)
{
    TDataSet* data = grid->dataSet();
    if (!data || !data->active())
        return {QStringLiteral("(закрыт)")};
    DataSetModel* model = grid->DBGrid()->dataModel();
    QStringList header;
    for (int c : shownColumns(grid))
        header << QStringLiteral("%1 [%2]")
                      .arg(model->headerData(c, Qt::Horizontal).toString())
                      .arg(grid->DBGrid()->columnWidth(c));
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << rowCells(grid, r).join(QLatin1Char('|'));
    // Rows are sorted so that record order doesn't count as a difference; the header and
    // colour-rule lines stay first.
    std::sort(rows.begin(), rows.end());
    return QStringList{header.join(QLatin1Char('|')), colourRules(grid)} + rows;
}

QString dimensionNames(const TCubeDimensions& dimensions)
{
    QStringList names;
    for (int i = 0; i < dimensions.count(); ++i)
        names << dimensions.item(i)->fieldName();
    return names.join(QStringLiteral(", "));
}

// The arrangement (rows, columns, the facts shown, the filters), then the
// cells as the pivot shows them.
QStringList cubeLines(TQnDBCube* cube)
{
    QStringList out;
    // Without an engine, only the pivot's cells are listed.
    if (TCubeEngine* engine = cube->CubeEngine()) {
        out << QStringLiteral("rows: ") + dimensionNames(engine->rows())
            << QStringLiteral("columns: ") + dimensionNames(engine->cols());
        QStringList facts;
        for (int i = 0; i < engine->cases().count(); ++i)
            facts << QStringLiteral("%1 %2").arg(engine->cases().item(i)->fieldName,
                                                 engine->cases().item(i)->visible ? QStringLiteral("shown")
                                                                                  : QStringLiteral("hidden"));
        out << QStringLiteral("facts: ") + facts.join(QStringLiteral(", "));
        for (int i = 0; i < engine->filters().count(); ++i)
            out << QStringLiteral("filter %1: %2")
                       .arg(engine->filters().item(i)->fieldName, engine->filters().item(i)->acceptValues().join(QStringLiteral(", ")));
        const TCubeCaseFilter& byFact = engine->caseFilter();
        // The filter type is printed as its number, and on/off says whether filtering is active,
        // so a fact filter that is switched off still lists its settings.
        out << QStringLiteral("fact filter %1: %2 %3 of %4, %5..%6 (%7)")
                   .arg(engine->filtered() ? QStringLiteral("on") : QStringLiteral("off"), byFact.dimensionName)
                   .arg(int(byFact.filterType))
                   .arg(byFact.caseName)
                   .arg(byFact.min)
                   .arg(byFact.max)
                   .arg(byFact.count);
    }
    TCubePivotModel* model = cube->CubeGrid()->pivotModel();
    // Unlike grid rows, the cells keep the pivot model's order, so a change of order shows as a
    // difference.
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << plain(model->data(model->index(r, c)).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Every switch of the chart's view, then its series with their points, by
// their fields' names: the order the series are drawn in is the user's
// choice of the moment («Переместить назад»), no stored setting.
QStringList chartLines(TQnDBChart* chart)
{
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    // The chart's kind and marks print as their enum numbers.
    QStringList out{QStringLiteral("kind %1").arg(int(chart->GraphType())),
                    QStringLiteral("marks %1").arg(int(chart->MarkType())),
                    QStringLiteral("legend %1").arg(onOff(chart->legendVisible())),
                    QStringLiteral("volume %1").arg(onOff(chart->view3D())),
                    QStringLiteral("axes %1").arg(onOff(chart->axesVisible())),
                    QStringLiteral("labels upright %1").arg(onOff(chart->labelsVertical())),
                    QStringLiteral("white background %1").arg(onOff(chart->whiteBackground())),
                    QStringLiteral("even X %1, even Y %2").arg(onOff(chart->uniformX()), onOff(chart->uniformY()))};
    std::vector<const TQnDBChart::TSeries*> series;
    for (const TQnDBChart::TSeries& s : chart->seriesList())
        series.push_back(&s);
    // A stable sort by Y field, so series on the same field keep their list order.
    std::stable_sort(series.begin(), series.end(), [](const TQnDBChart::TSeries* a, const TQnDBChart::TSeries* b) {
        return a->plan.yField < b->plan.yField;
    });
    for (const TQnDBChart::TSeries* each : series) {
        const TQnDBChart::TSeries& s = *each;
        out << QStringLiteral("series %1 (%2)").arg(s.plan.title, s.plan.yField);
        // x and labels may be shorter than y; missing entries print empty, so every y still gives
        // a line.
        for (size_t i = 0; i < s.y.size(); ++i)
            out << QStringLiteral("  %1 = %2 %3")
                       .arg(i < s.x.size() ? QString::number(s.x[i]) : QString(), QString::number(s.y[i]),
                            int(i) < s.labels.size() ? plain(s.labels[int(i)]) : QString());
    }
    return out;
}

// The report's settings (its scale, printer, copies), then its text.
QStringList reportLines(TQnDBReport* report)
{
    // A fitted scale is named; its percent follows the window's size.
    const int scale = report->shownScaleIndex();
    // A non-negative index picks that item of the ';'-separated scale list (an index past its end
    // gives an empty name). Otherwise the preview's zoom is rounded, so 99.6 gives "100 %".
    const QString zoom = scale >= 0 ? TQnDBReport::ScaleItems().split(QLatin1Char(';')).value(scale)
                                    : QStringLiteral("%1 %").arg(std::lround(report->preview()->zoom()));
    QStringList out{QStringLiteral("scale %1").arg(zoom),
                    QStringLiteral("printer «%1», copies %2").arg(report->printerName()).arg(report->copies())};
    // Non-blank text items of every prepared page in page order; items of other kinds are skipped.
    for (const TPreparedPage& page : report->report().pages())
        for (const TDrawItem& item : page.items)
            if (item.kind == TReportObjectKind::Text && !item.text.trimmed().isEmpty())
                out << plain(item.text);
    return out;
}

} // namespace

QStringList lines(TQnContainer* container)
{
    // Containers of any other kind give an empty list, so they are compared only for presence.
    if (auto* grid = qobject_cast<TQnDBGrid*>(container))
        return gridLines(grid);
    if (auto* cube = qobject_cast<TQnDBCube*>(container))
        return cubeLines(cube);
    if (auto* chart = qobject_cast<TQnDBChart*>(container))
        return chartLines(chart);
    if (auto* report = qobject_cast<TQnDBReport*>(container))
        return reportLines(report);
    return {};
}

QMap<QString, QStringList> shownViews(TVeskViewForm* window)
{
    // Pending events are handled first, so changes made just before the call are drawn.
    QApplication::processEvents();
    QMap<QString, QStringList> out;
    for (int i = 0; i < window->ContainerList().Count(); ++i) {
        TQnContainer* container = window->ContainerList().Items(i);
        out.insert(nameOf(container), lines(container));
    }
    return out;
}

QMap<QString, QStringList> shownViewsOnEveryPage(TVeskViewForm* window)
{
    TQnLayoutPageControl* pages = window->PageControl();
    const int current = pages->currentIndex();
    QMap<QString, QStringList> out;
    for (int p = 0; p < pages->count(); ++p) {
        pages->setCurrentIndex(p);
        // The wait lets the page build and draw its views before they are read; views with the
        // same name on a later page replace earlier ones in the map.
        QTest::qWait(20);
        out.insert(shownViews(window));
    }
    // The page that was current on entry is restored, so the window is left as it was found.
    pages->setCurrentIndex(current);
    QTest::qWait(20);
    return out;
}

QList<TQnContainer*> visualizersOn(TVeskViewForm* window, int p)
{
    QList<TQnContainer*> out;
    TQnLayoutPageControl* pages = window->PageControl();
    // A page without a layout manager gives no containers.
    if (TQnLayoutManager* manager = pages->ManagerOf(pages->widget(p)))
        for (int i = 0; i < manager->Containers()->Count(); ++i)
            out << manager->Containers()->Items(i);
    return out;
}

void followCurrentRows(TVeskViewForm* from, TVeskViewForm* to, int page)
{
    // A negative page compares every container in each window's list; otherwise only those on that
    // page, matched by name rather than by index.
    const QList<TQnContainer*> live = page < 0 ? QList<TQnContainer*>() : visualizersOn(from, page);
    const QList<TQnContainer*> fresh = page < 0 ? QList<TQnContainer*>() : visualizersOn(to, page);
    // Twice: a detail's rows come only once its master is on its record.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < (page < 0 ? from->ContainerList().Count() : int(live.size())); ++i) {
            auto* shown = qobject_cast<TQnDBGrid*>(page < 0 ? from->ContainerList().Items(i) : live[i]);
            if (!shown || !shown->dataSet() || !shown->dataSet()->active())
                continue;
            // A grid with no current row has nothing for its counterpart to follow.
            const int row = shown->DBGrid()->dataModel()->currentRow();
            if (row < 0)
                continue;
            const QStringList cells = rowCells(shown, row);
            for (int j = 0; j < (page < 0 ? to->ContainerList().Count() : int(fresh.size())); ++j) {
                auto* other = qobject_cast<TQnDBGrid*>(page < 0 ? to->ContainerList().Items(j) : fresh[j]);
                // The counterpart is the grid with the same name. Its first row with identical
                // shown cells becomes current; if no row matches, its current row stays.
                if (!other || nameOf(other) != nameOf(shown) || !other->dataSet() || !other->dataSet()->active())
                    continue;
                DataSetModel* model = other->DBGrid()->dataModel();
                for (int r = 0; r < model->rowCount(); ++r)
                    if (rowCells(other, r) == cells) {
                        model->setCurrentRow(r);
                        break;
                    }
            }
            // Events are handled after each grid, so a detail bound to it reloads before the next
            // grid or pass reads it.
            QApplication::processEvents();
        }
}

QStringList differencesOnEveryPage(TVeskViewForm* live, TVeskViewForm* fresh, const QMap<QString, QString>& changed)
{
    TQnLayoutPageControl* livePages = live->PageControl();
    TQnLayoutPageControl* freshPages = fresh->PageControl();
    const int liveCurrent = livePages->currentIndex();
    const int freshCurrent = freshPages->currentIndex();
    QMap<QString, QStringList> liveViews, freshViews;
    // Walks up to the larger page count. A page only one window has is still read there, so its
    // views show up as on one side only.
    for (int p = 0; p < std::max(livePages->count(), freshPages->count()); ++p) {
        if (p < livePages->count())
            livePages->setCurrentIndex(p);
        if (p < freshPages->count())
            freshPages->setCurrentIndex(p);
        QTest::qWait(20);
        if (p < livePages->count() && p < freshPages->count())
            followCurrentRows(live, fresh, p);
        QApplication::processEvents();
        for (TVeskViewForm* window : {live, fresh})
            if (p < window->PageControl()->count())
                for (TQnContainer* container : visualizersOn(window, p))
                    (window == live ? liveViews : freshViews).insert(nameOf(container), lines(container));
    }
    // Both windows get back the page that was current on entry.
    livePages->setCurrentIndex(liveCurrent);
    freshPages->setCurrentIndex(freshCurrent);
    QTest::qWait(20);
    // Each changed entry replaces the first line of the live view with that name, such as a grid's
    // header line, so an expected change doesn't count. Names that are absent or have no lines are
    // skipped.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        if (liveViews.contains(it.key()) && !liveViews[it.key()].isEmpty())
            liveViews[it.key()][0] = it.value();
    return differences(liveViews, freshViews);
}

QStringList differences(const QMap<QString, QStringList>& live, const QMap<QString, QStringList>& fresh)
{
    QStringList out;
    QStringList names = live.keys() + fresh.keys();
    names.removeDuplicates();
    // Names come as the live map's sorted keys, then the names only the fresh one has, not sorted
    // as a whole.
    for (const QString& name : std::as_const(names)) {
        if (!fresh.contains(name)) {
            out << QStringLiteral("%1 is not in the document opened afresh").arg(name);
            continue;
        }
        if (!live.contains(name)) {
            out << QStringLiteral("%1 is only in the document opened afresh").arg(name);
            continue;
        }
        const QStringList& a = live[name];
        const QStringList& b = fresh[name];
        for (int i = 0; i < std::max(a.size(), b.size()); ++i)
            if (a.value(i, QStringLiteral("(нет)")) != b.value(i, QStringLiteral("(нет)"))) {
                out << QStringLiteral("%1 shows «%2» (%3 lines), opened afresh «%4» (%5 lines)")
                           .arg(name, a.value(i, QStringLiteral("(нет)")))
                           .arg(a.size())
                           .arg(b.value(i, QStringLiteral("(нет)")))
                           .arg(b.size());
                // Only the first differing line of each view is reported.
                break;
            }
    }
    return out;
}

} // namespace shown_views
