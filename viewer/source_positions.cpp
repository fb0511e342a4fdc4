/*
 * Remember takes a snapshot of each source whose data set is open and on a record. For each one it
 * keeps how deep the source sits below its masters, its record number, and the names and values of
 * its fields switched KEY. Restore walks the snapshot from the shallowest depth to the deepest.
 * For each source it checks whether it already stands on its key values, then tries to locate
 * them, and only then falls back to the saved record number if that number still exists. Restore
 * empties the snapshot, so each Remember is restored once at most.
 */
#include "viewer/source_positions.h"

#include "meta/coordinator.h"
#include "meta/coordinator_link.h"
#include "meta/meta_field.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

#include <QHash>
#include <algorithm>

namespace {

// How many masters stand above each source (through links and detail
// sources); a cycle of links stops growing after as many rounds as sources.
QHash<const TQnMetaSource*, int> depthsOf(const TQnMetaSourceList& sources, const TQnMetaCoordinator& coordinator)
{
    QHash<const TQnMetaSource*, int> depth;
    const int count = sources.GetCount();
    // Each round lifts a detail to its master's depth plus one, and a missing entry counts as 0.
    // With links A→B and B→C met in that order, round 0 gives B 1 and C 2, and round 1 changes
    // nothing and stops. In a cycle A↔B with count 2, round 0 gives B 1 and A 2, and in round 1
    // the cap blocks 3, so the loop ends.
    for (int round = 0; round < count; ++round) {
        bool changed = false;
        const auto follow = [&](const TQnMetaSource* master, const TQnMetaSource* detail) {
            // A source named in a link but not found, or a link from a source to itself, adds no
            // depth.
            if (!master || !detail || master == detail)
                return;
            const int wanted = depth.value(master) + 1;
            if (wanted > depth.value(detail) && wanted <= count) {
                depth[detail] = wanted;
                changed = true;
            }
        };
        for (const auto& link : coordinator.Links())
            if (link->ACTIVE && link->TYPE_VALUE == TQnFilterStruct::kValueSource)
                follow(coordinator.FindSource(link->MASTER_SOURCE), coordinator.FindSource(link->SOURCE_NAME));
        for (int i = 0; i < count; ++i)
            follow(sources.GetItem(i), sources.GetItem(i)->DetailSource());
        if (!changed)
            break;
    }
    return depth;
}

// Whether the current record holds those key values.
bool standsOn(TDataSet* ds, const QString& keyNames, const QVariantList& values)
{
    const QStringList names = keyNames.split(QLatin1Char(';'));
    // A record number of 0 or below means there is no current record. Key names and values of
    // different counts cannot be matched.
    if (ds->recNo() <= 0 || names.size() != values.size())
        return false;
    for (int i = 0; i < names.size(); ++i) {
        const TField* field = ds->findField(names.at(i));
        if (!field || field->value() != values.at(i))
            return false;
    }
    return true;
}

} // namespace

void TQnSourcePositions::Remember(const TQnMetaSourceList& sources, const TQnMetaCoordinator& coordinator)
{
    m_items.clear();
    const QHash<const TQnMetaSource*, int> depth = depthsOf(sources, coordinator);
    for (int i = 0; i < sources.GetCount(); ++i) {
        TQnMetaSource* source = sources.GetItem(i);
        TDataSet* ds = source->dataSet();
        if (!ds || !ds->active() || ds->recNo() <= 0)
            continue;
        Item item;
        item.source = source;
        item.depth = depth.value(source);
        item.recNo = ds->recNo();
        QStringList names;
        for (const auto& f : source->Fields())
            if (f->HasSwitch(QStringLiteral("KEY")))
                if (const TField* field = ds->findField(f->FieldName.trimmed())) {
                    names << field->fieldName();
                    item.keyValues << field->value();
                }
        item.keyNames = names.join(QLatin1Char(';'));
        m_items << item;
    }
    // The stable sort keeps the list order among sources of equal depth, so masters are restored
    // before their details.
    std::stable_sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) { return a.depth < b.depth; });
}

void TQnSourcePositions::Restore()
{
    // Taking the items out empties the snapshot, so IsEmpty is true afterwards and a second
    // Restore does nothing.
    const QList<Item> items = std::exchange(m_items, {});
    for (const Item& item : items) {
        // The pointer is null when the source was deleted between Remember and Restore.
        if (!item.source)
            continue;
        TDataSet* ds = item.source->dataSet();
        if (!ds || !ds->active() || ds->isEmpty())
            continue;
        if (!item.keyNames.isEmpty()) {
            // A source that stayed on its record (it was not read anew) is
            // not searched again.
            if (standsOn(ds, item.keyNames, item.keyValues))
                continue;
            // One key is passed as a plain value and several as a list, to match the ';'-joined
            // names given to locate.
            const QVariant values = item.keyValues.size() == 1 ? item.keyValues.first() : QVariant(item.keyValues);
            if (ds->locate(item.keyNames, values))
                continue;
        }
        // Without keys (or when the keyed record is gone) the same place.
        if (ds->recNo() != item.recNo && item.recNo <= ds->recordCount())
            ds->setRecNo(item.recNo);
    }
}
