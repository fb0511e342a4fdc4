/*
 * Lists, checks, extracts, verifies and packs ZIP archives through libzip, adding its own reading
 * of the central directory and local headers because the library exposes neither entry offsets nor
 * local headers. Each operation opens the archive with openForReading and turns every index into
 * an Entry with statEntry. It then streams data through readEntryData, whose WrongPassword result
 * lets callers ask again or throw. Before extractAll writes anything, checkBeforeWriting validates
 * names, special files, sizes and clashes, compares the raw directory with the local headers and
 * applies the limits; checkFreeSpace then compares the total with the disk. Files are written
 * below a descriptor of the target folder, one path component at a time.
 */
#include "platform/zip/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "platform/core/run_limit_due.h"
#include "platform/text/cp1251.h"

namespace {

// Upper half of code page 866, the DOS Cyrillic page old Russian archivers
// wrote names in.
constexpr std::array<char16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425,
    0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430,
    0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442,
    0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Tries strict UTF-8 first. Any invalid sequence makes the whole name be decoded byte by byte with
// the table above, so a name is never half UTF-8 and half table. Bytes below 0x80 map to
// themselves.
QString decodeName(const char* raw)
{
    const QByteArray bytes(raw);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        text.append(b < 0x80 ? QChar(b) : QChar(kCp866High[b - 0x80]));
    }
    return text;
}

QString nativeMessage(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString archiveMessage(zip_t* z)
{
    return QString::fromLocal8Bit(zip_strerror(z));
}

QString errnoMessage(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// An open archive, discarded unless closed.
class ZipHandle
{
public:
    // Takes ownership of z, which may be nullptr; the destructor then does nothing.
    explicit ZipHandle(zip_t* z) : m_z(z) {}
    ~ZipHandle()
    {
        if (m_z)
            zip_discard(m_z);
    }
    ZipHandle(const ZipHandle&) = delete;
    ZipHandle& operator=(const ZipHandle&) = delete;
    zip_t* get() const { return m_z; }
    // Used after a successful zip_close, which frees the handle, so the destructor does not
    // discard it a second time.
    zip_t* release()
    {
        zip_t* z = m_z;
        m_z = nullptr;
        return z;
    }

private:
    zip_t* m_z;
};

// Owns a POSIX descriptor, with -1 meaning none. It is move-only, so openSubfolder can return one
// and openFolderOf can swap levels.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    // Closes the held descriptor before taking the other, so walking down a path holds at most two
    // folder descriptors at once.
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Missing-file, open, read and memory failures give EZipError; every other libzip code, such as a
// bad format, is taken as damage and gives EZipCorrupt.
ZipHandle openForReading(const QString& archive)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!z) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString detail = nativeMessage(&error);
        zip_error_fini(&error);
        const QString text = QStringLiteral("Не удалось открыть архив %1: %2").arg(archive, detail);
        if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_MEMORY)
            throw EZipError(text);
        throw EZipCorrupt(text);
    }
    return ZipHandle(z);
}

struct Entry
{
    zip_uint64_t index = 0;
    QString name;
    // Filled only by checkBeforeWriting, after the name and the optional mapper have been checked.
    QString path;        // safe relative path
    bool isDir = false;
    bool encrypted = false;
    qint64 size = 0;
    qint64 packedSize = -1; // -1: not declared
    // Set only by measureRooms, and only when the ratio check needs it.
    qint64 room = -1;       // bytes from its local header to the next one; -1: not measured
    bool sizeKnown = false;
    bool special = false; // link, device, pipe
};

Entry statEntry(zip_t* z, zip_uint64_t index, const QString& archive)
{
    zip_stat_t st;
    zip_stat_init(&st);
    // ZIP_FL_ENC_RAW returns the stored name bytes, so decodeName chooses the encoding rather than
    // the library.
    if (zip_stat_index(z, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        throw EZipCorrupt(QStringLiteral("Архив %1 повреждён: %2").arg(archive, archiveMessage(z)));
    Entry e;
    e.index = index;
    e.name = decodeName(st.name);
    // A size beyond qint64 counts as unknown rather than wrapping negative; extraction later
    // refuses such a file entry.
    e.sizeKnown = (st.valid & ZIP_STAT_SIZE) && st.size <= zip_uint64_t(std::numeric_limits<qint64>::max());
    e.size = e.sizeKnown ? qint64(st.size) : 0;
    if ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size <= zip_uint64_t(std::numeric_limits<qint64>::max()))
        e.packedSize = qint64(st.comp_size);
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // A trailing slash or backslash marks a folder; the attributes below can also mark one, but
    // never unmark it.
    e.isDir = e.name.endsWith(QLatin1Char('/')) || e.name.endsWith(QLatin1Char('\\'));

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) == 0) {
        if (opsys == ZIP_OPSYS_UNIX) {
            // Unix archivers store st_mode in the top 16 bits of the external attributes. A zero
            // type (no mode stored) is treated as a plain file.
            const zip_uint32_t type = (attributes >> 16) & S_IFMT;
            if (type == S_IFDIR)
                e.isDir = true;
            else if (type != 0 && type != S_IFREG)
                e.special = true;
        } else if (attributes & 0x10) { // the DOS directory attribute
            e.isDir = true;
        }
    }
    return e;
}

