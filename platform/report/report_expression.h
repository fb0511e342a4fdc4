#pragma once
#include "platform/report/report_template.h"

#include <QHash>
#include <QVariant>
#include <functional>
#include <memory>

class TReportEvaluator;

// A function a report's expressions may call. Arguments arrive as the texts
// written in the call; the function evaluates those it needs through the
// evaluator (a data set name, for one, is taken as written).
struct TReportFunction
{
    QString name;
    QString category;
    QString description;
    std::function<QVariant(const QStringList& args, TReportEvaluator& evaluator)> call;
};

// What names in expressions mean while a report is built: fields, variables,
// running totals and functions.
class TReportScope
{
public:
    virtual ~TReportScope() = default;
    // The value of a field or variable; false when the name is unknown.
    virtual bool value(const QString& name, QVariant& out) = 0;
    // The text a field shows (its display format); false when not a field.
    virtual bool displayText(const QString& name, QString& out) { Q_UNUSED(name); Q_UNUSED(out); return false; }
    // A value in the form a field shows its own values (a total of that
    // field); false when not a field.
    virtual bool displayTextAs(const QString& name, const QVariant& value, QString& out)
    {
        Q_UNUSED(name); Q_UNUSED(value); Q_UNUSED(out);
        return false;
    }
    // SUM of an expression or COUNT of records for the band being built.
    virtual QVariant aggregate(const QString& function, const QString& argument) = 0;
    // A user function; nullptr when there is none of that name.
    virtual const TReportFunction* function(const QString& name) = 0;
};

// Parses and evaluates expressions: numbers, 'texts', names of fields
// ("Alias.Field", "Alias.\"Field name\"") and variables (PAGE#, TOTALPAGES,
// LINE#), + - * / with MOD and DIV, comparisons (= <> < > <= >=), AND, OR,
// NOT, and the functions IF, FORMATFLOAT, FORMATDATETIME, DATE, TIME, SUM,
// COUNT and those of the scope. Parsed expressions are kept for reuse.
class TReportEvaluator
{
public:
    explicit TReportEvaluator(TReportScope& scope);
    ~TReportEvaluator();

    // Raises EReportError for a malformed expression or an unknown name.
    QVariant evaluate(const QString& expression);
    // The text with every [expression] part replaced by its value's text; a
    // field, and a SUM of one field, show in the field's display format.
    QString expandText(const QString& text);
    // The arguments of every SUM call in an expression (parsed, not evaluated).
    QStringList sumArguments(const QString& expression);
    // The [expression] parts of a text.
    static QStringList expressionParts(const QString& text);

    TReportScope& scope() { return m_scope; }
    // The text of a value as a report shows it (numbers with a decimal comma).
    static QString toText(const QVariant& value);
    static double toNumber(const QVariant& value);
    static bool toBool(const QVariant& value);

    struct Node;

private:
    const Node& parsed(const QString& expression);
    QVariant eval(const Node& node);

    TReportScope& m_scope;
    QHash<QString, std::shared_ptr<Node>> m_cache;
};
