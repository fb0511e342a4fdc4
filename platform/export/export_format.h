#pragma once
#include "platform/core/error.h"
#include "platform/export/export_source.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// A failed export: the file could not be written. An earlier file of the
// same name is left as it was.
VESK_DECLARE_ERROR(EExportError, EQnError)

// Called every few thousand rows and at the end; false stops the export.
using TExportProgress = std::function<bool(int done, int total)>;

struct TExportOptions
{
    QString title;                 // caption where the format has one (HTML, RTF, LaTeX, XML, sheet name)
    QString name;                  // what is exported (a grid's caption): an HTML page's title when there is no title
    bool captions = true;          // a first row of column captions
    QString tableName;             // INSERT target of the SQL export; the title when empty
    bool cp1251 = false;           // text and SQL files in code page 1251 instead of UTF-8
    TExportProgress progress;
};

// One export format. exportTo writes the whole table or nothing: false when
// the progress callback stopped it, EExportError when it could not be written.
class TExportFormat
{
public:
    virtual ~TExportFormat() = default;
    virtual QString id() const = 0;          // "xlsx", "rtf", ...
    virtual QString caption() const = 0;     // the line of the file chooser
    virtual QString extension() const = 0;   // without the dot
    virtual bool exportTo(const TExportSource& source, const QString& fileName,
                          const TExportOptions& options) const = 0;
};

// Formats written as one byte stream, through TWholeFile, with progress.
// Subclasses fill the three hooks; writeTo gives the same bytes to any device
// (the clipboard takes the text and HTML forms this way).
class TStreamExportFormat : public TExportFormat
{
public:
    bool exportTo(const TExportSource& source, const QString& fileName,
                  const TExportOptions& options) const final;
    bool writeTo(QIODevice& device, const TExportSource& source, const TExportOptions& options) const;
    // The bytes in memory; false when progress stopped it.
    bool toBytes(const TExportSource& source, const TExportOptions& options, QByteArray& bytes) const;

protected:
    struct Context
    {
        const TExportSource& source;
        const TExportOptions& options;
        QByteArray out;           // flushed to the device every few thousand rows
        std::vector<int> widths;  // column sizes of the formats that measure first
        QString lead;             // text every row starts with, for formats that repeat one
    };
    virtual void begin(Context&) const {}
    virtual void row(Context& ctx, int row) const = 0;
    virtual void end(Context&) const {}
    // Text in the file's encoding: UTF-8 unless a format or the options ask for 1251.
    virtual QByteArray encode(const QString& text, const TExportOptions& options) const;
    void put(Context& ctx, const QString& text) const { ctx.out += encode(text, ctx.options); }
};

// Every format the program offers, in the order of the export dialog.
const std::vector<std::unique_ptr<TExportFormat>>& exportFormats();
const TExportFormat* findExportFormat(const QString& id);

// Text of a value as SQL, XML and LaTeX exports write it: numbers with a
// point, dates as ISO text, booleans 1/0, texts as they are.
QString exportPlainText(const TExportValue& value);
