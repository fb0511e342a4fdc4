/*
 * Tests the zipfile module on archives it packs itself, and on hand-built or byte-patched archives
 * from the support fixtures. Each test works in a fresh temporary folder from ZipArchiveTest.
 * treeOf compares whole folders, and runUnzip checks results with the external unzip tool. Most
 * refusal tests share one pattern: a bad archive must raise a given exception from extractAll,
 * verify or readEntry and leave the target unwritten. FreeSpaceScope replaces zipfile's free-space
 * query with a fixed figure and records the folders asked about.
 */
#include "platform/zip/zip_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "platform/text/cp1251.h"
#include "support/zip_fixture.h"
#include "support/test_support.h"

using vesk::test::makeZip;
using vesk::test::readBytes;
using vesk::test::writeBytes;
using vesk::test::ZipFixtureEntry;

namespace {

// A non-ASCII name used to check how entry names are encoded and decoded.
const QString kCyrName = QStringLiteral("отчёт.txt");

// Every file below a folder, relative path -> content.
QMap<QString, QByteArray> treeOf(const QString& dir)
{
    // Keys are paths relative to dir with forward slashes, so the maps of a source tree and of its
    // extracted copy compare equal when the files match; folders themselves do not appear.
    QMap<QString, QByteArray> tree;
    // QDir::Hidden makes .hidden count, and a link to a file is listed too; that is why the round
    // trip removes "link" from the expected tree.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(dir).relativeFilePath(path), readBytes(path));
    }
    return tree;
}