enum class ReadResult { Ok, WrongPassword };

// Codes the entry's data itself produces, as opposed to open or I/O failures.
bool isDataError(int code)
{
    return code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA
        || code == ZIP_ER_WRONGPASSWD;
}

// Streams one entry to sink, never more than its declared size. A refused or
// missing password, and a CRC, inflate or size failure of an encrypted entry,
// give WrongPassword: the traditional scheme lets about one wrong password in
// 256 pass its header check, and those fail only on the data.
struct ZipFileCloser
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

template <typename Sink>
ReadResult readEntryData(zip_t* z, const Entry& e, const QByteArray& password, const QString& archive,
                         Sink&& sink)
{
    // Clears any earlier error, so the code read after a failed open belongs to this call.
    zip_error_clear(z);
    zip_file_t* f = zip_fopen_index_encrypted(z, e.index, 0,
                                              password.isEmpty() ? nullptr : password.constData());
    if (!f) {
        const int code = zip_error_code_zip(zip_get_error(z));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
            return ReadResult::WrongPassword;
        if (e.encrypted && isDataError(code))
            return ReadResult::WrongPassword;
        throw EZipCorrupt(QStringLiteral("Архив %1 повреждён (%2): %3")
                              .arg(archive, e.name, archiveMessage(z)));
    }
    // Closed however the reading ends, a sink that throws included.
    const std::unique_ptr<zip_file_t, ZipFileCloser> open(f);
    // Returns only for an encrypted entry and throws otherwise, so callers can always write
    // "return wrongSize()".
    const auto wrongSize = [&] {
        if (e.encrypted)
            return ReadResult::WrongPassword;
        throw EZipCorrupt(QStringLiteral("Архив %1 повреждён (%2): размер данных не совпадает с указанным")
                              .arg(archive, e.name));
    };
    // One 64 KiB chunk per read; the sink is called once per chunk.
    std::array<char, 65536> buffer;
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(f));
            const QString detail = QString::fromLocal8Bit(zip_file_strerror(f));
            if (e.encrypted && isDataError(code))
                return ReadResult::WrongPassword;
            throw EZipCorrupt(QStringLiteral("Архив %1 повреждён (%2): %3").arg(archive, e.name, detail));
        }
        total += n;
        // Checked before the sink runs, so the sink never gets bytes past the declared size. With
        // size 100 and two 64-byte reads, total 128 stops before the second chunk is passed on.
        if (e.sizeKnown && total > e.size)
            return wrongSize();
        sink(buffer.data(), qint64(n));
    }
    // Also catches data that ends short, such as 90 bytes of a declared 100.
    if (e.sizeKnown && total != e.size)
        return wrongSize();
    return ReadResult::Ok;
}

QList<Entry> readEntries(zip_t* z, const QString& archive)
{
    const zip_int64_t count = zip_get_num_entries(z, 0);
    QList<Entry> entries;
    entries.reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i)
        entries.append(statEntry(z, zip_uint64_t(i), archive));
    return entries;
}

// Loops because write may store fewer bytes than asked; EINTR retries the same call.
void writeAll(int fd, const char* data, qint64 size, const QString& path)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EZipError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, errnoMessage(errno)));
        }
        data += n;
        size -= n;
    }
}

// Opens (creating) a subfolder of parent, refusing anything but a real folder.
FileDescriptor openSubfolder(int parent, const QByteArray& name, const QString& shownPath)
{
    // EEXIST is accepted, so a folder made by an earlier entry, or already on disk, is reused. The
    // openat below refuses a symbolic link (O_NOFOLLOW) or a non-folder (O_DIRECTORY) in its
    // place.
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        throw EZipError(QStringLiteral("Не удалось создать папку %1: %2").arg(shownPath, errnoMessage(errno)));
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw EZipError(QStringLiteral("Не удалось создать папку %1: %2").arg(shownPath, errnoMessage(errno)));
    return FileDescriptor(fd);
}

