// The grid's commands: search, marks, moving, colours and export.
#include "visualizers/db_grid.h"
#include "meta/meta_source.h"
#include "foundation/sql_text_utils.h"
#include "foundation/system_utils.h"
#include "foundation/ui/status_bar_progress.h"
#include "platform/core/error.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/ui_service.h"
#include "visualizers/grid_color_form.h"
#include "visualizers/grid_marks.h"
#include "visualizers/grid_sort.h"
#include "visualizers/db_weel_grid.h"
#include "visualizers/export_file_name.h"

#include <QKeyEvent>

namespace {

// Message thrown by RunHome, RunEnd and RunExport when the grid has no data set at all.
const QString kNoData = QStringLiteral("Не открыт источник данных");

// The frozen columns are a view of their own, above the cells: marks show
// across the row only when both paint again.
void repaintCells(TQnDBWeelGrid* grid)
{
    grid->viewport()->update();
    // The grid may have no frozen view, so it is checked before its viewport is repainted.
    if (grid->frozenView())
        grid->frozenView()->viewport()->update();
}

} // namespace

// The fields offered are the visible column titles. A hook set through setSearchPrompt answers
// instead of the dialog, and its result is returned as is. With the dialog, the caller's request
// is overwritten only when the dialog is accepted, so a cancel leaves it as it was.
bool TQnDBGrid::promptSearch(const QString& caption, TSearchRequest& request)
{
    const QStringList fields = visibleColumnTitles();
    if (m_searchPrompt)
        return m_searchPrompt(caption, fields, request);
    TSearchDialog dialog(caption, fields, request, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request = dialog.request();
    return true;
}

// Builds the request from the last search. fcSelected always takes the current column's label. The
// other modes take it only when no field was searched before, and fcFirst then replaces it with
// the first visible title. A typed character replaces the text. The request is kept as the last
// search only once confirmed, and the search starts from the top.
void TQnDBGrid::startFind(const QString& firstChar)
{
    TSearchRequest request = m_search;
    const QStringList titles = visibleColumnTitles();
    // currentIndex().column() is -1 when there is no current cell; qMax turns that into the first
    // column.
    TField* selected = m_grid->dataModel()->fieldAt(qMax(0, m_grid->currentIndex().column()));
    if (FindColumnType == TFindColumnType::fcSelected || (request.fieldLabel.isEmpty() && selected))
        request.fieldLabel = selected ? selected->displayLabel() : QString();
    if (FindColumnType == TFindColumnType::fcFirst && !titles.isEmpty())
        request.fieldLabel = titles.first();
    if (!firstChar.isEmpty())
        request.text = firstChar;
    if (!promptSearch(QStringLiteral("Поиск записи"), request))
        return;
    m_search = request;
    if (!FindFrom(request, 0))
        uiService().info(QStringLiteral("Запись не найдена."));
}

// With duplicate labels the last matching column wins. With no match the field stays null and is
// passed to FindGridRow as such.
bool TQnDBGrid::FindFrom(const TSearchRequest& request, int fromRow)
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return false;
    TField* field = nullptr;
    for (TField* f : gridColumns())
        if (f && f->displayLabel() == request.fieldLabel)
            field = f;
    const int row = FindGridRow(ds, field, request, fromRow);
    if (row < 0)
        return false;
    // The found row is 0-based and record numbers start at 1, so row 3 moves to record 4.
    ds->setRecNo(row + 1);
    return true;
}

void TQnDBGrid::RunFind(QObject*)
{
    if (!m_searchReady) {
        uiService().warning(QStringLiteral("Поиск невозможен: отсутствуют данные."));
        return;
    }
    startFind(QString());
}

void TQnDBGrid::RunFindAgain(QObject*)
{
    if (!m_searchReady) {
        uiService().warning(QStringLiteral("Поиск невозможен: отсутствуют данные."));
        return;
    }
    // Nothing searched yet: ask for the search as "Найти" does.
    if (m_search.text.isEmpty()) {
        startFind(QString());
        return;
    }
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return;
    // Starts one row past the current one, so repeating the command steps past the match it is on.
    if (!FindFrom(m_search, ds->currentViewRow() + 1))
        uiService().info(QStringLiteral("Запись не найдена."));
}

bool TQnDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Enter runs the default procedure when one is set. Errors it throws are swallowed, and the
    // key is consumed either way. A single word character typed without Ctrl or Alt opens the
    // search with that character as its text; Shift is allowed, so capitals start a search too.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && defaultProcedure()) {
            try {
                runDefaultProcedure(m_grid);
            } catch (const EQnError&) {
            }
            return true;
        }
        const QString text = key->text();
        if (m_searchReady && text.size() == 1 && IsWordChar(text.at(0)) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            startFind(text);
            return true;
        }
    }
    return TQnContainer::eventFilter(watched, event);
}

// ---- marks and moving ----

void TQnDBGrid::RunIns(QObject*)
{
    // Marks are kept by key fields, so without them nothing can be marked. The command toggles the
    // mark of the current record.
    if (m_keyFields.isEmpty()) {
        uiService().showMessage(QStringLiteral("Для отметки необходимо указать ключевые поля."));
        return;
    }
    m_marks->SetMarkRecord(!m_marks->MarkRecord());
    repaintCells(m_grid);
}

void TQnDBGrid::RunMarkAll(QObject*)
{
    m_marks->MarkAll();
    repaintCells(m_grid);
}

void TQnDBGrid::RunUnMarkAll(QObject*)
{
    m_marks->ClearMarks();
    repaintCells(m_grid);
}

void TQnDBGrid::RunHome(QObject*)
{
    // Unlike the marking commands, moving without data throws instead of showing a message.
    if (!dataSet())
        throw EQnError(kNoData);
    dataSet()->first();
}

void TQnDBGrid::RunEnd(QObject*)
{
    if (!dataSet())
        throw EQnError(kNoData);
    dataSet()->last();
}

// ---- colours, panel, export ----

void TQnDBGrid::RunColor(QObject*)
{
    if (!dataSet()) {
        uiService().showMessage(QStringLiteral("Не указан источник."));
        return;
    }
    // The window edits a copy of the colour rules. They are copied back, refreshed and marked as a
    // change only on acceptance.
    TfrmGridColor form(this);
    form.SetFields(dataSet());
    form.GridColor().Assign(m_gridColor);
    // A cancelled window changed nothing the document keeps.
    if (form.exec() == QDialog::Accepted) {
        m_gridColor.Assign(form.GridColor());
        RunRefresh();
        setModified(true);
    }
}

void TQnDBGrid::RunShowPanel(QObject*)
{
    // The panel is toggled, filled from the current record and marked as a document change.
    SetShowFastPanel(!m_showFastPanel);
    DataChange();
    setModified(true);
}

void TQnDBGrid::RunExport(QObject*)
{
    TDataSet* ds = dataSet();
    if (!ds)
        throw EQnError(kNoData);
    // The request starts from the last export's settings. They are stored before the name is set,
    // so the name is built anew from the current captions each time.
    TExportRequest request = m_export;
    if (m_exportPrompt) {
        if (!m_exportPrompt(request))
            return;
    } else {
        TExportDialog dialog(request, GetDocumentsFolder(), this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        request = dialog.request();
    }
    m_export = request;
    request.name = ExportCaption(componentCaption(), metaSource() ? metaSource()->Caption() : QString());
    // Uses the bar given through setStatusBar, else the first one found in the window; it can stay
    // null.
    TQnStatusBarProgress* bar = m_statusBar;
    if (!bar && window())
        bar = window()->findChild<TQnStatusBarProgress*>();
    RunGridExport(ds, request, bar);
}
