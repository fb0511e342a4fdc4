// A table file read by the narrow reader gives what the general reader
// gives: the same fields, rows, values, announced counts, and for a damaged
// file the same message, over a table of files in and out of the narrow form.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include "data/xml_sax_loader.h"
#include "platform/dataset/field_type.h"
#include "platform/dataset/record_store.h"
#include "platform/text/cp1251.h"
#include "support/test_support.h"
#include "support/ui_log_capture.h"

using vesk::test::writeBytes;

namespace {

// The CP1251 declaration that tableFile puts first unless a case gives another.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" ?>\r\n";

// Fields of every kind the storage writes, two of them under escaped names.
QByteArray fieldsBlock()
{
    // Each entry is name, type and size. "my field" has a blank, so records name it
    // my_x0020_field, and the Cyrillic name is written in CP1251.
    const char* fields[][3] = {
        {"ID", "ftInteger", "0"},   {"NAME", "ftString", "40"},  {"PRICE", "ftFloat", "0"},
        {"D", "ftDate", "0"},       {"DT", "ftDateTime", "0"},   {"OK", "ftBoolean", "0"},
        {"MEMO", "ftMemo", "0"},    {"Сумма", "ftCurrency", "0"}, {"my field", "ftString", "10"},
        {"BIG", "ftLargeint", "0"}, {"BIN", "ftBlob", "0"},      {"V", "ftVariant", "0"},
    };
    QByteArray out = "<fields>\r\n";
    int index = 0;
    // index numbers the fields 0 to 11 in list order.
    for (const auto& f : fields) {
        // %1 fills both name and caption; the first arg() call fills %1 to %3 and the second fills
        // %4.
        out += toCp1251(QStringLiteral("<field name=\"%1\" caption=\"%1\" type=\"%2\" size=\"%3\" precision=\"0\" "
                                       "index=\"%4\" visible=\"-1\" readonly=\"0\" required=\"0\" link=\"0\" "
                                       "unnamed=\"0\" fixed=\"0\"  />\r\n")
                            .arg(QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]))
                            .arg(index++));
    }
    return out + "</fields>\r\n";
}

// The attributes go after "<record", with two blanks before "/>", and the line is converted to
// CP1251 like the rest of the file.
QByteArray record(const QString& attributes)
{
    return toCp1251(QStringLiteral("<record %1  />\r\n").arg(attributes));
}

// The records of the plain file: every kind of value, nulls, absent fields.
QByteArray plainRecords()
{
    // Record 1 has decimal commas, day-first dates, 29 February, a memo with CR, LF and tab
    // references, and BIG = 9007199254740993, which is 2^53 + 1 and cannot be held exactly in a
    // double. Record 2 has the five predefined entities, #NULL values and empty strings; record 3
    // gives only ID and record 4 no attribute at all.
    return record(QStringLiteral("ID=\"1\" NAME=\"Болт &amp; гайка\" PRICE=\"1,5\" D=\"01.02.2020\" "
                                 "DT=\"29.02.2024 13:05:07\" OK=\"True\" MEMO=\"a&#13;&#10;b&#9;c\" Сумма=\"12,3456\" "
                                 "my_x0020_field=\"x\" BIG=\"9007199254740993\" BIN=\"AAH/\""))
           + record(QStringLiteral("ID=\"2\" NAME=\"&lt;&gt;&quot;&apos;\" PRICE=\"#NULL\" D=\"#NULL\" DT=\"01.01.2000\" "
                                   "OK=\"False\" MEMO=\"\" Сумма=\"-0,5\" my_x0020_field=\"#NULL\" BIG=\"-1\" BIN=\"\""))
           + record(QStringLiteral("ID=\"3\""))
           + record(QString());
}

// The default count of 4 matches the four records of plainRecords; packet_size -1 and base64 blobs
// are fixed.
QByteArray tableFile(const QByteArray& records, int count = 4, const QByteArray& declaration = kDeclaration)
{
    return declaration + "<table name=\"T\">\r\n" + fieldsBlock() + "<data record_count=\"" + QByteArray::number(count)
           + "\" file_name=\"\" packet_size=\"-1\" blob_encoding=\"base64\" >\r\n" + records + "</data>\r\n</table>\r\n";
}

// Doubles get 17 significant digits, so a difference in the last bit shows; byte arrays appear as
// hex, and other values carry their type name, so the text "1" and the number 1 differ.
QString valueText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double: return QStringLiteral("d:") + QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QByteArray: return QStringLiteral("b:") + QString::fromLatin1(v.toByteArray().toHex());
    default: return QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
    }
}

