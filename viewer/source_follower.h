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
// the filter text changes while browsing, and when the source asks for an
// update.
class TQnSourceFollower
{
public:
    // ready: whether the visualizer may show now (besides an open data set).
    TQnSourceFollower(std::function<void()> show, std::function<bool()> ready);
    ~TQnSourceFollower();
    TQnSourceFollower(const TQnSourceFollower&) = delete;
    TQnSourceFollower& operator=(const TQnSourceFollower&) = delete;

    // Follows source (nothing for none) with context as the receiver.
    void Bind(QObject* context, TQnMetaSource* source);

private:
    void unbind();
    void follow();

    std::function<void()> m_show;
    std::function<bool()> m_ready;
    TQnMetaSource* m_source = nullptr;
    QList<QMetaObject::Connection> m_links;
    QString m_lastFilter;
    bool m_active = false;
    // The data opened while the source was being prepared: shown once the
    // source is prepared.
    bool m_waitingForPrepare = false;
};
