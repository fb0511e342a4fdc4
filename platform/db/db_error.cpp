/*
 * Builds a database failure's text and the exception that carries it. Both constructors mask
 * secrets in every text they store, both in the base error and in result().
 */
#include "platform/db/db_error.h"

QString TDbResult::fullText() const
{
    QStringList lines{message};
    // Native text that repeats the message is skipped, and a native code prefixes it in brackets.
    if (!nativeMessage.isEmpty() && nativeMessage != message)
        lines << (nativeCode.isEmpty() ? nativeMessage
                                       : QStringLiteral("[%1] %2").arg(nativeCode, nativeMessage));
    if (!sql.isEmpty())
        lines << sql;
    return lines.join(QLatin1Char('\n'));
}

EDatabaseError::EDatabaseError(const TDbResult& result)
    : EQnError(maskSecrets(result.fullText())), m_result(result)
{
    m_result.message = maskSecrets(m_result.message);
    m_result.nativeMessage = maskSecrets(m_result.nativeMessage);
    m_result.sql = maskSecrets(m_result.sql);
}

EDatabaseError::EDatabaseError(const QString& message)
    : EQnError(maskSecrets(message))
{
    m_result.message = maskSecrets(message);
}

