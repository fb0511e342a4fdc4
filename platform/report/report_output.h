#pragma once
#include "platform/report/report.h"

#include <QIODevice>
#include <memory>
#include <vector>

// Writes prepared pages to a file, whole or not at all (an earlier file of
// the same name stays as it was); EReportError when it cannot be written.
class TReportOutput
{
public:
    virtual ~TReportOutput() = default;
    virtual QString id() const = 0;          // "pdf", "htm", "rtf", "csv"
    virtual QString extension() const = 0;   // with the dot
    // title: the report's name where the format keeps one (an HTML page's
    // title, a PDF's document title).
    void write(const std::vector<TPreparedPage>& pages, const QString& fileName, const QString& title = {}) const;
    // The bytes a file would hold.
    QByteArray toBytes(const std::vector<TPreparedPage>& pages, const QString& title = {}) const;

protected:
    virtual void writeTo(QIODevice& device, const std::vector<TPreparedPage>& pages, const QString& title) const = 0;
};

// The same painting as the preview, one PDF page per report page.
class TPdfReportOutput : public TReportOutput
{
public:
    QString id() const override { return QStringLiteral("pdf"); }
    QString extension() const override { return QStringLiteral(".pdf"); }

protected:
    void writeTo(QIODevice& device, const std::vector<TPreparedPage>& pages, const QString& title) const override;
};

// Pages as blocks of placed texts (UTF-8, every text escaped).
class THtmlReportOutput : public TReportOutput
{
public:
    QString id() const override { return QStringLiteral("htm"); }
    QString extension() const override { return QStringLiteral(".htm"); }

protected:
    void writeTo(QIODevice& device, const std::vector<TPreparedPage>& pages, const QString& title) const override;
};

// Texts as rows of a table: the texts of a page at the same height form a
// row, left to right, separated by ";" (code page 1251, CR LF).
class TCsvReportOutput : public TReportOutput
{
public:
    QString id() const override { return QStringLiteral("csv"); }
    QString extension() const override { return QStringLiteral(".csv"); }

protected:
    void writeTo(QIODevice& device, const std::vector<TPreparedPage>& pages, const QString& title) const override;
};

// An RTF document (code page 1251 declared) with the first page's size and
// orientation, the texts placed in frames where the page shows them.
class TRtfReportOutput : public TReportOutput
{
public:
    QString id() const override { return QStringLiteral("rtf"); }
    QString extension() const override { return QStringLiteral(".rtf"); }
    // The document's first lines: margins, paper size (tenths of a millimetre
    // times 5.64, in twips) and \landscape for a wide page.
    static QString header(double pageWidth, double pageHeight);

protected:
    void writeTo(QIODevice& device, const std::vector<TPreparedPage>& pages, const QString& title) const override;
};

// Every output by id, in the order above.
const std::vector<std::unique_ptr<TReportOutput>>& reportOutputs();
const TReportOutput* findReportOutput(const QString& id);
