#pragma once
#include <QVariant>
#include <QVariantList>
#include <vector>
#include "platform/dataset/field_def.h"

class TDataSet;
class TRecordStore;

// How a row of a change packet came about.
enum class TPacketRowStatus { Unmodified, Inserted, Modified, Deleted };

// One row of a packet: values per field (canonical, as the data set layer
// stores them; an invalid QVariant is null). A modified row also carries the
// values it had before; a deleted row carries its last values.
struct TPacketRow
{
    TPacketRowStatus status = TPacketRowStatus::Unmodified;
    QVariantList values;
    QVariantList oldValues;

    bool operator==(const TPacketRow&) const = default;
};

// A data packet: the field definitions and the rows of a data set, as a
// provider hands them over (the open data) or receives them (the changes of
// a client, the current record).
struct TDataPacket
{
    TFieldDefs fields;
    std::vector<TPacketRow> rows;

    int recordCount() const { return int(rows.size()); }
    bool isEmpty() const { return rows.empty(); }
    bool operator==(const TDataPacket&) const = default;

    // Appends a row of plain values (checked against the field count).
    TPacketRow& appendRow(const QVariantList& values,
                          TPacketRowStatus status = TPacketRowStatus::Unmodified);
};

// The current record of an open data set as a packet of one record with the
// same field definitions (empty rows when there is no current record).
TDataPacket currentRecordPacket(TDataSet& dataSet);
// Every row of the data set's store in its natural order.
TDataPacket dataPacketOf(const TDataSet& dataSet);
// Appends the packet's rows to a store over the same field definitions.
// Raises EQnError when the structures differ.
void appendPacketRows(TRecordStore& store, const TDataPacket& packet);
