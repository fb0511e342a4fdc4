#pragma once
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>
#include "visualizers/cube/cube_common.h"
#include "visualizers/cube/cube_engine_matrix.h"
#include "visualizers/cube/cube_header.h"
#include "visualizers/cube/cube_source.h"

class TCubeEngine;
class TCubeGridCells;
class TCubeGridHeaders;
class TCubeEngineCells;
class TCubeChartInfo;

// The presentation side of the link between an engine and a view of it.
class TCubeDataLink
{
public:
    explicit TCubeDataLink(QObject* control = nullptr) : m_control(control) {}
    TCubeDataLink(const TCubeDataLink&) = delete;
    TCubeDataLink& operator=(const TCubeDataLink&) = delete;
    virtual ~TCubeDataLink();

    TCubeEngine* engine() const { return m_engine; }
    // Leaves the old engine and joins the new one, refreshing at once unless
    // the engine is being loaded.
    void setEngine(TCubeEngine* engine);
    QObject* control() const { return m_control; }
    // Redraws the presentation.
    virtual void refresh() = 0;

private:
    TCubeEngine* m_engine = nullptr;
    QObject* m_control;
};

// The fields of the rows, the columns and the rest, for the dimension bars.
class TCubeFields
{
public:
    TCubeSourceFields rowFields;
    TCubeSourceFields colFields;
    TCubeSourceFields unusedFields;
    void clear();
};

// Builds an OLAP cube over a TCubeSource and serves its cells.
class TCubeEngine : public QObject
{
    Q_OBJECT
public:
    explicit TCubeEngine(QObject* owner = nullptr);
    ~TCubeEngine() override;

    TCubeSource* cubeSource() const { return m_sourceLink.source(); }
    void setCubeSource(TCubeSource* source);

    TCubeDimensions& cols() { return m_cols; }
    TCubeDimensions& rows() { return m_rows; }
    TCubeCases& cases() { return m_cases; }
    const TCubeDimensions& cols() const { return m_cols; }
    const TCubeDimensions& rows() const { return m_rows; }
    const TCubeCases& cases() const { return m_cases; }
    // Setting copies the items.
    void setCols(const TCubeDimensions& v) { m_cols.assign(v); }
    void setRows(const TCubeDimensions& v) { m_rows.assign(v); }
    void setCases(const TCubeCases& v) { m_cases.assign(v); }

    bool hideEmptyCols() const { return m_matrix.hideEmptyCols(); }
    bool hideEmptyRows() const { return m_matrix.hideEmptyRows(); }
    void setHideEmptyCols(bool v) { m_matrix.setHideEmptyCols(v); }
    void setHideEmptyRows(bool v) { m_matrix.setHideEmptyRows(v); }

    bool active() const { return m_active; }
    // On: builds (a failure refreshes the presentations and passes on).
    // Off: closes.
    void setActive(bool on);
    bool filtered() const { return m_filtered; }
    void setFiltered(bool on) { m_filtered = on; }

    using TNotifyEvent = std::function<void(TCubeEngine*)>;
    void setBeforeBuild(TNotifyEvent fn) { m_beforeBuild = std::move(fn); }
    void setAfterBuild(TNotifyEvent fn) { m_afterBuild = std::move(fn); }
    void setOnRefreshPresentation(TNotifyEvent fn) { m_onRefreshPresentation = std::move(fn); }

    // Builds the cube; raises EComponentError on misuse (the engine then stays inactive).
    void build();
    void close();
    // Closes and builds again after an edit of the rows and columns alone.
    // While the dimensions in use, the facts, the filters and the source's
    // data are those of the last build, the cells are made from that build's
    // groups of records (the same cells to the bit, never a scan of the
    // records); otherwise it is a full build.
    void rebuildArrangement();
    // Rows and columns change places, keeping their level order, then builds.
    void transpose();
    // The filter of fieldName (exact) gets a sorted copy of values.
    void setDimensionFilter(const QString& fieldName, const QStringList& values);
    // Drops every dimension filter and switches the case filter off.
    void clearFilters();
    // Rebuilds the visible cases and refreshes the presentations.
    void refreshCases();
    void refreshPresentation();
    void addLink(TCubeDataLink* link);
    void removeLink(TCubeDataLink* link);

    // Streaming: while loading, Active is only stored; loaded() applies it.
    void beginLoading() { m_loading = true; }
    void loaded();
    bool isLoading() const { return m_loading; }

