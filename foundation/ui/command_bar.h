#pragma once
#include <QLayout>
#include <QList>
#include <QWidget>

// Lays its items out in rows, starting a new row where the next item would
// not fit the width; the height follows the rows it needs.
class TQnFlowLayout : public QLayout
{
public:
    explicit TQnFlowLayout(QWidget* parent = nullptr, int spacing = 2);
    ~TQnFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    // Puts item at index (at the end when out of range).
    void insertItem(int index, QLayoutItem* item);
    // Makes widget a child of the layout's widget, ready for insertItem.
    void adopt(QWidget* widget);
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect (or only measures when place is false); the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
};

// A bar of text commands for forms with more commands than one row holds:
// a button for each action added, wrapping onto further rows, so every
// caption shows whole at any width of the form.
class TQnCommandBar : public QWidget
{
public:
    explicit TQnCommandBar(QWidget* parent = nullptr);

    // A thin line between groups of commands.
    void addSeparator();
    // A thin line put before the action before (at the end when null).
    QAction* insertSeparator(QAction* before);
    // Puts a widget of the caller's own (a button it made) before the action
    // before; it shows and hides by itself. Deleting the returned action
    // deletes the widget.
    QAction* insertWidget(QAction* before, QWidget* widget);
    // The button or line that stands for action; nullptr when none.
    QWidget* widgetForAction(QAction* action) const;
    // How the buttons show their actions (text only unless set); a button
    // shows while its action is visible.
    void setButtonStyle(Qt::ToolButtonStyle style, const QSize& iconSize = QSize());
    // Margins, spacing and background of the style's tool bars.
    void setToolBarLook();

protected:
    bool event(QEvent* event) override;
    void actionEvent(QActionEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void styleButton(QWidget* item) const;
    // Makes the bar as high as the rows its visible buttons need at width.
    void fitRows(int width);

    TQnFlowLayout* m_flow;
    Qt::ToolButtonStyle m_style = Qt::ToolButtonTextOnly;
    QSize m_iconSize;
    bool m_toolBarLook = false;
};
