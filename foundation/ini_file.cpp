#include "foundation/ini_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <cctype>
#include <cstring>
#include <limits>

#include "foundation/byte_lines.h"
#include "foundation/ini_list_tally.h"
#include "platform/ui/ui_service.h"
#include "platform/core/whole_file.h"
#include "platform/text/cp1251.h"
#include "platform/text/stored_format.h"
#include "platform/ui/ui_service.h"

namespace {

// Trim as the file format does: every character up to the blank is cut.
QStringView trimView(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

// Names never carry line breaks into the file.
QString cleanName(const QString& name)
{
    if (!name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n')))
        return name;
    QString out = name;
    out.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

const QString kLines = QStringLiteral("_Lines");
const QString kLine = QStringLiteral("_Line_");

int listIntValue(const QString& text, int defaultValue, bool* ok = nullptr)
{
    const QString t = text.trimmed();
    bool good = false;
    int v = 0;
    if (t.size() > 2 && t[0] == QLatin1Char('0') && (t[1] == QLatin1Char('x') || t[1] == QLatin1Char('X')))
        v = t.mid(2).toInt(&good, 16);
    else if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toInt(&good, 16);
    else
        v = t.toInt(&good, 10);
    if (ok)
        *ok = good;
    return good ? v : defaultValue;
}

} // namespace

// ---------------------------------------------------------------------------

QString TQnIniFile::fold(const QString& name)
{
    return IniStore::fold(name);
}

TQnIniFile::TQnIniFile(const QString& fileName, TIniKind kind) : m_fileName(fileName), m_kind(kind)
{
    if (!m_fileName.isEmpty() && !QFileInfo::exists(m_fileName)) {
        QFile f(m_fileName);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
    load();
}

TQnIniFile::~TQnIniFile()
{
    if (!m_modified || m_fileName.isEmpty() || !QFileInfo::exists(m_fileName))
        return;
    try {
        UpdateFile();
    } catch (const EQnError& e) {
        uiLog(QStringLiteral("Ошибка: ") + e.message());
    } catch (...) {
    }
    m_modified = false;
}

void TQnIniFile::load()
{
    m_store.clear();
    m_leadingLines.clear();
    contentsReplaced();
    m_loadFailed = false;
    if (m_fileName.isEmpty())
        return;
    QFile f(m_fileName);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        m_loadFailed = true;
        return;
    }
    // A first look counts the lines, so what is kept of them is made room
    // for once: a part of millions of sections is then read without moving
    // or indexing them anew while it grows.
    qsizetype sections = 0, lines = 0;
    ForEachByteLine(
        f, [](const char*, qsizetype) { return true; },
        [&](const char* b, qsizetype size) {
            const char* e = b + size;
            while (b < e && static_cast<unsigned char>(*b) <= ' ')
                ++b;
            while (e > b && static_cast<unsigned char>(e[-1]) <= ' ')
                --e;
            if (b < e)
                ++(e - b >= 2 && *b == '[' && e[-1] == ']' ? sections : lines);
            return true;
        });
    if (!f.seek(0)) {
        m_loadFailed = true;
        return;
    }
    m_store.reserveRead(f.size(), sections, lines);
    parseStream(f);
    m_store.finishRead();
    if (m_kind == TIniKind::Part)
        logRepeatedKeys();
}

void TQnIniFile::logRepeatedKeys()
{
    // A reader finds a key's first line only; the part is written anew from
    // what was read, so a repeated line (a hand correction below the line it
    // corrects, say) is gone after the next save. One line tells of them.
    if (m_repeatedKeys > 0)
        uiLog(m_firstRepeated + QStringLiteral(": ключ уже есть в разделе выше, прочитано первое значение; "
                                               "повторы (строк в файле: %1) при сохранении не записываются")
                                    .arg(m_repeatedKeys));
    m_repeatedKeys = 0;
    m_firstRepeated.clear();
}

void TQnIniFile::parseStream(QIODevice& in)
{
    // Decoded a line at a time, so the whole text is never held as bytes or
    // characters beside what is kept of it; empty lines are skipped anyway.
    if (m_kind == TIniKind::User && in.peek(3) == QByteArrayLiteral("\xEF\xBB\xBF"))
        in.skip(3);
    int current = -1;
    // The section line that made the current section: the same line again
    // changes nothing and is passed over without a look-up.
    QByteArray currentLine;
    ForEachByteLine(
        in, [](const char*, qsizetype) { return true; },
        [&](const char* line, qsizetype size) {
            const char* b = line;
            const char* e = line + size;
            while (b < e && static_cast<unsigned char>(*b) <= ' ')
                ++b;
            while (e > b && static_cast<unsigned char>(e[-1]) <= ' ')
                --e;
            const bool sectionLine = e - b >= 2 && *b == '[' && e[-1] == ']';
            if (sectionLine && current >= 0 && e - b == currentLine.size()
                && std::memcmp(b, currentLine.constData(), size_t(e - b)) == 0)
                return true;
            parseBytes(line, size, current);
            if (sectionLine) {
                // Kept in the same room from line to line.
                currentLine.resize(e - b);
                std::memcpy(currentLine.data(), b, size_t(e - b));
            }
            return true;
        });
}

void TQnIniFile::parseBytes(const char* line, qsizetype size, int& current)
{
    // Code page 1251 keeps every character below the blank, "=", "[", "]"
    // and ";" as the same byte: the line is cut up as bytes and kept so.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const char* b = line;
    const char* e = line + size;
    while (b < e && blank(*b))
        ++b;
    while (e > b && blank(e[-1]))
        --e;
    if (b == e)
        return;
    const bool userFile = m_kind == TIniKind::User;
    if (*b == ';') {
        // A user's comment stays where it stood: in its section as a line
        // without "=", which no reader takes for a key.
        if (userFile && current >= 0)
            m_store.readLine(current, b, e - b, nullptr, 0, false);
        else if (userFile)
            m_leadingLines << QByteArray(b, e - b);
        return;
    }
    if (*b == '[' && e[-1] == ']' && e - b >= 2) {
        const char* nameBegin = b + 1;
        const char* nameEnd = e - 1;
        while (nameBegin < nameEnd && blank(*nameBegin))
            ++nameBegin;
        while (nameEnd > nameBegin && blank(nameEnd[-1]))
            --nameEnd;
        current = m_store.readSection(nameBegin, nameEnd - nameBegin);
        return;
    }
    if (current < 0) {
        if (userFile)
            m_leadingLines << QByteArray(b, e - b);
        return;
    }
    const char* eq = static_cast<const char*>(std::memchr(b, '=', size_t(e - b)));
    const char* keyEnd = eq ? eq : e;
    while (keyEnd > b && blank(keyEnd[-1]))
        --keyEnd;
    // A part file's reader finds a key at its first line only: a later line
    // of the same key is never read and is not kept, so a text of one line
    // repeated holds no more than that line.
    if (!userFile && m_store.readHasKey(current, b, keyEnd - b)) {
        if (m_repeatedKeys++ == 0)
            m_firstRepeated = keyPlace(m_store.name(current), fromCp1251(QByteArray::fromRawData(b, keyEnd - b)),
                                       fromCp1251(QByteArray::fromRawData(eq ? eq + 1 : e, eq ? qMin<qsizetype>(e - eq - 1, 100) : 0)).trimmed());
        return;
    }
    if (!eq) {
        m_store.readLine(current, b, e - b, nullptr, 0, false);
        return;
    }
    const char* value = eq + 1;
    while (value < e && blank(*value))
        ++value;
    m_store.readLine(current, b, keyEnd - b, value, e - value, true);
}

void TQnIniFile::parseLine(QStringView raw, int& current)
{
    const QStringView line = trimView(raw);
    if (line.isEmpty() || line[0] == QLatin1Char(';'))
        return;
    if (line[0] == QLatin1Char('[') && line.back() == QLatin1Char(']') && line.size() >= 2) {
        // A repeated section continues the first one of that name.
        current = sectionFor(trimView(line.mid(1, line.size() - 2)).toString());
        return;
    }
    if (current < 0)
        return;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QStringView key = eq < 0 ? line : trimView(line.left(eq));
    if (m_kind == TIniKind::Part && m_store.findKey(current, key) >= 0)
        return;
    if (eq < 0)
        m_store.edit(current).append(line, QStringView(), false);
    else
        m_store.edit(current).append(key, trimView(line.mid(eq + 1)), true);
}

void TQnIniFile::SetStrings(const QStringList& lines)
{
    m_store.clear();
    m_leadingLines.clear();
    contentsReplaced();
    int current = -1;
    for (const QString& line : lines)
        parseLine(line, current);
}

QStringList TQnIniFile::GetStrings() const
{
    QStringList lines;
    for (int s = 0; s < m_store.size(); ++s) {
        lines << QLatin1Char('[') + m_store.name(s) + QLatin1Char(']');
        for (int i = 0; i < m_store.count(s); ++i) {
            QString line;
            m_store.appendText(s, i, line);
            lines << line;
        }
        lines << QString();
    }
    return lines;
}

QByteArray TQnIniFile::toBytes() const
{
    // Written section by section: the text is never held whole beside the bytes.
    QByteArray bytes;
    bool lossy = false;
    for (const QByteArray& line : m_leadingLines)
        bytes += line + "\r\n";
    for (int s = 0; s < m_store.size(); ++s) {
        bytes += '[';
        m_store.appendNameBytes(s, bytes, &lossy);
        bytes += "]\r\n";
        for (int i = 0; i < m_store.count(s); ++i) {
            m_store.appendBytesOf(s, i, bytes, &lossy);
            bytes += "\r\n";
        }
        bytes += "\r\n";
    }
    if (lossy)
        uiLog(QStringLiteral("Символы вне кодовой страницы 1251 записаны как \"?\": ") + m_fileName);
    return bytes;
}

void TQnIniFile::UpdateFile()
{
    if (m_fileName.isEmpty())
        return;
    if (m_loadFailed)
        throw EIniFileError(QStringLiteral("Файл \"%1\" не был прочитан и не может быть записан.")
                                .arg(m_fileName));
    // The temporary file names its process, so one left by a killed run can
    // be told from one being written.
    QString error;
    if (!WriteWholeFile(m_fileName, toBytes(), &error))
        throw EIniFileError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(m_fileName, error));
}

void TQnIniFile::Clear()
{
    m_store.clear();
    m_leadingLines.clear();
    contentsReplaced();
}

void TQnIniFile::Rename(const QString& fileName, bool reload)
{
    m_fileName = fileName;
    if (reload)
        load();
}

// ---------------------------------------------------------------------------
// Sections and keys

int TQnIniFile::sectionFor(const QString& name)
{
    int s = findSection(name);
    if (s < 0) {
        s = m_store.add(cleanName(name));
        m_lineCount = -1;
    }
    return s;
}

bool TQnIniFile::SectionExists(const QString& section) const
{
    return findSection(section) >= 0;
}

bool TQnIniFile::ValueExists(const QString& section, const QString& key) const
{
    const int s = findSection(section);
    return s >= 0 && m_store.findKey(s, cleanName(key)) >= 0;
}

QStringList TQnIniFile::ReadSections() const
{
    QStringList out;
    out.reserve(m_store.size());
    for (int s = 0; s < m_store.size(); ++s)
        out << m_store.name(s);
    return out;
}

QStringList TQnIniFile::ReadSection(const QString& section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s >= 0) {
        out.reserve(m_store.count(s));
        for (int i = 0; i < m_store.count(s); ++i)
            out << m_store.key(s, i);
    }
    return out;
}

QStringList TQnIniFile::ReadSectionValues(const QString& section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s >= 0) {
        out.reserve(m_store.count(s));
        for (int i = 0; i < m_store.count(s); ++i) {
            QString line;
            m_store.appendText(s, i, line);
            out << line;
        }
    }
    return out;
}

