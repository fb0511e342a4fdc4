#pragma once
// The demo document whose first grid («Продажи») holds an arranged column
// layout and names a source the document has not: a name of another letter
// case, a name with a line break inside, or its source lost with a damaged
// part (its section of sources.ini gone, so it reads as a source of defaults).
// The demo without its report's template, and the demo whose link names
// sources the document has not.
#include "support/damaged_document.h"
#include "support/shop_document.h"
#include "support/stored_pages.h"
#include "support/test_support.h"

#include "platform/text/cp1251.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vesk::test {

// The six columns of the sales as the user arranged them, as stored.
inline QStringList demoSalesLayout()
{
    return {QStringLiteral("TOTAL|Сумма|150|0|Да"),          QStringLiteral("ID|Номер|60|1|Да"),
            QStringLiteral("SALE_DATE|Дата|90|2|Да"),        QStringLiteral("CUSTOMER_ID|Код покупателя|10|3|Нет"),
            QStringLiteral("CUSTOMER|Покупатель|210|4|Да"), QStringLiteral("MANAGER|Менеджер|120|5|Да")};
}

enum class TLostSource { OtherCase, LineBreak, DamagedPart };
inline constexpr TLostSource kEveryLostSource[] = {TLostSource::OtherCase, TLostSource::LineBreak,
                                                   TLostSource::DamagedPart};

// The name the grid goes on naming, as the program reads it.
inline QString lostSourceName(TLostSource how)
{
    switch (how) {
    case TLostSource::OtherCase: return QStringLiteral("ПРОДАЖИ");
    case TLostSource::LineBreak: return QStringLiteral("Про\r\nдажи");
    case TLostSource::DamagedPart: return QStringLiteral("Продажи");
    }
    return QString();
}

// The demo at docPath changed so: the layout stored with the grid, its source lost.
inline void loseDemoSalesSource(const QString& docPath, TLostSource how)
{
    const QMap<QString, QByteArray> entries = zipEntries(docPath);
    QByteArray pages = entries.value(QStringLiteral("pages.ini"));
    QByteArray lines = "COLUMN_PROPERTIES_Lines=6\r\nCOLUMN_PROPERTIES=\r\n";
    const QStringList layout = demoSalesLayout();
    for (int i = 0; i < layout.size(); ++i)
        lines += "COLUMN_PROPERTIES_Line_" + QByteArray::number(i) + "="
                 + toCp1251(QString(layout[i]).replace(QLatin1Char(' '), QStringLiteral("<SPACE_0032>"))) + "\r\n";
    const QByteArray user = "[PAGE_0_CONTAINER_0_USERSETTINGS]\r\n";
    ASSERT_EQ(pages.count(user), 1);
    // The demo's own layout lines give way to this one.
    const qsizetype userAt = pages.indexOf(user) + user.size();
    for (qsizetype line = userAt; line < pages.size() && pages.at(line) != '[';) {
        const qsizetype end = pages.indexOf("\r\n", line);
        const qsizetype next = end < 0 ? pages.size() : end + 2;
        if (pages.mid(line, 17) == "COLUMN_PROPERTIES")
            pages.remove(line, next - line);
        else
            line = next;
    }
    pages.insert(userAt, lines);
    const QByteArray name = "\r\nMETASOURCE_NAME=" + toCp1251(QStringLiteral("Продажи")) + "\r\n";
    const qsizetype section = pages.indexOf("[PAGE_0_CONTAINER_0]");
    const qsizetype at = pages.indexOf(name, section);
    ASSERT_GT(at, section);
    if (how == TLostSource::OtherCase)
        pages.replace(at, name.size(), "\r\nMETASOURCE_NAME=" + toCp1251(QStringLiteral("ПРОДАЖИ")) + "\r\n");
    else if (how == TLostSource::LineBreak)
        pages.replace(at, name.size(), "\r\nMETASOURCE_NAME=" + toCp1251(QStringLiteral("Про<RETURN_0013>дажи")) + "\r\n");
    replaceZipEntry(docPath, "pages.ini", pages);
    if (how == TLostSource::DamagedPart) {
        QByteArray sources = entries.value(QStringLiteral("sources.ini"));
        const QByteArray sales = "SOURCECAPTION=" + toCp1251(QStringLiteral("Продажи")) + "\r\n";
        const qsizetype caption = sources.indexOf(sales);
        ASSERT_GE(caption, 0);
        const qsizetype head = sources.lastIndexOf("[MAIN_SECTION_", caption);
        ASSERT_GE(head, 0);
        // The section's head is gone: its keys now belong to the section before.
        const qsizetype headEnd = sources.indexOf("\r\n", head);
        sources.remove(head, headEnd + 2 - head);
        replaceZipEntry(docPath, "sources.ini", sources);
    }
}

