/*
 * Maps the cube enumerations to and from their stored names, and implements the items the engine's
 * collections hold. A dimension takes its caption from the owning engine's source, a dimension
 * filter keeps its accepted texts sorted, and a case filter tests one aggregate.
 */
#include "visualizers/cube/cube_common.h"
#include "platform/text/cp1251.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_source.h"
#include <algorithm>

namespace {

// Linear scan over n names compared ignoring letter case, so "ATSUM" finds index 0 of the
// aggregation names.
int indexIn(const char* const* names, int n, const QString& name)
{
    for (int i = 0; i < n; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const char* const kAggNames[] = {"atSum", "atMin", "atMax", "atAvg", "atCount"};
const char* const kFieldTypeNames[] = {"cftDimension", "cftDate", "cftCase"};
const char* const kChartNames[] = {"ctBars", "ctLines", "ctPoints", "ctArea", "ctPie"};
const char* const kFilterNames[] = {"ftInterval", "ftLess", "ftGreate",
                                    "ftEqual", "ftNotEqual", "ftLessOrEqual",
                                    "ftGreateOrEqual", "ftTopN", "ftBottomN"};

} // namespace

// The enum value indexes the name table directly, so each table's order must match its enum's
// declaration order.
QString cubeEnumName(TAggregationType v) { return QLatin1String(kAggNames[v]); }
QString cubeEnumName(TCubeFieldType v) { return QLatin1String(kFieldTypeNames[v]); }
QString cubeEnumName(TCubeChartType v) { return QLatin1String(kChartNames[v]); }
QString cubeEnumName(TCubeCaseFilterType v) { return QLatin1String(kFilterNames[v]); }
int cubeAggregationFromName(const QString& n) { return indexIn(kAggNames, 5, n); }
int cubeFieldTypeFromName(const QString& n) { return indexIn(kFieldTypeNames, 3, n); }
int cubeChartTypeFromName(const QString& n) { return indexIn(kChartNames, 5, n); }
int cubeCaseFilterTypeFromName(const QString& n) { return indexIn(kFilterNames, 9, n); }

void TCubeDimension::setFieldName(const QString& name)
{
    // The field name is stored first, so it holds even when no source is reachable. The display
    // name changes only when a source field of exactly that name exists.
    m_fieldName = name;
    TCubeEngine* engine = m_owner ? m_owner->engine() : nullptr;
    TCubeSource* source = engine ? engine->cubeSource() : nullptr;
    if (!source)
        return;
    const TCubeSourceFields& fields = source->fields();
    for (int i = 0; i < fields.count(); ++i)
        if (fields.item(i)->fieldName() == name) {
            m_displayName = fields.item(i)->displayLabel;
            return;
        }
}

void TCubeDimension::assign(const TCubeDimension& other)
{
    // The other item's display name is copied first, so it survives when setFieldName finds no
    // matching source field.
    m_displayName = other.m_displayName;
    setFieldName(other.m_fieldName);
}

TCubeDimension* TCubeDimensions::add(const QString& fieldName)
{
    TCubeDimension* d = add();
    d->setFieldName(fieldName);
    return d;
}

TCubeCase* TCubeCases::add(const QString& fieldName, TAggregationType type)
{
    TCubeCase* c = add();
    c->fieldName = fieldName;
    c->aggregationType = type;
    return c;
}

void TCubeDimensionFilter::setAcceptValues(const QStringList& values)
{
    m_acceptValues = values;
    // stable_sort keeps the given order among texts that compare equal.
    std::stable_sort(m_acceptValues.begin(), m_acceptValues.end(),
                     [](const QString& a, const QString& b) { return ansiCompareText(a, b) < 0; });
}

void TCubeDimensionFilter::assign(const TCubeDimensionFilter& other)
{
    fieldName = other.fieldName;
    m_acceptValues = other.m_acceptValues;
}

int TCubeDimensionFilters::indexOfField(const QString& name) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->fieldName == name)
            return i;
    return -1;
}

bool TCubeCaseFilter::passes(double a) const
{
    switch (filterType) {
    // The one-sided tests all compare against min. Only the interval uses max, and both of its
    // ends are inclusive: with min 10 and max 20, both 10 and 20 pass and 21 does not.
    case ftInterval: return min <= a && a <= max;
    case ftLess: return a < min;
    case ftGreate: return a > min;
    case ftEqual: return a == min;
    case ftNotEqual: return a != min;
    case ftLessOrEqual: return a <= min;
    case ftGreateOrEqual: return a >= min;
    case ftTopN:
    // Top and bottom N are not decided per aggregate here, so every value passes this test.
    case ftBottomN: return true;
    }
    return true;
}
