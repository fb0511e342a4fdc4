#pragma once
#include "foundation/ui/container.h"
#include "foundation/ui/status_bar_progress.h"
#include "visualizers/grid_color.h"
#include "visualizers/search_dialog.h"
#include "visualizers/export_dialog.h"
#include "visualizers/db_weel_grid.h"
#include "visualizers/source_notice.h"

#include <QHash>
#include <QPointer>
#include <QTableView>
#include <functional>

class DataSetModel;
class QSplitter;
class QFrame;
class TDataSet;
class TDataSource;
class TField;
class TMarks;
class TQnIniFile;
class TQnMetaSource;
class TQnStatusBarProgress;

enum class TFindColumnType { fcLast, fcSelected, fcFirst };

// The read-only data grid visualizer: colour rules, marks by key fields,
// negative numbers, the fast panel, search, export, sorting and the filtered
// search, declared as container commands.
class TQnDBGrid : public TQnContainer
{
    Q_OBJECT
public:
    explicit TQnDBGrid(QWidget* owner = nullptr);
    ~TQnDBGrid() override;

    TQnDBWeelGrid* DBGrid() const { return m_grid; }
    TDataSource* DataSource() const;
    // A meta source whose data refuses its filter, or whose database could
    // not be connected, is told where the rows would be (the grid's notice)
    // for as long as it lasts.
    void SetDataSource(TDataSource* source);
    TDataSet* dataSet() const;
    TQnMetaSource* metaSource() const;

    const QString& KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString& names);
    TMarks* Marks() const { return m_marks; }
    bool ShowNegative = false;
    qint32 ColorNegative = 0x0000FF;
    qint32 ColorSelected = 0xC0C0C0;
    const QString& IndexFiledName() const { return m_indexFieldName; }
    // Stores the name and orders the data by it (a query's ORDER BY names it).
    void SetIndexFiledName(const QString& name);
    TGridColor& GridColor() { return m_gridColor; }
    bool ShowFastPanel() const { return m_showFastPanel; }
    void SetShowFastPanel(bool on);
    TFindColumnType FindColumnType = TFindColumnType::fcLast;
    std::function<QString(const QString&)> OnReplaceVariables;

    void prepare() override;
    void formButtons() override;
    virtual void CustomDrawCell(TField* column, QPainter* painter) { Q_UNUSED(column); Q_UNUSED(painter); }
    virtual void WriteSettings(TQnIniFile* ini, const QString& section);
    virtual void ReadSettings(TQnIniFile* ini, const QString& section);

    // Commands.
    void RunFind(QObject* sender = nullptr);
    void RunFindAgain(QObject* sender = nullptr);
    void RunSort(QObject* sender);
    void RunIns(QObject* sender = nullptr);
    void RunMarkAll(QObject* sender = nullptr);
    void RunUnMarkAll(QObject* sender = nullptr);
    void RunHome(QObject* sender = nullptr);
    void RunEnd(QObject* sender = nullptr);
    void RunColor(QObject* sender = nullptr);
    void RunShowPanel(QObject* sender = nullptr);
    void RunExport(QObject* sender = nullptr);
    void RunRefresh(QObject* sender = nullptr);
    void RunAddFindFilter(QObject* sender = nullptr);

    // Re-reads the data and comes back to the same record.
    void Refresh();
    void StoreColumns();
    void RestoreColumns();
    QString GetSortCaptions() const;
    void ApplySort(int n);
    bool AddFindFilter(const QString& expression, const QString& value, int condition, int caseMode);
    // Sorts by a sort item caption (what RunSort does with the chosen item).
    void SortByCaption(const QString& caption);
    // Finds from a row (0-based) on; moves there and returns whether found.
    bool FindFrom(const TSearchRequest& request, int fromRow);

    // The colours a cell of a view row and column is painted in.
    struct CellPaint
    {
        qint32 background;
        qint32 font;
    };
    CellPaint cellColours(int row, int column, bool focused);
    bool isRowMarked(int row) const;
    const QStringList& columnLayout() const { return m_columnLayout; }
    int sortColumn() const { return m_sortColumn; }
    // The field whose column title is bold (the sort field), empty for none.
    QString boldTitleField() const;
    // Colour of a field's column title (a colour code); black unless set.
    void SetTitleColour(const QString& fieldName, qint32 colour);
    void ClearTitleColours();
    qint32 TitleColour(const QString& fieldName) const;
    // Set while the grid reopens its own data (refresh, filters): the column
    // changes that come with it mark nothing modified.
    bool isRefreshing() const { return m_refreshing; }
    QFrame* fastPanel() const { return m_fastPanel; }

    // Dialog hooks (tests answer them): the search request, the export request.
    using TSearchPrompt = std::function<bool(const QString& caption, const QStringList& fields, TSearchRequest&)>;
    using TExportPrompt = std::function<bool(TExportRequest&)>;
    void setSearchPrompt(TSearchPrompt fn) { m_searchPrompt = std::move(fn); }
    void setExportPrompt(TExportPrompt fn) { m_exportPrompt = std::move(fn); }
    void setStatusBar(TQnStatusBarProgress* bar) { m_statusBar = bar; }
    const TSearchRequest& lastSearch() const { return m_search; }
    bool hasSearchManager() const { return m_searchReady; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setRefreshing(bool on) { m_refreshing = on; }

private:
    std::vector<TField*> gridColumns() const;
    QStringList visibleColumnTitles() const;
    bool promptSearch(const QString& caption, TSearchRequest& request);
    void startFind(const QString& firstChar);
    void rebuildFastPanel();
    // The sort command's choices from the open data's fields (a closed data
    // set has none to offer when the command is declared).
    void refreshSortItems();
    void DataChange();
    void applyFixedCols();
    // Bolds the sort field's title while the data keeps that order; an order
    // the data lost is forgotten and the sort choice goes back to none.
    void boldIndexColumn();
    // Data made anew (the designer lets the source's data go) is sorted again
    // as the user chose.
    void restoreSort();
    void repaintTitles();

    TQnDBWeelGrid* m_grid;
    QFrame* m_fastPanel;
    QFrame* m_splitter;
    TMarks* m_marks;
    TGridColor m_gridColor;
    QString m_keyFields;
    QString m_indexFieldName;
    bool m_showFastPanel = false;
    bool m_refreshing = false;
    QHash<QString, qint32> m_titleColours;   // folded field name -> colour code
    QStringList m_columnLayout;
    // The data whose columns stand as the kept layout says (put back or
    // taken from them): other data shows its own order and widths until the
    // layout is put back, and that is not the user's arrangement.
    QPointer<TDataSet> m_layoutData;
    int m_selectedColumn = 0;
    int m_sortColumn = -1;
    QString m_sortChoice;              // the sort item the user chose, empty for none
    QPointer<TDataSet> m_sortedData;   // the data that choice was applied to
    bool m_searchReady = false;
    TSearchRequest m_search;
    TExportRequest m_export;
    TSearchPrompt m_searchPrompt;
    TExportPrompt m_exportPrompt;
    QPointer<TQnStatusBarProgress> m_statusBar;
    QMetaObject::Connection m_panelConnection;
    TQnSourceNotice* m_sourceNotice;
    int m_fastPanelHeight = 20;
};

// Meta sources show their data and lookup windows with this grid.
void InstallGridWindows();
