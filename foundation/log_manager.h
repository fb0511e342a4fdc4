#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <memory>

class QTimer;

// The program's daily log: one file per start day ("ddmmyyyy.log") in the log
// folder, lines "date TAB time TAB text CR LF" in code page 1251, buffered in
// memory and appended in batches of 21 lines. A line waits at most a second
// (while an event loop runs, or until the next line comes), and an error line
// ("Ошибка...") is written at once: the lines before a kill or a crash are the
// ones that tell what happened. The file name is fixed when the object is
// created, so a run past midnight keeps its start day's file.
class TQnLogManager
{
public:
    // Blanks around the folder are ignored; a trailing "/" (or "\") is optional.
    explicit TQnLogManager(const QString& logFolder);
    // Flushes; a failure is dropped here (a destructor cannot report it).
    ~TQnLogManager();
    TQnLogManager(const TQnLogManager&) = delete;
    TQnLogManager& operator=(const TQnLogManager&) = delete;

    // Buffers the text, each of its lines with the date and time; flushes
    // when more than 20 lines are waiting, when the text is an error line or
    // when the oldest waiting line is a second old. Raises EQnError when the
    // flush fails.
    void Add(const QString& text);
    // Appends the buffer to the file (creating it when missing) and empties it.
    // Raises EQnError when the file cannot be opened or written; the lines stay
    // buffered for the next attempt.
    void Flush();

    const QString& fileName() const { return m_fileName; }
    const QString& logFolder() const { return m_logFolder; }
    int count() const { return m_count; }

    // Routes the platform's log lines (uiLog) here until this object is
    // destroyed; write failures there are ignored.
    void installAsUiLogSink();

private:
    QString m_logFolder;
    QString m_fileName;
    QByteArray m_buffer;
    int m_count = 0;
    bool m_isSink = false;
    QElapsedTimer m_waiting;          // since the oldest line in the buffer came
    std::unique_ptr<QTimer> m_timer;  // writes what waits when nothing more comes
};
