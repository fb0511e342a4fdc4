/*
 * Turns calculator key captions into display text and arithmetic on a single accumulator. press
 * sends each key to digit, operation or ok, which move the status between Entering,
 * OperatorPending, ResultShown and Error. Operations run left to right as they are keyed, with no
 * precedence: 2, +, 3, * shows 5. Any result that is not a finite number puts the engine into
 * Error until C or <- is pressed.
 */
#include "foundation/calculator_engine.h"
#include <cmath>

namespace {

// The general number form of the display: up to 15 significant digits with a
// decimal comma.
QString numberText(double value)
{
    // Zero is caught before formatting, so a negative zero never shows as "-0".
    if (value == 0)
        return QStringLiteral("0");
    // Example: 1e20 gives "1e+20", shown as "1E+20"; 0.5 shows as "0,5".
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    text.replace(QStringLiteral("e+"), QStringLiteral("E+"));
    text.replace(QStringLiteral("e-"), QStringLiteral("E-"));
    return text;
}

} // namespace

TCalculatorEngine::TCalculatorEngine()
{
    reset();
}

void TCalculatorEngine::reset()
{
    m_status = Status::Entering;
    m_pending = QChar();
    m_accumulator = 0;
    m_text = QStringLiteral("0");
    m_mode.clear();
}

QString TCalculatorEngine::display() const
{
    // These are texts left by editing that are no number yet: "<-" can empty the text, and "+/-"
    // on "0" or on an empty text gives "-0" or "-".
    if (m_text.isEmpty() || m_text == QLatin1String("-") || m_text == QLatin1String("-0")
        || m_text == QLatin1String("00"))
        return QStringLiteral("0");
    return m_text;
}

double TCalculatorEngine::current() const
{
    QString text = display();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // A trailing comma, as in "12,", reads as 12; text that still fails to parse counts as 0.
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

void TCalculatorEngine::showNumber(double value)
{
    m_text = numberText(value);
}

void TCalculatorEngine::fail()
{
    m_status = Status::Error;
    m_pending = QChar();
    m_text = errorText();
}

TCalculatorEngine::Outcome TCalculatorEngine::press(const QString& key)
{
    // In Error only C and <- (both clearing everything) and Esc do anything; every other key
    // beeps.
    if (m_status == Status::Error) {
        if (key == QLatin1String("C") || key == QLatin1String("<-")) {
            reset();
            return Outcome::None;
        }
        if (key == QLatin1String("Esc"))
            return Outcome::Close;
        return Outcome::Beep;
    }
    if (key.size() == 1 && (key[0].isDigit() || key[0] == QLatin1Char(',') || key[0] == QLatin1Char('.')))
        return digit(key[0] == QLatin1Char('.') ? QChar(QLatin1Char(',')) : key[0]);
    if (key == QLatin1String("+") || key == QLatin1String("-") || key == QLatin1String("*")
        || key == QLatin1String("/"))
        return operation(key[0]);
    if (key == QLatin1String("Ok"))
        return ok();
    if (key == QLatin1String("C")) {
        reset();
        return Outcome::None;
    }
    if (key == QLatin1String("<-")) {
        if (!m_text.isEmpty())
            m_text.chop(1);
        return Outcome::None;
    }
    if (key == QLatin1String("+/-")) {
        if (m_text.startsWith(QLatin1Char('-')))
            m_text.remove(0, 1);
        else
            m_text.prepend(QLatin1Char('-'));
        return Outcome::None;
    }
    if (key == QLatin1String("Esc"))
        return Outcome::Close;
    return Outcome::None;
}

TCalculatorEngine::Outcome TCalculatorEngine::digit(QChar c)
{
    // The first digit after a result or an operator starts a new number; an operator's mode stays
    // visible, but "=" goes.
    if (m_status == Status::ResultShown || m_status == Status::OperatorPending) {
        m_text.clear();
        m_status = Status::Entering;
        if (m_mode == QLatin1String("="))
            m_mode.clear();
    }
    if (c == QLatin1Char(',') && m_text.contains(QLatin1Char(',')))
        return Outcome::Beep;
    QString next;
    // "0" followed by 5 becomes "5", not "05"; a comma typed on an empty text becomes "0,".
    if (m_text == QLatin1String("0") && c != QLatin1Char(','))
        next = QString(c);
    else if (m_text.isEmpty() && c == QLatin1Char(','))
        next = QStringLiteral("0,");
    else
        next = m_text + c;
    // kMaxDisplay counts every character, the sign and the comma included.
    if (next.size() > kMaxDisplay)
        return Outcome::Beep;
    m_text = next;
    return Outcome::None;
}

bool TCalculatorEngine::apply()
{
    const double value = current();
    double result = value;
    // With nothing pending, the current number simply becomes the accumulator, as on the first
    // operator after reset.
    if (!m_pending.isNull()) {
        switch (m_pending.unicode()) {
        case '+': result = m_accumulator + value; break;
        case '-': result = m_accumulator - value; break;
        case '*': result = m_accumulator * value; break;
        case '/': result = m_accumulator / value; break;
        default: break;
        }
    }
    // Division by zero, overflow and the like all end in a value that is no
    // finite number: every one of them is the calculator's error.
    if (!std::isfinite(result)) {
        fail();
        return false;
    }
    m_accumulator = result;
    return true;
}

TCalculatorEngine::Outcome TCalculatorEngine::operation(QChar op)
{
    // A second operator in a row only replaces the pending one; nothing is applied, since the
    // status is already OperatorPending.
    if (m_status == Status::Entering) {
        if (!apply())
            return Outcome::Beep;
        showNumber(m_accumulator);
    }
    m_pending = op;
    m_mode = QString(op);
    m_status = Status::OperatorPending;
    return Outcome::None;
}

TCalculatorEngine::Outcome TCalculatorEngine::ok()
{
    // A second Ok on a shown result tells the form to accept it.
    if (m_status == Status::ResultShown)
        return Outcome::Accept;
    // With an operator pending and no new number, the shown accumulator is the operand: 2, +, Ok
    // gives 4. On failure fail has already set Error.
    if (!apply())
        return Outcome::Beep;
    m_pending = QChar();
    showNumber(m_accumulator);
    m_mode = QStringLiteral("=");
    m_status = Status::ResultShown;
    return Outcome::None;
}
