#pragma once
// A small document for the end-to-end tests: "shop.db" (SQLite, three goods)
// beside it, a virtual database "Склад" with the table REST (two rows), a
// grid over each on one page, and the transfer group "Загрузка" that copies
// the goods into the virtual table COPY. Also readers of archives made with
// libzip directly, so the checks never lean on the writer they check.
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "foundation/button_list.h"
#include "meta/charge_list.h"
#include "meta/coordinator.h"
#include "meta/coordinator_link.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"
#include "support/document_parts.h"
#include "support/sqlite_file.h"
#include "viewer/container_factory.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <zip.h>

namespace vesk::test {

// The table GOODS with one row per name.
inline void makeShopDatabase(const QString& path, const QStringList& goods = {"Чай", "Кофе", "Сахар"})
{
    QFile::remove(path);
    QList<QVariantList> rows;
    for (const QString& name : goods)
        rows << QVariantList{name};
    makeSqliteFile(path, {QStringLiteral("CREATE TABLE GOODS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))")},
                   QStringLiteral("INSERT INTO GOODS (NAME) VALUES (?)"), rows);
}

inline TQnMetaSource* addShopSource(TVeskViewForm& w, const char* caption, TDataTechnology technology,
                                    const char* database, const char* tableName, const QStringList& fields)
{
    TQnMetaSource* source = w.MetaSourceList().AddNew();
    source->SetCaption(QString::fromUtf8(caption));
    source->SetDataTechnology(technology);
    source->SetDataType(dtTable);
    source->SetDataBaseName(QString::fromUtf8(database));
    source->Tables().AddTable(QString(), QString::fromUtf8(tableName), QStringLiteral("T"), fields.first(), QString());
    for (const QString& field : fields)
        source->Fields().AddField(field, field, QStringLiteral("10"), QStringLiteral("1"), QString());
    return source;
}

// Registers the connection alias to an SQLite file beside the document.
inline void addSqliteConnection(TVeskViewForm& w, const QString& alias, const QString& fileName)
{
    auto connection = std::make_unique<TQnConnectionDescriptor>();
    connection->setAlias(alias);
    connection->setKind(kConnectionADO);
    connection->setParameters(QStringLiteral("Provider=SQLite;Data Source=[FILEPATH]") + fileName);
    w.ConnectionList().RegisterConnection(std::move(connection));
}

// A source of the connection alias database, read through ADO: a table
// (tables and fields to be added) or a query (its text to be set).
inline TQnMetaSource* addAdoSource(TVeskViewForm& w, const QString& caption, TDataType type, const QString& database)
{
    TQnMetaSource* source = w.MetaSourceList().AddNew();
    source->SetCaption(caption);
    source->SetDataTechnology(dtADO);
    source->SetDataType(type);
    source->SetDataBaseName(database);
    return source;
}

// Writes shop.db and the document docPath beside it.
inline void makeShopDocument(const QString& docPath)
{
    makeShopDatabase(QFileInfo(docPath).dir().filePath(QStringLiteral("shop.db")));
    TVeskViewForm w;
    addSqliteConnection(w, QStringLiteral("SHOP"), QStringLiteral("shop.db"));

    TMemTable* rest = w.CDSSession()->AddDatabase(QStringLiteral("Склад"))->AddTable(QStringLiteral("REST"));
    rest->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    rest->fieldDefs().add(QStringLiteral("QTY"), TFieldType::ftInteger);
    rest->createDataSet();
    rest->appendRecord({1, 10});
    rest->appendRecord({2, 20});

    TQnMetaSource* goods = addShopSource(w, "Товары", dtADO, "SHOP", "GOODS", {"ID", "NAME"});
    TQnMetaSource* stock = addShopSource(w, "Остатки", dtCDE, "Склад", "REST", {"ID", "QTY"});

    auto* charge = new TQnDBCharge;
    charge->SetComponentCaption(QStringLiteral("Копия"));
    charge->SetDataTechnology(dtCDE);
    charge->SetDBAlias(QStringLiteral("Склад"));
    charge->SetDestTableName(QStringLiteral("COPY"));
    charge->SetMetaSource(goods);
    charge->SetYoke(QStringLiteral("Загрузка"));
    charge->Accordance().Add({QStringLiteral("ID"), QStringLiteral("ID")});
    charge->Accordance().Add({QStringLiteral("NAME"), QStringLiteral("NAME")});
    w.ChargeList().AddCharge(charge);

    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Главная"));
    for (TQnMetaSource* source : {goods, stock})
        addContainer(w, sheet, ekGrid, source);
    w.SaveFileAs(docPath);
}

// The goods' first name becomes firstName, and a second view of the goods
// ("Те же товары") follows the first by NAME: the link keeps the master's
// value it used last.
inline void addGoodsFollowingByName(const QString& docPath, const QString& firstName)
{
    makeShopDatabase(QFileInfo(docPath).dir().filePath(QStringLiteral("shop.db")),
                     {firstName, QStringLiteral("Кофе"), QStringLiteral("Сахар")});
    TVeskViewForm w;
    w.OpenFile(docPath);
    addShopSource(w, "Те же товары", dtADO, "SHOP", "GOODS", {"ID", "NAME"});
    TQnFilterStruct* link = w.Coordinator().Links().Add(std::make_unique<TQnFilterStruct>());
    link->ID = 0;
    link->NAME = QStringLiteral("По имени");
    link->SOURCE_NAME = QStringLiteral("Те же товары");
    link->FIELD_NAME = QStringLiteral("NAME");
    link->MASTER_SOURCE = QStringLiteral("Товары");
    link->MASTER_FIELD = QStringLiteral("NAME");
    w.SaveFile();
}

// Every entry of an archive: name -> bytes (empty when it cannot be read).
inline QMap<QString, QByteArray> zipEntries(const QString& path)
{
    QMap<QString, QByteArray> entries;
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0)
            continue;
        QByteArray data;
        if (zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0)) {
            data.resize(qsizetype(st.size));
            const zip_int64_t read = zip_fread(f, data.data(), st.size);
            data.resize(read < 0 ? 0 : qsizetype(read));
            zip_fclose(f);
        }
        entries.insert(QString::fromUtf8(st.name), data);
    }
    zip_discard(z);
    return entries;
}