void TQnIniFile::EraseSection(const QString& section)
{
    const int s = findSection(section);
    if (s >= 0) {
        std::vector<bool> marked(size_t(m_store.size()), false);
        marked[size_t(s)] = true;
        m_store.erase(marked);
        m_lineCount = -1;
    }
    m_modified = true;
}

void TQnIniFile::EraseSections(const QStringList& sections)
{
    // Each name erases the first section of that name still there, as
    // EraseSection does; the index is built again once, not once a name.
    std::vector<bool> marked(size_t(m_store.size()), false);
    bool any = false;
    for (const QString& section : sections) {
        int s = findSection(section);
        while (s >= 0 && marked[size_t(s)]) {
            // Another section of that name, which only a name made clean
            // of its line breaks can give.
            do
                ++s;
            while (s < m_store.size() && !m_store.sameName(s, section));
            if (s == m_store.size())
                s = -1;
        }
        if (s >= 0)
            marked[size_t(s)] = any = true;
    }
    if (any) {
        m_store.erase(marked);
        m_lineCount = -1;
    }
    m_modified = true;
}

void TQnIniFile::DeleteKey(const QString& section, const QString& key)
{
    const int s = findSection(section);
    const int line = s >= 0 ? m_store.findKey(s, cleanName(key)) : -1;
    if (line >= 0) {
        m_store.edit(s).erase(line);
        m_lineCount = -1;
    }
    m_modified = true;
}

