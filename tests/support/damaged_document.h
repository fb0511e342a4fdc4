#pragma once
// The shop document (support/shop_document.h) damaged in the ways a document
// can be: a part that is no ini text, a part twice in the archive, a report
// template that does not read, a declared count past its section, colour
// rule lists longer than their rules, variable lists that do not pair up, a
// packed size that lies, many entries of zeros that expand too far together,
// a local header that says otherwise than the directory. Each damage works on the archive with libzip directly.
#include "support/shop_document.h"
#include "support/test_support.h"
#include "support/zip_fixture.h"

#include <QRegularExpression>
#include <functional>

namespace vesk::test {

// Puts bytes into the archive under name, replacing an entry of that name.
inline void putZipEntry(const QString& path, const QByteArray& name, const QByteArray& bytes)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &code);
    ASSERT_NE(z, nullptr);
    void* copy = malloc(size_t(bytes.size()) + 1);
    memcpy(copy, bytes.constData(), size_t(bytes.size()));
    zip_source_t* data = zip_source_buffer(z, copy, zip_uint64_t(bytes.size()), 1);
    ASSERT_GE(zip_file_add(z, name.constData(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0) << zip_strerror(z);
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

// Adds a report over "Товары" as the page's third visualizer; its template is
// "Reports/_PAGE_0_CONTAINER_2.frf".
inline void addShopReport(const QString& docPath)
{
    TVeskViewForm w;
    w.OpenFile(docPath);
    TQnContainer* report = CreateExtContainer(&w, ekReport);
    GetExtContainer(report)->SetMetaSource(w.MetaSourceList().FindByCaption(QStringLiteral("Товары")));
    w.PageControl()->ManagerOf(w.PageControl()->widget(0))->AddContainer(report);
    w.ContainerList().Add(report);
    w.SaveFile();
}

// A report template of this program's format with one text of that alignment.
inline QByteArray reportTemplateWithAlign(const char* align)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskReport version=\"1\">\n"
                      " <Page width=\"2100\" height=\"2970\" left=\"100\" top=\"100\" right=\"100\" bottom=\"100\"/>\n"
                      " <Band kind=\"MasterData\" name=\"MasterData\" height=\"60\" dataSet=\"ReportDataSet\">\n"
                      "  <Text x=\"0\" y=\"0\" width=\"500\" height=\"50\" align=\"")
        + align + "\">[ReportDataSet.\"NAME\"]</Text>\n </Band>\n</VeskReport>\n";
}

// Sets BUTTON_COUNT of the first grid's command list past the lines of the whole file.
inline void overcountButtons(const QString& docPath)
{
    QByteArray pages = zipEntries(docPath).value(QStringLiteral("pages.ini"));
    const qsizetype section = pages.indexOf("[PAGE_0_CONTAINER_0_BUTTONS]");
    ASSERT_GE(section, 0);
    const qsizetype key = pages.indexOf("BUTTON_COUNT=", section);
    ASSERT_GT(key, section);
    const qsizetype end = pages.indexOf("\r\n", key);
    const int count = pages.mid(key + 13, end - key - 13).toInt();
    // More lines than the whole file has: no gap filled with defaults can back it.
    pages.replace(key, end - key, "BUTTON_COUNT=" + QByteArray::number(count + pages.count('\n') + 2));
    putZipEntry(docPath, "pages.ini", pages);
}

// Gives the first grid's colour rules a value line past its field lines.
inline void overlongColourValues(const QString& docPath)
{
    QByteArray pages = zipEntries(docPath).value(QStringLiteral("pages.ini"));
    const QByteArray count = "GRID_COLOR_VALUE_Lines=0";
    const qsizetype key = pages.indexOf(count);
    ASSERT_GE(key, 0);
    pages.replace(key, count.size(), "GRID_COLOR_VALUE_Lines=1\r\nGRID_COLOR_VALUE_Line_0=5");
    putZipEntry(docPath, "pages.ini", pages);
}

// Gives the variables one name and no other list a line: the variable
// lists no longer pair up.
inline void unpairedVariableLists(const QString& docPath)
{
    QByteArray environment = zipEntries(docPath).value(QStringLiteral("environments.ini"));
    const QByteArray names = "\r\nVARNAME_Lines=0";
    ASSERT_EQ(environment.count(names), 1);
    environment.replace(names, "\r\nVARNAME_Lines=1\r\nVARNAME_Line_0=PERIOD");
    putZipEntry(docPath, "environments.ini", environment);
}

// Four kilobytes of noise, the same on every run.
inline QByteArray noiseBytes(int size = 4096)
{
    QByteArray noise(size, '\0');
    quint32 seed = 4242;
    for (char& c : noise)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    return noise;
}

// The archive with pages.ini twice: the first copy as saved, the last one
// naming no pages.
inline void doublePages(const QString& docPath)
{
    putZipEntry(docPath, "pages.inX", "[MAIN]\r\nPAGE_COUNT=0\r\nACTIVE_PAGE_INDEX=-1\r\n");
    renameEntryBytes(docPath, "pages.inX", "pages.ini");
}

