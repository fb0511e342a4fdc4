/*
 * Parses a container's command lines into items and keeps the items in an owning list. parseLine
 * cuts the four "|"-separated fields in a fixed order, and the flags are then found by substring
 * search.
 */
#include "foundation/bill.h"
#include "platform/core/error.h"

// For example, text "F2 | Save |x" returns "F2" and leaves " Save |x" in text.
QString cutCommandField(QString& text, QChar separator)
{
    const int at = text.indexOf(separator);
    QString field;
    if (at < 0) {
        field = text.trimmed();
        text.clear();
    } else {
        field = text.left(at).trimmed();
        text.remove(0, at + 1);
    }
    return field;
}

void TQnBillItem::parseLine(const QString& value)
{
    line = value;
    QString rest = value;
    shortCut = cutCommandField(rest);
    caption = cutCommandField(rest);
    pictureName = cutCommandField(rest);
    flags = cutCommandField(rest);
    // The flag words are matched as case-sensitive substrings anywhere in the flags field.
    hidden = flags.contains(QLatin1String("HIDE"));
    checked = flags.contains(QLatin1String("CHECKED"));
    isDefault = flags.contains(QLatin1String("DEFAULT"));
}

TQnBillItem* TQnBill::add(std::unique_ptr<TQnBillItem> item)
{
    // The number is taken before the push, so the first item gets -1.
    item->number = count() - 1;
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

TQnBillItem* TQnBill::getItem(int index) const
{
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Индекс списка вне допустимых пределов (%1)").arg(index));
    return m_items[size_t(index)].get();
}

TQnBillItem* TQnBill::findByNumber(int number) const
{
    // The search runs from the back, so when several items share a number the last one added wins.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if ((*it)->number == number)
            return it->get();
    return nullptr;
}

void TQnBill::clear()
{
    m_items.clear();
}
