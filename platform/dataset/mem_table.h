#pragma once
#include <QPointer>
#include "platform/dataset/dataset.h"

// The client data set: rows held in memory (a TRecordStore), created from
// field definitions. Clone cursors share the rows of another table and keep
// their own position, filter and index; edits through any of them are seen
// by all. Rows stay in memory across close and open.
class TMemTable : public TDataSet
{
    Q_OBJECT
public:
    explicit TMemTable(QObject* owner = nullptr);
    ~TMemTable() override;

    // Makes an empty store from the field definitions and opens the table
    // (raises when there are no definitions). Clones of this table close.
    void createDataSet();
    // Deletes every record (the table must be open).
    void emptyDataSet();
    // Takes another data set's field definitions (the table is closed, its rows dropped).
    void copyStructure(const TDataSet& source);

    // Opens this table as a cursor over source's rows. reset: start without
    // filter, index and master settings; keepSettings: keep this cursor's own;
    // neither: take source's settings.
    void cloneCursor(TMemTable* source, bool reset = false, bool keepSettings = false);
    // The table whose rows this clone shares (nullptr for a table of its own
    // or once that table died).
    TMemTable* cloneSource() const { return m_cloneSource; }
    bool isClone() const { return m_isClone; }

    // Largest value of a field over all rows of the shared store (not only
    // this cursor's filter), compared as values; an invalid QVariant when empty.
    QVariant maxValue(const QString& fieldName) const;

    // Records per stored file (-1: all in one), kept for the storage.
    int packetRecords() const { return m_packetRecords; }
    void setPacketRecords(int n) { m_packetRecords = n; }

    // Called on a clone when the table that created the shared rows is destroyed.
    void setOnSharedTableDestroyed(std::function<void(TMemTable*)> fn)
    { m_onSharedTableDestroyed = std::move(fn); }

protected:
    void doOpen() override;
    void doStoreOwnerDestroyed() override;

private:
    void replaceStore();

    bool m_isClone = false;
    QPointer<TMemTable> m_cloneSource;
    bool m_ownsStore = false;
    std::shared_ptr<TRecordStore> m_keptStore;   // rows kept while closed
    int m_packetRecords = -1;
    std::function<void(TMemTable*)> m_onSharedTableDestroyed;
};
