#pragma once
#include "foundation/ui/container.h"
#include "platform/report/report.h"
#include "visualizers/source_notice.h"

#include <QPointer>
#include <functional>
#include <optional>

// A template file of this program's format that cannot be read.
VESK_DECLARE_ERROR(EReportTemplateCorrupt, EReportError)

class TDataSet;
class TQnIniFile;
class TQnMetaSource;
class TReportPreview;

// The report's own functions: SETPOSITION and the numbers in words
// (DIGITINWORD, RUBLESINWORD, DOLLARINWORD, UPRUBLESINWORD, BANKRUBLE,
// WEIGHTINWORD, TONINWORD), all in the category "Прочие".
class TQnDBReportFunctionLibrary
{
public:
    // Adds the functions to a report; SETPOSITION finds data sets through
    // that report's dictionary.
    static void install(TReport& report);
};

// Shows a meta source through a report: a preview of the prepared pages,
// zoom, search, the designer, printing on a remembered printer, the data
// window and exports to a spreadsheet, Word, HTML and PDF.
class TQnDBReport : public TQnContainer
{
    Q_OBJECT
public:
    explicit TQnDBReport(QWidget* owner = nullptr);
    ~TQnDBReport() override;

    TQnMetaSource* MetaSource() const;
    void SetMetaSource(TQnMetaSource* source);
    // The caption of a source the report showed and the document no longer
    // has: the report shows nothing and says where it stands which source
    // is missing (a source bound clears it).
    void SetMissingSource(const QString& caption);
    const QString& MissingSource() const { return m_missingSource; }
    void SetOnUserFunction(TReport::TUserFunctionEvent fn) { m_report.setOnUserFunction(std::move(fn)); }
    bool IsDictionaryEmpty() const { return m_report.dictionary().isFieldAliasesEmpty(); }
    bool Active() const { return m_active; }
    bool CloseQuery = true;
    bool ShowProgress = true;

    TReport& report() { return m_report; }
    TReportPreview* preview() const { return m_preview; }
    const QString& printerName() const { return m_printerName; }
    int copies() const { return m_copies; }

    void prepare() override;
    void formButtons() override;
    // The notice follows the commands: whether «Настройка» is among them.
    void buildButtons() override;
    // Builds the report over the meta source's data set and shows it; an error
    // is shown and leaves Active false.
    void ShowReport();

    virtual void SaveTemplate(const QString& fileName);
    // A template of this program's format that does not read, or holds what
    // this program cannot keep, raises EReportTemplateCorrupt; its bytes are
    // kept and written back unchanged. A template saved as it was read is
    // written back byte for byte.
    virtual void LoadTemplate(const QString& fileName);
    // The printer, the copies and the scale: "ZOOM" in percent, and a scale
    // fitted to the window by its name ("ZOOM_MODE").
    virtual void WriteUserSettings(TQnIniFile* ini, const QString& section);
    virtual void ReadUserSettings(TQnIniFile* ini, const QString& section);

    // Field aliases of a data set: "Owner.Name" (or "Main.Name") = caption and
    // each field's label; a closed data set goes to the disabled ones.
    void AddDataSetAliases(TDataSet* dataSet, const QString& caption);
    void ClearDataSetAliases();

    // Opens the designer; true (the container was edited).
    bool EditComponent();

    // Commands.
    void RunScale(QObject* sender = nullptr);
    void RunFind(QObject* sender = nullptr);
    void RunFindAgain(QObject* sender = nullptr);
    void RunTune(QObject* sender = nullptr);
    void RunPrint(QObject* sender = nullptr);
    void RunShowData(QObject* sender = nullptr);
    void RunExportWord(QObject* sender = nullptr);
    void RunExportExcel(QObject* sender = nullptr);
    void RunExportHTML(QObject* sender = nullptr);
    void RunExportPDF(QObject* sender = nullptr);
    void RunRefresh(QObject* sender = nullptr);
    void RunModifyReport(QObject* sender = nullptr);

    // Applies a zoom list item ("75 %", "Ширина страницы", ...).
    void ApplyScale(const QString& item);
    // The items of the «Масштаб» command, and the one that names what the
    // preview shows (-1 when none does).
    static const QString& ScaleItems();
    int shownScaleIndex() const;
    // Writes the prepared report to a file of that extension (".xlsx",
    // ".csv" or ".xls" as CSV text, ".rtf" or ".doc", ".htm", ".pdf");
    // EReportError when it cannot.
    void ExportTo(const QString& fileName);

    // Hooks the tests answer: the designer (true when it changed the
    // template), the search text prompt, the data window, opening an
    // exported file.
    using TDesignHook = std::function<bool(TReportTemplate& t)>;
    void setDesignHook(TDesignHook fn) { m_designHook = std::move(fn); }
    void setFindPrompt(std::function<bool(QString& text)> fn) { m_findPrompt = std::move(fn); }
    void setShowDataHook(std::function<void(TDataSet*)> fn) { m_showData = std::move(fn); }
    void setOpenFileHook(std::function<void(const QString&)> fn) { m_openFile = std::move(fn); }
    // Whether the template came from a file this version cannot read (its
    // bytes are written back unchanged until the report is designed anew).
    bool hasForeignTemplate() const { return m_foreign; }

private:
    void runExport(const QString& extension, const QString& filter);
    void automaticLayout();
    // Marks the shown scale's item (or none) in the command's button and menu.
    void markShownScale();
    // The notice says what the preview cannot: a source gone, what the source
    // says (a refused filter, a database not connected), or a template that
    // prints nothing yet.
    void showNotice();
    // The command that designs the template is one the reader has.
    bool hasTuneCommand();

    TReportPreview* m_preview;
    TReport m_report;
    QPointer<TQnMetaSource> m_metaSource;
    QString m_missingSource;
    TQnSourceNotice* m_sourceNotice;
    QByteArray m_foreignTemplate;
    bool m_foreign = false;
    // The template as last read and the bytes it was read from.
    std::optional<TReportTemplate> m_loadedTemplate;
    QByteArray m_loadedBytes;
    bool m_active = false;
    QString m_printerName;
    int m_copies = 1;
    TDesignHook m_designHook;
    std::function<bool(QString&)> m_findPrompt;
    std::function<void(TDataSet*)> m_showData;
    std::function<void(const QString&)> m_openFile;
};
