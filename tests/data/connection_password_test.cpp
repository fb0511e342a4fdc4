/*
 * Tests that EncodeText turns a password into a stored text and DecodeText turns it back. Fixed
 * pairs pin exact stored forms, seeded random code-page passwords check the round trip and the
 * dashed pattern, and malformed texts must raise EConvertError.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include "data/password_scrambler.h"
#include "platform/core/error.h"
#include "platform/text/cp1251.h"

TEST(PasswordScrambler, FixedForms)
{
    // Each case is checked in both directions, so every expected stored text must also decode back
    // to exactly its plain text.
    struct Case
    {
        const char* plain;
        const char* stored;
    };
    const Case cases[] = {
        {"", ""},
        {"a", "WE"},
        {"Sesame7", "21-4D-RV-LZ-W1-8K-56"},
        {"Пароль 1", "PY-6Q-3B-HX-XE-19-RN-SX"},
        {"€", "5B"},
        {"漢", "RY9U"},
    };
    for (const Case& c : cases) {
        const QString plain = QString::fromUtf8(c.plain);
        EXPECT_EQ(EncodeText(plain), QString::fromUtf8(c.stored)) << c.plain;
        EXPECT_EQ(DecodeText(QString::fromUtf8(c.stored)), plain) << c.plain;
    }
}

TEST(PasswordScrambler, Cp1251RoundTrip)
{
    // A fixed seed makes the 400 passwords the same on every run, so a failure can be replayed
    // from the hex dump in its message.
    QRandomGenerator random(1251);
    const QRegularExpression form(QStringLiteral("^([0-9A-Z]{2}(-[0-9A-Z]{2})*)?$"));
    for (int n = 0; n < 400; ++n) {
        // Lengths run from 0 to 39, so the empty password is covered, and bytes start at 1, so no
        // password contains a NUL.
        QByteArray bytes(int(random.bounded(0, 40)), '\0');
        for (char& b : bytes)
            b = char(random.bounded(1, 256));
        const QString password = fromCp1251(bytes);
        const QString stored = EncodeText(password);
        ASSERT_TRUE(form.match(stored).hasMatch()) << stored.toStdString();
        ASSERT_EQ(DecodeText(stored), password) << bytes.toHex().toStdString();
    }
    // Characters beyond the code page come back too.
    const QString wide = QStringLiteral("пароль-漢字-\U0001F600");
    EXPECT_EQ(DecodeText(EncodeText(wide)), wide);
}

TEST(PasswordScrambler, RejectsTextsItDidNotWrite)
{
    for (const char* bad : {"AB-", "ABC", "ab", "-", "K7-K7K7K"})
        EXPECT_THROW(DecodeText(QString::fromLatin1(bad)), EConvertError) << bad;
}
