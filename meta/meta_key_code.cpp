/*
 * Connects the combo edits' key-code hook to meta sources. A data source is mapped to its meta
 * source, and the key code is written into the record field named by the FromField of the relation
 * of each matching meta field's table alias.
 */
#include "meta/meta_key_code.h"
#include "foundation/key_code_hook.h"
#include "meta/meta_source.h"
#include "platform/text/cp1251.h"

namespace {

// The source itself when it is a meta source. Otherwise its parent, but only when that parent's
// edit source is this very source; anything else gives nullptr.
TQnMetaSource* metaSourceOf(TDataSource* source)
{
    if (!source)
        return nullptr;
    if (auto* meta = qobject_cast<TQnMetaSource*>(source))
        return meta;
    auto* owner = qobject_cast<TQnMetaSource*>(source->parent());
    return owner && owner->EditSource() == source ? owner : nullptr;
}

} // namespace

void ApplyMetaKeyCode(TDataSource* source, const QString& dataField, const QString& keyCode)
{
    TQnMetaSource* meta = metaSourceOf(source);
    if (!meta)
        return;
    const QString wanted = ansiUpperCase(dataField.trimmed());
    for (const auto& field : meta->Fields()) {
        if (ansiUpperCase(field->GetDataFieldName().trimmed()) != wanted)
            continue;
        const TQnMetaTableRelation* relation = meta->Relations().FindByAlias(field->GetTableAlias());
        TDataSet* ds = source->dataSet();
        if (!ds)
            continue;
        // The record is put into edit through the data source before each field is written.
        source->edit();
        ds->fieldByName(relation->FromField)->setAsString(keyCode);
    }
}

void InstallMetaKeyCodeApplier()
{
    SetDefaultApplyKeyCode(&ApplyMetaKeyCode);
}
