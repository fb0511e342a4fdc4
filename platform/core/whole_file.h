#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// A file written whole or not at all. The bytes go to a temporary file beside
// the file (named by UnusedSibling(file, "~tmp"), so a leftover tells its
// process), are flushed to the disk and take the file's name only at commit.
// A name that is a link is written at the link's target, which keeps its
// permissions; the link stays. Used for every single file the program writes.
class TWholeFile
{
public:
    explicit TWholeFile(const QString& fileName);
    // An uncommitted temporary file is removed.
    ~TWholeFile();
    TWholeFile(const TWholeFile&) = delete;
    TWholeFile& operator=(const TWholeFile&) = delete;

    // Makes the temporary file. False, with errorString(), when the file (or
    // the link's target) exists but is not a writable regular file, or the
    // temporary file cannot be made.
    bool open();
    // Where the bytes go until commit.
    QIODevice& device() { return m_temp; }
    // The temporary file's name, for a writer that takes a name instead of
    // the device: it writes there (opening the file for writing, never
    // replacing it) before commit.
    QString temporaryName() const { return m_tempName; }
    bool write(const QByteArray& bytes);
    // Flushes the bytes and renames the temporary file over the file. False,
    // with errorString(), on any failure; the file is as it was then.
    bool commit();
    // Drops what was written; the file stays as it was.
    void cancelWriting();
    QString errorString() const { return m_error; }
    // The file the bytes replace: the name given, or the end of its links.
    QString targetName() const { return m_target; }

private:
    bool fail(int code);
    bool fail(const QString& text);

    QString m_fileName;
    QString m_target;
    QString m_tempName;
    QFile m_temp;
    QString m_error;
    bool m_failed = false;
};

// Writes bytes as TWholeFile does. False with errorText set on failure.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);
