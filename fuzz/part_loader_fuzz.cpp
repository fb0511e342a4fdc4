// libFuzzer program over the part-file loaders. An input is the text of one
// part file (code page 1251); the environment variable VESK_FUZZ_LOADER names
// the loader it is handed to: ini (the ini file itself and its string lists),
// buttons, environment, connections, scripts, sql_scripts, sources,
// coordinator, pages, charges; or report, where the input is a report
// template's bytes, and a template that reads must read back the same after
// it is written; or a file of its own: table (a virtual database's table
// file), text (the text file of a table in the text form, over fields of every
// kind the form holds), database (a virtual database's database.xml) or
// pictures (a pictures file). Counts are read as the input writes them. A
// part file is read from a file, as a document's are, after the look for its
// section "MAIN"; read as lines instead it must make the same ini file.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVESK_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_part_loaders
//   LSAN_OPTIONS=suppressions=fuzz/lsan.supp VESK_FUZZ_LOADER=sources build-fuzz/fuzz/fuzz_part_loaders \
//       corpus/sources -dict=fuzz/part_files.dict -max_total_time=300 -timeout=10 -max_len=16384
// fuzz/make_seeds.py makes a seed corpus folder per loader from documents
// and folders of part files (the demo, examples/src, the test fixtures). On a busy
// machine ASAN_OPTIONS=allocator_release_to_os_interval_ms=-1 keeps the
// allocator from stalling in madvise for seconds (a false "timeout").
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "data/cds_session.h"
#include "data/cds_storage.h"
#include "data/connection_list.h"
#include "data/environment.h"
#include "data/sql_script.h"
#include "data/xml_sax_loader.h"
#include "foundation/bitmaps_bin.h"
#include "foundation/button_list.h"
#include "foundation/ini_file.h"
#include "meta/charge_list.h"
#include "meta/coordinator.h"
#include "meta/meta_script.h"
#include "meta/meta_source_list.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui_service.h"
#include "platform/report/report_template.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_file.h"

