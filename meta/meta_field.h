#pragma once
#include <QString>
#include "meta/meta_list.h"

// One field of a meta source. FieldName is the field alone (a field of the
// main table or the query) or a table alias, "." and the field.
class TQnMetaField
{
public:
    QString FieldName;
    QString Caption;    // blank: no label set
    QString Width;      // display width in characters; not a number means 30
    QString Order;      // line in the record dialog (same number, same line)
    QString Switch;     // the switch text (field_switch.h)
    QString Value;      // value for new records, set by extra links; not stored

    bool HasSwitch(const QString& keyword) const;
    QString GetSwitchValue(const QString& keyword) const;
    // FieldName with its first "." removed: the field's name in the opened
    // data sets (C.NAME gives CNAME).
    QString GetDataFieldName() const;
    // The trimmed text before the first "." (the whole name, trimmed, without one).
    QString GetTableAlias() const;
    // The text after the first "." (empty without one).
    QString GetFieldPart() const;
    // Width as a number, 30 when it is not one.
    int WidthValue() const;
};

// The field descriptions in display order; the list owns them.
class TQnMetaFields : public TQnMetaList<TQnMetaField>
{
public:
    // Appends a field; a blank caption is replaced by the field name.
    TQnMetaField* AddField(const QString& fieldName, const QString& caption, const QString& width,
                           const QString& order, const QString& switchText);
    // Appends a copy of all six members.
    TQnMetaField* AddCopy(const TQnMetaField& field);
    // Data-field names compared upper-cased and trimmed.
    bool ContainsDataField(const QString& name) const;
    // Raises "Не найдено поле: " and the name when none matches.
    TQnMetaField* FindByDataField(const QString& name) const;
    TQnMetaField* FindDataField(const QString& name) const;   // nullptr when absent
};
