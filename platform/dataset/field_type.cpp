/*
 * Maps field types to their names and back, and sorts types into the groups that decide how values
 * are held and compared. The name table is indexed by the numeric value of TFieldType, so its
 * order must match the enum. Some types fall in more than one group: the memo types count as both
 * memo and blob. Boolean and several others belong to no numeric, string or date group.
 */
#include "platform/dataset/field_type.h"
#include <array>

namespace {
const std::array<const char*, kFieldTypeCount> kNames = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
    "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
    "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
    "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",
    "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
    "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd"};
}

QString FieldTypeToName(int type)
{
    // An out-of-range number such as 38 or -1 falls back to the first entry instead of reading
    // past the table.
    if (type < 0 || type >= kFieldTypeCount)
        return QString::fromLatin1(kNames[0]);
    return QString::fromLatin1(kNames[size_t(type)]);
}

QString FieldTypeToName(TFieldType type)
{
    return FieldTypeToName(int(type));
}

TFieldType NameToFieldType(const QString& name)
{
    // Exact, case-sensitive comparison: "ftstring" matches nothing and gives ftUnknown, the same
    // result as "ftUnknown" itself.
    for (int i = 0; i < kFieldTypeCount; ++i)
        if (name == QLatin1String(kNames[size_t(i)]))
            return TFieldType(i);
    return TFieldType::ftUnknown;
}

bool isIntegerType(TFieldType t)
{
    using enum TFieldType;
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

bool isFloatType(TFieldType t)
{
    using enum TFieldType;
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
}

bool isNumericType(TFieldType t)
{
    // Boolean is in neither group, so it is not numeric here.
    return isIntegerType(t) || isFloatType(t);
}

bool isDateTimeType(TFieldType t)
{
    using enum TFieldType;
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

bool isStringType(TFieldType t)
{
    using enum TFieldType;
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftGuid;
}

bool isMemoType(TFieldType t)
{
    using enum TFieldType;
    return t == ftMemo || t == ftFmtMemo || t == ftOraClob;
}

bool isBlobType(TFieldType t)
{
    using enum TFieldType;
    // Binary kinds and memo kinds both count, so a memo type is true here and in isMemoType.
    switch (t) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
        return true;
    default:
        return false;
    }
}
