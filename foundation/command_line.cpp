#include "foundation/command_line.h"

#include <QCoreApplication>
#include <optional>

#include "platform/core/error.h"
#include "platform/text/cp1251.h"

namespace {

const QString kDq = QStringLiteral("$DQ$");

std::optional<QString>& processLineOverride()
{
    static std::optional<QString> line;
    return line;
}

std::optional<QString>& startLineOverride()
{
    static std::optional<QString> line;
    return line;
}

// Double quotes out, escaped quotes back in.
QString unquote(QString s)
{
    s.remove(QLatin1Char('"'));
    s.replace(kDq, QStringLiteral("\""));
    return s;
}

// One argument of the process as command text. The shell has taken its own
// quotes away and grouped the argument's blanks: those blanks (with any "="
// next to them) go between double quotes so that the argument stays one
// token. Its other characters are the command line's syntax as written: a
// double quote groups, "/" before one makes it part of the value, and an
// unpaired one fails the parse.
QString joinArgument(const QString& arg)
{
    if (arg.isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    out.reserve(arg.size() + 8);
    bool inQuotes = false;
    qsizetype i = 0;
    while (i < arg.size()) {
        const QChar c = arg[i];
        if (c == QLatin1Char('/') && i + 1 < arg.size() && arg[i + 1] == QLatin1Char('"')) {
            out += QStringLiteral("/\"");
            i += 2;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            out += c;
            ++i;
            continue;
        }
        if (inQuotes || (c != QLatin1Char(' ') && c != QLatin1Char('='))) {
            out += c;
            ++i;
            continue;
        }
        // A run of blanks and "=" outside quotes; one without a blank stays as is.
        qsizetype end = i;
        bool blank = false;
        while (end < arg.size() && (arg[end] == QLatin1Char(' ') || arg[end] == QLatin1Char('='))) {
            blank = blank || arg[end] == QLatin1Char(' ');
            ++end;
        }
        if (!blank) {
            out += arg.mid(i, end - i);
            i = end;
            continue;
        }
        // The opening quote goes before the slashes that lead up to the run:
        // after a "/" it would read as a quote of the value.
        qsizetype slashes = 0;
        while (slashes < out.size() && out[out.size() - 1 - slashes] == QLatin1Char('/'))
            ++slashes;
        out.insert(out.size() - slashes, QLatin1Char('"'));
        out += arg.mid(i, end - i);
        out += QLatin1Char('"');
        i = end;
    }
    return out;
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
    const QString n = switchName.trimmed();
    for (const auto& item : m_items)
        if (ansiSameText(item.first, n))
            return &item.second;
    return nullptr;
}

TParamList& TSwitchList::add(const QString& name)
{
    m_items.emplace_back(name, TParamList());
    return m_items.back().second;
}

QString GetValueByKey(const QStringList& params, const QString& key)
{
    const QString k = key.trimmed();
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString lineKey = eq < 0 ? line : line.left(eq);
        if (k.isEmpty() ? lineKey.isEmpty() : ansiSameText(lineKey, k))
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

// ---------------------------------------------------------------------------

TQnCommandLine::TQnCommandLine(QObject* owner)
    : TQnCommandLine(processCommandLine(), owner)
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
    qsizetype end = -1;
    if (commandLine.startsWith(QLatin1Char('"')))
        end = commandLine.indexOf(QLatin1Char('"'), 1);
    else
        end = commandLine.indexOf(QLatin1Char(' '));
    if (end < 0)
        return QString();
    return commandLine.mid(end + 1).trimmed();
}

QString TQnCommandLine::joinArguments(const QStringList& arguments)
{
    QStringList parts;
    parts.reserve(arguments.size());
    for (const QString& a : arguments)
        parts << joinArgument(a);
    return parts.join(QLatin1Char(' '));
}

bool TQnCommandLine::isSwitchToken(const QString& token)
{
    if (token.size() < 2 || token[0] != QLatin1Char('/'))
        return false;
    for (qsizetype i = 1; i < token.size(); ++i) {
        const QChar c = token[i];
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

QString TQnCommandLine::processCommandLine()
{
    if (processLineOverride())
        return *processLineOverride();
    return startCommandLine();
}

QString TQnCommandLine::startCommandLine()
{
    if (startLineOverride())
        return *startLineOverride();
    QStringList args = QCoreApplication::arguments();
    if (args.isEmpty())
        return QString();
    args[0] = QCoreApplication::applicationFilePath();
    // The program path is quoted when it holds a blank; it never takes the
    // key=value form.
    QString program = args.takeFirst();
    if (program.contains(QLatin1Char(' ')))
        program = QLatin1Char('"') + program + QLatin1Char('"');
    return args.isEmpty() ? program : program + QLatin1Char(' ') + joinArguments(args);
}

void TQnCommandLine::setProcessCommandLine(const QString& commandLine)
{
    processLineOverride() = commandLine;
    startLineOverride() = commandLine;
}

void TQnCommandLine::resetProcessCommandLine()
{
    QString program = QCoreApplication::applicationFilePath();
    if (program.contains(QLatin1Char(' ')))
        program = QLatin1Char('"') + program + QLatin1Char('"');
    processLineOverride() = program;
}

void TQnCommandLine::Clear()
{
    m_tokens.clear();
    m_switches.clear();
    m_table.clear();
    m_errorText.clear();
    m_parsed = false;
}

bool TQnCommandLine::Parse()
{
    Clear();
    QString text = m_argumentText;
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
    if (!current.isEmpty())
        m_tokens << current;

    TParamList* params = nullptr;
    QString written;
    for (int i = 0; i < m_tokens.size(); ++i) {
        const QString& token = m_tokens[i];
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

    if (m_onSwitch)
        for (int i = 0; i < m_switches.count(); ++i)
            m_onSwitch(m_switches.name(i), m_switches.params(i));
    m_parsed = true;
    return true;
}

bool TQnCommandLine::HasSwitch(const QString& name) const
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    for (const QString& s : m_switches.names())
        if (ansiSameText(s, n))
            return true;
    return false;
}

QString TQnCommandLine::GetPositional(int n) const
{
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
