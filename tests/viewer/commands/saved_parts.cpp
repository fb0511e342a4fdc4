/*
 * Reads a saved document as a zip archive into a map from entry name to bytes, and compares two
 * such maps. partsOf opens the archive read-only and reads each entry whole. It drops, line by
 * line, the lines a save fills from the session in settings.ini, environments.ini and
 * coordinator.ini, matching those names without regard to case, then discards the archive without
 * writing. differences walks the union of both maps' names in sorted order and reports, for each
 * part, either that it is on one side only or its first differing line.
 */
#include "viewer/commands/saved_parts.h"

#include "platform/text/cp1251.h"

#include <QFile>
#include <QSet>
#include <zip.h>
#include <algorithm>

namespace saved_parts {

namespace {

// Keys of the document's settings that a save writes from the moment and the window.
bool setBySave(const QByteArray& line)
{
    // Matched only at the very start of the raw line, so a key with anything before it stays in.
    for (const char* key : {"DATE_MODIFY=", "TIME_MODIFY=", "WINDOW_STATE="})
        if (line.startsWith(key))
            return true;
    return false;
}

// The lines of the links' values taken from a variable or a master's field:
// each holds the value last computed (the master's current record), no
// setting of the document.
void leaveOutComputedValues(QList<QByteArray>& lines)
{
    // Pass one collects a _VALUE= prefix for each FILTER_ key whose _TYPE_VALUE is anything but
    // "2"; pass two drops the lines that start with that prefix. For FILTER_3_TYPE_VALUE=1 the set
    // gets FILTER_3_VALUE=, so FILTER_3_VALUE=x goes; with =2 it stays.
    QSet<QByteArray> computed;
    for (const QByteArray& line : std::as_const(lines)) {
        const QByteArray text = line.trimmed();
        const qsizetype at = text.indexOf("_TYPE_VALUE=");
        // 12 is the length of "_TYPE_VALUE=", so mid yields the type's value; at > 0 excludes a
        // line where indexOf found nothing (-1).
        if (text.startsWith("FILTER_") && at > 0 && text.mid(at + 12) != "2")
            computed.insert(text.left(at) + "_VALUE=");
    }
    lines.removeIf([&computed](const QByteArray& line) {
        // The key is everything up to and including the first '='; a line with no '=' or starting
        // with one is always kept.
        const qsizetype eq = line.indexOf('=');
        return eq > 0 && computed.contains(line.left(eq + 1));
    });
}

} // namespace

QMap<QString, QByteArray> partsOf(const QString& documentPath)
{
    QMap<QString, QByteArray> parts;
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(documentPath).constData(), ZIP_RDONLY, &code);
    // A document that can't be opened yields an empty map, which differences then reports as every
    // part gone or new.
    if (!archive)
        return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        // An entry whose stat fails is left out of the map altogether.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            continue;
        QByteArray bytes;
        // If the entry can't be opened, its bytes stay empty but it is still inserted below.
        if (zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            bytes.resize(qsizetype(st.size));
            const zip_int64_t read = zip_fread(file, bytes.data(), st.size);
            // Shrinks to what was really read; a read error leaves the part empty rather than
            // st.size bytes of unset content.
            bytes.resize(read < 0 ? 0 : qsizetype(read));
            zip_fclose(file);
        }
        const QString name = QString::fromUtf8(st.name);
        if (name.compare(QStringLiteral("settings.ini"), Qt::CaseInsensitive) == 0) {
            // Split and joined on '\n' alone, so a '\r' stays with its line and nothing but the
            // dropped lines changes.
            QList<QByteArray> lines = bytes.split('\n');
            lines.removeIf([](const QByteArray& line) { return setBySave(line); });
            bytes = lines.join('\n');
        }
        if (name.compare(QStringLiteral("environments.ini"), Qt::CaseInsensitive) == 0) {
            // The variables' values and whether each was set: what the
            // document's run gave them, never read back.
            QList<QByteArray> lines = bytes.split('\n');
            lines.removeIf([](const QByteArray& line) {
                return line.startsWith("VARVALUE_Line_") || line.startsWith("VARDETECTED_Line_");
            });
            bytes = lines.join('\n');
        }
        if (name.compare(QStringLiteral("coordinator.ini"), Qt::CaseInsensitive) == 0) {
            QList<QByteArray> lines = bytes.split('\n');
            leaveOutComputedValues(lines);
            bytes = lines.join('\n');
        }
        // A later entry with the same name replaces an earlier one.
        parts.insert(name, bytes);
    }
    zip_discard(archive);
    return parts;
}

QStringList differences(const QMap<QString, QByteArray>& first, const QMap<QString, QByteArray>& second)
{
    QStringList out;
    // Each map's keys are sorted, but their concatenation isn't, hence the sort after dropping
    // duplicates.
    QStringList names = first.keys() + second.keys();
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    for (const QString& name : std::as_const(names)) {
        if (!second.contains(name)) {
            out << QStringLiteral("«%1» is gone from the second save").arg(name);
            continue;
        }
        if (!first.contains(name)) {
            out << QStringLiteral("«%1» is only in the second save").arg(name);
            continue;
        }
        // Identical parts are skipped before the split.
        if (first[name] == second[name])
            continue;
        const QList<QByteArray> a = first[name].split('\n');
        const QList<QByteArray> b = second[name].split('\n');
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
            if (a.value(i, "(нет)") != b.value(i, "(нет)")) {
                // Part files are code page 1251; a binary part shows as it reads.
                out << QStringLiteral("«%1» line %2: «%3», saved again «%4»")
                           .arg(name)
                           .arg(i + 1)
                           .arg(fromCp1251(a.value(i, "(нет)").trimmed().left(200)),
                                fromCp1251(b.value(i, "(нет)").trimmed().left(200)));
                // Only the first differing line of a part is reported; both sides are trimmed and
                // cut to 200 bytes before decoding.
                break;
            }
    }
    return out;
}

} // namespace saved_parts
