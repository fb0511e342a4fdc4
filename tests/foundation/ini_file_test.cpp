#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/ini_file.h"
#include "platform/text/cp1251.h"
#include "support/test_support.h"
#include "support/ui_log_capture.h"

using vesk::test::fixturePath;
using vesk::test::readBytes;
using vesk::test::writeBytes;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const TDateTime kWhen = 45356.0 + (7 * 3600 + 8 * 60 + 9) / 86400.0;   // 05.03.2024 7:08:09

void fillGolden(TQnIniFile& ini)
{
    const QString general = u("Общие");
    ini.WriteString(general, u("Имя"), u("Отчёт по продажам"));
    // A lone LF and a lone CR are stored as line breaks too.
    ini.WriteString(general, u("Текст"), u(" It's\t\"x\"\nвторая строка\rтретья"));
    ini.WriteInteger(general, u("Count"), 42);
    ini.WriteBool(general, u("Flag"), true);
    ini.WriteFloat(general, u("Price"), -1234.5);
    ini.WriteDateTime(general, u("When"), kWhen);
    ini.WriteDate(general, u("Day"), kWhen);
    ini.WriteTime(general, u("At"), kWhen);
    ini.WriteBinaryStream(general, u("Bytes"), QByteArray("\x00\xFF\x10", 3));
    ini.WriteStrings(u("Списки"), u("Cols"), {u("Поле №1"), u("a=b")});
}

} // namespace

TEST(IniFile, GoldenFileByteForByte)
{
    const QByteArray golden = readBytes(fixturePath(u("foundation/golden.ini")));
    ASSERT_FALSE(golden.isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(u("out.ini"));
    {
        TQnIniFile ini(path);
        fillGolden(ini);
        EXPECT_EQ(ini.toBytes(), golden);
        ini.UpdateFile();
    }
    EXPECT_EQ(readBytes(path), golden);

    TQnIniFile back(fixturePath(u("foundation/golden.ini")));
    const QString general = u("общие");   // names ignore letter case
    EXPECT_EQ(back.ReadString(general, u("ИМЯ"), QString()), u("Отчёт по продажам"));
    EXPECT_EQ(back.ReadString(general, u("Текст"), QString()),
              u(" It's\t\"x\"\r\nвторая строка\r\nтретья"));
    EXPECT_EQ(back.ReadInteger(general, u("Count"), 0), 42);
    EXPECT_TRUE(back.ReadBool(general, u("Flag"), false));
    EXPECT_EQ(back.ReadFloat(general, u("Price"), 0), -1234.5);
    EXPECT_NEAR(back.ReadDateTime(general, u("When"), 0), kWhen, 1e-9);
    EXPECT_EQ(back.ReadDate(general, u("Day"), 0), 45356.0);
    EXPECT_NEAR(back.ReadTime(general, u("At"), 0), kWhen - 45356.0, 1e-9);
    QByteArray bytes;
    EXPECT_EQ(back.ReadBinaryStream(general, u("Bytes"), bytes), 3);
    EXPECT_EQ(bytes, QByteArray("\x00\xFF\x10", 3));
    EXPECT_EQ(back.ReadStringList(u("Списки"), u("Cols")), (QStringList{u("Поле №1"), u("a=b")}));
    EXPECT_FALSE(back.modified());
}

TEST(IniFile, ValueEncodingTable)
{
    struct Case { const char* value; const char* stored; const char* readBack; };
    const Case cases[] = {
        {" lead", "<SPACE_0032>lead", " lead"},
        {"a'b\"c", "a<QUOTE_0027>b<QUOTE_0022>c", "a'b\"c"},
        {"1\t2\r\n3", "1<TAB_0015>2<RETURN_0013>3", "1\t2\r\n3"},
        {"x\ny\rz", "x<RETURN_0013>y<RETURN_0013>z", "x\r\ny\r\nz"},
        {"\r\r\n", "<RETURN_0013><RETURN_0013>", "\r\n\r\n"},
        {"", "", ""},
        // Control characters and characters code page 1251 lacks in the
        // tag of their code; a "<" only where tag text follows it.
        {"a\fb\x01\x1B\x1A", "a<CHAR_000C>b<CHAR_0001><CHAR_001B><CHAR_001A>", "a\fb\x01\x1B\x1A"},
        {"\f lead", "<CHAR_000C><SPACE_0032>lead", "\f lead"},
        {"Ā€中", "<CHAR_0100>€<CHAR_4E2D>", "Ā€中"},
        {"<SPACE_0032>", "<CHAR_003C>SPACE_0032>", "<SPACE_0032>"},
        {"<<CHAR_0041>", "<<CHAR_003C>CHAR_0041>", "<<CHAR_0041>"},
        {"a<b <CHAR_00> <char_0041>", "a<b<SPACE_0032><CHAR_00><SPACE_0032><char_0041>", "a<b <CHAR_00> <char_0041>"},
    };
    for (const Case& c : cases) {
        TQnIniFile ini{QString()};
        ini.WriteString(u("S"), u("K"), u(c.value));
        EXPECT_EQ(ini.ReadSectionValues(u("S")), QStringList{u("K=") + u(c.stored)}) << c.value;
        EXPECT_EQ(ini.ReadString(u("S"), u("K"), QString()), u(c.readBack)) << c.value;
    }
    TQnIniFile ini{QString()};
    EXPECT_EQ(ini.ReadString(u("S"), u("missing"), u("<SPACE_0032>")), u(" "));
    // Files of earlier programs: raw control characters inside a value read
    // as they stand, tag text as what the tag stands for.
    ini.SetStrings({u("[S]"), u("K=a\fb\x1B<CHAR_0041><SPACE_0032>")});
    EXPECT_EQ(ini.ReadString(u("S"), u("K"), QString()), u("a\fb\x1B" "A "));
}

TEST(IniFile, LineBreaksCannotInjectKeysOrSections)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("inj.ini"));
    {
        TQnIniFile ini(path);
        ini.WriteString(u("A"), u("k"), u("v\n[B]\nevil=1"));
        ini.WriteString(u("A\n[C]"), u("x\ny"), u("1"));
    }
    TQnIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{u("A"), u("A [C]")}));
    EXPECT_EQ(ini.ReadSection(u("A")), QStringList{u("k")});
    EXPECT_EQ(ini.ReadString(u("A"), u("k"), QString()), u("v\r\n[B]\r\nevil=1"));
}

