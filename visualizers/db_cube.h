#pragma once
#include "foundation/ui/container.h"
#include "visualizers/cube/cube_common.h"
#include "visualizers/search_dialog.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/meta_source.h"
#include "visualizers/source_notice.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TCubeEngine;
class TCubeGrid;
class TCubeSource;
class TDataSet;
class TQnIniFile;
class TQnMetaSource;
class TQnStatusBarProgress;

// One named arrangement of the cube: the visibility of each fact ("Да" or
// "Нет" in fact order) and the row and column dimensions in order.
struct TQnPreferItem
{
    QString Name;
    QStringList Cases;
    QStringList Rows;
    QStringList Cols;
};

// The named arrangements: lines "name=hint" and their items, kept in memory only.
class TQnPreferList
{
public:
    QStringList lines;
    std::vector<std::unique_ptr<TQnPreferItem>> items;
    QStringList names() const;
    // Gives every line an item (a new one when none has its name) and drops
    // the items whose line is gone.
    void syncItems();
};

// The cube visualizer: turns a meta source into a cube by the fields'
// switches (CUBE_DIM, CUBE_SUM/AVG/MIN/MAX/COUNT, CUBE_YEAR/QUARTER/MONTH/
// WEEK/DAY) and shows it in the pivot view, with transposing, filters, facts,
// percentages, drill-down, the chart window, search over the row headers,
// named arrangements and export to HTML.
class TQnDBCube : public TQnContainer
{
    Q_OBJECT
public:
    explicit TQnDBCube(QWidget* owner = nullptr);
    ~TQnDBCube() override;

    TQnMetaSource* MetaSource() const { return m_metaSource; }
    // A source whose database could not be connected is told where the
    // figures would be (the cube's notice) until it reads.
    void SetMetaSource(TQnMetaSource* source);
    // The caption of a source the cube showed and the document no longer
    // has: the cube then says where it stands which source is missing (a
    // source bound clears it).
    void SetMissingSource(const QString& caption);
    const QString& MissingSource() const { return m_missingSource; }
    TCubeEngine* CubeEngine() const { return m_engine.get(); }
    TCubeSource* CubeSource() const { return m_source.get(); }
    TCubeGrid* CubeGrid() const { return m_grid; }
    QString Title;
    bool Active() const { return m_active; }
    void SetAfterBuild(std::function<void(TCubeEngine*)> fn);
    TQnPreferList& PreferList() { return m_prefer; }
    QString ExportFileName;
    QString ExportDir;

    void prepare() override;
    void formButtons() override;
    virtual void ReadSettings(TQnIniFile* ini, const QString& section);
    virtual void WriteSettings(TQnIniFile* ini, const QString& section);

    // Declares the cube from the meta source's fields.
    void Build();
    // Loads the data and builds the cube.
    void Tune();
    bool IsCubeReady() const;
    void ApplyLayout();
    void StoreLayout();
    // The layout lines "key=value".
    QStringList layoutLines() const;

    void RunTranspose(QObject* sender = nullptr);
    void RunFilter(QObject* sender = nullptr);
    void RunFacts(QObject* sender = nullptr);
    void RunPercent(QObject* sender = nullptr);
    void RunDrillDown(QObject* sender = nullptr);
    void RunChart(QObject* sender = nullptr);
    void RunFind(QObject* sender = nullptr);
    void RunFindAgain(QObject* sender = nullptr);
    void RunPrefer(QObject* sender = nullptr);
    void RunExportWord(QObject* sender = nullptr);
    void RunExportExcel(QObject* sender = nullptr);
    void RunExportHTML(QObject* sender = nullptr);
    void RunRefresh(QObject* sender = nullptr);

    void RunPreferTune();
    void KeepPreferItem(const QString& name);
    void SharePreferItem(const QString& name);
    void DeletePreferItem(const QString& name);
    // Chooses an arrangement by name (what a chosen menu item does).
    void ChoosePrefer(const QString& name);

    // Searches the row headers from a grid row on; true when found.
    bool FindInRows(const TSearchRequest& request, int fromRow);

    // Hooks tests (and the document window) fill.
    using TSearchPrompt = std::function<bool(const QStringList& fields, TSearchRequest&)>;
    void setSearchPrompt(TSearchPrompt fn) { m_searchPrompt = std::move(fn); }
    // Shows the drill-down records modally.
    void setDetailWindow(std::function<void(TDataSet*)> fn) { m_detailWindow = std::move(fn); }
    // Asks the arrangement list (names edited in place); true on OK with the chosen line.
    void setPreferPrompt(std::function<bool(QStringList& lines, int& index)> fn) { m_preferPrompt = std::move(fn); }
    // Runs the chart window (instead of showing it modally).
    void setChartWindow(std::function<void(QWidget* window)> fn) { m_chartWindow = std::move(fn); }
    void setStatusBar(TQnStatusBarProgress* bar) { m_statusBar = bar; }
    // Told after the user rearranged the cube in the pivot view.
    void setOnArrangementChanged(std::function<void()> fn) { m_onArrangementChanged = std::move(fn); }
    const TSearchRequest& lastSearch() const { return m_search; }
    // What the search dialog showed when it last closed, OK or Cancel: the
    // next Find opens with it, and Find again searches its text.
    const TSearchRequest& searchDialogState() const { return m_searchDialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // "Не указан источник.", the missing source named, or the bound one
    // said not to be open.
    QString noSourceText() const;
    void runExport(const QString& kind, const QString& extension);
    // The dimensions a layout can place, in source order.
    QStringList layoutDimensionNames() const;
    void showPreferItems();
    void rebuildWithProgress(const std::function<void()>& work);
    TQnStatusBarProgress* statusBar() const;
    QStringList rowFieldCaptions() const;

    QPointer<TQnMetaSource> m_metaSource;
    QString m_missingSource;
    TQnSourceNotice* m_sourceNotice;
    std::unique_ptr<TCubeSource> m_source;
    std::unique_ptr<TCubeEngine> m_engine;
    TCubeGrid* m_grid;
    bool m_active = false;
    TQnPreferList m_prefer;
    QStringList m_layout;
    TSearchRequest m_search;
    TSearchRequest m_searchDialog;
    TSearchPrompt m_searchPrompt;
    std::function<void(TDataSet*)> m_detailWindow;
    std::function<bool(QStringList&, int&)> m_preferPrompt;
    std::function<void(QWidget*)> m_chartWindow;
    std::function<void()> m_onArrangementChanged;
    QPointer<TQnStatusBarProgress> m_statusBar;
};
