/*
 * Puts the cube visualizer on document pages with a Face forwarding the ext-container interface
 * and a numbered command table, as the chart does. The cube follows its source only for data
 * changes and only while Active. It also hooks the source's state change so that a return to
 * browse state refreshes it. Every build passes through afterBuild, which either applies the
 * stored layout or stores the current one. The choice depends on m_refreshing, which
 * refreshKeepingLayout holds true for the length of a refresh, so refreshes keep the user's
 * arrangement.
 */
#include "viewer/doc_cube.h"

#include "foundation/bitmaps_bin.h"
#include "foundation/button_list.h"
#include "foundation/ini_file.h"
#include "meta/meta_source.h"

namespace {

const char* const kLines[] = {
    " Ctrl+T       | Транспонировать      | CUBE_TRANSPOSE  |           |",
    " Ctrl+F       | Найти                | GRID_FIND       |           |",
    " F3           | Продолжить поиск     | GRID_FIND_AGAIN |           |",
    " Ctrl+I       | Фильтровать          | CUBE_FILTER     |           |",
    " Ctrl+S       | Отображать факты     | CUBE_FACTS      |           |",
    " Ctrl+P       | Отобраэжать проценты | CUBE_PERCENT    |           |",
    " Return       | Содержимое           | CUBE_DRILLDOWN  | DEFAULT   |",
    "              | Экспорт в MS Word    | MSWORD          |           |",
    "              | Экспорт в MS Excel   | MSEXCEL         |           |",
    "              | Экспорт в HTML       | MSEXPLORER      |           |",
    " F11          | Обновить             | GRID_REFRESH    |           |",
    " F2           | График               | CUBE_CHART      |           |",
    kRunPascalLine,
    kRunSQLLine,
};

const char* line(int number)
{
    return kLines[number - 1];
}

} // namespace

class TQnExtDBCube::Face : public TQnExtContainerBase
{
public:
    explicit Face(TQnExtDBCube* cube) : TQnExtContainerBase(cube), m_cube(cube) {}

    // The cube overrides no Read/WriteSettings here; its user settings are the cube's own
    // settings, read through the qualified, non-virtual call.
    void ReadUserSettings(TQnIniFile* ini, const QString& section) override
    {
        if (ini)
            m_cube->TQnDBCube::ReadSettings(ini, section);
    }
    void WriteUserSettings(TQnIniFile* ini, const QString& section) override
    {
        if (ini)
            m_cube->TQnDBCube::WriteSettings(ini, section);
    }
    void FormEnabledButtons() override { m_cube->FormEnabledButtons(); }
    void Prepare() override { m_cube->prepare(); }
    TQnMetaSource* GetMetaSource() override { return m_cube->MetaSource(); }
    TQnExtContainerKind GetKind() override { return ekCube; }
    void SetMetaSource(TQnMetaSource* source) override { m_cube->BindMetaSource(source); }
    void SetMissingSource(const QString& caption) override
    {
        // The caption is recorded before Build, so the rebuild already sees the source as missing.
        m_cube->SetMissingSource(caption);
        // Emptied, the cube shows no data of a source that is gone.
        if (!caption.isEmpty())
            m_cube->Build();
    }
    QString GetMissingSource() override { return m_cube->MissingSource(); }

protected:
    void formDefaultButtons() override { m_cube->TQnDBCube::formButtons(); }

private:
    TQnExtDBCube* m_cube;
};

// The follower refreshes only while Active() and only for data changes. SetAfterBuild routes every
// build of the engine to afterBuild.
TQnExtDBCube::TQnExtDBCube(QWidget* owner)
    : TQnDBCube(owner), m_face(std::make_unique<Face>(this)),
      m_follower([this] { refreshKeepingLayout(); }, [this] { return Active(); }, TQnSourceFollower::Follow::DataOnly)
{
    SetAfterBuild([this](TCubeEngine*) { afterBuild(); });
    for (const QString& text : OfferedLines())
        m_face->GetAllButtons()->add(text);
}

// The state-change callback installed by BindMetaSource captures this, so it is removed from the
// source before the cube goes away.
TQnExtDBCube::~TQnExtDBCube()
{
    if (TQnMetaSource* source = MetaSource())
        source->setOnStateChange(nullptr);
}