void TQnIniFile::storeRaw(const QString& section, const QString& key, const QString& raw)
{
    const int s = sectionFor(section);
    // A key with a line break is the key the file will read back.
    const QString name = cleanName(key);
    const int line = m_store.findKey(s, name);
    if (line >= 0) {
        m_store.edit(s).setValue(line, raw);
    } else {
        m_store.edit(s).append(name, raw, true);
        m_lineCount = -1;
    }
}

QString TQnIniFile::rawValue(const QString& section, const QString& key, bool* found) const
{
    const int s = findSection(section);
    const int line = s >= 0 ? m_store.findKey(s, cleanName(key)) : -1;
    if (found)
        *found = line >= 0;
    return line >= 0 ? m_store.value(s, line) : QString();
}

// ---------------------------------------------------------------------------
// Values

namespace {

// The five tags of the stored format, and "<CHAR_XXXX>" (four hexadecimal
// digits of the character's code) for every other character that would not
// survive the file as itself.
struct ValueTag
{
    QLatin1String text;
    QStringView character;
};
const ValueTag kValueTags[] = {
    {QLatin1String("<QUOTE_0027>"), u"'"},  {QLatin1String("<QUOTE_0022>"), u"\""},
    {QLatin1String("<TAB_0015>"), u"\t"},   {QLatin1String("<RETURN_0013>"), u"\r\n"},
    {QLatin1String("<SPACE_0032>"), u" "},
};
const QLatin1String kCharTag("<CHAR_");
constexpr qsizetype kCharTagSize = 11;   // "<CHAR_" + four digits + ">"

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;   // tags are matched with their letter case, as written
}