TEST(IniFile, TypedReadersTable)
{
    TQnIniFile ini{QString()};
    ini.WriteBool(u("S"), u("T"), true);
    ini.WriteBool(u("S"), u("F"), false);
    EXPECT_EQ(ini.ReadSectionValues(u("S")), (QStringList{u("T=1"), u("F=0")}));
    struct Case { const char* text; int asInt; bool asBool; };
    const Case cases[] = {
        {"5", 5, true}, {"0", 0, false}, {"abc", -1, true}, {"0x1F", 31, true}, {"0X", -1, true},
        {"-7", -7, true}, {"", -1, true}, {"1,5", -1, true},
    };
    for (const Case& c : cases) {
        ini.WriteString(u("S"), u("V"), u(c.text));
        EXPECT_EQ(ini.ReadInteger(u("S"), u("V"), -1), c.asInt) << c.text;
        EXPECT_EQ(ini.ReadBool(u("S"), u("V"), true), c.asBool) << c.text;
    }
    ini.WriteString(u("S"), u("V"), u("abc"));
    EXPECT_FALSE(ini.ReadBool(u("S"), u("V"), false));
    EXPECT_EQ(ini.ReadFloat(u("S"), u("V"), 2.5), 2.5);
    EXPECT_EQ(ini.ReadDateTime(u("S"), u("V"), 3.0), 3.0);
    ini.WriteString(u("S"), u("V"), u("1.25"));
    EXPECT_EQ(ini.ReadFloat(u("S"), u("V"), 0), 1.25);   // a decimal point reads too
    ini.WriteDateTime(u("S"), u("D"), 45356.0);
    EXPECT_EQ(ini.ReadString(u("S"), u("D"), QString()), u("05.03.2024"));
    ini.WriteDateTime(u("S"), u("D"), kWhen);
    EXPECT_EQ(ini.ReadSectionValues(u("S")).last(), u("D=05.03.2024<SPACE_0032>7:08:09"));
}

TEST(IniFile, StringLists)
{
    QTemporaryDir dir;
    TQnIniFile ini(dir.filePath(u("lists.ini")));
    ini.WriteStrings(u("S"), u("L"), {u("1"), u("2"), u("3"), u("4"), u("5")});
    ini.WriteStrings(u("S"), u("L"), {u("a"), u("b"), u("c")}, u("dflt"));
    EXPECT_TRUE(ini.ValueExists(u("S"), u("L_Line_3")));
    EXPECT_TRUE(ini.ValueExists(u("S"), u("L_Line_4")));
    EXPECT_EQ(ini.ReadStringList(u("S"), u("L")), (QStringList{u("a"), u("b"), u("c")}));

    ini.DeleteKey(u("S"), u("L_Line_1"));
    EXPECT_EQ(ini.ReadStringList(u("S"), u("L")), (QStringList{u("a"), u("dflt"), u("c")}));
    EXPECT_TRUE(ini.ReadStringList(u("S"), u("Missing")).isEmpty());

    QStringList into{u("old")};
    ini.ReadStrings(u("S"), u("L"), &into);
    EXPECT_EQ(into.size(), 3);
    ini.ReadStrings(u("S"), u("L"), nullptr);

    ini.setKeepLines(false);
    ini.WriteStrings(u("S"), u("L"), {u("z")});
    EXPECT_FALSE(ini.ValueExists(u("S"), u("L_Line_2")));
}

