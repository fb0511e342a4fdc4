/*
 * Splits command-line arguments into switch groups, each a switch name with a list of "key=value"
 * lines, and also records the raw tokens and a flat table of the same values. Arguments come
 * either as a list already cut (the shell source) or as one text whose quotes and blanks Parse
 * interprets. Static overrides replace the process's own source. Parse clears earlier results,
 * then fills tokens, groups and table. HasSwitch and GetPositional read what it left, and the
 * switch callback runs once a parse succeeds.
 */
#include "foundation/command_line.h"

#include <QCoreApplication>
#include <optional>

#include "platform/core/error.h"
#include "platform/text/cp1251.h"

namespace {

// Holds the place of an escaped quote /" while quotes are counted and tokens are cut; unquote
// turns it back into a plain quote.
const QString kDq = QStringLiteral("$DQ$");

// Set by setProcessCommandLine and resetProcessCommandLine; while empty, processSource falls back
// to startSource, and startSource falls back to the application's arguments.
std::optional<TCommandLineSource>& processOverride()
{
    static std::optional<TCommandLineSource> source;
    return source;
}

std::optional<TCommandLineSource>& startOverride()
{
    static std::optional<TCommandLineSource> source;
    return source;
}

// Double quotes out, escaped quotes back in.
QString unquote(QString s)
{
    // Order matters: kDq holds no quote, so removing quotes first leaves it whole for the replace.
    s.remove(QLatin1Char('"'));
    s.replace(kDq, QStringLiteral("\""));
    return s;
}

} // namespace

// ---------------------------------------------------------------------------

const QString& TSwitchList::name(int index) const
{
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
    return m_items[index].first;
}

const TParamList& TSwitchList::params(int index) const
{
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
    return m_items[index].second;
}

QStringList TSwitchList::names() const
{
    QStringList out;
    for (const auto& item : m_items)
        out << item.first;
    return out;
}

const TParamList* TSwitchList::GetParamList(const QString& switchName) const
{
    // Only the asked name is trimmed; names compare without case, and the first of several equal
    // ones wins.
    const QString n = switchName.trimmed();
    for (const auto& item : m_items)
        if (ansiSameText(item.first, n))
            return &item.second;
    return nullptr;
}

TParamList& TSwitchList::add(const QString& name)
{
    // The returned group is the one Parse keeps appending to until the next switch.
    m_items.emplace_back(name, TParamList());
    return m_items.back().second;
}

