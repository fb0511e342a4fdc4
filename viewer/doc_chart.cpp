/*
 * Puts the chart visualizer on document pages. A Face object answers the ext-container interface
 * by forwarding to the chart, and the kLines table lists every command a chart can offer.
 * FormEnabledButtons adds only the rows the face reports enabled and groups them with separators.
 * The Face wraps the chart's own settings with the caption and command lists. A source follower
 * calls BuildGraph when the bound meta source reports a change. BindMetaSource unbinds it before
 * the source is switched and binds it again afterwards.
 */
#include "viewer/doc_chart.h"

#include "foundation/bitmaps_bin.h"
#include "foundation/button_list.h"
#include "foundation/ini_file.h"
#include "meta/meta_source.h"

namespace {

// Each row reads shortcut | caption | command | flags. FormEnabledButtons refers to rows by
// 1-based position, so inserting a row shifts every later number.
const char* const kLines[] = {
    " Ctrl+D    | Объем                 | CHART_3D        | CHECKED   |",
    " Ctrl+A    | Оси                   | CHART_AXIS      | CHECKED   |",
    " Ctrl+U    | Подписи вертикально   | CHART_ANGEL     |           |",
    " Ctrl+T    | Тип графика           | CHART_TYPE      |           |",
    " Ctrl+PgDn | Переместить назад     | CHART_BACK      |           |",
    " Ctrl+L    | Легенда               | CHART_LEGEND    |           |",
    " Ctrl+P    | Белый фон             | CHART_WHITE     |           |",
    " Ctrl+M    | Метки                 | CHART_MARK      |           |",
    " Ctrl+F5   | Печать                | PRINT           |           |",
    " Ctrl+D    | Все данные            | CUBE_DRILLDOWN  |           |",
    " Ctrl+P    | Данные по фрагменту   | CHART_POINTDATA | DEFAULT   |",
    " Ctrl+C    | Копировать            | COPY            |           |",
    kRunPascalLine,
    kRunSQLLine,
};

// The number is 1-based and is not range-checked; the valid values are 1 to 14.
const char* line(int number)
{
    return kLines[number - 1];
}

} // namespace

class TQnExtDBChart::Face : public TQnExtContainerBase
{
public:
    explicit Face(TQnExtDBChart* chart) : TQnExtContainerBase(chart), m_chart(chart) {}

    // A null ini does nothing. The qualified TQnDBChart call skips virtual dispatch. Reading goes
    // caption, chart, lists; writing goes chart, caption, lists.
    void ReadSettings(TQnIniFile* ini, const QString& section) override
    {
        if (!ini)
            return;
        readCaption(ini, section);
        m_chart->TQnDBChart::ReadSettings(ini, section);
        readLists(ini, section);
    }
    void WriteSettings(TQnIniFile* ini, const QString& section) override
    {
        if (!ini)
            return;
        m_chart->TQnDBChart::WriteSettings(ini, section);
        writeCaption(ini, section);
        writeLists(ini, section);
    }
    void ReadUserSettings(TQnIniFile* ini, const QString& section) override
    {
        if (ini)
            m_chart->ReadUserSettings(ini, section);
    }
    void WriteUserSettings(TQnIniFile* ini, const QString& section) override
    {
        if (ini)
            m_chart->WriteUserSettings(ini, section);
    }
    void FormEnabledButtons() override { m_chart->FormEnabledButtons(); }
    void Prepare() override { m_chart->prepare(); }
    TQnMetaSource* GetMetaSource() override { return m_chart->MetaSource(); }
    TQnExtContainerKind GetKind() override { return ekChart; }
    void SetMetaSource(TQnMetaSource* source) override { m_chart->BindMetaSource(source); }
    // A non-empty caption empties the graph before it is recorded, so no data of a source that is
    // gone stays on screen. An empty caption is only recorded.
    void SetMissingSource(const QString& caption) override
    {
        if (!caption.isEmpty())
            m_chart->ClearGraph();
        m_chart->SetMissingSource(caption);
    }
    QString GetMissingSource() override { return m_chart->MissingSource(); }

protected:
    // The qualified call gives the chart's own full button set instead of the filtered
    // FormEnabledButtons.
    void formDefaultButtons() override { m_chart->TQnDBChart::formButtons(); }

private:
    TQnExtDBChart* m_chart;
};

