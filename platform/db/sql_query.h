#pragma once
#include "platform/db/sql_data_set.h"

// A read-only data set over the result of a SQL text. Named parameters are
// written ":name" (outside quotes, comments and "::" casts); without any the
// text runs as it is, so a ":" that is no parameter never trips it.
class TSqlQuery : public TSqlDataSet
{
    Q_OBJECT
public:
    explicit TSqlQuery(QObject* owner = nullptr);
    ~TSqlQuery() override;

    const QString& sql() const { return m_sql; }
    // Changing the text closes the query and forgets its field definitions.
    void setSql(const QString& text);

    // Parameters, found in the text in order of first use (names ignore case).
    QStringList paramNames() const;
    int paramCount() const { return int(m_params.size()); }
    bool hasParam(const QString& name) const;
    QVariant paramValue(const QString& name) const;
    // Raises "Параметр '%s' не найден" for a name the text does not use. A
    // QDate, QTime or QDateTime value, or a given field type, decides how the
    // value is sent; TDateTime numbers need the type.
    void setParamValue(const QString& name, const QVariant& value,
                       TFieldType type = TFieldType::ftUnknown);
    void clearParams();

    // Runs a statement that returns no rows; the number of rows it changed.
    int execSql();
    int rowsAffected() const { return m_rowsAffected; }

    // The text with "?" in place of each parameter, and the names in order.
    struct ParsedSql
    {
        QString text;
        QStringList names;   // one per "?", repeated names repeat
    };
    static ParsedSql parseParams(const QString& sql);

protected:
    void doInitFieldDefs() override;
    void doOpen() override;
    bool doFetchMore(int maxRows) override;
    void doRefresh() override;
    bool doCanModify() const override { return false; }

private:
    struct Param
    {
        QString name;
        QVariant value;
        TFieldType type = TFieldType::ftUnknown;
    };
    void execute();
    QVariantList boundValues(const ParsedSql& parsed);
    int indexOfParam(const QString& name) const;

    QString m_sql;
    ParsedSql m_parsed;
    std::vector<Param> m_params;
    int m_rowsAffected = -1;
    bool m_pendingResult = false;   // executed by doInitFieldDefs, not yet read
};
