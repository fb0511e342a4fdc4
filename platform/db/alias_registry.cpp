/*
 * Keeps named parameter lists in memory, reads them from one INI-style file and writes them back,
 * and turns a list into connection parameters. readFile parses sections into Alias entries and
 * passes each key line through withoutSecrets, so PASSWORD and PWD lines are not kept; save writes
 * the sections back in code page 1251 with CR LF. load rebuilds the list from the file and then
 * restores, by name, the temporary lines that aliases held before. params prefers temporary lines
 * over stored ones, and connectionParamsFromLines picks the known keys out of whichever list it
 * gets.
 */
#include "platform/db/alias_registry.h"
#include "platform/db/db_error.h"
#include "platform/text/cp1251.h"
#include "platform/core/whole_file.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool isSecretKey(const QString& key)
{
    // Trimmed and upper-cased first, so " pwd " and "Password" both count as secret.
    const QString k = key.trimmed().toUpper();
    return k == QLatin1String("PASSWORD") || k == QLatin1String("PWD");
}

QString keyOf(const QString& line)
{
    // A line without "=" yields the whole trimmed line as its key, so a bare "password" line is
    // still seen as secret.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line.trimmed() : line.left(eq).trimmed();
}

QString valueOf(const QStringList& lines, const char* key)
{
    // The first line whose key matches case-insensitively wins. eq > 0 skips lines that start with
    // "=". A missing key gives a null QString, which the callers read as empty.
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

QStringList withoutSecrets(const QStringList& lines)
{
    // Each kept line is rebuilt as "KEY=value", with the key upper-cased and both sides trimmed: "
    // port = 5432" becomes "PORT=5432". Blank lines, lines without "=" and secret keys are
    // dropped; duplicate keys stay in order, so valueOf sees the first.
    QStringList out;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty() || isSecretKey(keyOf(line)) || !line.contains(QLatin1Char('=')))
            continue;
        out << keyOf(line).toUpper() + QLatin1Char('=') + line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    return out;
}

} // namespace

QString aliasNotFoundMessage(const QString& alias)
{
    return QStringLiteral("Не найден алиас %1").arg(alias);
}

TAliasRegistry::TAliasRegistry(QString fileName) : m_fileName(std::move(fileName))
{
}

QString TAliasRegistry::defaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
         + QStringLiteral("/Quenlor/Kav/aliases.ini");
}

TAliasRegistry& TAliasRegistry::global()
{
    // The lambda runs only on the first call, so the file is read once; later changes on disk need
    // an explicit load().
    static TAliasRegistry registry = [] {
        TAliasRegistry r(defaultFileName());
        r.load();
        return r;
    }();
    return registry;
}

void TAliasRegistry::load()
{
    // Live connections keep their temporary lines over a reload.
    QList<Alias> live;
    // Temporary lines must be copied out before clear(). Aliases that are no longer in the file
    // lose theirs.
    for (const Alias& a : m_aliases)
        if (a.hasTemporary)
            live << a;
    m_aliases.clear();
    readFile();
    for (const Alias& a : live) {
        const int at = indexOf(a.name);
        if (at >= 0) {
            m_aliases[at].temporary = a.temporary;
            m_aliases[at].hasTemporary = true;
        }
    }
}

void TAliasRegistry::readFile()
{
    QFile file(m_fileName);
    // An unreadable or missing file returns with the list already emptied by load, giving no
    // aliases.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    // An editor's byte-order mark is no part of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The mark is removed before decoding because code page 1251 would turn those three bytes into
    // characters of the first line.
    const QString text = fromCp1251(bytes);
    Alias* current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Splitting on '\n' leaves the '\r' of CR LF at the end of each line; trimming removes it.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A header with an empty name resets current, so the key lines after it are ignored
            // until the next valid header.
            current = nullptr;
            if (name.isEmpty())
                continue;
            // A repeated section name reuses the existing entry, so its lines are appended to the
            // earlier ones.
            const int at = indexOf(name);
            if (at >= 0) {
                current = &m_aliases[at];
            } else {
                m_aliases.append({name, {}, {}, false});
                current = &m_aliases.last();
            }
            continue;
        }
        if (current && line.contains(QLatin1Char('=')) && !isSecretKey(keyOf(line)))
            current->lines << withoutSecrets({line});
    }
}

