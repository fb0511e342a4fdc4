/*
 * Binds a widget to one field reached through a TDataSource: a plain-text memo, a check box, a
 * combo box or a lookup combo box, with the shared work in TQnEditorBinding. Each binding fills
 * its widget in showField, writes the widget's value back in writeField and applies the read-only
 * state in setEditorReadOnly. User edits are reported through typed() or chosen(). showField sets
 * m_showing while it changes the widget, so the signal handlers ignore those changes. Each
 * constructor connects its signals and then calls updateReadOnly and refreshFromField.
 */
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
    // A null field shows as empty text; an equal text leaves the editor alone.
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
        // A box that cannot store into its field changes nothing.
        if (field() && storeOf(field()) == TStore::None)
            refreshFromField();
        else if (!m_showing)
            chosen();
    });
    updateReadOnly();
    refreshFromField();
}

namespace {
// A configured check-box text that is a number ("-1", "0", "2,5").
bool numberOf(const QString& text, double& value)
{
    bool ok = false;
    // Spaces are trimmed and a comma is taken as the decimal point, so "2,5" gives 2.5; a text
    // like "Y" is not a number.
    value = QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok;
}
} // namespace

TQnCheckBoxBinding::TStore TQnCheckBoxBinding::storeOf(const TField* field)
{
    // The tests run in order, so a boolean field counts as Boolean before any numeric test.
    if (!field)
        return TStore::None;
    const TFieldType type = field->dataType();
    if (type == TFieldType::ftBoolean)
        return TStore::Boolean;
    if (field->isNumeric())
        return TStore::Number;
    if (isStringType(type) || isMemoType(type))
        return TStore::Text;
    return TStore::None;
}

double TQnCheckBoxBinding::numberFor(bool checked) const
{
    // A text that is a number goes in as it is; other texts as 1 and 0.
    double value = 0;
    // For example, texts "-1" and "0" store -1 and 0, while texts "Y" and "N" store 1 and 0.
    if (numberOf(checked ? m_checked : m_unchecked, value))
        return value;
    return checked ? 1 : 0;
}

void TQnCheckBoxBinding::showField(TField* field)
{
    m_showing = true;
    // A null field, or one that stores nothing, shows unchecked.
    switch (field && !field->isNull() ? storeOf(field) : TStore::None) {
    case TStore::Boolean: m_edit->setChecked(field->asBoolean()); break;
    // Any number other than the unchecked value shows checked, for example 5 when the unchecked
    // text is "0".
    case TStore::Number: m_edit->setChecked(field->asFloat() != numberFor(false)); break;
    // A text field shows checked only on an exact match with the checked text.
    case TStore::Text: m_edit->setChecked(field->asString() == m_checked); break;
    case TStore::None: m_edit->setChecked(false); break;
    }
    m_showing = false;
}

void TQnCheckBoxBinding::writeField(TField* field)
{
    const bool checked = m_edit->isChecked();
    switch (storeOf(field)) {
    case TStore::Boolean: field->setAsBoolean(checked); break;
    case TStore::Number: field->setAsFloat(numberFor(checked)); break;
    case TStore::Text: field->setAsString(checked ? m_checked : m_unchecked); break;
    case TStore::None: break;
    }
}

void TQnCheckBoxBinding::setEditorReadOnly(bool readOnly)
{
    // A field that holds neither the texts nor a number takes no clicks; a
    // read-only box keeps its look.
    const TField* f = field();
    readOnly = readOnly || (f && storeOf(f) == TStore::None);
    m_edit->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    m_edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

// ---- drop-down list ----

TQnComboBinding::TQnComboBinding(QComboBox* combo, TDataSource* source, const QString& fieldName)
    : TQnEditorBinding(combo, source, fieldName)
{
    if (combo->lineEdit()) {
        combo->lineEdit()->installEventFilter(this);
        // textEdited fires only on user edits, and activated only when the user picks an item.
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
    // A text not in the list gives index -1 and no selection; an editable combo still shows that
    // text in its line edit.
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
    // With mouse events passing through, the mouse can't open the list; unlike the lookup binding,
    // the focus policy is left unchanged.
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
    // Returns the first name in the field's key field list, or empty when there is no field.
    return f ? splitFieldNames(f->keyFields()).value(0) : QString();
}

void TQnLookupComboBinding::fillItems()
{
    // Items and m_keys are filled in step: item i's key values are m_keys[i], in the order of the
    // lookup key fields that were found.
    m_showing = true;
    m_edit->clear();
    m_keys.clear();
    TField* f = field();
    TDataSet* lookup = f && f->isLookup() ? f->lookupDataSet() : nullptr;
    // With no lookup data set, an inactive one or no result field, the list stays empty.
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
    // Matches by display text, so when texts repeat the first such item is chosen.
    m_edit->setCurrentIndex(field ? m_edit->findText(field->displayText()) : -1);
    m_showing = false;
}

void TQnLookupComboBinding::writeField(TField* field)
{
    const int index = m_edit->currentIndex();
    const QStringList keyFields = splitFieldNames(field->keyFields());
    TDataSet* record = field->dataSet();
    // Each key field of the record takes the key value at the same position from the chosen item;
    // with no valid choice, every key field is cleared.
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
