/*
 * Shows a data set read-only in a table view and keeps the view's current row and the data set's
 * cursor in step. A TDataSource wraps the data set and DataSetModel exposes it to the QTableView.
 * When the model's current row changes or the model resets, syncView moves the view; when the user
 * changes the view's row, the model is told. Find, find again, start and end move the data set's
 * cursor and then call syncView so the view follows.
 */
#include "meta/ui/data_set_panel.h"
#include "foundation/ui/grid_layout.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/ui_service.h"

#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

TQnDataSetPanel::TQnDataSetPanel(QWidget* owner) : TQnContainer(owner)
{
    m_source = new TDataSource(this);
    m_model = new DataSetModel(m_source, this);
    m_view = new QTableView(this);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->setDefaultSectionSize(20);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-click opens the panel's popup menu at the click point, mapped from viewport to screen
    // coordinates.
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu()->popup(m_view->viewport()->mapToGlobal(pos)); });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { runDefaultProcedure(m_view); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Only a differing row goes to the model, which breaks the loop with syncView: the
                // model's change calls syncView, and syncView moves the view only when its row
                // differs.
                if (current.isValid() && current.row() != m_model->currentRow())
                    m_model->setCurrentRow(current.row());
            });
    connect(m_model, &DataSetModel::currentRowChanged, this, [this] { syncView(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { syncView(); });
    clientLayout()->addWidget(m_view);
}

TQnDataSetPanel::~TQnDataSetPanel()
{
    // The source and model go with the children, after this object: their
    // last signals must not reach it.
    m_model->disconnect(this);
    m_source->disconnect(this);
}

void TQnDataSetPanel::setDataSet(TDataSet* dataSet)
{
    m_source->setDataSet(dataSet);
    // Column widths are fitted after the source takes the new data set, so the new columns' titles
    // count.
    WidenColumnsToTitles(m_view);
    syncView();
}

TDataSet* TQnDataSetPanel::dataSet() const
{
    return m_source->dataSet();
}

void TQnDataSetPanel::syncView()
{
    // A negative current row, meaning no record, leaves the view as it is.
    const int row = m_model->currentRow();
    if (row < 0)
        return;
    // Keeps the view's current column; with no current index that column is -1, so column 0 is
    // used.
    const QModelIndex index = m_model->index(row, std::max(0, m_view->currentIndex().column()));
    if (index.isValid() && m_view->currentIndex().row() != row)
        m_view->setCurrentIndex(index);
}

void TQnDataSetPanel::addGridNavigation()
{
    addButton(QStringLiteral(" Ctrl+F       | Найти                    | GRID_FIND       |           |"),
              [this](QObject* s) { runFind(s); });
    addButton(QStringLiteral(" F3           | Продолжить поиск         | GRID_FIND_AGAIN |           |"),
              [this](QObject* s) { runFindAgain(s); });
    addButton(QStringLiteral(" Ctrl+Home    | Перейти в начало         | GRID_HOME       |           |"),
              [this](QObject* s) { runHome(s); });
    addButton(QStringLiteral(" Ctrl+End     | Перейти в конец          | GRID_END        |           |"),
              [this](QObject* s) { runEnd(s); });
}

void TQnDataSetPanel::runFind(QObject*)
{
    QString text = m_searchText;
    if (!uiService().inputQuery(QStringLiteral("Поиск"), QStringLiteral("Искать"), text) || text.isEmpty())
        return;
    m_searchText = text;
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return;
    ds->first();
    // The first record counts too: search from "before" it.
    for (int c = 0; c < ds->fieldCount(); ++c)
        if (ds->field(c)->asString().contains(text, Qt::CaseInsensitive))
            return;
    // Otherwise findNext scans on from the second record.
    if (!findNext(text))
        uiService().info(QStringLiteral("Текст '%1' не найден.").arg(text));
}

void TQnDataSetPanel::runFindAgain(QObject* sender)
{
    if (m_searchText.isEmpty()) {
        runFind(sender);
        return;
    }
    if (!findNext(m_searchText))
        uiService().info(QStringLiteral("Текст '%1' не найден.").arg(m_searchText));
}

bool TQnDataSetPanel::findNext(const QString& text)
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->active() || ds->isEmpty())
        return false;
    // Example: on record 3 of 10 with the text only in record 7, the scan stops on 7; with no
    // match it reaches eof and returns to record 3 through the bookmark.
    const TBookmark start = ds->bookmark();
    // Nothing returns between disabling and enabling the controls, so they are enabled again on
    // every path.
    ds->disableControls();
    bool found = false;
    ds->next();
    while (!ds->eof() && !found) {
        for (int c = 0; c < ds->fieldCount() && !found; ++c)
            found = ds->field(c)->visible() && ds->field(c)->asString().contains(text, Qt::CaseInsensitive);
        if (!found)
            ds->next();
    }
    if (!found && start != kNoBookmark)
        ds->gotoBookmark(start);
    ds->enableControls();
    syncView();
    return found;
}

void TQnDataSetPanel::runHome(QObject*)
{
    if (TDataSet* ds = dataSet(); ds && ds->active())
        ds->first();
    syncView();
}

void TQnDataSetPanel::runEnd(QObject*)
{
    if (TDataSet* ds = dataSet(); ds && ds->active())
        ds->last();
    syncView();
}
