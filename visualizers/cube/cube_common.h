#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TCubeEngine;

enum TCubeFieldType { cftDimension, cftDate, cftCase };
enum TAggregationType { atSum, atMin, atMax, atAvg, atCount };
enum TCubeChartType { ctBars, ctLines, ctPoints, ctArea, ctPie };
enum TCubeDimensionTypes { cdtCols, cdtRows, cdtUnused };
enum TCubeGridCasesShowMethod { csmValues, csmPercentByCol, csmPercentByRow };
enum TCubeCaseFilterType {
    ftInterval, ftLess, ftGreate, ftEqual, ftNotEqual, ftLessOrEqual, ftGreateOrEqual,
    ftTopN, ftBottomN
};
enum TCubeAlignment { taLeftJustify, taRightJustify, taCenter };

// Calendar parts of a date field, as bits of one byte.
enum TDateInterval : std::uint8_t {
    diCustom = 1, diYear = 2, diQuarter = 4, diMonth = 8, diWeek = 16, diDay = 32, diWeekDay = 64
};
using TDateSplit = std::uint8_t;
// Every part but the week: what a date field without an explicit split gets.
inline constexpr TDateSplit kDefaultDateSplit = diYear | diQuarter | diMonth | diDay | diWeekDay;

// Stored names of the enumerations (and back; -1 for an unknown name).
QString cubeEnumName(TAggregationType v);
QString cubeEnumName(TCubeFieldType v);
QString cubeEnumName(TCubeChartType v);
QString cubeEnumName(TCubeCaseFilterType v);
int cubeAggregationFromName(const QString& name);
int cubeFieldTypeFromName(const QString& name);
int cubeChartTypeFromName(const QString& name);
int cubeCaseFilterTypeFromName(const QString& name);

// An owned, ordered list of items; out-of-range access raises EListError.
template <class Item>
class TCubeCollection
{
public:
    TCubeCollection() = default;
    TCubeCollection(const TCubeCollection&) = delete;
    TCubeCollection& operator=(const TCubeCollection&) = delete;
    virtual ~TCubeCollection() = default;

    int count() const { return int(m_items.size()); }
    Item* item(int index) const;
    Item* operator[](int index) const { return item(index); }
    Item* add();
    void remove(int index);
    void clear() { m_items.clear(); }
    // Replaces the items by copies of other's.
    void assign(const TCubeCollection& other);
    // Moves an item to another index.
    void move(int from, int to);

protected:
    virtual void itemAdded(Item*) {}

private:
    std::vector<std::unique_ptr<Item>> m_items;
};

class TCubeDimensions;

// One dimension of the rows or the columns.
class TCubeDimension
{
public:
    explicit TCubeDimension(TCubeDimensions* owner = nullptr) : m_owner(owner) {}
    const QString& fieldName() const { return m_fieldName; }
    // Also takes the source field's caption as display name when the owning
    // engine has a source.
    void setFieldName(const QString& name);
    const QString& displayName() const { return m_displayName; }
    void setDisplayName(const QString& name) { m_displayName = name; }
    void assign(const TCubeDimension& other);
    void setOwner(TCubeDimensions* owner) { m_owner = owner; }

private:
    TCubeDimensions* m_owner;
    QString m_fieldName;
    QString m_displayName;
};

class TCubeDimensions : public TCubeCollection<TCubeDimension>
{
public:
    explicit TCubeDimensions(TCubeEngine* engine = nullptr) : m_engine(engine) {}
    TCubeEngine* engine() const { return m_engine; }
    TCubeDimension* add(const QString& fieldName);
    using TCubeCollection<TCubeDimension>::add;

protected:
    void itemAdded(TCubeDimension* item) override { item->setOwner(this); }

private:
    TCubeEngine* m_engine;
};

// One fact shown by the cube.
class TCubeCase
{
public:
    QString fieldName;
    TCubeAlignment alignment = taRightJustify;
    QString displayFormat = QStringLiteral(",0.00");
    bool visible = true;
    TAggregationType aggregationType = atSum;
    void assign(const TCubeCase& other) { *this = other; }
    // The format its values are shown in: a count is whole.
    QString shownFormat() const { return aggregationType == atCount ? QStringLiteral(",0") : displayFormat; }
};

class TCubeCases : public TCubeCollection<TCubeCase>
{
public:
    TCubeCase* add(const QString& fieldName, TAggregationType type = atSum);
    using TCubeCollection<TCubeCase>::add;
};

// Accepted values of one dimension.
class TCubeDimensionFilter
{
public:
    QString fieldName;
    int fieldNo = -1;
    const QStringList& acceptValues() const { return m_acceptValues; }
    // Copies the lines and sorts them ignoring letter case.
    void setAcceptValues(const QStringList& values);
    void assign(const TCubeDimensionFilter& other);

private:
    QStringList m_acceptValues;
};

class TCubeDimensionFilters : public TCubeCollection<TCubeDimensionFilter>
{
public:
    // First filter whose field name equals name exactly, else -1.
    int indexOfField(const QString& name) const;
};

// Keeps the values of one dimension whose aggregate of one fact passes a test.
class TCubeCaseFilter
{
public:
    QString dimensionName;
    QString caseName;
    TCubeCaseFilterType filterType = ftInterval;
    TAggregationType aggregationType = atSum;
    double min = 0;
    double max = 0;
    int count = 0;
    void assign(const TCubeCaseFilter& other) { *this = other; }
    // Whether an aggregate passes the test.
    bool passes(double aggregate) const;
};

// ---- template implementation ----

#include "platform/core/error.h"

template <class Item>
Item* TCubeCollection<Item>::item(int index) const
{
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Индекс списка вне диапазона (%1)").arg(index));
    return m_items[size_t(index)].get();
}

template <class Item>
Item* TCubeCollection<Item>::add()
{
    m_items.push_back(std::make_unique<Item>());
    Item* it = m_items.back().get();
    itemAdded(it);
    return it;
}

template <class Item>
void TCubeCollection<Item>::remove(int index)
{
    item(index);
    m_items.erase(m_items.begin() + index);
}

template <class Item>
void TCubeCollection<Item>::assign(const TCubeCollection& other)
{
    if (&other == this)
        return;
    m_items.clear();
    for (const auto& src : other.m_items)
        add()->assign(*src);
}

template <class Item>
void TCubeCollection<Item>::move(int from, int to)
{
    item(from);
    item(to);
    auto p = std::move(m_items[size_t(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(p));
}
