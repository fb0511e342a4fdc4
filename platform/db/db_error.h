#pragma once
#include "platform/core/secrets.h"
#include "platform/core/error.h"

// One record per database failure: our message, what the driver said and
// the statement that failed. Secrets are masked before they get here.
struct TDbResult
{
    QString message;        // Russian text for the user
    QString nativeCode;     // driver's error code, may be empty
    QString nativeMessage;  // driver's text
    QString sql;            // statement that failed, may be empty

    bool isError() const { return !message.isEmpty(); }
    // Message followed by the native text and the statement, one per line.
    QString fullText() const;
};

// Raised by every database operation that fails.
class EDatabaseError : public EQnError
{
public:
    explicit EDatabaseError(const TDbResult& result);
    explicit EDatabaseError(const QString& message);
    const TDbResult& result() const noexcept { return m_result; }

private:
    TDbResult m_result;
};

// Replaces the values of "Password=" and "PWD=" items (any letter case) by
// "***", so a connection string can go into a message or a log.