// A list count reads as many lines as it declares, a missing line as the
// default line; a count that is no number, or more than the file could
// back, makes the file damaged.
TEST(IniFile, StringListCounts)
{
    const struct
    {
        QStringList keys;    // the section [S] after its count key
        const char* count;
        QStringList read;    // empty with a log line "": damaged
        const char* log;
    } cases[] = {
        {{u("L=d")}, "3", {u("d"), u("d"), u("d")},
         "Файл (в памяти), раздел [S]: L_Lines=3, в файле нет 3 из них (первого: 0); они прочитаны по умолчанию"},
        {{u("L_Line_0=a")}, "3", {u("a"), QString(), QString()},
         "Файл (в памяти), раздел [S]: L_Lines=3, в файле нет 2 из них (первого: 1); они прочитаны по умолчанию"},
        {{u("L=d"), u("L_Line_0=a"), u("L_Line_2=c"), u("L_Line_02=no")}, "3", {u("a"), u("d"), u("c")},
         "Файл (в памяти), раздел [S]: L_Lines=3, в файле нет 1 из них (первого: 1); они прочитаны по умолчанию"},
        {{u("L_Line_0=a")}, "0x1", {u("a")}, ""},
        {{u("L_Line_0=a")}, " 1 ", {u("a")}, ""},
        {{u("L=d")}, "4", {},
         "Файл (в памяти), раздел [S]: L_Lines=4, а число элементов может быть только от 0 до 3 (строк в файле)"},
        {{u("L=d")}, "2000000000", {},
         "Файл (в памяти), раздел [S]: L_Lines=2000000000, а число элементов может быть только от 0 до 3 (строк в "
         "файле)"},
        {{u("L=d")}, "abc", {},
         "Файл (в памяти), раздел [S]: L_Lines=abc, а число элементов может быть только от 0 до 3 (строк в файле)"},
        {{u("L=d")}, "-1", {},
         "Файл (в памяти), раздел [S]: L_Lines=-1, а число элементов может быть только от 0 до 3 (строк в файле)"},
        {{u("L=d")}, "1e10", {},
         "Файл (в памяти), раздел [S]: L_Lines=1e10, а число элементов может быть только от 0 до 3 (строк в файле)"},
        {{u("L=d")}, "", {},
         "Файл (в памяти), раздел [S]: L_Lines=, а число элементов может быть только от 0 до 3 (строк в файле)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        TQnIniFile ini{QString()};
        ini.SetStrings(QStringList{u("[S]"), u("L_Lines=") + QString::fromLatin1(c.count)} + c.keys);
        vesk::test::UiLogCapture log;
        const bool damaged = c.read.isEmpty() && *c.log;
        try {
            EXPECT_EQ(ini.ReadStringList(u("S"), u("L")), c.read);
            EXPECT_FALSE(damaged) << "no error";
        } catch (const EIniFileCorrupt& e) {
            EXPECT_TRUE(damaged);
            EXPECT_EQ(e.message(), u("Файл  повреждён или имеет неверный формат"));
        }
        EXPECT_EQ(log.lines.join(u'\n'), QString::fromUtf8(c.log));
    }
}

// Counted lists read every item their count declares, one the file lacks as
// its defaults; a count that is no number or more than the file could back is
// a damaged file, found before any item is read.
TEST(IniFile, ReadItemCount)
{
    TQnIniFile ini{QString()};
    ini.SetStrings({u("[M]"), u("N=%1"), u("X_0=a"), u("X_1=b"), u("X_3=d")});
    const auto keyExists = [&](int i) { return ini.ValueExists(u("M"), u("X_%1").arg(i)); };
    const struct
    {
        const char* count;  // nullptr: the key is missing
        int read;           // -1: damaged
        const char* log;    // the one line logged, if any
    } cases[] = {
        {nullptr, 0, ""},
        {"2", 2, ""},
        {"0", 0, ""},
        {"4", 4, "Файл (в памяти), раздел [M]: N=4, в файле нет 1 из них (первого: 2); они прочитаны по умолчанию"},
        {"5", 5, "Файл (в памяти), раздел [M]: N=5, в файле нет 2 из них (первого: 2); они прочитаны по умолчанию"},
        {"6", -1, "Файл (в памяти), раздел [M]: N=6, а число элементов может быть только от 0 до 5 (строк в файле)"},
        {"2000000000", -1,
         "Файл (в памяти), раздел [M]: N=2000000000, а число элементов может быть только от 0 до 5 (строк в файле)"},
        {"-5", -1, "Файл (в памяти), раздел [M]: N=-5, а число элементов может быть только от 0 до 5 (строк в файле)"},
        {"abc", -1, "Файл (в памяти), раздел [M]: N=abc, а число элементов может быть только от 0 до 5 (строк в файле)"},
        {"1e10", -1,
         "Файл (в памяти), раздел [M]: N=1e10, а число элементов может быть только от 0 до 5 (строк в файле)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count ? c.count : "missing");
        if (c.count)
            ini.WriteString(u("M"), u("N"), QString::fromLatin1(c.count));
        else
            ini.DeleteKey(u("M"), u("N"));
        // Each case is a read of its own.
        ini.SetStrings(ini.GetStrings());
        vesk::test::UiLogCapture log;
        if (c.read < 0) {
            try {
                ini.ReadItemCount(u("M"), u("N"), keyExists);
                ADD_FAILURE() << "no error";
            } catch (const EIniFileCorrupt& e) {
                EXPECT_EQ(e.message(), u("Файл  повреждён или имеет неверный формат"));
            }
        } else {
            EXPECT_EQ(ini.ReadItemCount(u("M"), u("N"), keyExists), c.read);
        }
        EXPECT_EQ(log.lines.join(u'\n'), QString::fromUtf8(c.log));
    }
}

// A number key holds a whole number in its range or the file is damaged; a
// missing key gives the default.
TEST(IniFile, ReadNumber)
{
    const struct
    {
        const char* value;   // nullptr: the key is missing
        int read;            // -99: damaged
    } cases[] = {{nullptr, 7}, {"1", 1}, {"0x1F", 31}, {"255", 255}, {"256", -99},
                 {"-1", -99},  {"abc", -99}, {"1e10", -99}, {"", -99}, {"99999999999", -99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        TQnIniFile ini{QString()};
        ini.SetStrings({u("[M]"), c.value ? u("T=") + QString::fromLatin1(c.value) : u("X=1")});
        vesk::test::UiLogCapture log;
        if (c.read == -99) {
            EXPECT_THROW(ini.ReadNumber(u("M"), u("T"), 7, 0, 255), EIniFileCorrupt);
            EXPECT_EQ(log.lines, QStringList{u("Файл (в памяти), раздел [M]: T=%1, а это не целое число от 0 до 255")
                                                 .arg(QString::fromLatin1(c.value))});
        } else {
            EXPECT_EQ(ini.ReadNumber(u("M"), u("T"), 7, 0, 255), c.read);
            EXPECT_TRUE(log.lines.isEmpty());
        }
    }
}

// Counts inside counted items cannot multiply: beyond the items they find,
// the lists of one read make at most kDefaultItemAllowance items of defaults.
TEST(IniFile, ItemsMadeOfDefaultsAreBoundedOverARead)
{
    const int half = TQnIniFile::kDefaultItemAllowance / 2;
    QStringList lines{u("[M]"), u("A=%1").arg(half), u("B=%1").arg(half), u("C=1"), u("D=%1").arg(2 * half)};
    for (int i = 0; i < 4 * half; ++i)
        lines << u("P_%1=").arg(i);
    TQnIniFile ini{QString()};
    ini.SetStrings(lines);
    const auto none = [](int) { return false; };
    vesk::test::UiLogCapture log;
    EXPECT_EQ(ini.ReadItemCount(u("M"), u("A"), none), half);
    EXPECT_EQ(ini.ReadItemCount(u("M"), u("B"), none), half);
    // Reading a list again makes no new items: it draws nothing more.
    EXPECT_EQ(ini.ReadItemCount(u("m"), u("a"), none), half);
    // A list that finds as many items as it lacks draws nothing.
    EXPECT_EQ(ini.ReadItemCount(u("M"), u("D"), [](int i) { return i % 2 == 0; }), 2 * half);
    EXPECT_THROW(ini.ReadItemCount(u("M"), u("C"), none), EIniFileCorrupt);
    EXPECT_EQ(log.lines.last(), u("Файл (в памяти), раздел [M]: C=1, а большей части этих элементов в файле нет "
                                  "(нет 1 из первых 1)"));
    // A fresh read of the file starts again.
    ini.SetStrings(ini.GetStrings());
    EXPECT_EQ(ini.ReadItemCount(u("M"), u("C"), none), 1);
    ini.SetStrings({u("[M]"), u("L_Lines=3"), u("X=1")});
    for (int again = 0; again < 3; ++again)
        EXPECT_EQ(ini.ReadStringList(u("M"), u("L")), (QStringList{QString(), QString(), QString()}));
}

// A list whose items are mostly missing (more lacking than found, beyond the
// allowance) makes the file damaged, a counted list and a list of lines alike;
// the check ends the read once it is certain.
TEST(IniFile, ListsMostlyMissingAreDamaged)
{
    const int allowance = TQnIniFile::kDefaultItemAllowance;
    const struct
    {
        int count;
        std::function<bool(int)> found;
        const char* log;   // the one line logged, "%1" for the count key
    } cases[] = {
        {200, [](int i) { return i < 3; },
         "Файл (в памяти), раздел [M]: %1=200, а большей части этих элементов в файле нет (нет 133 из первых 136)"},
        // Lacking 132, found 68: the lacking ones exceed the found by the allowance exactly.
        {200, [](int i) { return i < 68; },
         "Файл (в памяти), раздел [M]: %1=200, в файле нет 132 из них (первого: 68); они прочитаны по умолчанию"},
        {200, [](int i) { return i < 67; },
         "Файл (в памяти), раздел [M]: %1=200, а большей части этих элементов в файле нет (нет 133 из первых 200)"},
        {200, [](int i) { return i % 2 == 1; },
         "Файл (в памяти), раздел [M]: %1=200, в файле нет 100 из них (первого: 0); они прочитаны по умолчанию"},
        {allowance, [](int) { return false; },
         "Файл (в памяти), раздел [M]: %1=64, в файле нет 64 из них (первого: 0); они прочитаны по умолчанию"},
        {allowance + 1, [](int) { return false; },
         "Файл (в памяти), раздел [M]: %1=65, а большей части этих элементов в файле нет (нет 65 из первых 65)"},
        {200, [](int i) { return i >= 100; },
         "Файл (в памяти), раздел [M]: %1=200, в файле нет 100 из них (первого: 0); они прочитаны по умолчанию"},
    };
    ASSERT_EQ(allowance, 64);
    for (const auto& c : cases) {
        for (const bool lines : {false, true}) {
            SCOPED_TRACE(QString::fromUtf8(c.log).toStdString() + (lines ? " (lines)" : " (items)"));
            const QString key = lines ? u("L_Lines") : u("N");
            QStringList text{u("[M]"), key + u("=%1").arg(c.count)};
            for (int i = 0; i < c.count; ++i)
                text << (c.found(i) ? (lines ? u("L_Line_%1=a") : u("X_%1=a")).arg(i) : u("P_%1=").arg(i));
            TQnIniFile ini{QString()};
            ini.SetStrings(text);
            vesk::test::UiLogCapture log;
            const bool damaged = QString::fromUtf8(c.log).contains(u("большей части"));
            try {
                const int read =
                    lines ? int(ini.ReadStringList(u("M"), u("L")).size())
                          : ini.ReadItemCount(u("M"), u("N"), [&](int i) { return ini.ValueExists(u("M"), u("X_%1").arg(i)); });
                EXPECT_EQ(read, c.count);
                EXPECT_FALSE(damaged) << "no error";
            } catch (const EIniFileCorrupt&) {
                EXPECT_TRUE(damaged);
            }
            EXPECT_EQ(log.lines.join(u'\n'), QString::fromUtf8(c.log).arg(key));
        }
    }
}

// A list is written only into an object whose file name has a file part.
TEST(IniFile, WriteStringsNeedsAFilePart)
{
    QTemporaryDir dir;
    struct Case { QString fileName; bool written; };
    const Case cases[] = {
        {QString(), false},
        {dir.path() + u("/"), false},
        {dir.filePath(u("sub\\")), false},
        {dir.filePath(u("x.ini")), true},
        {dir.filePath(u("noext")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        TQnIniFile ini(c.fileName);
        ini.WriteStrings(u("S"), u("L"), {u("a"), u("b")}, u("d"));
        EXPECT_EQ(ini.modified(), c.written);
        EXPECT_EQ(ini.SectionExists(u("S")), c.written);
        const QStringList expected = c.written ? QStringList{u("a"), u("b")} : QStringList();
        EXPECT_EQ(ini.ReadStringList(u("S"), u("L")), expected);
        // Single values go in whatever the name.
        ini.WriteString(u("S"), u("K"), u("v"));
        EXPECT_EQ(ini.ReadString(u("S"), u("K"), QString()), u("v"));
        ini.setModified(false);
    }
}

TEST(IniFile, ParsingAndOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("p.ini"));
    writeBytes(path, QByteArray("orphan=1\n; comment\r\n  [ One ]  \r\n a = 1 \r\nB=2\n"
                                "noequals\r\n\r\n[two]\rx=1\r[ONE]\r\nc=3\r\nA=dup\r\n"));
    TQnIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{u("One"), u("two")}));
    // A key's later line is never read: a part file keeps only the first.
    EXPECT_EQ(ini.ReadSection(u("one")), (QStringList{u("a"), u("B"), u("noequals"), u("c")}));
    EXPECT_EQ(ini.ReadString(u("ONE"), u("A"), QString()), u("1"));
    ini.WriteString(u("one"), u("b"), u("new"));     // replaced in place
    ini.WriteString(u("three"), u("k"), u("v"));     // a new section goes last
    EXPECT_TRUE(ini.modified());
    ini.UpdateFile();
    EXPECT_EQ(readBytes(path),
              QByteArray("[One]\r\na=1\r\nB=new\r\nnoequals\r\nc=3\r\n\r\n"
                         "[two]\r\nx=1\r\n\r\n[three]\r\nk=v\r\n\r\n"));
    ini.EraseSection(u("TWO"));
    ini.DeleteKey(u("one"), u("a"));
    EXPECT_EQ(ini.ReadString(u("one"), u("a"), QString()), QString());
    EXPECT_EQ(ini.ReadSections(), (QStringList{u("One"), u("three")}));
}

// A key's later line in its section (a hand correction below the line, or a
// section written twice) is never read and is gone after the next save: one
// log line names the first and how many there are, in small sections and in
// large ones alike. A part without repeats logs nothing.
TEST(IniFile, RepeatedKeysOfAPartAreToldInTheLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("sources.ini"));
    QByteArray large = "[BIG]\r\n";
    for (int i = 0; i < 40; ++i)
        large += "K" + QByteArray::number(i) + "=v\r\n";
    const QByteArray unrepeated = large + "k40=new\r\n";
    large += "k7=again\r\n";
    const struct
    {
        QByteArray text;
        const char* said;
    } cases[] = {
        {"[MAIN_SECTION_0]\r\nSQL_Lines=1\r\nSQL_Line_0=select 1\r\nSQL_Line_0=select 2\r\n",
         "Файл sources.ini, раздел [MAIN_SECTION_0]: SQL_Line_0=select 2: ключ уже есть в разделе выше, прочитано "
         "первое значение; повторы (строк в файле: 1) при сохранении не записываются"},
        {"[A]\r\nx=1\r\n[B]\r\ny=1\r\n[a]\r\nX=2\r\n" + large,
         "Файл sources.ini, раздел [A]: X=2: ключ уже есть в разделе выше, прочитано первое значение; повторы "
         "(строк в файле: 2) при сохранении не записываются"},
        {unrepeated, ""},
    };
    for (const auto& c : cases) {
        writeBytes(path, c.text);
        vesk::test::UiLogCapture log;
        TQnIniFile ini(path);
        EXPECT_EQ(log.lines, *c.said ? QStringList{u(c.said)} : QStringList()) << c.text.toStdString();
    }
    // The user's own file keeps every line anyway: nothing to tell.
    writeBytes(path, cases[0].text);
    vesk::test::UiLogCapture log;
    TQnIniFile user(path, TIniKind::User);
    EXPECT_TRUE(log.lines.isEmpty());
}

// A user's own file may come from an editor that starts it with a byte-order
// mark and holds comments and lines before the first section: its sections
// read as without the mark, and a write keeps every line the readers do not
// take where it stood. A part file is read as the format says.
TEST(IniFile, AUsersFileKeepsWhatItsReadersDoNotTake)
{
    QTemporaryDir dir;
    const QByteArray marked("\xEF\xBB\xBF[ARCHIVE]\r\nUNPACK_LIMIT_MB=1\r\n; limit\r\n\r\n[MAIN]\r\nCOUNT_FILE=0\r\n");
    const QByteArray leading("orphan=1\r\n; \xEC\xEE\xE8\r\n[MAIN]\r\nCOUNT_FILE=0\r\n");
    const struct
    {
        const char* name;
        QByteArray text;
        TIniKind kind;
        QStringList sections;
        QByteArray written;
    } cases[] = {
        {"user, mark", marked, TIniKind::User, {u("ARCHIVE"), u("MAIN")},
         "[ARCHIVE]\r\nUNPACK_LIMIT_MB=1\r\n; limit\r\n\r\n[MAIN]\r\nCOUNT_FILE=1\r\n\r\n"},
        {"part, mark", marked, TIniKind::Part, {u("MAIN")}, "[MAIN]\r\nCOUNT_FILE=1\r\n\r\n"},
        {"user, leading lines", leading, TIniKind::User, {u("MAIN")},
         "orphan=1\r\n; \xEC\xEE\xE8\r\n[MAIN]\r\nCOUNT_FILE=1\r\n\r\n"},
        {"part, leading lines", leading, TIniKind::Part, {u("MAIN")}, "[MAIN]\r\nCOUNT_FILE=1\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u("veskviewer.ini"));
        writeBytes(path, c.text);
        {
            TQnIniFile ini(path, c.kind);
            EXPECT_EQ(ini.ReadSections(), c.sections);
            EXPECT_EQ(ini.ReadInteger(u("archive"), u("UNPACK_LIMIT_MB"), -1), c.sections.size() == 2 ? 1 : -1);
            EXPECT_EQ(ini.ReadSection(u("MAIN")), QStringList{u("COUNT_FILE")});
            ini.WriteInteger(u("MAIN"), u("COUNT_FILE"), 1);
        }
        EXPECT_EQ(readBytes(path), c.written);
    }
}

// A part of very many tiny sections (Latin and Cyrillic names, a key
// without "=", one section of many lines) reads back whole, finds every
// section and key ignoring letter case, and writes back byte for byte; a
// change to one section leaves every other line as it stood.
TEST(IniFile, ManyTinySectionsReadBackAndWriteBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("sources.ini"));
    constexpr int kSections = 3000;
    QByteArray text;
    QStringList names;
    for (int i = 0; i < kSections; ++i) {
        const QString name = (i % 2 ? u("Источник_") : u("Source_")) + QString::number(i);
        names << name;
        text += '[' + toCp1251(name) + "]\r\nKey=" + QByteArray::number(i) + "\r\n";
        if (i % 7 == 0)
            text += toCp1251(u("Флаг")) + "\r\n";
        for (int k = 0; i == 100 && k < 20; ++k)
            text += "Line_" + QByteArray::number(k) + "=" + QByteArray::number(k * 3) + "\r\n";
        text += "\r\n";
    }
    writeBytes(path, text);
    TQnIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), names);
    for (int i = 0; i < kSections; ++i) {
        SCOPED_TRACE(i);
        const QString upper = ansiUpperCase(names[i]);
        ASSERT_EQ(ini.ReadString(upper, u("KEY"), QString()), QString::number(i));
        ASSERT_EQ(ini.ValueExists(ansiLowerCase(names[i]), u("флаг")), i % 7 == 0);
    }
    EXPECT_EQ(ini.ReadInteger(u("source_100"), u("line_19"), -1), 57);
    EXPECT_FALSE(ini.SectionExists(u("Source_") + QString::number(kSections)));
    EXPECT_EQ(ini.LineCount(), kSections * 2 + (kSections + 6) / 7 + 20);
    ini.setModified(true);
    ini.UpdateFile();
    EXPECT_EQ(readBytes(path), text);
    ini.WriteString(u("ИСТОЧНИК_2989"), u("key"), u("новое"));
    ini.UpdateFile();
    text.replace(toCp1251(u("[Источник_2989]\r\nKey=2989")), toCp1251(u("[Источник_2989]\r\nKey=новое")));
    EXPECT_EQ(readBytes(path), text);
}

