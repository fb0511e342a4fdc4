/*
 * Dataset helpers: field lookup by name or display name, a numeric display format, copying
 * structure and records into an in-memory table, and testing the current record against its
 * filter. CopyRecords calls CopyFieldDefs first, so the target's fields carry the source's names
 * before they are paired. RecordPassesFilter copies the current record into a local one-row table
 * and lets that table's filter decide.
 */
#include "foundation/data_utils.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"

bool FieldExists(const TDataSet* dataSet, const QString& fieldName)
{
    if (!dataSet)
        return false;
    // Both sides are trimmed and upper-cased, so " id" matches "ID".
    const QString wanted = fieldName.trimmed().toUpper();
    for (const TField* f : dataSet->fields())
        if (f->fieldName().trimmed().toUpper() == wanted)
            return true;
    return false;
}

TField* FieldByDisplayName(const TDataSet* dataSet, const QString& displayName)
{
    if (!dataSet)
        return nullptr;
    for (TField* f : dataSet->fields())
        if (f->displayName() == displayName)
            return f;
    return nullptr;
}

void SetNumericDisplayFormat(TDataSet* dataSet, const QString& fieldName, int decimals)
{
    TField* f = dataSet->fieldByName(fieldName);
    if (!f->isNumeric())
        return;
    // Decimals 2 give ",#0.00"; zero or fewer give ",#0".
    QString format = QStringLiteral(",#0");
    if (decimals > 0)
        format += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    f->setDisplayFormat(format);
}

void CopyFieldDefs(const TDataSet* source, TMemTable* target)
{
    if (!target)
        return;
    // Without a source, the target keeps its own definitions and is only created again.
    if (source) {
        target->close();
        TFieldDefs defs;
        for (const TFieldDef& d : source->fieldDefs()) {
            TFieldDef copy;
            copy.name = d.name;
            copy.dataType = d.dataType;
            copy.size = d.size;
            copy.precision = d.precision;
            copy.required = d.required;
            defs.add(copy);
        }
        // The definitions are built aside and assigned in one step, after the target is closed.
        target->fieldDefs() = defs;
    }
    target->createDataSet();
}

namespace {

// Disables a data set's controls for a scope.
class ControlsOff
{
public:
    explicit ControlsOff(TDataSet* ds) : m_ds(ds) { m_ds->disableControls(); }
    ~ControlsOff() { m_ds->enableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    TDataSet* m_ds;
};

} // namespace

void CopyRecords(TDataSet* source, TMemTable* target, int maxCount)
{
    if (!source || !target)
        return;
    // Each guard re-enables its data set on every way out, including a throw, the target's first.
    ControlsOff sourceOff(source);
    ControlsOff targetOff(target);
    CopyFieldDefs(source, target);
    target->open();
    // Pairs by name once, not per record.
    std::vector<std::pair<TField*, TField*>> pairs;
    // Only data fields are paired, each one by the target field's name, once before the loop.
    for (TField* tf : target->fields())
        if (tf->fieldKind() == TFieldKind::fkData)
            pairs.emplace_back(tf, source->fieldByName(tf->fieldName()));
    int copied = 0;
    // A negative maxCount copies everything and 0 copies nothing. The source is left on the record
    // after the last one read.
    for (source->first(); !source->eof() && (maxCount < 0 || copied < maxCount); source->next()) {
        target->append();
        try {
            for (const auto& [tf, sf] : pairs) {
                // A null source value clears the target field rather than writing a value.
                if (sf->isNull())
                    tf->clear();
                else
                    tf->setValue(sf->value());
            }
            target->post();
        } catch (...) {
            // The half-filled record is cancelled before the error goes on; records already posted
            // stay.
            target->cancel();
            throw;
        }
        ++copied;
    }
}

bool RecordPassesFilter(TDataSet* dataSet)
{
    if (!dataSet)
        return false;
    TMemTable probe;
    for (const TField* f : dataSet->fields()) {
        TFieldDef def;
        def.name = f->fieldName();
        def.dataType = f->dataType();
        def.size = f->size();
        def.precision = f->precision();
        // Unlike in CopyFieldDefs, required is always false here, so the probe carries no required
        // constraint.
        def.required = false;
        probe.fieldDefs().add(def);
    }
    probe.createDataSet();
    probe.append();
    // Index i matches on both sides because the probe's fields were defined in the data set's
    // field order.
    for (int i = 0; i < probe.fieldCount(); ++i) {
        const TField* f = dataSet->fields()[size_t(i)];
        if (!f->isNull())
            probe.fields()[size_t(i)]->setValue(f->value());
    }
    probe.post();
    // Options are set before the filter text and flag. The probe is empty exactly when its single
    // record is filtered out.
    probe.setFilterOptions(dataSet->filterOptions());
    probe.setFilter(dataSet->filter());
    probe.setFiltered(dataSet->filtered());
    return !probe.isEmpty();
}
