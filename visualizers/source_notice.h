#pragma once
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class TQnContainer;
class TQnMetaSource;

// Why a view of a meta source shows no rows, said where they would be (the
// container's notice): the filter the source refused, else the database it
// could not connect, else its reading that was stopped. The notice follows
// the source and goes when the source reads again; a notice set by someone
// else (a source gone) is left alone.
class TQnSourceNotice : public QObject
{
    Q_OBJECT
public:
    explicit TQnSourceNotice(TQnContainer* container);

    // Follows this source from now on (nullptr: none) and shows what it says.
    void follow(TQnMetaSource* source);
    // The refused filter, else the failed connection, else the stopped
    // reading; empty while the source reads.
    QString text() const;
    // Whether the source reads nothing and says why: its connection failed
    // or its reading was stopped.
    bool unread() const;
    // Shows text(), or takes away the notice this object showed last.
    void show();
    // A view that orders its notices itself is told instead of show().
    void setOnChange(std::function<void()> fn) { m_onChange = std::move(fn); }
    // A refresh of the view: when the source was not read (its database
    // could not be connected, its reading was stopped or failed), the source
    // is prepared anew (the database may be back) and, when it reads, the
    // container is prepared to show it. False when the source was read: the
    // view refreshes as usual.
    bool retryReading();

private:
    void changed();

    TQnContainer* m_container;
    QPointer<TQnMetaSource> m_source;
    QMetaObject::Connection m_refusalLink;
    QMetaObject::Connection m_failureLink;
    QMetaObject::Connection m_stopLink;
    QString m_shown;
    std::function<void()> m_onChange;
};
