/*
 * Drives the calculator engine with key names separated by blanks and checks the display, the mode
 * that shows the pending operation, and the outcome of the last key; then checks the form built on
 * the engine. Each case runs on a fresh engine. The form is checked through press calls, its
 * result handler and its deleting itself on close.
 */
#include "foundation/calculator_engine.h"
#include "foundation/ui/calculator_form.h"
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct CalcCase
{
    const char* keys;      // keys separated by blanks
    const char* display;   // expected display afterwards
    const char* mode;
    TCalculatorEngine::Outcome lastOutcome;
};

// Only the last outcome is kept, since that is what each case checks.
TCalculatorEngine::Outcome run(TCalculatorEngine& engine, const QString& keys)
{
    TCalculatorEngine::Outcome last = TCalculatorEngine::Outcome::None;
    for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        last = engine.press(key);
    return last;
}

} // namespace

TEST(Calculator, KeySequences)
{
    using O = TCalculatorEngine::Outcome;
    // A second Ok in a row accepts the shown result; after an error, digits beep and keep the
    // error until C or <- clears it, while Esc still closes; a number takes at most 17 digits, and
    // an 18th beeps.
    const CalcCase cases[] = {
        {"7 + 5 Ok", "12", "=", O::None},
        {"7 + 5 Ok Ok", "12", "=", O::Accept},
        {"1 / 0 Ok", "#ОШИБКА", "/", O::Beep},
        {"1 / 0 Ok 5", "#ОШИБКА", "/", O::Beep},
        {"1 / 0 Ok C 4", "4", "", O::None},
        {"1 / 0 Ok <- 4", "4", "", O::None},
        {"1 / 0 Ok Esc", "#ОШИБКА", "/", O::Close},
        {"2 + 3 * 4 Ok", "20", "=", O::None},       // applied left to right
        {"9 - 2 - Ok", "0", "=", O::None},         // 7 pending, 7 - 7
        {"1 , 5 * 2 Ok", "3", "=", O::None},
        {"1 . 2 5", "1,25", "", O::None},           // "." typed is ","
        {"1 , ,", "1,", "", O::Beep},               // a second comma is refused
        {", 5", "0,5", "", O::None},
        {"0 0 7", "7", "", O::None},
        {"1 2 3 <-", "12", "", O::None},
        {"5 +/-", "-5", "", O::None},
        {"5 +/- +/-", "5", "", O::None},
        {"+/-", "0", "", O::None},                  // "-0" shows as 0
        {"4 + -", "4", "-", O::None},               // only the operation changes
        {"1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "10000000000000000", "", O::None},
        {"1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "10000000000000000", "", O::Beep},
        {"7 + 5 Ok + 1 Ok", "13", "=", O::None},    // a shown result goes on
        {"7 + 5 Ok 3", "3", "", O::None},           // a digit starts a new number
    };
    for (const CalcCase& c : cases) {
        TCalculatorEngine engine;
        const O outcome = run(engine, QString::fromUtf8(c.keys));
        EXPECT_EQ(engine.display(), QString::fromUtf8(c.display)) << c.keys;
        EXPECT_EQ(engine.mode(), QString::fromUtf8(c.mode)) << c.keys;
        EXPECT_EQ(outcome, c.lastOutcome) << c.keys;
    }
}

TEST(Calculator, OverflowIsAnError)
{
    TCalculatorEngine engine;
    // Seventeen nines, the longest number the engine accepts.
    run(engine, QStringLiteral("9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9"));
    // Squaring a huge number repeatedly ends in infinity, which is the error.
    for (int i = 0; i < 6 && engine.status() != TCalculatorEngine::Status::Error; ++i)
        run(engine, QStringLiteral("* Ok"));
    EXPECT_EQ(engine.status(), TCalculatorEngine::Status::Error);
    EXPECT_EQ(engine.display(), TCalculatorEngine::errorText());
}

TEST(Calculator, FormReturnsTheResultAndCloses)
{
    QString result;
    QPointer<TfrmCalculator> form = new TfrmCalculator;
    // The handler gets the display text only when the form accepts.
    form->setResultHandler([&](const QString& text) { result = text; });
    form->show();
    for (const char* key : {"7", "+", "5", "Ok"})
        form->press(QString::fromLatin1(key));
    EXPECT_EQ(form->displayText(), QStringLiteral("12"));
    EXPECT_EQ(form->modeText(), QStringLiteral("="));
    EXPECT_TRUE(form->okButton()->text().isEmpty());  // the picture is shown instead
    EXPECT_TRUE(result.isEmpty());
    // A second Ok accepts, passes 12 to the handler and closes the form.
    form->press(QStringLiteral("Ok"));
    EXPECT_EQ(result, QStringLiteral("12"));
    // The form frees itself through a deferred delete, which only runs when such posted events are
    // sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());  // freed itself when closed
}