int runUnzip(const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    // Gives -1 when unzip cannot be started, does not finish within 30 seconds or crashes;
    // otherwise it gives unzip's exit code.
    p.start(QStringLiteral("unzip"), args);
    if (!p.waitForFinished(30000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class ZipArchiveTest : public ::testing::Test
{
protected:
    // QTemporaryDir removes its folder when the fixture is destroyed, so each test starts from an
    // empty folder.
    QTemporaryDir tmp;
    QString path(const QString& name) const { return tmp.filePath(name); }

    // A small tree: nested folders, a Cyrillic name, an empty folder, a link.
    QString makeSourceTree()
    {
        const QString src = path(QStringLiteral("src"));
        // CRLF line endings and a decimal comma, which must come back byte for byte.
        writeBytes(src + QStringLiteral("/settings.ini"), "[MAIN]\r\nVERSION=2,2\r\n");
        writeBytes(src + QStringLiteral("/Data/db/") + kCyrName, QByteArray(100000, 'x') + "tail");
        writeBytes(src + QStringLiteral("/.hidden"), "h");
        QDir().mkpath(src + QStringLiteral("/Reports"));
        // The link points outside the tree; packing must leave it out, as the round trip checks.
        QFile::link(QStringLiteral("/etc/passwd"), src + QStringLiteral("/link"));
        return src;
    }
};

TEST_F(ZipArchiveTest, PackAndExtractRoundTripWithAndWithoutPassword)
{
    const QString src = makeSourceTree();
    // Three passes: no password, an ASCII password and a Cyrillic one, each rewriting out.zip.
    for (const QString& password : {QString(), QStringLiteral("pw"), QStringLiteral("пароль")}) {
        SCOPED_TRACE(password.toStdString());
        const QString archive = path(QStringLiteral("out.zip"));
        zipfile::packFolder(src, archive, password);

        bool reportsListed = false;
        for (const TZipEntryInfo& e : zipfile::list(archive)) {
            EXPECT_NE(e.name, QStringLiteral("link"));
            // Under a password only files are encrypted; folder entries are not.
            EXPECT_EQ(e.encrypted, !password.isEmpty() && !e.isDir) << e.name.toStdString();
            reportsListed |= e.isDir && e.name == QStringLiteral("Reports/");
        }
        EXPECT_TRUE(reportsListed);
        // The list names entries that must be present; the empty-archive test shows that a missing
        // one raises EZipCorrupt.
        EXPECT_NO_THROW(zipfile::verify(archive, password, {QStringLiteral("settings.ini")}));
        if (!password.isEmpty()) {
            EXPECT_THROW(zipfile::verify(archive, QStringLiteral("nope")), EZipWrongPassword);
        }

        const QString out = path(QStringLiteral("out"));
        // Cleared so a pass cannot see files that the previous pass extracted.
        QDir(out).removeRecursively();
        QString used = password;
        // The password is passed by reference, and the empty handler means nothing is asked.
        ASSERT_TRUE(zipfile::extractAll(archive, out, used, {}));
        QMap<QString, QByteArray> expected = treeOf(src);
        expected.remove(QStringLiteral("link"));
        EXPECT_EQ(treeOf(out), expected);
        EXPECT_TRUE(QFileInfo(out + QStringLiteral("/Reports")).isDir());
    }
}

TEST_F(ZipArchiveTest, InfoZipReadsEncryptedArchive)
{
    const QString src = makeSourceTree();
    const QString archive = path(QStringLiteral("doc.zip"));
    zipfile::packFolder(src, archive, QStringLiteral("pw"));

    QByteArray text;
    // -p writes the entry to standard output, so its bytes can be compared with the source file;
    // -tq tests the whole archive quietly.
    ASSERT_EQ(runUnzip({QStringLiteral("-P"), QStringLiteral("pw"), QStringLiteral("-p"), archive,
                        QStringLiteral("settings.ini")},
                       &text),
              0);
    EXPECT_EQ(text, readBytes(src + QStringLiteral("/settings.ini")));
    EXPECT_EQ(runUnzip({QStringLiteral("-P"), QStringLiteral("pw"), QStringLiteral("-tq"), archive}), 0);
    // A wrong password must make unzip's test fail.
    EXPECT_NE(runUnzip({QStringLiteral("-P"), QStringLiteral("nope"), QStringLiteral("-tq"), archive}), 0);
    // Non-ASCII names carry the UTF-8 flag: a strict reader keeps them as they are.
    const QList<TZipEntryInfo> entries = zipfile::list(archive);
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].name.endsWith(kCyrName)) {
            EXPECT_EQ(QString::fromUtf8(vesk::test::zipEntryName(archive, i, ZIP_FL_ENC_STRICT)),
                      entries[i].name);
        }
}

TEST_F(ZipArchiveTest, EmptyFolderPacksToValidArchive)
{
    QDir().mkpath(path(QStringLiteral("empty")));
    zipfile::packFolder(path(QStringLiteral("empty")), path(QStringLiteral("e.zip")), {});
    EXPECT_TRUE(zipfile::list(path(QStringLiteral("e.zip"))).isEmpty());
    // The empty archive holds no settings.ini, so verify with that name required raises
    // EZipCorrupt.
    EXPECT_THROW(zipfile::verify(path(QStringLiteral("e.zip")), {}, {QStringLiteral("settings.ini")}),
                 EZipCorrupt);
}

TEST_F(ZipArchiveTest, UnflaggedNamesDecodeAsUtf8ElseCp866)
{
    const QByteArray cp866 = "\xAE\xE2\xE7\xF1\xE2.txt"; // "отчёт.txt" in code page 866
    const QString archive = path(QStringLiteral("names.zip"));
    // Three names: code page 866 bytes, UTF-8 bytes with a u_ prefix, and plain ASCII.
    makeZip(archive, {{cp866, "a"}, {kCyrName.toUtf8().prepend("u_"), "b"}, {"plain.txt", "c"}});
    // With the UTF-8 flags cleared, the reader must infer each name's encoding: bytes that are
    // valid UTF-8 are read as UTF-8, and the others as code page 866.
    vesk::test::clearUtf8Flags(archive);
    // Strict reading converts an unflagged name, so no longer getting the raw UTF-8 bytes back
    // shows the flag really was cleared.
    ASSERT_NE(vesk::test::zipEntryName(archive, 1, ZIP_FL_ENC_STRICT), kCyrName.toUtf8().prepend("u_"));
    const QList<TZipEntryInfo> entries = zipfile::list(archive);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].name, kCyrName);
    EXPECT_EQ(entries[1].name, QStringLiteral("u_") + kCyrName);
    EXPECT_EQ(entries[2].name, QStringLiteral("plain.txt"));

    QString password;
    ASSERT_TRUE(zipfile::extractAll(archive, path(QStringLiteral("x")), password, {}));
    // The decoded name is the one used for the file on disk.
    EXPECT_EQ(readBytes(path(QStringLiteral("x/")) + kCyrName), "a");
}