// 150 MiB of zeros as the archive's first entry, whose packed size claims ten
// times the bytes the archive has for it; the document's entries follow.
inline void addZeroBomb(const QString& docPath)
{
    const QString bomb = docPath + QStringLiteral(".bomb.zip");
    makeZip(bomb, {{"data/Склад/ZEROS.xml", QByteArray(150 << 20, '\0')}});
    int code = 0;
    zip_t* target = zip_open(QFile::encodeName(bomb).constData(), 0, &code);
    ASSERT_NE(target, nullptr);
    zip_t* source = zip_open(QFile::encodeName(docPath).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(source, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(source, 0); ++i) {
        zip_source_t* entry = zip_source_zip(target, source, zip_uint64_t(i), 0, 0, -1);
        ASSERT_NE(entry, nullptr);
        ASSERT_GE(zip_file_add(target, zip_get_name(source, zip_uint64_t(i), 0), entry, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(target), 0) << zip_strerror(target);
    zip_discard(source);
    scaleDeclaredPackedSize(bomb, 10);
    ASSERT_TRUE(QFile::remove(docPath));
    ASSERT_TRUE(QFile::rename(bomb, docPath));
}

// Adds count entries of that many MiB of zeros each (below the floor of the
// one-entry ratio rule), packed once and copied as packed bytes.
inline void addZeroEntries(const QString& docPath, int count, int mebibytes)
{
    const QString one = docPath + QStringLiteral(".zeros.zip");
    makeZip(one, {{"zeros.bin", QByteArray(qsizetype(mebibytes) << 20, '\0')}});
    int code = 0;
    zip_t* source = zip_open(QFile::encodeName(one).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(source, nullptr);
    zip_t* target = zip_open(QFile::encodeName(docPath).constData(), 0, &code);
    ASSERT_NE(target, nullptr);
    for (int i = 0; i < count; ++i) {
        zip_source_t* entry = zip_source_zip(target, source, 0, ZIP_FL_COMPRESSED, 0, -1);
        ASSERT_NE(entry, nullptr) << zip_strerror(target);
        const QByteArray name = "Reports/zeros_" + QByteArray::number(i) + ".bin";
        ASSERT_GE(zip_file_add(target, name.constData(), entry, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(target);
    }
    ASSERT_EQ(zip_close(target), 0) << zip_strerror(target);
    zip_discard(source);
    QFile::remove(one);
}

// Changes the first entry's local header only (the directory keeps what it
// says): at byte offset `at` of the header, the byte gets `delta` added.
inline void changeFirstLocalHeader(const QString& docPath, qsizetype at, char delta)
{
    QByteArray bytes = readBytes(docPath);
    ASSERT_TRUE(bytes.startsWith(QByteArray("PK\x03\x04", 4)));
    bytes[at] = char(bytes[at] + delta);
    writeBytes(docPath, bytes);
}

struct DamagedDocument
{
    const char* what;
    std::function<void(const QString& docPath)> damage;
    const char* logged;   // a line the load writes to the log
};

// Every damage, applied to a freshly made shop document.
inline const std::vector<DamagedDocument>& damagedDocuments()
{
    static const std::vector<DamagedDocument> all = {
        {"a report template out of range",
         [](const QString& doc) {
             addShopReport(doc);
             putZipEntry(doc, "Reports/_PAGE_0_CONTAINER_2.frf", reportTemplateWithAlign("1e70"));
         },
         "атрибуте 'align': 1e70"},
        {"a command count past the file's lines", overcountButtons, "BUTTON_COUNT="},
        {"variable lists that do not pair up", unpairedVariableLists,
         "VARACTIONNAME_Lines=0, а в списке VARNAME 1 (Environment. Сбой. Не совпадает количество строк.)"},
        {"colour rule values past the rules", overlongColourValues,
         "GRID_COLOR_VALUE_Lines=1, а правил в списке GRID_COLOR_FIELD только 0"},
        {"pages.ini of noise", [](const QString& doc) { putZipEntry(doc, "pages.ini", noiseBytes()); },
         "Файл pages.ini не является файлом настроек"},
        {"pages.ini of text outside sections",
         [](const QString& doc) { putZipEntry(doc, "pages.ini", "PAGE_COUNT=1\r\n[PAGE_0]\r\n"); },
         "Файл pages.ini не является файлом настроек"},
        {"settings.ini of noise", [](const QString& doc) { putZipEntry(doc, "settings.ini", noiseBytes(512)); }, ""},
        {"pages.ini twice", doublePages, "содержит два файла с именем \"pages.ini\""},
        {"a packed size ten times the bytes", addZeroBomb, "больше чем в 1000 раз"},
        {"thirty entries of 99 MiB of zeros", [](const QString& doc) { addZeroEntries(doc, 30, 99); },
         "распаковывается в 2971 МБ из"},
        {"a local header naming another entry", [](const QString& doc) { changeFirstLocalHeader(doc, 30, 1); },
         "не совпадает с центральным каталогом"},
        {"a local header with another packed size", [](const QString& doc) { changeFirstLocalHeader(doc, 18, 1); },
         "не совпадает с центральным каталогом"},
    };
    return all;
}

} // namespace vesk::test
