/*
 * Fills and serves the columnar copy of a data set that the cube reads. Each dimension is an
 * interned string column, each fact a column of doubles, and each date column splits into a text
 * column and calendar part columns. load looks up every field, creates the columns and reads every
 * record. Records come either straight from the record store or through the cursor. Finally load
 * appends the date columns' string columns to the dimension list. The generation counter rises on
 * every change, so anything derived from the cache can tell when it is out of date.
 */
#include "visualizers/cube/cube_cache.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field_type.h"
#include "platform/dataset/record_store.h"
#include "visualizers/cube/cube_texts.h"

TCubeCacheBase::~TCubeCacheBase() = default;

void TCubeCacheBase::clear()
{
    // m_dimColumns holds only borrowed pointers into m_ownDims and the date columns, so it is
    // cleared along with them.
    ++m_generation;
    m_dimColumns.clear();
    m_ownDims.clear();
    m_factColumns.clear();
    m_dateColumns.clear();
    m_dimNames.clear();
    m_factNames.clear();
    m_dateNames.clear();
    m_recordCount = 0;
}

namespace {

// A linear search that returns the first match, so of two names differing only in case the earlier
// one wins.
int indexIgnoringCase(const QStringList& names, const QString& name)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// How one field is read for every record: straight from the store's typed
// column when the field is a plain data field, else through the field.
struct Reader
{
    TField* field = nullptr;
    int column = -1;   // store column, -1 for the field path
    bool asInt = false;

    // column stays -1 unless four things hold: there is a store, the field is a plain data field,
    // the store has a column of that name, and the column type suits the use. Dimension text needs
    // a string type, and facts need a float or integer type.
    void bind(TField* f, const TRecordStore* store, bool wantText)
    {
        field = f;
        column = -1;
        if (!store || f->fieldKind() != TFieldKind::fkData)
            return;
        const int c = store->columnOf(f->fieldName());
        if (c < 0)
            return;
        const TFieldType t = store->columnType(c);
        if (wantText && isStringType(t))
            column = c;
        else if (!wantText && (isFloatType(t) || isIntegerType(t))) {
            column = c;
            // Integer columns are read with intValue and widened to double.
            asInt = isIntegerType(t);
        }
    }
};

} // namespace

int TCubeCacheBase::indexOfDim(const QString& name) const
{
    return indexIgnoringCase(m_dimNames, name);
}

int TCubeCacheBase::indexOfFact(const QString& name) const
{
    return indexIgnoringCase(m_factNames, name);
}

TCubeCacheStrCol* TCubeCacheBase::dimColumn(int i) const
{
    if (i < 0 || i >= dimCount())
        throw EListError(QStringLiteral("Индекс списка вне диапазона (%1)").arg(i));
    return m_dimColumns[size_t(i)];
}

TCubeCacheFltCol* TCubeCacheBase::factColumn(int i) const
{
    if (i < 0 || i >= factCount())
        throw EListError(QStringLiteral("Индекс списка вне диапазона (%1)").arg(i));
    return m_factColumns[size_t(i)].get();
}

// New dimension columns are sorted. They are owned by m_ownDims and appended to m_dimColumns and
// m_dimNames at the same time.
TCubeCacheStrCol* TCubeCacheBase::addDimColumn(const QString& name, const QString& caption)
{
    ++m_generation;
    m_ownDims.push_back(std::make_unique<TCubeCacheStrCol>(name, true));
    m_ownDims.back()->displayLabel = caption;
    m_dimColumns.push_back(m_ownDims.back().get());
    m_dimNames.append(name);
    return m_ownDims.back().get();
}

TCubeCacheFltCol* TCubeCacheBase::addFactColumn(const QString& name, const QString& caption)
{
    ++m_generation;
    m_factColumns.push_back(std::make_unique<TCubeCacheFltCol>(name));
    m_factColumns.back()->displayLabel = caption;
    m_factNames.append(name);
    return m_factColumns.back().get();
}

