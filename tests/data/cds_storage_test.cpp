/*
 * Tests for TQnCDSStorage, which writes a TQnCDSDatabase into a folder named after it under a data
 * path and reads such a folder back. A storage is set up with SetDataPath and SetDatabase and then
 * runs Save or Load. XML writes database.xml and one XML file per table, plus _part_N files when
 * the packet size splits the records; TXT writes a field-list XML and a text file per table. The
 * tests compare output with golden fixture bytes and round-trip every kind of value. They check
 * that failed loads add no tables, failed saves keep the old folder, and interrupted saves are
 * recovered from the ~name.old and ~name.new working folders.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "data/cds_storage.h"
#include "data/cds_session.h"
#include "platform/dataset/field_type.h"
#include "platform/text/cp1251.h"
#include "platform/text/date_time.h"
#include "support/test_support.h"

using vesk::test::fixturePath;
using vesk::test::readBytes;
using vesk::test::writeBytes;

namespace {

// The table of the golden files: three records, one with nulls and markup.
void fillGoods(TMemTable* t)
{
    // The four field types and the three records match the golden files byte for byte, so changing
    // any of them changes the expected output.
    t->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    t->fieldDefs().add(QStringLiteral("NAME"), TFieldType::ftString, 20);
    t->fieldDefs().add(QStringLiteral("PRICE"), TFieldType::ftFloat);
    t->fieldDefs().add(QStringLiteral("D"), TFieldType::ftDate);
    t->createDataSet();
    t->appendRecord({1, QStringLiteral("Болт"), 1.5, EncodeDate(2020, 2, 1)});
    // The second record holds nulls and the XML markup characters & " < >, so the escaping of
    // attributes is part of the golden bytes.
    t->appendRecord({2, QStringLiteral("A&B \"q\" <>"), QVariant(), QVariant()});
    t->appendRecord({3, QStringLiteral("x"), 2.0, EncodeDate(2021, 3, 15)});
    // A packet of 2 over three records gives one part file, Товары_part_1.xml, and no second one,
    // as XmlFilesAreByteExact checks.
    t->setPacketRecords(2);
}

// Renders each record as its field texts joined by '|', with null shown as "<null>", for example
// "a|m|0|0|01.02.2020|False|xy|v". It walks from first to eof and leaves the cursor at eof.
QStringList tableRows(TMemTable* t)
{
    QStringList rows;
    t->first();
    while (!t->eof()) {
        QStringList values;
        for (TField* f : t->fields())
            values << (f->isNull() ? QStringLiteral("<null>") : f->asString());
        rows << values.join(QLatin1Char('|'));
        t->next();
    }
    return rows;
}

class CDSStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a new session and an empty data folder, so database names such as "Склад"
        // never clash across tests.
        ASSERT_TRUE(dir.isValid());
        dataPath = dir.path() + QStringLiteral("/data");
        QDir().mkpath(dataPath);
        session = std::make_unique<TQnCDSSession>();
    }

    TQnCDSDatabase* makeGoods(TQnCashFileFormat format, bool enabled = true)
    {
        // The database name is also the folder name Save writes under dataPath, which is why
        // file() looks in "/Склад/".
        TQnCDSDatabase* db = session->AddDatabase(QStringLiteral("Склад"));
        db->SetFileFormat(format);
        db->SetEnabled(enabled);
        fillGoods(db->AddTable(QStringLiteral("Товары")));
        return db;
    }

    void save(TQnCDSDatabase* db)
    {
        // A new storage for each call keeps callbacks and state from leaking between saves.
        TQnCDSStorage storage;
        storage.SetDataPath(dataPath);
        storage.SetDatabase(db);
        storage.Save();
    }

    TQnCDSDatabase* loadInto(const QString& name)
    {
        // The database must exist in the session before Load fills it; Load reads dataPath/name
        // and throws EQnError on failure.
        TQnCDSDatabase* db = session->AddDatabase(name);
        TQnCDSStorage storage;
        storage.SetDataPath(dataPath);
        storage.SetDatabase(db);
        storage.Load();
        return db;
    }

    QString file(const QString& name) const { return dataPath + QStringLiteral("/Склад/") + name; }

    QTemporaryDir dir;
    QString dataPath;
    std::unique_ptr<TQnCDSSession> session;
};

} // namespace

TEST_F(CDSStorageTest, XmlFilesAreByteExact)
{
    save(makeGoods(cffXML));
    // The golden files fix every byte, encoding and line ends included, for the database file, the
    // main table file and its single part file.
    EXPECT_EQ(readBytes(file(QStringLiteral("database.xml"))), readBytes(fixturePath("data/golden/database.xml")));
    EXPECT_EQ(readBytes(file(QStringLiteral("Товары.xml"))), readBytes(fixturePath("data/golden/table.xml")));
    EXPECT_EQ(readBytes(file(QStringLiteral("Товары_part_1.xml"))),
              readBytes(fixturePath("data/golden/table_next_block.xml")));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("Товары_part_2.xml"))));
}

TEST_F(CDSStorageTest, TextFilesAreByteExact)
{
    save(makeGoods(cffTXT));
    // In text format the table still gets an XML file, here the golden table_txt.xml, beside the
    // .txt of records.
    EXPECT_EQ(readBytes(file(QStringLiteral("Товары.xml"))), readBytes(fixturePath("data/golden/table_txt.xml")));
    EXPECT_EQ(readBytes(file(QStringLiteral("Товары.txt"))), readBytes(fixturePath("data/golden/table.txt")));
}

// Round trips over format x enabled x packet size.
TEST_F(CDSStorageTest, RoundTrips)
{
    // expectedRows is the row count after reloading, and parts is the number of _part_ files the
    // save leaves.
    struct Case { TQnCashFileFormat format; bool enabled; int packet; int expectedRows; int parts; };
    // Packets of -1 and 0 both mean no split. A disabled XML database comes back with no rows,
    // while a disabled text database keeps all three; text files never split.
    const Case cases[] = {
        {cffXML, true, -1, 3, 0}, {cffXML, true, 2, 3, 1}, {cffXML, true, 0, 3, 0},
        {cffXML, false, 2, 0, 0}, {cffTXT, true, -1, 3, 0}, {cffTXT, true, 2, 3, 0},
        {cffTXT, false, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " enabled " << c.enabled << " packet " << c.packet);
        // Each case clears the session and the folder, so the part count comes only from this
        // case's save.
        session->Clear();
        QDir(dataPath).removeRecursively();
        QDir().mkpath(dataPath);
        TQnCDSDatabase* db = makeGoods(c.format, c.enabled);
        db->GetTable(0)->setPacketRecords(c.packet);
        // The rows are taken before the save so they can be compared after the reload.
        const QStringList before = tableRows(db->GetTable(0));
        save(db);
        EXPECT_EQ(QDir(dataPath + QStringLiteral("/Склад")).entryList({QStringLiteral("*_part_*")}, QDir::Files).size(),
                  c.parts);
        session->Clear();
        TQnCDSDatabase* loaded = loadInto(QStringLiteral("Склад"));
        EXPECT_EQ(loaded->FileFormat(), c.format);
        // Format and the enabled flag come back from database.xml, not from the new database
        // loadInto created.
        EXPECT_EQ(loaded->Enabled(), c.enabled);
        ASSERT_EQ(loaded->GetTableCount(), 1);
        TMemTable* t = loaded->GetTable(0);
        ASSERT_TRUE(t->active());
        EXPECT_EQ(t->fieldNames(), (QStringList{"ID", "NAME", "PRICE", "D"}));
        EXPECT_EQ(t->recordCount(), c.expectedRows);
        if (c.expectedRows == 3) {
            EXPECT_EQ(tableRows(t), before);
        }
    }
}

// Values the plain stored form would lose come back whole.
TEST_F(CDSStorageTest, AwkwardValuesSurvive)
{
    for (TQnCashFileFormat format : {cffXML, cffTXT}) {
        SCOPED_TRACE(format);
        session->Clear();
        TQnCDSDatabase* db = session->AddDatabase(QStringLiteral("db"));
        db->SetFileFormat(format);
        TMemTable* t = db->AddTable(QStringLiteral("t"));
        t->fieldDefs().add(QStringLiteral("my field"), TFieldType::ftString, 50);
        t->fieldDefs().add(QStringLiteral("MEMO"), TFieldType::ftMemo);
        t->fieldDefs().add(QStringLiteral("BLOB"), TFieldType::ftBlob);
        t->fieldDefs().add(QStringLiteral("B"), TFieldType::ftBoolean);
        t->fieldDefs().add(QStringLiteral("DT"), TFieldType::ftDateTime);
        t->createDataSet();
        // Text files are code page 1251 through and through; XML keeps other characters as references.
        const QString text = QStringLiteral("a\r\nb\\n <&>'\"\ttab")
                             + (format == cffXML ? QStringLiteral(" \u4E2D \U0001F600") : QString());
        // The blob holds a NUL, a high byte, a CRLF and '<', each needing encoding in either
        // format; the length 6 keeps the NUL.
        const QByteArray blob("\x00\x01\xFF\r\n<", 6);
        // A leap day with a time part checks that both date and time survive as one double.
        const TDateTime dt = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 7, 0);
        t->appendRecord({text, QStringLiteral("line1\r\nline2"), blob, true, dt});
        // The literal text "#NULL" is the stored marker for null, so in XML it reads back as null.
        t->appendRecord({QStringLiteral("#NULL"), QVariant(), QVariant(), false, EncodeDate(2000, 1, 1)});
        save(db);
        session->Clear();
        TMemTable* back = loadInto(QStringLiteral("db"))->GetTable(0);
        back->first();
        EXPECT_EQ(back->fieldByName(QStringLiteral("my field"))->asString(), text);
        if (format == cffXML) {
            EXPECT_EQ(back->fieldByName(QStringLiteral("MEMO"))->asString(), QStringLiteral("line1\r\nline2"));
            EXPECT_EQ(back->fieldByName(QStringLiteral("BLOB"))->asBytes(), blob);
        } else {
            // Memos and blobs are not part of the text file.
            EXPECT_TRUE(back->fieldByName(QStringLiteral("MEMO"))->isNull());
        }
        // The boolean is read in both formats, since it is part of the text file.
        EXPECT_TRUE(back->fieldByName(QStringLiteral("B"))->asBoolean());
        EXPECT_DOUBLE_EQ(back->fieldByName(QStringLiteral("DT"))->asDateTime(), dt);
        back->next();
        if (format == cffXML) {  // the literal "#NULL" reads back as null
            EXPECT_TRUE(back->fieldByName(QStringLiteral("my field"))->isNull());
        }
        EXPECT_FALSE(back->fieldByName(QStringLiteral("B"))->asBoolean());
    }
}

TEST_F(CDSStorageTest, LoadFailuresLeaveNothingHalfLoaded)
{
    const QByteArray goodTable = readBytes(fixturePath("data/golden/table.xml"));
    struct Case { const char* what; QByteArray database; QByteArray table; bool partFile; QString message; };
    const QByteArray db = readBytes(fixturePath("data/golden/database.xml"));
    QByteArray noName = goodTable;
    // The table element loses its name attribute, which gives the "table without name" case.
    noName.replace(toCp1251(QStringLiteral("<table name=\"Товары\">")), "<table>");
    QByteArray broken = goodTable;
    // A misspelt closing tag makes the table file malformed XML.
    broken.replace("</data>", "</dta>");
    // A second field list among the records would rebuild the table under them.
    QByteArray secondFields = goodTable;
    secondFields.replace("</data>", "<fields><field name=\"X\" type=\"ftInteger\"/></fields>"
                                    "<record ID=\"9\"/></data>");
    // Each case names the fault, the two files to write, whether a valid part file is present, and
    // the text the error must contain.
    const Case cases[] = {
        {"missing part file", db, goodTable, false, QStringLiteral("Не могу открыть файл")},
        {"malformed xml", db, broken, true, QStringLiteral("Ошибка чтения XML")},
        {"table without name", db, noName, true, QStringLiteral("Не задано имя таблицы")},
        {"second field list", db, secondFields, true, QStringLiteral("строка 12: второй список полей")},
        {"hostile table name", QByteArray(db).replace(toCp1251(QStringLiteral("Товары")), "../x"), goodTable, true,
         QStringLiteral("Недопустимое имя \"../x\"")},
        {"database.xml without type", QByteArray(db).replace(" type=\"XML\"", ""), goodTable, true,
         QStringLiteral("повреждён или имеет неверный формат")},
        // More records than the file's bytes can hold, all in it or a packet of them.
        {"a count past the file's size",
         QByteArray(db), QByteArray(goodTable).replace("record_count=\"3\" file_name=\"\" packet_size=\"2\"",
                                                       "record_count=\"2000000000\" file_name=\"\" packet_size=\"-1\""),
         true, QStringLiteral("Товары.xml повреждён или имеет неверный формат")},
        {"a packet past the file's size",
         QByteArray(db), QByteArray(goodTable).replace("record_count=\"3\" file_name=\"\" packet_size=\"2\"",
                                                       "record_count=\"3000\" file_name=\"\" packet_size=\"1000\""),
         true, QStringLiteral("Товары.xml повреждён или имеет неверный формат")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->Clear();
        QDir(dataPath).removeRecursively();
        // The database folder is recreated only through these writes, after the removal above.
        writeBytes(file(QStringLiteral("database.xml")), c.database);
        writeBytes(file(QStringLiteral("Товары.xml")), c.table);
        if (c.partFile)
            writeBytes(file(QStringLiteral("Товары_part_1.xml")), readBytes(fixturePath("data/golden/table_next_block.xml")));
        // The target is a new empty database each time, so a table count of 0 afterwards shows
        // that nothing of the failed load was kept.
        TQnCDSDatabase* target = session->AddDatabase(QStringLiteral("Склад"));
        TQnCDSStorage storage;
        storage.SetDataPath(dataPath);
        storage.SetDatabase(target);
        try {
            storage.Load();
            ADD_FAILURE() << "loaded";
        } catch (const EQnError& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.what();
        }
        EXPECT_EQ(target->GetTableCount(), 0);
    }
}

TEST_F(CDSStorageTest, MissingFolderAndDatabaseFile)
{
    TQnCDSStorage storage;
    storage.SetDataPath(dataPath);
    // Load without a database set throws.
    EXPECT_THROW(storage.Load(), EQnError);   // no database
    TQnCDSDatabase* db = session->AddDatabase(QStringLiteral("empty"));
    storage.SetDatabase(db);
    try {
        storage.Load();
        ADD_FAILURE();
    } catch (const EQnError& e) {
        // A database whose folder does not exist fails with its name in the message.
        EXPECT_EQ(e.message(), QStringLiteral("Не могу загрузить базу данных empty"));
    }
    // A plain file where the database folder should be.
    writeBytes(dataPath + QStringLiteral("/plain"), "x");
    storage.SetDatabase(session->AddDatabase(QStringLiteral("plain")));
    try {
        storage.Load();
        ADD_FAILURE();
    } catch (const EQnError& e) {
        // A file that stands where the folder should be gets its own message, with the full path.
        EXPECT_EQ(e.message(), QStringLiteral("Не могу найти директорию \"%1/plain\"").arg(dataPath));
    }
}

TEST_F(CDSStorageTest, FailedSaveKeepsThePreviousFolder)
{
    TQnCDSDatabase* db = makeGoods(cffXML);
    save(db);
    // The XML save just made is the "previous folder" the failed save must keep.
    const QByteArray before = readBytes(file(QStringLiteral("Товары.xml")));
    bool cancelAsked = false;
    db->SetFileFormat(cffTXT);
    TQnCDSStorage storage;
    storage.SetDataPath(dataPath);
    storage.SetDatabase(db);
    // The handler asks to cancel, so the save stops at the first table.
    storage.SetOnSaveCancel([&](bool& cancel) { cancelAsked = cancel = true; });
    try {
        storage.Save();
        ADD_FAILURE();
    } catch (const EQnParseCancel& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Сохранение таблицы Товары отменено"));
    }
    EXPECT_TRUE(cancelAsked);
    EXPECT_EQ(readBytes(file(QStringLiteral("Товары.xml"))), before);
    // After the cancel the data folder holds only "Склад"; no working folder of the failed save is
    // left next to it.
    EXPECT_EQ(QDir(dataPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Склад")});
}

TEST_F(CDSStorageTest, DatabaseFileNameGoesThroughTheDuplicateTest)
{
    save(makeGoods(cffXML));
    // A second folder whose database.xml claims the name of the first.
    QDir().mkpath(dataPath + QStringLiteral("/copy"));
    // The copied database.xml still names the database "Склад", which the session already holds.
    QFile::copy(file(QStringLiteral("database.xml")), dataPath + QStringLiteral("/copy/database.xml"));
    TQnCDSDatabase* copy = session->AddDatabase(QStringLiteral("copy"));
    TQnCDSStorage storage;
    storage.SetDataPath(dataPath);
    storage.SetDatabase(copy);
    try {
        storage.Load();
        ADD_FAILURE();
    } catch (const EQnError& e) {
        // Load renames the database from database.xml, so that name goes through the same
        // duplicate test as AddDatabase and is refused.
        EXPECT_EQ(e.message(), QStringLiteral("Таблица с именем Склад уже существует"));
    }
    // The refused load leaves the database under its own name "copy".
    EXPECT_EQ(copy->DatabaseName(), QStringLiteral("copy"));
}

TEST_F(CDSStorageTest, TextReaderStopsWithoutLineFields)
{
    TQnCDSDatabase* db = session->AddDatabase(QStringLiteral("m"));
    db->SetFileFormat(cffTXT);
    TMemTable* t = db->AddTable(QStringLiteral("memo"));
    // A table of only a memo has no fields in the text file, since memos are not part of it.
    t->fieldDefs().add(QStringLiteral("M"), TFieldType::ftMemo);
    t->createDataSet();
    save(db);
    // Stray lines are written where the records would be; with no line fields the reader makes no
    // records from them.
    writeBytes(dataPath + QStringLiteral("/m/memo.txt"), "stray\r\nlines\r\n");
    session->Clear();
    EXPECT_EQ(loadInto(QStringLiteral("m"))->GetTable(0)->recordCount(), 0);
}

TEST_F(CDSStorageTest, ProgressCountsAcrossParts)
{
    TQnCDSDatabase* db = makeGoods(cffXML);
    std::vector<int> saved;
    TQnCDSStorage storage;
    storage.SetDataPath(dataPath);
    storage.SetDatabase(db);
    // max is the table's total of 3 records, the same for the main file and its part, so progress
    // counts across both.
    storage.SetOnProgress([&](QObject*, int current, int max, const QString& message) {
        saved.push_back(current);
        EXPECT_EQ(max, 3);
        EXPECT_EQ(message, QStringLiteral("Сохранение таблицы Товары"));
    });
    storage.Save();
    // Paced: not every record is reported, but the count rises and ends at the whole.
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(std::is_sorted(saved.begin(), saved.end()));
    EXPECT_EQ(saved.back(), 3);
}

// Every file of a database comes from the folder Load was pointed at, even
// when database.xml inside gives the database another name.
TEST_F(CDSStorageTest, LoadReadsFromTheFolderItWasPointedAt)
{
    // The cases cover a single XML file, XML split into parts with a packet of 1, and text format.
    struct Case { TQnCashFileFormat format; int packet; };
    const Case cases[] = {{cffXML, -1}, {cffXML, 1}, {cffTXT, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " packet " << c.packet);
        session->Clear();
        QDir(dataPath).removeRecursively();
        QDir().mkpath(dataPath);
        TQnCDSDatabase* db = makeGoods(c.format);
        db->GetTable(0)->setPacketRecords(c.packet);
        const QStringList before = tableRows(db->GetTable(0));
        save(db);
        // The saved folder is renamed to "B", and its database.xml still names the database
        // "Склад".
        ASSERT_TRUE(QDir(dataPath).rename(QStringLiteral("Склад"), QStringLiteral("B")));
        session->Clear();
        TQnCDSDatabase* loaded = nullptr;
        try {
            // Loading "B" must read the table and every part file from B, although database.xml
            // names another database.
            loaded = loadInto(QStringLiteral("B"));
        } catch (const EQnError& e) {
            FAIL() << e.what();
        }
        ASSERT_EQ(loaded->GetTableCount(), 1);
        EXPECT_EQ(tableRows(loaded->GetTable(0)), before);
        EXPECT_EQ(loaded->DatabaseName(), QStringLiteral("Склад"));   // the name database.xml gives
        // Load does not recreate or move a folder under the name database.xml gives.
        EXPECT_FALSE(QFileInfo::exists(dataPath + QStringLiteral("/Склад")));
    }
}

// Text that the plain stored forms cannot carry (characters outside code
// page 1251 in text files, control characters in XML) is stored escaped
// under the data element's marker and comes back unchanged.
TEST_F(CDSStorageTest, NoValueChangesOnTheWayToDisk)
{
    // Each value lacks a plain stored form in at least one format: characters outside code page
    // 1251 for text, control characters, NUL and non-characters for XML, and text that already
    // looks escaped.
    const QString values[] = {
        QStringLiteral("a\u4E2Db \u20AC"),                       // CJK and the euro sign (in 1251)
        QStringLiteral("emoji \U0001F600 end"),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogate"),
        QStringLiteral("ctl \x01\x02\x1F bell\a"),
        QStringLiteral("nul[") + QChar(0) + QStringLiteral("]"),
        QStringLiteral("\uFFFE\uFFFF"),
        QStringLiteral("looks escaped: \\u0041 \\n \\\\ \\"),
        QStringLiteral("line\r\nbreak\ttab"),
    };
    for (TQnCashFileFormat format : {cffXML, cffTXT}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        session->Clear();
        QDir(dataPath).removeRecursively();
        QDir().mkpath(dataPath);
        TQnCDSDatabase* db = session->AddDatabase(QStringLiteral("db"));
        db->SetFileFormat(format);
        TMemTable* t = db->AddTable(QStringLiteral("t"));
        t->fieldDefs().add(QStringLiteral("N"), TFieldType::ftInteger);
        t->fieldDefs().add(QStringLiteral("S"), TFieldType::ftString, 100);
        t->fieldDefs().add(QStringLiteral("M"), TFieldType::ftMemo);
        t->createDataSet();
        int n = 0;
        for (const QString& v : values)
            t->appendRecord({++n, v, v});
        // Eight records in packets of 3 give part files, so the escape marker is tested where the
        // main file is not read.
        t->setPacketRecords(3);   // the marker must reach the part files too
        save(db);
        session->Clear();
        TMemTable* back = loadInto(QStringLiteral("db"))->GetTable(0);
        ASSERT_EQ(back->recordCount(), n);
        back->first();
        for (const QString& v : values) {
            SCOPED_TRACE(back->fieldByName(QStringLiteral("N"))->asInteger());
            EXPECT_EQ(back->fieldByName(QStringLiteral("S"))->asString(), v);
            // In text format only S is compared; the memo is left unchecked.
            if (format == cffXML) {  // memos are not part of text files
                EXPECT_EQ(back->fieldByName(QStringLiteral("M"))->asString(), v);
            }
            back->next();
        }
    }
    // XML marks every file whose texts are escaped.
    for (const QString& name : {QStringLiteral("t.xml"), QStringLiteral("t_part_1.xml"), QStringLiteral("t_part_2.xml")}) {
        SCOPED_TRACE(name.toStdString());
        session->Clear();
        QDir(dataPath).removeRecursively();
        QDir().mkpath(dataPath);
        TQnCDSDatabase* db = session->AddDatabase(QStringLiteral("db"));
        TMemTable* t = db->AddTable(QStringLiteral("t"));
        t->fieldDefs().add(QStringLiteral("S"), TFieldType::ftString, 20);
        t->createDataSet();
        t->appendRecord({QStringLiteral("plain")});
        t->appendRecord({QStringLiteral("plain")});
        t->appendRecord({QStringLiteral("x\x01y")});
        t->setPacketRecords(1);
        save(db);
        const QByteArray bytes = readBytes(dataPath + QStringLiteral("/db/") + name);
        // Every file of the table carries the marker, even t.xml and t_part_1.xml, whose texts are
        // plain.
        EXPECT_TRUE(bytes.contains("line_breaks=\"escaped\"")) << bytes.constData();
        if (name == QStringLiteral("t_part_2.xml")) {
            EXPECT_TRUE(bytes.contains("S=\"x\\u0001y\"")) << bytes.constData();
        }
    }
}

// A table read with its fields left out of most records (1,000 records of
// 100 fields: two of its own, 98 added) is written back as it was read: a
// field left out stays out, a null text and a value stay in, and every value
// comes back the same.
TEST_F(CDSStorageTest, EmptyFieldsCostNoMoreWrittenThanRead)
{
    // The nine added types cycle by index modulo 9, so every kind of field is among the 98 added
    // ones.
    const TFieldType added[] = {TFieldType::ftString, TFieldType::ftInteger, TFieldType::ftFloat,
                                TFieldType::ftDate,   TFieldType::ftBoolean, TFieldType::ftMemo,
                                TFieldType::ftCurrency, TFieldType::ftDateTime, TFieldType::ftBlob};
    QByteArray fields;
    for (int i = 0; i < 100; ++i) {
        // For example, i = 2 gives added[2], ftFloat; i = 10 gives ftInteger; i = 14 gives ftMemo;
        // i = 17 gives ftBlob; i = 18 gives ftString.
        const TFieldType type = i == 0 ? TFieldType::ftInteger : i == 1 ? TFieldType::ftString : added[i % 9];
        const QByteArray name = i == 0 ? "ID" : i == 1 ? "NAME" : "A" + QByteArray::number(i);
        fields += "<field name=\"" + name + "\" caption=\"" + name + "\" type=\"" + FieldTypeToName(type).toLatin1()
                + "\" size=\"" + (type == TFieldType::ftString ? "20" : "0") + "\" precision=\"0\" index=\""
                + QByteArray::number(i)
                + "\" visible=\"-1\" readonly=\"0\" required=\"0\" link=\"0\" unnamed=\"0\" fixed=\"0\"  />\r\n";
    }
    QByteArray records;
    // Every tenth record holds a key, a null name, A2 = "1,5" (a float with a comma decimal), A10
    // = 7 and A18 = "x". The one after it holds a null memo and a null blob, and the other eight
    // hold no fields.
    for (int r = 0; r < 1000; ++r) {
        if (r % 10 == 0)   // a key, a null name, numbers, a text
            records += "<record ID=\"" + QByteArray::number(r) + "\" NAME=\"#NULL\" A2=\"1,5\" A10=\"7\" A18=\"x\"  />\r\n";
        else if (r % 10 == 1)   // a null memo and a null blob
            records += "<record A14=\"#NULL\" A17=\"#NULL\"  />\r\n";
        else
            records += "<record  />\r\n";
    }
    // This is the exact byte layout the writer produces, spacing before "/>" and CRLF ends
    // included, so an unchanged save reproduces it.
    const QByteArray read = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" ?>\r\n<table name=\"T\">\r\n<fields>\r\n"
                            + fields + "</fields>\r\n<data record_count=\"1000\" file_name=\"\" packet_size=\"-1\" "
                            "blob_encoding=\"base64\" >\r\n" + records + "</data>\r\n</table>\r\n";
    writeBytes(dataPath + QStringLiteral("/db/database.xml"),
               "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n<database name=\"db\" type=\"XML\" "
               "enabled=\"True\"><table name=\"T\"/></database>\r\n");
    writeBytes(dataPath + QStringLiteral("/db/T.xml"), read);
    TQnCDSDatabase* db = loadInto(QStringLiteral("db"));
    ASSERT_EQ(db->GetTable(0)->recordCount(), 1000);
    const QStringList before = tableRows(db->GetTable(0));
    save(db);
    const QByteArray written = readBytes(dataPath + QStringLiteral("/db/T.xml"));
    // The sizes are compared first, which reports a growth in bytes plainly before the full
    // comparison.
    EXPECT_EQ(written.size(), read.size());
    EXPECT_EQ(written, read);
    session->Clear();
    EXPECT_EQ(tableRows(loadInto(QStringLiteral("db"))->GetTable(0)), before);
}

// Null and empty values of every kind come back as they were after a save
// and a reopen (a null text stays null, an empty one empty; a null variant
// stays null), and a file of the older form, every field written, reads the
// same: an attribute left out gives what an empty one gives.
TEST_F(CDSStorageTest, NullAndEmptyValuesComeBackAsWritten)
{
    TQnCDSDatabase* db = session->AddDatabase(QStringLiteral("db"));
    TMemTable* t = db->AddTable(QStringLiteral("T"));
    const struct { const char* name; TFieldType type; int size; } fields[] = {
        {"S", TFieldType::ftString, 10}, {"M", TFieldType::ftMemo, 0},    {"I", TFieldType::ftInteger, 0},
        {"F", TFieldType::ftFloat, 0},   {"D", TFieldType::ftDate, 0},    {"B", TFieldType::ftBoolean, 0},
        {"BIN", TFieldType::ftBlob, 0},  {"V", TFieldType::ftVariant, 0},
    };
    for (const auto& f : fields)
        t->fieldDefs().add(QString::fromLatin1(f.name), f.type, f.size);
    t->createDataSet();
    // The first record has every field null; the second has empty text, memo, blob and variant and
    // nulls where no empty value exists.
    t->appendRecord({});
    t->appendRecord({QStringLiteral(""), QStringLiteral(""), QVariant(), QVariant(), QVariant(), QVariant(),
                     QByteArray(""), QStringLiteral("")});
    t->appendRecord({QStringLiteral("a"), QStringLiteral("m"), 0, 0.0, EncodeDate(2020, 2, 1), false,
                     QByteArray("xy"), QStringLiteral("v")});
    const QStringList written = tableRows(t);
    ASSERT_EQ(written, (QStringList{"<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
                                    "||<null>|<null>|<null>|<null>||", "a|m|0|0|01.02.2020|False|xy|v"}));
    save(db);
    const QByteArray file = readBytes(dataPath + QStringLiteral("/db/T.xml"));
    // Nulls of texts, blobs and variants are written, empty values of them and
    // nulls of the rest left out.
    EXPECT_TRUE(file.contains("<record S=\"#NULL\" M=\"#NULL\" BIN=\"#NULL\" V=\"#NULL\"  />\r\n"
                              "<record  />\r\n"))
        << file.constData();
    session->Clear();
    EXPECT_EQ(tableRows(loadInto(QStringLiteral("db"))->GetTable(0)), written);

    // The older form: every field of every record written.
    QByteArray older = file;
    // Every attribute of every record is written back in, empty for the second record and "#NULL"
    // for the first.
    older.replace("<record  />", "<record S=\"\" M=\"\" I=\"\" F=\"\" D=\"\" B=\"\" BIN=\"\" V=\"\"  />");
    older.replace("<record S=\"#NULL\" M=\"#NULL\" BIN=\"#NULL\" V=\"#NULL\"",
                  "<record S=\"#NULL\" M=\"#NULL\" I=\"#NULL\" F=\"#NULL\" D=\"#NULL\" B=\"#NULL\" BIN=\"#NULL\" "
                  "V=\"#NULL\"");
    // The replacements must have changed the file, or the second load would prove nothing.
    ASSERT_NE(older, file);
    writeBytes(dataPath + QStringLiteral("/db/T.xml"), older);
    session->Clear();
    EXPECT_EQ(tableRows(loadInto(QStringLiteral("db"))->GetTable(0)), written);
}

// A save stopped between moving the old folder aside and moving the new one
// in leaves no database folder; loading puts the previous folder back, and
// the working folders of saves are never taken for databases.
TEST_F(CDSStorageTest, InterruptedSaveIsRecovered)
{
    TQnCDSDatabase* db = makeGoods(cffXML);
    save(db);
    const QStringList before = tableRows(db->GetTable(0));
    const QString folder = dataPath + QStringLiteral("/Склад");
    // The working folders are named "~", the database name, ".old." or ".new." and a hex suffix.
    const QString old = dataPath + QStringLiteral("/~Склад.old.0123abcd");
    const QString fresh = dataPath + QStringLiteral("/~Склад.new.89abcdef");
    // The lambda moves the live folder aside and leaves a half-written new folder, the state
    // between the two renames of a save.
    auto stopBetweenRenames = [&] {
        ASSERT_TRUE(QDir().rename(folder, old));
        // The new folder as it stood: written, perhaps not whole.
        writeBytes(fresh + QStringLiteral("/database.xml"), "<broken");
    };

    stopBetweenRenames();
    // The document's walk over the data folder.
    EXPECT_EQ(TQnCDSStorage::ListDatabaseFolders(dataPath), QStringList{QStringLiteral("Склад")});
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(old));
    session->Clear();
    EXPECT_EQ(tableRows(loadInto(QStringLiteral("Склад"))->GetTable(0)), before);

    // Load alone does the same for its own database.
    QDir(fresh).removeRecursively();
    // The folder is moved aside again, and this time only Load meets it.
    stopBetweenRenames();
    session->Clear();
    EXPECT_EQ(tableRows(loadInto(QStringLiteral("Склад"))->GetTable(0)), before);
    // The leftover new folder stays unread until the next save clears it away.
    EXPECT_TRUE(QFileInfo::exists(fresh));
    // The next save removes the leftover new folder, leaving only "Склад".
    save(session->FindDatabase(QStringLiteral("Склад")));
    EXPECT_EQ(QDir(dataPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Склад")});

    // Of two previous folders the newer one comes back.
    ASSERT_TRUE(QDir().rename(folder, old));
    // A second old folder dated a day back is the older of the two, so recovery takes the other
    // one and keeps this one.
    const QString older = dataPath + QStringLiteral("/~Склад.old.00000001");
    writeBytes(older + QStringLiteral("/database.xml"), "<stale/>");
    QFile stale(older + QStringLiteral("/database.xml"));
    ASSERT_TRUE(stale.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stale.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    stale.close();
    // Recovery returns true when it moved a folder back.
    EXPECT_TRUE(TQnCDSStorage::RecoverDatabaseFolder(dataPath, QStringLiteral("Склад")));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(older));
    // It returns false when the database folder already stands.
    EXPECT_FALSE(TQnCDSStorage::RecoverDatabaseFolder(dataPath, QStringLiteral("Склад")));   // the folder stands
}

TEST_F(CDSStorageTest, LeftoverFoldersAreNeverDatabases)
{
    // The .new and .del names with a hex suffix are taken as save leftovers and are never listed.
    writeBytes(dataPath + QStringLiteral("/~A.new.0123abcd/database.xml"), "x");   // a save that never finished
    writeBytes(dataPath + QStringLiteral("/~B.del.0123abcd/database.xml"), "x");
    // A "~" name without that form counts as an ordinary name.
    writeBytes(dataPath + QStringLiteral("/~plain/database.xml"), "x");            // a name of its own
    writeBytes(dataPath + QStringLiteral("/file"), "x");
    // Plain files are listed too, as "file" shows; the list is sorted by name.
    EXPECT_EQ(TQnCDSStorage::ListDatabaseFolders(dataPath), (QStringList{QStringLiteral("file"), QStringLiteral("~plain")}));
    // A data path that does not exist gives an empty list, not an error.
    EXPECT_TRUE(TQnCDSStorage::ListDatabaseFolders(dataPath + QStringLiteral("/none")).isEmpty());

    // Nor can a database take such a name, in either direction.
    TQnCDSDatabase* db = session->AddDatabase(QStringLiteral("~A.new.0123abcd"));
    TQnCDSStorage storage;
    storage.SetDataPath(dataPath);
    storage.SetDatabase(db);
    // A database named like a working folder can neither be loaded from nor saved to it, and
    // EQnStorageError is thrown.
    EXPECT_THROW(storage.Load(), EQnStorageError);
    EXPECT_THROW(storage.Save(), EQnStorageError);
    // The refused save left the leftover folder's content untouched.
    EXPECT_EQ(readBytes(dataPath + QStringLiteral("/~A.new.0123abcd/database.xml")), QByteArray("x"));
}
