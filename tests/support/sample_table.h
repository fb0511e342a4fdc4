#pragma once
// A three-row memory table with every common field kind (integer key,
// Cyrillic text, float, date-time with milliseconds, blob) and nulls.
#include "foundation/date_utils.h"
#include "platform/dataset/mem_table.h"
#include <QByteArray>

namespace vesk::test {

inline void fillSample(TMemTable& t)
{
    using enum TFieldType;
    t.fieldDefs().add(QStringLiteral("ID"), ftInteger, 0, true);
    t.fieldDefs().add(QStringLiteral("Name"), ftString, 20);
    t.fieldDefs().add(QStringLiteral("Price"), ftFloat);
    t.fieldDefs().add(QStringLiteral("Stamp"), ftDateTime);
    t.fieldDefs().add(QStringLiteral("Data"), ftBlob);
    t.createDataSet();
    t.appendRecord({1, QStringLiteral("один"), 0.1 + 0.2, EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999),
                    QByteArray("\x00\x01\x02", 3)});
    t.appendRecord({2, QStringLiteral("два"), 1.0 / 3.0, QVariant(), QVariant()});
    t.appendRecord({3, QStringLiteral("три"), -5.5, EncodeDate(1899, 12, 30), QByteArray("z")});
}

} // namespace vesk::test