// Walks to the folder of a relative path below root, creating folders on the
// way; returns its descriptor.
FileDescriptor openFolderOf(int root, const QStringList& parts, int folderParts, const QString& targetDir)
{
    // Starts from a duplicate, so the returned descriptor can be closed without closing root.
    // folderParts is parts.size() for a folder entry and one less for a file: "a/b/c.txt" opens
    // "a", then "b".
    FileDescriptor current(::dup(root));
    QString shown = targetDir;
    for (int i = 0; i < folderParts; ++i) {
        shown += QLatin1Char('/') + parts[i];
        current = openSubfolder(current.get(), QFile::encodeName(parts[i]), shown);
    }
    return current;
}

// Set by zipfile::setFreeSpaceQuery; while empty, QStorageInfo answers.
TZipFreeSpaceQuery& freeSpaceOverride()
{
    static TZipFreeSpaceQuery query;
    return query;
}

// Returns -1 when the volume cannot be queried; checkFreeSpace then skips its check.
qint64 freeSpaceOf(const QString& folder)
{
    if (freeSpaceOverride())
        return freeSpaceOverride()(folder);
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

// Megabytes are rounded up: 1 048 577 bytes shows as 2 MB, and anything under 1 MiB is shown in
// bytes.
QString sizeText(qint64 bytes)
{
    constexpr qint64 kMb = 1024 * 1024;
    if (bytes < kMb)
        return QStringLiteral("%1 байт").arg(bytes);
    return QStringLiteral("%1 МБ").arg((bytes + kMb - 1) / kMb);
}

// Reads width bytes at offset at as an unsigned little-endian number: bytes 34 12 give 0x1234.
// There is no bounds check, so each caller first makes sure the bytes are there.
quint64 littleEndian(const QByteArray& bytes, qsizetype at, int width)
{
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The archive's own directory as stored: where each entry's local header
// starts, its name bytes and packed size. Read apart from the archive library,
// which tells neither where an entry starts nor what its local header says.
struct CentralRecord
{
    // Start of the entry's local header in the file.
    quint64 offset = 0;
    QByteArray name;
    quint64 packedSize = 0;
};

struct CentralDirectory
{
    QList<CentralRecord> records;
    // Start of the central directory. Every local header must lie before it, and it closes the
    // last entry's room.
    quint64 offset = 0;
};

class RawArchive
{
public:
    // Opens the file apart from the libzip handle and reads the raw bytes itself.
    explicit RawArchive(const QString& archive) : m_archive(archive), m_file(archive)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw EZipError(QStringLiteral("Не удалось открыть архив %1: %2").arg(archive, m_file.errorString()));
    }
    [[noreturn]] void damaged(const QString& why = QStringLiteral("неверный центральный каталог")) const
    {
        throw EZipCorrupt(QStringLiteral("Архив %1 повреждён: %2").arg(m_archive, why));
    }
    qint64 size() const { return m_file.size(); }
    // A range past the end of the file, or a short read, counts as damage. Testing size against
    // fileSize - offset avoids overflowing offset + size for large 64-bit values.
    QByteArray readAt(quint64 offset, quint64 size)
    {
        const qint64 fileSize = m_file.size();
        if (offset > quint64(fileSize) || size > quint64(fileSize) - offset || !m_file.seek(qint64(offset)))
            damaged();
        const QByteArray bytes = m_file.read(qint64(size));
        if (bytes.size() != qsizetype(size))
            damaged();
        return bytes;
    }

private:
    QString m_archive;
    QFile m_file;
};

// The 64-bit values of a ZIP64 extra field (id 1) in an extra block, in order.
QList<quint64> zip64Values(const QByteArray& extra)
{
    QList<quint64> values;
    // Each extra field is a 2-byte id, a 2-byte length and its data. A field whose length runs
    // past the block ends the scan, keeping the values already read.
    for (qsizetype x = 0; x + 4 <= extra.size();) {
        const quint64 id = littleEndian(extra, x, 2);
        const qsizetype length = qsizetype(littleEndian(extra, x + 2, 2));
        if (x + 4 + length > extra.size())
            break;
        if (id == 1)
            for (qsizetype v = 0; v + 8 <= length; v += 8)
                values.append(littleEndian(extra, x + 4 + v, 8));
        x += 4 + length;
    }
    return values;
}

CentralDirectory readCentralDirectory(const QString& archive, qsizetype expectedCount)
{
    RawArchive file(archive);
    const qint64 fileSize = file.size();

    // The end record: the last one whose comment reaches the end of the file.
    constexpr qint64 kEndRecord = 22;
    // The end record is 22 bytes plus a comment of at most 0xFFFF bytes, so it lies within that
    // many bytes of the end.
    const qint64 tailSize = std::min<qint64>(fileSize, kEndRecord + 0xFFFF);
    const QByteArray tail = file.readAt(quint64(fileSize - tailSize), quint64(tailSize));
    qsizetype end = -1;
    // Scans backward from the latest possible start. It accepts the first signature whose comment
    // length ends exactly at the end of the file, so a signature inside a comment counts only if
    // its own length also fits.
    for (qsizetype at = tail.size() - kEndRecord; at >= 0 && end < 0; --at)
        if (tail.mid(at, 4) == QByteArray("PK\x05\x06", 4)
            && at + kEndRecord + qsizetype(littleEndian(tail, at + 20, 2)) == tail.size())
            end = at;
    if (end < 0)
        file.damaged();
    quint64 count = littleEndian(tail, end + 10, 2);
    quint64 directorySize = littleEndian(tail, end + 12, 4);
    quint64 directoryOffset = littleEndian(tail, end + 16, 4);
    // A saturated field means the real values are in the ZIP64 end record, reached through the
    // 20-byte locator just before the end record.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        const qint64 locator = fileSize - tailSize + end - 20;
        if (locator < 0)
            file.damaged();
        const QByteArray link = file.readAt(quint64(locator), 20);
        if (!link.startsWith(QByteArray("PK\x06\x07", 4)))
            file.damaged();
        // Bytes 8 to 15 of the locator give the ZIP64 record's offset; its count, directory size
        // and directory offset are at 32, 40 and 48.
        const QByteArray record = file.readAt(littleEndian(link, 8, 8), 56);
        if (!record.startsWith(QByteArray("PK\x06\x06", 4)))
            file.damaged();
        count = littleEndian(record, 32, 8);
        directorySize = littleEndian(record, 40, 8);
        directoryOffset = littleEndian(record, 48, 8);
    }
    // The count must equal libzip's entry count, so records[i] describes entries[i] by position;
    // measureRooms relies on that.
    if (count != quint64(expectedCount))
        file.damaged();
    const QByteArray directory = file.readAt(directoryOffset, directorySize);

    CentralDirectory result;
    result.offset = directoryOffset;
    result.records.reserve(expectedCount);
    qsizetype at = 0;
    // The fixed part of a central header is 46 bytes: packed size at 20, size at 24, name, extra
    // and comment lengths at 28 to 33, and the local header offset at 42.
    for (qsizetype i = 0; i < expectedCount; ++i) {
        if (at + 46 > directory.size() || !directory.mid(at, 4).startsWith(QByteArray("PK\x01\x02", 4)))
            file.damaged();
        const qsizetype nameLength = qsizetype(littleEndian(directory, at + 28, 2));
        const qsizetype extraLength = qsizetype(littleEndian(directory, at + 30, 2));
        const qsizetype commentLength = qsizetype(littleEndian(directory, at + 32, 2));
        const qsizetype next = at + 46 + nameLength + extraLength + commentLength;
        if (next > directory.size())
            file.damaged();
        CentralRecord record;
        record.name = directory.mid(at + 46, nameLength);
        quint64 size = littleEndian(directory, at + 24, 4);
        record.packedSize = littleEndian(directory, at + 20, 4);
        record.offset = littleEndian(directory, at + 42, 4);
        // The 64-bit values follow in order, each only when its short field is full.
        const QList<quint64> wide = zip64Values(directory.mid(at + 46 + nameLength, extraLength));
        qsizetype w = 0;
        // Size, packed size and offset follow the order of the ZIP64 field, and only saturated
        // ones take a value. If only the offset is 0xFFFFFFFF, the first wide value becomes the
        // offset.
        for (quint64* field : {&size, &record.packedSize, &record.offset})
            if (*field == 0xFFFFFFFF && w < wide.size())
                *field = wide[w++];
        result.records.append(record);
        at = next;
    }
    return result;
}

