/*
 * Keeps the message and its UTF-8 bytes, which what() returns.
 */
#include "platform/core/error.h"

EQnError::EQnError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}
