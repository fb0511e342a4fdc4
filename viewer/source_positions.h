#pragma once
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

class TQnMetaSource;
class TQnMetaSourceList;
class TQnMetaCoordinator;

// The records the sources of a document stand on, kept while their data is
// let go and opened anew (leaving designer mode), and gone back to after:
// by the key fields where a source has them, else by the record number.
// Masters go back first, so that their details follow them before the
// details go back to their own records.
class TQnSourcePositions
{
public:
    void Remember(const TQnMetaSourceList& sources, const TQnMetaCoordinator& coordinator);
    void Restore();
    bool IsEmpty() const { return m_items.isEmpty(); }

private:
    struct Item
    {
        QPointer<TQnMetaSource> source;
        int depth = 0;
        QString keyNames;
        QVariantList keyValues;
        int recNo = 0;
    };
    QList<Item> m_items;
};