// Refuses an archive whose local headers do not say what its directory says
// of the same entry (the name, the packed size): readers that trust one or
// the other would see different archives.
void checkLocalHeaders(const CentralDirectory& directory, const QString& archive)
{
    RawArchive file(archive);
    for (const CentralRecord& record : directory.records) {
        const auto differs = [&] {
            file.damaged(QStringLiteral("локальный заголовок \"%1\" не совпадает с центральным каталогом")
                             .arg(decodeName(record.name.constData())));
        };
        // A local header at or past the central directory is damage.
        if (record.offset >= directory.offset)
            file.damaged();
        // The fixed local header is 30 bytes: flags at 6, packed size at 18, and name and extra
        // lengths at 26 and 28.
        const QByteArray header = file.readAt(record.offset, 30);
        if (!header.startsWith(QByteArray("PK\x03\x04", 4)))
            differs();
        const quint64 flags = littleEndian(header, 6, 2);
        const qsizetype nameLength = qsizetype(littleEndian(header, 26, 2));
        const qsizetype extraLength = qsizetype(littleEndian(header, 28, 2));
        const QByteArray rest = file.readAt(record.offset + 30, quint64(nameLength + extraLength));
        // Compares raw name bytes, so two encodings of one name do not pass as equal.
        if (rest.left(nameLength) != record.name)
            differs();
        quint64 packed = littleEndian(header, 18, 4);
        if (packed == 0xFFFFFFFF) {
            // A local ZIP64 field holds both sizes, the unpacked one first.
            const QList<quint64> wide = zip64Values(rest.mid(nameLength));
            if (wide.size() < 2)
                differs();
            packed = wide[1];
        }
        // With a data descriptor (flag bit 3) the local sizes may be left zero.
        const bool deferred = (flags & 0x08) && packed == 0;
        // Only a zero packed size is excused; a nonzero local size must still match the directory.
        if (!deferred && packed != record.packedSize)
            differs();
    }
}

