/*
 * Prints prepared pages on a QPrinter. printReport picks the printer, sets the copies and the page
 * range, and runs either the installed dialog hook or a QPrintDialog. It then hands the set-up
 * printer to printPages and writes back the printer name and copy count. printPages gives every
 * page a paper size taken from its own width and height, so a report whose pages differ in size
 * prints each on a matching sheet.
 */
#include "platform/report/ui/report_printer.h"
#include "platform/report/report_painter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace report_printing {

namespace {
TPrintDialogHook& dialogHook()
{
    // The hook is empty until setPrintDialogHook is called, and an empty hook means the real print
    // dialog is shown.
    static TPrintDialogHook hook;
    return hook;
}
} // namespace

QStringList installedPrinters()
{
    return QPrinterInfo::availablePrinterNames();
}

QString choosePrinter(const QStringList& installed, const QString& remembered, const QString& current)
{
    if (!remembered.isEmpty() && installed.contains(remembered))
        return remembered;
    return current;
}

void printPages(QPrinter& printer, const std::vector<TPreparedPage>& pages)
{
    if (pages.empty())
        return;
    int from = 1, to = int(pages.size());
    // A range applies only when the user chose a page range with a start above 0, and it is
    // clamped to the pages there are. With 10 pages, a range of 3 to 0 prints 3 to 10, and 3 to 20
    // also prints 3 to 10.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
    }
    // Page sizes in tenths of a millimetre become millimetres. With zero margins and a full-page
    // printer, the painter's origin is the paper's corner.
    auto layoutOf = [](const TPreparedPage& p) {
        return QPageLayout(QPageSize(QSizeF(p.width / 10.0, p.height / 10.0), QPageSize::Millimeter),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    };
    printer.setFullPage(true);
    // The first page's layout must be set before the painter begins. Later pages get theirs just
    // before newPage.
    printer.setPageLayout(layoutOf(pages[size_t(from - 1)]));
    QPainter painter;
    if (!painter.begin(&printer))
        throw EReportError(QStringLiteral("Не удалось начать печать на принтере %1").arg(printer.printerName()));
    // Converts tenths of a millimetre to printer dots; at 600 dpi each tenth of a millimetre is
    // about 2.36 dots.
    const double scale = printer.resolution() / 254.0;
    for (int i = from; i <= to; ++i) {
        if (i > from) {
            printer.setPageLayout(layoutOf(pages[size_t(i - 1)]));
            printer.newPage();
        }
        paintReportPage(painter, pages[size_t(i - 1)], scale);
    }
    painter.end();
}

void setPrintDialogHook(TPrintDialogHook hook)
{
    dialogHook() = std::move(hook);
}

bool printReport(const std::vector<TPreparedPage>& pages, QString& printerName, int& copies, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    // The remembered name is used only if that printer is still installed; otherwise the system's
    // default stays.
    const QString name = choosePrinter(installedPrinters(), printerName, printer.printerName());
    if (!name.isEmpty())
        printer.setPrinterName(name);
    printer.setCopyCount(std::max(1, copies));
    printer.setFromTo(1, std::max(1, int(pages.size())));
    bool accepted;
    if (dialogHook()) {
        accepted = dialogHook()(printer, parent);
    } else {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, std::max(1, int(pages.size())));
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return false;
    printPages(printer, pages);
    printerName = printer.printerName();
    // A copy count of 0 from the printer leaves the caller's value as it was.
    if (printer.copyCount() > 0)
        copies = printer.copyCount();
    return true;
}

} // namespace report_printing
