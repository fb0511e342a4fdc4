/*
 * Splits a meta field's FieldName around its first dot into table alias, field part and dot-less
 * data-field name, and reads its switch text through field_switch.h. The owning list finds fields
 * by data-field name, upper-cased and trimmed, with the first match in list order winning.
 */
#include "meta/meta_field.h"
#include "meta/field_switch.h"
#include "platform/text/cp1251.h"

bool TQnMetaField::HasSwitch(const QString& keyword) const
{
    return ::HasSwitch(Switch, keyword);
}

QString TQnMetaField::GetSwitchValue(const QString& keyword) const
{
    return ::GetSwitchValue(Switch, keyword);
}

QString TQnMetaField::GetDataFieldName() const
{
    // Only the first dot goes, so "A.B.C" gives "AB.C".
    QString name = FieldName;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.remove(dot, 1);
    return name;
}

QString TQnMetaField::GetTableAlias() const
{
    const qsizetype dot = FieldName.indexOf(QLatin1Char('.'));
    return (dot >= 0 ? FieldName.left(dot) : FieldName).trimmed();
}

QString TQnMetaField::GetFieldPart() const
{
    const qsizetype dot = FieldName.indexOf(QLatin1Char('.'));
    return dot >= 0 ? FieldName.mid(dot + 1) : QString();
}

int TQnMetaField::WidthValue() const
{
    bool ok = false;
    // The text is trimmed first, so " 12 " gives 12. "0" gives 0 because it is a valid number,
    // while "abc" or an empty width gives 30.
    const int w = Width.trimmed().toInt(&ok);
    return ok ? w : 30;
}

TQnMetaField* TQnMetaFields::AddField(const QString& fieldName, const QString& caption,
                                      const QString& width, const QString& order,
                                      const QString& switchText)
{
    auto f = std::make_unique<TQnMetaField>();
    f->FieldName = fieldName;
    // Only an all-blank caption is replaced; any other caption is kept as given, untrimmed.
    f->Caption = caption.trimmed().isEmpty() ? fieldName : caption;
    f->Width = width;
    f->Order = order;
    f->Switch = switchText;
    return Append(std::move(f));
}

TQnMetaField* TQnMetaFields::AddCopy(const TQnMetaField& field)
{
    return Append(std::make_unique<TQnMetaField>(field));
}

TQnMetaField* TQnMetaFields::FindDataField(const QString& name) const
{
    // Both sides go through ansiUpperCase and trimming, so " c.name" finds a field stored as
    // "C.NAME" (data name CNAME) when asked for "cname".
    const QString wanted = ansiUpperCase(name.trimmed());
    for (const auto& f : *this)
        if (ansiUpperCase(f->GetDataFieldName().trimmed()) == wanted)
            return f.get();
    return nullptr;
}

bool TQnMetaFields::ContainsDataField(const QString& name) const
{
    return FindDataField(name) != nullptr;
}

TQnMetaField* TQnMetaFields::FindByDataField(const QString& name) const
{
    if (TQnMetaField* f = FindDataField(name))
        return f;
    throw EQnError(QStringLiteral("Не найдено поле: ") + name);
}