// Erasing many sections at once leaves what erasing them one by one leaves:
// names matched ignoring letter case, unknown names ignored, the rest in order.
TEST(IniFile, EraseSectionsAsOneByOne)
{
    QTemporaryDir dir;
    const QByteArray text("[A]\r\nk=1\r\n[b]\r\nk=2\r\n[C]\r\nk=3\r\n[d]\r\nk=4\r\n[E]\r\nk=5\r\n");
    const QStringList names{u("B"), u("нет"), u("e"), u("A"), u("b")};
    const QString each = dir.filePath(u("each.ini"));
    const QString all = dir.filePath(u("all.ini"));
    writeBytes(each, text);
    writeBytes(all, text);
    TQnIniFile one(each);
    for (const QString& name : names)
        one.EraseSection(name);
    one.UpdateFile();
    TQnIniFile many(all);
    many.EraseSections(names);
    EXPECT_TRUE(many.modified());
    EXPECT_EQ(many.ReadSections(), (QStringList{u("C"), u("d")}));
    EXPECT_EQ(many.ReadString(u("D"), u("k"), QString()), u("4"));
    EXPECT_EQ(many.LineCount(), one.LineCount());
    many.UpdateFile();
    EXPECT_EQ(readBytes(all), readBytes(each));
}

// The file is read in blocks of a mebibyte: lines cut by a block's end, a
// CR LF split between two blocks, a line longer than a block and a last line
// without a line end read as in one piece.
TEST(IniFile, LinesAcrossReadBlocks)
{
    constexpr int kBlock = 1 << 20;
    QByteArray text = "[S]\r\npad=";
    text += QByteArray(kBlock - 1 - text.size(), 'x');
    text += "\r\nkey1=\xcf\xf0\xe8\xe2\xe5\xf2\n";   // "Привет"
    const qsizetype longAt = text.size();
    text += "long=" + QByteArray(kBlock + kBlock / 2, 'y') + "\r";
    text += "[T]\nlast=\xcf\xf0";
    ASSERT_EQ(text.indexOf("\r\nkey1"), kBlock - 1);
    ASSERT_LT(longAt, 2 * kBlock);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("blocks.ini"));
    writeBytes(path, text);
    TQnIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{u("S"), u("T")}));
    EXPECT_EQ(ini.ReadSection(u("S")), (QStringList{u("pad"), u("key1"), u("long")}));
    EXPECT_EQ(ini.ReadString(u("S"), u("pad"), QString()), QString(kBlock - 10, u'x'));
    EXPECT_EQ(ini.ReadString(u("S"), u("key1"), QString()), u("Привет"));
    EXPECT_EQ(ini.ReadString(u("S"), u("long"), QString()), QString(kBlock + kBlock / 2, u'y'));
    EXPECT_EQ(ini.ReadString(u("T"), u("last"), QString()), u("Пр"));
    EXPECT_EQ(ini.LineCount(), 6);
}

