#include "platform/dataset/dataset.h"
#include <algorithm>
#include "platform/dataset/data_source.h"
#include "platform/dataset/filter_expression.h"

namespace {

constexpr int kCalcIdBase = 1 << 20;

bool isEditState(TDataSetState s)
{
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

// Raises the state back when a scope ends (calculations).
template <typename F>
struct Finally
{
    F f;
    ~Finally() { f(); }
};
template <typename F> Finally(F) -> Finally<F>;

} // namespace

// A row of the store as the filter evaluator reads it.
struct TDataSet::RowReader : TFilterExpression::Record
{
    TDataSet* ds = nullptr;
    const TRecordStore* st = nullptr;
    TRowId row = kNoRow;

    const QVariant& calc(int id) const { return ds->ctxCalcValue(row, id - kCalcIdBase); }
    bool isNull(int id) const override
    {
        return id >= kCalcIdBase ? !calc(id).isValid() : st->isNull(row, id);
    }
    qint64 intValue(int id) const override
    {
        return id >= kCalcIdBase ? calc(id).toLongLong() : st->intValue(row, id);
    }
    double floatValue(int id) const override
    {
        return id >= kCalcIdBase ? calc(id).toDouble() : st->floatValue(row, id);
    }
    QStringView stringValue(int id) const override
    {
        if (id < kCalcIdBase)
            return st->stringValue(row, id);
        const QVariant& v = calc(id);
        if (v.typeId() == QMetaType::QString)
            return *static_cast<const QString*>(v.constData());
        return {};
    }
    QVariant value(int id) const override
    {
        return id >= kCalcIdBase ? calc(id) : st->canonicalValue(row, id);
    }
};

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet()
{
    if (m_masterConnection)
        QObject::disconnect(m_masterConnection);
    m_afterClose = nullptr;
    m_beforeClose = nullptr;
    m_state = TDataSetState::dsInactive;
    detachStore();
    const auto sources = m_dataSources;
    for (TDataSource* ds : sources)
        ds->dataSetDestroyed();
    m_dataSources.clear();
    m_fieldList.clear();
    m_fields.clear();
}

// ---- messages ----

void TDataSet::fail(const QString& message) const
{
    if (objectName().isEmpty())
        throw EDataSetError(message);
    throw EDataSetError(objectName() + QStringLiteral(": ") + message);
}

void TDataSet::checkActive() const
{
    if (!active())
        fail(QStringLiteral("Невозможно выполнить операцию на закрытом наборе данных"));
}

void TDataSet::checkInactive() const
{
    if (active())
        fail(QStringLiteral("Невозможно выполнить операцию на открытом наборе данных"));
}

QString dataSetStateName(TDataSetState state)
{
    switch (state) {
    case TDataSetState::dsInactive: return QStringLiteral("dsInactive");
    case TDataSetState::dsBrowse: return QStringLiteral("dsBrowse");
    case TDataSetState::dsEdit: return QStringLiteral("dsEdit");
    case TDataSetState::dsInsert: return QStringLiteral("dsInsert");
    case TDataSetState::dsSetKey: return QStringLiteral("dsSetKey");
    case TDataSetState::dsCalcFields: return QStringLiteral("dsCalcFields");
    case TDataSetState::dsFilter: return QStringLiteral("dsFilter");
    case TDataSetState::dsOpening: return QStringLiteral("dsOpening");
    }
    return {};
}

// ---- open and close ----

TRecordStore& TDataSet::newStore()
{
    setStore(std::make_shared<TRecordStore>(m_fieldDefs));
    return *m_store;
}

void TDataSet::setStore(std::shared_ptr<TRecordStore> store)
{
    if (m_store == store)
        return;
    if (m_store)
        m_store->detach(this);
    m_store = std::move(store);
    m_sortKeysCached = false;
    if (m_store && m_state != TDataSetState::dsInactive && m_state != TDataSetState::dsOpening) {
        m_store->attach(this);
        bindFields();
    }
    m_viewDirty = true;
    m_ctxCacheRow = kNoRow;
    m_calcRow = kNoRow;
}

void TDataSet::detachStore()
{
    if (m_store)
        m_store->detach(this);
    m_store.reset();
    m_sortKeysCached = false;
    m_view.clear();
    m_view.shrink_to_fit();
    m_viewDirty = true;
    m_pos = -1;
    m_posRow = kNoRow;
}

void TDataSet::updateFieldDefs()
{
    if (active())
        return;
    doInitFieldDefs();
}

void TDataSet::open()
{
    if (active())
        return;
    if (m_beforeOpen)
        m_beforeOpen(this);
    m_state = TDataSetState::dsOpening;
    try {
        if (m_fieldDefs.isEmpty())
            doInitFieldDefs();
        doOpen();
        if (!m_store)
            fail(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
        if (m_fieldDefs.isEmpty())
            m_fieldDefs = m_store->fieldDefs();
        m_store->attach(this);
        bindFields();
        m_filterExpr.reset();
        if (m_filtered && !m_filterText.trimmed().isEmpty())
            m_filterExpr = compileFilter(m_filterText, m_filterOptions);
        currentSortKeys();   // checks the index fields
        m_state = TDataSetState::dsBrowse;
        m_viewDirty = true;
        m_pos = -1;
        m_posRow = kNoRow;
        ensureView();
        setPosition(viewSize() > 0 ? 0 : -1);
        m_bof = true;
        m_eof = viewSize() == 0;
    } catch (...) {
        m_state = TDataSetState::dsInactive;
        detachStore();
        unbindFields();
        try { doClose(); } catch (...) {}
        throw;
    }
    if (m_masterSource && !m_masterConnection)
        connectMaster();
    dataEvent(TDataEvent::deUpdateState);
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
    if (m_afterOpen)
        m_afterOpen(this);
}

void TDataSet::close()
{
    if (!active())
        return;
    if (m_beforeClose)
        m_beforeClose(this);
    if (isEditState(m_state)) {
        m_buffer.clear();
        m_oldValues.clear();
        m_modified = false;
    }
    m_state = TDataSetState::dsInactive;
    try {
        doClose();
    } catch (...) {
        detachStore();
        unbindFields();
        throw;
    }
    detachStore();
    unbindFields();
    m_bof = m_eof = true;
    dataEvent(TDataEvent::deUpdateState);
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
    if (m_afterClose)
        m_afterClose(this);
}

void TDataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    doRefresh();
    m_viewDirty = true;
    m_calcRow = kNoRow;
    m_ctxCacheRow = kNoRow;
    ensureView();
    if (m_pos < 0 && viewSize() > 0)
        setPosition(0);
    m_bof = m_pos <= 0;
    m_eof = viewSize() == 0;
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
    if (m_afterRefresh)
        m_afterRefresh(this);
}

// ---- fields ----

TField* TDataSet::field(int index) const
{
    if (index < 0 || index >= int(m_fieldList.size()))
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
    return m_fieldList[size_t(index)];
}

TField* TDataSet::findField(const QString& name) const
{
    for (TField* f : m_fieldList)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField* TDataSet::fieldByName(const QString& name) const
{
    TField* f = findField(name);
    if (!f)
        fail(QStringLiteral("Поле '%1' не найдено").arg(name));
    return f;
}

TField* TDataSet::fieldByNumber(int fieldNo) const
{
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
    if (m_defaultFields)
        clearFields();
    auto f = std::make_unique<TField>(this, name, type, size, kind);
    TField* raw = f.get();
    m_fields.push_back(std::move(f));
    m_fieldList.push_back(raw);
    return raw;
}

void TDataSet::removeField(TField* field)
{
    checkInactive();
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
    if (m_fields.empty())
        createDefaultFields();
    int calc = 0;
    for (TField* f : m_fieldList) {
        if (f->fieldKind() == TFieldKind::fkData) {
            const int col = m_store->columnOf(f->fieldName());
            if (col < 0)
                fail(QStringLiteral("Поле '%1' не найдено").arg(f->fieldName()));
            f->setColumn(col, m_store->columnType(col) == f->dataType());
        } else {
            f->setColumn(calc++);
        }
    }
    m_calcCount = calc;
    m_sortKeysCached = false;
    m_calcValues.assign(size_t(calc), QVariant());
    m_calcRow = kNoRow;
    m_ctxCacheRow = kNoRow;
}

void TDataSet::unbindFields()
{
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
    if (it == m_fieldList.end())
        return;
    m_fieldList.erase(it);
    index = std::clamp(index, 0, int(m_fieldList.size()));
    m_fieldList.insert(m_fieldList.begin() + index, field);
    fieldLayoutChanged();
}

bool TDataSet::readsBuffer() const
{
    if (m_useCtx)
        return false;
    if (isEditState(m_state))
        return true;
    return m_state == TDataSetState::dsCalcFields && isEditState(m_calcSavedState);
}

QVariant TDataSet::fieldCanonical(const TField* field) const
{
    if (!m_store || field->column() < 0)
        return {};
    if (field->fieldKind() == TFieldKind::fkData) {
        if (readsBuffer())
            return m_buffer.value(field->column());
        const TRowId row = m_useCtx ? m_ctxRow : const_cast<TDataSet*>(this)->currentRow();
        if (row == kNoRow)
            return {};
        return m_store->canonicalValue(row, field->column());
    }
    auto* self = const_cast<TDataSet*>(this);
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
    if (!m_store || field->column() < 0 || readsBuffer())
        return false;
    row = m_useCtx ? m_ctxRow : const_cast<TDataSet*>(this)->currentRow();
    return true;
}

QVariant TDataSet::fieldOldCanonical(const TField* field) const
{
    if (!m_store || field->column() < 0 || field->fieldKind() != TFieldKind::fkData)
        return {};
    if (m_state == TDataSetState::dsEdit)
        return m_oldValues.value(field->column());
    if (m_state == TDataSetState::dsInsert)
        return {};
    return fieldCanonical(field);
}

void TDataSet::setFieldValue(TField* field, const QVariant& value)
{
    checkFieldWritable(field);
    writeFieldCanonical(field, field->convertValue(value));
}

void TDataSet::checkFieldWritable(const TField* field) const
{
    checkActive();
    const bool calcField = field->fieldKind() != TFieldKind::fkData;
    const bool writable = isEditState(m_state) || (calcField && m_state == TDataSetState::dsCalcFields);
    if (!writable)
        fail(QStringLiteral("Набор данных не в режиме редактирования или вставки"));
    if (field->readOnly() && m_state != TDataSetState::dsCalcFields)
        fail(QStringLiteral("Поле '%1' не может быть изменено").arg(field->fieldName()));
}

void TDataSet::writeFieldCanonical(TField* field, QVariant canonical)
{
    const bool calcField = field->fieldKind() != TFieldKind::fkData;
    if (field->isLookup() && m_state != TDataSetState::dsCalcFields) {
        // Writing a lookup field picks the key values of the record that shows it.
        const QStringList keys = splitFieldNames(field->keyFields());
        QVariant found;
        if (canonical.isValid() && field->lookupDataSet())
            found = field->lookupDataSet()->lookup(field->lookupResultField(), canonicalToExternal(canonical, field->dataType()),
                                                   field->lookupKeyFields());
        for (int i = 0; i < keys.size(); ++i) {
            const QVariant v = keys.size() == 1 ? found : found.toList().value(i);
            fieldByName(keys[i])->setValue(v);
        }
        m_calcValues.at(size_t(field->column())) = canonical;
        return;
    }
    QVariant* slot = nullptr;
    if (calcField)
        slot = &m_calcValues.at(size_t(field->column()));
    else
        slot = &m_buffer[field->column()];
    if (!field->onValidate()) {
        *slot = std::move(canonical);
    } else {
        QVariant previous = std::move(*slot);
        *slot = std::move(canonical);
        try {
            field->onValidate()(field);
        } catch (...) {
            *slot = std::move(previous);
            throw;
        }
    }
    if (m_state == TDataSetState::dsCalcFields)
        return;
    m_modified = true;
    if (field->onChange())
        field->onChange()(field);
    if (!calcField && m_calcCount > 0)
        recalcCurrent();
    dataEvent(TDataEvent::deFieldChange, field);
}

// ---- calculated and lookup fields ----

void TDataSet::computeCalc()
{
    m_calcValues.assign(size_t(m_calcCount), QVariant());
    for (TField* f : m_fieldList) {
        if (!f->isLookup())
            continue;
        const QStringList keys = splitFieldNames(f->keyFields());
        QVariantList values;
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
    const TRowId row = readsBuffer() ? m_editRow : currentRow();
    m_calcRow = row;
    m_calcVersion = m_store->version();
    computeCalc();
}

const QVariant& TDataSet::ctxCalcValue(TRowId row, int slot)
{
    if (m_ctxCacheRow != row || m_ctxVersion != m_store->version()) {
        const bool savedUse = m_useCtx;
        const TRowId savedRow = m_ctxRow;
        std::vector<QVariant> saved = std::move(m_calcValues);
        m_useCtx = true;
        m_ctxRow = row;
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

// ---- the view ----

bool TDataSet::viewIsIdentity() const
{
    return !(m_filterExpr && !m_filterExpr->isEmpty()) && indexFields().isEmpty() && !masterActive();
}

const std::vector<TRowId>& TDataSet::viewRows() const
{
    const_cast<TDataSet*>(this)->ensureView();
    if (m_identity && m_store)
        return m_store->order();
    return m_view;
}

int TDataSet::viewSize() const
{
    return int(viewRows().size());
}

void TDataSet::ensureView()
{
    if (!m_store)
        return;
    if (m_viewDirty || m_viewVersion != m_store->version() || m_viewStore != m_store.get())
        rebuildView();
}

void TDataSet::rebuildView()
{
    if (!m_store)
        return;
    if (m_morePending && !viewIsIdentity())
        fetchAll();
    const bool sameStore = m_viewStore == m_store.get() && m_viewGeneration == m_store->generation();
    const TRowId keep = sameStore ? m_posRow : kNoRow;
    const int oldPos = m_pos;
    m_identity = viewIsIdentity();
    m_view.clear();
    if (!m_identity) {
        const auto& order = m_store->order();
        const bool filter = m_filterExpr && !m_filterExpr->isEmpty();
        const bool master = masterActive();
        if (master)
            prepareMasterValues();
        if (!filter && !master) {
            m_view = order;
        } else {
            RowReader rec;
            rec.ds = this;
            rec.st = m_store.get();
            m_view.reserve(order.size());
            for (TRowId r : order) {
                if (master && !rowPassesMaster(r))
                    continue;
                rec.row = r;
                if (filter && !m_filterExpr->evaluate(rec))
                    continue;
                m_view.push_back(r);
            }
        }
        const auto keys = currentSortKeys();
        if (!keys.empty())
            m_store->sortRows(m_view, keys);
    } else {
        m_view.shrink_to_fit();
    }
    m_viewDirty = false;
    m_viewVersion = m_store->version();
    m_viewStore = m_store.get();
    m_viewGeneration = m_store->generation();
    const auto& rows = m_identity ? m_store->order() : m_view;
    int pos = -1;
    if (keep != kNoRow) {
        if (oldPos >= 0 && oldPos < int(rows.size()) && rows[size_t(oldPos)] == keep)
            pos = oldPos;
        else {
            auto it = std::find(rows.begin(), rows.end(), keep);
            if (it != rows.end())
                pos = int(it - rows.begin());
        }
    }
    if (pos < 0 && !rows.empty())
        pos = std::clamp(oldPos, 0, int(rows.size()) - 1);
    m_pos = rows.empty() ? -1 : pos;
    m_posRow = m_pos >= 0 ? rows[size_t(m_pos)] : kNoRow;
}

void TDataSet::fetchAll()
{
    while (m_morePending) {
        m_morePending = doFetchMore(100000);
    }
}

bool TDataSet::fetchMoreRows()
{
    if (!m_morePending)
        return false;
    const int before = m_store ? m_store->rowCount() : 0;
    m_morePending = doFetchMore(1000);
    ensureView();
    return m_store && m_store->rowCount() > before;
}

void TDataSet::setPosition(int pos)
{
    const auto& rows = viewRows();
    if (rows.empty()) {
        m_pos = -1;
        m_posRow = kNoRow;
        return;
    }
    m_pos = std::clamp(pos, 0, int(rows.size()) - 1);
    m_posRow = rows[size_t(m_pos)];
}

TRowId TDataSet::currentRow()
{
    ensureView();
    return m_pos >= 0 ? m_posRow : kNoRow;
}

int TDataSet::currentViewRow() const
{
    const_cast<TDataSet*>(this)->ensureView();
    return m_pos;
}

TRowId TDataSet::rowAt(int viewRow) const
{
    auto* self = const_cast<TDataSet*>(this);
    self->ensureView();
    while (viewRow >= viewSize() && self->m_morePending)
        if (!self->fetchMoreRows())
            break;
    const auto& rows = viewRows();
    if (viewRow < 0 || viewRow >= int(rows.size()))
        return kNoRow;
    return rows[size_t(viewRow)];
}

QVariant TDataSet::canonicalAt(int viewRow, const TField* field)
{
    const TRowId row = rowAt(viewRow);
    if (row == kNoRow || field->column() < 0)
        return {};
    // The current row shows its edit buffer; a record being inserted is not a row yet.
    if (row == m_posRow && viewRow == m_pos && !m_useCtx && m_state != TDataSetState::dsInsert)
        return fieldCanonical(field);
    if (field->fieldKind() == TFieldKind::fkData)
        return m_store->canonicalValue(row, field->column());
    return ctxCalcValue(row, field->column());
}

QVariant TDataSet::valueAt(int viewRow, const TField* field)
{
    return canonicalToExternal(canonicalAt(viewRow, field), field->dataType());
}

QString TDataSet::displayTextAt(int viewRow, const TField* field)
{
    return field->formatValue(canonicalAt(viewRow, field));
}

// ---- moving ----

bool TDataSet::isEmpty() const
{
    if (!m_store)
        return true;
    if (viewSize() > 0)
        return false;
    return !const_cast<TDataSet*>(this)->fetchMoreRows();
}

int TDataSet::recordCount() const
{
    if (!m_store)
        return 0;
    auto* self = const_cast<TDataSet*>(this);
    if (self->m_morePending) {
        self->fetchAll();
        self->ensureView();
    }
    return viewSize();
}

int TDataSet::recNo() const
{
    if (!active() || m_state == TDataSetState::dsInsert)
        return m_state == TDataSetState::dsInsert ? m_pos + 1 : 0;
    return currentViewRow() + 1;
}

void TDataSet::moveTo(int pos, bool setBof, bool setEof)
{
    if (m_beforeScroll)
        m_beforeScroll(this);
    setPosition(pos);
    m_bof = setBof;
    m_eof = setEof;
    afterMove();
}

void TDataSet::afterMove()
{
    m_calcRow = kNoRow;
    if (m_calcCount > 0)
        recalcCurrent();
    dataEvent(TDataEvent::deDataSetScroll);
    if (m_afterScroll)
        m_afterScroll(this);
}

void TDataSet::first()
{
    checkActive();
    checkBrowseMode();
    moveTo(0, true, viewSize() == 0);
}

void TDataSet::last()
{
    checkActive();
    checkBrowseMode();
    fetchAll();
    moveTo(viewSize() - 1, viewSize() == 0, true);
}

void TDataSet::next()
{
    checkActive();
    checkBrowseMode();
    ensureView();
    if (m_pos + 1 >= viewSize() && m_morePending)
        fetchMoreRows();
    if (m_pos + 1 < viewSize())
        moveTo(m_pos + 1, false, false);
    else
        m_eof = true;
}

void TDataSet::prior()
{
    checkActive();
    checkBrowseMode();
    ensureView();
    if (m_pos > 0)
        moveTo(m_pos - 1, false, false);
    else
        m_bof = true;
}

int TDataSet::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    ensureView();
    if (distance == 0)
        return 0;
    int target = m_pos + distance;
    while (target >= viewSize() && m_morePending)
        if (!fetchMoreRows())
            break;
    const int size = viewSize();
    if (size == 0) {
        m_bof = m_eof = true;
        return 0;
    }
    const bool hitEnd = target >= size, hitStart = target < 0;
    target = std::clamp(target, 0, size - 1);
    const int moved = target - m_pos;
    if (moved != 0)
        moveTo(target, hitStart, hitEnd);
    else {
        m_bof = hitStart;
        m_eof = hitEnd;
    }
    return moved;
}

void TDataSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    ensureView();
    const int target = std::clamp(recNo - 1, 0, std::max(0, viewSize() - 1));
    if (target != m_pos)
        moveTo(target, false, false);
}

// ---- bookmarks ----

TBookmark TDataSet::bookmark() const
{
    if (!m_store)
        return kNoBookmark;
    const TRowId row = const_cast<TDataSet*>(this)->currentRow();
    if (row == kNoRow)
        return kNoBookmark;
    return (TBookmark(m_store->generation()) << 32) | TBookmark(row);
}

bool TDataSet::bookmarkValid(TBookmark bm) const
{
    if (bm < 0 || !m_store || quint32(quint64(bm) >> 32) != m_store->generation())
        return false;
    const TRowId row = TRowId(bm & 0xFFFFFFFF);
    if (!m_store->isLive(row))
        return false;
    const auto& rows = viewRows();
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

void TDataSet::gotoBookmark(TBookmark bm)
{
    checkActive();
    checkBrowseMode();
    if (!bookmarkValid(bm))
        fail(QStringLiteral("Запись не найдена"));
    const TRowId row = TRowId(bm & 0xFFFFFFFF);
    const auto& rows = viewRows();
    const int pos = int(std::find(rows.begin(), rows.end(), row) - rows.begin());
    moveTo(pos, false, false);
}

int TDataSet::compareBookmarks(TBookmark a, TBookmark b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- editing ----

bool TDataSet::canModify() const
{
    return !m_readOnly && doCanModify();
}

void TDataSet::checkCanModify() const
{
    if (!canModify())
        fail(QStringLiteral("Невозможно изменить набор данных только для чтения"));
}

void TDataSet::checkBrowseMode()
{
    checkActive();
    if (isEditState(m_state)) {
        dataEvent(TDataEvent::deUpdateRecord);
        if (m_modified)
            post();
        else
            cancel();
    }
}

void TDataSet::edit()
{
    checkActive();
    if (isEditState(m_state))
        return;
    if (isEmpty()) {
        insert();
        return;
    }
    checkCanModify();
    if (m_beforeEdit)
        m_beforeEdit(this);
    const TRowId row = currentRow();
    m_editRow = row;
    m_buffer = rowValues(row);
    m_oldValues = m_buffer;
    m_modified = false;
    setState(TDataSetState::dsEdit);
    recalcCurrent();
    if (m_afterEdit)
        m_afterEdit(this);
}

void TDataSet::beginInsert(bool appending)
{
    checkActive();
    checkBrowseMode();
    checkCanModify();
    if (m_beforeInsert)
        m_beforeInsert(this);
    if (appending && m_beforeScroll)
        m_beforeScroll(this);
    m_appending = appending;
    m_insertBefore = appending ? kNoRow : currentRow();
    m_editRow = kNoRow;
    m_buffer.clear();
    m_buffer.resize(m_store->columnCount());
    m_oldValues.clear();
    m_modified = false;
    setState(TDataSetState::dsInsert);
    // A detail record takes the master's values.
    if (masterActive()) {
        prepareMasterValues();
        for (size_t i = 0; i < m_masterCols.size(); ++i)
            m_buffer[m_masterCols[i]] = m_masterValues[i];
    }
    if (m_onNewRecord)
        m_onNewRecord(this);
    m_modified = false;
    recalcCurrent();
    if (appending && m_afterScroll)
        m_afterScroll(this);
    if (m_afterInsert)
        m_afterInsert(this);
}

void TDataSet::append()
{
    beginInsert(true);
}

void TDataSet::insert()
{
    beginInsert(false);
}

TRowValues TDataSet::rowValues(TRowId row) const
{
    TRowValues out;
    const int n = m_store->columnCount();
    out.reserve(n);
    for (int c = 0; c < n; ++c)
        out << (row == kNoRow ? QVariant() : m_store->canonicalValue(row, c));
    return out;
}

void TDataSet::post()
{
    checkActive();
    if (!isEditState(m_state))
        return;
    dataEvent(TDataEvent::deUpdateRecord);
    if (m_beforePost)
        m_beforePost(this);
    for (TField* f : m_fieldList) {
        if (f->fieldKind() != TFieldKind::fkData || !f->required() || f->dataType() == TFieldType::ftAutoInc)
            continue;
        const int c = f->column();
        if (c < 0 || c >= m_buffer.size() || !m_buffer.at(c).isValid())
            fail(QStringLiteral("Поле '%1' должно иметь значение").arg(f->displayName()));
    }
    const bool inserting = m_state == TDataSetState::dsInsert;
    ensureView();
    TRowValues newValues = m_buffer;
    while (true) {
        try {
            if (inserting)
                doApplyInsert(newValues);
            else
                doApplyUpdate(m_oldValues, newValues);
            break;
        } catch (const EQnError& e) {
            TDataAction action = TDataAction::daFail;
            if (m_onPostError)
                m_onPostError(this, e, action);
            if (action == TDataAction::daRetry) {
                newValues = m_buffer;
                continue;
            }
            throw;
        }
    }
    const bool fresh = !m_viewDirty && m_viewStore == m_store.get() && m_viewGeneration == m_store->generation()
                       && m_viewVersion == m_store->version();
    TRowId row;
    if (inserting) {
        row = m_appending ? m_store->appendRow() : m_store->insertRowBefore(m_insertBefore);
        for (int c = 0; c < m_store->columnCount(); ++c)
            if (m_store->columnType(c) == TFieldType::ftAutoInc && !newValues.value(c).isValid())
                newValues[c] = QVariant(m_store->nextAutoInc(c));
    } else {
        row = m_editRow;
    }
    const int columns = m_store->columnCount();
    const int given = int(std::min<qsizetype>(newValues.size(), columns));
    for (int c = 0; c < given; ++c)
        m_store->setCanonical(row, c, newValues.at(c));
    for (int c = given; c < columns; ++c)
        m_store->setNull(row, c);
    newValues = TRowValues();   // unshared, the buffer keeps its room for the next record
    m_buffer.clear();
    m_oldValues.clear();
    m_modified = false;
    m_posRow = row;
    m_editRow = kNoRow;
    m_state = TDataSetState::dsBrowse;
    placeAfterWrite(row, inserting, fresh);
    m_bof = m_eof = false;
    if (viewSize() == 0)
        m_bof = m_eof = true;
    m_calcRow = kNoRow;
    recalcCurrent();
    m_store->notifyChanged(this);
    dataEvent(TDataEvent::deUpdateState);
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
    if (m_afterPost)
        m_afterPost(this);
}

// Puts a posted row into this cursor's view without a full rebuild where it can.
void TDataSet::placeAfterWrite(TRowId row, bool inserted, bool fresh)
{
    if (!fresh || m_identity != viewIsIdentity()) {
        m_posRow = row;
        rebuildView();
        return;
    }
    if (m_identity) {
        const auto& order = m_store->order();
        if (inserted && m_appending)
            m_pos = int(order.size()) - 1;
        else if (inserted) {
            m_pos = int(std::find(order.begin(), order.end(), row) - order.begin());
        }
        m_posRow = row;
        m_viewVersion = m_store->version();
        return;
    }
    // Take the row out (an edit) and put it back where order and filter say.
    if (!inserted) {
        auto it = std::find(m_view.begin(), m_view.end(), row);
        if (it != m_view.end())
            m_view.erase(it);
    }
    bool visible = !masterActive() || (prepareMasterValues(), rowPassesMaster(row));
    if (visible && m_filterExpr && !m_filterExpr->isEmpty()) {
        RowReader rec;
        rec.ds = this;
        rec.st = m_store.get();
        rec.row = row;
        visible = m_filterExpr->evaluate(rec);
    }
    const int oldPos = m_pos;
    if (visible) {
        const auto keys = currentSortKeys();
        size_t at;
        if (!keys.empty()) {
            QVariantList key;
            for (const TSortKey& k : keys)
                key << m_store->canonicalValue(row, k.column);
            auto it = std::upper_bound(m_view.begin(), m_view.end(), row, [&](TRowId, TRowId r) {
                return m_store->compareValues(key, r, keys, int(keys.size())) < 0;
            });
            at = size_t(it - m_view.begin());
        } else if (inserted && !m_appending && m_insertBefore != kNoRow) {
            auto it = std::find(m_view.begin(), m_view.end(), m_insertBefore);
            at = size_t(it - m_view.begin());
        } else if (inserted) {
            at = m_view.size();
        } else {
            at = size_t(std::clamp(oldPos, 0, int(m_view.size())));
        }
        m_view.insert(m_view.begin() + qsizetype(at), row);
        m_pos = int(at);
        m_posRow = row;
    } else {
        m_pos = m_view.empty() ? -1 : std::clamp(oldPos, 0, int(m_view.size()) - 1);
        m_posRow = m_pos >= 0 ? m_view[size_t(m_pos)] : kNoRow;
    }
    m_viewVersion = m_store->version();
}

void TDataSet::cancel()
{
    checkActive();
    if (!isEditState(m_state))
        return;
    if (m_beforeCancel)
        m_beforeCancel(this);
    m_buffer.clear();
    m_oldValues.clear();
    m_modified = false;
    m_editRow = kNoRow;
    m_state = TDataSetState::dsBrowse;
    ensureView();
    m_calcRow = kNoRow;
    recalcCurrent();
    dataEvent(TDataEvent::deUpdateState);
    dataEvent(TDataEvent::deDataSetChange);
    if (m_afterCancel)
        m_afterCancel(this);
}

void TDataSet::deleteRecord()
{
    checkActive();
    if (m_state == TDataSetState::dsInsert) {
        cancel();
        return;
    }
    if (isEmpty())
        fail(QStringLiteral("Невозможно выполнить операцию на пустом наборе данных"));
    checkCanModify();
    if (m_beforeDelete)
        m_beforeDelete(this);
    if (m_state == TDataSetState::dsEdit) {
        m_buffer.clear();
        m_oldValues.clear();
        m_modified = false;
        m_state = TDataSetState::dsBrowse;
    }
    const TRowId row = currentRow();
    const TRowValues old = rowValues(row);
    while (true) {
        try {
            doApplyDelete(old);
            break;
        } catch (const EQnError& e) {
            TDataAction action = TDataAction::daFail;
            if (m_onDeleteError)
                m_onDeleteError(this, e, action);
            if (action == TDataAction::daRetry)
                continue;
            throw;
        }
    }
    const int pos = m_pos;
    const bool fresh = !m_viewDirty && m_viewVersion == m_store->version();
    m_store->deleteRow(row);
    if (fresh && !m_identity) {
        m_view.erase(m_view.begin() + pos);
        m_viewVersion = m_store->version();
    } else if (fresh) {
        m_viewVersion = m_store->version();
    }
    m_posRow = kNoRow;
    setPosition(pos);
    m_bof = viewSize() == 0;
    m_eof = viewSize() == 0 || pos >= viewSize();
    m_calcRow = kNoRow;
    recalcCurrent();
    m_store->notifyChanged(this);
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
    if (m_afterDelete)
        m_afterDelete(this);
}

void TDataSet::appendRecord(const QVariantList& values)
{
    append();
    try {
        for (int i = 0; i < values.size() && i < int(m_fieldList.size()); ++i)
            if (m_fieldList[size_t(i)]->fieldKind() == TFieldKind::fkData)
                m_fieldList[size_t(i)]->setValue(values[i]);
        post();
    } catch (...) {
        if (isEditState(m_state))
            cancel();
        throw;
    }
}

void TDataSet::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    dataEvent(TDataEvent::deUpdateState);
}

// ---- controls and notifications ----

void TDataSet::disableControls()
{
    ++m_disableCount;
}

void TDataSet::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    if (m_pendingState) {
        m_pendingState = false;
        dataEvent(TDataEvent::deUpdateState);
    }
    if (m_pendingChange) {
        m_pendingChange = false;
        dataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::dataEvent(TDataEvent event, TField* field)
{
    if (m_inCalc || m_useCtx)
        return;
    if (m_disableCount > 0 && event != TDataEvent::deUpdateRecord) {
        if (event == TDataEvent::deUpdateState)
            m_pendingState = true;
        else
            m_pendingChange = true;
        return;
    }
    if (m_dataSources.empty())
        return;
    if (m_dataSources.size() == 1) {
        m_dataSources.front()->dataEvent(event, field);
        return;
    }
    const auto sources = m_dataSources;   // a handler may detach a source
    for (TDataSource* ds : sources)
        if (std::find(m_dataSources.begin(), m_dataSources.end(), ds) != m_dataSources.end())
            ds->dataEvent(event, field);
}

void TDataSet::registerDataSource(TDataSource* ds)
{
    if (std::find(m_dataSources.begin(), m_dataSources.end(), ds) == m_dataSources.end())
        m_dataSources.push_back(ds);
}

void TDataSet::unregisterDataSource(TDataSource* ds)
{
    m_dataSources.erase(std::remove(m_dataSources.begin(), m_dataSources.end(), ds), m_dataSources.end());
}

void TDataSet::storeChanged()
{
    if (!active())
        return;
    m_viewDirty = true;
    m_calcRow = kNoRow;
    m_ctxCacheRow = kNoRow;
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
}

void TDataSet::storeRetired()
{
    close();
}

void TDataSet::storeOwnerDestroyed()
{
    doStoreOwnerDestroyed();
}

// ---- filters ----

std::unique_ptr<TFilterExpression> TDataSet::compileFilter(const QString& text, TFilterOptions options)
{
    TFilterExpression::Resolver resolver;
    resolver.fieldId = [this](const QString& name) -> int {
        if (TField* f = findField(name)) {
            if (f->fieldKind() == TFieldKind::fkData)
                return f->column();
            return kCalcIdBase + f->column();
        }
        return m_store ? m_store->columnOf(name) : -1;
    };
    resolver.fieldType = [this](int id) -> TFieldType {
        if (id >= kCalcIdBase) {
            for (TField* f : m_fieldList)
                if (f->fieldKind() != TFieldKind::fkData && f->column() == id - kCalcIdBase)
                    return f->dataType();
            return TFieldType::ftUnknown;
        }
        return m_store->columnType(id);
    };
    return std::make_unique<TFilterExpression>(text, resolver, options & foCaseInsensitive,
                                               options & foNoPartialCompare);
}

void TDataSet::setFilter(const QString& text)
{
    if (text == m_filterText)
        return;
    if (active() && m_filtered) {
        auto expr = compileFilter(text, m_filterOptions);
        checkBrowseMode();
        m_filterText = text;
        m_filterExpr = std::move(expr);
        filterChanged();
    } else {
        m_filterText = text;
    }
}

void TDataSet::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (active()) {
        std::unique_ptr<TFilterExpression> expr;
        if (on && !m_filterText.trimmed().isEmpty())
            expr = compileFilter(m_filterText, m_filterOptions);
        checkBrowseMode();
        m_filtered = on;
        m_filterExpr = std::move(expr);
        filterChanged();
    } else {
        m_filtered = on;
    }
}

void TDataSet::setFilterOptions(TFilterOptions options)
{
    if (options == m_filterOptions)
        return;
    if (active() && m_filtered && !m_filterText.trimmed().isEmpty()) {
        auto expr = compileFilter(m_filterText, options);
        checkBrowseMode();
        m_filterOptions = options;
        m_filterExpr = std::move(expr);
        filterChanged();
    } else {
        m_filterOptions = options;
    }
}

void TDataSet::filterChanged()
{
    m_viewDirty = true;
    m_posRow = kNoRow;
    m_pos = -1;
    ensureView();
    setPosition(0);
    m_bof = true;
    m_eof = viewSize() == 0;
    m_calcRow = kNoRow;
    recalcCurrent();
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
}

// ---- indexes ----

QStringList TDataSet::currentIndexFields() const
{
    return indexFields();
}

const QStringList& TDataSet::indexFields() const
{
    const TIndexDef* def = m_indexName.isEmpty() ? nullptr : m_indexDefs.find(m_indexName);
    const bool same = m_indexCached && m_cachedIndexFieldNames == m_indexFieldNames && m_cachedIndexName == m_indexName
                      && (def ? m_cachedIndexDef && *m_cachedIndexDef == *def : !m_cachedIndexDef);
    if (!same) {
        m_cachedIndexFieldNames = m_indexFieldNames;
        m_cachedIndexName = m_indexName;
        m_cachedIndexDef.reset();
        if (def)
            m_cachedIndexDef = *def;
        if (!m_indexName.isEmpty())
            m_cachedIndexFields = def ? splitFieldNames(def->fields) : QStringList();
        else
            m_cachedIndexFields = splitFieldNames(m_indexFieldNames);
        m_indexCached = true;
        m_sortKeysCached = false;
    }
    return m_cachedIndexFields;
}

int TDataSet::dataColumnOf(const QString& name) const
{
    if (!m_store)
        return -1;
    if (TField* f = findField(name)) {
        if (f->fieldKind() != TFieldKind::fkData)
            fail(QStringLiteral("Поле '%1' не может входить в индекс").arg(name));
        return f->column();
    }
    const int col = m_store->columnOf(name);
    if (col < 0)
        fail(QStringLiteral("Поле '%1' не найдено").arg(name));
    return col;
}

std::vector<TSortKey> TDataSet::currentSortKeys() const
{
    std::vector<TSortKey> keys;
    if (!m_store)
        return keys;
    const QStringList& names = indexFields();
    if (names.isEmpty())
        return keys;
    if (m_sortKeysCached)
        return m_cachedSortKeys;
    QStringList desc, caseIns;
    bool allDesc = false, allCi = false;
    if (m_cachedIndexDef) {
        const TIndexDef& def = *m_cachedIndexDef;
        desc = splitFieldNames(def.descFields);
        caseIns = splitFieldNames(def.caseInsFields);
        allDesc = def.options & ixDescending;
        allCi = def.options & ixCaseInsensitive;
    }
    for (const QString& n : names) {
        TSortKey k;
        k.column = dataColumnOf(n);
        k.descending = allDesc || desc.contains(n, Qt::CaseInsensitive);
        k.caseInsensitive = allCi || caseIns.contains(n, Qt::CaseInsensitive);
        keys.push_back(k);
    }
    m_cachedSortKeys = keys;
    m_sortKeysCached = true;
    return keys;
}

void TDataSet::setIndexFieldNames(const QString& names)
{
    if (names == m_indexFieldNames && m_indexName.isEmpty())
        return;
    const QString oldNames = m_indexFieldNames, oldName = m_indexName;
    m_indexFieldNames = names;
    m_indexName.clear();
    indexChanged(oldNames, oldName);
}

void TDataSet::setIndexName(const QString& name)
{
    if (name == m_indexName && (name.isEmpty() || m_indexFieldNames.isEmpty()))
        return;
    if (!name.isEmpty() && !m_indexDefs.find(name) && active())
        fail(QStringLiteral("Индекс '%1' не найден").arg(name));
    const QString oldNames = m_indexFieldNames, oldName = m_indexName;
    m_indexName = name;
    m_indexFieldNames.clear();
    indexChanged(oldNames, oldName);
}

void TDataSet::indexChanged(const QString& oldNames, const QString& oldName)
{
    if (!active())
        return;
    try {
        currentSortKeys();
    } catch (...) {
        m_indexFieldNames = oldNames;
        m_indexName = oldName;
        throw;
    }
    checkBrowseMode();
    m_viewDirty = true;
    ensureView();
    m_bof = m_pos <= 0;
    m_eof = viewSize() == 0;
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
}

void TDataSet::addIndex(const QString& name, const QString& fields, unsigned options,
                        const QString& descFields, const QString& caseInsFields)
{
    TIndexDef def;
    def.name = name;
    def.fields = fields;
    def.options = options;
    def.descFields = descFields;
    def.caseInsFields = caseInsFields;
    if (active())
        for (const QString& n : splitFieldNames(fields))
            dataColumnOf(n);
    m_indexDefs.add(def);
    if (active() && m_indexName.compare(name, Qt::CaseInsensitive) == 0)
        indexChanged(m_indexFieldNames, m_indexName);
}

void TDataSet::deleteIndex(const QString& name)
{
    if (!m_indexDefs.remove(name))
        fail(QStringLiteral("Индекс '%1' не найден").arg(name));
    if (m_indexName.compare(name, Qt::CaseInsensitive) == 0)
        setIndexName(QString());
}

// ---- searching ----

int TDataSet::findRowByKey(const QStringList& names, const QVariantList& values, TLocateOptions options)
{
    fetchAll();
    ensureView();
    struct Key
    {
        TField* field = nullptr;
        int col = -1;
        TFieldType type = TFieldType::ftUnknown;
        QVariant value;
        QString text;
        bool isText = false;
    };
    std::vector<Key> keys;
    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    for (int i = 0; i < names.size(); ++i) {
        Key k;
        k.field = findField(names[i]);
        if (k.field) {
            k.type = k.field->dataType();
            if (k.field->fieldKind() == TFieldKind::fkData)
                k.col = k.field->column();
        } else {
            k.col = m_store->columnOf(names[i]);
            if (k.col < 0)
                fail(QStringLiteral("Поле '%1' не найдено").arg(names[i]));
            k.type = m_store->columnType(k.col);
        }
        try {
            k.value = toCanonical(values.value(i), k.type, 0, names[i]);
        } catch (const EConvertError&) {
            return -1;
        }
        k.isText = k.value.typeId() == QMetaType::QString;
        if (k.isText)
            k.text = k.value.toString();
        keys.push_back(std::move(k));
    }
    const auto& rows = viewRows();
    // Binary search when the current index starts with the searched fields.
    const auto sortKeys = currentSortKeys();
    bool indexed = !partial && !rows.empty() && sortKeys.size() >= keys.size();
    for (size_t i = 0; indexed && i < keys.size(); ++i)
        indexed = keys[i].col >= 0 && sortKeys[i].column == keys[i].col
                  && (!keys[i].isText || sortKeys[i].caseInsensitive == ci);
    if (indexed) {
        QVariantList key;
        for (const Key& k : keys)
            key << k.value;
        const int n = int(keys.size());
        auto it = std::lower_bound(rows.begin(), rows.end(), 0, [&](TRowId r, int) {
            return m_store->compareValues(key, r, sortKeys, n) > 0;
        });
        if (it != rows.end() && m_store->compareValues(key, *it, sortKeys, n) == 0)
            return int(it - rows.begin());
        return -1;
    }
    if (keys.size() == 1 && keys[0].col >= 0 && keys[0].value.isValid() && !keys[0].isText)
        return m_store->findEqual(rows, keys[0].col, keys[0].value);
    const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TRowId r = rows[i];
        bool match = true;
        for (const Key& k : keys) {
            if (k.col >= 0) {
                const bool isNull = m_store->isNull(r, k.col);
                if (!k.value.isValid()) { match = isNull; }
                else if (isNull) { match = false; }
                else if (k.isText) {
                    const QStringView s = m_store->stringValue(r, k.col);
                    match = partial ? s.startsWith(k.text, cs) : s.compare(k.text, cs) == 0;
                } else if (k.value.typeId() == QMetaType::LongLong) {
                    match = m_store->intValue(r, k.col) == k.value.toLongLong();
                } else if (k.value.typeId() == QMetaType::Double) {
                    match = m_store->floatValue(r, k.col) == k.value.toDouble();
                } else if (k.value.typeId() == QMetaType::Bool) {
                    match = (m_store->intValue(r, k.col) != 0) == k.value.toBool();
                } else {
                    match = m_store->canonicalValue(r, k.col) == k.value;
                }
            } else {
                const QVariant v = canonicalAt(int(i), k.field);
                if (!k.value.isValid() || !v.isValid())
                    match = k.value.isValid() == v.isValid();
                else if (k.isText)
                    match = partial ? v.toString().startsWith(k.text, cs) : v.toString().compare(k.text, cs) == 0;
                else
                    match = v == k.value;
            }
            if (!match)
                break;
        }
        if (match)
            return int(i);
    }
    return -1;
}

static QVariantList valuesAsList(const QVariant& values, int count)
{
    if (count > 1 || values.typeId() == QMetaType::QVariantList)
        return values.toList();
    return QVariantList{values};
}

bool TDataSet::locate(const QString& keyFields, const QVariant& values, TLocateOptions options)
{
    checkActive();
    checkBrowseMode();
    const QStringList names = splitFieldNames(keyFields);
    if (names.isEmpty())
        return false;
    const int pos = findRowByKey(names, valuesAsList(values, int(names.size())), options);
    if (pos < 0)
        return false;
    moveTo(pos, false, false);
    return true;
}

QVariant TDataSet::lookup(const QString& keyFields, const QVariant& values, const QString& resultFields)
{
    checkActive();
    const QStringList names = splitFieldNames(keyFields);
    if (names.isEmpty())
        return {};
    const int pos = findRowByKey(names, valuesAsList(values, int(names.size())), 0);
    if (pos < 0)
        return {};
    const QStringList results = splitFieldNames(resultFields);
    if (results.size() == 1)
        return valueAt(pos, fieldByName(results[0]));
    QVariantList out;
    for (const QString& r : results)
        out << valueAt(pos, fieldByName(r));
    return out;
}

int TDataSet::indexSearch(const QVariantList& values, bool exact)
{
    checkActive();
    checkBrowseMode();
    const auto keys = currentSortKeys();
    if (keys.empty())
        fail(QStringLiteral("Нет активного индекса"));
    const int n = std::min(int(keys.size()), int(values.size()));
    QVariantList key;
    for (int i = 0; i < n; ++i) {
        const TFieldDef& def = m_store->fieldDefs().at(keys[size_t(i)].column);
        key << toCanonical(values[i], def.dataType, 0, def.name);
    }
    fetchAll();
    const auto& rows = viewRows();
    auto it = std::lower_bound(rows.begin(), rows.end(), 0, [&](TRowId r, int) {
        return m_store->compareValues(key, r, keys, n) > 0;
    });
    if (exact)
        return it != rows.end() && m_store->compareValues(key, *it, keys, n) == 0 ? int(it - rows.begin()) : -1;
    if (rows.empty())
        return -1;
    return std::min(int(it - rows.begin()), int(rows.size()) - 1);
}

bool TDataSet::findKey(const QVariantList& values)
{
    const int pos = indexSearch(values, true);
    if (pos < 0)
        return false;
    moveTo(pos, false, false);
    return true;
}

void TDataSet::findNearest(const QVariantList& values)
{
    const int pos = indexSearch(values, false);
    if (pos >= 0)
        moveTo(pos, false, false);
}

// ---- master-detail ----

TDataSource* TDataSet::masterSource() const
{
    return m_masterSource.data();
}

void TDataSet::setMasterSource(TDataSource* source)
{
    if (m_masterSource == source)
        return;
    if (source && source->dataSet() == this)
        fail(QStringLiteral("Циклическая ссылка на источник данных"));
    if (m_masterConnection)
        QObject::disconnect(m_masterConnection);
    m_masterConnection = {};
    m_masterSource = source;
    if (active() && source)
        connectMaster();
    masterChanged();
}

void TDataSet::connectMaster()
{
    if (!m_masterSource)
        return;
    m_masterConnection = QObject::connect(m_masterSource, &TDataSource::dataChanged, this, [this](TField* f) {
        if (!f)
            masterChanged();
    });
}

void TDataSet::setMasterFields(const QString& names)
{
    if (names == m_masterFields)
        return;
    m_masterFields = names;
    masterChanged();
}

void TDataSet::setDetailFields(const QString& names)
{
    if (names == m_detailFields)
        return;
    m_detailFields = names;
    masterChanged();
}

bool TDataSet::masterActive() const
{
    return m_masterSource && !m_masterFields.trimmed().isEmpty();
}

void TDataSet::prepareMasterValues()
{
    m_masterCols.clear();
    m_masterValues.clear();
    m_masterEmpty = true;
    if (!masterActive())
        return;
    TDataSet* master = m_masterSource->dataSet();
    const QStringList mf = splitFieldNames(m_masterFields);
    QStringList df = splitFieldNames(m_detailFields);
    if (df.isEmpty())
        df = currentIndexFields();
    if (!master || !master->active() || master->isEmpty() || df.size() < mf.size())
        return;
    for (int i = 0; i < mf.size(); ++i) {
        const int col = dataColumnOf(df[i]);
        const TFieldDef& def = m_store->fieldDefs().at(col);
        QVariant v;
        try {
            v = toCanonical(master->fieldByName(mf[i])->value(), def.dataType, def.size, def.name);
        } catch (const EConvertError&) {
            return;
        }
        m_masterCols.push_back(col);
        m_masterValues.push_back(v);
    }
    m_masterEmpty = false;
}

bool TDataSet::rowPassesMaster(TRowId row) const
{
    if (m_masterEmpty)
        return false;
    for (size_t i = 0; i < m_masterCols.size(); ++i) {
        const QVariant& v = m_masterValues[i];
        if (!v.isValid() || m_store->isNull(row, m_masterCols[i]))
            return false;
        if (m_store->canonicalValue(row, m_masterCols[i]) != v)
            return false;
    }
    return true;
}

void TDataSet::masterChanged()
{
    if (!active() || isEditState(m_state))
        return;
    m_viewDirty = true;
    m_posRow = kNoRow;
    m_pos = -1;
    ensureView();
    setPosition(0);
    m_bof = true;
    m_eof = viewSize() == 0;
    m_calcRow = kNoRow;
    recalcCurrent();
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
}

void TDataSet::copyCursorSettings(const TDataSet& other)
{
    m_filterText = other.m_filterText;
    m_filtered = other.m_filtered;
    m_filterOptions = other.m_filterOptions;
    m_indexFieldNames = other.m_indexFieldNames;
    m_indexName = other.m_indexName;
    m_indexDefs = other.m_indexDefs;
    m_masterFields = other.m_masterFields;
    m_detailFields = other.m_detailFields;
    m_readOnly = other.m_readOnly;
    if (m_masterConnection)
        QObject::disconnect(m_masterConnection);
    m_masterConnection = {};
    m_masterSource = other.m_masterSource;
}
