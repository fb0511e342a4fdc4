#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <iterator>

namespace vesk::test {

// Every warning and critical message of Qt while it lives (one at a time).
class QtWarningLog
{
public:
    QtWarningLog()
    {
        current() = this;
        m_previous = qInstallMessageHandler(record);
    }
    ~QtWarningLog()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QtWarningLog(const QtWarningLog&) = delete;
    QtWarningLog& operator=(const QtWarningLog&) = delete;

    QStringList lines;

    // The offscreen platform says so of every window it shows (and raises);
    // no program's fault.
    static bool fromPlatform(const QString& line)
    {
        static const char* const kPlatform[] = {"This plugin does not support propagateSizeHints()",
                                                "This plugin does not support raise()",
                                                "This plugin does not support grabbing the keyboard"};
        return std::any_of(std::begin(kPlatform), std::end(kPlatform),
                           [&](const char* text) { return line.startsWith(QLatin1String(text)); });
    }

private:
    static QtWarningLog*& current()
    {
        static QtWarningLog* log = nullptr;
        return log;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (current() && (type == QtWarningMsg || type == QtCriticalMsg))
            current()->lines << text;
    }
    QtMessageHandler m_previous;
};

} // namespace vesk::test
