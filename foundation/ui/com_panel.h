#pragma once
#include <QFrame>
#include <QPointer>
#include <functional>

class QLabel;
class QPushButton;

// The OK / Cancel / select-all bar at the bottom of the library's dialogs.
// Buttons: "Выбрать все" (mrAll, hidden unless ShowBtnAll), "Ок" (mrOk, the
// default button) and "Отмена" (mrCancel, the cancel button). A click runs the
// button's handler, then closes the dialog the panel sits on with the
// button's modal result (none for mrNone). Esc in the dialog acts as the
// Cancel button while that is shown.
class TQnComPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TQnComPanel(QWidget* parent = nullptr);

    bool showBtnAll() const { return m_showAll; }
    bool showBtnOk() const { return m_showOk; }
    bool showBtnCancel() const { return m_showCancel; }
    void setShowBtnAll(bool show);
    void setShowBtnOk(bool show);
    void setShowBtnCancel(bool show);

    void setOnAllClick(std::function<void()> handler) { m_onAll = std::move(handler); }
    void setOnOkClick(std::function<void()> handler) { m_onOk = std::move(handler); }
    void setOnCancelClick(std::function<void()> handler) { m_onCancel = std::move(handler); }

    QPushButton* btnAll() const { return m_btnAll; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }
    QWidget* innerPanel() const { return m_inner; }

    // The panel's own text, left of the buttons (empty unless a dialog writes one).
    QString caption() const;
    void setCaption(const QString& text);

    // The modal result a button closes its dialog with (mrNone: closes nothing).
    void setAllModalResult(int result) { m_allResult = result; }
    void setOkModalResult(int result) { m_okResult = result; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    void clicked(const std::function<void()>& handler, int result);
    void watchWindow();

    QFrame* m_bevel;
    QLabel* m_caption;
    QWidget* m_inner;
    QPushButton* m_btnAll;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
    bool m_showAll = false;
    bool m_showOk = true;
    bool m_showCancel = true;
    int m_allResult;
    int m_okResult;
    std::function<void()> m_onAll;
    std::function<void()> m_onOk;
    std::function<void()> m_onCancel;
    QPointer<QWidget> m_watched;
};
