#pragma once
#include <QString>

// The state machine behind the pop-up calculator, kept apart from its form so
// that it runs without a window. Keys are the captions of the calculator's
// buttons: "0".."9", ",", "+", "-", "*", "/", "C", "<-", "+/-", "Ok", and
// "Esc"; "." is taken as ",".
class TCalculatorEngine
{
public:
    enum class Status { Entering, OperatorPending, ResultShown, Error };
    // What the form has to do after a key.
    enum class Outcome { None, Beep, Accept, Close };

    static constexpr int kMaxDisplay = 17;

    TCalculatorEngine();

    Outcome press(const QString& key);
    void reset();

    Status status() const { return m_status; }
    QString display() const;              // the text shown ("0" for an empty text)
    QString mode() const { return m_mode; }  // "", "=", "+", "-", "/", "*"
    QString okCaption() const { return m_status == Status::ResultShown ? QString() : QStringLiteral("Ok"); }
    bool okShowsPicture() const { return m_status == Status::ResultShown; }
    double accumulator() const { return m_accumulator; }

    static QString errorText() { return QStringLiteral("#ОШИБКА"); }

private:
    Outcome digit(QChar c);
    Outcome operation(QChar op);
    Outcome ok();
    bool apply();  // pending operation on the accumulator; false on a failure
    double current() const;
    void showNumber(double value);
    void fail();

    Status m_status = Status::Entering;
    QChar m_pending;          // null: none pending
    double m_accumulator = 0;
    QString m_text;
    QString m_mode;
};
