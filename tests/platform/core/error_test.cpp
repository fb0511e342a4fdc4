/*
 * Checks that an EListError caught as EQnError keeps its Russian text, both as message() and as
 * UTF-8 bytes from what().
 */
#include <gtest/gtest.h>
#include "platform/core/error.h"

TEST(EQnError, CarriesRussianMessageAsUtf8)
{
    try {
        throw EListError(QStringLiteral("Индекс списка вне границ (5)"));
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Индекс списка вне границ (5)"));
        EXPECT_STREQ(e.what(), "Индекс списка вне границ (5)");
    }
}
