#pragma once
#include <QRegularExpression>
#include <QString>
#include <span>

namespace vesk::test {

// What a command may say, and why.
struct AllowedMessage
{
    const char* command;  // a part of the command's path
    const char* text;     // a regular expression over the whole message
    const char* reason;
};

// A fault known and mended elsewhere: told, not failed.
struct KnownFault
{
    const char* command;  // a part of the command's path ("" for any)
    const char* problem;  // a regular expression over the problem's text
    const char* reason;
};

inline bool isAllowedMessage(std::span<const AllowedMessage> list, const QString& command, const QString& message)
{
    for (const AllowedMessage& a : list)
        if (command.contains(QString::fromUtf8(a.command))
            && QRegularExpression(QString::fromUtf8(a.text)).match(message).hasMatch())
            return true;
    return false;
}

// The reason of the known fault a problem of a command is, empty when it is none.
inline QString knownFaultReason(std::span<const KnownFault> list, const QString& command, const QString& problem)
{
    for (const KnownFault& known : list)
        if (command.contains(QString::fromUtf8(known.command))
            && QRegularExpression(QString::fromUtf8(known.problem)).match(problem).hasMatch())
            return QString::fromUtf8(known.reason);
    return QString();
}

} // namespace vesk::test
