/*
 * Moves rows between data sets and packets. currentRecordPacket and dataPacketOf copy a store's
 * field definitions and row values out, marking every row Unmodified. appendPacketRows writes a
 * packet's rows back into a store with the same column count.
 */
#include "platform/provider/data_packet.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/record_store.h"

TPacketRow& TDataPacket::appendRow(const QVariantList& values, TPacketRowStatus status)
{
    // A row must have exactly one value per field; a mismatch throws before anything is added.
    if (values.size() != fields.count())
        throw EQnError(QStringLiteral("Число значений (%1) не совпадает с числом полей пакета (%2)")
                           .arg(values.size())
                           .arg(fields.count()));
    rows.push_back(TPacketRow{status, values, {}});
    // The returned reference into rows is invalidated by a later push_back that reallocates.
    return rows.back();
}

namespace {

// Reads columns in index order, so the values line up with the store's fieldDefs.
QVariantList storeRow(const TRecordStore& store, TRowId row)
{
    QVariantList values;
    values.reserve(store.columnCount());
    for (int c = 0; c < store.columnCount(); ++c)
        values << store.value(row, c);
    return values;
}

} // namespace

TDataPacket currentRecordPacket(TDataSet& dataSet)
{
    TDataPacket packet;
    TRecordStore* store = dataSet.store();
    // With no store the packet has neither fields nor rows.
    if (!store)
        return packet;
    packet.fields = store->fieldDefs();
    // A negative view row means no current record; the packet then keeps its fields but has no
    // rows.
    const int viewRow = dataSet.currentViewRow();
    if (viewRow >= 0)
        packet.rows.push_back(TPacketRow{TPacketRowStatus::Unmodified, storeRow(*store, dataSet.rowAt(viewRow)), {}});
    return packet;
}

TDataPacket dataPacketOf(const TDataSet& dataSet)
{
    TDataPacket packet;
    TRecordStore* store = dataSet.store();
    if (!store)
        return packet;
    packet.fields = store->fieldDefs();
    packet.rows.reserve(size_t(store->rowCount()));
    // Rows follow the store's own order, which may differ from the data set's view order.
    for (TRowId row : store->order())
        packet.rows.push_back(TPacketRow{TPacketRowStatus::Unmodified, storeRow(*store, row), {}});
    return packet;
}

void appendPacketRows(TRecordStore& store, const TDataPacket& packet)
{
    // Only the column count is compared, not field names or types.
    if (store.columnCount() != packet.fields.count())
        throw EQnError(QStringLiteral("Структура пакета данных не совпадает со структурой набора данных"));
    store.reserve(store.rowCount() + packet.recordCount());
    for (const TPacketRow& r : packet.rows) {
        // Deleted rows are skipped, and oldValues are never written.
        if (r.status == TPacketRowStatus::Deleted)
            continue;
        const TRowId row = store.appendRow();
        // A row with fewer values leaves its remaining columns as appendRow created them.
        for (int c = 0; c < store.columnCount() && c < r.values.size(); ++c)
            store.setValue(row, c, r.values.at(c));
    }
}
