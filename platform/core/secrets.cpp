/*
 * Masks password values through one case-insensitive pattern compiled once.
 */
#include "platform/core/secrets.h"

#include <QRegularExpression>

QString maskSecrets(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral(R"((\b(?:password|pwd)\s*=\s*)("(?:[^"]|"")*"|'(?:[^']|'')*'|\{[^}]*\}|[^;\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    // Group 1 keeps the key and "=", so only the value becomes "***".
    out.replace(re, QStringLiteral("\\1***"));
    return out;
}
