#include "meta/ui/field_binding.h"
#include "foundation/ui/bound_field.h"
#include "foundation/ui/slot_guard.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

// Registered with the bound data set beside the owner's source, so that a
// post asks the binding for its pending value before the record is written.
class TQnFieldBindingLink : public TDataSource
{
public:
    explicit TQnFieldBindingLink(TQnFieldBinding* binding) : m_binding(binding) {}

protected:
    void dataEvent(TDataEvent event, TField*) override
    {
        if (event == TDataEvent::deUpdateRecord)
            m_binding->updateRecord();
    }

private:
    TQnFieldBinding* m_binding;
};

namespace {
bool isEditing(TDataSetState state)
{
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}
} // namespace

TQnFieldBinding::TQnFieldBinding(QWidget* editor, TDataSource* source, const QString& fieldName)
    : QObject(editor)
    , m_editor(editor)
    , m_source(source)
    , m_link(std::make_unique<TQnFieldBindingLink>(this))
    , m_fieldName(fieldName)
{
    editor->installEventFilter(this);
    if (source) {
        m_link->setDataSet(source->dataSet());
        connect(source, &TDataSource::dataChanged, this, [this](TField* f) { sourceChanged(f); });
        connect(source, &TDataSource::stateChanged, this, [this] {
            updateReadOnly();
            if (m_entering || (m_pending && isEditing(m_source->state())))
                return;
            refreshFromField();
        });
        connect(source, &TDataSource::dataSetAttached, this,
                [this] { m_link->setDataSet(m_source ? m_source->dataSet() : nullptr); });
        connect(source, &QObject::destroyed, this, [this] {
            m_pending = false;
            m_link->setDataSet(nullptr);
        });
    }
}

TQnFieldBinding::~TQnFieldBinding() = default;

TField* TQnFieldBinding::field() const
{
    return boundField(m_source, m_fieldName);
}

void TQnFieldBinding::setDataReadOnly(bool value)
{
    m_readOnly = value;
    updateReadOnly();
}

void TQnFieldBinding::updateReadOnly()
{
    setEditorReadOnly(boundFieldReadOnly(m_readOnly, field()));
}

void TQnFieldBinding::refreshFromField()
{
    m_pending = false;
    TField* f = field();
    showField(f && f->dataSet()->active() ? f : nullptr);
}

void TQnFieldBinding::sourceChanged(TField* changed)
{
    if (m_writing || m_entering)
        return;
    if (!changed || changed == field())
        refreshFromField();
}

bool TQnFieldBinding::enterEdit()
{
    if (m_pending)
        return true;
    bool editing = false;
    m_entering = true;
    const bool ok = guardedCall([&] {
        TField* f = field();
        editing = f && !m_readOnly && !f->readOnly() && m_source->edit();
    });
    m_entering = false;
    if (!ok || !editing) {
        // The data set cannot be edited: the field's value comes back.
        refreshFromField();
        return false;
    }
    m_pending = true;
    return true;
}

void TQnFieldBinding::typed()
{
    if (enterEdit() && m_onChange)
        m_onChange();
}

void TQnFieldBinding::chosen()
{
    if (!enterEdit())
        return;
    // A choice the field refuses is dropped: the field's value comes back.
    if (!guardedCall([this] { updateRecord(); })) {
        refreshFromField();
        return;
    }
    if (m_onChange)
        m_onChange();
}

void TQnFieldBinding::updateRecord()
{
    if (!m_pending)
        return;
    TField* f = field();
    if (!f || !m_source->enabled() || !m_source->edit()) {
        refreshFromField();
        return;
    }
    m_writing = true;
    try {
        writeField(f);
    } catch (...) {
        m_writing = false;
        throw;
    }
    m_writing = false;
    refreshFromField();
}

bool TQnFieldBinding::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::FocusOut && m_pending) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            guardedCall([this] { updateRecord(); });
    }
    return QObject::eventFilter(watched, event);
}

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

QWidget* TQnFieldBinding::editor() const
{
    return m_editor;
}

TDataSource* TQnFieldBinding::dataSource() const
{
    return m_source;
}
