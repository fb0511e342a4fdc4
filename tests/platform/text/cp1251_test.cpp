/*
 * Checks the CP1251 helpers from platform/text/cp1251.h: conversion between bytes and text, the
 * test for whether text can be represented, and the case mapping and comparison functions. The
 * conversion tests run every byte value, a fixed table and unmappable text through fromCp1251 and
 * toCp1251. One test also compares the decoder with Qt's own windows-1251 codec when the platform
 * provides it.
 */
#include <gtest/gtest.h>

#include <QStringDecoder>

#include "platform/text/cp1251.h"

TEST(Cp1251, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromCp1251(all);
    ASSERT_EQ(text.size(), 256);
    // lossy starts true, so the EXPECT_FALSE below proves toCp1251 cleared it rather than leaving
    // it as it was.
    bool lossy = true;
    EXPECT_EQ(toCp1251(text, &lossy), all);
    EXPECT_FALSE(lossy);
    EXPECT_TRUE(isCp1251Representable(text));
}

TEST(Cp1251, MatchesQtDecoderWhereItDefinesTheByte)
{
    QStringDecoder dec("windows-1251");
    if (!dec.isValid())
        GTEST_SKIP() << "Qt has no windows-1251 codec here";
    for (int b = 0; b < 256; ++b) {
        // Byte 0x98 is left out, so only the other 255 bytes are compared with Qt.
        if (b == 0x98)
            continue;
        const QByteArray one(1, char(b));
        const QString viaQt = dec.decode(one);
        EXPECT_EQ(fromCp1251(one), viaQt) << "byte " << b;
    }
}

TEST(Cp1251, KnownCharacters)
{
    struct Case { QString text; QByteArray bytes; };
    const Case cases[] = {
        {QStringLiteral("Привет"), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")},
        {QStringLiteral("Ёё№"), QByteArray("\xA8\xB8\xB9")},
        {QStringLiteral("«—»"), QByteArray("\xAB\x97\xBB")},
        {QStringLiteral("€"), QByteArray("\x88")},
        {QStringLiteral("a\r\nb"), QByteArray("a\r\nb")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toCp1251(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(fromCp1251(c.bytes), c.text);
    }
}

TEST(Cp1251, UnmappableBecomesQuestionMark)
{
    // lossy starts false, so the check below shows that the call set it.
    bool lossy = false;
    // A CJK character and an emoji (surrogate pair) are one "?" each.
    EXPECT_EQ(toCp1251(QStringLiteral("a中b😀c"), &lossy), QByteArray("a?b?c"));
    EXPECT_TRUE(lossy);
    EXPECT_FALSE(isCp1251Representable(QStringLiteral("中")));
    EXPECT_TRUE(isCp1251Representable(QChar(0x0401)));
}

TEST(Cp1251, CaseMappingKeepsLengthAndComparesCyrillic)
{
    // The expected result keeps ß, so the upper-cased string has as many characters as the input.
    EXPECT_EQ(ansiUpperCase(QStringLiteral("ёлка Straße")), QStringLiteral("ЁЛКА STRAßE"));
    EXPECT_EQ(ansiLowerCase(QStringLiteral("ЁЛКА")), QStringLiteral("ёлка"));
    EXPECT_TRUE(ansiSameText(QStringLiteral("Сумма"), QStringLiteral("СУММА")));
    EXPECT_FALSE(ansiSameText(QStringLiteral("Сумма"), QStringLiteral("Сумм")));
    EXPECT_EQ(ansiCompareText(QStringLiteral("абв"), QStringLiteral("АБВ")), 0);
    // These checks together show three rules: ё sorts after е and before ж, and a prefix sorts
    // before the longer string.
    EXPECT_LT(ansiCompareText(QStringLiteral("еж"), QStringLiteral("ёж")), 0);
    EXPECT_LT(ansiCompareText(QStringLiteral("ёж"), QStringLiteral("жаба")), 0);
    EXPECT_LT(ansiCompareText(QStringLiteral("аб"), QStringLiteral("абв")), 0);
    EXPECT_GT(ansiCompareText(QStringLiteral("я"), QStringLiteral("Ё")), 0);
}
