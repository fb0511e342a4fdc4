#pragma once
#include "platform/report/report.h"

#include <QDialog>

class QListWidget;
class QPlainTextEdit;
class QLabel;

// Builds an expression: lists the report's data sets with their fields and
// the functions with their category and description; a double click inserts
// the item into the text.
class TReportExpressionDialog : public QDialog
{
    Q_OBJECT
public:
    TReportExpressionDialog(const TReport& report, const QString& expression, QWidget* parent = nullptr);
    QString expression() const;

    // The names a list shows: "Alias" entries, the fields of one as
    // "Alias.\"Field\"", and the functions as "NAME" with their category.
    static QStringList dataSetNames(const TReport& report);
    static QStringList fieldNames(const TReport& report, const QString& alias);

private:
    void insert(const QString& text);

    const TReport& m_report;
    QListWidget* m_dataSets;
    QListWidget* m_fields;
    QListWidget* m_functions;
    QLabel* m_description;
    QPlainTextEdit* m_text;
};
