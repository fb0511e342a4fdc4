#pragma once
#include <QString>
#include <memory>
#include <vector>

// One link between meta sources, members named by their keys in
// "coordinator.ini". A filter link restricts the dependent source
// (SOURCE_NAME) by FIELD_NAME SIGN value; a macro link puts the value in
// place of "[NAME]" in the dependent's SQL text. The value comes from a
// variable, a field of a master source or a fixed expression.
class TQnFilterStruct
{
public:
    enum : quint8 { kFilterLink = 0, kMacroLink = 1 };
    enum : quint8 { kValueVariable = 0, kValueSource = 1, kValueExpression = 2 };

    int ID = -1;
    QString NAME;
    quint8 TYPE_RELATION = kFilterLink;
    QString SOURCE_NAME;
    QString FIELD_NAME;
    QString SIGN = QStringLiteral("=");
    quint8 TYPE_VALUE = kValueSource;
    // The expression (TYPE_VALUE 2), else the value computed last.
    QString VALUE;
    QString DEFAULT_VALUE = QStringLiteral("0");
    bool ACTIVE = true;
    QString MASTER_SOURCE;
    // The master's field (source), or the variable's name (variable).
    QString MASTER_FIELD;
    bool CHECK_NULL = true;

    // "Фильтр" / "Макроподстановка".
    QString GetRelationCaption() const;
    // "Переменная" / "Источник" / "Выражение".
    QString GetValueKindCaption() const;
    // "Да" / "Нет".
    QString GetActiveCaption() const;
    // The link as one line for the editors and the debug report.
    QString GetExpressionText() const;
};

// Copies all thirteen members.
void CopyLink(const TQnFilterStruct& source, TQnFilterStruct& target);

// The links of a document in order; the list owns them. Index access out of
// range raises EListError.
class TQnFilterList
{
public:
    int Count() const { return int(m_items.size()); }
    TQnFilterStruct* GetItem(int index) const;
    TQnFilterStruct* Add(std::unique_ptr<TQnFilterStruct> link);
    int IndexOf(const TQnFilterStruct* link) const;
    // Frees the link; false when it is not in the list.
    bool Remove(TQnFilterStruct* link);
    void Exchange(int a, int b);
    void Clear() { m_items.clear(); }
    // The largest ID + 1 (IDs below -1 count as -1); 0 for an empty list.
    int NextFreeID() const;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<std::unique_ptr<TQnFilterStruct>> m_items;
};
