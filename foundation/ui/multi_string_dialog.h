#pragma once
#include <QDialog>
#include <QListWidget>
#include <QStringList>
#include "foundation/multi_string_model.h"

class QLabel;
class QPushButton;
class TQnComPanel;

// A list of the subset chooser: a left-button press starts dragging its item
// at once, and a drop from the other list runs the move.
class TQnDragList : public QListWidget
{
    Q_OBJECT
public:
    explicit TQnDragList(QWidget* parent = nullptr);
    void setOnDropFromOther(std::function<void()> handler) { m_onDrop = std::move(handler); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::function<void()> m_onDrop;
    bool m_pressedOnItem = false;
};

// Chooses a subset of a list in a chosen order: available items on the left,
// chosen ones on the right, moved by ">", "<", ">>", "<<", double-clicks and
// dragging.
class TQnMultiStringDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TQnMultiStringDialog(QWidget* parent = nullptr);

    // True on OK, when selected has been replaced by the right list.
    bool execute(const QStringList& allItems, QStringList& selected, const QString& caption,
                 const QString& fromLabel, const QString& toLabel);

    TMultiStringModel& model() { return m_model; }
    TQnDragList* leftList() const { return m_left; }
    TQnDragList* rightList() const { return m_right; }
    TQnComPanel* panel() const { return m_panel; }

    void moveRight();
    void moveLeft();
    void moveAllRight();
    void moveAllLeft();

private:
    void refresh();

    TMultiStringModel m_model;
    QLabel* m_fromLabel;
    QLabel* m_toLabel;
    TQnDragList* m_left;
    TQnDragList* m_right;
    TQnComPanel* m_panel;
    bool m_refreshing = false;
};
