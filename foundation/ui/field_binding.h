#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QEvent;
class QWidget;
class TDataSource;
class TField;
class TQnFieldBindingLink;

// Binds one editor to one field of a data source. The first change the user
// makes puts the data set into edit state (refused: the field's value comes
// back); the editor's value is written into the field when the editor is
// left, when an item is chosen or clicked, or before the record is posted,
// never per keystroke. A move, a cancel or a write from elsewhere shows the
// field's value again.
class TQnFieldBinding : public QObject
{
    Q_OBJECT
public:
    TQnFieldBinding(QWidget* editor, TDataSource* source, const QString& fieldName);
    ~TQnFieldBinding() override;

    // Another source or field: the editor shows the new field's value, a
    // pending value is dropped.
    void setDataSource(TDataSource* source);
    void setFieldName(const QString& name);

    QWidget* editor() const;
    TDataSource* dataSource() const;
    const QString& fieldName() const { return m_fieldName; }
    // The bound field, nullptr when there is none.
    TField* field() const;
    bool pending() const { return m_pending; }
    // Read-only by the binding, the field or an inactive data set.
    void setDataReadOnly(bool value);
    bool dataReadOnly() const { return m_readOnly; }
    // Writes the pending value; raises when the field refuses it (the value
    // then stays pending).
    void updateRecord();
    // Shows the field's value, dropping a pending one.
    void refreshFromField();

    // Called after the user changed the editor (the change handler of the
    // record dialog hangs here).
    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }

protected:
    virtual void showField(TField* field) = 0;      // field may be null: empty
    virtual void writeField(TField* field) = 0;
    virtual void setEditorReadOnly(bool readOnly) = 0;
    // The user changed the editor: enter edit state, keep the value pending.
    void typed();
    // The user chose a value: enter edit state and write it now.
    void chosen();
    // Puts the data set into edit state for a change; false when refused.
    bool enterEdit();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateReadOnly();

private:
    void sourceChanged(TField* changed);
    void connectSource();

    QPointer<QWidget> m_editor;
    QPointer<TDataSource> m_source;
    std::unique_ptr<TQnFieldBindingLink> m_link;
    QString m_fieldName;
    bool m_readOnly = false;
    bool m_pending = false;
    bool m_entering = false;
    bool m_writing = false;
    std::function<void()> m_onChange;
    QList<QMetaObject::Connection> m_connections;
};

// The binding of one kind of editor; m_showing is set while the binding fills
// the editor, so that the editor's change signals are not taken for the user's.
template <class Editor>
class TQnEditorBinding : public TQnFieldBinding
{
protected:
    TQnEditorBinding(Editor* editor, TDataSource* source, const QString& fieldName)
        : TQnFieldBinding(editor, source, fieldName)
        , m_edit(editor)
    {
    }

    Editor* m_edit;
    bool m_showing = false;
};
