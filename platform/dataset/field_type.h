#pragma once
#include <QString>
#include "platform/core/error.h"

// The 38 field types, numbered 0 to 37 in the order the stored files use.
enum class TFieldType : int {
    ftUnknown = 0, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
    ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo,
    ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar,
    ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob,
    ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd
};
inline constexpr int kFieldTypeCount = 38;

// "ftString" and back. A value outside 0..37 gives "ftUnknown"; an unknown
// name (compared case-sensitively) gives ftUnknown.
QString FieldTypeToName(TFieldType type);
QString FieldTypeToName(int type);
TFieldType NameToFieldType(const QString& name);

// How a type is held and compared.
bool isIntegerType(TFieldType type);   // smallint, integer, word, autoinc, largeint
bool isFloatType(TFieldType type);     // float, currency, BCD, FMTBcd
bool isNumericType(TFieldType type);   // integer or float types
bool isDateTimeType(TFieldType type);  // date, time, date-time, timestamp
bool isStringType(TFieldType type);    // string, fixed char, wide string, guid
bool isMemoType(TFieldType type);      // memo, formatted memo, Oracle clob
bool isBlobType(TFieldType type);      // binary kinds and memos (blob, graphic, memo, ...)

// Raised by data sets and fields: closed data set, wrong state, missing
// field, conversion of a value, record not found by a bookmark.
VESK_DECLARE_ERROR(EDataSetError, EQnError)
// A filter text that does not parse (the message names the place).
VESK_DECLARE_ERROR(EFilterError, EDataSetError)
