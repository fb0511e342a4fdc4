#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// The parameters of one switch as lines "key=value"; a plain value is "=value".
using TParamList = QStringList;

// The switches of a command line in order, each with its parameters. The
// unnamed first switch (plain values before any switch) has an empty name.
class TSwitchList
{
public:
    int count() const { return int(m_items.size()); }
    // Checked access; raises EListError out of range.
    const QString& name(int index) const;
    const TParamList& params(int index) const;
    QStringList names() const;
    // The parameters of a switch (name trimmed, ignoring case), nullptr when not given.
    const TParamList* GetParamList(const QString& switchName) const;
    void clear() { m_items.clear(); }
    TParamList& add(const QString& name);

private:
    std::vector<std::pair<QString, TParamList>> m_items;
};

// The value of the parameter whose key is the trimmed key (ignoring case);
// an empty key gives the first plain value. Empty when absent.
QString GetValueByKey(const QStringList& params, const QString& key);

// One parameter as the parser lists it.
struct TCommandLineRecord
{
    int codeSwitch = 0;     // position of the switch in the switch list, from 0
    QString switchName;     // as written, "/" included; empty for the unnamed switch
    QString keyName;
    QString keyValue;
};

using TOnSwitch = std::function<void(const QString& switchName, const TParamList& params)>;

// Where a command line comes from: the arguments the shell or the file
// manager handed the process, already grouped (shell true), or one line of
// text in the parser's own syntax.
struct TCommandLineSource
{
    bool shell = false;
    QStringList arguments;   // shell: the arguments after the program's path
    QString line;            // otherwise: the whole line, program path first
};

// Takes the program's command line apart. A line of text: arguments
// separated by blanks; a switch is "/" followed by a name of letters, digits
// and underscores; the arguments after a switch are its parameters (key=value
// pairs or plain values); double quotes group text with blanks; "/" before a
// double quote puts the quote itself into a value. The process's own
// arguments arrive grouped by the shell and are taken as they are (see the
// constructor from a TCommandLineSource).
class TQnCommandLine : public QObject
{
    Q_OBJECT
public:
    // Takes the argument text from the process command line.
    explicit TQnCommandLine(QObject* owner = nullptr);
    // Takes the argument text from a whole command line (program path first).
    TQnCommandLine(const QString& commandLine, QObject* owner);
    // Takes the process's arguments as the shell grouped them: each one is one
    // token, taken whole. Only the switch "environment" reads its arguments as
    // name=value pairs (cut at the first "="); every other argument is a plain
    // value, whatever it holds ("=", ";", quotes, blanks). Parsing never fails.
    TQnCommandLine(const TCommandLineSource& source, QObject* owner);

    // False, with errorText() set, when the double quotes do not pair.
    bool Parse();
    bool HasSwitch(const QString& name) const;
    // The n-th (from 0) plain value of the first switch; empty when none.
    QString GetPositional(int n) const;
    void Clear();

    const QString& errorText() const { return m_errorText; }
    // The arguments as one text (those of the shell joined by blanks).
    const QString& argumentText() const { return m_argumentText; }
    const QStringList& tokens() const { return m_tokens; }
    const TSwitchList& switches() const { return m_switches; }
    const std::vector<TCommandLineRecord>& table() const { return m_table; }
    bool parsed() const { return m_parsed; }
    void setOnSwitch(TOnSwitch handler) { m_onSwitch = std::move(handler); }

    // The command line without the program path (the first token, quoted or
    // up to the first blank), trimmed.
    static QString argumentsOf(const QString& commandLine);
    // True for "/" followed by letters, digits and underscores only.
    static bool isSwitchToken(const QString& token);

    // The process command line: the process's own arguments, unless replaced
    // by a line. The main form resets it to no arguments once it has acted
    // on them, so command lines created later see no switches.
    static TCommandLineSource processSource();
    // The command line the program was started with (or the one last set),
    // whatever the reset did: the values it gives (the "environment" switch)
    // hold for as long as the program runs.
    static TCommandLineSource startSource();
    // Sets both the process and the start command line to a line of text.
    static void setProcessCommandLine(const QString& commandLine);
    static void resetProcessCommandLine();

private:
    bool parseArguments();
    // Tells the switch handler what was read and marks the line parsed.
    bool finishParse();

    bool m_shell = false;
    QStringList m_arguments;
    QString m_errorText;
    QString m_argumentText;
    QStringList m_tokens;
    TSwitchList m_switches;
    std::vector<TCommandLineRecord> m_table;
    bool m_parsed = false;
    TOnSwitch m_onSwitch;
};
