#pragma once
#include <QString>
#include <QStringList>

// The list behind the one-item choice dialog: lines of a name, "=" and a hint,
// edited in place (the caller's list, not a copy). Every operation returns the
// row to select afterwards, -1 for none.
class TStringsListLogic
{
public:
    enum Option { ooChoose = 1, ooAdd = 2, ooEdit = 4, ooDelete = 8 };

    explicit TStringsListLogic(QStringList& list) : m_list(list) {}

    // Appends "=" to every line without one.
    void prepare();
    QStringList names() const;
    QString hint(int row) const;         // the line without its first "name="
    static QString shortHint(const QString& hint);  // 20 characters and "..."
    static QString nameOf(const QString& line);      // the part before the first "="

    int add(const QString& name);
    int edit(int row, const QString& newName);
    int remove(int row);
    // After OK: every line cut to its trimmed name.
    void cutToNames();

    int count() const { return int(m_list.size()); }

private:
    int indexOfName(const QString& name) const;
    QStringList& m_list;
};