TEST(IniFile, LifecycleAndFailures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("new.ini"));
    { TQnIniFile ini(path); }
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(readBytes(path), QByteArray());
    {
        TQnIniFile ini(path);
        ini.WriteString(u("S"), u("K"), u("V"));
    }
    EXPECT_EQ(readBytes(path), QByteArray("[S]\r\nK=V\r\n\r\n"));
    {
        // A file deleted while open is not written again.
        TQnIniFile ini(path);
        ini.WriteString(u("S"), u("K"), u("W"));
        QFile::remove(path);
    }
    EXPECT_FALSE(QFile::exists(path));

    // A file that cannot be written: UpdateFile reports it, the destructor stays quiet.
    const QString bad = dir.filePath(u("no/such/dir/x.ini"));
    TQnIniFile ini(bad);
    ini.WriteString(u("S"), u("K"), u("V"));
    EXPECT_THROW(ini.UpdateFile(), EIniFileError);
    TQnIniFile memory{QString()};
    memory.WriteString(u("S"), u("K"), u("V"));
    EXPECT_NO_THROW(memory.UpdateFile());
}

TEST(IniFile, CopyTo)
{
    TQnIniFile source{QString()};
    source.WriteString(u("A"), u("k"), u("a b'c"));
    source.WriteString(u("B"), u("k"), u("2"));
    source.setModified(false);
    TQnIniFile target{QString()};
    target.WriteString(u("Z"), u("old"), u("1"));
    target.WriteString(u("b"), u("stale"), u("1"));
    target.setEncode(false);
    source.CopyTo(target);
    EXPECT_TRUE(target.encode());
    EXPECT_TRUE(target.modified());
    EXPECT_EQ(target.ReadSections(), (QStringList{u("A"), u("B")}));
    EXPECT_EQ(target.ReadSectionValues(u("A")), QStringList{u("k=a<SPACE_0032>b<QUOTE_0027>c")});
    EXPECT_EQ(target.ReadSection(u("B")), QStringList{u("k")});
}

