// Builds the demo document and its database from readable sources:
//   <src>/demo.sql                 SQL text run into a new "demo.sqlite"
//   <src>/*.ini                    the document's part files (UTF-8, LF), stored
//                                  in code page 1251 with CR LF line ends
//   <src>/Reports/*                report templates, copied as they are
//   <src>/data/<base>/<table>.csv  virtual-database tables: a header of
//                                  "NAME:TYPE" columns (string, integer, float),
//                                  then one record a line, values split by ";"
// The document is then opened and saved once by the program's document
// window (offscreen), so its parts are stored as the program writes them and
// a user's open and save gives them back unchanged. An error shown on the way
// fails the run. The program's pictures (bitmap.bin) lie beside this tool.
// Usage: make_demo <src folder> <output folder>; writes demo.vesk and demo.sqlite.

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "platform/core/error.h"
#include "platform/dataset/mem_table.h"
#include "platform/text/cp1251.h"
#include "platform/ui/batch_ui_service.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"
#include "platform/core/whole_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EQnError(QStringLiteral("cannot read %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

void makeDatabase(const QString& sqlFile, const QString& target)
{
    QFile::remove(target);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(target).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw EQnError(QStringLiteral("cannot create %1").arg(target));
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, readText(sqlFile).toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        QFile::remove(target);
        throw EQnError(QStringLiteral("%1: %2").arg(sqlFile, message));
    }
}

void copyPart(const QString& source, const QString& target)
{
    QString text = readText(source);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    bool lossy = false;
    const QByteArray bytes = toCp1251(text, &lossy);
    if (lossy)
        throw EQnError(QStringLiteral("%1 holds characters outside code page 1251").arg(source));
    if (!WriteWholeFile(target, bytes))
        throw EQnError(QStringLiteral("cannot write %1").arg(target));
}

TFieldType typeOf(const QString& word)
{
    if (word == QLatin1String("integer"))
        return TFieldType::ftInteger;
    if (word == QLatin1String("float"))
        return TFieldType::ftFloat;
    if (word == QLatin1String("string"))
        return TFieldType::ftString;
    throw EQnError(QStringLiteral("unknown column type %1").arg(word));
}

void loadTable(TMemTable* table, const QString& csvFile)
{
    QStringList lines = readText(csvFile).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        throw EQnError(QStringLiteral("%1 has no header").arg(csvFile));
    QList<TFieldType> types;
    for (const QString& column : lines.takeFirst().trimmed().split(QLatin1Char(';'))) {
        const QString name = column.section(QLatin1Char(':'), 0, 0).trimmed();
        const TFieldType type = typeOf(column.section(QLatin1Char(':'), 1, 1).trimmed());
        table->fieldDefs().add(name, type, type == TFieldType::ftString ? 60 : 0);
        types << type;
    }
    table->createDataSet();
    for (const QString& line : lines) {
        const QStringList values = line.trimmed().split(QLatin1Char(';'));
        if (values.size() != types.size())
            throw EQnError(QStringLiteral("%1: wrong number of values in \"%2\"").arg(csvFile, line));
        QVariantList record;
        for (int i = 0; i < values.size(); ++i) {
            const QString v = values[i].trimmed();
            if (types[i] == TFieldType::ftInteger)
                record << v.toInt();
            else if (types[i] == TFieldType::ftFloat)
                record << v.toDouble();
            else
                record << v;
        }
        table->appendRecord(record);
    }
}

// Opens the document in a document window and saves it again.
void storeAsTheProgramWrites(const QString& document)
{
    BatchUiService ui;
    UiServiceScope scope(ui);
    {
        TVeskViewForm window;
        window.OpenFile(document);
        window.SaveFile();
    }
    QFile::remove(QFileInfo(document).dir().filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".~vesk")));
    if (ui.failed())
        throw EQnError(QStringLiteral("the document window showed an error for %1").arg(document));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_demo <src folder> <output folder>\n");
        return 2;
    }
    const QDir src(args[1]);
    const QDir out(args[2]);
    try {
        QDir().mkpath(out.absolutePath());
        makeDatabase(src.filePath(QStringLiteral("demo.sql")), out.filePath(QStringLiteral("demo.sqlite")));

        // The document's work folder lives in a private per-user folder of this run.
        QTemporaryDir appData;
        TQnVeskFile::setAppDataFolder(appData.path());
        const QString document = out.filePath(QStringLiteral("demo.vesk"));
        QFile::remove(document);
        QFile::remove(out.filePath(QStringLiteral("demo.~vesk")));
        TQnVeskFile doc;
        doc.setFileName(document);
        for (const QString& part : src.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
            copyPart(src.filePath(part), doc.partFile(part));

        const QDir reports(src.filePath(QStringLiteral("Reports")));
        for (const QString& name : reports.entryList(QDir::Files, QDir::Name)) {
            const QString target = QDir(doc.reportsDir()).filePath(name);
            QFile::remove(target);
            if (!QFile::copy(reports.filePath(name), target))
                throw EQnError(QStringLiteral("cannot copy %1").arg(reports.filePath(name)));
        }

        TQnCDSSession session;
        const QDir data(src.filePath(QStringLiteral("data")));
        for (const QString& base : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            TQnCDSDatabase* database = session.AddDatabase(base);
            const QDir tables(data.filePath(base));
            for (const QString& csv : tables.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
                loadTable(database->AddTable(QFileInfo(csv).completeBaseName()), tables.filePath(csv));
        }
        doc.SaveData(&session);
        doc.save();
        storeAsTheProgramWrites(document);
    } catch (const EQnError& e) {
        std::fprintf(stderr, "make_demo: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
