/*
 * Keeps an editor and one field of a data source in step. The binding follows the source's data,
 * state and attach signals to show the field again, and enters edit state on the user's first
 * change. It writes the pending value on focus loss, on a choice, or when a post reaches the link
 * data source that shares the bound data set. m_pending marks an unwritten value, and m_entering
 * and m_writing mute the echoes of the binding's own edit() and write. Subclasses supply
 * showField, writeField and setEditorReadOnly and report changes through typed or chosen.
 */
#include "foundation/ui/field_binding.h"
#include "foundation/ui/bound_field.h"
#include "foundation/ui/slot_guard.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include <QFocusEvent>
#include <QWidget>
#include <utility>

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
    // The filter sees the editor's focus loss, which writes a pending value.
    editor->installEventFilter(this);
    connectSource();
}

void TQnFieldBinding::connectSource()
{
    // Old connections are dropped first, so a new source does not leave the binding listening to
    // two.
    for (const auto& c : std::exchange(m_connections, {}))
        disconnect(c);
    TDataSource* source = m_source;
    m_link->setDataSet(source ? source->dataSet() : nullptr);
    if (!source)
        return;
    m_connections << connect(source, &TDataSource::dataChanged, this, [this](TField* f) { sourceChanged(f); });
    m_connections << connect(source, &TDataSource::stateChanged, this, [this] {
        updateReadOnly();
        // Entering edit state keeps the pending value; post, cancel and
        // close drop it.
        if (m_entering || (m_pending && isEditing(m_source->state())))
            return;
        refreshFromField();
    });
    m_connections << connect(source, &TDataSource::dataSetAttached, this,
                             [this] { m_link->setDataSet(m_source ? m_source->dataSet() : nullptr); });
    m_connections << connect(source, &QObject::destroyed, this, [this] {
        // With the source gone there is no record to write, so nothing stays pending and the link
        // leaves the data set.
        m_pending = false;
        m_link->setDataSet(nullptr);
    });
}

void TQnFieldBinding::setDataSource(TDataSource* source)
{
    m_source = source;
    connectSource();
    updateReadOnly();
    refreshFromField();
}

void TQnFieldBinding::setFieldName(const QString& name)
{
    m_fieldName = name;
    updateReadOnly();
    refreshFromField();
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
    // A field of a closed data set shows as empty: showField gets null.
    showField(f && f->dataSet()->active() ? f : nullptr);
}

void TQnFieldBinding::sourceChanged(TField* changed)
{
    // Changes caused by the binding's own edit() or write must not overwrite the editor.
    if (m_writing || m_entering)
        return;
    // A calculated or lookup field follows the fields it is made of: a key
    // typed elsewhere shows the value it selects.
    TField* f = field();
    // A null changed refreshes for any field. E.g. a lookup field bound here with its key typed in
    // another editor: changed is the key, not f, but f is not fkData and nothing is pending, so
    // the editor refreshes.
    if (!changed || changed == f || (f && f->fieldKind() != TFieldKind::fkData && !m_pending))
        refreshFromField();
}

bool TQnFieldBinding::enterEdit()
{
    if (m_pending)
        return true;
    bool editing = false;
    // Set across edit() so that the state and data signals it raises neither refresh the editor
    // nor drop the user's text.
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
    // m_writing is also cleared before the rethrow, so later changes still show; m_pending stays
    // true in that case.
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
        // Focus lost to another window or to a popup keeps the value pending; a move within the
        // window writes it.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            guardedCall([this] { updateRecord(); });
    }
    return QObject::eventFilter(watched, event);
}

QWidget* TQnFieldBinding::editor() const
{
    return m_editor;
}

TDataSource* TQnFieldBinding::dataSource() const
{
    return m_source;
}