QString GetValueByKey(const QStringList& params, const QString& key)
{
    const QString k = key.trimmed();
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString lineKey = eq < 0 ? line : line.left(eq);
        // A line without "=" is all key and has no value; an empty key finds the first keyless
        // entry, so {"=a", "x=1"} gives "a" for "" and "1" for "X".
        if (k.isEmpty() ? lineKey.isEmpty() : ansiSameText(lineKey, k))
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

// ---------------------------------------------------------------------------

TQnCommandLine::TQnCommandLine(QObject* owner)
    : TQnCommandLine(processSource(), owner)
{
}

// A shell source joins its arguments with blanks only for m_argumentText; Parse then works from
// m_arguments.
TQnCommandLine::TQnCommandLine(const TCommandLineSource& source, QObject* owner)
    : QObject(owner), m_shell(source.shell), m_arguments(source.arguments),
      m_argumentText(source.shell ? source.arguments.join(QLatin1Char(' ')) : argumentsOf(source.line))
{
}

TQnCommandLine::TQnCommandLine(const QString& commandLine, QObject* owner)
    : QObject(owner), m_argumentText(argumentsOf(commandLine))
{
}

QString TQnCommandLine::argumentsOf(const QString& commandLine)
{
    if (commandLine.isEmpty())
        return QString();
    // The program name ends at its closing quote when quoted, otherwise at the first blank: '"C:\a
    // b\p.exe" /x' leaves "/x", while a line with no blank, or an unclosed quote, leaves nothing.
    qsizetype end = -1;
    if (commandLine.startsWith(QLatin1Char('"')))
        end = commandLine.indexOf(QLatin1Char('"'), 1);
    else
        end = commandLine.indexOf(QLatin1Char(' '));
    if (end < 0)
        return QString();
    return commandLine.mid(end + 1).trimmed();
}

bool TQnCommandLine::isSwitchToken(const QString& token)
{
    // A slash must be followed only by letters, digits or underscores: "/env_1" is a switch, but
    // "/" and "/a/b" are values.
    if (token.size() < 2 || token[0] != QLatin1Char('/'))
        return false;
    for (qsizetype i = 1; i < token.size(); ++i) {
        const QChar c = token[i];
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

TCommandLineSource TQnCommandLine::processSource()
{
    if (processOverride())
        return *processOverride();
    return startSource();
}

TCommandLineSource TQnCommandLine::startSource()
{
    if (startOverride())
        return *startOverride();
    // The arguments go on as the process got them: joined into a line and
    // cut again, a blank, a quote or an "=" of one would change its meaning.
    TCommandLineSource source;
    source.shell = true;
    source.arguments = QCoreApplication::arguments().mid(1);
    return source;
}

void TQnCommandLine::setProcessCommandLine(const QString& commandLine)
{
    TCommandLineSource source;
    source.line = commandLine;
    // Both overrides are set, so processSource and startSource both read this line.
    processOverride() = source;
    startOverride() = source;
}

void TQnCommandLine::resetProcessCommandLine()
{
    TCommandLineSource source;
    source.shell = true;
    processOverride() = source;
}

void TQnCommandLine::Clear()
{
    m_tokens.clear();
    m_switches.clear();
    m_table.clear();
    m_errorText.clear();
    m_parsed = false;
}

bool TQnCommandLine::parseArguments()
{
    TParamList* params = nullptr;
    QString written;
    bool pairs = false;
    for (const QString& arg : m_arguments) {
        m_tokens << arg;
        if (isSwitchToken(arg)) {
            written = arg;
            params = &m_switches.add(arg.mid(1));
            pairs = ansiSameText(arg.mid(1), QStringLiteral("environment"));
            continue;
        }
        // Values before the first switch go into one nameless group, made on demand.
        if (!params) {
            written.clear();
            params = &m_switches.add(QString());
        }
        // A pair needs a name before its "="; anything else is a plain value, whole.
        qsizetype eq = pairs ? arg.indexOf(QLatin1Char('=')) : -1;
        if (eq >= 0 && arg.left(eq).trimmed().isEmpty())
            eq = -1;
        const QString key = eq < 0 ? QString() : arg.left(eq).trimmed();
        const QString value = eq < 0 ? arg : arg.mid(eq + 1);
        params->append(key + QLatin1Char('=') + value);
        // Each value also goes into m_table with its group's index and the switch as written.
        m_table.push_back({m_switches.count() - 1, written, key, value});
    }
    return finishParse();
}

bool TQnCommandLine::finishParse()
{
    // The callback sees every group in order, the nameless one included, and only after all of
    // them are built.
    if (m_onSwitch)
        for (int i = 0; i < m_switches.count(); ++i)
            m_onSwitch(m_switches.name(i), m_switches.params(i));
    m_parsed = true;
    return true;
}

bool TQnCommandLine::Parse()
{
    // Clear also sets m_parsed to false, and it stays false when the quote check fails.
    Clear();
    if (m_shell)
        return parseArguments();
    QString text = m_argumentText;
    // Escaped quotes are hidden first, so they neither count towards the pairing nor end a quoted
    // part.
    text.replace(QStringLiteral("/\""), kDq);

    if (text.count(QLatin1Char('"')) % 2 != 0) {
        // The first letter is a Latin H, as the message has always been.
        m_errorText = QStringLiteral("Hесоответствие открывающих и закрывающих кавычек.");
        return false;
    }

    // Outside quotes: one blank between tokens and none around "=".
    text = text.trimmed();
    QString norm;
    norm.reserve(text.size());
    bool inQuotes = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            norm += c;
        } else if (inQuotes) {
            norm += c;
        } else if (c == QLatin1Char(' ')) {
            // Example: 'a  =  b   c' becomes 'a=b c'; blanks inside quotes are kept.
            if (!norm.endsWith(QLatin1Char(' ')) && !norm.endsWith(QLatin1Char('=')))
                norm += c;
        } else if (c == QLatin1Char('=')) {
            if (norm.endsWith(QLatin1Char(' ')))
                norm.chop(1);
            norm += c;
        } else {
            norm += c;
        }
    }

    // Tokens: cut at blanks outside quotes.
    QString current;
    inQuotes = false;
    for (QChar c : norm) {
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        if (c == QLatin1Char(' ') && !inQuotes) {
            m_tokens << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // Because norm is trimmed and its blanks are single, no empty token arises between blanks.
    if (!current.isEmpty())
        m_tokens << current;

    TParamList* params = nullptr;
    QString written;
    for (int i = 0; i < m_tokens.size(); ++i) {
        const QString& token = m_tokens[i];
        // A token that starts with a quote is never a switch.
        if (isSwitchToken(token)) {
            written = unquote(token);
            params = &m_switches.add(written.mid(1));
            continue;
        }
        if (!params) {
            written.clear();
            params = &m_switches.add(QString());
        }
        qsizetype eq = -1;
        bool q = false;
        // The first "=" outside quotes splits the token, so '"a=b"=c' gives key a=b and value c.
        // Unlike the shell path, every switch takes pairs here.
        for (qsizetype k = 0; k < token.size(); ++k) {
            if (token[k] == QLatin1Char('"'))
                q = !q;
            else if (token[k] == QLatin1Char('=') && !q) {
                eq = k;
                break;
            }
        }
        const QString key = eq < 0 ? QString() : unquote(token.left(eq));
        const QString value = unquote(eq < 0 ? token : token.mid(eq + 1));
        params->append(key + QLatin1Char('=') + value);
        m_table.push_back({m_switches.count() - 1, written, key, value});
    }
    return finishParse();
}

bool TQnCommandLine::HasSwitch(const QString& name) const
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    // An empty name, or "/" alone, matches the nameless group of leading values.
    for (const QString& s : m_switches.names())
        if (ansiSameText(s, n))
            return true;
    return false;
}

QString TQnCommandLine::GetPositional(int n) const
{
    // Positional values are the keyless lines of the first group, counted from zero. That group is
    // the nameless one only when the line began with a value.
    if (m_switches.count() == 0 || n < 0)
        return QString();
    int seen = 0;
    for (const QString& line : m_switches.params(0)) {
        if (line.startsWith(QLatin1Char('='))) {
            if (seen == n)
                return line.mid(1);
            ++seen;
        }
    }
    return QString();
}
