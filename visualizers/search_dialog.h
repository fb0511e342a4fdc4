#pragma once
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class TDataSet;
class TField;

// What the user looks for: a field (by its caption), a text, how the text
// must stand in the value (0 "Внутри строки", 1 "С начала строки",
// 2 "Полное совпадение") and letter case (0 "Учитывать регистр",
// 1 "Не учитывать регистр").
struct TSearchRequest
{
    QString fieldLabel;
    QString text;
    int condition = 0;
    int caseMode = 0;
};

bool SearchMatches(const QString& value, const TSearchRequest& request);
// The first view row from fromRow on whose field text matches; -1 when none.
// Reads rows without moving the cursor.
int FindGridRow(TDataSet* dataSet, const TField* field, const TSearchRequest& request, int fromRow);

// The search dialog: field, text, condition and letter case.
class TSearchDialog : public QDialog
{
    Q_OBJECT
public:
    TSearchDialog(const QString& caption, const QStringList& fieldLabels, const TSearchRequest& initial,
                  QWidget* parent = nullptr);
    TSearchRequest request() const;

    QComboBox* fieldCombo() const { return m_field; }
    QLineEdit* textEdit() const { return m_text; }

private:
    QComboBox* m_field;
    QLineEdit* m_text;
    QComboBox* m_condition;
    QComboBox* m_case;
};
