#pragma once
#include "platform/report/report.h"

#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

// Printing prepared pages through the system's printers.
namespace report_printing {

// Names of the installed printers (none on a machine without a print system).
QStringList installedPrinters();

// The printer to print on: the remembered one when it is still installed,
// else the current one.
QString choosePrinter(const QStringList& installed, const QString& remembered, const QString& current);

// Paints the pages (within the printer's page range, 1-based, 0 for all)
// on an open printer at its resolution.
void printPages(QPrinter& printer, const std::vector<TPreparedPage>& pages);

// The print dialog; tests replace it. True when the user chose to print.
using TPrintDialogHook = std::function<bool(QPrinter& printer, QWidget* parent)>;
void setPrintDialogHook(TPrintDialogHook hook);

// Selects the remembered printer, sets the copies, asks through the print
// dialog and prints. Afterwards printerName holds the printer used and copies
// the copies chosen (when above 0). False when the dialog was cancelled.
bool printReport(const std::vector<TPreparedPage>& pages, QString& printerName, int& copies,
                 QWidget* parent = nullptr);

} // namespace report_printing
