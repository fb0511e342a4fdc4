#pragma once
#include <QStringList>
#include "foundation/ui/field_binding.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QWidget;
class TDataSource;
class TField;

// A memo: typed text is written when the memo is left.
class TQnMemoBinding : public TQnEditorBinding<QPlainTextEdit>
{
    Q_OBJECT
public:
    TQnMemoBinding(QPlainTextEdit* memo, TDataSource* source, const QString& fieldName);

protected:
    void showField(TField* field) override;
    void writeField(TField* field) override;
    void setEditorReadOnly(bool readOnly) override;
};

// A check box over a field: a text field stores the two texts, a number
// field the texts that are numbers and 1 or 0 for the others, a Boolean
// field true and false; over any other field the box is read-only. A click
// writes at once.
class TQnCheckBoxBinding : public TQnEditorBinding<QCheckBox>
{
    Q_OBJECT
public:
    TQnCheckBoxBinding(QCheckBox* box, TDataSource* source, const QString& fieldName,
                       const QString& valueChecked, const QString& valueUnchecked);

    enum class TStore { None, Boolean, Number, Text };
    // What a box stores in a field of that kind (None: it cannot).
    static TStore storeOf(const TField* field);

protected:
    void showField(TField* field) override;
    void writeField(TField* field) override;
    void setEditorReadOnly(bool readOnly) override;

private:
    double numberFor(bool checked) const;

    QString m_checked;
    QString m_unchecked;
};

// An editable drop-down list of fixed items: typed text is written when the
// list is left, a chosen item at once.
class TQnComboBinding : public TQnEditorBinding<QComboBox>
{
    Q_OBJECT
public:
    TQnComboBinding(QComboBox* combo, TDataSource* source, const QString& fieldName);

protected:
    void showField(TField* field) override;
    void writeField(TField* field) override;
    void setEditorReadOnly(bool readOnly) override;
};

// A lookup field shown as a list of its lookup data set's result values;
// choosing one writes the lookup key into the key fields of the record.
class TQnLookupComboBinding : public TQnEditorBinding<QComboBox>
{
    Q_OBJECT
public:
    TQnLookupComboBinding(QComboBox* combo, TDataSource* source, const QString& fieldName);
    // Rereads the items from the lookup data set.
    void fillItems();
    // The data field the lookup writes (its first key field).
    QString keyFieldName() const;

protected:
    void showField(TField* field) override;
    void writeField(TField* field) override;
    void setEditorReadOnly(bool readOnly) override;

private:
    QList<QVariantList> m_keys;   // per item, the lookup key values
};
