#pragma once
#include "foundation/component_list.h"

#include <QObject>

class TQnContainer;

// An ordered list of containers. The layout manager and the document window
// keep lists that never free their items; a container destroyed elsewhere
// leaves the list by itself.
class TQnContainerList : public QObject
{
    Q_OBJECT
public:
    explicit TQnContainerList(QObject* owner = nullptr, bool ownsItems = false);

    int Add(TQnContainer* container);
    // This list takes the other's items, in the same order.
    void Assign(const TQnContainerList& other);
    void Clear();
    int Count() const { return m_items.count(); }
    // Raises EListError outside the list.
    TQnContainer* Items(int index) const;
    int IndexOf(const TQnContainer* container) const;
    void Remove(TQnContainer* container);
    void SetItem(int index, TQnContainer* container);
    void ExchangeIndex(int index1, int index2);
    // Raises "Контейнер не инициализирован" for a null container and
    // "Контейнер %s не найден" for one not in the list; the list is unchanged then.
    void Exchange(TQnContainer* container1, TQnContainer* container2);

private:
    TQnComponentList m_items;
};