TEST_F(ZipArchiveTest, SafeRelativePath)
{
    // Backslashes become slashes and a trailing slash is dropped. A parent step, absolute path,
    // drive letter, empty or dot segment, empty name or control character gives an empty string.
    const struct { const char* name; const char* expected; } cases[] = {
        {"a/b.txt", "a/b.txt"},     {"a\\b.txt", "a/b.txt"}, {"Data/", "Data"},
        {"../x", ""},               {"/abs", ""},            {"data/../../x", ""},
        {"a\\..\\..\\x", ""},       {"C:/x", ""},            {"c:x", ""},
        {"a//b", ""},               {"./a", ""},             {"", ""},
        {"a/\x01", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zipfile::safeRelativePath(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_F(ZipArchiveTest, HostileEntriesRefusedBeforeAnythingIsWritten)
{
    // Names that climb out of the target, absolute and drive paths, and links aimed out of the
    // tree.
    const QList<ZipFixtureEntry> hostile = {
        {"../x", "evil"},
        {"/abs", "evil"},
        {"data/../../x", "evil"},
        {"a\\..\\..\\x", "evil"},
        {"C:/x", "evil"},
        {"link", "/etc/passwd", ZipFixtureEntry::Link},
        {"inner/link", "../../../x", ZipFixtureEntry::Link},
    };
    for (const ZipFixtureEntry& bad : hostile) {
        SCOPED_TRACE(bad.name.toStdString());
        const QString archive = path(QStringLiteral("h.zip"));
        // A good entry first: it must not be written either.
        makeZip(archive, {{"settings.ini", "ok"}, bad});
        const QString target = path(QStringLiteral("w/target"));
        QDir(path(QStringLiteral("w"))).removeRecursively();
        QString password;
        // The whole archive is refused before writing begins: nothing under w may exist
        // afterwards, not even the good entry, and no x may appear in the temporary folder.
        EXPECT_THROW(zipfile::extractAll(archive, target, password, {}), EZipCorrupt);
        EXPECT_TRUE(treeOf(path(QStringLiteral("w"))).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x"))));
    }
}

TEST_F(ZipArchiveTest, MappedPathsAreCheckedAgain)
{
    const QString archive = path(QStringLiteral("m.zip"));
    makeZip(archive, {{"Data/a.txt", "a"}});
    QString password;
    // The mapper gets each checked path and may rename it; here lower case puts Data/a.txt at
    // data/a.txt.
    ASSERT_TRUE(zipfile::extractAll(archive, path(QStringLiteral("ok")), password, {},
                                    [](const QString& p) { return p.toLower(); }));
    EXPECT_EQ(readBytes(path(QStringLiteral("ok/data/a.txt"))), "a");
    // A mapper that prefixes ../ sends the path out of the target, so mapped paths are checked
    // again and refused.
    EXPECT_THROW(zipfile::extractAll(archive, path(QStringLiteral("bad")), password, {},
                                     [](const QString& p) { return QStringLiteral("../") + p; }),
                 EZipCorrupt);
    // The ../ mapping would have landed at Data beside the target, so Data must not exist.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Data"))));
}

TEST_F(ZipArchiveTest, ExtractionNeverWritesThroughALinkAlreadyInTarget)
{
    const QString archive = path(QStringLiteral("a.zip"));
    makeZip(archive, {{"sub/f.txt", "data"}, {"g.txt", "data"}});
    // One link stands where a folder entry goes and one where a file entry goes, each aimed into
    // outside.
    for (const QString& linkName : {QStringLiteral("sub"), QStringLiteral("g.txt")}) {
        const QString target = path(QStringLiteral("t"));
        QDir(target).removeRecursively();
        QDir(path(QStringLiteral("outside"))).removeRecursively();
        QDir().mkpath(target);
        QDir().mkpath(path(QStringLiteral("outside")));
        const QString aim = linkName == QStringLiteral("sub") ? path(QStringLiteral("outside"))
                                                             : path(QStringLiteral("outside/g.txt"));
        ASSERT_TRUE(QFile::link(aim, target + QLatin1Char('/') + linkName));
        QString password;
        // Any EZipError is accepted here; what matters is that outside stays empty.
        EXPECT_THROW(zipfile::extractAll(archive, target, password, {}), EZipError);
        EXPECT_TRUE(treeOf(path(QStringLiteral("outside"))).isEmpty());
    }
}

TEST_F(ZipArchiveTest, PasswordHandlerRetriesAndCancels)
{
    const QString archive = path(QStringLiteral("enc.zip"));
    for (const QString& right : {QStringLiteral("pw"), QStringLiteral("пароль")}) {
        SCOPED_TRACE(right.toStdString());
        // The archive is encrypted with the code page 1251 bytes of the password, so the Cyrillic
        // pass succeeds only if the typed password is turned into the same bytes.
        makeZip(archive, {{"settings.ini", "[MAIN]"}, {"Data/t.txt", "payload"}}, toCp1251(right));

        // Empty start -> asked; a wrong answer asks again; the right one is kept
        // for every following entry.
        QStringList asked;
        QStringList answers = {QStringLiteral("wrong"), right};
        QString password;
        const bool ok = zipfile::extractAll(archive, path(QStringLiteral("o")), password,
                                            [&](const QString& entry, QString& pw) {
                                                asked << entry;
                                                pw = answers.takeFirst();
                                                return true;
                                            });
        EXPECT_TRUE(ok);
        EXPECT_EQ(password, right);
        // Both questions concern the first entry: one for the empty start, one after the wrong
        // answer. Data/t.txt then uses the kept password without asking.
        EXPECT_EQ(asked, QStringList({QStringLiteral("settings.ini"), QStringLiteral("settings.ini")}));
        EXPECT_EQ(readBytes(path(QStringLiteral("o/Data/t.txt"))), "payload");

        QString none;
        // A handler returning false cancels the run: extractAll returns false and writes nothing,
        // not even the first entry.
        EXPECT_FALSE(zipfile::extractAll(archive, path(QStringLiteral("o2")), none,
                                         [](const QString&, QString&) { return false; }));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("o2/settings.ini"))));
    }
}

TEST_F(ZipArchiveTest, WrongPasswordPassingHeaderCheckIsAskedAgain)
{
    const QString archive = path(QStringLiteral("enc.zip"));
    makeZip(archive, {{"settings.ini", QByteArray(5000, 'S')}}, "pw");
    // The helper finds a password other than pw that passes the encryption header's check but does
    // not decrypt the data.
    const QByteArray sneaky = vesk::test::passwordPassingHeaderCheck(archive, "pw");
    ASSERT_FALSE(sneaky.isEmpty());

    int asked = 0;
    QString password = QString::fromLatin1(sneaky);
    // Starting with that password, the failure shows only after the header check, and the handler
    // must still be asked exactly once.
    ASSERT_TRUE(zipfile::extractAll(archive, path(QStringLiteral("o")), password,
                                    [&](const QString&, QString& pw) {
                                        ++asked;
                                        pw = QStringLiteral("pw");
                                        return true;
                                    }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(readBytes(path(QStringLiteral("o/settings.ini"))), QByteArray(5000, 'S'));
    // verify must also report that password as wrong rather than letting it through.
    EXPECT_THROW(zipfile::verify(archive, QString::fromLatin1(sneaky)), EZipWrongPassword);
}

TEST_F(ZipArchiveTest, DamagedArchivesAreCorrupt)
{
    writeBytes(path(QStringLiteral("not.zip")), "this is no archive at all");
    QString password;
    EXPECT_THROW(zipfile::extractAll(path(QStringLiteral("not.zip")), path(QStringLiteral("o")), password, {}),
                 EZipCorrupt);

    // A damaged byte in the data of an unencrypted entry is corruption, not a
    // password question.
    const QString archive = path(QStringLiteral("crc.zip"));
    QByteArray text;
    // Builds a few kilobytes of text, so the entry's packed data reaches well past the byte
    // flipped below.
    for (int i = 0; i < 2000; ++i)
        text += QByteArray::number(i * 7919 % 1009) + ' ';
    makeZip(archive, {{"a.txt", text}});
    QByteArray bytes = readBytes(archive);
    const auto u16 = [&](int at) { return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8; };
    // In the ZIP local header, the data follows 30 fixed bytes, the name whose length is at offset
    // 26, and the extra field whose length is at offset 28. For the 5-byte name a.txt that is 35
    // plus the extra field's length.
    const int dataStart = 30 + u16(26) + u16(28);
    // XOR with 0x5A changes the 41st byte of the packed data, so the data no longer matches the
    // entry's CRC.
    bytes[dataStart + 40] = char(bytes[dataStart + 40] ^ 0x5A);
    writeBytes(archive, bytes);
    EXPECT_THROW(zipfile::verify(archive, {}), EZipCorrupt);
    // Extraction must raise the same exception type and leave no a.txt behind.
    EXPECT_THROW(zipfile::extractAll(archive, path(QStringLiteral("o")), password, {}), EZipCorrupt);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("o/a.txt"))));
}

// A reader that trusts the local headers and one that trusts the directory
// must see one archive: a local header naming another entry or another packed
// size makes the archive damaged. Sizes left to a data descriptor (flag bit
// 3, local sizes zero, as streaming writers leave them) are no disagreement.
TEST_F(ZipArchiveTest, LocalHeadersThatDisagreeWithTheDirectoryAreRefused)
{
    // ZIP header fields are little-endian; these write and read 16- and 32-bit values in place.
    const auto put16 = [](QByteArray& bytes, qsizetype at, quint32 value) {
        bytes[at] = char(value & 0xFF);
        bytes[at + 1] = char((value >> 8) & 0xFF);
    };
    const auto put32 = [&](QByteArray& bytes, qsizetype at, quint32 value) {
        put16(bytes, at, value & 0xFFFF);
        put16(bytes, at + 2, value >> 16);
    };
    const auto get32 = [](const QByteArray& bytes, qsizetype at) {
        quint32 value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    const struct
    {
        const char* what;
        // The change is applied to the archive's raw bytes, where the first entry's local header
        // starts at offset 0.
        std::function<void(QByteArray&)> change;  // of the first entry's headers
        bool extracts;
    } cases[] = {
        {"as written", [](QByteArray&) {}, true},
        {"another name in the local header", [](QByteArray& b) { b[30 + 2] = 'X'; }, false},
        {"a longer packed size in the local header", [&](QByteArray& b) { put32(b, 18, get32(b, 18) + 1); }, false},
        {"a shorter packed size in the local header", [&](QByteArray& b) { put32(b, 18, get32(b, 18) - 1); }, false},
        {"sizes left to a data descriptor",
         [&](QByteArray& b) {
             // Finds the first central directory header, whose general-purpose flag field is at
             // offset 8.
             const qsizetype central = b.indexOf(QByteArray("PK\x01\x02", 4));
             // Sets bit 3 of the flag in both headers, then zeroes the local CRC, packed size and
             // unpacked size at offsets 14, 18 and 22.
             b[6] = char(b[6] | 0x08);
             b[central + 8] = char(b[central + 8] | 0x08);
             for (const qsizetype at : {14, 18, 22})
                 put32(b, at, 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = path(QStringLiteral("headers.zip"));
        // Rebuilt on every pass, so each change applies to freshly written bytes.
        makeZip(archive, {{"settings.ini", "[MAIN]\r\nVERSION=2,2\r\n"}, {"pages.ini", "[MAIN]\r\n"}});
        QByteArray bytes = readBytes(archive);
        c.change(bytes);
        writeBytes(archive, bytes);
        const QString target = path(QStringLiteral("o"));
        QDir(target).removeRecursively();
        QString password;
        if (c.extracts) {
            EXPECT_TRUE(zipfile::extractAll(archive, target, password, {}));
            EXPECT_EQ(readBytes(target + QStringLiteral("/settings.ini")), "[MAIN]\r\nVERSION=2,2\r\n");
            continue;
        }
        try {
            zipfile::extractAll(archive, target, password, {});
            ADD_FAILURE() << "extracted";
        } catch (const EZipCorrupt& e) {
            // The refusal message must name the disagreement with the central directory.
            EXPECT_TRUE(e.message().contains(QStringLiteral("не совпадает с центральным каталогом")))
                << e.message().toStdString();
        }
        // Nothing may be created on refusal, not even the target folder.
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// Installs a free-space figure for the test's duration, recording the folders asked.
class FreeSpaceScope
{
public:
    explicit FreeSpaceScope(qint64 bytes)
    {
        // The query captures this, so each folder asked about is added to this object's list.
        zipfile::setFreeSpaceQuery([this, bytes](const QString& folder) {
            asked << folder;
            return bytes;
        });
    }
    // Installing an empty function ends the override when the scope closes.
    ~FreeSpaceScope() { zipfile::setFreeSpaceQuery({}); }
    QStringList asked;
};

TEST_F(ZipArchiveTest, ArchiveThatWouldNotFitTheDiskIsRefusedBeforeWriting)
{
    // Small on disk, large unpacked: the declared sizes count, all entries together.
    const QString archive = path(QStringLiteral("bomb.zip"));
    makeZip(archive, {{"settings.ini", "[MAIN]"},
                      {"data/a.bin", QByteArray(3 << 20, '\0')},
                      {"data/b.bin", QByteArray(3 << 20, '\0')},
                      {"Reports/", {}, ZipFixtureEntry::Dir}});
    ASSERT_LT(QFileInfo(archive).size(), 100 * 1024);
    // 6 bytes of [MAIN] plus two files of 3 MiB each gives 6291462 bytes; the folder entry adds
    // nothing.
    const qint64 needed = 6 + 2 * (3 << 20);

    // 5 MiB and needed - 1 refuse, while needed and 1 TiB fit; a free figure of -1 does not
    // refuse.
    const struct { qint64 free; bool fits; } cases[] = {
        {5 << 20, false}, {needed - 1, false}, {needed, true}, {qint64(1) << 40, true}, {-1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        const QString target = path(QStringLiteral("w/target"));
        QDir(path(QStringLiteral("w"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("w")));
        FreeSpaceScope space(c.free);
        QString password;
        if (c.fits) {
            EXPECT_TRUE(zipfile::extractAll(archive, target, password, {}));
            EXPECT_EQ(QFileInfo(target + QStringLiteral("/data/b.bin")).size(), 3 << 20);
            continue;
        }
        try {
            zipfile::extractAll(archive, target, password, {});
            ADD_FAILURE() << "extracted";
        } catch (const EZipNoSpace& e) {
            // Sizes show as whole MB rounded up: needed is just over 6 MiB and shows as 7 МБ, as
            // does needed - 1, while exactly 5 MiB shows as 5 МБ.
            EXPECT_EQ(e.message(),
                      QStringLiteral("Недостаточно места на диске для распаковки архива %1: нужно 7 МБ, свободно %2")
                          .arg(archive, c.free == needed - 1 ? QStringLiteral("7 МБ") : QStringLiteral("5 МБ")));
        }
        // Asked about the disk the target will be on; nothing was made.
        EXPECT_EQ(space.asked, QStringList{path(QStringLiteral("w"))});
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST_F(ZipArchiveTest, ArchivePastTheUnpackLimitsIsRefusedBeforeWriting)
{
    // Zeros pack about a thousand to one; random bytes do not pack at all.
    QByteArray noise(1 << 20, '\0');
    // A fixed seed gives the same noise on every run; each byte is the top byte of one linear
    // congruential step.
    quint32 seed = 12345;
    for (char& c : noise)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    const QString archive = path(QStringLiteral("limits.zip"));
    makeZip(archive, {{"settings.ini", "[MAIN]"},
                      {"data/zeros.bin", QByteArray(3 << 20, '\0')},
                      {"data/noise.bin", noise}});
    // 6 + 3 MiB + 1 MiB = 4194310 bytes, the figure the refusal messages quote.
    const qint64 total = 6 + (3 << 20) + (1 << 20);

    const struct
    {
        // From the cases: totalBytes 0 sets no cap. Entries larger than ratioFloor are refused
        // when their unpacked size exceeds maxRatio times their packed size.
        qint64 totalBytes, ratioFloor, maxRatio;
        const char* refusal; // empty: unpacks
    } cases[] = {
        {0, qint64(100) << 20, 1000, ""},
        {total, qint64(100) << 20, 1000, ""},
        {total - 1, qint64(100) << 20, 1000, "распаковывается в 4194310 байт, больше предела 4194309 байт"},
        {qint64(2) << 20, qint64(100) << 20, 1000, "распаковывается в 4194310 байт, больше предела 2097152 байт"},
        // Past the floor the zeros expand too far; the noise, as large, does not.
        {0, 512 << 10, 100, "\"data/zeros.bin\" распаковывается в 3 МБ из"},
        {0, 512 << 10, 100000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        const QString target = path(QStringLiteral("o"));
        QDir(target).removeRecursively();
        QString password;
        // TZipLimits takes totalBytes, ratioFloor and maxRatio in that order.
        const TZipLimits limits{c.totalBytes, c.ratioFloor, c.maxRatio};
        if (!*c.refusal) {
            EXPECT_TRUE(zipfile::extractAll(archive, target, password, {}, {}, limits));
            EXPECT_EQ(readBytes(target + QStringLiteral("/data/noise.bin")), noise);
            continue;
        }
        try {
            zipfile::extractAll(archive, target, password, {}, {}, limits);
            ADD_FAILURE() << "extracted";
        } catch (const EZipCorrupt& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// Entries each below the floor are judged together as one entry is: many
// small bombs make one big one.
TEST_F(ZipArchiveTest, EntriesBelowTheFloorAreJudgedTogether)
{
    // Eight files of 1 MiB of zeros, 8 MiB together, each under the 2 MiB floor used below.
    QList<ZipFixtureEntry> entries;
    for (int i = 0; i < 8; ++i)
        entries.append({"data/zeros" + QByteArray::number(i) + ".bin", QByteArray(1 << 20, '\0')});
    const QString archive = path(QStringLiteral("many.zip"));
    makeZip(archive, entries);
    // With the floor at 2 MiB and the ratio at 500, the 8 MiB together are refused, with or
    // without a 64 MiB total cap. A ratio of 5000 passes, an 8 MiB floor takes in all of it, and a
    // ratio of 0 turns the rule off.
    const struct
    {
        qint64 totalBytes, ratioFloor, maxRatio;
        const char* refusal;   // empty: unpacks
    } cases[] = {
        {0, qint64(2) << 20, 500, "many.zip распаковывается в 8 МБ из"},
        {qint64(64) << 20, qint64(2) << 20, 500, "many.zip распаковывается в 8 МБ из"},
        {0, qint64(2) << 20, 5000, ""},
        {0, qint64(8) << 20, 500, ""},   // all of it within the floor
        {0, qint64(2) << 20, 0, ""},     // no ratio rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratioFloor << " " << c.maxRatio);
        const QString target = path(QStringLiteral("o"));
        QDir(target).removeRecursively();
        QString password;
        const TZipLimits limits{c.totalBytes, c.ratioFloor, c.maxRatio};
        if (!*c.refusal) {
            EXPECT_TRUE(zipfile::extractAll(archive, target, password, {}, {}, limits));
            EXPECT_EQ(QFileInfo(target + QStringLiteral("/data/zeros7.bin")).size(), 1 << 20);
            continue;
        }
        try {
            zipfile::extractAll(archive, target, password, {}, {}, limits);
            ADD_FAILURE() << "extracted";
        } catch (const EZipCorrupt& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << e.message().toStdString();
            // Every refused case uses a ratio of 500, which the message quotes.
            EXPECT_TRUE(e.message().contains(QStringLiteral("больше чем в 500 раз"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST_F(ZipArchiveTest, EntryUnpackingToAnotherSizeThanDeclaredIsRefused)
{
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += QByteArray::number(i % 97) + ' ';
    // Declared sizes far below, one byte below and one byte above the real length; each must be
    // refused.
    for (const quint32 declared : {quint32(100), quint32(text.size() - 1), quint32(text.size() + 1)}) {
        SCOPED_TRACE(declared);
        const QString archive = path(QStringLiteral("lie.zip"));
        makeZip(archive, {{"a.txt", text}});
        // The declared size is rewritten while the packed data stays as it was, so only a check
        // against the bytes actually unpacked can catch it.
        vesk::test::setDeclaredSize(archive, declared);
        ASSERT_EQ(zipfile::list(archive).value(0).size, qint64(declared));

        const QString target = path(QStringLiteral("o"));
        QDir(target).removeRecursively();
        QString password;
        EXPECT_THROW(zipfile::extractAll(archive, target, password, {}), EZipCorrupt);
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/a.txt")));
        EXPECT_THROW(zipfile::verify(archive, {}), EZipCorrupt);
        // All three readers refuse the entry, so none of them can pass on data of the wrong
        // length.
        EXPECT_THROW(zipfile::readEntry(archive, QStringLiteral("a.txt")), EZipCorrupt);
    }
}

} // namespace

namespace {

// Zeros pack about a thousand to one; a packed size that claims more bytes
// than the archive holds for the entry must not let them through.
TEST_F(ZipArchiveTest, PackedSizeCountsOnlyTheBytesTheArchiveHoldsForIt)
{
    QByteArray noise(256 << 10, '\0');
    quint32 seed = 777;
    for (char& c : noise)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    const QByteArray zeros(8 << 20, '\0');
    const struct
    {
        const char* what;
        QList<ZipFixtureEntry> entries;
        // A factor of ten would make the zeros look ten times less compressed if the declared
        // figure were believed.
        quint32 packedFactor;   // applied to the first entry's declared packed size
        qint64 maxRatio;
        bool unpacks;
    } cases[] = {
        {"zeros as declared", {{"zeros.bin", zeros}}, 1, 500, false},
        {"zeros, packed size times ten", {{"zeros.bin", zeros}}, 10, 500, false},
        {"zeros before noise, packed size times ten", {{"zeros.bin", zeros}, {"noise.bin", noise}}, 10, 500, false},
        {"zeros before noise within a wider ratio", {{"zeros.bin", zeros}, {"noise.bin", noise}}, 10, 5000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = path(QStringLiteral("lie.zip"));
        makeZip(archive, c.entries);
        // The inflated packed size must not lower the judged ratio: it counts only bytes that lie
        // in the archive for this entry, so the zeros still exceed 500. With noise after them, the
        // claim must not borrow the noise's bytes either.
        if (c.packedFactor != 1)
            vesk::test::scaleDeclaredPackedSize(archive, c.packedFactor);
        const QString target = path(QStringLiteral("o"));
        QDir(target).removeRecursively();
        QString password;
        // No total cap, a floor of 1 MiB that the 8 MiB of zeros passes, and the ratio from the
        // case.
        const TZipLimits limits{0, 1 << 20, c.maxRatio};
        if (c.unpacks) {
            EXPECT_TRUE(zipfile::extractAll(archive, target, password, {}, {}, limits));
            EXPECT_EQ(readBytes(target + QStringLiteral("/zeros.bin")), zeros);
            continue;
        }
        try {
            zipfile::extractAll(archive, target, password, {}, {}, limits);
            ADD_FAILURE() << "extracted";
        } catch (const EZipCorrupt& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("больше чем в 500 раз"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST_F(ZipArchiveTest, TwoEntriesLandingOnOneFileAreRefusedBeforeWriting)
{
    const struct
    {
        const char* what;
        QList<ZipFixtureEntry> entries;
        QByteArray from, to;   // name bytes rewritten in the archive
        bool lowerCase;        // names mapped to lower case on the way
    } cases[] = {
        {"one name twice", {{"pages.ini", "[MAIN]\r\nPAGE_COUNT=0\r\n"}, {"pages.inX", "[MAIN]\r\nPAGE_COUNT=1\r\n"}},
         "pages.inX", "pages.ini", false},
        {"one path in two spellings", {{"Data/a.xml", "a"}, {"data/a.xml", "b"}}, {}, {}, true},
        {"a file where a folder is", {{"Reports/", {}, ZipFixtureEntry::Dir}, {"Reportz", "x"}},
         "Reportz", "Reports", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = path(QStringLiteral("twice.zip"));
        makeZip(archive, c.entries);
        // makeZip needs distinct names, so the name bytes are rewritten afterwards: pages.inX
        // becomes pages.ini, and Reportz becomes Reports beside the Reports/ folder.
        if (!c.from.isEmpty())
            vesk::test::renameEntryBytes(archive, c.from, c.to);
        const QString target = path(QStringLiteral("o"));
        QDir(target).removeRecursively();
        QString password;
        // Lower case maps Data/a.xml and data/a.xml onto one path, which must be caught after
        // mapping.
        const TZipPathMapper lower = [](const QString& p) { return p.toLower(); };
        EXPECT_THROW(zipfile::extractAll(archive, target, password, {}, c.lowerCase ? lower : TZipPathMapper()),
                     EZipCorrupt);
        // The collision is found before writing, so the target folder is never made.
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

} // namespace
