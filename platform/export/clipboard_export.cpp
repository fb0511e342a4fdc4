/*
 * Builds clipboard data from one export source: tab-separated text without the title and an HTML
 * table with it, both produced as UTF-8.
 */
#include "platform/export/clipboard_export.h"
#include "platform/export/html_export.h"
#include "platform/export/text_export.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QMimeData* exportMimeData(const TExportSource& source, const TExportOptions& options)
{
    TExportOptions textOptions = options;
    // Both forms are decoded with fromUtf8 below, so code page 1251 output is turned off.
    textOptions.cp1251 = false;
    QByteArray text, html;
    // Pasted text is the table alone; the HTML form carries the title.
    TExportOptions tableOnly = textOptions;
    tableOnly.title.clear();
    if (!TTextExport().toBytes(source, tableOnly, text) || !THtmlExport().toBytes(source, textOptions, html))
        return nullptr;
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(text));
    data->setHtml(QString::fromUtf8(html));
    return data;
}

bool copyToClipboard(const TExportSource& source, const TExportOptions& options)
{
    std::unique_ptr<QMimeData> data(exportMimeData(source, options));
    if (!data)
        return false;
    // The clipboard takes ownership of the data, so the pointer is released.
    QGuiApplication::clipboard()->setMimeData(data.release());
    return true;
}
