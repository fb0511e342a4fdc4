#pragma once
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <functional>

class QLineEdit;
class QToolButton;
class TQnDateDialog;

// What the choose button of a combo edit picks.
enum class TEditType { etSimple, etComplex, etDate, etFile, etDirectory };
enum class TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// The label's top-left corner for a control's geometry.
QPoint comboLabelPosition(const QRect& control, const QSize& label, TLabelPosition position, int spacing);

// A labelled edit with a choose button: a date from the calendar, a file, a
// folder, or whatever the owner does in OnExecute. The button, a double-click
// in the edit and Ctrl+Enter run the choice.
class TQnComboEdit : public QFrame
{
    Q_OBJECT
public:
    explicit TQnComboEdit(QWidget* parent = nullptr);
    ~TQnComboEdit() override;

    QLineEdit* edit() const { return m_edit; }
    QToolButton* button() const { return m_button; }
    QLabel* label() const { return m_label; }

    TEditType editType() const { return m_type; }
    void setEditType(TEditType type);
    QString text() const;
    void setText(const QString& text);
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }
    QString initialDir() const { return m_initialDir; }
    void setInitialDir(const QString& dir) { m_initialDir = dir; }
    QString caption() const;
    void setCaption(const QString& caption);
    TLabelPosition labelPosition() const { return m_labelPosition; }
    void setLabelPosition(TLabelPosition position);
    int labelSpacing() const { return m_labelSpacing; }
    void setLabelSpacing(int spacing);
    bool useTime() const { return m_useTime; }
    void setUseTime(bool value) { m_useTime = value; }
    bool prepared() const { return m_prepared; }
    void setPrepared(bool value);
    bool showen() const { return m_showen; }
    void setShowen(bool value);
    void setControlEnabled(bool enabled);

    void setOnExecute(std::function<void()> handler) { m_onExecute = std::move(handler); }
    void setBeforeChoose(std::function<void()> handler) { m_beforeChoose = std::move(handler); }
    void setAfterChoose(std::function<void()> handler) { m_afterChoose = std::move(handler); }
    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }

    // The choose action (button, double-click, Ctrl+Enter); failures are shown.
    void choose();
    // The date dialog of the etDate kind (built on first use).
    TQnDateDialog* dateDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void doChoose();
    void placeLabel();
    void refit();
    void applyColours();

    QLineEdit* m_edit;
    QToolButton* m_button;
    QPointer<QLabel> m_label;
    TQnDateDialog* m_dateDialog = nullptr;
    TEditType m_type = TEditType::etSimple;
    QString m_filter;
    QString m_initialDir;
    TLabelPosition m_labelPosition = TLabelPosition::lpLeft;
    int m_labelSpacing = 5;
    bool m_useTime = false;
    bool m_prepared = false;
    bool m_showen = true;
    std::function<void()> m_onExecute;
    std::function<void()> m_beforeChoose;
    std::function<void()> m_afterChoose;
    std::function<void()> m_onChange;
};
