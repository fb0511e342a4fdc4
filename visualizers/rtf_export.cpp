/*
 * Builds RTF documents around a TRtfDocument body and writes them to disk. BuildDocument resolves
 * the title and footer paths through the global path and hands each file to readPart. readPart
 * decodes the file as Windows-1251, then either adds the builder's color table and page settings
 * (title) or cuts it down to its paragraphs (footer), and fills field placeholders before date
 * function calls. SaveDocument forces the rtf extension, writes the assembled lines and can open
 * the file through a process-wide opener; ExportDocument picks the output name first, possibly by
 * asking the user.
 */
#include "visualizers/rtf_export.h"

#include "platform/core/error.h"
#include "platform/dataset/field.h"
#include "platform/export/rtf_export.h"
#include "platform/text/cp1251.h"
#include "platform/text/date_time.h"
#include "platform/text/stored_format.h"
#include "platform/ui/ui_service.h"
#include "visualizers/rtf_export_dialog.h"
#include "foundation/ui/desktop_open.h"
#include "platform/core/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Every error message raised here starts with this text.
const QString kPrefix = QStringLiteral("RTF - экспорт.\r");

// The file-name part of a path written with "/" or "\".
QString fileNamePart(const QString& path)
{
    // Whichever separator comes last wins; with none, lastIndexOf gives -1 and the whole path is
    // kept, so "C:\dir/a.rtf" gives "a.rtf".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QStringList splitLines(const QString& text)
{
    // \r\n is tried first so a Windows line end splits once rather than leaving an extra empty
    // line; the pattern is compiled only once.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

const char* const kMonths[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                 "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

void openWithAssociatedProgram(const QString& fileName)
{
    OpenFileWithDesktop(fileName);
}

// A function-local static, so every builder shares one opener, set up on first use.
TQnRTFExport::TDocumentOpener& documentOpener()
{
    static TQnRTFExport::TDocumentOpener opener = openWithAssociatedProgram;
    return opener;
}

} // namespace

void TQnRTFExport::SetDocumentOpener(TDocumentOpener opener)
{
    // An empty opener puts desktop opening back, so documentOpener never holds an empty function.
    documentOpener() = opener ? std::move(opener) : TDocumentOpener(openWithAssociatedProgram);
}

TQnRTFExport::TQnRTFExport(QObject* owner) : QObject(owner)
{
    Reset();
}

void TQnRTFExport::Reset()
{
    m_doc.reset();
    // The order of this list is the order GetFunctionNames reports, and each help text separates
    // its lines with \r.
    m_functions = {
        {QStringLiteral("EXTRACT_DAY_NUM"),
         QStringLiteral("Вытаскивает номер дня из даты\rНа входе: 1 параметр (TDateTime)\rНа выходе: номер дня (integer)")},
        {QStringLiteral("EXTRACT_MONTH_NUM"),
         QStringLiteral("Вытаскивает номер месяца из даты\rНа входе: 1 параметр (TDateTime)\rНа выходе: номер месяца (integer)")},
        {QStringLiteral("EXTRACT_YEAR_NUM"),
         QStringLiteral("Вытаскивает номер года из даты\rНа входе: 1 параметр (TDateTime)\rНа выходе: номер года (integer)")},
        {QStringLiteral("EXTRACT_MONTH_STR"),
         QStringLiteral("Вытаскивает название месяца из даты\rНа входе: 1 параметр (TDateTime)\rНа выходе: название месяца (string)")},
        {QStringLiteral("EXTRACT_MONTH_STR_UPPER"),
         QStringLiteral("Вытаскивает название месяца из даты\rНа входе: 1 параметр (TDateTime)\rНа выходе: название месяца "
                        "(string) в верхнем регистре")},
    };
}

void TQnRTFExport::SetGlobalPath(const QString& path)
{
    if (path.isEmpty())
        return;
    m_globalPath = path;
    // Trailing separators are stripped but a lone "/" is kept: "D:\docs\\" becomes "D:\docs".
    while (m_globalPath.size() > 1 && (m_globalPath.endsWith(QLatin1Char('\\')) || m_globalPath.endsWith(QLatin1Char('/'))))
        m_globalPath.chop(1);
}

QString TQnRTFExport::withGlobalPath(const QString& path) const
{
    if (m_globalPath.isEmpty() || path.isEmpty())
        return path;
    // With a global path only the file name survives: global "G" and "x/y/title.rtf" give
    // "G/title.rtf"; an empty path stays empty, so a part left unset stays unset.
    return m_globalPath + QLatin1Char('/') + fileNamePart(path);
}

void TQnRTFExport::GetFunctionNames(QStringList& list) const
{
    for (const auto& [name, help] : m_functions)
        list.append(name);
}

QString TQnRTFExport::GetFunctionHelp(const QString& name) const
{
    for (const auto& [n, help] : m_functions)
        if (n == name)
            return help;
    return {};
}

QString TQnRTFExport::FillFields(const QString& text) const
{
    // With no data set, a closed one, or no record, placeholders are left as they are.
    if (!m_dataSet || !m_dataSet->active() || m_dataSet->isEmpty())
        return text;
    QString out = text;
    // Every field is tried, and a placeholder that names no field stays in the text.
    for (int i = 0; i < m_dataSet->fieldCount(); ++i) {
        const TField* f = m_dataSet->field(i);
        // The value is text inside the document: its markup characters are escaped.
        out.replace(QLatin1Char('[') + f->fieldName() + QLatin1Char(']'), rtfEscaped(f->asString()));
    }
    return out;
}

QString TQnRTFExport::FunctionValue(const QString& name, const QString& argument)
{
    TDateTime value = 0;
    // An argument that does not parse as a stored date-time, or parses to zero, makes the whole
    // call disappear from the text.
    if (!parseStoredDateTime(argument.trimmed(), value) || value == 0)
        return {};
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    if (name == QLatin1String("EXTRACT_DAY_NUM"))
        return QString::number(day);
    if (name == QLatin1String("EXTRACT_MONTH_NUM"))
        return QString::number(month);
    if (name == QLatin1String("EXTRACT_YEAR_NUM"))
        return QString::number(year);
    // Month names are indexed by month minus one; the numeric names have already been handled
    // above.
    const QString month_ = QString::fromUtf8(kMonths[month - 1]);
    if (name == QLatin1String("EXTRACT_MONTH_STR"))
        return month_;
    if (name == QLatin1String("EXTRACT_MONTH_STR_UPPER"))
        return month_.toUpper();
    return {};
}

QString TQnRTFExport::FillFunctions(const QString& text) const
{
    QString output;
    QString rest = text;
    // Each round finds the earliest "NAME(" among all functions, copies the text before it, and
    // replaces the call with its value. Requiring "(" stops EXTRACT_MONTH_STR from matching inside
    // EXTRACT_MONTH_STR_UPPER. Output already produced is never searched again, so a value is
    // never expanded twice.
    for (;;) {
        qsizetype best = -1;
        QString bestName;
        for (const auto& [name, help] : m_functions) {
            const qsizetype at = rest.indexOf(name + QLatin1Char('('));
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                bestName = name;
            }
        }
        if (best < 0)
            return output + rest;
        output += rest.left(best);
        rest = rest.mid(best);
        const qsizetype open = bestName.size();
        // The argument ends at the first ")" after the name, so an argument cannot contain
        // parentheses; with no ")" the rest is copied unchanged and filling stops.
        const qsizetype close = rest.indexOf(QLatin1Char(')'), open);
        if (close < 0)
            return output + rest;
        // open is the index of "(": in "EXTRACT_DAY_NUM(x)" it is 15, so the argument is
        // rest.mid(16, close - 16).
        output += FunctionValue(bestName, rest.mid(open + 1, close - open - 1));
        rest = rest.mid(close + 1);
    }
}

QStringList TQnRTFExport::readPart(const QString& path, bool title) const
{
    if (!QFileInfo::exists(path))
        throw EQnError(kPrefix + (title ? QStringLiteral("Не найден файл с содержимым заголовка документа:\r")
                                        : QStringLiteral("Не найден файл с содержимым завершающей части документа:\r"))
                       + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EQnError(kPrefix + (title ? QStringLiteral("Ошибка загрузки заголовочной части документа:\r")
                                        : QStringLiteral("Ошибка загрузки завершающей части документа:\r"))
                       + path);
    // Title and footer files are decoded as Windows-1251.
    QString text = fromCp1251(file.readAll());
    if (title) {
        // The builder's color table goes in front of the file's own "{\colortbl" group. The text
        // is then trimmed and its last character, the closing brace of an RTF file, is dropped, so
        // the page settings follow on a new line inside the still-open document.
        const qsizetype at = text.indexOf(QLatin1String("{\\colortbl"));
        if (at >= 0)
            text.insert(at, m_doc.colorTableText());
        text = text.trimmed();
        text.chop(1);
        text += QLatin1Char('\r') + m_doc.page().settingsText();
    } else {
        // A footer keeps only what starts at its first "\pard", dropping the file's header groups;
        // without one it adds nothing, and chop on empty text does nothing.
        text = text.trimmed();
        const qsizetype at = text.indexOf(QLatin1String("\\pard"));
        text = at >= 0 ? text.mid(at) : QString();
        text.chop(1);
    }
    // Fields are filled before functions, so a function argument can itself be a placeholder such
    // as "[Date]".
    return splitLines(FillFunctions(FillFields(text)));
}

void TQnRTFExport::BuildDocument(QStringList& lines) const
{
    // An empty resolved path skips that part entirely.
    const QString title = withGlobalPath(TitlePath);
    const QString footer = withGlobalPath(FooterPath);
    // Refuses an unfinished table before any file is read.
    if (m_doc.tableBuilding())
        m_doc.buildDocument();
    const QStringList footerLines = footer.isEmpty() ? QStringList() : readPart(footer, false);
    const QStringList titleLines = title.isEmpty() ? QStringList() : readPart(title, true);
    lines = m_doc.buildDocument(titleLines, footerLines);
}

void TQnRTFExport::SaveDocument(const QString& fileName, bool open) const
{
    const QFileInfo info(fileName);
    QString name = fileName;
    // The suffix comparison is case-sensitive: "report" gets ".rtf" added, while "a.txt" and
    // "a.RTF" both have their suffix replaced by "rtf".
    if (info.suffix().isEmpty())
        name += QStringLiteral(".rtf");
    else if (info.suffix() != QLatin1String("rtf"))
        name = name.left(name.size() - info.suffix().size()) + QStringLiteral("rtf");
    QStringList lines;
    // The document is built before anything is written, so a build error leaves no file behind.
    BuildDocument(lines);
    QString error;
    if (!WriteWholeFile(name, TRtfDocument::toBytes(lines), &error))
        throw EQnError(kPrefix + QStringLiteral("Ошибка сохранения документа в файл:\r") + name + QStringLiteral("\r\r")
                       + error);
    // The opener runs only when the file is actually on disk after writing.
    if (open && QFileInfo::exists(name))
        documentOpener()(name);
}

bool TQnRTFExport::ExportDocument(bool askName, bool open) const
{
    // Without a global path OutPutFile is used as given; with one, only its file name is placed
    // under the global path.
    QString name = m_globalPath.isEmpty() ? OutPutFile : withGlobalPath(OutPutFile);
    if (!m_globalPath.isEmpty() && OutPutFile.isEmpty())
        name.clear();
    if (askName) {
        // The question starts in the documents folder and proposes only the file name of
        // OutPutFile; the chosen name replaces any computed one.
        UiFileRequest request;
        request.filter = QStringLiteral("RTF Формат|*.rtf");
        request.defaultExt = QStringLiteral("rtf");
        request.initialDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        request.fileName = fileNamePart(OutPutFile);
        request.mustExist = false;
        if (!uiService().saveFile(request))
            return false;
        name = request.fileName;
    }
    if (name.isEmpty())
        throw EQnError(kPrefix + QStringLiteral("Не задано имя выходного файля (поле OutPutFile)."));
    SaveDocument(name, open);
    return true;
}

bool TQnRTFExport::EditComponent(QWidget* parent)
{
    // The dialog is modal and writes its values into this builder when accepted.
    TFormRTFExportCfg form(*this, parent);
    return form.exec() == QDialog::Accepted;
}
