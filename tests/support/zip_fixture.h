#pragma once
// Builds fixture archives with libzip directly, so tests of the archive layer
// and of the document file never depend on the writer they check.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace vesk::test {

struct ZipFixtureEntry
{
    QByteArray name;                  // raw bytes as stored
    QByteArray data;
    enum Kind { File, Dir, Link } kind = File;
    zip_flags_t nameFlags = ZIP_FL_ENC_GUESS;  // ZIP_FL_ENC_CP437: store the bytes unflagged
};

// Writes the archive; with a password (raw bytes) every file entry uses the
// traditional PKWARE encryption.
inline void makeZip(const QString& path, const QList<ZipFixtureEntry>& entries,
                    const QByteArray& password = {})
{
    QFile::remove(path);
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr) << "zip_open " << code;
    for (const ZipFixtureEntry& e : entries) {
        zip_int64_t index = -1;
        if (e.kind == ZipFixtureEntry::Dir) {
            index = zip_dir_add(z, e.name.constData(), e.nameFlags);
        } else {
            // The buffer must outlive zip_close: let libzip own a copy.
            void* copy = malloc(size_t(e.data.size()) + 1);
            memcpy(copy, e.data.constData(), size_t(e.data.size()));
            zip_source_t* source = zip_source_buffer(z, copy, zip_uint64_t(e.data.size()), 1);
            index = zip_file_add(z, e.name.constData(), source, e.nameFlags | ZIP_FL_OVERWRITE);
            if (index >= 0 && e.kind == ZipFixtureEntry::Link)
                zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                 zip_uint32_t(S_IFLNK | 0777) << 16);
            if (index >= 0 && !password.isEmpty())
                zip_file_set_encryption(z, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, password.constData());
        }
        ASSERT_GE(index, 0) << zip_strerror(z);
    }
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

// Clears the UTF-8 name flag in every local and central header (for fixtures
// whose names are UTF-8 bytes stored unflagged, which libzip will not write).
// The data of such fixtures must not hold header signatures.
inline void clearUtf8Flags(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    for (const auto& [signature, flagsAt] : {std::pair{QByteArray("PK\x03\x04", 4), 6},
                                            std::pair{QByteArray("PK\x01\x02", 4), 8}})
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4))
            bytes[at + flagsAt + 1] = char(bytes[at + flagsAt + 1] & ~0x08);
    f.seek(0);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Rewrites a 32-bit field that the local and the central header of the first
// entry both hold (at those offsets in each) through change; the data and its
// CRC stay as they are.
inline void rewriteFirstEntryField(const QString& path, qsizetype localAt, qsizetype centralAt,
                                   const std::function<quint64(quint64)>& change)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith(QByteArray("PK\x03\x04", 4)));
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    for (const qsizetype at : {localAt, central + centralAt}) {
        quint64 value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        value = change(value);
        ASSERT_LT(value, quint64(0xFFFFFFFF));
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    }
    f.seek(0);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The uncompressed size the first entry declares.
inline void setDeclaredSize(const QString& path, quint32 size)
{
    rewriteFirstEntryField(path, 22, 24, [size](quint64) { return quint64(size); });
}

// The packed size the first entry declares, multiplied.
inline void scaleDeclaredPackedSize(const QString& path, quint32 factor)
{
    rewriteFirstEntryField(path, 18, 20, [factor](quint64 size) { return size * factor; });
}

// Renames entries by rewriting their name bytes in place (same length), so an
// archive can hold two entries of one name, which libzip will not write.
inline void renameEntryBytes(const QString& path, const QByteArray& from, const QByteArray& to)
{
    ASSERT_EQ(from.size(), to.size());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.contains(from));
    bytes.replace(from, to);
    f.seek(0);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The raw name of entry i as libzip reads it with the given flags.
inline QByteArray zipEntryName(const QString& path, int i, zip_flags_t flags)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return {};
    const char* name = zip_get_name(z, zip_uint64_t(i), flags);
    QByteArray result = name ? QByteArray(name) : QByteArray();
    zip_discard(z);
    return result;
}

// A password that is wrong but passes the traditional scheme's one-byte
// header check for entry 0 (about one in 256 do); empty when none was found.
inline QByteArray passwordPassingHeaderCheck(const QString& path, const QByteArray& right)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return {};
    QByteArray found;
    for (int i = 0; i < 20000 && found.isEmpty(); ++i) {
        const QByteArray candidate = "w" + QByteArray::number(i);
        if (candidate == right)
            continue;
        if (zip_file_t* f = zip_fopen_index_encrypted(z, 0, 0, candidate.constData())) {
            found = candidate;
            zip_fclose(f);
        }
    }
    zip_discard(z);
    return found;
}

} // namespace vesk::test
