#pragma once
#include <QString>
#include <exception>

// The one base of every exception the program raises. The message is the
// Russian text a user sees; what() gives it as UTF-8 for logs and tests.
class EQnError : public std::exception
{
public:
    explicit EQnError(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Declares a named subclass of EQnError (or of another error class).
#define VESK_DECLARE_ERROR(Name, Base)                                  \
    class Name : public Base                                            \
    {                                                                   \
    public:                                                             \
        explicit Name(QString message) : Base(std::move(message)) {}    \
    };

// A checked list index that is out of range.
VESK_DECLARE_ERROR(EListError, EQnError)
// Misuse of a component (the cube units and the containers raise it).
VESK_DECLARE_ERROR(EComponentError, EQnError)
// A value that cannot be converted to the requested type.
VESK_DECLARE_ERROR(EConvertError, EQnError)