void TAliasRegistry::save() const
{
    QString text;
    for (const Alias& a : m_aliases) {
        text += QLatin1Char('[') + a.name + QStringLiteral("]\r\n");
        for (const QString& line : a.lines)
            text += line + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    // The folder is created first, because on first use under a fresh profile it may not exist
    // yet.
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QString error;
    if (!WriteWholeFile(m_fileName, toCp1251(text), &error))
        throw EDatabaseError(QStringLiteral("Не удалось записать файл алиасов %1: %2")
                                 .arg(QDir::toNativeSeparators(m_fileName), error));
}

int TAliasRegistry::indexOf(const QString& alias) const
{
    // A linear scan on the trimmed name, ignoring case; the first match is returned.
    const QString name = alias.trimmed();
    for (int i = 0; i < m_aliases.size(); ++i)
        if (m_aliases[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList TAliasRegistry::aliasNames() const
{
    QStringList names;
    for (const Alias& a : m_aliases)
        names << a.name;
    return names;
}

bool TAliasRegistry::exists(const QString& alias) const
{
    return indexOf(alias) >= 0;
}

QStringList TAliasRegistry::params(const QString& alias) const
{
    const int at = indexOf(alias);
    if (at < 0)
        throw EDatabaseError(aliasNotFoundMessage(alias));
    const Alias& a = m_aliases[at];
    return a.hasTemporary ? a.temporary : a.lines;
}

QStringList TAliasRegistry::storedParams(const QString& alias) const
{
    const int at = indexOf(alias);
    if (at < 0)
        throw EDatabaseError(aliasNotFoundMessage(alias));
    return m_aliases[at].lines;
}

void TAliasRegistry::setTemporaryParams(const QString& alias, const QStringList& lines)
{
    const int at = indexOf(alias);
    // Unlike dropTemporaryParams, which ignores an unknown alias, this throws, so temporary lines
    // can only shadow an existing entry.
    if (at < 0)
        throw EDatabaseError(aliasNotFoundMessage(alias));
    m_aliases[at].temporary = withoutSecrets(lines);
    m_aliases[at].hasTemporary = true;
}

void TAliasRegistry::dropTemporaryParams(const QString& alias)
{
    const int at = indexOf(alias);
    if (at < 0)
        return;
    m_aliases[at].temporary.clear();
    m_aliases[at].hasTemporary = false;
}

void TAliasRegistry::setParams(const QString& alias, const QStringList& lines)
{
    const QString name = alias.trimmed();
    // Brackets or line breaks in a name would break the "[name]" header that readFile parses back.
    if (name.isEmpty() || name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']'))
        || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
        throw EDatabaseError(QStringLiteral("Недопустимое имя алиаса \"%1\"").arg(alias));
    const int at = indexOf(name);
    // An existing alias keeps its temporary lines; only its stored lines are replaced.
    if (at >= 0)
        m_aliases[at].lines = withoutSecrets(lines);
    else
        m_aliases.append({name, withoutSecrets(lines), {}, false});
}

void TAliasRegistry::remove(const QString& alias)
{
    const int at = indexOf(alias);
    if (at >= 0)
        m_aliases.removeAt(at);
}

TConnectionParams TAliasRegistry::connectionParams(const QString& alias) const
{
    return connectionParamsFromLines(params(alias));
}

TConnectionParams TAliasRegistry::connectionParamsFromLines(const QStringList& lines)
{
    TConnectionParams p;
    const QString type = valueOf(lines, "TYPE");
    // An empty or missing TYPE means SQLite. provider keeps the raw TYPE text, even when
    // dbKindFromName gives Unknown.
    p.kind = type.isEmpty() ? TDbKind::SQLite : dbKindFromName(type);
    p.provider = type;
    p.database = valueOf(lines, "DATABASE NAME");
    p.host = valueOf(lines, "SERVER NAME");
    bool ok = false;
    const int port = valueOf(lines, "PORT").toInt(&ok);
    // A non-number or a value of zero or less gives -1. For example, "PORT=0" and "PORT=abc" both
    // yield -1.
    p.port = ok && port > 0 ? port : -1;
    p.user = valueOf(lines, "USER NAME");
    p.password = valueOf(lines, "PASSWORD");  // only from lines handed in at connect time
    p.options = valueOf(lines, "OPTIONS");
    return p;
}
