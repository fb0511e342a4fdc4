/*
 * Converts a memory table's field definitions to and from the text rows a structure editor edits,
 * and rebuilds a table with a new structure while keeping its records. FieldRowsOf turns
 * definitions into rows, and FieldDefsOfRows parses them back, checking names, types and numbers
 * through TextToFieldType and numberOrZero. ApplyStructure fills a scratch table from a clone of
 * the old cursor, using one Carry per field that can take its value. It then tries the old index
 * and filter on the scratch table. Only after that does it close the original, give it the new
 * definitions and copy the records back.
 */
#include "data/cds_table_structure.h"

#include "data/cds_database.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/text/cp1251.h"

#include <array>

namespace {

// Indexed by a TFieldType's number, so the order must follow the enum; both FieldTypeToText and
// TextToFieldType rely on the position, and entry 0 is the fallback name.
const std::array<const char*, kFieldTypeCount> kTypeNames = {
    "UNKNOWN", "STRING", "SMALLINT", "INTEGER", "WORD", "BOOLEAN", "FLOAT", "CURRENCY", "BCD",
    "DATE", "TIME", "DATETIME", "BYTES", "VARBYTES", "AUTOINC", "BLOB", "MEMO", "GRAPHIC",
    "FMTMEMO", "PARADOXOLE", "DBASEOLE", "TYPEDBINARY", "CURSOR", "FIXEDCHAR", "WIDESTRING",
    "LARGEINT", "ADT", "ARRAY", "REFERENCE", "DATASET", "ORABLOB", "ORACLOB", "VARIANT",
    "INTERFACE", "IDISPATCH", "GUID", "TIMESTAMP", "FMTBCD"};

// Suspends a data set's display for a scope.
class DisplayOff
{
public:
    // Controls are disabled on construction and enabled again on destruction, so they come back
    // even when ApplyStructure leaves by an exception; copying is deleted so the pair never runs
    // twice.
    explicit DisplayOff(TDataSet& dataSet) : m_dataSet(dataSet) { m_dataSet.disableControls(); }
    ~DisplayOff() { m_dataSet.enableControls(); }
    DisplayOff(const DisplayOff&) = delete;
    DisplayOff& operator=(const DisplayOff&) = delete;

private:
    TDataSet& m_dataSet;
};

// Blank text after trimming gives 0 with *given false; " 12 " gives 12 with *given true, while
// "12a" raises ECDSError rather than quietly becoming 0.
int numberOrZero(const QString& text, bool* given)
{
    const QString t = text.trimmed();
    *given = !t.isEmpty();
    if (!*given)
        return 0;
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok)
        throw ECDSError(QStringLiteral("\"%1\" не является целым числом").arg(t));
    return value;
}

// One carried value: the reader's field at the former position and the new field.
struct Carry
{
    TField* from;
    TField* to;
    // True only when the types differ and the new field is a STRING field, so the value goes over
    // through asString and setAsString.
    bool asText;
};

} // namespace

QString FieldTypeToText(TFieldType type)
{
    const int index = int(type);
    // A number outside the table gives the first name instead of reading past the array.
    if (index < 0 || index >= kFieldTypeCount)
        return QString::fromLatin1(kTypeNames[0]);
    return QString::fromLatin1(kTypeNames[size_t(index)]);
}

void GetFieldTypeNames(QStringList* strings)
{
    if (!strings)
        return;
    strings->clear();
    for (const char* name : kTypeNames)
        strings->append(QString::fromLatin1(name));
}

TFieldType TextToFieldType(const QString& text)
{
    // The text is upper-cased before comparing, so "integer" and "Integer" both find the INTEGER
    // entry.
    const QString upper = text.toUpper();
    for (int i = 0; i < kFieldTypeCount; ++i)
        if (upper == QLatin1String(kTypeNames[size_t(i)]))
            return TFieldType(i);
    return TFieldType::ftUnknown;
}

bool FieldTypeTakesSize(TFieldType type)
{
    using enum TFieldType;
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftDate:
    case ftTime: case ftDateTime: case ftAutoInc: case ftLargeint: case ftGuid: case ftTimeStamp:
        return false;
    default:
        return true;
    }
}

QList<TQnFieldRow> FieldRowsOf(const TFieldDefs& defs)
{
    QList<TQnFieldRow> rows;
    for (int i = 0; i < defs.count(); ++i) {
        const TFieldDef& def = defs[i];
        TQnFieldRow row;
        // The position lets ApplyStructure find the former field later, even after the row is
        // renamed or moved.
        row.sourceIndex = i;
        row.name = def.name;
        row.type = FieldTypeToText(def.dataType);
        row.size = QString::number(def.size);
        row.precision = QString::number(def.precision);
        row.required = def.required;
        rows.append(row);
    }
    return rows;
}