    TCubeFields& cubeFields() { return m_cubeFields; }
    // FieldName of every visible case, in Cases order.
    const QStringList& visibleCases() const { return m_visibleCaseNames; }
    int visibleCaseCount() const { return int(m_visibleCaseItems.size()); }
    TCubeCase* visibleCase(int i) const { return m_visibleCaseItems[size_t(i)]; }
    // Index in Cases of visible case i.
    int visibleCaseIndex(int i) const { return m_visibleCaseIndex[size_t(i)]; }

    TCubeGridCells& gridCells() { return *m_gridCells; }
    TCubeGridHeaders& gridHeaders() { return *m_gridHeaders; }
    TCubeEngineCells& engineCells() { return *m_engineCells; }
    TCubeChartInfo& chartInfo() { return *m_chartInfo; }

    const std::vector<qint32>& selectedRecords() const { return m_selectedRecords; }
    int selectedCount() const { return m_selectedCount; }
    TCubeDimensionFilters& filters() { return m_filters; }
    TCubeCaseFilter& caseFilter() { return m_caseFilter; }
    TCubeEngineMatrix& matrix() { return m_matrix; }
    const TCubeEngineMatrix& matrix() const { return m_matrix; }
    const TCubeHeader& colHeader() const { return m_colHeader; }
    const TCubeHeader& rowHeader() const { return m_rowHeader; }
    const std::vector<TCubeCacheStrCol*>& colColumns() const { return m_colColumns; }
    const std::vector<TCubeCacheStrCol*>& rowColumns() const { return m_rowColumns; }

    // The value of a case (index in Cases) in a cell, by its aggregation type.
    double caseValue(const TCubeEngineMatrixElement& cell, int caseIndex) const;
    // Caption of a case: its fact column's caption.
    QString caseCaption(const TCubeCase& c) const;

    // Bytes held by the cache, the selection and the cells.
    qsizetype memoryBytes() const;

private:
    class SourceLink : public TCubeSourceDataLink
    {
    public:
        explicit SourceLink(TCubeEngine* e) { engine = e; }
    protected:
        void sourceDeactivating() override;
        void sourceDestroying() override;
    };

    // The records of the last build grouped by every dimension in use, with
    // what decides which records were selected and how they aggregate.
    struct Groups;

    void resetState();
    void bindAxes(TCubeCacheBase& cache);
    void selectRecords(TCubeCacheBase& cache);
    bool canReuse(const Groups& g, const TCubeCacheBase& cache) const;
    void snapshotInputs(Groups& g, const TCubeCacheBase& cache) const;
    void groupRecords(TCubeCacheBase& cache);
    void fillMatrix();
    void gatherRecords(qint64 col, qint64 row, std::vector<qint32>& out) const;
    void rebuildVisibleCases();
    void rebuildCubeFields(TCubeCacheBase& cache);

    SourceLink m_sourceLink{this};
    TCubeDimensions m_cols{this};
    TCubeDimensions m_rows{this};
    TCubeCases m_cases;
    bool m_active = false;
    bool m_filtered = false;
    bool m_loading = false;
    TNotifyEvent m_beforeBuild, m_afterBuild, m_onRefreshPresentation;

    TCubeFields m_cubeFields;
    QStringList m_visibleCaseNames;
    std::vector<TCubeCase*> m_visibleCaseItems;
    std::vector<int> m_visibleCaseIndex;
    std::unique_ptr<TCubeGridCells> m_gridCells;
    std::unique_ptr<TCubeGridHeaders> m_gridHeaders;
    std::unique_ptr<TCubeEngineCells> m_engineCells;
    std::unique_ptr<TCubeChartInfo> m_chartInfo;
    std::vector<qint32> m_selectedRecords;
    int m_selectedCount = 0;
    TCubeDimensionFilters m_filters;
    TCubeCaseFilter m_caseFilter;
    TCubeEngineMatrix m_matrix;
    TCubeHeader m_colHeader;
    TCubeHeader m_rowHeader;
    std::vector<TCubeCacheStrCol*> m_colColumns;
    std::vector<TCubeCacheStrCol*> m_rowColumns;
    std::vector<TCubeDataLink*> m_links;
    std::unique_ptr<Groups> m_groups;   // of the last build
    std::unique_ptr<Groups> m_reuse;    // handed to the next build by rebuildArrangement
};