// The character of a "<CHAR_XXXX>" tag at from, -1 when there is none.
int charTagAt(QStringView text, qsizetype from)
{
    if (text.size() - from < kCharTagSize || !text.mid(from).startsWith(kCharTag)
        || text[from + kCharTagSize - 1] != QLatin1Char('>'))
        return -1;
    int code = 0;
    for (qsizetype i = from + kCharTag.size(); i < from + kCharTagSize - 1; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0)
            return -1;
        code = code * 16 + d;
    }
    return code;
}

// The tag that begins at from: its length, and what it stands for in *out.
qsizetype tagAt(QStringView text, qsizetype from, QString* out)
{
    if (text[from] != QLatin1Char('<'))
        return 0;
    for (const ValueTag& tag : kValueTags)
        if (text.mid(from).startsWith(tag.text)) {
            if (out)
                *out += tag.character;
            return tag.text.size();
        }
    const int code = charTagAt(text, from);
    if (code < 0)
        return 0;
    if (out)
        *out += QChar(char16_t(code));
    return kCharTagSize;
}

// Characters the file cannot keep as they are: controls (which would break
// the line, be trimmed off its ends or make the file no text) and those
// code page 1251 has no byte for.
bool needsCharTag(QChar c)
{
    return c.unicode() < 0x20 || cp1251Byte(c.unicode()) < 0;
}

