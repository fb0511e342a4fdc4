/*
 * Checks maskSecrets against pairs of input and expected text. Each Password or Pwd item, in any
 * letter case, has its whole value replaced by three asterisks. This holds for quoted, braced and
 * empty values and for values that run to a separator, a line end or the end of the text. Keys
 * that only end in those words, and text with no such item, come back unchanged.
 */
#include "platform/core/secrets.h"
#include <gtest/gtest.h>

TEST(MaskSecrets, HidesTheWholeValueOfEveryPasswordItem)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Provider=PostgreSQL;Password=secret;User ID=u", "Provider=PostgreSQL;Password=***;User ID=u"},
        {"Password=my secret", "Password=***"},
        {"Password=my secret;User ID=u", "Password=***;User ID=u"},
        {"password = top secret ; x=1", "password = ***; x=1"},
        {"PASSWORD=\"a;b\";UID=u", "PASSWORD=***;UID=u"},
        {"Pwd='it''s;x';UID=u", "Pwd=***;UID=u"},
        {"DSN=x;PWD={a;b};UID=u", "DSN=x;PWD=***;UID=u"},
        {"pwd=abc rejected", "pwd=***"},
        {"USER NAME=u\nPASSWORD=top\r\nPORT=1", "USER NAME=u\nPASSWORD=***\r\nPORT=1"},
        {"Password=a;PWD=b;password=c", "Password=***;PWD=***;password=***"},
        {"Password=", "Password=***"},
        {"OldPassword=keep;MyPWD=keep", "OldPassword=keep;MyPWD=keep"},
        {"no secret here", "no secret here"},
        {"Нет связи: Пароль Password=пароль один", "Нет связи: Пароль Password=***"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
