/*
 * Builds the document report visualizer. A nested Face connects it to the ext container base,
 * reading and writing the caption, command lists and a template file kept next to the settings
 * file. A source follower shows the report again while it is active. FormEnabledButtons forms the
 * chosen command groups, and BindMetaSource rebinds the follower around each change of source.
 */
#include "viewer/doc_report.h"

#include "foundation/bitmaps_bin.h"
#include "foundation/button_list.h"
#include "foundation/ini_file.h"
#include "meta/meta_source.h"
#include "platform/core/error.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Numbered from 1 by line(), so line(10) is "Обновить" and the script lines are 12 and 13.
const char* const kLines[] = {
    " Return       | Масштаб              | REPORT_SCALE    | DEFAULT   |",
    " F5           | Печать               | PRINT           |           |",
    " F2           | Настройка            | TUNE            |           |",
    " Ctrl+F       | Найти                | GRID_FIND       |           |",
    " F3           | Продолжить поиск     | GRID_FIND_AGAIN |           |",
    "              | Экспорт в MS Word    | MSWORD          |           |",
    "              | Экспорт в MS Excel   | MSEXCEL         |           |",
    "              | Экспорт в HTML       | MSEXPLORER      |           |",
    "              | Экспорт в PDF        | PDF             |           |",
    " F11          | Обновить             | GRID_REFRESH    |           |",
    " F12          | Показать данные      | REPORT_DATA     |           |",
    kRunPascalLine,
    kRunSQLLine,
};

const char* line(int number)
{
    return kLines[number - 1];
}

} // namespace

class TQnExtDBReport::Face : public TQnExtContainerBase
{
public:
    explicit Face(TQnExtDBReport* report) : TQnExtContainerBase(report), m_report(report) {}

    void ReadSettings(TQnIniFile* ini, const QString& section) override
    {
        if (!ini)
            return;
        readCaption(ini, section);
        // The commands and scripts are the visualizer's own, template or
        // not: read only with one, they would be saved empty without it.
        const QString path = TemplatePath(ini->FileName(), section);
        // Cleared first, so a template found now drops any path left missing by an earlier read.
        m_report->m_missingTemplate.clear();
        if (QFileInfo::exists(path))
            m_report->LoadTemplate(path);
        else
            m_report->m_missingTemplate = QDir(QFileInfo(ini->FileName()).absolutePath()).relativeFilePath(path);
        readLists(ini, section);
    }
    void WriteSettings(TQnIniFile* ini, const QString& section) override
    {
        if (!ini)
            return;
        writeCaption(ini, section);
        const QString path = TemplatePath(ini->FileName(), section);
        const QString folder = QFileInfo(path).absolutePath();
        // Throws before saving when the Reports folder cannot be created, leaving the missing path
        // and lists unwritten.
        if (!QDir().mkpath(folder))
            throw EQnError(QStringLiteral("Не могу создать директорию %1").arg(QDir::toNativeSeparators(folder)));
        m_report->SaveTemplate(path);
        // A saved template is no longer missing.
        m_report->m_missingTemplate.clear();
        writeLists(ini, section);
    }
    void ReadUserSettings(TQnIniFile* ini, const QString& section) override
    {
        if (ini)
            m_report->ReadUserSettings(ini, section);
    }
    void WriteUserSettings(TQnIniFile* ini, const QString& section) override
    {
        if (ini)
            m_report->WriteUserSettings(ini, section);
    }
    void FormEnabledButtons() override { m_report->FormEnabledButtons(); }
    void Prepare() override { m_report->prepare(); }
    TQnMetaSource* GetMetaSource() override { return m_report->MetaSource(); }
    TQnExtContainerKind GetKind() override { return ekReport; }
    void SetMetaSource(TQnMetaSource* source) override { m_report->BindMetaSource(source); }
    void SetMissingSource(const QString& caption) override { m_report->SetMissingSource(caption); }
    QString GetMissingSource() override { return m_report->MissingSource(); }

protected:
    void formDefaultButtons() override { m_report->TQnDBReport::formButtons(); }

private:
    TQnExtDBReport* m_report;
};

TQnExtDBReport::TQnExtDBReport(QWidget* owner)
    : TQnDBReport(owner), m_face(std::make_unique<Face>(this)), m_follower([this] { ShowReport(); }, [this] { return Active(); })
{
    ShowProgress = false;
    CloseQuery = false;
    for (const QString& text : OfferedLines())
        m_face->GetAllButtons()->add(text);
}

TQnExtDBReport::~TQnExtDBReport() = default;

IQnExtContainer* TQnExtDBReport::extContainer()
{
    return m_face.get();
}

const QStringList& TQnExtDBReport::OfferedLines()
{
    static const QStringList lines = OfferedLinesOf(kLines);
    return lines;
}

// For /d/pages.ini and section PAGE_0 the path is /d/Reports/_PAGE_0.frf.
QString TQnExtDBReport::TemplatePath(const QString& iniPath, const QString& section)
{
    const QString folder = QFileInfo(iniPath).absolutePath() + QStringLiteral("/Reports");
    return folder + QStringLiteral("/_") + section + QStringLiteral(".frf");
}

void TQnExtDBReport::FormEnabledButtons()
{
    // Unlike the grid, buttons are cleared before the bitmaps bin check, so without a bin the
    // report has no buttons.
    clearButtons();
    if (!bitmapsBin())
        return;
    Face& f = *m_face;
    bool any = false;
    // The scale drop-down starts at the scale now shown.
    if (f.isEnabled(line(1))) {
        addDropButton(QString::fromUtf8(line(1)), ScaleItems(), [this](QObject* s) { RunScale(s); },
                      shownScaleIndex());
        any = true;
    }
    any |= f.addEnabled(line(4), [this](QObject* s) { RunFind(s); });
    any |= f.addEnabled(line(3), [this](QObject* s) { RunTune(s); });
    if (any)
        addButtonLine();
    // Each group starts its flag afresh, so a separator follows a group only when one of its own
    // commands was added.
    any = f.addEnabled(line(2), [this](QObject* s) { RunPrint(s); });
    any |= f.addEnabled(line(11), [this](QObject* s) { RunShowData(s); });
    if (any)
        addButtonLine();
    any = f.addEnabled(line(6), [this](QObject* s) { RunExportWord(s); });
    any |= f.addEnabled(line(7), [this](QObject* s) { RunExportExcel(s); });
    any |= f.addEnabled(line(8), [this](QObject* s) { RunExportHTML(s); });
    any |= f.addEnabled(line(9), [this](QObject* s) { RunExportPDF(s); });
    if (any)
        addButtonLine();
    f.addEnabled(line(10), [this](QObject* s) { RunRefresh(s); });
    // Scripts here reread the source through the face instead of refreshing the report.
    f.addScriptCommands([face = &f] { face->rereadSource(); });
}

void TQnExtDBReport::buildButtons()
{
    TQnDBReport::buildButtons();
    m_face->markScriptButtons();
}

void TQnExtDBReport::prepare()
{
    m_face->prepareThen([this] { TQnDBReport::prepare(); });
}

void TQnExtDBReport::BindMetaSource(TQnMetaSource* source)
{
    // The follower is unbound while the source changes and bound to the new one after, so it does
    // not follow the old source past this call.
    m_follower.Bind(this, nullptr);
    SetMetaSource(source);
    m_follower.Bind(this, source);
}