IQnExtContainer* TQnExtDBCube::extContainer()
{
    return m_face.get();
}

const QStringList& TQnExtDBCube::OfferedLines()
{
    static const QStringList lines = OfferedLinesOf(kLines);
    return lines;
}

// Rows are used out of table order. The main group is 1, 4–7 and 12; the search group is 2–3; the
// exports are 8–10. A line follows the main group only if it added something, and likewise for
// search. For example, with only the exports enabled, one line follows them and none precede them.
void TQnExtDBCube::FormEnabledButtons()
{
    if (!bitmapsBin())
        return;
    Face& f = *m_face;
    clearButtons();
    bool any = false;
    any |= f.addEnabled(line(1), [this](QObject* s) { RunTranspose(s); });
    any |= f.addEnabled(line(4), [this](QObject* s) { RunFilter(s); });
    any |= f.addEnabled(line(5), [this](QObject* s) { RunFacts(s); });
    any |= f.addEnabled(line(6), [this](QObject* s) { RunPercent(s); });
    any |= f.addEnabled(line(7), [this](QObject* s) { RunDrillDown(s); });
    any |= f.addEnabled(line(12), [this](QObject* s) { RunChart(s); });
    if (any)
        addMenuLine();
    bool search = false;
    search |= f.addEnabled(line(2), [this](QObject* s) { RunFind(s); });
    search |= f.addEnabled(line(3), [this](QObject* s) { RunFindAgain(s); });
    if (search)
        addMenuLine();
    bool exports = false;
    exports |= f.addEnabled(line(8), [this](QObject* s) { RunExportWord(s); });
    exports |= f.addEnabled(line(9), [this](QObject* s) { RunExportExcel(s); });
    exports |= f.addEnabled(line(10), [this](QObject* s) { RunExportHTML(s); });
    if (search || exports)
        addMenuLine();
    // Its source read again when a stop left it unread; the arrangement stays.
    f.addEnabled(line(11), [this](QObject*) {
        const TQnSourceFollower::Hold hold;
        refreshKeepingLayout();
    });
    f.addScriptCommands([face = &f] { face->rereadSource(); });
}

void TQnExtDBCube::buildButtons()
{
    TQnDBCube::buildButtons();
    m_face->markScriptButtons();
}

void TQnExtDBCube::prepare()
{
    // Build runs before the cube's own prepare, inside the face's prepareThen.
    m_face->prepareThen([this] {
        Build();
        TQnDBCube::prepare();
    });
}

void TQnExtDBCube::BindMetaSource(TQnMetaSource* source)
{
    // The old source's callback is removed only when the source really changes. The follower is
    // unbound and rebound around SetMetaSource, as for the chart.
    if (TQnMetaSource* old = MetaSource(); old && old != source)
        old->setOnStateChange(nullptr);
    m_follower.Bind(this, nullptr);
    SetMetaSource(source);
    if (source)
        source->setOnStateChange([this](TDataSource*) { sourceStateChanged(); });
    m_follower.Bind(this, source);
}

// While inactive, or during a refresh, the stored layout is applied, so RunRefresh rebuilding the
// cube keeps the arrangement. Any other build while active stores the new layout and marks the
// cube modified.
void TQnExtDBCube::afterBuild()
{
    if (!Active() || m_refreshing) {
        ApplyLayout();
    } else {
        StoreLayout();
        setModified(true);
    }
}

void TQnExtDBCube::sourceStateChanged()
{
    TQnMetaSource* source = MetaSource();
    // Only a source back in browse state triggers a refresh, and only for an active cube.
    if (!source || source->state() != TDataSetState::dsBrowse || !Active())
        return;
    refreshKeepingLayout();
}

// m_refreshing is reset on a normal return and also before the exception is rethrown. Otherwise a
// failed refresh would leave later active builds applying the old layout instead of storing the
// new one.
void TQnExtDBCube::refreshKeepingLayout()
{
    m_refreshing = true;
    try {
        RunRefresh();
    } catch (...) {
        m_refreshing = false;
        throw;
    }
    m_refreshing = false;
}
