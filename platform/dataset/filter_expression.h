#pragma once
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include "platform/dataset/field_type.h"

// A filter text, parsed once and evaluated per record on the client:
//   conditions   a = b, <>, !=, <, <=, >, >=, LIKE / NOT LIKE (% and _),
//                IS [NOT] NULL, F = NULL, F <> NULL
//   combined by  AND, OR, NOT and parentheses
//   operands     field names bare, in [ ] or " "; 'text' with '' for an
//                apostrophe; numbers with "." or ","; TRUE, FALSE, NULL;
//                dates dd.MM.yyyy[ H:mm[:ss]] bare or quoted (a quoted text
//                compared with a date field is read as a date)
//   a text ending in "*" compared with "=" matches by prefix unless
//   foNoPartialCompare is given.
// An empty (blank) text accepts every record. Parse errors raise EFilterError.
class TFilterExpression
{
public:
    // How the evaluator reads operands: a field's type and value by name.
    struct Resolver
    {
        // Column id of a field name (>= 0), or -1 when the name is unknown.
        std::function<int(const QString& name)> fieldId;
        std::function<TFieldType(int id)> fieldType;
    };
    // Value of a field of the record being tested.
    struct Record
    {
        virtual ~Record() = default;
        virtual bool isNull(int id) const = 0;
        virtual qint64 intValue(int id) const = 0;    // integer, Boolean
        virtual double floatValue(int id) const = 0;  // numbers, date-times
        virtual QStringView stringValue(int id) const = 0;
        virtual QVariant value(int id) const = 0;     // other kinds
    };

    // Parses; raises EFilterError with the position and what was expected.
    // Unknown field names raise EFilterError ("Поле '%s' не найдено").
    TFilterExpression(const QString& text, const Resolver& resolver,
                      bool caseInsensitive = false, bool noPartialCompare = false);
    ~TFilterExpression();
    TFilterExpression(const TFilterExpression&) = delete;
    TFilterExpression& operator=(const TFilterExpression&) = delete;

    bool isEmpty() const;
    bool evaluate(const Record& record) const;
    // Only checks the syntax (field names are not resolved).
    static void checkSyntax(const QString& text);

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};
