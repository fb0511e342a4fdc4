/*
 * Implements the cube cache's column types. A string column interns each text into a list of
 * distinct values, matched case-insensitively through a folded copy and an open-addressing table,
 * and keeps per record the index of its value. While loading, a second table keyed by the exact
 * spelling lets repeated texts skip folding. endLoad drops values no record uses, sorts the rest
 * when the column is sorted, and remaps the record indexes. A float column is a vector of doubles
 * with range-checked access. A date column converts each distinct text once and feeds a text
 * column plus optional calendar part columns.
 */
#include "visualizers/cube/cube_cache_columns.h"
#include "platform/core/error.h"
#include "platform/text/cp1251.h"
#include "platform/text/date_time.h"
#include "platform/text/format.h"
#include "visualizers/cube/cube_texts.h"
#include <QDate>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

// Folds case without locale rules. ASCII and basic Cyrillic capitals move by a fixed offset,
// Cyrillic small letters stay as they are, and anything else goes through QChar::toLower. The
// output always has the input's length, one unit per unit; for example U+0416 becomes U+0436.
void cubeFoldCase(QStringView text, QVarLengthArray<char16_t, 128>& out)
{
    out.resize(text.size());
    const QChar* src = text.data();
    char16_t* dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = src[i].unicode();
        if (c < 0x80)
            dst[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        else if (c >= 0x0410 && c <= 0x042F)   // basic Cyrillic capitals
            dst[i] = char16_t(c + 0x20);
        else if (c >= 0x0430 && c <= 0x045F)   // Cyrillic small letters
            dst[i] = c;
        else
            dst[i] = src[i].toLower().unicode();
    }
}

// ---- TCubeCacheStrCol ----

TCubeCacheStrCol::TCubeCacheStrCol(QString name, bool sorted)
    : name(std::move(name)), m_sorted(sorted)
{
}

// Hash of the folded text for the case-insensitive table. Equal folded texts always hash alike,
// and the result is cut to 32 bits to fit m_hashes.
quint32 TCubeCacheStrCol::hashOf(QStringView folded)
{
    // FNV-1a over UTF-16 units, then a final mix.
    quint64 h = 0xcbf29ce484222325ull;
    const char16_t* p = reinterpret_cast<const char16_t*>(folded.utf16());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return quint32(h ^ (h >> 32));
}

