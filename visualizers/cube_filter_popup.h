#pragma once
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

class QListWidget;
class QPushButton;
class QToolButton;
class TCubeResizer;

// The borderless check list of a dimension's values that a dimension bar
// opens under a section. Apply and cancel (and losing the focus, which
// cancels) close it and tell the owner through onClosed.
class TCubeFilterPopup : public QWidget
{
    Q_OBJECT
public:
    explicit TCubeFilterPopup(QWidget* owner);

    // Fills the list: every value, checked when among checked.
    void setValues(const QStringList& values, const QStringList& checked);
    QStringList checkedValues() const;
    int section() const { return m_section; }
    void setSection(int section) { m_section = section; }
    QListWidget* list() const { return m_list; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }
    // "Выбрать все", "Отменить все", "Инверсия отметок".
    const QList<QToolButton*>& markButtons() const { return m_markButtons; }

    void checkAll();
    void uncheckAll();
    void invert();
    // Closes with the answer; onClosed(ok) runs once per opening.
    void finish(bool ok);
    std::function<void(bool ok)> onClosed;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setAll(int mode);   // 0 uncheck, 1 check, 2 invert
    QListWidget* m_list;
    QPushButton* m_apply;
    QPushButton* m_cancel;
    QList<QToolButton*> m_markButtons;
    TCubeResizer* m_resizer;
    int m_section = -1;
    bool m_finished = true;
};