// A copy of the built demo (from demoDir) in a folder of its own under root,
// its sales source lost so; the copy's path.
inline void copyDemoWithoutSource(const QString& demoDir, const QString& root, TLostSource how, QString* path)
{
    const QString folder = QDir(root).filePath(QStringLiteral("case%1").arg(int(how)));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(copyBuiltDemo(demoDir, folder));
    *path = QDir(folder).filePath(QStringLiteral("demo.vesk"));
    ASSERT_NO_FATAL_FAILURE(loseDemoSalesSource(*path, how));
}

// The template of the demo's report «Продажи по городам», as the archive names it.
inline const char* const kDemoReportTemplate = "Reports/_PAGE_2_CONTAINER_3.frf";

// What the open says of the demo without that template.
inline QString demoReportWithoutTemplate()
{
    return QStringLiteral("Отчёт \"Продажи по городам\": не найден шаблон \"%1\"")
        .arg(QString::fromLatin1(kDemoReportTemplate));
}

// How the demo's link «Строки текущей продажи» loses its sources:
// coordinator.ini written as UTF-8 (every name then reads otherwise), or its
// master renamed to a source no list holds.
enum class TLostLink { Utf8, UnknownMaster };

inline void loseDemoLink(const QString& docPath, TLostLink how)
{
    QByteArray part = zipEntries(docPath).value(QStringLiteral("coordinator.ini"));
    ASSERT_FALSE(part.isEmpty());
    if (how == TLostLink::Utf8) {
        part = fromCp1251(part).toUtf8();
    } else {
        const QByteArray master = "FILTER_0_MASTER_SOURCE=" + toCp1251(QStringLiteral("Продажи")) + "\r\n";
        ASSERT_EQ(part.count(master), 1);
        part.replace(master, "FILTER_0_MASTER_SOURCE=" + toCp1251(QStringLiteral("Продажи 2023")) + "\r\n");
    }
    replaceZipEntry(docPath, "coordinator.ini", part);
}

// What the open says of the link lost so, line by line.
inline QStringList lostLinkLines(TLostLink how)
{
    // A name as the program reads it from the part.
    auto read = [how](const char* name) {
        const QString text = QString::fromUtf8(name);
        return how == TLostLink::Utf8 ? fromCp1251(text.toUtf8()) : text;
    };
    const QString link = read("Строки текущей продажи");
    auto line = [&link](const QString& source) {
        return QStringLiteral("Связь \"%1\": не найден источник \"%2\"").arg(link, source);
    };
    if (how == TLostLink::Utf8)
        return {line(read("Строки продажи")), line(read("Продажи"))};
    return {line(QStringLiteral("Продажи 2023"))};
}

// What the saved document at docPath holds of the sales grid: each stored
// column line as it reads, then the name of the source it shows.
inline QStringList storedSalesGrid(const QString& docPath)
{
    const StoredPages pages(docPath);
    QStringList out;
    for (int i = 0; i < 100; ++i) {
        const QString line =
            pages.value(QStringLiteral("PAGE_0_CONTAINER_0_USERSETTINGS"), QStringLiteral("COLUMN_PROPERTIES_Line_%1").arg(i));
        if (line == QStringLiteral("<none>"))
            break;
        out << line;
    }
    return out << QStringLiteral("METASOURCE_NAME=")
                      + pages.value(QStringLiteral("PAGE_0_CONTAINER_0"), QStringLiteral("METASOURCE_NAME"));
}

} // namespace vesk::test
