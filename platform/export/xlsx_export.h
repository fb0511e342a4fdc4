#pragma once
#include "platform/export/export_format.h"

// An Excel workbook (.xlsx) through libxlsxwriter: captions in bold, numbers
// as numbers and dates as dates, each shown in its field's display format as
// the grid shows it, booleans as booleans. Past the sheet's row limit the
// rows go on in a new sheet.
// Written into a temporary file beside the target and renamed over it only
// when complete.
class TXlsxExport : public TExportFormat
{
public:
    QString id() const override { return QStringLiteral("xlsx"); }
    QString caption() const override { return QStringLiteral("Книга Microsoft Excel (*.xlsx)"); }
    QString extension() const override { return QStringLiteral("xlsx"); }
    bool exportTo(const TExportSource& source, const QString& fileName,
                  const TExportOptions& options) const override;

    // Rows of one sheet, captions included (the format's own limit; tests lower it).
    static void setRowsPerSheet(int rows);
};
