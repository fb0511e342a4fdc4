// A filter the data refuses, met in the main window: the user is shown which
// source refused which filter, and the day's log keeps it too, each line of
// the message with its date and time.
#include "main_window_fixture.h"

#include "foundation/log_manager.h"
#include "platform/text/cp1251.h"
#include "support/shop_document.h"
#include "support/test_support.h"

#include <QRegularExpression>

namespace {

class RefusedFilter : public vesk::test::MainWindowTest
{
};

// The phone book with a link whose expression names a field the people lack.
TEST_F(RefusedFilter, IsShownAndLogged)
{
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenFixture(QStringLiteral("phonebook"), QDir(tmp.path())));
    const QString doc = tmp.filePath("phonebook.vesk");
    const QByteArray links = toCp1251(QStringLiteral(
        "[MAIN]\r\nFORCE=0\r\nCOUNT_FILTER=1\r\nFILTER_0_ID=0\r\nFILTER_0_NAME=Город\r\n"
        "FILTER_0_TYPE_RELATION=0\r\nFILTER_0_SOURCE_NAME=Телефоны\r\nFILTER_0_FIELD_NAME=CITY\r\n"
        "FILTER_0_SIGN==\r\nFILTER_0_TYPE_VALUE=2\r\nFILTER_0_VALUE=NOSUCH<SPACE_0032>=<SPACE_0032>1\r\n"
        "FILTER_0_DEFAULT_VALUE=\r\nFILTER_0_ACTIVE=1\r\nFILTER_0_MASTER_SOURCE=\r\nFILTER_0_MASTER_FIELD=\r\n"
        "FILTER_0_CHECK_NULL=0\r\n"));
    ASSERT_NO_FATAL_FAILURE(vesk::test::replaceZipEntry(doc, "coordinator.ini", links));
    createForm(Hooks::Program);
    ASSERT_NO_FATAL_FAILURE(openDocument(doc));

    const QStringList shown = ui.messages().filter(QStringLiteral("не принял фильтр"));
    ASSERT_EQ(shown.size(), 1) << qPrintable(ui.messages().join('\n'));
    const QStringList said = shown.first().split(QLatin1Char('\n'));
    ASSERT_EQ(said.size(), 2) << qPrintable(shown.first());
    EXPECT_EQ(said[0], QStringLiteral("Источник \"Телефоны\" не принял фильтр: (NOSUCH = 1)"));

    // An error line is written at once: the file holds it while the window is open.
    ASSERT_NE(form->logManager(), nullptr);
    const QStringList lines =
        fromCp1251(vesk::test::readBytes(form->logManager()->fileName())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}\\t\\d{1,2}:\\d\\d:\\d\\d\\t"));
    QStringList texts;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = stamp.match(line);
        EXPECT_TRUE(m.hasMatch()) << qPrintable(line);
        texts << line.mid(m.capturedLength());
    }
    const qsizetype at = texts.indexOf(QStringLiteral("Ошибка: ") + said[0]);
    ASSERT_GE(at, 0) << qPrintable(texts.join('\n'));
    ASSERT_LT(at + 1, texts.size());
    EXPECT_EQ(texts[at + 1], said[1]);
}

} // namespace
