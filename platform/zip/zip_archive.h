#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include "platform/core/error.h"

// ZIP archives over libzip. Encryption is the traditional PKWARE scheme (what
// common unzip tools read), applied to every file entry when a password is
// given; a password goes to the archive as its CP1251 bytes. Entry names are
// written UTF-8 flagged; a name read without the flag is UTF-8 when it is valid
// UTF-8 and code page 866 otherwise.

// Any failure of the archive layer (I/O, libzip).
VESK_DECLARE_ERROR(EZipError, EQnError)
// The archive itself is bad: not a ZIP, damaged, or holding an entry that may
// not be extracted (absolute name, "..", link...).
VESK_DECLARE_ERROR(EZipCorrupt, EZipError)
// An encrypted entry could not be read with the password given.
VESK_DECLARE_ERROR(EZipWrongPassword, EZipError)
// The unpacked entries would not fit on the disk of the target folder.
VESK_DECLARE_ERROR(EZipNoSpace, EZipError)

struct TZipEntryInfo
{
    QString name;          // as stored, decoded ("\" not yet converted)
    bool isDir = false;
    bool encrypted = false;
    qint64 size = 0;       // uncompressed
};

// Called when an encrypted entry cannot be read with the current password
// (missing, refused, or failing its CRC/inflate check after decryption).
// Return true with a new password in `password` to retry the entry, false to
// abort the whole extraction.
using TZipPasswordHandler = std::function<bool(const QString& entryName, QString& password)>;

// Gives the path an entry is written to, from its checked relative path (for
// folder names that must meet whatever their letter case). The result is
// checked again like an entry name.
using TZipPathMapper = std::function<QString(const QString& relativePath)>;

// The bytes free to this user on the disk of a folder (an existing one);
// negative when unknown.
using TZipFreeSpaceQuery = std::function<qint64(const QString& folder)>;

// How far an archive may unpack, judged from the sizes its entries declare
// before anything is written (an entry never unpacks past its declared size).
struct TZipLimits
{
    // All entries together; 0: no limit.
    qint64 totalBytes = qint64(4) << 30;
    // An entry larger than this may expand at most maxRatio times its packed
    // size; so may all entries together when their total is larger.
    qint64 ratioFloorBytes = qint64(100) << 20;
    qint64 maxRatio = 1000;
};

namespace zipfile {

// The entries of an archive. Throws EZipCorrupt when it cannot be read.
QList<TZipEntryInfo> list(const QString& archive);

// The relative path an entry name extracts to: "\" becomes "/", a trailing
// "/" (a folder entry) is dropped. Empty when the name must be refused:
// absolute, a drive letter, "." or "..", an empty component, control characters.
QString safeRelativePath(const QString& entryName);

// Extracts every entry below targetDir (created when missing), overwriting
// files already there. Every name is checked before anything is written; a
// refused name or a link throws EZipCorrupt. The sizes the archive declares
// must fit in the free space of the target's disk, else EZipNoSpace before
// anything is written; declared sizes beyond `limits` throw EZipCorrupt, also
// before anything is written; an entry that unpacks to another size than declared
// throws EZipCorrupt (its file removed) without writing past the declared
// size. Only folders and regular files are made, never through a link.
// `password` is the one to start with and holds the last one accepted.
// Returns false when onPassword aborted (or is empty and a password was needed).
bool extractAll(const QString& archive, const QString& targetDir, QString& password,
                const TZipPasswordHandler& onPassword, const TZipPathMapper& mapPath = {},
                const TZipLimits& limits = {});

// Throws EZipCorrupt for whatever makes extractAll refuse the archive before
// it writes anything (names, links, sizes, clashes, local headers, limits),
// the free space of a disk aside; reads only the archive's headers.
void checkExtractable(const QString& archive, const TZipLimits& limits, const TZipPathMapper& mapPath = {});

// Replaces how extraction learns the free space of a disk (tests); an empty
// query restores the real one.
void setFreeSpaceQuery(const TZipFreeSpaceQuery& query);

// Packs every regular file and folder below `folder` (links are skipped) into
// a new archive, names relative to folder. An existing archive file is
// replaced. With a non-empty password every file entry is encrypted. Inside
// work a run limit bounds (TRunLimit), writing ends when the limit says stop
// (ERunStopped), leaving no archive.
void packFolder(const QString& folder, const QString& archive, const QString& password);

// Reads every entry of the archive through its CRC check and checks that each
// name of `required` is present. Throws EZipWrongPassword, EZipCorrupt, and
// ERunStopped when a run limit around it says stop.
void verify(const QString& archive, const QString& password, const QStringList& required = {});

// The whole content of one entry (name as listed). Throws as verify does, and
// EZipCorrupt when there is no such entry.
QByteArray readEntry(const QString& archive, const QString& entryName, const QString& password = {});

} // namespace zipfile
