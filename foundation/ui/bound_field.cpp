/*
 * Resolves the field behind a data-aware control and decides whether that control may edit it.
 */
#include "foundation/ui/bound_field.h"

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

TField* boundField(const TDataSource* source, const QString& fieldName)
{
    if (!source || !source->dataSet() || fieldName.isEmpty())
        return nullptr;
    return source->dataSet()->findField(fieldName);
}

bool boundFieldReadOnly(bool controlReadOnly, const TField* field)
{
    // The checks run in order, so the field is read only when non-null and its data set only when
    // present.
    return controlReadOnly || !field || field->readOnly() || !field->dataSet() || !field->dataSet()->active();
}
