/*
 * Gives container-typed access to a TQnComponentList of QObject items. The ownership flag passed
 * to the constructor goes to that inner list. Operations that take an index first call Items, so a
 * bad index raises before anything changes. Exchange checks both containers before it swaps them.
 */
#include "viewer/container_list.h"

#include "foundation/ui/container.h"
#include "platform/core/error.h"

TQnContainerList::TQnContainerList(QObject* owner, bool ownsItems) : QObject(owner), m_items(ownsItems) {}

int TQnContainerList::Add(TQnContainer* container)
{
    return m_items.add(container);
}

void TQnContainerList::Assign(const TQnContainerList& other)
{
    // Without this check, Clear would empty the source list before it is copied, leaving both
    // lists empty.
    if (&other == this)
        return;
    Clear();
    for (QObject* item : other.m_items)
        m_items.add(item);
}

void TQnContainerList::Clear()
{
    m_items.clear();
}

TQnContainer* TQnContainerList::Items(int index) const
{
    return static_cast<TQnContainer*>(m_items.items(index));
}

int TQnContainerList::IndexOf(const TQnContainer* container) const
{
    return m_items.indexOf(container);
}

void TQnContainerList::Remove(TQnContainer* container)
{
    m_items.remove(container);
}

void TQnContainerList::SetItem(int index, TQnContainer* container)
{
    // Called only for its range check, so a bad index raises while the list is still intact.
    Items(index);   // checks the index
    // Ownership is switched off around deleteItem so that the replaced container is only taken out
    // of the list, not freed. The previous flag is then restored before the insert.
    const bool owns = m_items.ownsObjects();
    m_items.setOwnsObjects(false);
    m_items.deleteItem(index);
    m_items.setOwnsObjects(owns);
    m_items.insert(index, container);
}

void TQnContainerList::ExchangeIndex(int index1, int index2)
{
    // Both indexes are validated before the exchange, so one bad index leaves the order untouched.
    Items(index1);
    Items(index2);
    m_items.exchange(index1, index2);
}

void TQnContainerList::Exchange(TQnContainer* container1, TQnContainer* container2)
{
    if (!container1 || !container2)
        throw EQnError(QStringLiteral("Контейнер не инициализирован"));
    // Both lookups run before the swap, so a missing container raises with the list unchanged.
    const int index1 = IndexOf(container1);
    if (index1 < 0)
        throw EQnError(QStringLiteral("Контейнер %1 не найден").arg(container1->componentCaption()));
    const int index2 = IndexOf(container2);
    if (index2 < 0)
        throw EQnError(QStringLiteral("Контейнер %1 не найден").arg(container2->componentCaption()));
    m_items.exchange(index1, index2);
}
