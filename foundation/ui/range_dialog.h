#pragma once
#include <QDate>
#include <QDialog>
#include <QObject>
#include "foundation/range_dialog_logic.h"
#include "foundation/range_periods.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class TQnComboEdit;
class TQnComPanel;
class TQnIniFile;

// The form of the range dialog ("Рабочий период"): year, period, the two
// dates and the range type, all run by a TRangeFormLogic.
class TfrmRangeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRangeDialog(const QDate& today, QWidget* parent = nullptr);

    void load(int year, const QString& dateBegin, const QString& dateEnd, int period, TRangeTypeSet type);
    TRangeFormLogic& logic() { return m_logic; }

    QLineEdit* yearEdit() const { return m_year; }
    QComboBox* periodList() const { return m_period; }
    TQnComboEdit* dateBeginEdit() const { return m_begin; }
    TQnComboEdit* dateEndEdit() const { return m_end; }
    QRadioButton* defaultButton() const { return m_default; }
    QRadioButton* anyButton() const { return m_any; }
    TQnComPanel* panel() const { return m_panel; }

private:
    void refresh();
    void run(const std::function<void()>& step);

    TRangeFormLogic m_logic;
    QLineEdit* m_year;
    QComboBox* m_period;
    TQnComboEdit* m_begin;
    TQnComboEdit* m_end;
    QRadioButton* m_default;
    QRadioButton* m_any;
    TQnComPanel* m_panel;
    bool m_refreshing = false;
};

// A date range picked from reporting periods or typed freely, kept in an ini
// section. With AutoRange, relative periods always mean the current date.
class TQnRangeDialog : public QObject
{
    Q_OBJECT
public:
    explicit TQnRangeDialog(QObject* owner = nullptr);

    bool autoRange() const { return m_autoRange; }
    void setAutoRange(bool value) { m_autoRange = value; }
    QString dateBegin() const { return m_dateBegin; }
    void setDateBegin(const QString& value) { m_dateBegin = value; }
    QString dateEnd() const { return m_dateEnd; }
    void setDateEnd(const QString& value) { m_dateEnd = value; }
    TRangeTypeSet rangeType() const { return m_rangeType; }
    void setRangeType(TRangeTypeSet value) { m_rangeType = value; }
    int indexItem() const { return m_indexItem; }
    void setIndexItem(int value) { m_indexItem = value; }
    int year() const { return m_year; }
    void setYear(int value) { m_year = value; }

    // Today's date; tests fix it, the program leaves it to the clock.
    QDate today() const;
    void setToday(const QDate& today) { m_today = today; }

    const TRangePeriodTable& table() const { return m_table; }
    void buildTable(int year);

    // Shows the form; true on OK, when the properties hold the choice. A year
    // that is no number raises EConvertError.
    bool execute();
    bool editComponent() { return execute(); }
    QString getRangeText() const;

    void loadFromIni(TQnIniFile& ini, const QString& section);
    void loadFromFile(const QString& fileName, const QString& section);
    void saveToFile(const QString& fileName, const QString& section);

    // The form while execute() shows it (tests drive it).
    TfrmRangeDialog* form() const { return m_form; }

private:
    bool m_autoRange = true;
    QString m_dateBegin;
    QString m_dateEnd;
    TRangeTypeSet m_rangeType = Default;
    int m_indexItem = January;
    int m_year = 0;
    QDate m_today;
    TRangePeriodTable m_table;
    TfrmRangeDialog* m_form = nullptr;
};
