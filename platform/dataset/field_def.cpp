/*
 * Keeps the ordered field and index definitions of a data set's record structure and looks them up
 * by name. Both lists store copies in a vector and find names by a linear, case-insensitive scan
 * that returns the first match. Checked access raises EListError through one shared helper. Field
 * definitions may repeat a name, while adding an index replaces one that already holds the name.
 */
#include "platform/dataset/field_def.h"

namespace {
// Shared by both lists' checked accessors; the message carries the bad index and the current
// count, so at(5) on three definitions reports 5 and 3.
[[noreturn]] void outOfRange(int index, int count)
{
    throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1), элементов: %2")
                         .arg(index).arg(count));
}
}

const TFieldDef& TFieldDefs::at(int index) const
{
    if (index < 0 || index >= count())
        outOfRange(index, count());
    return m_defs[size_t(index)];
}

TFieldDef& TFieldDefs::at(int index)
{
    if (index < 0 || index >= count())
        outOfRange(index, count());
    return m_defs[size_t(index)];
}

// Only name, type, size and required are set here; the other attributes keep their defaults. The
// returned reference stays valid only until the vector next grows or shrinks.
TFieldDef& TFieldDefs::add(const QString& name, TFieldType type, int size, bool required)
{
    TFieldDef def;
    def.name = name;
    def.dataType = type;
    def.size = size;
    def.required = required;
    return add(def);
}

TFieldDef& TFieldDefs::add(const TFieldDef& def)
{
    m_defs.push_back(def);
    return m_defs.back();
}

void TFieldDefs::removeAt(int index)
{
    // Called only for its range check, so a bad index throws before erase is reached.
    at(index);
    m_defs.erase(m_defs.begin() + index);
}

int TFieldDefs::indexOf(const QString& name) const
{
    // With duplicate names the first one wins, so later duplicates cannot be found by name.
    for (size_t i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TFieldDef* TFieldDefs::find(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_defs[size_t(i)];
}

TFieldDef* TFieldDefs::find(const QString& name)
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_defs[size_t(i)];
}

QStringList TFieldDefs::names() const
{
    QStringList out;
    for (const auto& d : m_defs)
        out << d.name;
    return out;
}

const TIndexDef& TIndexDefs::at(int index) const
{
    if (index < 0 || index >= count())
        outOfRange(index, count());
    return m_defs[size_t(index)];
}

TIndexDef& TIndexDefs::add(const TIndexDef& def)
{
    // Replacing in place keeps the position of an existing index, so reusing a name in any letter
    // case leaves count() unchanged.
    const int i = indexOf(def.name);
    if (i >= 0) {
        m_defs[size_t(i)] = def;
        return m_defs[size_t(i)];
    }
    m_defs.push_back(def);
    return m_defs.back();
}

bool TIndexDefs::remove(const QString& name)
{
    const int i = indexOf(name);
    if (i < 0)
        return false;
    m_defs.erase(m_defs.begin() + i);
    return true;
}

int TIndexDefs::indexOf(const QString& name) const
{
    for (size_t i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TIndexDef* TIndexDefs::find(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_defs[size_t(i)];
}

QStringList splitFieldNames(const QString& list)
{
    QStringList out;
    // For "A; ;B;" the parts are A, a blank, B and an empty one, giving [A, B].
    for (const QString& part : list.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}
