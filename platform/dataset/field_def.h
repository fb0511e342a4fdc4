#pragma once
#include <QString>
#include <QStringList>
#include <vector>
#include "platform/dataset/field_type.h"

// One column of a data set's record structure.
struct TFieldDef
{
    QString name;
    TFieldType dataType = TFieldType::ftUnknown;
    int size = 0;          // characters of a string type, bytes of a bytes type, else 0
    int precision = 0;     // BCD precision, kept as stored
    bool required = false;
    // Attributes kept with the structure (virtual-database files store them).
    bool hidden = false;
    bool readOnly = false;
    bool link = false;
    bool unnamed = false;
    bool fixed = false;

    bool operator==(const TFieldDef&) const = default;
};

// Ordered field definitions. Names are found ignoring letter case. The field
// number of a definition is its position + 1.
class TFieldDefs
{
public:
    int count() const { return int(m_defs.size()); }
    bool isEmpty() const { return m_defs.empty(); }
    // Checked access: an index out of range raises EListError.
    const TFieldDef& at(int index) const;
    TFieldDef& at(int index);
    const TFieldDef& operator[](int index) const { return at(index); }
    TFieldDef& operator[](int index) { return at(index); }

    // Appends and returns the new definition.
    TFieldDef& add(const QString& name, TFieldType type, int size = 0, bool required = false);
    TFieldDef& add(const TFieldDef& def);
    void removeAt(int index);
    void clear() { m_defs.clear(); }

    int indexOf(const QString& name) const;   // -1 when absent
    const TFieldDef* find(const QString& name) const;
    TFieldDef* find(const QString& name);
    QStringList names() const;

    auto begin() const { return m_defs.begin(); }
    auto end() const { return m_defs.end(); }
    bool operator==(const TFieldDefs&) const = default;

private:
    std::vector<TFieldDef> m_defs;
};

// Index options of a named index.
enum TIndexOption : unsigned {
    ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8
};

// A named index: ";"-separated fields, optionally descending or ignoring case
// per field (descFields / caseInsFields) or for all of them (options).
struct TIndexDef
{
    QString name;
    QString fields;
    unsigned options = 0;
    QString descFields;
    QString caseInsFields;
    int groupingLevel = 0;
    bool operator==(const TIndexDef&) const = default;
};

// Named index definitions; names are found ignoring letter case.
class TIndexDefs
{
public:
    int count() const { return int(m_defs.size()); }
    const TIndexDef& at(int index) const;   // raises EListError out of range
    // Adds or, when the name exists, replaces the definition of that name.
    TIndexDef& add(const TIndexDef& def);
    bool remove(const QString& name);
    void clear() { m_defs.clear(); }
    int indexOf(const QString& name) const;
    const TIndexDef* find(const QString& name) const;
    auto begin() const { return m_defs.begin(); }
    auto end() const { return m_defs.end(); }

private:
    std::vector<TIndexDef> m_defs;
};

// Splits a ";"-separated field list, trimming each name and dropping empty ones.
QStringList splitFieldNames(const QString& list);
