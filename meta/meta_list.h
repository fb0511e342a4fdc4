#pragma once
#include <memory>
#include <vector>
#include <QString>
#include "platform/core/error.h"

// An owning list of descriptions (fields, tables, relations) in order, with
// checked access: an index out of range raises EListError.
template <class T>
class TQnMetaList
{
public:
    TQnMetaList() = default;
    TQnMetaList(const TQnMetaList&) = delete;
    TQnMetaList& operator=(const TQnMetaList&) = delete;

    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    T* GetItem(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
        return m_items[size_t(index)].get();
    }
    T* operator[](int index) const { return GetItem(index); }
    T* Last() const { return GetItem(Count() - 1); }
    T* Append(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    // Frees every description and empties the list.
    void FreeAll() { m_items.clear(); }
    void Exchange(int a, int b)
    {
        GetItem(a);
        GetItem(b);
        std::swap(m_items[size_t(a)], m_items[size_t(b)]);
    }
    void Delete(int index)
    {
        GetItem(index);
        m_items.erase(m_items.begin() + index);
    }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<std::unique_ptr<T>> m_items;
};
