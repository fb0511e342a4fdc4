#pragma once
// Reads an RTF file back through unrtf, a real RTF reader, as plain text.
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace vesk::test {

// The text of an RTF file: unrtf's HTML output (which keeps every character
// as a numeric reference) with tags dropped and references decoded. Empty,
// with skipReason set, when unrtf is not installed.
inline QString unrtfText(const QString& path, QString* skipReason)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (program.isEmpty()) {
        *skipReason = QStringLiteral("unrtf is not installed (apt-get install unrtf)");
        return {};
    }
    // unrtf writes the pictures it meets into its working folder.
    QTemporaryDir scratch;
    QProcess p;
    p.setWorkingDirectory(scratch.path());
    p.start(program, {QStringLiteral("--html"), QFileInfo(path).absoluteFilePath()});
    p.waitForFinished(20000);
    QString html = QString::fromUtf8(p.readAllStandardOutput());
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    static const QRegularExpression ref(QStringLiteral("&#(\\d+);|&(lt|gt|amp|quot);"));
    QString text;
    qsizetype last = 0;
    for (auto it = ref.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        text += html.mid(last, m.capturedStart() - last);
        if (m.capturedLength(1) > 0)
            text += QChar(m.captured(1).toInt());
        else if (m.captured(2) == QLatin1String("lt"))
            text += QLatin1Char('<');
        else if (m.captured(2) == QLatin1String("gt"))
            text += QLatin1Char('>');
        else if (m.captured(2) == QLatin1String("amp"))
            text += QLatin1Char('&');
        else
            text += QLatin1Char('"');
        last = m.capturedEnd();
    }
    return text + html.mid(last);
}

} // namespace vesk::test
