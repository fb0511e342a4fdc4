#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include "platform/dataset/dataset.h"

// The link between a data set and the controls and sources that show it.
// A data set tells each attached source about moves, data changes and state
// changes; the source passes them on through its signals (any number of
// controls) and its single-slot hooks (the owner's event handlers).
//
// dataChanged(field): field == nullptr when the record or the whole data
// changed (open, move, post, filter, refresh); a field when one field of the
// current record changed while editing.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    TDataSet* dataSet() const { return m_dataSet; }
    void setDataSet(TDataSet* dataSet);
    // A disabled source passes nothing on and reports the state as inactive.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    // Controls may put the data set into edit state when the user types.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    TDataSetState state() const;
    // Puts the data set into edit state when AutoEdit is on and it browses;
    // returns whether it is now editing or inserting.
    bool edit();

    using TDataChangeEvent = std::function<void(TDataSource*, TField*)>;
    using TNotifyEvent = std::function<void(TDataSource*)>;
    void setOnDataChange(TDataChangeEvent fn) { m_onDataChange = std::move(fn); }
    void setOnStateChange(TNotifyEvent fn) { m_onStateChange = std::move(fn); }
    void setOnUpdateData(TNotifyEvent fn) { m_onUpdateData = std::move(fn); }
    const TDataChangeEvent& onDataChange() const { return m_onDataChange; }
    const TNotifyEvent& onStateChange() const { return m_onStateChange; }
    const TNotifyEvent& onUpdateData() const { return m_onUpdateData; }

signals:
    void dataChanged(TField* field);
    // The current record moved (a part of dataChanged with field == nullptr).
    void recordMoved();
    // The rows or the layout changed as a whole (open, close, post, delete,
    // filter, index, refresh): views reread.
    void dataSetChanged();
    void stateChanged();
    // Before a post: controls write their pending edits into the fields.
    void updateData();
    void dataSetAttached();

protected:
    friend class TDataSet;
    // Called by the data set; subclasses may add their own reaction.
    virtual void dataEvent(TDataEvent event, TField* field);

private:
    void dataSetDestroyed();
    // stateChanged and dataChanged, each with its handler.
    void notifyState();
    void notifyData(TField* field);
    // A change of everything: the state, the rows and the current record.
    void notifyWholeChange();

    TDataSet* m_dataSet = nullptr;
    QMetaObject::Connection m_destroyConnection;
    bool m_enabled = true;
    bool m_autoEdit = true;
    TDataSetState m_lastState = TDataSetState::dsInactive;
    TDataChangeEvent m_onDataChange;
    TNotifyEvent m_onStateChange;
    TNotifyEvent m_onUpdateData;
};