namespace {

// A hash of the exact UTF-16 text, eight bytes a step.
quint64 exactHash(QStringView text)
{
    // Reads the bytes eight at a time and zero-pads the tail. The byte length is mixed into the
    // seed, so texts of different lengths start from different states.
    const char* p = reinterpret_cast<const char*>(text.utf16());
    size_t n = size_t(text.size()) * 2;
    quint64 h = 0x9E3779B97F4A7C15ull ^ (n * 0xff51afd7ed558ccdull);
    while (n >= 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        h = (h ^ v) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    if (n) {
        quint64 v = 0;
        std::memcpy(&v, p, n);
        h = (h ^ v) * 0x94d049bb133111ebull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

} // namespace

// Linear probing over a power-of-two table that addExact keeps at most half full, so a missing
// text always reaches an empty slot (value < 0). A slot matches only on an equal hash and an
// identical stored spelling, compared byte for byte.
int TCubeCacheStrCol::findExact(QStringView text, quint64 hash) const
{
    if (m_exact.empty())
        return -1;
    const size_t mask = m_exact.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const ExactSlot& e = m_exact[i];
        if (e.value < 0)
            return -1;
        if (e.hash == hash) {
            const QString& s = m_spellings[size_t(e.spelling)];
            if (s.size() == text.size() &&
                std::memcmp(s.constData(), text.data(), size_t(text.size()) * sizeof(QChar)) == 0)
                return e.value;
        }
    }
}

void TCubeCacheStrCol::addExact(QStringView text, quint64 hash, int index)
{
    // Grows before the insert that would pass half load, to at least 64 slots and otherwise
    // double. Every filled slot is reinserted under the new mask.
    if ((m_spellings.size() + 1) * 2 > m_exact.size()) {
        std::vector<ExactSlot> old;
        old.swap(m_exact);
        m_exact.assign(std::max<size_t>(64, old.size() * 2), ExactSlot{0, -1, 0});
        const size_t mask = m_exact.size() - 1;
        for (const ExactSlot& e : old) {
            if (e.value < 0)
                continue;
            size_t i = size_t(e.hash) & mask;
            while (m_exact[i].value >= 0)
                i = (i + 1) & mask;
            m_exact[i] = e;
        }
    }
    const size_t mask = m_exact.size() - 1;
    size_t i = size_t(hash) & mask;
    while (m_exact[i].value >= 0)
        i = (i + 1) & mask;
    // The slot keeps the value index and the spelling's position in m_spellings, which findExact
    // compares against.
    m_exact[i] = ExactSlot{hash, qint32(index), qint32(m_spellings.size())};
    m_spellings.push_back(text.toString());
}

const TCubeUniqValue& TCubeCacheStrCol::value(int i) const
{
    if (i < 0 || i >= valueCount())
        throw EListError(QStringLiteral("Индекс списка вне диапазона (%1)").arg(i));
    return m_values[size_t(i)];
}

QStringList TCubeCacheStrCol::valueTexts() const
{
    QStringList out;
    out.reserve(valueCount());
    for (const auto& v : m_values)
        out.append(v.text);
    return out;
}

// Uses the same probing over m_table, whose entries are value indexes. insertNew and rebuildIndex
// keep the table at most three quarters full, so a miss ends on a -1 slot. A hit needs both the
// stored hash and the folded text to match.
int TCubeCacheStrCol::find(QStringView folded, quint32 hash) const
{
    if (m_table.empty())
        return -1;
    const size_t mask = m_table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const qint32 v = m_table[i];
        if (v < 0)
            return -1;
        if (m_hashes[size_t(v)] == hash && QStringView(m_folded[size_t(v)]) == folded)
            return v;
    }
}

void TCubeCacheStrCol::rebuildIndex()
{
    // Picks the smallest power of two from 16 up whose three quarters exceed the value count.
    // Example: 12 values need cap*3 >= 52, so 16 (48) is too small and 32 is used.
    size_t cap = 16;
    while (cap * 3 < m_values.size() * 4 + 4)
        cap *= 2;
    m_table.assign(cap, -1);
    const size_t mask = cap - 1;
    for (size_t v = 0; v < m_values.size(); ++v) {
        size_t i = m_hashes[v] & mask;
        while (m_table[i] >= 0)
            i = (i + 1) & mask;
        m_table[i] = qint32(v);
    }
}

int TCubeCacheStrCol::insertNew(QStringView text, QStringView folded, quint32 hash, int at)
{
    TCubeUniqValue v;
    v.text = text.toString();
    // width ends one more than the longest text seen.
    if (text.size() >= width)
        width = int(text.size()) + 1;
    // Appending at the end leaves every existing index valid.
    if (at < 0 || at >= valueCount()) {
        at = valueCount();
        m_values.push_back(std::move(v));
        m_folded.push_back(folded.toString());
        m_hashes.push_back(hash);
    } else {
        // A value added to a sorted list after loading: later indexes shift.
        m_values.insert(m_values.begin() + at, std::move(v));
        m_folded.insert(m_folded.begin() + at, folded.toString());
        m_hashes.insert(m_hashes.begin() + at, hash);
        // The insert point shifts records and positions, so every ordinal is renumbered to its
        // position and the table rebuilt from scratch.
        for (qint32& r : m_records)
            if (r >= at)
                ++r;
        for (int i = 0; i < valueCount(); ++i)
            m_values[size_t(i)].ordinal = i;
        rebuildIndex();
        return at;
    }
    // The first insert into an empty table also takes this branch, since any size times 4 exceeds
    // 0.
    if ((m_values.size()) * 4 > m_table.size() * 3)
        rebuildIndex();
    else {
        const size_t mask = m_table.size() - 1;
        size_t i = hash & mask;
        while (m_table[i] >= 0)
            i = (i + 1) & mask;
        m_table[i] = at;
    }
    // During load, endLoad assigns ordinals after it sorts.
    if (!m_loading)
        m_values[size_t(at)].ordinal = at;
    return at;
}

int TCubeCacheStrCol::indexOf(QStringView text) const
{
    QVarLengthArray<char16_t, 128> folded;
    cubeFoldCase(text, folded);
    const QStringView f(folded.data(), folded.size());
    return find(f, hashOf(f));
}

// Appends texts not yet present in folded form, in list order, and skips case duplicates. Seeded
// values are dropped again by endLoad unless some record uses them.
void TCubeCacheStrCol::seed(const QStringList& texts)
{
    for (const QString& t : texts) {
        cubeFoldCase(t, m_scratch);
        const QStringView f(m_scratch.data(), m_scratch.size());
        const quint32 h = hashOf(f);
        if (find(f, h) < 0)
            insertNew(t, f, h, -1);
    }
}

// Returns the value index for a text, adding a value when none folds to the same text. It checks
// three things in order: the value returned last (runs of equal texts), the exact-spelling table
// during load, and then the folded table. A spelling differing only in case maps to the existing
// value, whose text keeps the first spelling.
int TCubeCacheStrCol::intern(QStringView text)
{
    if (m_lastIndex >= 0) {
        const QString& last = m_values[size_t(m_lastIndex)].text;
        if (last.size() == text.size() && QStringView(last) == text)
            return m_lastIndex;
    }
    quint64 exact = 0;
    if (m_loading) {
        exact = exactHash(text);
        const int known = findExact(text, exact);
        if (known >= 0) {
            m_lastIndex = known;
            return known;
        }
    }
    cubeFoldCase(text, m_scratch);
    const QStringView f(m_scratch.data(), m_scratch.size());
    const quint32 h = hashOf(f);
    int idx = find(f, h);
    if (idx < 0) {
        int at = -1;
        // During load new values are appended and sorted once in endLoad. After load a sorted
        // column places a new value by ansiCompareText, which makes insertNew shift later indexes.
        if (!m_loading && m_sorted) {
            // Keep a loaded sorted list sorted.
            const auto it = std::lower_bound(m_values.begin(), m_values.end(), text,
                [](const TCubeUniqValue& v, QStringView t) {
                    return ansiCompareText(v.text, t.toString()) < 0;
                });
            at = int(it - m_values.begin());
        }
        idx = insertNew(text, f, h, at);
    }
    // During load a spelling that gets here is not yet in the exact table, including case variants
    // of known values.
    if (m_loading)
        addExact(text, exact, idx);
    m_lastIndex = idx;
    return idx;
}

void TCubeCacheStrCol::setRecordCount(int count)
{
    // Growing fills new records with -1, meaning no value.
    m_records.resize(size_t(std::max(0, count)), -1);
}

// Grows the record list to reach recNo and marks the value used, so endLoad keeps it.
void TCubeCacheStrCol::setRecordIndex(int recNo, int valueIndex)
{
    if (recNo >= recordCount())
        setRecordCount(recNo + 1);
    m_records[size_t(recNo)] = valueIndex;
    m_values[size_t(valueIndex)].used = true;
}

void TCubeCacheStrCol::appendRecordIndex(int valueIndex)
{
    m_records.push_back(valueIndex);
    m_values[size_t(valueIndex)].used = true;
}

void TCubeCacheStrCol::setValue(int recNo, QStringView text)
{
    // Only negative record numbers raise; larger ones extend the column.
    if (recNo < 0)
        raiseCubeError(TCubeText::errIndexOutOfBounds, qint64(recNo));
    setRecordIndex(recNo, intern(text));
}

const TCubeUniqValue* TCubeCacheStrCol::recordValue(int recNo) const
{
    // nullptr for a record outside the list or one never given a value.
    if (recNo < 0 || recNo >= recordCount())
        return nullptr;
    const qint32 v = m_records[size_t(recNo)];
    return v < 0 ? nullptr : &m_values[size_t(v)];
}

QString TCubeCacheStrCol::recordText(int recNo) const
{
    const TCubeUniqValue* v = recordValue(recNo);
    return v ? v->text : QString();
}

void TCubeCacheStrCol::beginLoad()
{
    m_loading = true;
    m_lastIndex = -1;
    // The exact table starts empty; values already present, such as seeded ones, are found through
    // the folded table on first sight.
    m_exact.clear();
    m_spellings.clear();
}

// Keeps only values some record uses, in index order. It sorts them by less when given, else by
// ansiCompareText with ties on the old index. less receives old value indexes and runs before the
// arrays are swapped, so it may read value() by them. Records are remapped through remap, ordinals
// match the new positions, and the folded table is rebuilt.
void TCubeCacheStrCol::endLoad(const std::function<bool(int, int)>& less)
{
    m_loading = false;
    m_lastIndex = -1;
    // Swapping with empty vectors frees the load-only tables' memory, not only their contents.
    std::vector<ExactSlot>().swap(m_exact);
    std::vector<QString>().swap(m_spellings);
    std::vector<int> order;
    order.reserve(m_values.size());
    for (int i = 0; i < valueCount(); ++i)
        if (m_values[size_t(i)].used)
            order.push_back(i);
    // Unsorted columns keep insertion order, which for seeded date parts is calendar order.
    if (m_sorted) {
        if (less)
            std::sort(order.begin(), order.end(), less);
        else
            std::sort(order.begin(), order.end(), [this](int a, int b) {
                const int c = ansiCompareText(m_values[size_t(a)].text, m_values[size_t(b)].text);
                return c != 0 ? c < 0 : a < b;
            });
    }
    std::vector<qint32> remap(m_values.size(), -1);
    std::vector<TCubeUniqValue> values;
    std::vector<QString> folded;
    std::vector<quint32> hashes;
    values.reserve(order.size());
    folded.reserve(order.size());
    hashes.reserve(order.size());
    for (int i : order) {
        remap[size_t(i)] = qint32(values.size());
        values.push_back(std::move(m_values[size_t(i)]));
        values.back().ordinal = int(values.size()) - 1;
        folded.push_back(std::move(m_folded[size_t(i)]));
        hashes.push_back(m_hashes[size_t(i)]);
    }
    m_values.swap(values);
    m_folded.swap(folded);
    m_hashes.swap(hashes);
    for (qint32& r : m_records)
        if (r >= 0)
            r = remap[size_t(r)];
    rebuildIndex();
}

qsizetype TCubeCacheStrCol::memoryBytes() const
{
    // An estimate: vector capacities, plus two bytes per UTF-16 unit of each text and its folded
    // copy, plus a flat 32 per value.
    qsizetype bytes = qsizetype(m_records.capacity() * sizeof(qint32) +
                                m_table.capacity() * sizeof(qint32) +
                                m_hashes.capacity() * sizeof(quint32) +
                                m_values.capacity() * sizeof(TCubeUniqValue) +
                                m_folded.capacity() * sizeof(QString));
    for (size_t i = 0; i < m_values.size(); ++i)
        bytes += (m_values[i].text.capacity() + m_folded[i].capacity()) * 2 + 32;
    return bytes;
}

// ---- TCubeCacheFltCol ----

double TCubeCacheFltCol::value(int recNo) const
{
    // Only indexes below recordCount are valid; unlike string columns, setValue writes in place
    // and never grows.
    if (recNo < 0 || recNo >= recordCount())
        raiseCubeError(TCubeText::errIndexOutOfBounds, qint64(recNo));
    return values[size_t(recNo)];
}

void TCubeCacheFltCol::setValue(int recNo, double x)
{
    if (recNo < 0 || recNo >= recordCount())
        raiseCubeError(TCubeText::errIndexOutOfBounds, qint64(recNo));
    values[size_t(recNo)] = x;
}

// ---- TCubeCacheDateCol ----

namespace {

QString captionOf(const QString& title, const QString& caption)
{
    // A part's caption is the part title followed by the date's caption in parentheses.
    return title + QStringLiteral(" (") + caption + QLatin1Char(')');
}

} // namespace

TCubeCacheDateCol::TCubeCacheDateCol(const QString& name, const QString& displayLabel,
                                     TDateSplit split)
    : name(name), displayLabel(displayLabel), split(split)
{
    using namespace cube_calendar;
    // The text column is sorted, and endLoad orders it by date value before text.
    textColumn = std::make_unique<TCubeCacheStrCol>(name, true);
    textColumn->displayLabel = displayLabel;
    struct Def {
        TDateInterval bit;
        const char* suffix;
        QString title;
        bool sorted;
    };
    // Year, week and day sort by their text. appendText zero-pads weeks and days so that text
    // order matches numeric order. Quarter, month and weekday stay unsorted.
    const Def defs[PartCount] = {
        {diYear, "_AsYear", yearTitle(), true},
        {diQuarter, "_AsQuarter", quarterTitle(), false},
        {diMonth, "_AsMonth", monthTitle(), false},
        {diWeek, "_AsWeek", weekTitle(), true},
        {diDay, "_AsDay", dayTitle(), true},
        {diWeekDay, "_AsWeekDay", weekDayTitle(), false},
    };
    for (int p = 0; p < PartCount; ++p) {
        // Only parts whose bit is set in split get a column; the rest stay null and are skipped
        // wherever parts are walked.
        if (!(split & defs[p].bit))
            continue;
        parts[p] = std::make_unique<TCubeCacheStrCol>(name + QLatin1String(defs[p].suffix),
                                                      defs[p].sorted);
        parts[p]->displayLabel = captionOf(defs[p].title, displayLabel);
    }
    // Unsorted parts stay in calendar order: seed them with every name.
    const QString empty = cubeText(TCubeText::cllEmptyField);
    // The empty-field text is seeded first, so it precedes every name.
    if (parts[Quarter])
        parts[Quarter]->seed(QStringList{empty} + quarterNames());
    if (parts[Month])
        parts[Month]->seed(QStringList{empty} + monthNames());
    if (parts[WeekDay])
        parts[WeekDay]->seed(QStringList{empty} + weekDayNames());
}

void TCubeCacheDateCol::beginLoad()
{
    textColumn->beginLoad();
    for (auto& p : parts)
        if (p)
            p->beginLoad();
}

// Any text new to the column gets an index at or past the old count, because values are only
// appended during load. Its date and part indexes are cached under that index, so later records
// with the same or a case-variant text skip the conversion.
void TCubeCacheDateCol::appendText(QStringView text)
{
    const QString empty = cubeText(TCubeText::cllEmptyField);
    const QStringView stored = text.isEmpty() ? QStringView(empty) : text;
    const int before = textColumn->valueCount();
    const int idx = textColumn->intern(stored);
    if (idx >= before) {
        // A new distinct text: convert it once and intern its parts.
        m_dates.resize(size_t(idx) + 1, std::nan(""));
        m_partIds.resize((size_t(idx) + 1) * PartCount, -1);
        QString partText[PartCount];
        if (text.isEmpty()) {
            for (auto& t : partText)
                t = empty;
        } else {
            // A text that does not convert raises here and aborts the whole load.
            const TDateTime dt = StrToDateTime(text.toString());
            m_dates[size_t(idx)] = dt;
            int y = 0, m = 0, d = 0;
            DecodeDate(dt, y, m, d);
            partText[Year] = QString::number(y);
            // The quarter comes from the month: May (5) gives (5-1)/3 = 1, the second quarter
            // name.
            partText[Quarter] = cube_calendar::quarterNames().at((m - 1) / 3);
            partText[Month] = cube_calendar::monthNames().at(m - 1);
            // The week number from QDate, two digits with a leading zero, so week 3 reads 03.
            partText[Week] = QStringLiteral("%1").arg(QDate(y, m, d).weekNumber(), 2, 10, QLatin1Char('0'));
            partText[Day] = QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0'));
            // DayOfWeek's result minus one indexes weekDayNames.
            partText[WeekDay] = cube_calendar::weekDayNames().at(DayOfWeek(dt) - 1);
        }
        for (int p = 0; p < PartCount; ++p)
            if (parts[p])
                m_partIds[size_t(idx) * PartCount + p] = parts[p]->intern(partText[p]);
    }
    // Every record gets an index in the text column and in each part present.
    textColumn->appendRecordIndex(idx);
    for (int p = 0; p < PartCount; ++p)
        if (parts[p])
            parts[p]->appendRecordIndex(m_partIds[size_t(idx) * PartCount + p]);
}

void TCubeCacheDateCol::endLoad()
{
    // Dates compare by their full date and time, ties by text; "<...>" first.
    const auto& dates = m_dates;
    TCubeCacheStrCol* col = textColumn.get();
    textColumn->endLoad([&dates, col](int a, int b) {
        // Comparator order: texts with no date (NaN) come before all dates, then dates by
        // date-time value, then by ansiCompareText, then by old index.
        const double da = size_t(a) < dates.size() ? dates[size_t(a)] : std::nan("");
        const double db = size_t(b) < dates.size() ? dates[size_t(b)] : std::nan("");
        const bool ea = std::isnan(da), eb = std::isnan(db);
        if (ea != eb)
            return ea;
        if (!ea && da != db)
            return da < db;
        const QString& ta = col->value(a).text;
        const QString& tb = col->value(b).text;
        const int c = ansiCompareText(ta, tb);
        if (c != 0)
            return c < 0;
        return a < b;
    });
    // Parts use their own order: the text sort for sorted parts, seed order for the rest.
    for (auto& p : parts)
        if (p)
            p->endLoad();
    // The conversion caches are needed only while records arrive.
    m_dates.clear();
    m_dates.shrink_to_fit();
    m_partIds.clear();
    m_partIds.shrink_to_fit();
    // Fixed widths replace the ones insertNew derived from the texts seen.
    if (parts[Quarter])
        parts[Quarter]->width = 5;
    if (parts[Month])
        parts[Month]->width = 8;
    if (parts[Week])
        parts[Week]->width = 2;
    if (parts[Day])
        parts[Day]->width = 2;
    if (parts[WeekDay])
        parts[WeekDay]->width = 5;
}

std::vector<TCubeCacheStrCol*> TCubeCacheDateCol::columns() const
{
    // The text column comes first, then the parts in Year to WeekDay order, which is the order
    // load appends them to the dimensions.
    std::vector<TCubeCacheStrCol*> out{textColumn.get()};
    for (const auto& p : parts)
        if (p)
            out.push_back(p.get());
    return out;
}