namespace {

// Answers every box with its default and every prompt with Cancel, silently.
class SilentUiService : public UiService
{
public:
    int messageBox(const UiMessage& message) override { return defaultModalResult(message); }
    bool inputQuery(const QString&, const QString&, QString&) override { return false; }
    bool inputPassword(const QString&, QString&) override { return false; }
    bool inputNewPassword(const QString&, QString&) override { return false; }
    bool openFile(UiFileRequest&) override { return false; }
    bool saveFile(UiFileRequest&) override { return false; }
    bool chooseFolder(const QString&, QString&) override { return false; }
};

QByteArray g_loader;

void feed(const TQnIniFile& ini)
{
    const QString main = QStringLiteral("MAIN");
    if (g_loader == "ini") {
        for (const QString& section : ini.ReadSections())
            for (const QString& key : ini.ReadSection(section)) {
                if (key.endsWith(QStringLiteral("_Lines"), Qt::CaseInsensitive))
                    ini.ReadStringList(section, key.chopped(6));
                ini.ReadInteger(section, key, 0);
                ini.ReadFloat(section, key, 0);
                ini.ReadDateTime(section, key, 0);
            }
        (void)ini.toBytes();
    } else if (g_loader == "buttons") {
        TQnButtonList buttons;
        for (const QString& section : ini.ReadSections())
            buttons.loadFromIni(&ini, section);
    } else if (g_loader == "environment") {
        TQnEnvironment environment;
        environment.LoadFromIni(ini, main);
        environment.LoadForcedValues(ini, QStringLiteral("VARIABLES"), QStringLiteral("Локальная"));
    } else if (g_loader == "connections") {
        TQnConnectionList connections;
        connections.LoadFromIni(ini, main);
    } else if (g_loader == "scripts") {
        TQnMetaScript scripts;
        scripts.LoadFromIni(&ini, main);
    } else if (g_loader == "sql_scripts") {
        TQnSQLScriptList scripts;
        scripts.LoadFromIni(ini, nullptr);
    } else if (g_loader == "sources") {
        TQnMetaSourceList sources;
        sources.LoadFromIni(&ini, main);
    } else if (g_loader == "coordinator") {
        TQnMetaCoordinator coordinator;
        coordinator.LoadFromIni(&ini, main);
    } else if (g_loader == "pages") {
        TQnLayoutPageControl pages;
        pages.LoadFromIni(const_cast<TQnIniFile*>(&ini), main);
    } else if (g_loader == "charges") {
        TQnDBChargeList charges;
        charges.LoadFromIni(&ini, main);
    } else {
        std::fprintf(stderr, "VESK_FUZZ_LOADER: unknown loader \"%s\"\n", g_loader.constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QStandardPaths::setTestModeEnabled(true);
    static QApplication app(*argc, *argv);
    static SilentUiService ui;
    static UiServiceScope scope(ui);
    g_loader = qgetenv("VESK_FUZZ_LOADER");
    return 0;
}

void feedReport(const QByteArray& bytes)
{
    if (!TReportTemplate::isOwnFormat(bytes))
        return;
    const TReportTemplate read = TReportTemplate::fromXml(bytes);
    if (!(TReportTemplate::fromXml(read.toXml()) == read)) {
        std::fprintf(stderr, "A report template does not read back as it was written\n");
        std::abort();
    }
}

// The file the loaders that read a file are given: one in memory-backed /dev/shm.
const QString& inputFile()
{
    static const QString fileName =
        QStringLiteral("/dev/shm/vesk-fuzz-%1.part").arg(QCoreApplication::applicationPid());
    return fileName;
}

void writeInput(const QByteArray& bytes)
{
    QFile file(inputFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// A part file as the document reads it: looked through for its section,
// then read from the file. The same text handed over as lines must make the
// same ini file.
void feedPart(const QByteArray& bytes)
{
    writeInput(bytes);
    const TIniPartCheck check = TQnVeskFile::checkIniPart(inputFile(), QStringLiteral("MAIN"));
    const TQnIniFile ini(inputFile());
    QString text = fromCp1251(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    TQnIniFile lines{QString()};
    lines.SetStrings(text.split(QLatin1Char('\n')));
    if (ini.toBytes() != lines.toBytes()) {
        std::fprintf(stderr, "A part file reads otherwise from the file than as lines\n");
        std::abort();
    }
    // The look stops at the first line that is no ini text.
    if (check.iniText && check.hasSection != ini.SectionExists(QStringLiteral("MAIN"))) {
        std::fprintf(stderr, "The look through the part and its reading disagree on its section\n");
        std::abort();
    }
    feed(ini);
}

// These loaders read a file of their own kind.
void feedFile(const QByteArray& bytes)
{
    writeInput(bytes);
    const QString& fileName = inputFile();
    if (g_loader == "table") {
        TMemTable table;
        TQnXMLSAXLoader loader;
        loader.SetFileName(fileName);
        loader.SetDataSet(&table);
        loader.Execute();
    } else if (g_loader == "text") {
        TMemTable table;
        table.fieldDefs().add(QStringLiteral("S"), TFieldType::ftString, 20);
        table.fieldDefs().add(QStringLiteral("N"), TFieldType::ftInteger);
        table.fieldDefs().add(QStringLiteral("L"), TFieldType::ftLargeint);
        table.fieldDefs().add(QStringLiteral("F"), TFieldType::ftFloat);
        table.fieldDefs().add(QStringLiteral("D"), TFieldType::ftDateTime);
        table.fieldDefs().add(QStringLiteral("B"), TFieldType::ftBoolean);
        table.createDataSet();
        TQnCDSTXTDataProvider provider;
        provider.SetDataSet(&table);
        provider.SetRecordCount(3);
        provider.SetEscaped(!bytes.isEmpty() && (bytes.back() & 1));
        provider.LoadFromFile(fileName);
    } else if (g_loader == "database") {
        TQnCDSSession session;
        TQnCDSStorage storage;
        storage.SetDatabase(session.AddDatabase(QStringLiteral("Fuzz")));
        storage.LoadDatabaseFile(fileName);
    } else {
        TQnBitmapsBin pictures;
        pictures.load(fileName);
        for (int i = 0; i < pictures.count(); ++i)
            (void)pictures.maskedBitmap(i);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (g_loader == "report" || g_loader == "table" || g_loader == "text" || g_loader == "database" ||
        g_loader == "pictures") {
        try {
            if (g_loader == "report")
                feedReport(bytes);
            else
                feedFile(bytes);
        } catch (const EQnError&) {
        }
        return 0;
    }
    try {
        feedPart(bytes);
    } catch (const EQnError&) {
        // A refused part is the expected end of a bad input.
    }
    return 0;
}
