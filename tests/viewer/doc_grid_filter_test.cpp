// The document grid's filter commands: the grid counts as refreshing while
// they work, and the column titles show which field is filtered.
#include "document_double.h"
#include "platform/core/error.h"
#include "platform/dataset/data_set_model.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/doc_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Filters the goods by name through the data set's own filter and notes,
// at every step, whether the grid said it was refreshing.
class RecordingFilter : public IQnUserFilter
{
public:
    // Shared across instances because the grid creates its filters through the factory. grid lets
    // note() ask whether the grid is refreshing, log collects the steps, and failNext makes
    // FilterByField throw.
    static inline TQnExtDBGrid* grid = nullptr;
    static inline QStringList log;
    static inline bool failNext = false;

    void SetMetaSource(TQnMetaSource* source) override { m_source = source; }
    void Prepare() override { note(QStringLiteral("prepare")); }
    void Execute() override { note(QStringLiteral("execute")); }
    void FilterByField(const QString& fieldName) override
    {
        note(QStringLiteral("by ") + fieldName);
        if (failNext)
            throw EQnError(QStringLiteral("Ошибка фильтра"));
        // On the four goods this filter leaves one record, the expected count after the "by field"
        // and "dialog" cases.
        m_source->dataSet()->setFilter(QStringLiteral("Name = 'Стул'"));
        m_source->dataSet()->setFiltered(true);
    }
    void ClearFilter() override
    {
        note(QStringLiteral("clear"));
        // Switching filtering off restores all four goods, as the "unset" case expects.
        m_source->dataSet()->setFiltered(false);
    }

private:
    // The step gets the " refreshing" suffix only while a grid is set and reports isRefreshing(),
    // e.g. "by Name refreshing".
    void note(const QString& step) { log << step + (grid && grid->isRefreshing() ? " refreshing" : ""); }
    TQnMetaSource* m_source = nullptr;
};

// Share of red pixels in the title of a column, as the header paints it
// (the main header, or that of the frozen columns).
double redShare(TQnExtDBGrid& grid, int column, bool frozen = false)
{
    // Reads the frozen view's header when frozen is true, otherwise the main horizontal header.
    QHeaderView* header = frozen ? grid.DBGrid()->frozenView()->horizontalHeader() : grid.DBGrid()->horizontalHeader();
    // The header viewport is grabbed as an image, and only the pixels within the column's section
    // width are examined.
    const QImage image = header->viewport()->grab().toImage();
    const int x0 = header->sectionViewportPosition(column);
    const int w = header->sectionSize(column);
    int red = 0, dark = 0;
    for (int x = x0; x < x0 + w && x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Strong red with little green and blue counts as red; dark in all three channels
            // counts as ordinary title text; every other pixel, such as the background, is
            // ignored.
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                ++red;
            else if (c.red() < 90 && c.green() < 90 && c.blue() < 90)
                ++dark;
        }
    // Returns the red share of text pixels, or 0 if none were found; e.g. 30 red and 10 dark
    // pixels give 0.75.
    return red + dark == 0 ? 0 : double(red) / (red + dark);
}

struct FilteredGrid
{
    // Installs the factory so the grid's filter commands create RecordingFilter, and resets the
    // shared log, failNext and grid pointer. It then prepares a grid over the goods and shows it,
    // processing events so the header is laid out and painted before any grab.
    FilteredGrid()
    {
        TQnExtDBGrid::SetUserFilterFactory([] { return std::make_unique<RecordingFilter>(); });
        grid = std::make_unique<TQnExtDBGrid>(&doc.owner);
        RecordingFilter::grid = grid.get();
        RecordingFilter::log.clear();
        RecordingFilter::failNext = false;
        IQnExtContainer* face = GetExtContainer(grid.get());
        face->SetMetaSource(doc.source(QStringLiteral("Товары")));
        face->Prepare();
        doc.owner.show();
        grid->resize(500, 300);
        grid->show();
        QApplication::processEvents();
    }
    // Clears the shared grid pointer and the factory so no later test sees a grid that is gone or
    // this test's filter.
    ~FilteredGrid()
    {
        RecordingFilter::grid = nullptr;
        TQnExtDBGrid::SetUserFilterFactory(nullptr);
    }
    // Returns the model column bound to the named field, or -1 if no column has it.
    int column(const QString& field)
    {
        DataSetModel* model = grid->DBGrid()->dataModel();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->fieldAt(c)->fieldName() == field)
                return c;
        return -1;
    }

    // Members are destroyed in reverse order, so the grid goes before doc and its owner widget; Qt
    // takes a deleted child out of its parent, so the owner does not delete the grid a second
    // time.
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    vesk::test::DocumentDouble doc;
    std::unique_ptr<TQnExtDBGrid> grid;
};

} // namespace

