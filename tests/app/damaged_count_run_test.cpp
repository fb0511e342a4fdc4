// Unattended runs of the real program on copies of the demo whose part files
// hold a count that is no number in range, or one whose items the file
// mostly lacks.
#include "support/damaged_document.h"
#include "support/program_run_test.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vesk::test::putZipEntry;
using vesk::test::readBytes;
using vesk::test::zipEntries;

namespace {

// A copy of the built demo beside its database, with one part edited.
struct DemoCopy
{
    QTemporaryDir tmp;
    QString doc;

    DemoCopy()
    {
        EXPECT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        doc = tmp.filePath("demo.vesk");
    }
    QByteArray part(const char* entry) const { return zipEntries(doc).value(QString::fromLatin1(entry)); }
    vesk::test::ProgramRun run(const QStringList& switches, int waitMs = 60000) const
    {
        return vesk::test::runToEnd(QStringLiteral(VESK_VIEWER_EXE), QStringList{doc} + switches + QStringList{"/autoexit"},
                                    tmp.filePath("home"), waitMs);
    }
};

// Runs the program on the damaged copy: the run ends with the damaged-document
// message and the line naming what is wrong, and leaves the document, its
// database and the backup place as they were.
void expectRefusedAndKept(const DemoCopy& copy, const QStringList& switches, const QString& logged)
{
    const QByteArray damaged = readBytes(copy.doc);
    const QByteArray database = readBytes(copy.tmp.filePath("demo.sqlite"));
    const vesk::test::ProgramRun ran = copy.run(switches);
    const QString& err = ran.err;
    EXPECT_NE(ran.exitCode, 0) << qPrintable(err);
    EXPECT_NE(ran.exitCode, -1) << qPrintable(err);
    EXPECT_TRUE(err.contains("Файл " + copy.doc + " повреждён или имеет неверный формат")) << qPrintable(err);
    EXPECT_TRUE(err.contains(logged)) << qPrintable(err);
    EXPECT_EQ(readBytes(copy.doc), damaged);
    EXPECT_EQ(readBytes(copy.tmp.filePath("demo.sqlite")), database);
    EXPECT_FALSE(QFileInfo::exists(copy.tmp.filePath("demo.~vesk")));
}

TEST(DamagedCountRun, TheRunEndsWithTheDamagedDocumentMessageAndSavesNothing)
{
    const struct
    {
        const char* entry;
        const char* line;       // the count line of the demo
        const char* damaged;    // what it is edited into
        QStringList switches;   // between the document and /autoexit
    } cases[] = {
        {"sources.ini", "COUNT=8", "COUNT=abc", {}},
        {"sources.ini", "COUNT=8", "COUNT=-5", {"/save"}},
        {"sql_scripts.ini", "COUNT_SQL=2", "COUNT_SQL=1e10", {"/save"}},
        {"charges.ini", "RecordCount=3", "RecordCount=-3", {"/loaddata", "Итоги", "/save"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        DemoCopy copy;
        QByteArray part = copy.part(c.entry);
        const QByteArray line = QByteArray(c.line) + "\r\n";
        ASSERT_EQ(part.count(line), 1);
        part.replace(line, QByteArray(c.damaged) + "\r\n");
        putZipEntry(copy.doc, c.entry, part);
        expectRefusedAndKept(copy, c.switches, QString::fromLatin1(c.damaged));
    }
}

// Raises the count under key in section of a part by `more`, the file
// padded with as many lines, so the count stays within the file's lines;
// returns the count written.
int raiseCount(QByteArray& part, const QByteArray& section, const QByteArray& key, int more)
{
    const qsizetype at = part.indexOf(section + "\r\n");
    EXPECT_GE(at, 0) << section.constData();
    const qsizetype end = part.indexOf("\r\n[", at);
    const qsizetype line = part.indexOf("\r\n" + key + "=", at);
    EXPECT_TRUE(line > at && (end < 0 || line < end)) << key.constData();
    const qsizetype value = line + 2 + key.size() + 1;
    const qsizetype valueEnd = part.indexOf("\r\n", value);
    bool ok = false;
    const int count = part.mid(value, valueEnd - value).toInt(&ok) + more;
    EXPECT_TRUE(ok) << key.constData();
    part.replace(value, valueEnd - value, QByteArray::number(count));
    part += "[PAD]\r\n";
    for (int i = 0; i < more; ++i)
        part += "P" + QByteArray::number(i) + "=\r\n";
    return count;
}

// A list of every kind with defaults whose count the file's lines back but
// whose items the file mostly lacks: the run is refused, nothing is saved.
TEST(DamagedCountRun, AListWhoseItemsAreMostlyMissingIsRefused)
{
    const struct
    {
        const char* entry;
        const char* section;
        const char* key;
    } cases[] = {
        {"pages.ini", "[MAIN]", "PAGE_COUNT"},
        {"pages.ini", "[PAGE_0]", "CONTAINER_COUNT"},
        {"pages.ini", "[PAGE_0_CONTAINER_0_BUTTONS]", "BUTTON_COUNT"},
        {"sources.ini", "[MAIN]", "COUNT"},
        {"sources.ini", "[MAIN_SECTION_0]", "FIELDNAME_Lines"},
        {"connections.ini", "[MAIN]", "CONNECTION_COUNT"},
        {"scripts.ini", "[MAIN]", "SCRIPT_COUNT"},
        {"scripts.ini", "[MAIN]", "EXTRALINK_COUNT"},
        {"sql_scripts.ini", "[MAIN]", "COUNT_SQL"},
        {"charges.ini", "[MAIN]", "COUNT"},
        {"charges.ini", "[MAIN_ITEM_0]", "RecordCount"},
        {"coordinator.ini", "[MAIN]", "COUNT_FILTER"},
        {"environments.ini", "[MAIN]", "VARNAME_Lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.section + " " + c.key);
        DemoCopy copy;
        QByteArray part = copy.part(c.entry);
        const int count = raiseCount(part, c.section, c.key, 1000);
        putZipEntry(copy.doc, c.entry, part);
        expectRefusedAndKept(copy, {"/save"},
                             QStringLiteral("%1=%2, а большей части этих элементов в файле нет")
                                 .arg(QString::fromLatin1(c.key))
                                 .arg(count));
    }
}

// Thousands of items the file holds open as before, and a few it lacks
// among them, or a few in a list of its own, are made of their defaults: a
// run ends without a message.
TEST(DamagedCountRun, ACountOfThousandsTheFileBacksOpens)
{
    const auto listOf = [](const QByteArray& head, const char* sectionFormat, int count, int lacking) {
        QByteArray part = head;
        for (int i = lacking; i < count; ++i)
            part += QByteArray(sectionFormat).replace("%1", QByteArray::number(i)) + "\r\n";
        return part;
    };
    const struct
    {
        const char* entry;
        QByteArray part;   // nothing: the demo's own with its count raised by 40
    } cases[] = {
        {"pages.ini", listOf("[MAIN]\r\nPAGE_COUNT=3000\r\nACTIVE_PAGE_INDEX=-1\r\n",
                             "[PAGE_%1]\r\nPAGE_CAPTION=P%1", 3000, 40)},
        {"sources.ini", listOf("[MAIN]\r\nCOUNT=20000\r\n", "[MAIN_SECTION_%1]\r\nSOURCECAPTION=S%1", 20000, 40)},
        {"pages.ini", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        DemoCopy copy;
        QByteArray part = c.part;
        if (part.isEmpty()) {
            part = copy.part(c.entry);
            raiseCount(part, "[MAIN]", "PAGE_COUNT", 40);
        }
        putZipEntry(copy.doc, c.entry, part);
        const QByteArray before = readBytes(copy.doc);

        const vesk::test::ProgramRun ran = copy.run({}, 300000);
        EXPECT_EQ(ran.exitCode, 0) << qPrintable(ran.err);
        EXPECT_FALSE(ran.err.contains("повреждён")) << qPrintable(ran.err);
        EXPECT_TRUE(ran.err.contains("в файле нет 40 из них")) << qPrintable(ran.err);
        EXPECT_EQ(readBytes(copy.doc), before);
    }
}

} // namespace

namespace {

// A virtual database "Plans" whose table PLANS has seven fields of a type
// no one knows and announces that many records in packets of that size,
// holding one.
void addPlans(const QString& doc, const QByteArray& recordCount, const QByteArray& packetSize)
{
    putZipEntry(doc, "data/Plans/database.xml",
                "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n<database name=\"Plans\" type=\"XML\" "
                "enabled=\"True\"><table name=\"PLANS\"/></database>\r\n");
    QByteArray table = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" ?>\r\n<table name=\"PLANS\">\r\n<fields>\r\n";
    QByteArray record = "<record ";
    for (int i = 0; i < 7; ++i) {
        const QByteArray name = "F" + QByteArray::number(i);
        table += "<field name=\"" + name + "\" caption=\"" + name + "\" type=\"ftSomething\" size=\"0\" />\r\n";
        record += name + "=\"" + QByteArray::number(i) + "\" ";
    }
    table += "</fields>\r\n<data record_count=\"" + recordCount + "\" file_name=\"\" packet_size=\"" + packetSize
           + "\" >\r\n" + record + " />\r\n</data>\r\n</table>\r\n";
    putZipEntry(doc, "data/Plans/PLANS.xml", table);
}

using TableCountRun = vesk::test::ShopDocumentRunTest;

// A table file announcing more records than its bytes can hold is damaged:
// refused before room is made for them, and nothing is saved; one whose
// count it holds opens and saves.
TEST_F(TableCountRun, ARecordCountTheTableFileCannotHoldIsRefused)
{
    const QString made = tmp.filePath("made.vesk");
    ASSERT_TRUE(QFile::rename(docPath, made));
    const struct
    {
        const char* recordCount;
        const char* packetSize;
        bool opens;
    } cases[] = {
        {"2000000000", "-1", false},
        {"2000000000", "1000", false},
        {"1", "-1", true},
        {"1", "1000", true},
    };
    for (const auto& c : cases) {
        for (const QStringList& switches : {QStringList{"/save", "/autoexit"}, QStringList{"/autoexit"}}) {
            SCOPED_TRACE(std::string(c.recordCount) + " " + c.packetSize + " " + switches.join(' ').toStdString());
            QFile::remove(docPath);
            QFile::remove(tmp.filePath("shop.~vesk"));
            ASSERT_TRUE(QFile::copy(made, docPath));
            addPlans(docPath, c.recordCount, c.packetSize);
            const QByteArray before = readBytes(docPath);
            const vesk::test::ProgramRun ran = run(QStringList{docPath} + switches);
            if (c.opens) {
                EXPECT_EQ(ran.exitCode, 0) << qPrintable(ran.err);
                EXPECT_TRUE(zipEntries(docPath).contains("data/Plans/PLANS.xml"));
                continue;
            }
            EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
            EXPECT_NE(ran.exitCode, -1) << qPrintable(ran.err);
            EXPECT_TRUE(ran.err.contains("PLANS.xml повреждён или имеет неверный формат")) << qPrintable(ran.err);
            EXPECT_TRUE(ran.err.contains(QStringLiteral("record_count=%1, а записей в нём может быть не больше")
                                             .arg(QString::fromLatin1(c.recordCount))))
                << qPrintable(ran.err);
            EXPECT_EQ(readBytes(docPath), before);
            EXPECT_FALSE(QFileInfo::exists(tmp.filePath("shop.~vesk")));
        }
    }
}

} // namespace

namespace {

using TextTableRun = vesk::test::ShopDocumentRunTest;

// A text table whose file ends inside its third record: the open is refused
// naming the file and the record, and nothing is saved.
TEST_F(TextTableRun, ATextTableCutOffInsideARecordNamesItsFileAndRecord)
{
    putZipEntry(docPath, "data/Plans/database.xml",
                "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n<database name=\"Plans\" type=\"TXT\" "
                "enabled=\"True\"><table name=\"PLANS\"/></database>\r\n");
    putZipEntry(docPath, "data/Plans/PLANS.xml",
                "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" ?>\r\n<table name=\"PLANS\">\r\n<fields>\r\n"
                "<field name=\"CITY\" caption=\"CITY\" type=\"ftString\" size=\"20\" />\r\n"
                "<field name=\"PLAN\" caption=\"PLAN\" type=\"ftInteger\" size=\"0\" />\r\n"
                "<field name=\"NOTE\" caption=\"NOTE\" type=\"ftString\" size=\"20\" />\r\n"
                "</fields>\r\n<data record_count=\"3\" file_name=\"PLANS.txt\" packet_size=\"-1\" />\r\n</table>\r\n");
    putZipEntry(docPath, "data/Plans/PLANS.txt", "Tver\r\n10\r\na\r\nOrel\r\n20\r\nb\r\nKursk\r\n");
    for (const QStringList& switches : {QStringList{"/save", "/autoexit"}, QStringList{"/autoexit"}}) {
        SCOPED_TRACE(switches.join(' ').toStdString());
        const QByteArray before = readBytes(docPath);
        const vesk::test::ProgramRun ran = run(QStringList{docPath} + switches);
        EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
        EXPECT_NE(ran.exitCode, -1) << qPrintable(ran.err);
        EXPECT_TRUE(ran.err.contains(
            QStringLiteral("PLANS.txt повреждён или имеет неверный формат: запись 3 оборвана на строке 8")))
            << qPrintable(ran.err);
        EXPECT_FALSE(ran.err.contains(QStringLiteral("Индекс списка"))) << qPrintable(ran.err);
        EXPECT_EQ(readBytes(docPath), before);
    }
}

} // namespace
