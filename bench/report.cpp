// A table report of 10,000 rows to PDF: building the pages and writing them,
// in pages per second, set against painting the same texts straight onto a
// PDF writer (no report). Also the resident memory the page list takes and
// what writing the PDF adds on top of it (the goal: nothing that grows with
// the pages beyond the page list).
#include <benchmark/benchmark.h>
#include "bench/bench_support.h"
#include "platform/dataset/mem_table.h"
#include "platform/report/report.h"
#include "platform/report/report_output.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

// Builds a 10,000-row in-memory table, prepares an automatic table report over it, and times three
// things: building the pages, writing them through the registered "pdf" report output, and
// painting the same prepared pages straight onto a QPdfWriter as a reference. Resident memory is
// sampled before and after preparing. The peak is reset before writing, so the peak minus the
// after-build figure shows only what writing adds. The figures are printed with printf from the
// single iteration rather than taken from the framework's timing.
constexpr int kRows = 10000;

using vesk::bench::nowSec;

// The same pages painted without the report: every text at its place.
void paintDirect(const std::vector<TPreparedPage>& pages, const QString& file)
{
    QPdfWriter writer(file);
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Arial"), 10));
    // Maps 254 rect units to 300 device dots, which is one inch at the 300 dpi set above; a rect x
    // of 127 lands at 150 dots.
    const double scale = 300 / 254.0;
    for (size_t i = 0; i < pages.size(); ++i) {
        // The writer already holds the first page, so a new page is started only before the second
        // and later ones.
        if (i > 0)
            writer.newPage();
        for (const TDrawItem& item : pages[i].items)
            painter.drawText(QRectF(item.rect.x() * scale, item.rect.y() * scale, item.rect.width() * scale,
                                    item.rect.height() * scale),
                             int(item.alignment), item.text);
    }
}

void BM_ReportToPdf(benchmark::State& state)
{
    for (auto _ : state) {
        TMemTable table;
        table.setObjectName(QStringLiteral("Goods"));
        table.fieldDefs().add("ID", TFieldType::ftInteger);
        table.fieldDefs().add("NAME", TFieldType::ftString, 30);
        table.fieldDefs().add("GRP", TFieldType::ftString, 10);
        table.fieldDefs().add("QTY", TFieldType::ftFloat);
        table.fieldDefs().add("PRICE", TFieldType::ftFloat);
        table.createDataSet();
        for (int i = 0; i < kRows; ++i)
            table.appendRecord({i + 1, QStringLiteral("Товар %1").arg(i), QStringLiteral("Г%1").arg(i / 50),
                                (i % 17) * 1.5, 10.0 + i % 100});
        table.first();
        TReport report;
        report.dictionary().addDataSet(QStringLiteral("Main.Goods"), &table, QStringLiteral("Товары"));
        report.setTemplate(TReportTemplate::automaticTable(table, QStringLiteral("Main.Goods"),
                                                           QStringLiteral("Остатки")));
        // Removed with its files when the iteration ends, so both PDFs live only for this run.
        QTemporaryDir dir;

        const qint64 before = vesk::bench::residentBytes();
        double t0 = nowSec();
        report.prepare();
        const double build = nowSec() - t0;
        const qint64 afterBuild = vesk::bench::residentBytes();
        const int pages = report.pageCount();

        // Resetting the peak here keeps the page building out of peakWrite, which then covers only
        // the PDF writing.
        vesk::bench::resetPeakResident();
        t0 = nowSec();
        findReportOutput(QStringLiteral("pdf"))->write(report.pages(), dir.filePath(QStringLiteral("r.pdf")));
        const double pdf = nowSec() - t0;
        const qint64 peakWrite = vesk::bench::peakResidentBytes();

        t0 = nowSec();
        // Reuses the same page list the report output just wrote, so both outputs draw identical
        // items.
        paintDirect(report.pages(), dir.filePath(QStringLiteral("direct.pdf")));
        const double direct = nowSec() - t0;

        std::printf("\nTable report of %d rows, %d pages, to PDF\n", kRows, pages);
        std::printf("  build pages (two passes): %7.3f s  %8.0f pages/s\n", build, pages / build);
        std::printf("  write PDF:                %7.3f s  %8.0f pages/s\n", pdf, pages / pdf);
        std::printf("  whole report to PDF:                %8.0f pages/s\n", pages / (build + pdf));
        std::printf("  reference, texts painted directly: %7.3f s  %8.0f pages/s\n", direct, pages / direct);
        // A ratio above 1 means the report output took longer than the direct painting.
        std::printf("  PDF writing / direct painting (which draws no cell frames): ratio %.2f\n", pdf / direct);
        // The clamp to zero covers a write peak that stays below the resident size measured after
        // building.
        std::printf("  page list: %.1f MB (%.1f KB a page); writing the PDF adds at peak %.1f MB\n",
                    double(afterBuild - before) / 1048576.0, double(afterBuild - before) / 1024.0 / pages,
                    double(std::max<qint64>(0, peakWrite - afterBuild)) / 1048576.0);
        std::printf("  peak resident: %.1f MB\n", double(vesk::bench::peakResidentBytes()) / 1048576.0);
    }
}
// One iteration only: each pass builds 10,000 rows and writes two PDFs.
BENCHMARK(BM_ReportToPdf)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return vesk::bench::runWidgetBenchmarks(argc, argv);
}
