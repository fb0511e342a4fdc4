#pragma once
// Picture names that the program's command lines ask for, read from its
// sources; the pictures-bin generator and its test share the scan.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>

// The third field of every string literal shaped "keys | caption | PICTURE |
// options |" in the folders that hold commands (the closing bar sets them apart
// from other bar-separated tables), and every name passed as a literal to
// programPicture. A file that cannot be read adds nothing.
inline QSet<QString> commandPictureNames(const QString& sourceDir)
{
    QSet<QString> names;
    const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    const QRegularExpression pictureName(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    const QRegularExpression pictureCall(
        QStringLiteral(R"re(\bprogramPicture\(\s*(?:QStringLiteral\(\s*)?"([A-Z][A-Z0-9_]*)")re"));
    for (const char* folder : {"visualizers", "viewer", "meta/ui", "foundation/ui", "data/ui"}) {
        QDirIterator it(sourceDir + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp")}, QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = pictureCall.globalMatch(text); m.hasNext();)
                names << m.next().captured(1);
            for (auto m = literal.globalMatch(text); m.hasNext();) {
                const QStringList fields = m.next().captured(1).split(QLatin1Char('|'));
                if (fields.size() != 5 || !fields[4].trimmed().isEmpty())
                    continue;
                const QString name = fields[2].trimmed();
                if (pictureName.match(name).hasMatch() && name != QLatin1String("NONE"))
                    names << name;
            }
        }
    }
    return names;
}
