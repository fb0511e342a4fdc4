#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include "data/connection_templates.h"
#include "foundation/program_files.h"
#include <QFileInfo>

TEST(ConnectionTemplates, ShippedFileHoldsTheFiveDefaults)
{
    const QStringList templates =
        ReadConnectionTemplates(QStringLiteral(VESK_SOURCE_DIR "/data/connection_templates.ini"));
    ASSERT_EQ(templates.size(), 5);
    QStringList names;
    for (const QString& line : templates) {
        const QStringList fields = line.split(QLatin1Char('|'));
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        names << fields.at(0).trimmed();
        EXPECT_EQ(fields.at(1).trimmed(), QStringLiteral("ADO"));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("DBASE"), QStringLiteral("ACCESS"), QStringLiteral("EXCEL"),
                                  QStringLiteral("ORACLE"), QStringLiteral("CUSTOM")}));
    // Code page 1251 text of the file reads back as written.
    EXPECT_TRUE(templates.at(0).contains(QStringLiteral("Data Source=Файлы dBASE;")));
    EXPECT_TRUE(templates.at(1).contains(QStringLiteral("Data Source=База данных MS Access;")));
    EXPECT_TRUE(templates.at(3).contains(QStringLiteral("User ID=SYSTEM;Data Source=[PATH]")));

    // A missing file gives no templates and is not created.
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.ini"));
    SetShippedConnectionTemplatesFile(missing);
    EXPECT_TRUE(ShippedConnectionTemplates().isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
    SetShippedConnectionTemplatesFile(QString());
}

// A program with no settings file beside it (as the test programs are) and
// none installed answers the copy built into it, with the same values.
TEST(ConnectionTemplates, BuiltInWhenNoFileIsShipped)
{
    SetShippedConnectionTemplatesFile(QString());
    if (QFileInfo(ProgramDataFile(QStringLiteral("connection_templates.ini"))).isFile())
        GTEST_SKIP() << "a settings file is shipped beside the test program";
    EXPECT_EQ(ShippedConnectionTemplatesFile(), QStringLiteral(":/veskviewer/connection_templates.ini"));
    const QStringList shipped =
        ReadConnectionTemplates(QStringLiteral(VESK_SOURCE_DIR "/data/connection_templates.ini"));
    ASSERT_EQ(shipped.size(), 5);
    EXPECT_EQ(ShippedConnectionTemplates(), shipped);
}
