/*
 * Builds the range form, whose widgets mirror a TRangeFormLogic, and the TQnRangeDialog object
 * that keeps the chosen range between shows and in an ini section. Each widget signal goes through
 * run(), which calls the logic under guardedCall; refresh() then writes the logic's whole state
 * back to every widget, and m_refreshing stops the signals that refresh() itself raises from
 * reaching the logic. TQnRangeDialog::execute() loads its properties into a new form, shows it
 * modally and copies the logic's accepted result back only on OK. loadFromIni reads the same keys
 * that saveToFile writes.
 */
#include "foundation/ui/range_dialog.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ini_file.h"
#include "foundation/ui/slot_guard.h"
#include "platform/ui/ui_service.h"
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmRangeDialog::TfrmRangeDialog(const QDate& today, QWidget* parent)
    : QDialog(parent)
    , m_logic(today)
{
    setWindowTitle(QStringLiteral("Рабочий период"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* box = new QWidget(this);
    box->setFixedSize(330, 150);
    m_default = new QRadioButton(QStringLiteral("Отчетный"), box);
    m_any = new QRadioButton(QStringLiteral("Произвольный"), box);
    m_default->setGeometry(10, 8, 140, 20);
    m_any->setGeometry(170, 8, 140, 20);
    auto* yearLabel = new QLabel(QStringLiteral("Год"), box);
    yearLabel->setGeometry(10, 36, 90, 20);
    m_year = new QLineEdit(box);
    m_year->setGeometry(100, 36, 70, 21);
    auto* periodLabel = new QLabel(QStringLiteral("Период"), box);
    periodLabel->setGeometry(10, 64, 90, 20);
    m_period = new QComboBox(box);
    m_period->addItems(TRangePeriodTable::periodNames());
    m_period->setMaxVisibleItems(kRangePeriodCount);
    m_period->setGeometry(100, 64, 220, 22);
    m_begin = new TQnComboEdit(box);
    m_begin->setEditType(TEditType::etDate);
    m_begin->setGeometry(100, 94, 120, 21);
    m_begin->setLabelPosition(TLabelPosition::lpLeft);
    m_begin->setCaption(QStringLiteral("Дата начала"));
    m_end = new TQnComboEdit(box);
    m_end->setEditType(TEditType::etDate);
    m_end->setGeometry(100, 122, 120, 21);
    m_end->setCaption(QStringLiteral("Дата конца"));
    m_panel = new TQnComPanel(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(box);
    layout->addWidget(m_panel);
    // The window is the fixed 150-pixel box plus 37 pixels for the button panel laid out under it.
    setFixedSize(330, 150 + 37);

    // Only the button being switched on acts; the other auto-exclusive radio button also emits
    // toggled(false), and that signal is ignored.
    connect(m_default, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            run([this] { m_logic.setRangeType(Default); });
    });
    connect(m_any, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            run([this] { m_logic.setRangeType(Any); });
    });
    connect(m_period, &QComboBox::activated, this,
            [this](int index) { run([this, index] { m_logic.choosePeriod(index); }); });
    connect(m_year, &QLineEdit::textChanged, this,
            [this](const QString& text) { run([this, text] { m_logic.changeYear(text); }); });
    // The date edits call the logic directly rather than through run(), so no guardedCall and no
    // refresh follow a changed date.
    m_begin->setOnChange([this] {
        if (!m_refreshing)
            m_logic.setDateBegin(m_begin->text());
    });
    m_end->setOnChange([this] {
        if (!m_refreshing)
            m_logic.setDateEnd(m_end->text());
    });
}

void TfrmRangeDialog::run(const std::function<void()>& step)
{
    // A signal raised while refresh() writes a widget (textChanged, toggled, activated) stops
    // here, so the logic sees only the user's own edits.
    if (m_refreshing)
        return;
    // The refresh runs even when the step failed, so the widgets go back to whatever state the
    // logic holds.
    guardedCall(step);
    refresh();
}

void TfrmRangeDialog::refresh()
{
    m_refreshing = true;
    // Rewriting unchanged year text would move the cursor to the end of the line while the user
    // types in it.
    if (m_year->text() != m_logic.yearText())
        m_year->setText(m_logic.yearText());
    m_period->setCurrentIndex(m_logic.period());
    m_begin->setText(m_logic.dateBegin());
    m_end->setText(m_logic.dateEnd());
    m_default->setChecked(m_logic.rangeType() == Default);
    m_any->setChecked(m_logic.rangeType() == Any);
    m_year->setEnabled(m_logic.yearEnabled());
    m_period->setEnabled(m_logic.periodEnabled());
    m_begin->setControlEnabled(m_logic.datesEnabled());
    m_end->setControlEnabled(m_logic.datesEnabled());
    m_refreshing = false;
}

void TfrmRangeDialog::load(int year, const QString& dateBegin, const QString& dateEnd, int period,
                           TRangeTypeSet type)
{
    // A failing load is reported, and the form still shows whatever the logic then holds.
    guardedCall([&] { m_logic.load(year, dateBegin, dateEnd, period, type); });
    refresh();
}

TQnRangeDialog::TQnRangeDialog(QObject* owner)
    : QObject(owner)
{
    // Until loaded, the range is the single day of today, in the current year.
    const QDate day = today();
    m_dateBegin = rangeDateText(day);
    m_dateEnd = m_dateBegin;
    m_year = day.year();
}

QDate TQnRangeDialog::today() const
{
    // An invalid, unset m_today means the clock's date.
    return m_today.isValid() ? m_today : QDate::currentDate();
}

void TQnRangeDialog::buildTable(int year)
{
    m_table.build(year, today());
}

QString TQnRangeDialog::getRangeText() const
{
    return QStringLiteral("Диапазон дат с ") + m_dateBegin + QStringLiteral(" по ") + m_dateEnd;
}

bool TQnRangeDialog::execute()
{
    // The form is a local; m_form points at it only while exec() runs, so form() is null again
    // once execute returns.
    TfrmRangeDialog form(today(), qobject_cast<QWidget*>(parent()));
    form.load(m_year, m_dateBegin, m_dateEnd, m_indexItem, m_rangeType);
    m_form = &form;
    const int result = form.exec();
    m_form = nullptr;
    // Cancel leaves every property as it was; the logic's accept() is called only after OK.
    if (result != mrOk)
        return false;
    const TRangeFormLogic::Result r = form.logic().accept();
    m_year = r.year;
    m_dateBegin = r.dateBegin;
    m_dateEnd = r.dateEnd;
    m_indexItem = r.period;
    m_rangeType = r.type;
    return true;
}

void TQnRangeDialog::loadFromIni(TQnIniFile& ini, const QString& section)
{
    const QDate day = today();
    m_dateBegin = ini.ReadString(section, QStringLiteral("DATEBEGIN"), rangeDateText(day));
    m_dateEnd = ini.ReadString(section, QStringLiteral("DATEEND"), rangeDateText(day));
    m_year = ini.ReadInteger(section, QStringLiteral("YEAR"), day.year());
    // A missing or unknown RANGETYPE keeps the current range type, just as a period word that
    // periodOfWord rejects (below 0) keeps m_indexItem.
    const QString type = ini.ReadString(section, QStringLiteral("RANGETYPE"), QString()).trimmed().toUpper();
    if (type == QLatin1String("DEFAULT"))
        m_rangeType = Default;
    else if (type == QLatin1String("ANY"))
        m_rangeType = Any;
    const int period =
        TRangePeriodTable::periodOfWord(ini.ReadString(section, QStringLiteral("ITEMINDEX_VALUE"), QString()));
    if (period >= 0)
        m_indexItem = period;
    // The table is built for today's year, not the stored one, so relative periods are resolved
    // against today.
    buildTable(day.year());
    // With AutoRange, a Default range whose period lies after WholeYear is recomputed from the
    // table, overwriting the stored dates and year.
    if (m_autoRange && m_rangeType == Default && m_indexItem > WholeYear) {
        const TRangePeriod& p = m_table.period(m_indexItem);
        m_dateBegin = rangeDateText(p.first);
        m_dateEnd = rangeDateText(p.last);
        m_year = p.first.year();
    }
}

void TQnRangeDialog::loadFromFile(const QString& fileName, const QString& section)
{
    TQnIniFile ini(fileName);
    loadFromIni(ini, section);
}

void TQnRangeDialog::saveToFile(const QString& fileName, const QString& section)
{
    // A path with no file-name part, such as an empty one or one ending in a separator, writes
    // nothing.
    if (QFileInfo(fileName).fileName().isEmpty())
        return;
    QFile file(fileName);
    // An existing read-only file gets its owner write bit so that the ini writes can go through.
    if (file.exists())
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    TQnIniFile ini(fileName);
    ini.WriteString(section, QStringLiteral("DATEBEGIN"), m_dateBegin);
    ini.WriteString(section, QStringLiteral("DATEEND"), m_dateEnd);
    ini.WriteInteger(section, QStringLiteral("YEAR"), m_year);
    // Every range type other than Any is saved as DEFAULT.
    ini.WriteString(section, QStringLiteral("RANGETYPE"),
                    m_rangeType == Any ? QStringLiteral("ANY") : QStringLiteral("DEFAULT"));
    ini.WriteString(section, QStringLiteral("ITEMINDEX_VALUE"), TRangePeriodTable::periodWord(m_indexItem));
}
