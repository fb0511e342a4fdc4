/*
 * Manages a dataset's fields: m_fields owns each TField and m_fieldList holds the same pointers in
 * display order. When no fields were defined, bindFields builds default ones from the store's
 * field defs. Binding maps data fields to store columns and gives calculated and lookup fields
 * consecutive slots in m_calcValues. Reads go through fieldCanonical, which picks the edit buffer,
 * a context row or the current store row. Writes go through checkFieldWritable, a validate step
 * that can roll back, and fieldWritten. Calculated values are recomputed lazily per row and store
 * version, and ctxCalcValue keeps a separate cache for other rows.
 */
#include "platform/dataset/dataset_private.h"
#include <algorithm>
#include "platform/dataset/data_source.h"

using namespace dataset_internal;

// ---- fields ----

TField* TDataSet::field(int index) const
{
    // A negative index, or one past the last field, raises EListError with the index in the
    // message.
    if (index < 0 || index >= int(m_fieldList.size()))
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
    return m_fieldList[size_t(index)];
}

// Linear scan with a case-insensitive name match; the first match wins, and null means no such
// field.
TField* TDataSet::findField(const QString& name) const
{
    for (TField* f : m_fieldList)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField* TDataSet::fieldByName(const QString& name) const
{
    // Unlike findField, a missing name is reported through fail with the name in the message.
    TField* f = findField(name);
    if (!f)
        fail(QStringLiteral("Поле '%1' не найдено").arg(name));
    return f;
}

TField* TDataSet::fieldByNumber(int fieldNo) const
{
    // Matches the field's own fieldNo(), not its position in m_fieldList.
    for (TField* f : m_fieldList)
        if (f->fieldNo() == fieldNo)
            return f;
    return nullptr;
}

QStringList TDataSet::fieldNames() const
{
    QStringList out;
    for (TField* f : m_fieldList)
        out << f->fieldName();
    return out;
}

TField* TDataSet::createField(const QString& fieldDefName)
{
    checkInactive();
    const TFieldDef* def = m_fieldDefs.find(fieldDefName);
    if (!def)
        fail(QStringLiteral("Поле '%1' не найдено").arg(fieldDefName));
    TField* f = addField(def->name, def->dataType, def->size, TFieldKind::fkData);
    f->setPrecision(def->precision);
    f->setRequired(def->required);
    f->setReadOnly(def->readOnly);
    if (def->hidden)
        f->m_visible = false;
    return f;
}

TField* TDataSet::addField(const QString& name, TFieldType type, int size, TFieldKind kind)
{
    checkInactive();
    if (name.trimmed().isEmpty())
        fail(QStringLiteral("Не задано имя поля"));
    if (findField(name))
        fail(QStringLiteral("Поле '%1' уже существует").arg(name));
    // The first explicit field replaces any generated default fields, so the two kinds are never
    // mixed; clearFields also resets m_defaultFields.
    if (m_defaultFields)
        clearFields();
    // m_fields owns the object and m_fieldList keeps the order; the raw pointer stays valid when
    // the unique_ptr is moved into the vector.
    auto f = std::make_unique<TField>(this, name, type, size, kind);
    TField* raw = f.get();
    m_fields.push_back(std::move(f));
    m_fieldList.push_back(raw);
    return raw;
}

void TDataSet::removeField(TField* field)
{
    checkInactive();
    // The field is dropped from both vectors and destroyed with its unique_ptr, so callers must
    // not use the pointer afterwards. A pointer that is not in the lists changes nothing.
    m_fieldList.erase(std::remove(m_fieldList.begin(), m_fieldList.end(), field), m_fieldList.end());
    m_fields.erase(std::remove_if(m_fields.begin(), m_fields.end(),
                                  [field](const auto& p) { return p.get() == field; }),
                   m_fields.end());
}

void TDataSet::clearFields()
{
    checkInactive();
    m_fieldList.clear();
    m_fields.clear();
    m_defaultFields = false;
}

void TDataSet::createDefaultFields()
{
    // Creates one fkData field per store def, in store order. The m_defaultFields flag lets
    // unbindFields discard them on close and lets addField replace them.
    for (const TFieldDef& def : m_store->fieldDefs()) {
        auto f = std::make_unique<TField>(this, def.name, def.dataType, def.size, TFieldKind::fkData);
        f->setPrecision(def.precision);
        f->setRequired(def.required);
        f->setReadOnly(def.readOnly);
        if (def.hidden)
            f->m_visible = false;
        m_fieldList.push_back(f.get());
        m_fields.push_back(std::move(f));
    }
    m_defaultFields = true;
}

void TDataSet::bindFields()
{
    // Default fields are created only when there are no fields at all.
    if (m_fields.empty())
        createDefaultFields();
    // Non-data fields get slots 0..calc-1 in list order. For fields [A data, B calc, C lookup, D
    // data], B gets slot 0, C gets slot 1 and m_calcCount is 2.
    int calc = 0;
    for (TField* f : m_fieldList) {
        if (f->fieldKind() == TFieldKind::fkData) {
            const int col = m_store->columnOf(f->fieldName());
            if (col < 0)
                fail(QStringLiteral("Поле '%1' не найдено").arg(f->fieldName()));
            // The second argument tells whether the store column's type equals the field's type.
            f->setColumn(col, m_store->columnType(col) == f->dataType());
        } else {
            f->setColumn(calc++);
        }
    }
    m_calcCount = calc;
    // Sort keys, calculated values and both row caches are reset so that nothing computed under
    // the previous binding is reused.
    m_sortKeysCached = false;
    m_calcValues.assign(size_t(calc), QVariant());
    m_calcRow = kNoRow;
    m_ctxCacheRow = kNoRow;
}

void TDataSet::unbindFields()
{
    // Default fields are thrown away entirely. Explicit fields are kept and only detached with
    // column -1, so fieldCanonical returns an empty value for them until the next bind.
    if (m_defaultFields) {
        m_fieldList.clear();
        m_fields.clear();
        m_defaultFields = false;
    } else {
        for (TField* f : m_fieldList)
            f->setColumn(-1);
    }
    m_calcValues.clear();
    m_calcCount = 0;
    m_sortKeysCached = false;
    m_calcRow = kNoRow;
    m_ctxCacheRow = kNoRow;
}

QVariant TDataSet::fieldValues(const QString& names) const
{
    const QStringList list = splitFieldNames(names);
    // A single name returns its value directly; several names return a QVariantList in name order.
    // Any unknown name goes to fail.
    if (list.size() == 1)
        return fieldByName(list[0])->value();
    QVariantList out;
    for (const QString& n : list)
        out << fieldByName(n)->value();
    return out;
}

void TDataSet::fieldLayoutChanged()
{
    if (active())
        dataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::moveField(TField* field, int index)
{
    auto it = std::find(m_fieldList.begin(), m_fieldList.end(), field);
    // An unknown field is ignored.
    if (it == m_fieldList.end())
        return;
    m_fieldList.erase(it);
    // The index is clamped after removal. With 4 fields, moving to 10 clamps to 3, which is the
    // last place.
    index = std::clamp(index, 0, int(m_fieldList.size()));
    m_fieldList.insert(m_fieldList.begin() + index, field);
    fieldLayoutChanged();
}

bool TDataSet::readsBuffer() const
{
    // Decides whether field reads come from the edit buffer. Context mode never does; edit states
    // always do; inside OnCalcFields it depends on the state the calculation interrupted.
    if (m_useCtx)
        return false;
    if (isEditState(m_state))
        return true;
    return m_state == TDataSetState::dsCalcFields && isEditState(m_calcSavedState);
}

QVariant TDataSet::fieldCanonical(const TField* field) const
{
    // An unbound field, or a dataset without a store, yields an invalid QVariant.
    if (!m_store || field->column() < 0)
        return {};
    if (field->fieldKind() == TFieldKind::fkData) {
        if (readsBuffer())
            return size_t(field->column()) < m_buffer.size() ? m_buffer[size_t(field->column())].toVariant()
                                                             : QVariant();
        // The const_cast is needed because currentRow is not const; the context row replaces the
        // cursor while ctxCalcValue computes.
        const TRowId row = m_useCtx ? m_ctxRow : const_cast<TDataSet*>(this)->currentRow();
        if (row == kNoRow)
            return {};
        return m_store->canonicalValue(row, field->column());
    }
    auto* self = const_cast<TDataSet*>(this);
    // Calculated slots are refreshed only for the current row, and only when the cached row or
    // store version differs. In context mode, during a calculation or while editing, the slot
    // holds whatever was last computed or written.
    if (!m_useCtx && !m_inCalc && !readsBuffer()) {
        const TRowId row = self->currentRow();
        if (row == kNoRow)
            return {};
        if (m_calcRow != row || m_calcVersion != m_store->version())
            self->recalcCurrent();
    }
    return m_calcValues.at(size_t(field->column()));
}

bool TDataSet::storeRowOf(const TField* field, TRowId& row) const
{
    // Reports which store row the field reads. It returns false while reading the buffer, and true
    // even when that row is kNoRow.
    if (!m_store || field->column() < 0 || readsBuffer())
        return false;
    row = m_useCtx ? m_ctxRow : const_cast<TDataSet*>(this)->currentRow();
    return true;
}

QVariant TDataSet::fieldOldCanonical(const TField* field) const
{
    if (!m_store || field->column() < 0 || field->fieldKind() != TFieldKind::fkData)
        return {};
    // In dsEdit the old value comes from m_oldValues. An inserted record has none, and other
    // states return the current value. Calculated fields never have an old value.
    if (m_state == TDataSetState::dsEdit)
        return m_oldValues.value(field->column());
    if (m_state == TDataSetState::dsInsert)
        return {};
    return fieldCanonical(field);
}

void TDataSet::setFieldValue(TField* field, const QVariant& value)
{
    checkFieldWritable(field);
    // The value is converted to the field's type before it is wrapped as canonical and written.
    writeFieldValue(field, TCanonicalValue::of(field->convertValue(value)));
}

void TDataSet::checkFieldWritable(const TField* field) const
{
    checkActive();
    const bool calcField = field->fieldKind() != TFieldKind::fkData;
    // Data fields need an edit state. Calculated fields may also be written during OnCalcFields,
    // and read-only fields only then.
    const bool writable = isEditState(m_state) || (calcField && m_state == TDataSetState::dsCalcFields);
    if (!writable)
        fail(QStringLiteral("Набор данных не в режиме редактирования или вставки"));
    if (field->readOnly() && m_state != TDataSetState::dsCalcFields)
        fail(QStringLiteral("Поле '%1' не может быть изменено").arg(field->displayName()));
}

namespace {
// Puts value into slot and runs the field's OnValidate; a refusal puts the
// previous value back. value holds the previous one afterwards.
template <typename Slot, typename Value>
void validateInto(TField* field, Slot& slot, Value& value)
{
    using std::swap;
    swap(slot, value);
    if (!field->onValidate())
        return;
    try {
        // The handler sees the new value already in the slot, so it can read it through the field.
        field->onValidate()(field);
    } catch (...) {
        swap(slot, value);
        throw;
    }
}
} // namespace

void TDataSet::writeFieldValue(TField* field, TCanonicalValue value)
{
    const bool calcField = field->fieldKind() != TFieldKind::fkData;
    // Inside OnCalcFields a lookup field is written like a plain calculated field. Otherwise the
    // written value selects key values in the lookup dataset.
    if (field->isLookup() && m_state != TDataSetState::dsCalcFields) {
        // Writing a lookup field picks the key values of the record that shows it.
        const QVariant canonical = value.toVariant();
        const QStringList keys = splitFieldNames(field->keyFields());
        QVariant found;
        if (canonical.isValid() && field->lookupDataSet())
            found = field->lookupDataSet()->lookup(field->lookupResultField(), canonicalToExternal(canonical, field->dataType()),
                                                   field->lookupKeyFields());
        for (int i = 0; i < keys.size(); ++i) {
            // One key takes the found value directly; several keys take element i of the found
            // list. When nothing is found, or the value is null, toList is empty and every key is
            // set to null.
            const QVariant v = keys.size() == 1 ? found : found.toList().value(i);
            // Each key is set through setValue, so every key write runs its own validation, change
            // handler and event.
            fieldByName(keys[i])->setValue(v);
        }
        // The display value is cached in the slot without running OnValidate.
        m_calcValues.at(size_t(field->column())) = canonical;
        return;
    }
    if (calcField) {
        // Copied into a QVariant so it can be swapped with the QVariant slot.
        QVariant canonical = value.toVariant();
        validateInto(field, m_calcValues.at(size_t(field->column())), canonical);
    } else {
        validateInto(field, m_buffer[size_t(field->column())], value);
    }
    fieldWritten(field, calcField);
}

// A text into a data field without OnValidate goes into the buffer's own
// room for it (the record's texts are copied once more on post, never shared).
void TDataSet::writeFieldText(TField* field, const QString& text)
{
    // When canonicalTextInto returns false, the text takes the general conversion and write path
    // below instead.
    if (field->fieldKind() == TFieldKind::fkData && !field->onValidate()
        && canonicalTextInto(text, field->dataType(), field->size(), m_buffer[size_t(field->column())])) {
        fieldWritten(field, false);
        return;
    }
    writeFieldValue(field, canonicalOfText(text, field->dataType(), field->size(), field->displayName()));
}

void TDataSet::fieldWritten(TField* field, bool calcField)
{
    // Writes made by OnCalcFields neither mark the record modified nor fire handlers or events.
    if (m_state == TDataSetState::dsCalcFields)
        return;
    m_modified = true;
    if (field->onChange())
        field->onChange()(field);
    // Calculated fields are recomputed before the change event, so listeners see up-to-date
    // calculated values.
    if (!calcField && m_calcCount > 0)
        recalcCurrent();
    dataEvent(TDataEvent::deFieldChange, field);
}

// ---- calculated and lookup fields ----

void TDataSet::computeCalc()
{
    // All slots are cleared first, so a calculated field the handler does not set reads as null.
    m_calcValues.assign(size_t(m_calcCount), QVariant());
    for (TField* f : m_fieldList) {
        if (!f->isLookup())
            continue;
        const QStringList keys = splitFieldNames(f->keyFields());
        QVariantList values;
        // A lookup with no key fields, or with any null key, stays null. Lookups are filled before
        // OnCalcFields, so the handler can read them.
        bool anyNull = keys.isEmpty();
        for (const QString& k : keys) {
            const QVariant v = fieldCanonical(fieldByName(k));
            anyNull = anyNull || !v.isValid();
            values << v;
        }
        if (!anyNull)
            m_calcValues[size_t(f->column())] = f->convertValue(f->lookupValue(values));
    }
    if (m_onCalcFields) {
        // The handler runs in dsCalcFields, and the interrupted state is kept in m_calcSavedState
        // for readsBuffer. The saved trio makes nested calculations restore correctly, and Finally
        // restores them even if the handler throws.
        const TDataSetState saved = m_state;
        const TDataSetState savedCalc = m_calcSavedState;
        const bool savedIn = m_inCalc;
        m_calcSavedState = saved;
        m_state = TDataSetState::dsCalcFields;
        m_inCalc = true;
        Finally restore{[&] {
            m_state = saved;
            m_calcSavedState = savedCalc;
            m_inCalc = savedIn;
        }};
        m_onCalcFields(this);
    }
}

void TDataSet::recalcCurrent()
{
    if (m_calcCount == 0 || !m_store)
        return;
    // While editing, the edited row is recorded. Row and version let fieldCanonical skip
    // recomputing until either changes.
    const TRowId row = readsBuffer() ? m_editRow : currentRow();
    m_calcRow = row;
    m_calcVersion = m_store->version();
    computeCalc();
}

const QVariant& TDataSet::ctxCalcValue(TRowId row, int slot)
{
    // Computes the calculated values of any row without disturbing the current row's slots. The
    // current values are moved aside, computeCalc runs in context mode, and the result moves into
    // m_ctxCalcValues.
    if (m_ctxCacheRow != row || m_ctxVersion != m_store->version()) {
        const bool savedUse = m_useCtx;
        const TRowId savedRow = m_ctxRow;
        std::vector<QVariant> saved = std::move(m_calcValues);
        m_useCtx = true;
        m_ctxRow = row;
        // The cache row is cleared before computing, so a throwing calculation leaves no stale
        // cache. Only one row is cached, so alternating between rows recomputes each time.
        m_ctxCacheRow = kNoRow;
        Finally restore{[&] {
            m_ctxCalcValues = std::move(m_calcValues);
            m_calcValues = std::move(saved);
            m_useCtx = savedUse;
            m_ctxRow = savedRow;
        }};
        computeCalc();
        m_ctxCacheRow = row;
        m_ctxVersion = m_store->version();
    }
    return m_ctxCalcValues.at(size_t(slot));
}