// Fills each entry's room: the bytes its local header and data can really
// take, up to the next local header or the central directory, as the
// archive's own directory places them.
void measureRooms(QList<Entry>& entries, const CentralDirectory& directory, const QString& archive)
{
    // Sorts the start of every local header plus the directory start; each entry's room is the gap
    // to the next larger value. Offsets 0, 100 and 250 with the directory at 400 give rooms of
    // 100, 150 and 150.
    QList<quint64> sorted;
    sorted.reserve(directory.records.size() + 1);
    for (const CentralRecord& record : directory.records)
        sorted.append(record.offset);
    sorted.append(directory.offset);
    std::sort(sorted.begin(), sorted.end());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const quint64 start = directory.records[i].offset;
        // upper_bound skips equal values, so two records sharing one offset both measure to the
        // next distinct start instead of zero.
        const auto following = std::upper_bound(sorted.begin(), sorted.end(), start);
        if (start >= directory.offset || following == sorted.end())
            throw EZipCorrupt(QStringLiteral("Архив %1 повреждён: неверный центральный каталог").arg(archive));
        entries[i].room = qint64(*following - start);
    }
}

// Refuses an archive that declares more than the limits allow: a few packed
// bytes must not fill the disk with zeros. The packed size an entry declares
// counts only as far as the archive has bytes for it. The entries together
// are judged as one entry is: many entries each below the floor must not
// expand past the ratio either.
void checkLimits(QList<Entry>& entries, const CentralDirectory& directory, const QString& archive,
                 const TZipLimits& limits)
{
    // Saturating sum: the total sticks at the qint64 maximum instead of wrapping negative.
    const auto add = [](qint64 total, qint64 more) {
        return more > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + more;
    };
    qint64 total = 0;
    for (const Entry& e : entries)
        if (!e.isDir)
            total = add(total, e.size);
    // Rooms are measured only when the ratio test can fire. Every entry's size is at most the
    // total, so an entry above the floor also puts the total above it, and no entry test is
    // skipped by this.
    const bool ratioMatters = limits.maxRatio > 0 && total > limits.ratioFloorBytes;
    if (ratioMatters)
        measureRooms(entries, directory, archive);
    const auto packedOf = [](const Entry& e) {
        // The packed size counts no further than the room. An entry declaring 1 GB packed but with
        // 200 bytes before the next header counts as 200, while an undeclared -1 stays -1.
        return e.room >= 0 ? std::min(e.packedSize, e.room) : e.packedSize;
    };
    const auto tooFar = [&](qint64 size, qint64 packed) {
        // Integer division avoids overflow. With maxRatio 100, size 10 000 000 and packed 50 000,
        // 100 000 > 50 000 trips. A zero or unknown packed size above the floor always trips.
        return size > limits.ratioFloorBytes && limits.maxRatio > 0 && (packed <= 0 || size / limits.maxRatio > packed);
    };
    qint64 totalPacked = 0;
    for (const Entry& e : entries) {
        if (e.isDir)
            continue;
        const qint64 packed = packedOf(e);
        if (tooFar(e.size, packed))
            throw EZipCorrupt(QStringLiteral("Архив %1: \"%2\" распаковывается в %3 из %4 байт, больше чем в %5 раз")
                                  .arg(archive, e.name, sizeText(e.size))
                                  .arg(packed)
                                  .arg(limits.maxRatio));
        // A negative (undeclared) packed size adds nothing to the sum.
        totalPacked = add(totalPacked, std::max<qint64>(packed, 0));
    }
    // The sum is judged like one entry, so a thousand entries each just under the floor are still
    // stopped.
    if (tooFar(total, totalPacked))
        throw EZipCorrupt(QStringLiteral("Архив %1 распаковывается в %2 из %3 байт, больше чем в %4 раз")
                              .arg(archive, sizeText(total))
                              .arg(totalPacked)
                              .arg(limits.maxRatio));
    // The total limit applies whether or not the ratio does; 0 or less turns it off.
    if (limits.totalBytes > 0 && total > limits.totalBytes)
        throw EZipCorrupt(QStringLiteral("Архив %1 распаковывается в %2 байт, больше предела %3 байт")
                              .arg(archive)
                              .arg(total)
                              .arg(limits.totalBytes));
}