// Puts bytes in place of the entry name of the archive, which must hold it.
inline void replaceZipEntry(const QString& path, const char* name, const QByteArray& bytes)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &code);
    ASSERT_NE(z, nullptr);
    const zip_int64_t index = zip_name_locate(z, name, 0);
    ASSERT_GE(index, 0) << name;
    auto* copy = static_cast<char*>(malloc(size_t(bytes.size())));
    memcpy(copy, bytes.constData(), size_t(bytes.size()));
    zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(bytes.size()), 1);
    ASSERT_GE(zip_file_replace(z, zip_uint64_t(index), src, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
}

// The archive without the entry name, which it must hold.
inline void removeZipEntry(const QString& path, const char* name)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &code);
    ASSERT_NE(z, nullptr);
    const zip_int64_t index = zip_name_locate(z, name, 0);
    ASSERT_GE(index, 0) << name;
    ASSERT_EQ(zip_delete(z, zip_uint64_t(index)), 0);
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

// An archive as a map: ini part files as "section/key" -> value (their
// sections may come in another order after a save into a fresh folder),
// every other entry as its bytes.
inline QMap<QString, QByteArray> archiveMap(const QString& path)
{
    QMap<QString, QByteArray> map;
    const QMap<QString, QByteArray> entries = zipEntries(path);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (!it.key().endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive)) {
            map.insert(it.key(), it.value());
            continue;
        }
        QByteArray section;
        for (QByteArray line : it.value().split('\n')) {
            line = line.trimmed();
            if (line.startsWith('[')) {
                section = line;
                continue;
            }
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                map.insert(it.key() + QLatin1Char('/') + QString::fromLatin1(section + line.left(eq)), line.mid(eq + 1));
        }
    }
    return map;
}

// Records in a stored virtual table (the "data/<database>/<table>.xml" entry);
// -1 when the archive has no such entry.
inline int storedRecords(const QMap<QString, QByteArray>& entries, const QString& database, const QString& table)
{
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (it.key().compare(QStringLiteral("data/%1/%2.xml").arg(database, table), Qt::CaseInsensitive) == 0)
            return int(it.value().count("<record "));
    return -1;
}

} // namespace vesk::test