TEST(ExtDBGridFilter, CommandsRunWhileRefreshingAndColourTheFilteredTitle)
{
    FilteredGrid f;
    const int name = f.column(QStringLiteral("Name"));
    const int id = f.column(QStringLiteral("ID"));
    ASSERT_GE(name, 0);
    ASSERT_GE(id, 0);
    // The current cell is put in the Name column, so the "by field" command filters by Name, as
    // the expected "by Name" step shows.
    f.grid->DBGrid()->setCurrentIndex(f.grid->DBGrid()->dataModel()->index(0, name));

    // Each case names a grid command through a member pointer, the filter steps it must log, the
    // record count after it, and the expected TitleColour of Name (0x0000FF when filtered, 0
    // otherwise).
    const struct {
        const char* command;
        void (TQnExtDBGrid::*run)(QObject*);
        QStringList steps;
        int records;
        qint32 nameTitle;
    } cases[] = {
        {"by field", &TQnExtDBGrid::SetUserFilterByField, {"prepare refreshing", "by Name refreshing"}, 1, 0x0000FF},
        {"dialog", &TQnExtDBGrid::SetUserFilter, {"prepare refreshing", "execute refreshing"}, 1, 0x0000FF},
        {"unset", &TQnExtDBGrid::UnsetUserFilter, {"clear refreshing"}, 4, 0},
    };
    // The cases run in order on one grid, so "unset" clears the filter left by "dialog" and brings
    // back all four records.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        RecordingFilter::log.clear();
        // Modified is reset before each command so the later check shows that filtering never
        // marks the grid modified.
        f.grid->setModified(false);
        (f.grid.get()->*c.run)(nullptr);
        EXPECT_EQ(RecordingFilter::log, c.steps);
        EXPECT_FALSE(f.grid->isRefreshing());
        EXPECT_FALSE(f.grid->modified());
        EXPECT_EQ(f.grid->dataSet()->recordCount(), c.records);
        EXPECT_EQ(f.grid->TitleColour(QStringLiteral("Name")), c.nameTitle);
        EXPECT_EQ(f.grid->TitleColour(QStringLiteral("ID")), 0);
        // Processing events lets the header repaint before redShare grabs it: a filtered Name
        // title must be mostly red, and any other title must have no red at all.
        QApplication::processEvents();
        if (c.nameTitle) {
            EXPECT_GT(redShare(*f.grid, name), 0.5);
        } else {
            EXPECT_EQ(redShare(*f.grid, name), 0);
        }
        EXPECT_EQ(redShare(*f.grid, id), 0);
    }
}

TEST(ExtDBGridFilter, AFailingFilterLeavesTheGridNotRefreshingAndTheTitlesAlone)
{
    FilteredGrid f;
    f.grid->DBGrid()->setCurrentIndex(f.grid->DBGrid()->dataModel()->index(0, f.column(QStringLiteral("Name"))));
    // The next FilterByField throws after logging its step; the grid must still end its refreshing
    // state and leave the Name title uncoloured.
    RecordingFilter::failNext = true;
    EXPECT_THROW(f.grid->SetUserFilterByField(nullptr), EQnError);
    EXPECT_EQ(RecordingFilter::log, (QStringList{"prepare refreshing", "by Name refreshing"}));
    EXPECT_FALSE(f.grid->isRefreshing());
    EXPECT_EQ(f.grid->TitleColour(QStringLiteral("Name")), 0);
}

TEST(ExtDBGridFilter, TheFrozenColumnsShowTheFilteredTitleToo)
{
    FilteredGrid f;
    const int name = f.column(QStringLiteral("Name"));
    // Freezing name + 1 columns puts the Name column among the frozen ones, so its title is
    // painted by the frozen view's header.
    f.grid->DBGrid()->setFrozenColumns(name + 1);
    f.grid->DBGrid()->setCurrentIndex(f.grid->DBGrid()->dataModel()->index(0, name));
    f.grid->SetUserFilterByField(nullptr);
    QApplication::processEvents();
    EXPECT_GT(redShare(*f.grid, name, true), 0.5);
    f.grid->UnsetUserFilter(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(redShare(*f.grid, name, true), 0);
}