// Refuses an archive whose entries, by their declared sizes, would not fit on
// the disk of targetDir (or of its nearest existing folder).
void checkFreeSpace(const QList<Entry>& entries, const QString& archive, const QString& targetDir)
{
    // Adds the declared sizes of file entries, saturating at the qint64 maximum.
    qint64 needed = 0;
    for (const Entry& e : entries)
        if (!e.isDir)
            needed = e.size > std::numeric_limits<qint64>::max() - needed ? std::numeric_limits<qint64>::max()
                                                                          : needed + e.size;
    // Climbs to parent folders until one exists, or no parent is left (the path equals its own
    // parent).
    QFileInfo existing(QFileInfo(targetDir).absoluteFilePath());
    while (!existing.isDir() && !existing.isRoot() && existing.absoluteFilePath() != existing.absolutePath())
        existing.setFile(existing.absolutePath());
    const qint64 free = freeSpaceOf(existing.absoluteFilePath());
    if (free >= 0 && needed > free)
        throw EZipNoSpace(QStringLiteral("Недостаточно места на диске для распаковки архива %1: нужно %2, свободно %3")
                              .arg(archive, sizeText(needed), sizeText(free)));
}

} // namespace

namespace zipfile {

void setFreeSpaceQuery(const TZipFreeSpaceQuery& query)
{
    // An empty query restores QStorageInfo.
    freeSpaceOverride() = query;
}

// Only decodes names and sizes, with no safety checks, so an archive that extraction would refuse
// can still be listed.
QList<TZipEntryInfo> list(const QString& archive)
{
    ZipHandle z = openForReading(archive);
    QList<TZipEntryInfo> result;
    for (const Entry& e : readEntries(z.get(), archive))
        result.append({e.name, e.isDir, e.encrypted, e.size});
    return result;
}

// Returns an empty string for anything that could leave the target: absolute paths, drive letters,
// control characters, and empty, "." or ".." parts. Backslashes become slashes first, so "..\x" is
// caught. "a//b" is refused for its empty part, and "dir/" comes back as "dir".
QString safeRelativePath(const QString& entryName)
{
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return {};
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        return {};
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    return name;
}

} // namespace zipfile

namespace {

// What an extraction checks before it writes the first byte, on the
// entries of the open archive: names, links, sizes, clashes, local
// headers, limits. The entries get their paths.
void checkBeforeWriting(QList<Entry>& entries, const QString& archive, const TZipPathMapper& mapPath,
                        const TZipLimits& limits)
{
    for (Entry& e : entries) {
        // The mapper sees only a path that already passed, and its result is checked again, so a
        // mapped path meets the same rules.
        e.path = zipfile::safeRelativePath(e.name);
        if (!e.path.isEmpty() && mapPath)
            e.path = zipfile::safeRelativePath(mapPath(e.path));
        if (e.path.isEmpty())
            throw EZipCorrupt(QStringLiteral("Архив %1 содержит недопустимое имя \"%2\"").arg(archive, e.name));
        if (e.special)
            throw EZipCorrupt(QStringLiteral("Архив %1 содержит ссылку или особый файл \"%2\"").arg(archive, e.name));
        // A file of unknown size is refused, because the limits and readEntryData both rely on the
        // declared size.
        if (!e.isDir && !e.sizeKnown)
            throw EZipCorrupt(QStringLiteral("Архив %1 не указывает размер \"%2\"").arg(archive, e.name));
    }
    // Two entries that land on one file: which one wins would be a guess.
    QSet<QString> files, folders;
    for (const Entry& e : std::as_const(entries)) {
        // A folder may repeat a folder, but a file clashes with any earlier file or folder of the
        // same path, and a folder clashes with an earlier file: "x" then "x/" throws.
        const bool clash = e.isDir ? files.contains(e.path) : (files.contains(e.path) || folders.contains(e.path));
        if (clash)
            throw EZipCorrupt(QStringLiteral("Архив %1 содержит два файла с именем \"%2\"").arg(archive, e.path));
        (e.isDir ? folders : files).insert(e.path);
    }
    // Reads the raw directory only after the cheap per-name checks.
    const CentralDirectory directory = readCentralDirectory(archive, entries.size());
    checkLocalHeaders(directory, archive);
    checkLimits(entries, directory, archive, limits);
}

} // namespace