void appendCharTag(QString& out, QChar c)
{
    out += kCharTag;
    out += QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    out += QLatin1Char('>');
}

} // namespace

QString TQnIniFile::EncodeValue(const QString& value)
{
    QString out;
    out.reserve(value.size() + 16);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case '\'': out += QLatin1String("<QUOTE_0027>"); break;
        case '"': out += QLatin1String("<QUOTE_0022>"); break;
        case '\t': out += QLatin1String("<TAB_0015>"); break;
        case ' ': out += QLatin1String("<SPACE_0032>"); break;
        case '\r':
            // CR LF, a lone CR and a lone LF all become one line break.
            if (i + 1 < value.size() && value[i + 1] == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("<RETURN_0013>");
            break;
        case '\n': out += QLatin1String("<RETURN_0013>"); break;
        case '<':
            // Text that reads as a tag is kept as written.
            if (tagAt(value, i, nullptr) > 0)
                appendCharTag(out, c);
            else
                out += c;
            break;
        default:
            if (needsCharTag(c))
                appendCharTag(out, c);
            else
                out += c;
            break;
        }
    }
    return out;
}

QString TQnIniFile::DecodeValue(const QString& value)
{
    if (!value.contains(QLatin1Char('<')))
        return value;
    // One pass from the left: what a tag stands for is never read again.
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        const qsizetype taken = tagAt(value, i, &out);
        if (taken > 0) {
            i += taken;
        } else {
            out += value[i];
            ++i;
        }
    }
    return out;
}

QString TQnIniFile::ReadString(const QString& section, const QString& key,
                               const QString& defaultValue) const
{
    bool found = false;
    const QString raw = rawValue(section, key, &found);
    const QString& v = found ? raw : defaultValue;
    return m_encode ? DecodeValue(v) : v;
}

void TQnIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    QString raw;
    if (m_encode) {
        raw = EncodeValue(value);
    } else {
        // Unencoded values still never break a line of the file.
        raw = value;
        raw.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    storeRaw(section, key, raw);
    m_modified = true;
}

int TQnIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    return listIntValue(ReadString(section, key, QString()), defaultValue);
}

bool TQnIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TQnIniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const
{
    double v = 0;
    return parseStoredFloat(ReadString(section, key, QString()), v) ? v : defaultValue;
}

TDateTime TQnIniFile::ReadDate(const QString& section, const QString& key, TDateTime defaultValue) const
{
    TDateTime v = 0;
    return parseStoredDate(ReadString(section, key, QString()), v) ? v : defaultValue;
}

TDateTime TQnIniFile::ReadDateTime(const QString& section, const QString& key,
                                   TDateTime defaultValue) const
{
    TDateTime v = 0;
    return parseStoredDateTime(ReadString(section, key, QString()), v) ? v : defaultValue;
}

TDateTime TQnIniFile::ReadTime(const QString& section, const QString& key, TDateTime defaultValue) const
{
    TDateTime v = 0;
    return parseStoredTime(ReadString(section, key, QString()), v) ? v : defaultValue;
}

int TQnIniFile::ReadBinaryStream(const QString& section, const QString& key, QByteArray& value) const
{
    const QString text = ReadString(section, key, QString()).trimmed();
    value.clear();
    if (text.size() % 2 != 0)
        return 0;
    for (QChar c : text)
        if (!isxdigit(c.unicode() < 128 ? c.unicode() : 0))
            return 0;
    value = QByteArray::fromHex(text.toLatin1());
    return int(value.size());
}

void TQnIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TQnIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TQnIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    WriteString(section, key, storedFloat(value));
}

void TQnIniFile::WriteDate(const QString& section, const QString& key, TDateTime value)
{
    WriteString(section, key, storedDate(value));
}

void TQnIniFile::WriteDateTime(const QString& section, const QString& key, TDateTime value)
{
    WriteString(section, key, storedDateTime(value));
}

void TQnIniFile::WriteTime(const QString& section, const QString& key, TDateTime value)
{
    WriteString(section, key, storedTime(value));
}

void TQnIniFile::WriteBinaryStream(const QString& section, const QString& key, const QByteArray& value)
{
    WriteString(section, key, QString::fromLatin1(value.toHex().toUpper()));
}

// ---------------------------------------------------------------------------
// String lists

QStringList TQnIniFile::ReadStringList(const QString& section, const QString& name) const
{
    QStringList out;
    ReadStrings(section, name, &out);
    return out;
}

void TQnIniFile::contentsReplaced()
{
    m_lineCount = -1;
    m_allowanceDrawn = 0;
    m_listsRead.clear();
}

int TQnIniFile::KeyCount(const QString& section) const
{
    const int s = findSection(section);
    return s >= 0 ? m_store.count(s) : 0;
}

int TQnIniFile::LineCount() const
{
    if (m_lineCount < 0) {
        qsizetype lines = 0;
        for (int s = 0; s < m_store.size(); ++s)
            lines += 1 + qsizetype(m_store.count(s));
        m_lineCount = int(std::min<qsizetype>(lines, std::numeric_limits<int>::max()));
    }
    return m_lineCount;
}

QString TQnIniFile::shownName() const
{
    return m_fileName.isEmpty() ? QStringLiteral("(в памяти)") : QFileInfo(m_fileName).fileName();
}

QString TQnIniFile::keyPlace(const QString& section, const QString& countKey, const QString& value) const
{
    return QStringLiteral("Файл %1, раздел [%2]: %3=%4").arg(shownName(), section, countKey, value);
}

void TQnIniFile::RefuseValue(const QString& section, const QString& key, const QString& value,
                             const QString& why) const
{
    refuseKey(keyPlace(section, key, value), why);
}

void TQnIniFile::AddSection(const QString& section)
{
    if (findSection(section) < 0) {
        sectionFor(section);
        m_modified = true;
    }
}

void TQnIniFile::refuseKey(const QString& place, const QString& why) const
{
    uiLog(place + QStringLiteral(", ") + why);
    throw EIniFileCorrupt(QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(m_fileName));
}

int TQnIniFile::checkedNumber(const QString& section, const QString& key, int defaultValue, int lowest,
                              int highest, const QString& why) const
{
    bool found = false;
    const QString raw = rawValue(section, key, &found);
    if (!found)
        return defaultValue;
    const QString text = m_encode ? DecodeValue(raw) : raw;
    bool ok = false;
    const int value = listIntValue(text, 0, &ok);
    if (!ok || value < lowest || value > highest)
        refuseKey(keyPlace(section, key, text), why);
    return value;
}

int TQnIniFile::ReadNumber(const QString& section, const QString& key, int defaultValue, int lowest,
                           int highest) const
{
    return checkedNumber(section, key, defaultValue, lowest, highest,
                         QStringLiteral("а это не целое число от %1 до %2").arg(lowest).arg(highest));
}

void TQnIniFile::ReadStrings(const QString& section, const QString& name, QStringList* strings) const
{
    if (!strings)
        return;
    strings->clear();
    const QString countKey = name + kLines;
    const QString lineKey = name + kLine;
    const int count = declaredCount(section, countKey);
    const QString defaultLine = ReadString(section, name, QString());
    ListTally tally(*this, section, countKey, count);
    // Room for a list that may yet prove mostly missing is made as it reads.
    strings->reserve(std::min(count, 4096));
    for (int i = 0; i < count; ++i) {
        bool found = false;
        const QString raw = rawValue(section, lineKey + QString::number(i), &found);
        if (found) {
            tally.found();
            strings->append(m_encode ? DecodeValue(raw) : raw);
        } else {
            tally.lacking(i);
            strings->append(defaultLine);
        }
    }
    tally.finish();
}