TEST(IniFile, PlainListRoutines)
{
    QStringList list{u("Hex=0x1F"), u("Num=12"), u("Bad=abc"), u("Text=a<SPACE_0032>b")};
    struct Case { const char* name; int expected; };
    const Case cases[] = {{"hex", 31}, {"NUM", 12}, {"Bad", -1}, {"Missing", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(TQnIniFile::ReadListInteger(&list, u(c.name), -1), c.expected) << c.name;
    EXPECT_EQ(TQnIniFile::ReadListString(&list, u("text"), QString(), true), u("a b"));
    EXPECT_EQ(TQnIniFile::ReadListString(&list, u("text"), QString(), false), u("a<SPACE_0032>b"));
    EXPECT_EQ(TQnIniFile::ReadListString(nullptr, u("text"), u("d"), true), u("d"));
    EXPECT_EQ(TQnIniFile::ReadListInteger(nullptr, u("Num"), 7), 7);
    TQnIniFile::WriteListBool(list, u("flag"), true);
    EXPECT_TRUE(TQnIniFile::ReadListBool(&list, u("FLAG"), false));
    TQnIniFile::WriteListBool(list, u("Flag"), false);
    EXPECT_FALSE(TQnIniFile::ReadListBool(&list, u("flag"), true));
    EXPECT_EQ(list.size(), 5);
    TQnIniFile::WriteListString(list, u("num"), u("x y"));
    EXPECT_EQ(list[1], u("num=x y"));
    EXPECT_TRUE(TQnIniFile::ReadListBool(&list, u("Missing"), true));
}