namespace zipfile {

void checkExtractable(const QString& archive, const TZipLimits& limits, const TZipPathMapper& mapPath)
{
    // Runs the same checks as extractAll, but without the free-space check and without writing.
    ZipHandle z = openForReading(archive);
    QList<Entry> entries = readEntries(z.get(), archive);
    checkBeforeWriting(entries, archive, mapPath, limits);
}

bool extractAll(const QString& archive, const QString& targetDir, QString& password,
                const TZipPasswordHandler& onPassword, const TZipPathMapper& mapPath, const TZipLimits& limits)
{
    ZipHandle z = openForReading(archive);
    QList<Entry> entries = readEntries(z.get(), archive);
    // Every name is judged before the first byte is written.
    checkBeforeWriting(entries, archive, mapPath, limits);
    // Runs after the limits, so an archive over its limits is reported as such rather than as
    // lacking space.
    checkFreeSpace(entries, archive, targetDir);

    if (!QDir().mkpath(targetDir))
        throw EZipError(QStringLiteral("Не удалось создать папку %1").arg(targetDir));
    // From here on, each component below root is opened relative to a descriptor with O_NOFOLLOW,
    // so a symbolic link below the target is never followed.
    FileDescriptor root(::open(QFile::encodeName(targetDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        throw EZipError(QStringLiteral("Не удалось открыть папку %1: %2").arg(targetDir, errnoMessage(errno)));

    // The password is converted with toCp1251 before it reaches libzip.
    QByteArray passwordBytes = toCp1251(password);
    for (const Entry& e : entries) {
        const QStringList parts = e.path.split(QLatin1Char('/'));
        if (e.isDir) {
            // A folder entry creates every level of its path and keeps no descriptor.
            openFolderOf(root.get(), parts, int(parts.size()), targetDir);
            continue;
        }
        FileDescriptor folder = openFolderOf(root.get(), parts, int(parts.size()) - 1, targetDir);
        const QByteArray leaf = QFile::encodeName(parts.last());
        const QString shown = targetDir + QLatin1Char('/') + e.path;

        struct stat existing;
        // Refuses a folder, symbolic link or device already at the leaf; a missing leaf or a
        // regular file is fine.
        if (::fstatat(folder.get(), leaf.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0
            && !S_ISREG(existing.st_mode))
            throw EZipError(QStringLiteral("Не удалось записать файл %1: это не обычный файл").arg(shown));

        // Each pass truncates and rewrites the file. A wrong password removes the partial file and
        // asks onPassword, which may change password; the new bytes are then used for this and
        // every later entry.
        for (;;) {
            FileDescriptor out(::openat(folder.get(), leaf.constData(),
                                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (out.get() < 0)
                throw EZipError(QStringLiteral("Не удалось записать файл %1: %2").arg(shown, errnoMessage(errno)));
            ReadResult result;
            try {
                result = readEntryData(z.get(), e, passwordBytes, archive,
                                       [&](const char* data, qint64 n) { writeAll(out.get(), data, n, shown); });
            } catch (...) {
                ::unlinkat(folder.get(), leaf.constData(), 0);
                throw;
            }
            if (result == ReadResult::Ok)
                break;
            ::unlinkat(folder.get(), leaf.constData(), 0);
            // Returns false with earlier entries left extracted; only the current partial file is
            // removed.
            if (!onPassword || !onPassword(e.name, password))
                return false;
            passwordBytes = toCp1251(password);
        }
    }
    return true;
}

void packFolder(const QString& folder, const QString& archive, const QString& password)
{
    const QFileInfo root(folder);
    if (!root.isDir())
        throw EZipError(QStringLiteral("Не удалось создать архив %1: нет папки %2").arg(archive, folder));
    int code = 0;
    // ZIP_TRUNCATE discards whatever an existing file at that path held.
    ZipHandle z(zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z.get()) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString detail = nativeMessage(&error);
        zip_error_fini(&error);
        throw EZipError(QStringLiteral("Не удалось создать архив %1: %2").arg(archive, detail));
    }
    const QByteArray passwordBytes = toCp1251(password);
    const auto fail = [&](const QString& what) {
        throw EZipError(QStringLiteral("Не удалось создать архив %1 (%2): %3")
                            .arg(archive, what, archiveMessage(z.get())));
    };

    // Sorted walk, so equal folders give equal archives.
    std::function<void(const QString&, const QString&)> walk = [&](const QString& dir, const QString& prefix) {
        const QFileInfoList items = QDir(dir).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& item : items) {
            // Symbolic links are skipped: neither they nor their targets go into the archive.
            if (item.isSymLink())
                continue;
            const QString name = prefix + item.fileName();
            if (item.isDir()) {
                // Folders are stored with a trailing slash and UTF-8 names, then walked
                // recursively.
                if (zip_dir_add(z.get(), (name + QLatin1Char('/')).toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
                    fail(name);
                walk(item.filePath(), name + QLatin1Char('/'));
            } else if (item.isFile()) {
                zip_error_t error;
                zip_error_init(&error);
                zip_source_t* source =
                    zip_source_file_create(QFile::encodeName(item.filePath()).constData(), 0, -1, &error);
                if (!source) {
                    const QString detail = nativeMessage(&error);
                    zip_error_fini(&error);
                    throw EZipError(QStringLiteral("Не удалось прочитать файл %1: %2").arg(item.filePath(), detail));
                }
                zip_error_fini(&error);
                const zip_int64_t index = zip_file_add(z.get(), name.toUtf8().constData(), source,
                                                       ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
                if (index < 0) {
                    // A source that zip_file_add did not take is freed here before throwing.
                    zip_source_free(source);
                    fail(name);
                }
                // The fastest deflate level: a document is written on every
                // save, and its big table files pack to nearly the same size.
                if (zip_set_file_compression(z.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0)
                    fail(name);
                // Traditional PKWARE encryption is used only when a password is given; each file
                // entry gets it.
                if (!passwordBytes.isEmpty()
                    && zip_file_set_encryption(z.get(), zip_uint64_t(index), ZIP_EM_TRAD_PKWARE,
                                               passwordBytes.constData()) != 0)
                    fail(name);
            }
        }
    };
    walk(root.absoluteFilePath(), QString());

    // Work that a limit bounds ends while the archive is written, too.
    if (TRunLimit* limit = TRunLimit::current())
        zip_register_cancel_callback_with_state(
            z.get(), [](zip_t*, void* state) { return static_cast<TRunLimit*>(state)->check() != TRunLimit::srNone ? 1 : 0; },
            nullptr, limit);
    // Counted before zip_close, because the handle is gone afterwards.
    const bool empty = zip_get_num_entries(z.get(), 0) == 0;
    if (zip_close(z.get()) != 0) {
        // Lets a due run limit throw its own error first; otherwise the generic archive error
        // follows.
        RaiseIfRunLimitDue();
        fail(QFileInfo(archive).fileName());
    }
    z.release();
    if (empty && !QFileInfo::exists(archive)) {
        // libzip writes no file for an empty archive; an empty folder still
        // packs to a valid (empty) archive.
        QFile out(archive);
        // A 22-byte end record: the signature and 18 zero bytes, meaning no entries and no
        // comment.
        const QByteArray endRecord = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
        if (!out.open(QIODevice::WriteOnly) || out.write(endRecord) != endRecord.size())
            throw EZipError(QStringLiteral("Не удалось создать архив %1: %2").arg(archive, out.errorString()));
    }
}

// Reads every file entry fully and discards the data, so the CRC and size checks run; the sink
// lets the run limit stop the work after each chunk. Required names are compared with the decoded
// stored names, so a folder needs its trailing slash.
void verify(const QString& archive, const QString& password, const QStringList& required)
{
    ZipHandle z = openForReading(archive);
    const QByteArray passwordBytes = toCp1251(password);
    QSet<QString> names;
    for (const Entry& e : readEntries(z.get(), archive)) {
        names.insert(e.name);
        if (e.isDir)
            continue;
        if (readEntryData(z.get(), e, passwordBytes, archive, [](const char*, qint64) { RaiseIfRunLimitDue(); })
            == ReadResult::WrongPassword)
            throw EZipWrongPassword(QStringLiteral("Неверный пароль архива %1").arg(archive));
    }
    for (const QString& name : required)
        if (!names.contains(name))
            throw EZipCorrupt(QStringLiteral("В архиве %1 нет файла %2").arg(archive, name));
}

// The first entry with exactly that name wins, and the whole entry is held in memory.
QByteArray readEntry(const QString& archive, const QString& entryName, const QString& password)
{
    ZipHandle z = openForReading(archive);
    for (const Entry& e : readEntries(z.get(), archive)) {
        if (e.name != entryName)
            continue;
        QByteArray data;
        if (readEntryData(z.get(), e, toCp1251(password), archive,
                          [&](const char* bytes, qint64 n) { data.append(bytes, n); })
            == ReadResult::WrongPassword)
            throw EZipWrongPassword(QStringLiteral("Неверный пароль архива %1").arg(archive));
        return data;
    }
    throw EZipCorrupt(QStringLiteral("В архиве %1 нет файла %2").arg(archive, entryName));
}

} // namespace zipfile