// Everything a read leaves: the error, the log, what the loader learnt, the
// table's fields and every value of every row.
QString readResult(TMemTable& table, const TQnXMLSAXLoader& loader, const QString& error, const QStringList& log)
{
    // Everything goes into one string, so a single comparison covers a whole read and a mismatch
    // prints the whole state.
    QStringList out;
    out << QStringLiteral("error: ") + error << QStringLiteral("log: ") + log.join(QLatin1Char('|'));
    out << QStringLiteral("active %1, packet %2, announced %3, text file \"%4\", escaped %5")
               .arg(int(table.active()))
               .arg(table.packetRecords())
               .arg(loader.RecordCount())
               .arg(loader.TextFileName())
               .arg(int(loader.TextEscaped()));
    // Each field line gives name, type name, size, precision and then five flags run together with
    // no separator.
    for (const TFieldDef& d : table.fieldDefs())
        out << QStringLiteral("field %1 %2 %3 %4 %5%6%7%8%9")
                   .arg(d.name, FieldTypeToName(d.dataType))
                   .arg(d.size)
                   .arg(d.precision)
                   .arg(int(d.hidden))
                   .arg(int(d.required))
                   .arg(int(d.link))
                   .arg(int(d.unnamed))
                   .arg(int(d.fixed));
    // Rows are read only from an active table; a table left inactive adds no rows.
    if (TRecordStore* store = table.active() ? table.store() : nullptr) {
        for (TRowId row : store->order()) {
            QStringList values;
            // Columns follow the store's column order and rows its row order, and a null is kept
            // apart from an empty string.
            for (int c = 0; c < store->columnCount(); ++c)
                values << (store->isNull(row, c) ? QStringLiteral("<null>") : valueText(store->value(row, c)));
            out << values.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// result is the readResult text; narrow tells whether the narrow reader handled the main file and
// every part file itself.
struct Read
{
    QString result;
    bool narrow = false;
};

class XmlReadersTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Reads the table file, and then the part files, into a new table.
    Read read(bool narrowReader, const QByteArray& tableBytes, const QList<QByteArray>& parts = {})
    {
        // Each call writes its bytes to t.xml in the shared directory, so both reads of a case see
        // the same file.
        writeBytes(path(QStringLiteral("t.xml")), tableBytes);
        TMemTable table;
        vesk::test::UiLogCapture log;
        QString error;
        // narrow starts true and is then replaced by what the loader reports.
        bool narrow = true;
        TQnXMLSAXLoader loader;
        try {
            loader.SetFileName(path(QStringLiteral("t.xml")));
            loader.SetDataSet(&table);
            loader.SetNarrowReader(narrowReader);
            loader.Execute();
            narrow = loader.ReadNarrow();
            for (int k = 0; k < parts.size(); ++k) {
                // Part k is written as t_part_<k+1>.xml only when its turn comes, after the main
                // file has been read.
                writeBytes(path(QStringLiteral("t_part_%1.xml").arg(k + 1)), parts[k]);
                TQnXMLSAXLoader part;
                part.SetFileName(path(QStringLiteral("t_part_%1.xml").arg(k + 1)));
                part.SetDataSet(&table);
                // A part file is read in part mode, told how many records the table already holds,
                // and added to the same table.
                part.SetPartMode(true);
                part.SetRecordsLoaded(table.recordCount());
                part.SetNarrowReader(narrowReader);
                part.Execute();
                // A single part read the general way makes the whole read count as not narrow.
                narrow = narrow && part.ReadNarrow();
            }
        } catch (const EQnError& e) {
            error = e.message();
            narrow = false;
        }
        // The log lines are only those captured during this call, since log lives inside it.
        return {readResult(table, loader, error, log.lines), narrow};
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(XmlReadersTest, BothReadersGiveTheSameOverEveryKindOfFile)
{
    const QByteArray plain = tableFile(plainRecords());
    // with() edits a copy of the plain file, replacing every occurrence of from.
    auto with = [&](const QByteArray& from, const QByteArray& to) { return QByteArray(plain).replace(from, to); };
    // Every byte a value can hold as it is.
    QByteArray everyByte;
    // Bytes 0x20 to 0xFF minus the quote, ampersand and less-than: 224 - 3 = 221 bytes.
    for (int b = 0x20; b < 0x100; ++b) {
        if (b != '"' && b != '&' && b != '<')
            everyByte += char(b);
    }
    // Each case gives a label, the file's bytes, and whether the narrow reader is expected to read
    // it all itself.
    const struct
    {
        const char* what;
        QByteArray bytes;
        bool narrow;
    } cases[] = {
        // The narrow form, as the storage writes it and as others may.
        {"as written", plain, true},
        {"other attribute order", with("ID=\"1\" NAME=", "NAME=").replace("my_x0020_field=\"x\"", "my_x0020_field=\"x\" ID=\"1\""), true},
        {"quotes, blanks and line breaks in tags",
         with("<record ID=\"2\" NAME=", "<record\r\n\tID = '2'\nNAME  =").replace("PRICE=\"#NULL\"", "PRICE='#NULL'"), true},
        {"line breaks and tabs inside values", with("my_x0020_field=\"x\"", "my_x0020_field=\"a\r\nb\rc\nd\te\""), true},
        {"a hexadecimal reference with a capital X", with("&amp;", "&#X41;"), false},
        {"references of every kind", with("&amp;", "&#1025;&#x401;&#x1F600;&#065;&#x7F;&#xFFFD;&#9;"), true},
        {"every plain byte", with("&amp;", everyByte).replace("MEMO=\"a", "MEMO=\"'a"), true},
        {"a UTF-8 declaration", tableFile(plainRecords(), 4, "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"), true},
        {"no declaration", tableFile(plainRecords(), 4, QByteArray()), true},
        {"blanks before the root", tableFile(plainRecords(), 4, "\r\n  \t"), true},
        {"a record element with an end tag", with("<record ID=\"3\"  />", "<record ID=\"3\" >\r\n</record >"), true},
        {"an attribute no field has", with("<record ID=\"3\"", "<record X=\"1\" ID=\"3\" Y=\"2\""), true},
        {"a record count past the records", with("record_count=\"4\"", "record_count=\"9\""), true},
        {"a value the field refuses", with("ID=\"3\"", "ID=\"three\""), false},
        {"a table without a name", with("<table name=\"T\">", "<table>"), false},
        {"a second field list", with("</data>", "<fields></fields></data>"), false},
        {"a count past the file's size", with("record_count=\"4\"", "record_count=\"2000000000\""), false},
        // Outside the narrow form: the general reader reads or refuses it.
        {"a comment among the records", with("<record ID=\"3\"", "<!-- x --><record ID=\"3\""), false},
        {"a comment after the root", plain + "<!-- the end -->\r\n", false},
        {"text among the records", with("<record ID=\"3\"", "text<record ID=\"3\""), false},
        {"CDATA", with("<record ID=\"3\"", "<![CDATA[x]]><record ID=\"3\""), false},
        {"a processing instruction", with("<record ID=\"3\"", "<?pi x?><record ID=\"3\""), false},
        {"a DOCTYPE", with("<table name", "<!DOCTYPE table><table name"), false},
        {"a namespace", with("<table name", "<table xmlns=\"urn:x\" name"), false},
        {"a prefixed attribute", with("<record ID=\"3\"", "<record p:ID=\"3\""), false},
        {"an undeclared entity", with("&amp;", "&bolt;"), false},
        {"a reference to no character", with("&amp;", "&#0;"), false},
        {"a reference to a non-character", with("&amp;", "&#xFFFE;"), false},
        {"an entity without its end", with("&amp;", "&amp"), false},
        {"an attribute twice", with("<record ID=\"3\"", "<record ID=\"3\" ID=\"4\""), false},
        {"an unknown attribute twice", with("<record ID=\"3\"", "<record X=\"3\" X=\"4\""), false},
        {"a control character", with("my_x0020_field=\"x\"", "my_x0020_field=\"\x01\""), false},
        {"a \"<\" in a value", with("my_x0020_field=\"x\"", "my_x0020_field=\"<\""), false},
        {"]]> in a value", with("my_x0020_field=\"x\"", "my_x0020_field=\"]]>\""), true},
        {"attributes without a blank between", with("ID=\"3\"", "ID=\"3\"X=\"1\""), false},
        {"a name starting with a digit", with("<record ID=\"3\"", "<record 1D=\"3\""), false},
        {"a second root", plain + "<table name=\"U\"/>", false},
        {"an end tag of another element", with("</data>", "</dta>"), false},
        {"cut off in a record", plain.left(plain.indexOf("ID=\"3\"") + 3), false},
        {"cut off after a record", plain.left(plain.indexOf("</data>")), false},
        {"an empty file", QByteArray(), false},
        {"a byte order mark", "\xEF\xBB\xBF" + plain, false},
        {"blanks before the declaration", " " + plain, false},
        {"XML 1.1", tableFile(plainRecords(), 4, "<?xml version=\"1.1\"?>"), false},
        {"a bad encoding name", tableFile(plainRecords(), 4, "<?xml version=\"1.0\" encoding=\"1251\"?>"), false},
        {"standalone maybe", tableFile(plainRecords(), 4, "<?xml version=\"1.0\" standalone=\"maybe\"?>"), false},
    };
    // For each case the general reader's text is the reference. The narrow reader must give
    // exactly that text, and its narrow flag must match the case, showing whether it kept the file
    // or left it to the general reader.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read general = read(false, c.bytes);
        const Read fast = read(true, c.bytes);
        EXPECT_EQ(fast.result, general.result);
        EXPECT_EQ(fast.narrow, c.narrow);
        // The general reader never reports a narrow read.
        EXPECT_FALSE(general.narrow);
    }
}

// Files of some megabytes, a value longer than the reader's first buffer,
// and a part file: read narrow, or undone and read again when the end of
// the file leaves the narrow form.
TEST_F(XmlReadersTest, BigFilesAndPartFilesComeBackTheSame)
{
    // The loop makes 10000 records, and one more is added after i = 5000, 10001 in all, which is
    // the count tableFile announces.
    QByteArray records;
    for (int i = 0; i < 10000; ++i) {
        // i % 9 + 1 runs from 1 to 9, so D is always a date from "01.01.2020" to "09.01.2020"; OK
        // is True for odd i.
        records += record(QStringLiteral("ID=\"%1\" NAME=\"Товар &amp; %2\" PRICE=\"%3,25\" D=\"0%4.01.2020\" OK=\"%5\"")
                              .arg(i)
                              .arg(i % 700)
                              .arg(i % 97)
                              .arg(i % 9 + 1)
                              .arg(i % 2 ? "True" : "False"));
        // The extra record's MEMO is 3 << 20 = 3145728 characters long.
        if (i == 5000)
            records += record(QStringLiteral("ID=\"-1\" MEMO=\"%1\"").arg(QString(3 << 20, QLatin1Char('m'))));
    }
    const QByteArray big = tableFile(records, 10001);
    // The part file is a bare data element that announces 10003 records and holds two more, IDs
    // 10001 and 10002.
    const QByteArray part = kDeclaration + "<data record_count=\"10003\" file_name=\"\" packet_size=\"10001\" >\r\n"
                            + record(QStringLiteral("ID=\"10001\"")) + record(QStringLiteral("ID=\"10002\" NAME=\"p\""))
                            + "</data>\r\n";
    // The table file for the part cases announces 10003 records and a packet size of 10001, so the
    // two records of the part file are expected after it.
    const QByteArray first = QByteArray(big).replace("packet_size=\"-1\"", "packet_size=\"10001\"")
                                 .replace("record_count=\"10001\"", "record_count=\"10003\"");
    // Each case gives a label, the table file, its part files and the expected narrow flag.
    const struct
    {
        const char* what;
        QByteArray table;
        QList<QByteArray> parts;
        bool narrow;
    } cases[] = {
        {"one big file", big, {}, true},
        {"one big file ending in a comment", big + "<!-- end -->", {}, false},
        {"one big file cut off", big.left(big.size() - 40), {}, false},
        {"a table file and a part file", first, {part}, true},
        {"a part file ending in a comment", first, {part + "<!-- end -->"}, false},
        {"a part file holding a field list", first,
         {QByteArray(part).replace("<data ", "<table name=\"T\"><fields><field name=\"X\" type=\"ftInteger\"/></fields><data ")
              .replace("</data>", "</data></table>")},
         false},
        {"a damaged part file", first, {QByteArray(part).replace("</data>", "</dat>")}, false},
    };
    // Each case is read by both readers with its parts, and the narrow reader's text must equal
    // the general reader's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read general = read(false, c.table, c.parts);
        const Read fast = read(true, c.table, c.parts);
        EXPECT_EQ(fast.result, general.result);
        EXPECT_EQ(fast.narrow, c.narrow);
    }
}
