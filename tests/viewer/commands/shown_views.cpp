#include "viewer/commands/shown_views.h"

#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/report/report.h"
#include "viewer/container_list.h"
#include "viewer/ext_container.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/db_chart.h"
#include "visualizers/db_cube.h"
#include "visualizers/db_grid.h"
#include "visualizers/db_report.h"

#include <QApplication>
#include <QTest>
#include <algorithm>

namespace shown_views {

namespace {

QString nameOf(TQnContainer* container)
{
    return QStringLiteral("%1 «%2»").arg(QString::fromLatin1(container->metaObject()->className()),
                                         GetExtContainer(container)->GetCaption());
}

// Spaces of any width read alike: a format may use a narrow one.
QString plain(QString text)
{
    return text.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
}

QStringList rowCells(TQnDBGrid* grid, int row)
{
    DataSetModel* model = grid->DBGrid()->dataModel();
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!grid->DBGrid()->isColumnHidden(c))
            cells << plain(model->data(model->index(row, c)).toString());
    return cells;
}

QStringList gridLines(TQnDBGrid* grid)
{
    TDataSet* data = grid->dataSet();
    if (!data || !data->active())
        return {QStringLiteral("(закрыт)")};
    DataSetModel* model = grid->DBGrid()->dataModel();
    QStringList header;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!grid->DBGrid()->isColumnHidden(c))
            header << model->headerData(c, Qt::Horizontal).toString();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << rowCells(grid, r).join(QLatin1Char('|'));
    std::sort(rows.begin(), rows.end());
    return QStringList{header.join(QLatin1Char('|'))} + rows;
}

QStringList cubeLines(TQnDBCube* cube)
{
    TCubePivotModel* model = cube->CubeGrid()->pivotModel();
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << plain(model->data(model->index(r, c)).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList chartLines(TQnDBChart* chart)
{
    QStringList out{QStringLiteral("kind %1").arg(int(chart->GraphType()))};
    for (const TQnDBChart::TSeries& s : chart->seriesList()) {
        out << QStringLiteral("series %1 (%2)").arg(s.plan.title, s.plan.yField);
        for (size_t i = 0; i < s.y.size(); ++i)
            out << QStringLiteral("  %1 = %2 %3")
                       .arg(i < s.x.size() ? QString::number(s.x[i]) : QString(), QString::number(s.y[i]),
                            int(i) < s.labels.size() ? plain(s.labels[int(i)]) : QString());
    }
    return out;
}

QStringList reportLines(TQnDBReport* report)
{
    QStringList out;
    for (const TPreparedPage& page : report->report().pages())
        for (const TDrawItem& item : page.items)
            if (item.kind == TReportObjectKind::Text && !item.text.trimmed().isEmpty())
                out << plain(item.text);
    return out;
}

QStringList lines(TQnContainer* container)
{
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

} // namespace

QMap<QString, QStringList> shownViews(TVeskViewForm* window)
{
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
        QTest::qWait(20);
        out.insert(shownViews(window));
    }
    pages->setCurrentIndex(current);
    QTest::qWait(20);
    return out;
}

void followCurrentRows(TVeskViewForm* from, TVeskViewForm* to)
{
    // Twice: a detail's rows come only once its master is on its record.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < from->ContainerList().Count(); ++i) {
            auto* live = qobject_cast<TQnDBGrid*>(from->ContainerList().Items(i));
            if (!live || !live->dataSet() || !live->dataSet()->active())
                continue;
            const int row = live->DBGrid()->dataModel()->currentRow();
            if (row < 0)
                continue;
            const QStringList cells = rowCells(live, row);
            for (int j = 0; j < to->ContainerList().Count(); ++j) {
                auto* fresh = qobject_cast<TQnDBGrid*>(to->ContainerList().Items(j));
                if (!fresh || nameOf(fresh) != nameOf(live) || !fresh->dataSet() || !fresh->dataSet()->active())
                    continue;
                DataSetModel* model = fresh->DBGrid()->dataModel();
                for (int r = 0; r < model->rowCount(); ++r)
                    if (rowCells(fresh, r) == cells) {
                        model->setCurrentRow(r);
                        break;
                    }
            }
            QApplication::processEvents();
        }
}

QStringList differences(const QMap<QString, QStringList>& live, const QMap<QString, QStringList>& fresh)
{
    QStringList out;
    QStringList names = live.keys() + fresh.keys();
    names.removeDuplicates();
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
                break;
            }
    }
    return out;
}

} // namespace shown_views
