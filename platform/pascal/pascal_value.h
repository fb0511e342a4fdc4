#pragma once
#include <QString>
#include <functional>
#include <vector>

class TPascalInterpreter;

// A script value: a string or a number. Booleans are the numbers 1 and 0,
// dates and colours are numbers too.
struct TPasValue
{
    // Unset marks a variable that has been named but never given a value;
    // it is never handed to a function or returned by getVariable.
    enum Kind : quint8 { Unset, Number, String };

    Kind kind = Number;
    long double number = 0;
    QString text;

    TPasValue() = default;
    static TPasValue fromNumber(long double n);
    static TPasValue fromString(QString s);

    bool isNumber() const { return kind == Number; }
    bool isString() const { return kind == String; }

    void setNumber(long double n)
    {
        kind = Number;
        number = n;
        if (!text.isNull())
            text = QString();
    }
    void setString(QString s)
    {
        kind = String;
        text = std::move(s);
    }

    // The value as text (a number in the form of pasNumberToText) and as a
    // number (a text that does not read as one gives 0).
    QString toText() const;
    long double toNumber() const;
};

// A number as text: fixed notation with 15 decimals and "." as separator,
// trailing zeros and then a trailing "." removed (3 -> "3", 2.5 -> "2.5");
// never "-0".
QString pasNumberToText(long double value);

// Reads a trimmed decimal number with "." as separator and an optional
// exponent; false (out untouched) for anything else.
bool pasTextToNumber(const QString& text, long double& out);

// One argument of a call of a registered function: its value and whether the
// script passed a variable (by reference). A function writes a by-reference
// argument back with setNumber/setString/setValue.
class TPasArgument
{
public:
    TPasArgument() = default;
    TPasArgument(TPasValue value, bool byRef) : m_value(std::move(value)), m_byRef(byRef) {}

    TPasValue::Kind kind() const { return m_value.kind; }
    bool isNumber() const { return m_value.kind == TPasValue::Number; }
    bool isString() const { return m_value.kind == TPasValue::String; }
    // Marked "VAR": the script passed a variable or an array element.
    bool isByRef() const { return m_byRef; }
    const TPasValue& value() const { return m_value; }
    QString asString() const { return m_value.toText(); }
    long double asNumber() const { return m_value.toNumber(); }

    void setNumber(long double n) { m_value.setNumber(n); m_written = true; }
    void setString(const QString& s) { m_value.setString(s); m_written = true; }
    void setValue(const TPasValue& v) { m_value = v; m_written = true; }
    bool isWritten() const { return m_written; }

private:
    TPasValue m_value;
    bool m_byRef = false;
    bool m_written = false;
};

using TPasArguments = std::vector<TPasArgument>;

// A registered function: true accepts the call; false refuses it and the run
// fails. An exception thrown here ends the run with its message.
using TPasFunction = std::function<bool(TPascalInterpreter& interpreter, TPasArguments& args, TPasValue& result)>;
