#include "visualizers/export_file_name.h"

namespace {

// The text without what a file name cannot hold or should not start with:
// separators, control characters, the characters other systems refuse, and
// leading dots (no hidden file).
QString plainName(const QString& text)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString name;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && !refused.contains(c))
            name += c;
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.trimmed();
}

} // namespace

QString ExportBaseName(const QString& caption, const QString& sourceCaption, const QString& fallback)
{
    for (const QString& text : {caption, sourceCaption}) {
        const QString name = plainName(text);
        if (!name.isEmpty())
            return name;
    }
    return fallback;
}

QString ExportCaption(const QString& caption, const QString& sourceCaption)
{
    return caption.trimmed().isEmpty() ? sourceCaption.trimmed() : caption.trimmed();
}
