#pragma once
#include <QList>
#include <QMetaObject>
#include <QString>
#include <functional>

class QObject;
class TQnMetaSource;

// Keeps a document visualizer in step with its meta source: it shows again
// once when the source's data set opens (when the source is being prepared,
// once the preparing has given the fields their captions and formats), when
// the filter text changes while browsing, and when the rows change under it
// while browsing (records posted or deleted, the data read anew, rows written
// by a transfer or emptied through another cursor of the same table).
//
// A change of the rows is shown once for any number of changes: when the
// program next waits for the user, or when the last Hold ends. A record being
// posted is shown once it is written: a view read while the record is still
// being written would read it (and post it) from inside its own reading.
// Notifications that showing a view causes (its reading of the rows) are no
// change and start no other showing.
class TQnSourceFollower
{
public:
    // What the follower reacts to: everything above, or only the changes of
    // the rows and the filter (a visualizer that follows the opening itself).
    enum class Follow { All, DataOnly };
    // ready: whether the visualizer may show now (besides an open data set).
    TQnSourceFollower(std::function<void()> show, std::function<bool()> ready, Follow follow = Follow::All);
    ~TQnSourceFollower();
    TQnSourceFollower(const TQnSourceFollower&) = delete;
    TQnSourceFollower& operator=(const TQnSourceFollower&) = delete;

    // Follows source (nothing for none) with context as the receiver.
    void Bind(QObject* context, TQnMetaSource* source);

    // While one lives (a command that changes data in many steps: a transfer,
    // a script), changed visualizers wait; the last one to end shows them.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

private:
    void unbind();
    void follow();
    void rowsChanged();
    // Shows a change of the rows that is still waiting; errors are shown.
    void showPending();
    void showNow();
    static void showAllPending();

    std::function<void()> m_show;
    std::function<bool()> m_ready;
    Follow m_follow;
    QObject* m_context = nullptr;
    TQnMetaSource* m_source = nullptr;
    QList<QMetaObject::Connection> m_links;
    QString m_lastFilter;
    QString m_filterAtOpen;
    bool m_active = false;
    bool m_browsing = false;
    // The data opened while the source was being prepared: shown once the
    // source is prepared.
    bool m_waitingForPrepare = false;
    // The open or close just seen: its own change of the rows is no news.
    bool m_justOpened = false;
    bool m_pending = false;
};