void TCubeCacheBase::load(TDataSet& dataSet, const std::vector<TCubeCacheFieldSpec>& dims,
                          const std::vector<TCubeCacheFieldSpec>& dates,
                          const std::vector<TCubeCacheFieldSpec>& facts)
{
    // Clearing first bumps the generation, and it leaves the cache empty if a field lookup below
    // raises.
    clear();
    // Every field is found before anything is read (a missing one raises).
    std::vector<TField*> dimFields, dateFields, factFields;
    for (const auto& s : dims)
        dimFields.push_back(dataSet.fieldByName(s.name));
    for (const auto& s : dates)
        dateFields.push_back(dataSet.fieldByName(s.name));
    for (const auto& s : facts)
        factFields.push_back(dataSet.fieldByName(s.name));

    for (size_t i = 0; i < dims.size(); ++i) {
        // Dimension and date captions default to the field's display label, and fact captions to
        // its display name.
        const QString cap = dims[i].caption.isEmpty() ? dimFields[i]->displayLabel() : dims[i].caption;
        addDimColumn(dims[i].name, cap);
    }
    for (size_t i = 0; i < dates.size(); ++i) {
        const QString cap = dates[i].caption.isEmpty() ? dateFields[i]->displayLabel() : dates[i].caption;
        m_dateColumns.push_back(std::make_unique<TCubeCacheDateCol>(dates[i].name, cap, dates[i].split));
        m_dateNames.append(dates[i].name);
    }
    for (size_t i = 0; i < facts.size(); ++i) {
        const QString cap = facts[i].caption.isEmpty() ? factFields[i]->displayName() : facts[i].caption;
        addFactColumn(facts[i].name, cap);
    }

    const TRecordStore* store = dataSet.store();
    std::vector<Reader> dimReaders(dimFields.size()), factReaders(factFields.size());
    for (size_t i = 0; i < dimFields.size(); ++i)
        dimReaders[i].bind(dimFields[i], store, true);
    for (size_t i = 0; i < factFields.size(); ++i)
        factReaders[i].bind(factFields[i], store, false);

    const int expected = qMax(0, dataSet.recordCount());
    for (auto& c : m_ownDims) {
        // beginLoad starts an empty exact-text table. The record list is emptied because
        // readRecord appends one index per row read.
        c->beginLoad();
        c->setRecordCount(0);
        c->reserveRecords(expected);
    }
    for (auto& d : m_dateColumns)
        d->beginLoad();
    for (auto& f : m_factColumns)
        f->values.reserve(size_t(expected));

    // Empty texts are stored as this caption, so blank values form one dimension value of their
    // own.
    const QString empty = cubeText(TCubeText::cllEmptyField);
    // Plain data columns are read straight from the store, row by row of the
    // cursor's view, without moving the cursor; anything else (dates,
    // calculated fields, other types) goes through the fields of the
    // current record.
    bool direct = store != nullptr && dateFields.empty();
    for (const Reader& r : dimReaders)
        direct = direct && r.column >= 0;
    for (const Reader& r : factReaders)
        direct = direct && r.column >= 0;

    auto readRecord = [&](TRowId row) {
        for (size_t i = 0; i < dimReaders.size(); ++i) {
            const Reader& r = dimReaders[i];
            TCubeCacheStrCol* col = m_ownDims[i].get();
            // kNoRow here means the cursor path without a store, where even a bound reader must go
            // through the field.
            if (r.column >= 0 && row != kNoRow) {
                const QStringView text = store->stringValue(row, r.column);
                col->appendRecordIndex(col->intern(text.isEmpty() ? QStringView(empty) : text));
            } else {
                const QString text = r.field->text();
                col->appendRecordIndex(col->intern(text.isEmpty() ? QStringView(empty) : QStringView(text)));
            }
        }
        for (size_t i = 0; i < dateFields.size(); ++i)
            m_dateColumns[i]->appendText(dateFields[i]->text());
        for (size_t i = 0; i < factReaders.size(); ++i) {
            const Reader& r = factReaders[i];
            double v;
            // A null numeric cell counts as 0.
            if (r.column >= 0 && row != kNoRow)
                v = store->isNull(row, r.column) ? 0.0
                    : r.asInt ? double(store->intValue(row, r.column))
                              : store->floatValue(row, r.column);
            else
                v = r.field->asFloat();
            m_factColumns[i]->values.push_back(v);
        }
    };

    // The position is saved so the cursor loop can put it back.
    const TBookmark saved = dataSet.bookmark();
    dataSet.disableControls();
    try {
        int recNo = 0;
        if (direct) {
            // To the end of the view (rows still to fetch are fetched).
            for (TRowId row; (row = dataSet.rowAt(recNo)) != kNoRow; ++recNo)
                readRecord(row);
        } else {
            // Read to the end: a SQL driver may not know the record count ahead.
            for (dataSet.first(); !dataSet.eof(); dataSet.next(), ++recNo)
                readRecord(store ? dataSet.rowAt(dataSet.currentViewRow()) : kNoRow);
        }
        m_recordCount = recNo;
        ++m_generation;
    } catch (...) {
        // On failure the position is restored and controls are enabled again. Then the cache is
        // emptied and the exception passed on. A date text that does not convert also ends up
        // here.
        if (saved != kNoBookmark && dataSet.bookmarkValid(saved))
            dataSet.gotoBookmark(saved);
        dataSet.enableControls();
        clear();
        throw;
    }
    // The direct path never moved the cursor, so only the cursor path restores it. Without a valid
    // bookmark, an active data set goes back to its first record.
    if (!direct) {
        if (saved != kNoBookmark && dataSet.bookmarkValid(saved))
            dataSet.gotoBookmark(saved);
        else if (dataSet.active())
            dataSet.first();
    }
    dataSet.enableControls();

    // Date columns join the dimensions: text, then the parts in order.
    for (size_t i = 0; i < m_dateColumns.size(); ++i) {
        // endLoad sorts and compacts each date column before its pointers are listed. Date texts
        // and parts therefore get dimension indexes after all plain dimensions, in date-column
        // order.
        m_dateColumns[i]->endLoad();
        for (TCubeCacheStrCol* c : m_dateColumns[i]->columns()) {
            m_dimColumns.push_back(c);
            m_dimNames.append(c->name);
        }
    }
    // Plain dimensions are sorted and their unused values dropped last; their positions in
    // m_dimColumns do not change.
    for (auto& c : m_ownDims)
        c->endLoad();
}

// An estimate: string columns report their own size, and facts count their reserved capacity.
qsizetype TCubeCacheBase::memoryBytes() const
{
    qsizetype bytes = 0;
    for (const TCubeCacheStrCol* c : m_dimColumns)
        bytes += c->memoryBytes();
    for (const auto& f : m_factColumns)
        bytes += qsizetype(f->values.capacity() * sizeof(double));
    return bytes;
}