TFieldDefs FieldDefsOfRows(const QList<TQnFieldRow>& rows)
{
    TFieldDefs defs;
    for (const TQnFieldRow& row : rows) {
        const QString name = row.name.trimmed();
        if (name.isEmpty())
            throw ECDSError(QStringLiteral("Не указано имя поля"));
        // Checked against the definitions added so far, so the second row with a name already used
        // raises.
        if (defs.indexOf(name) >= 0)
            throw ECDSError(QStringLiteral("Поле с именем %1 уже существует").arg(name));
        TFieldDef def;
        def.name = name;
        def.dataType = TextToFieldType(row.type.trimmed());
        if (def.dataType == TFieldType::ftUnknown)
            throw ECDSError(QStringLiteral("Неизвестный тип поля %1: \"%2\"").arg(name, row.type));
        bool given = false;
        const int size = numberOrZero(row.size, &given);
        // A size typed for a fixed-size type is still parsed, so bad text raises, but it is
        // dropped: "10" on an INTEGER row leaves def.size untouched.
        if (given && FieldTypeTakesSize(def.dataType))
            def.size = size;
        // Precision is always taken, 0 when blank, whatever the type.
        def.precision = numberOrZero(row.precision, &given);
        def.required = row.required;
        defs.add(def);
    }
    return defs;
}

void ApplyStructure(TMemTable& table, const QList<TQnFieldRow>& rows)
{
    DisplayOff off(table);
    // With no rows the table copies the structure of an empty memory table and ends without
    // fields; no row is checked.
    if (rows.isEmpty()) {
        TMemTable empty;
        table.copyStructure(empty);
        return;
    }
    const TFieldDefs defs = FieldDefsOfRows(rows);

    // The new table, built aside from a cursor over every record of the old one.
    TMemTable aside;
    aside.fieldDefs() = defs;
    aside.createDataSet();
    // Only an open table has records to carry; a closed one just gets the new structure below.
    if (table.active()) {
        TMemTable reader;
        reader.cloneCursor(&table, true);
        const TFieldDefs& former = reader.fieldDefs();
        std::vector<Carry> carries;
        for (const TQnFieldRow& row : rows) {
            // Rows added since loading (sourceIndex -1), or pointing past the former fields, carry
            // nothing, and their new fields start null.
            if (row.sourceIndex < 0 || row.sourceIndex >= former.count())
                continue;
            TField* from = reader.findField(former[row.sourceIndex].name);
            TField* to = aside.fieldByName(row.name.trimmed());
            if (!from)
                continue;
            // Example: INTEGER to INTEGER copies the value, INTEGER to STRING copies "42" as text,
            // and INTEGER to FLOAT gets no Carry, so that field stays null.
            if (from->dataType() == to->dataType())
                carries.push_back({from, to, false});
            else if (to->dataType() == TFieldType::ftString)
                carries.push_back({from, to, true});
        }
        // A failing assignment or post, such as a required field left null, cancels the pending
        // append and rethrows before the original table is touched.
        for (reader.first(); !reader.eof(); reader.next()) {
            aside.append();
            try {
                for (const Carry& c : carries) {
                    if (c.from->isNull())
                        continue;
                    if (c.asText)
                        c.to->setAsString(c.from->asString());
                    else
                        c.to->setValue(c.from->value());
                }
                aside.post();
            } catch (...) {
                aside.cancel();
                throw;
            }
        }
    }

    // The table's own index and filter must hold on the new structure too:
    // tried aside, so a field they need that is gone refuses the change here.
    aside.indexDefs() = table.indexDefs();
    // An index name takes precedence over index field names, matching whichever of the two the
    // table uses.
    if (!table.indexName().isEmpty())
        aside.setIndexName(table.indexName());
    else if (!table.indexFieldNames().isEmpty())
        aside.setIndexFieldNames(table.indexFieldNames());
    aside.setFilterOptions(table.filterOptions());
    aside.setFilter(table.filter());
    aside.setFiltered(table.filtered());

    // Every record went over: the table takes the new structure and the records.
    TMemTable all;
    all.cloneCursor(&aside, true);
    // From here on the original is rebuilt: it is closed, gets the scratch table's definitions and
    // a new data set, then every record is appended again.
    table.close();
    table.fieldDefs() = aside.fieldDefs();
    table.createDataSet();
    std::vector<std::pair<TField*, TField*>> pairs;
    // Fields are paired by definition name, which exists in both tables because both got the same
    // definitions.
    for (int i = 0; i < defs.count(); ++i)
        pairs.emplace_back(all.fieldByName(defs[i].name), table.fieldByName(defs[i].name));
    for (all.first(); !all.eof(); all.next()) {
        table.append();
        for (const auto& [from, to] : pairs)
            if (!from->isNull())
                to->setValue(from->value());
        table.post();
    }
    // Leaves the table on its first record.
    table.first();
}
