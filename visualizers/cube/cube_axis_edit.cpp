/*
 * Edits the cube engine's row and column axes for the dimension bars: it moves, swaps and reorders
 * dimensions, and turns a drop on a bar into one of these edits. Each edit runs inside
 * rebuildWith. rebuildWith copies both axes, applies the edit and rebuilds the arrangement. On any
 * exception it puts the copies back and builds the cube again from them. Positions come from the
 * field names the bars showed after the last build, while the changes go to the engine's dimension
 * lists.
 */
#include "visualizers/cube/cube_axis_edit.h"
#include "platform/core/error.h"
#include "visualizers/cube/cube_engine.h"

#include <functional>

namespace {

// Maps a bar to the dimension list it edits. The unused bar has no list, so callers get nullptr
// and must refuse or skip the edit.
TCubeDimensions* axisOf(TCubeEngine& e, TCubeDimensionTypes t)
{
    switch (t) {
    case cdtCols: return &e.cols();
    case cdtRows: return &e.rows();
    case cdtUnused: break;
    }
    return nullptr;
}

// The fields each bar showed at the last build; any bar other than columns or rows reads the
// unused list.
TCubeSourceFields& barFields(TCubeEngine& e, TCubeDimensionTypes t)
{
    TCubeFields& f = e.cubeFields();
    switch (t) {
    case cdtCols: return f.colFields;
    case cdtRows: return f.rowFields;
    case cdtUnused: break;
    }
    return f.unusedFields;
}

// Appends the name, then moves the new last item to index. An index at or past the end leaves it
// appended, and a negative one puts it first. Example: with two items and index 0, the count
// becomes 3 and item 2 moves to 0.
void insertAt(TCubeDimensions& axis, int index, const QString& name)
{
    axis.add(name);
    if (index < axis.count() - 1)
        axis.move(axis.count() - 1, qMax(0, index));
}

// Out-of-range indexes are ignored rather than passed on to the axis.
void deleteAt(TCubeDimensions& axis, int index)
{
    if (index >= 0 && index < axis.count())
        axis.remove(index);
}

void replaceAt(TCubeDimensions& axis, int index, const QString& name)
{
    if (index >= 0 && index < axis.count())
        axis.item(index)->setFieldName(name);
}

// Runs an edit of the axes and rebuilds; on failure restores both axes.
bool rebuildWith(TCubeEngine& e, const std::function<void()>& edit, QString* error)
{
    // Copies are taken before the edit, because both the edit and a failed rebuild change the live
    // axes.
    TCubeDimensions rows(&e), cols(&e);
    rows.assign(e.rows());
    cols.assign(e.cols());
    try {
        edit();
        e.rebuildArrangement();
        return true;
    } catch (const std::exception& failure) {
        // EQnError carries its own message; any other exception falls back to what().
        const QString text = dynamic_cast<const EQnError*>(&failure)
                                 ? static_cast<const EQnError&>(failure).message()
                                 : QString::fromUtf8(failure.what());
        if (error)
            *error = text;
        // The copies go back before reopening, so the cube is built from the arrangement it had
        // before the edit.
        e.rows().assign(rows);
        e.cols().assign(cols);
        try {
            e.close();
            e.build();
        } catch (const std::exception&) {
            // The old arrangement no longer builds either: the cube stays closed.
        }
        return false;
    }
}

} // namespace

QStringList CubeBarFieldNames(TCubeEngine& engine, TCubeDimensionTypes bar)
{
    QStringList out;
    const TCubeSourceFields& f = barFields(engine, bar);
    for (int i = 0; i < f.count(); ++i)
        out << f.item(i)->fieldName();
    return out;
}

bool CubeMoveDimension(TCubeEngine& engine, TCubeDimensionTypes source, int from, TCubeDimensionTypes target,
                       int at, QString* error)
{
    const QStringList sourceNames = CubeBarFieldNames(engine, source);
    if (from < 0 || from >= sourceNames.size())
        return false;
    // Names are cut to 255 characters before they go into an axis.
    const QString name = sourceNames[from].left(255);
    if (source == target) {
        TCubeDimensions* axis = axisOf(engine, target);
        if (!axis)
            return false;
        return rebuildWith(engine, [&] {
            insertAt(*axis, at, name);
            // The copy is inserted first, so an original that stood after the new place has
            // shifted one to the right. Example: [A,B,C] with from 2 and at 0 becomes [C,A,B,C],
            // then index 3 goes, leaving [C,A,B].
            deleteAt(*axis, from > at ? from + 1 : from);
        }, error);
    }
    // Dropping on the unused bar only removes the dimension from its axis.
    if (target == cdtUnused) {
        TCubeDimensions* axis = axisOf(engine, source);
        TCubeDimensions* other = axisOf(engine, source == cdtRows ? cdtCols : cdtRows);
        // The last dimension of an axis goes only while the other axis has one.
        if (axis->count() < 2 && other->count() == 0)
            return false;
        return rebuildWith(engine, [&] { deleteAt(*axis, from); }, error);
    }
    // The target gains the name first. The source loses it only when it is an axis, so a field
    // dragged from the unused bar is just added.
    return rebuildWith(engine, [&] {
        insertAt(*axisOf(engine, target), at, name);
        if (TCubeDimensions* axis = axisOf(engine, source))
            deleteAt(*axis, from);
    }, error);
}

bool CubeSwapDimensions(TCubeEngine& engine, TCubeDimensionTypes source, int from, TCubeDimensionTypes target,
                        int at, QString* error)
{
    const QStringList sourceNames = CubeBarFieldNames(engine, source);
    const QStringList targetNames = CubeBarFieldNames(engine, target);
    if (from < 0 || from >= sourceNames.size() || at < 0 || at >= targetNames.size())
        return false;
    // Each side takes the other's name in place, and on one axis the two names trade places. When
    // one side is the unused bar, only the axis side is renamed.
    return rebuildWith(engine, [&] {
        if (TCubeDimensions* axis = axisOf(engine, source))
            replaceAt(*axis, from, targetNames[at].left(255));
        if (TCubeDimensions* axis = axisOf(engine, target))
            replaceAt(*axis, at, sourceNames[from].left(255));
    }, error);
}

bool CubeApplyDrop(TCubeEngine& engine, const TCubeDrop& drop, QString* error)
{
    const int count = CubeBarFieldNames(engine, drop.target).size();
    // A drop outside every section (at -1) means the end of the target bar.
    const int b = drop.at < 0 ? count : drop.at;
    // The middle third of a section swaps the two dimensions.
    if (drop.zone == dzMiddle && drop.at >= 0)
        return CubeSwapDimensions(engine, drop.source, drop.from, drop.target, b, error);
    // The right third inserts after the section, capped at the bar's length. Example: with three
    // sections, a drop on the right of section 2 gives 3, which appends.
    if (drop.zone == dzRight && drop.at >= 0)
        return CubeMoveDimension(engine, drop.source, drop.from, drop.target, qMin(b + 1, count), error);
    // The left third, or a drop outside every section, inserts before b.
    return CubeMoveDimension(engine, drop.source, drop.from, drop.target, b, error);
}

bool CubeReorderAxis(TCubeEngine& engine, TCubeDimensionTypes axisType, const QStringList& fieldNames,
                     QString* error)
{
    TCubeDimensions* axis = axisOf(engine, axisType);
    if (!axis)
        return false;
    // The axis is rebuilt from the given names alone, so any name left out is dropped from it.
    return rebuildWith(engine, [&] {
        axis->clear();
        for (const QString& n : fieldNames)
            axis->add(n);
    }, error);
}
