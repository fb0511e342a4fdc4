// The limit of bounded work: its time limit, its stop question (asked not at
// once, never within itself), limits around limits, and the stop it keeps.
#include "platform/core/run_limit.h"
#include "support/run_watchdog.h"
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(RunLimit, TheTimeLimitEndsTheWorkAndTheStopIsKept)
{
    EXPECT_EQ(TRunLimit::current(), nullptr);
    {
        TRunLimit limit(1, nullptr, QStringLiteral("время вышло"), QStringLiteral("остановлено"));
        EXPECT_EQ(TRunLimit::current(), &limit);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(limit.check(), TRunLimit::srTimedOut);
        EXPECT_EQ(limit.reason(), TRunLimit::srTimedOut);
        try {
            limit.raiseIfStopped();
            ADD_FAILURE() << "no stop raised";
        } catch (const ERunStopped& e) {
            EXPECT_EQ(e.reason(), TRunLimit::srTimedOut);
            EXPECT_EQ(e.message(), "время вышло");
        }
    }
    EXPECT_EQ(TRunLimit::current(), nullptr);

    // No time limit and no question: the work is never ended.
    TRunLimit free(0, nullptr, QString(), QString());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(free.check(), TRunLimit::srNone);
    EXPECT_NO_THROW(free.raiseIfStopped());
}

TEST(RunLimit, TheStopQuestionIsAskedLaterAndNeverWithinItself)
{
    int asked = 0;
    TRunLimit* self = nullptr;
    TRunLimit limit(
        0,
        [&] {
            ++asked;
            // Work the question lets run asks too: it goes on undisturbed.
            EXPECT_TRUE(self->asking());
            EXPECT_EQ(self->check(), TRunLimit::srNone);
            return asked == 2;
        },
        QString(), QStringLiteral("остановлено"));
    self = &limit;
    // A short piece of work is never asked (the question may show a progress).
    EXPECT_EQ(limit.check(), TRunLimit::srNone);
    EXPECT_EQ(asked, 0);
    // A question that never says stop fails the test in seconds.
    const vesk::test::RunWatchdog watchdog;
    while (limit.check() == TRunLimit::srNone && !watchdog.ranOut())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(limit.reason(), TRunLimit::srStopped);
    EXPECT_EQ(limit.check(), TRunLimit::srStopped);
    EXPECT_EQ(asked, 2);
}

// A question that keeps the work going (it lets the window's events run, and
// they take long) does not keep it past its time limit or one around it:
// the work it lets run ends with the time, and so does the work that asked.
TEST(RunLimit, TheTimeLimitHoldsWhileTheStopQuestionIsAsked)
{
    for (const bool outerDeadline : {false, true}) {
        SCOPED_TRACE(outerDeadline ? "the limit around it" : "its own");
        TRunLimit outer(outerDeadline ? 100 : 0, nullptr, QStringLiteral("передача: время вышло"), QString());
        TRunLimit* self = nullptr;
        std::vector<TRunLimit::TStopReason> within;
        TRunLimit limit(
            outerDeadline ? 0 : 100,
            [&] {
                within.push_back(self->check());
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                within.push_back(self->check());
                return false;
            },
            QStringLiteral("время вышло"), QStringLiteral("остановлено"));
        self = &limit;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(limit.check(), TRunLimit::srTimedOut);
        EXPECT_EQ(within, (std::vector<TRunLimit::TStopReason>{TRunLimit::srNone, TRunLimit::srTimedOut}));
        EXPECT_EQ(limit.text(limit.reason()), "время вышло");
    }
}

TEST(RunLimit, AnInnerLimitEndsWithTheOuterOne)
{
    TRunLimit outer(1, nullptr, QStringLiteral("передача: время вышло"), QString());
    TRunLimit inner(0, nullptr, QStringLiteral("скрипт: время вышло"), QString());
    EXPECT_EQ(TRunLimit::current(), &inner);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(inner.check(), TRunLimit::srTimedOut);
    // Each says it in its own words.
    EXPECT_EQ(inner.text(inner.reason()), "скрипт: время вышло");
    EXPECT_EQ(outer.reason(), TRunLimit::srTimedOut);
}

} // namespace
