/*
 * Keeps QObject pointers in one vector and, in a second vector, a destroyed-signal connection for
 * each of them at the same index; every insert, erase, move and swap is done on both vectors
 * together. When a component is destroyed elsewhere, its entries leave through the watch and each
 * removal is reported to the extract handler. deleteItem, remove and clear free components only
 * when the list owns them, and a component listed more than once is freed only when its last entry
 * goes. take is the shared path: it disconnects and erases without freeing.
 */
#include "foundation/component_list.h"

#include "platform/core/error.h"

#include <QHash>

TQnComponentList::TQnComponentList(bool ownsObjects) : m_ownsObjects(ownsObjects)
{
}

TQnComponentList::~TQnComponentList()
{
    // The handler is dropped before clearing, so the destructor reports nothing: if deleting one
    // component destroys another that is still listed, that entry's watch removes it without
    // calling a handler.
    m_onExtract = nullptr;
    clear();
}

void TQnComponentList::checkIndex(int index) const
{
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
}

QObject* TQnComponentList::items(int index) const
{
    checkIndex(index);
    return m_items[index];
}

int TQnComponentList::indexOf(const QObject* component) const
{
    for (int i = 0; i < count(); ++i)
        if (m_items[i] == component)
            return i;
    return -1;
}

// A null component gets an empty connection, which keeps one connection per item. The lambda
// captures this, so each connection is cut in take before the list goes.
QMetaObject::Connection TQnComponentList::watch(QObject* component)
{
    if (!component)
        return {};
    return QObject::connect(component, &QObject::destroyed, [this, component] {
        componentDestroyed(component);
    });
}

int TQnComponentList::add(QObject* component)
{
    m_items.push_back(component);
    m_watches.push_back(watch(component));
    return count() - 1;
}

void TQnComponentList::insert(int index, QObject* component)
{
    // An index equal to count is allowed and appends: insert(3, c) on three items puts c last.
    if (index < 0 || index > count())
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
    m_items.insert(m_items.begin() + index, component);
    m_watches.insert(m_watches.begin() + index, watch(component));
}

// Callers pass an index that is already known to be valid: checked, found by indexOf, or the last
// one of a non-empty list. Disconnecting first means that deleting the component afterwards cannot
// re-enter componentDestroyed for this entry.
QObject* TQnComponentList::take(int index)
{
    QObject* component = m_items[index];
    QObject::disconnect(m_watches[index]);
    m_items.erase(m_items.begin() + index);
    m_watches.erase(m_watches.begin() + index);
    return component;
}

void TQnComponentList::deleteItem(int index)
{
    checkIndex(index);
    // indexOf after take tells whether another entry remains: a component held at 0 and 2 and
    // deleted at 2 is still found at 0, so it is not freed.
    QObject* component = take(index);
    // A component held twice is freed only when its last entry goes.
    if (m_ownsObjects && component && indexOf(component) < 0)
        delete component;
}

int TQnComponentList::remove(QObject* component)
{
    const int index = indexOf(component);
    if (index >= 0)
        deleteItem(index);
    return index;
}

QObject* TQnComponentList::extract(QObject* component)
{
    const int index = indexOf(component);
    if (index < 0)
        return nullptr;
    take(index);
    // The handler gets the index the component stood at, and the list no longer holds it.
    if (m_onExtract)
        m_onExtract(this, index);
    return component;
}

void TQnComponentList::componentDestroyed(QObject* component)
{
    // Every entry of the dead component leaves, each reported once.
    for (int index = indexOf(component); index >= 0; index = indexOf(component)) {
        take(index);
        if (m_onExtract)
            m_onExtract(this, index);
    }
}

void TQnComponentList::clear()
{
    // The entries each component has left, counted once: one held twice is
    // freed when its last entry goes, with no search of the list per entry.
    QHash<const QObject*, int> entries;
    entries.reserve(qsizetype(m_items.size()));
    for (const QObject* component : m_items)
        ++entries[component];
    while (!m_items.empty()) {
        // Items are taken from the end, so nothing shifts. For [a, b, a] the counts are a=2 and
        // b=1: a drops to 1 and stays, b drops to 0 and is freed, a drops to 0 and is freed.
        QObject* component = take(count() - 1);
        if (m_ownsObjects && component && --entries[component] == 0)
            delete component;
    }
}

void TQnComponentList::move(int from, int to)
{
    checkIndex(from);
    checkIndex(to);
    if (from == to)
        return;
    // The item is erased and then inserted into the shortened list, so to is its final index: [a,
    // b, c] with move(0, 2) gives [b, c, a]. The connection travels with the item and is not
    // remade.
    QObject* c = m_items[from];
    QMetaObject::Connection w = m_watches[from];
    m_items.erase(m_items.begin() + from);
    m_watches.erase(m_watches.begin() + from);
    m_items.insert(m_items.begin() + to, c);
    m_watches.insert(m_watches.begin() + to, w);
}

void TQnComponentList::exchange(int a, int b)
{
    checkIndex(a);
    checkIndex(b);
    // Swapping both vectors keeps each watch beside its item.
    std::swap(m_items[a], m_items[b]);
    std::swap(m_watches[a], m_watches[b]);
}
