#include "meta/ui/field_binding.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

// ---- memo ----

TQnMemoBinding::TQnMemoBinding(QPlainTextEdit* memo, TDataSource* source, const QString& fieldName)
    : TQnEditorBinding(memo, source, fieldName)
{
    connect(memo, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            typed();
    });
    updateReadOnly();
    refreshFromField();
}

void TQnMemoBinding::showField(TField* field)
{
    const QString text = field ? field->asString() : QString();
    if (text == m_edit->toPlainText())
        return;
    m_showing = true;
    m_edit->setPlainText(text);
    m_showing = false;
}

void TQnMemoBinding::writeField(TField* field) { field->setAsString(m_edit->toPlainText()); }
void TQnMemoBinding::setEditorReadOnly(bool readOnly) { m_edit->setReadOnly(readOnly); }

// ---- check box ----

TQnCheckBoxBinding::TQnCheckBoxBinding(QCheckBox* box, TDataSource* source, const QString& fieldName,
                                       const QString& valueChecked, const QString& valueUnchecked)
    : TQnEditorBinding(box, source, fieldName)
    , m_checked(valueChecked)
    , m_unchecked(valueUnchecked)
{
    connect(box, &QCheckBox::clicked, this, [this] {
        if (!m_showing)
            chosen();
    });
    updateReadOnly();
    refreshFromField();
}

void TQnCheckBoxBinding::showField(TField* field)
{
    m_showing = true;
    if (!field || field->isNull())
        m_edit->setChecked(false);
    else if (field->dataType() == TFieldType::ftBoolean)
        m_edit->setChecked(field->asBoolean());
    else if (field->isNumeric())
        m_edit->setChecked(field->asFloat() != 0);
    else
        m_edit->setChecked(field->asString() == m_checked);
    m_showing = false;
}

void TQnCheckBoxBinding::writeField(TField* field)
{
    // The two texts fit text fields only: a number stores 1 or 0.
    if (field->dataType() == TFieldType::ftBoolean)
        field->setAsBoolean(m_edit->isChecked());
    else if (field->isNumeric())
        field->setAsInteger(m_edit->isChecked() ? 1 : 0);
    else
        field->setAsString(m_edit->isChecked() ? m_checked : m_unchecked);
}

void TQnCheckBoxBinding::setEditorReadOnly(bool readOnly)
{
    // A read-only box keeps its look but takes no clicks.
    m_edit->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    m_edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

// ---- drop-down list ----

TQnComboBinding::TQnComboBinding(QComboBox* combo, TDataSource* source, const QString& fieldName)
    : TQnEditorBinding(combo, source, fieldName)
{
    if (combo->lineEdit()) {
        combo->lineEdit()->installEventFilter(this);
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this] {
            if (!m_showing)
                typed();
        });
    }
    connect(combo, &QComboBox::activated, this, [this] {
        if (!m_showing)
            chosen();
    });
    updateReadOnly();
    refreshFromField();
}

void TQnComboBinding::showField(TField* field)
{
    m_showing = true;
    const QString text = field ? field->text() : QString();
    const int index = m_edit->findText(text);
    m_edit->setCurrentIndex(index);
    if (m_edit->isEditable())
        m_edit->setEditText(text);
    m_showing = false;
}

void TQnComboBinding::writeField(TField* field) { field->setAsString(m_edit->currentText()); }

void TQnComboBinding::setEditorReadOnly(bool readOnly)
{
    if (m_edit->lineEdit())
        m_edit->lineEdit()->setReadOnly(readOnly);
    m_edit->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
}

// ---- lookup list ----

TQnLookupComboBinding::TQnLookupComboBinding(QComboBox* combo, TDataSource* source, const QString& fieldName)
    : TQnEditorBinding(combo, source, fieldName)
{
    connect(combo, &QComboBox::activated, this, [this] {
        if (!m_showing)
            chosen();
    });
    fillItems();
    updateReadOnly();
    refreshFromField();
}

QString TQnLookupComboBinding::keyFieldName() const
{
    TField* f = field();
    return f ? splitFieldNames(f->keyFields()).value(0) : QString();
}

void TQnLookupComboBinding::fillItems()
{
    m_showing = true;
    m_edit->clear();
    m_keys.clear();
    TField* f = field();
    TDataSet* lookup = f && f->isLookup() ? f->lookupDataSet() : nullptr;
    if (lookup && lookup->active()) {
        TField* result = lookup->findField(f->lookupResultField());
        QList<TField*> keys;
        for (const QString& name : splitFieldNames(f->lookupKeyFields()))
            if (TField* k = lookup->findField(name))
                keys << k;
        const int count = lookup->recordCount();
        for (int row = 0; result && row < count; ++row) {
            QVariantList values;
            for (TField* k : keys)
                values << lookup->valueAt(row, k);
            m_edit->addItem(lookup->displayTextAt(row, result));
            m_keys << values;
        }
    }
    m_showing = false;
}

void TQnLookupComboBinding::showField(TField* field)
{
    m_showing = true;
    m_edit->setCurrentIndex(field ? m_edit->findText(field->displayText()) : -1);
    m_showing = false;
}

void TQnLookupComboBinding::writeField(TField* field)
{
    const int index = m_edit->currentIndex();
    const QStringList keyFields = splitFieldNames(field->keyFields());
    TDataSet* record = field->dataSet();
    for (int i = 0; i < keyFields.size(); ++i) {
        TField* key = record->fieldByName(keyFields[i]);
        if (index < 0 || index >= m_keys.size())
            key->clear();
        else
            key->setValue(m_keys[index].value(i));
    }
}

void TQnLookupComboBinding::setEditorReadOnly(bool readOnly)
{
    m_edit->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    m_edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}
