#pragma once
#include <QByteArray>
#include <QString>

// The program's daily log: one file per start day ("ddmmyyyy.log") in the log
// folder, lines "date TAB time TAB text CR LF" in code page 1251, buffered in
// memory and appended in batches of 21 lines. The file name is fixed when the
// object is created, so a run past midnight keeps its start day's file.
class TQnLogManager
{
public:
    // Blanks around the folder are ignored; a trailing "/" (or "\") is optional.
    explicit TQnLogManager(const QString& logFolder);
    // Flushes; a failure is dropped here (a destructor cannot report it).
    ~TQnLogManager();
    TQnLogManager(const TQnLogManager&) = delete;
    TQnLogManager& operator=(const TQnLogManager&) = delete;

    // Buffers one line; when more than 20 are waiting, flushes them.
    // Raises EQnError when the flush fails.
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
};
