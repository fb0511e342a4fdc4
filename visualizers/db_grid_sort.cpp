// The grid's sorting by a chosen column caption and its filtered search.
#include "visualizers/db_grid.h"
#include "foundation/bill.h"
#include "foundation/sql_text_utils.h"
#include "foundation/ui/grid_layout.h"
#include "meta/meta_source.h"
#include "platform/core/error.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/db/sql_query.h"
#include "platform/ui/ui_service.h"
#include "visualizers/grid_marks.h"
#include "visualizers/grid_sort.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

QString TQnDBGrid::GetSortCaptions() const
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return QString();
    // A table of an ADO source sorts by any data field; one of a BDE source
    // (or of no meta source) only by its single-column indexes.
    const TQnMetaSource* meta = metaSource();
    return GridSortCaptions(ds, gridColumns(), !(meta && meta->DataTechnology() != dtBDE));
}

void TQnDBGrid::refreshSortItems()
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return;
    const QString items = QStringLiteral("Без сортировки.;-;") + GetSortCaptions();
    for (int i = 0; i < bill().count(); ++i) {
        TQnBillItem* item = bill().getItem(i);
        if (!item->dropDown || item->pictureName != QLatin1String("GRID_SORT") || item->dropItems == items)
            continue;
        item->dropItems = items;
        if (!item->toolButton)
            continue;   // made with these choices when the buttons are built
        QPointer<QMenu> oldMenu = item->dropMenu;
        QPointer<QMenu> oldSub = item->menuItem ? item->menuItem->menu() : nullptr;
        createDropMenu(item, item->toolButton, item->menuItem);
        for (QMenu* old : {oldMenu.data(), oldSub.data()})
            if (old)
                old->deleteLater();
    }
}

void TQnDBGrid::ApplySort(int n)
{
    if (!dataSet())
        return;
    m_sortColumn = n;
    ApplyGridSort(dataSet(), n, m_indexFieldName);
}

void TQnDBGrid::RunSort(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    TDataSet* ds = dataSet();
    if (!item || !ds || !ds->active())
        return;
    QString caption = item->text();
    const qsizetype amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        caption.remove(amp, 1);
    if (item->isCheckable())
        item->setChecked(true);
    SortByCaption(caption);
}

void TQnDBGrid::SortByCaption(const QString& chosen)
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return;
    TQnMetaSource* meta = metaSource();
    const QString caption = meta ? meta->GetSortCaption(chosen) : chosen;
    // The record the user is on, by its keys where it has them: a query
    // opened anew in another order has other bookmarks.
    const TBookmark bookmark = ds->bookmark();
    const bool emptyData = ds->isEmpty();
    const QString metaKeys = meta && !emptyData ? meta->GetKeyValues() : QString();
    const bool byMetaKeys = meta && !emptyData && !meta->GetKeyFieldNames().isEmpty();
    const QString markFields = m_marks->Fields().join(QLatin1Char(';'));
    const QVariant markKeys = !byMetaKeys && !markFields.isEmpty() && !emptyData ? ds->fieldValues(markFields) : QVariant();
    // The order is no setting of the document: putting the columns back
    // after the data is read anew changes nothing to save.
    const bool wasRefreshing = m_refreshing;
    m_refreshing = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_refreshing, wasRefreshing};
    StoreColumns();
    // The name is only remembered here: setting it through SetIndexFiledName
    // would rewrite a query's ORDER BY with whatever text was found.
    int n = -1;
    if (meta) {
        m_indexFieldName = meta->FieldNameByCaption(caption);
        n = meta->FieldNoByDisplayName(caption);
    } else {
        m_indexFieldName = FieldNameByDisplayName(m_grid, caption);
        n = FieldNoByDisplayName(m_grid, caption);
    }
    m_sortChoice = m_indexFieldName.isEmpty() ? QString() : chosen;
    m_sortedData = ds;
    if (n - 1 >= 0)
        ApplySort(n - 1);
    Refresh();
    try {
        if (byMetaKeys) {
            if (meta->GetKeyValues() != metaKeys)
                meta->LocateByKeyValues(metaKeys);
        } else if (markKeys.isValid()) {
            if (ds->fieldValues(markFields) != markKeys)
                ds->locate(markFields, markKeys);
        } else if (bookmark != kNoBookmark && ds->bookmarkValid(bookmark)) {
            ds->gotoBookmark(bookmark);
        }
    } catch (const EQnError&) {
        // Coming back to the record is a convenience only.
    }
    RestoreColumns();
}

void TQnDBGrid::restoreSort()
{
    TDataSet* ds = dataSet();
    if (m_sortChoice.isEmpty() || !ds || !ds->active() || ds == m_sortedData)
        return;
    const QString choice = m_sortChoice;
    SortByCaption(choice);
    if (m_sortChoice.isEmpty())
        checkDropChoice(QStringLiteral("GRID_SORT"), 0);
    else
        checkDropChoice(QStringLiteral("GRID_SORT"), choice);
}

bool TQnDBGrid::AddFindFilter(const QString& expression, const QString& value, int condition, int caseMode)
{
    TDataSet* ds = dataSet();
    if (!ds)
        return false;
    const bool wasActive = ds->active();
    const bool done = AddGridFindFilter(ds, expression, value, condition, caseMode);
    if (done && wasActive)
        ds->open();
    return true;
}

void TQnDBGrid::RunAddFindFilter(QObject*)
{
    TDataSet* ds = dataSet();
    TSearchRequest request = m_search;
    TField* selected = m_grid->dataModel()->fieldAt(qMax(0, m_grid->currentIndex().column()));
    request.fieldLabel = selected ? selected->displayLabel() : QString();
    if (!promptSearch(QStringLiteral("Поиск с фильтрацией"), request))
        return;
    request.fieldLabel = request.fieldLabel.trimmed();
    request.text = request.text.trimmed();
    m_search.condition = request.condition;
    m_search.caseMode = request.caseMode;
    auto* query = qobject_cast<TSqlQuery*>(ds);
    if (!query)
        return;
    StoreColumns();
    const QString fieldName = FieldNameByDisplayName(m_grid, request.fieldLabel);
    const QString expression = AliasExpression(query->sql(), fieldName);
    if (!IsSimpleName(expression)) {
        uiService().showMessage(QStringLiteral("Фильтрация по этому полю не предумотрена."));
        return;
    }
    AddFindFilter(expression, request.text, request.condition, request.caseMode);
    Refresh();
    const int n = FieldNoByDisplayName(m_grid, request.fieldLabel);
    if (n - 1 >= 0)
        ApplySort(n - 1);
    Refresh();
    RestoreColumns();
}