// The follower's condition always holds for a chart, so every change it reports rebuilds the
// graph. Each offered row is registered with the face's list of all buttons.
TQnExtDBChart::TQnExtDBChart(QWidget* owner)
    : TQnDBChart(owner), m_face(std::make_unique<Face>(this)), m_follower([this] { BuildGraph(); }, [] { return true; })
{
    for (const QString& text : OfferedLines())
        m_face->GetAllButtons()->add(text);
}

TQnExtDBChart::~TQnExtDBChart() = default;

IQnExtContainer* TQnExtDBChart::extContainer()
{
    return m_face.get();
}

const QStringList& TQnExtDBChart::OfferedLines()
{
    static const QStringList lines = OfferedLinesOf(kLines);
    return lines;
}

// Without the bitmap bin nothing is built. bar adds a separator only after a group that added
// something; for example, if rows 1–3 are all disabled, no line precedes the type group. The
// groups are 1–3, 4–6, 7–8, 9, 10–11, then 12 and the scripts with no trailing line.
void TQnExtDBChart::FormEnabledButtons()
{
    if (!bitmapsBin())
        return;
    Face& f = *m_face;
    clearButtons();
    auto bar = [this](bool any) {
        if (any)
            addButtonLine();
    };
    bool any = false;
    any |= f.addEnabled(line(1), [this](QObject* s) { RunChange3D(s); });
    any |= f.addEnabled(line(2), [this](QObject* s) { RunChangeAxisVisible(s); });
    any |= f.addEnabled(line(3), [this](QObject* s) { RunAngel(s); });
    bar(any);
    any = false;
    // The type and marks commands are drop-downs, so their rows are checked with isEnabled and
    // built by hand, each starting at item 0.
    if (f.isEnabled(line(4))) {
        addDropButton(QString::fromUtf8(line(4)),
                      QStringLiteral("Полоса;Область;Пирог;Блок;Горизонтальный блок;Точка;Линия;Отрезки"),
                      [this](QObject* s) { RunGraphType(s); }, 0);
        any = true;
    }
    any |= f.addEnabled(line(5), [this](QObject* s) { RunBack(s); });
    any |= f.addEnabled(line(6), [this](QObject* s) { RunLegend(s); });
    bar(any);
    // Assigned rather than or-ed, so this group starts fresh.
    any = f.addEnabled(line(7), [this](QObject* s) { RunWhite(s); });
    if (f.isEnabled(line(8))) {
        addDropButton(QString::fromUtf8(line(8)), QStringLiteral("Без меток;-;Подпись;Значение;Процент;"),
                      [this](QObject* s) { RunMarkType(s); }, 0);
        any = true;
    }
    bar(any);
    bar(f.addEnabled(line(9), [this](QObject* s) { RunPrint(s); }));
    any = f.addEnabled(line(10), [this](QObject* s) { RunShowData(s); });
    any |= f.addEnabled(line(11), [this](QObject* s) { RunShowPointData(s); });
    bar(any);
    f.addEnabled(line(12), [this](QObject* s) { RunCopy(s); });
    // The script commands re-read the source through the face after they run.
    f.addScriptCommands([face = &f] { face->rereadSource(); });
}

void TQnExtDBChart::buildButtons()
{
    TQnDBChart::buildButtons();
    m_face->markScriptButtons();
    // A chart without its source is not prepared: it says here which is missing.
    SayMissingSource();
}

void TQnExtDBChart::prepare()
{
    m_face->prepareThen([this] { TQnDBChart::prepare(); });
}

// The follower watches no source while SetMetaSource switches it and is then bound to the new one;
// a null source leaves it bound to nothing.
void TQnExtDBChart::BindMetaSource(TQnMetaSource* source)
{
    m_follower.Bind(this, nullptr);
    SetMetaSource(source);
    m_follower.Bind(this, source);
}
