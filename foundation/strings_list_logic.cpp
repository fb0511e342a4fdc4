/*
 * Edits the dialog's list of "name=hint" lines in place through the reference it holds, finding
 * lines by their name, the text before the first "=". prepare gives every line an "=" so the
 * name/hint split holds, and cutToNames strips the hints when the dialog is accepted.
 */
#include "foundation/strings_list_logic.h"

void TStringsListLogic::prepare()
{
    for (QString& line : m_list)
        if (!line.contains(QLatin1Char('=')))
            line += QLatin1Char('=');
}

QString TStringsListLogic::nameOf(const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

QStringList TStringsListLogic::names() const
{
    QStringList result;
    for (const QString& line : m_list)
        result << nameOf(line);
    return result;
}

QString TStringsListLogic::hint(int row) const
{
    if (row < 0 || row >= m_list.size())
        return QString();
    const QString& line = m_list[row];
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

QString TStringsListLogic::shortHint(const QString& hint)
{
    return hint.size() > 20 ? hint.left(20) + QStringLiteral("...") : hint;
}

int TStringsListLogic::indexOfName(const QString& name) const
{
    for (int i = 0; i < m_list.size(); ++i)
        if (nameOf(m_list[i]) == name)
            return i;
    return -1;
}

int TStringsListLogic::add(const QString& name)
{
    m_list.append(name + QLatin1Char('='));
    return int(m_list.size()) - 1;
}

// The line changed is the first one with row's name, so with duplicate names it may be an earlier
// line. The hint is dropped, leaving "newName=". The row returned is the first line that now holds
// newName.
int TStringsListLogic::edit(int row, const QString& newName)
{
    if (row < 0 || row >= m_list.size())
        return row;
    const int index = indexOfName(nameOf(m_list[row]));
    if (index >= 0)
        m_list[index] = newName + QLatin1Char('=');
    return indexOfName(newName);
}

// With duplicate names the first line of that name is removed. The row above it is returned for
// selection, or -1 when the first line went.
int TStringsListLogic::remove(int row)
{
    if (row < 0 || row >= m_list.size())
        return -1;
    const int index = indexOfName(nameOf(m_list[row]));
    if (index < 0)
        return -1;
    m_list.removeAt(index);
    return index > 0 ? index - 1 : -1;
}

void TStringsListLogic::cutToNames()
{
    for (QString& line : m_list)
        line = nameOf(line).trimmed();
}
