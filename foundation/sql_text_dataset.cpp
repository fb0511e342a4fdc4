#include "foundation/sql_text_utils.h"

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"

// Kept apart from sql_text_utils.cpp so that users of the plain routines do
// not pull in the data set layer.
QString SubstituteFieldValues(const QString& text, TDataSet* dataSet, bool skipUnknown)
{
    return SubstituteFieldValues(
        text,
        [&](const QString& name, QString& value) {
            TField* field = dataSet ? dataSet->findField(name) : nullptr;
            if (!field) {
                if (skipUnknown || !dataSet)
                    return false;
                field = dataSet->fieldByName(name);   // raises the data set's error
            }
            value = field->asString();
            return true;
        },
        skipUnknown);
}
