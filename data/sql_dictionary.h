#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TQnIniFile;

// One term of a SQL dictionary: the name identifies it, the group is a free
// word ("SQL", "MODE"), the value is what SQL generation uses, the remark a
// note for the user.
struct TQnSQLDictItem
{
    QString name;
    QString group;
    QString value;
    QString remark;

    bool operator==(const TQnSQLDictItem&) const = default;
};

// The terms of a dictionary in order. Duplicate names are allowed; lookups
// take the first. Index access out of range raises EListError.
class TQnSQLDictItems
{
public:
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    const TQnSQLDictItem& at(int index) const;
    TQnSQLDictItem& at(int index);
    // Position of the first term of exactly that name (letter case counts); -1 when none.
    int indexOf(const QString& name) const;
    QStringList names() const;

    void append(TQnSQLDictItem item) { m_items.push_back(std::move(item)); }
    void removeAt(int index);
    void clear() { m_items.clear(); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    bool operator==(const TQnSQLDictItems&) const = default;

private:
    std::vector<TQnSQLDictItem> m_items;
};

// Appends a term.
void AddDictItem(TQnSQLDictItems& items, const QString& name, const QString& group,
                 const QString& value, const QString& remark);
// Drops every term.
void ClearDictItems(TQnSQLDictItems& items);

// A connection's SQL terms: how field and table names are bracketed, the
// postfix of field aliases, the upper-casing function. Kept in one ini section
// as four parallel string lists; a file of predefined dictionaries (one per
// section) may be named in ReadyDictFileName.
class TQnSQLDictionary : public QObject
{
    Q_OBJECT
public:
    explicit TQnSQLDictionary(QObject* owner = nullptr);
    ~TQnSQLDictionary() override;

    TQnSQLDictItems& Items() { return m_items; }
    const TQnSQLDictItems& Items() const { return m_items; }

    QString ReadyDictFileName() const { return m_readyDictFileName; }
    void setReadyDictFileName(const QString& fileName) { m_readyDictFileName = fileName; }

    // The predefined dictionary last selected. Setting it loads the section of
    // that name (letter case ignored) from ReadyDictFileName; a file without
    // that section shows "Словарь %s не найден" and keeps the terms and the name.
    QString DictName() const { return m_dictName; }
    void setDictName(const QString& name);

    // The value of the first term of exactly that name; empty when none.
    void GetValue(const QString& name, QString& value) const;
    QString GetValue(const QString& name) const;
    bool ItemExists(const QString& name) const;

    // Dest's terms become copies of these; Dest takes ReadyDictFileName (not DictName).
    void CopyTo(TQnSQLDictionary& dest) const;
    // Appends every default term whose name is not present yet.
    void AddDefaultTerms();

    // The four lists "ITEM_NAME", "ITEM_GROUP", "ITEM_VALUE", "ITEM_REMARK" of one section.
    void SaveToIni(TQnIniFile& ini, const QString& section) const;
    // Replaces the terms by the section's. A section whose group, value or
    // remark list is shorter than the name list raises EListError and leaves
    // the terms as they were.
    void LoadFromIni(const TQnIniFile& ini, const QString& section);

    // Let the user choose a section of the predefined file and write the terms
    // there or read them from it; true when a section was chosen.
    bool ExportToFile(const QString& fileName);
    bool ImportFromFile(const QString& fileName);

    // The dictionary editor on a copy; on OK the copy's terms come back. True on OK.
    bool Edit();

    // The editor and the section choice are forms of the widgets layer, which
    // installs them; without them Edit, ExportToFile and ImportFromFile do nothing.
    using EditHook = std::function<bool(TQnSQLDictionary& copy)>;
    static void SetEditHook(EditHook hook);
    // Choice of one line of names under a caption; index in (preselected) and out.
    using ChooseHook = std::function<bool(QStringList& names, int& index, const QString& caption)>;
    static void SetChooseHook(ChooseHook hook);

private:
    bool chooseSection(const QString& fileName, const QString& caption, bool write);

    TQnSQLDictItems m_items;
    QString m_readyDictFileName;
    QString m_dictName;
};
