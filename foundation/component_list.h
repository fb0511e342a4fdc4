#pragma once
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <vector>

class TQnComponentList;

// Called when an item leaves the list without being freed by it (extracted,
// or destroyed elsewhere), with the index it stood at.
using TQnListExtractEvent = std::function<void(TQnComponentList* sender, int position)>;

// A list of components that drops a component destroyed elsewhere and, when
// it owns its items, frees them when they are deleted or the list is freed.
class TQnComponentList
{
public:
    TQnComponentList() : TQnComponentList(true) {}
    explicit TQnComponentList(bool ownsObjects);
    ~TQnComponentList();
    TQnComponentList(const TQnComponentList&) = delete;
    TQnComponentList& operator=(const TQnComponentList&) = delete;

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    // Checked access; raises EListError out of range.
    QObject* items(int index) const;
    QObject* operator[](int index) const { return items(index); }
    template <class T> T* item(int index) const { return qobject_cast<T*>(items(index)); }
    QObject* first() const { return items(0); }
    QObject* last() const { return items(count() - 1); }
    int indexOf(const QObject* component) const;

    int add(QObject* component);
    void insert(int index, QObject* component);
    // Removes the item at index and frees it when the list owns its items.
    void deleteItem(int index);
    // The same for a component; returns its former index or -1.
    int remove(QObject* component);
    // Removes a component without freeing it and reports it to the handler.
    QObject* extract(QObject* component);
    // Deletes every item.
    void clear();
    void move(int from, int to);
    void exchange(int a, int b);

    bool ownsObjects() const { return m_ownsObjects; }
    void setOwnsObjects(bool on) { m_ownsObjects = on; }
    const TQnListExtractEvent& onExtract() const { return m_onExtract; }
    void setOnExtract(TQnListExtractEvent handler) { m_onExtract = std::move(handler); }

    std::vector<QObject*>::const_iterator begin() const { return m_items.begin(); }
    std::vector<QObject*>::const_iterator end() const { return m_items.end(); }

private:
    void checkIndex(int index) const;
    QMetaObject::Connection watch(QObject* component);
    void componentDestroyed(QObject* component);
    // Takes the item out of the list without freeing it.
    QObject* take(int index);

    std::vector<QObject*> m_items;
    std::vector<QMetaObject::Connection> m_watches;   // one per item
    bool m_ownsObjects = true;
    TQnListExtractEvent m_onExtract;
};