void TQnIniFile::WriteStrings(const QString& section, const QString& name, const QStringList& strings,
                              const QString& defaultLine)
{
    // A list is written only into an object that names a file: without a
    // file part (no name, or a name ending in a separator) nothing happens.
    const qsizetype slash = m_fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = m_fileName.lastIndexOf(QLatin1Char('\\'));
    if (qMax(slash, backslash) + 1 >= m_fileName.size())
        return;
    m_modified = true;
    if (!m_keepLines)
        for (int i = 0; i <= 100; ++i)
            DeleteKey(section, name + kLine + QString::number(i));
    WriteInteger(section, name + kLines, int(strings.size()));
    WriteString(section, name, defaultLine);
    for (int i = 0; i < strings.size(); ++i)
        WriteString(section, name + kLine + QString::number(i), strings[i]);
}

void TQnIniFile::CopyTo(TQnIniFile& target) const
{
    if (&target == this)
        return;
    target.m_keepLines = m_keepLines;
    target.m_encode = m_encode;
    target.m_modified = m_modified;
    if (target.m_store.size() > 0) {
        target.Clear();   // every section of the target erased
        target.m_modified = true;
    }
    for (int s = 0; s < m_store.size(); ++s) {
        const QString name = m_store.name(s);
        target.EraseSection(name);
        for (int i = 0; i < m_store.count(s); ++i) {
            const QString key = m_store.key(s, i);
            target.WriteString(name, key, ReadString(name, key, QString()));
        }
    }
}

// ---------------------------------------------------------------------------
// Plain "name=value" lists

namespace {

qsizetype indexOfName(const QStringList& list, const QString& name)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& line = list[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && ansiSameText(line.left(eq), name))
            return i;
    }
    return -1;
}

} // namespace

QString TQnIniFile::ReadListString(const QStringList* list, const QString& name,
                                   const QString& defaultValue, bool decode)
{
    if (!list)
        return defaultValue;
    const qsizetype i = indexOfName(*list, name);
    if (i < 0)
        return defaultValue;
    const QString& line = (*list)[i];
    const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    return decode ? DecodeValue(value) : value;
}

int TQnIniFile::ReadListInteger(const QStringList* list, const QString& name, int defaultValue)
{
    return listIntValue(ReadListString(list, name, QString(), true), defaultValue);
}

bool TQnIniFile::ReadListBool(const QStringList* list, const QString& name, bool defaultValue)
{
    return ReadListInteger(list, name, defaultValue ? 1 : 0) != 0;
}

void TQnIniFile::WriteListString(QStringList& list, const QString& name, const QString& value)
{
    const QString line = name + QLatin1Char('=') + value;
    const qsizetype i = indexOfName(list, name);
    if (i >= 0)
        list[i] = line;
    else
        list.append(line);
}

void TQnIniFile::WriteListBool(QStringList& list, const QString& name, bool value)
{
    WriteListString(list, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

namespace {

TQnIniFile::EditHook& editHook()
{
    static TQnIniFile::EditHook hook;
    return hook;
}

} // namespace

void TQnIniFile::SetEditHook(EditHook hook)
{
    editHook() = std::move(hook);
}

bool TQnIniFile::Edit()
{
    if (!editHook())
        return false;
    // The working copy ("~" after the whole file name) is written when it goes
    // out of scope; that file is left in place.
    TQnIniFile copy(m_fileName.isEmpty() ? QString() : m_fileName + QLatin1Char('~'));
    CopyTo(copy);
    if (!editHook()(copy))
        return false;
    copy.CopyTo(*this);
    return true;
}
