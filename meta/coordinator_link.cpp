/*
 * Gives a link its captions and its one-line text for the editors and the debug report, and keeps
 * the ordered list that owns the links. The list holds each link through a unique_ptr in a vector,
 * so a pointer returned by Add or GetItem keeps pointing at the same link across later Adds and
 * Exchanges, until Remove or Clear frees it.
 */
#include "meta/coordinator_link.h"
#include <algorithm>
#include "platform/core/error.h"

QString TQnFilterStruct::GetRelationCaption() const
{
    return TYPE_RELATION == kFilterLink ? QStringLiteral("Фильтр") : QStringLiteral("Макроподстановка");
}

QString TQnFilterStruct::GetValueKindCaption() const
{
    switch (TYPE_VALUE) {
    case kValueVariable:
        return QStringLiteral("Переменная");
    case kValueSource:
        return QStringLiteral("Источник");
    default:
        return QStringLiteral("Выражение");
    }
}

QString TQnFilterStruct::GetActiveCaption() const
{
    return ACTIVE ? QStringLiteral("Да") : QStringLiteral("Нет");
}

// value is built first, as a bracketed variable name or as master.field; an expression leaves it
// empty, and each relation handles that case below.
QString TQnFilterStruct::GetExpressionText() const
{
    QString value;
    if (TYPE_VALUE == kValueVariable)
        value = QLatin1Char('[') + MASTER_FIELD + QLatin1Char(']');
    else if (TYPE_VALUE == kValueSource)
        value = MASTER_SOURCE + QLatin1Char('.') + MASTER_FIELD;
    if (TYPE_RELATION == kFilterLink) {
        // A filter link with an expression shows only the expression. A source link on Orders.ID
        // with master Clients.ID shows "Orders.ID = Clients.ID".
        if (TYPE_VALUE == kValueExpression)
            return VALUE;
        return SOURCE_NAME + QLatin1Char('.') + FIELD_NAME + QLatin1Char(' ') + SIGN + QLatin1Char(' ') + value;
    }
    // A macro link named Year on variable Y shows "[Year] = [Y]".
    if (TYPE_RELATION == kMacroLink) {
        if (TYPE_VALUE == kValueExpression)
            value = VALUE;
        return QLatin1Char('[') + NAME + QStringLiteral("] = ") + value;
    }
    // Any other TYPE_RELATION gives an empty line.
    return QString();
}

void CopyLink(const TQnFilterStruct& source, TQnFilterStruct& target)
{
    target = source;
}

TQnFilterStruct* TQnFilterList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
    return m_items[size_t(index)].get();
}

TQnFilterStruct* TQnFilterList::Add(std::unique_ptr<TQnFilterStruct> link)
{
    m_items.push_back(std::move(link));
    return m_items.back().get();
}

int TQnFilterList::IndexOf(const TQnFilterStruct* link) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)].get() == link)
            return i;
    return -1;
}

bool TQnFilterList::Remove(TQnFilterStruct* link)
{
    const int i = IndexOf(link);
    if (i < 0)
        return false;
    // Erasing the unique_ptr frees the link, so any pointer the caller still holds to it is no
    // longer valid.
    m_items.erase(m_items.begin() + i);
    return true;
}

void TQnFilterList::Exchange(int a, int b)
{
    // These two GetItem calls only check the indices, so an index out of range raises EListError
    // before anything is swapped.
    GetItem(a);
    GetItem(b);
    std::swap(m_items[size_t(a)], m_items[size_t(b)]);
}

int TQnFilterList::NextFreeID() const
{
    // Starting at -1 makes an empty list give 0. IDs 0, 4 and 2 give 5.
    int top = -1;
    for (const auto& link : m_items)
        top = std::max(top, link->ID);
    return top + 1;
}
