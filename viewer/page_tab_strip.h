#pragma once
#include <QPoint>
#include <QString>
#include <QWidget>
#include <vector>

class QToolButton;
class QStyleOptionTab;

// The row of page tabs above a page control. It keeps each tab's caption
// and whether it shows; adding, hiding or renaming a tab only marks the row
// to be measured again, so a document of thousands of pages costs a constant
// amount per tab. Only the tabs in sight are painted and hit-tested; when
// the tabs do not fit, two arrow buttons at the right end scroll them by one
// tab, and a torn edge marks a tab cut at either end. The tabs are drawn by the style as a tab bar draws them.
// A caption's marked letter ("&Итоги") chooses its tab with Alt, as a tab bar's does.
// A screen reader finds the row as it finds a tab bar (TQnPageTabStripAccessible).
class TQnPageTabStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TQnPageTabStrip(QWidget* parent = nullptr);

    int count() const { return int(m_tabs.size()); }
    void insertTab(int index, const QString& text);
    void removeTab(int index);
    void moveTab(int from, int to);
    void clear();
    QString tabText(int index) const;
    void setTabText(int index, const QString& text);
    bool isTabVisible(int index) const;
    void setTabVisible(int index, bool visible);

    // The tab drawn as selected (-1 for none); setting it emits nothing.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    // The tab at a point of this widget, -1 for none (hidden tabs, the arrows).
    int tabAt(const QPoint& pos) const;
    // A tab's place in this widget; scrolled-off tabs lie outside it, a hidden
    // tab has an empty rectangle.
    QRect tabRect(int index) const;
    // All shown tabs side by side.
    int tabsWidth() const;
    // The first shown tab after (step 1) or before (step -1) index, wrapping round; -1 for none.
    int nextShownTab(int index, int step) const;
    // The width the tabs are seen in: the row's, less the arrows when they show.
    int viewWidth() const;
    // Chooses a shown tab as a click on it does (a screen reader presses it so).
    void chooseTab(int index);
    QToolButton* scrollLeftButton() const { return m_scrollLeft; }
    QToolButton* scrollRightButton() const { return m_scrollRight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user chose a tab: a click, an arrow key, the wheel.
    void tabChosen(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Tab
    {
        QString text;
        bool visible = true;
        mutable int width = -1;   // measured when first needed
        int shortcut = 0;         // the Alt key of the caption's marked letter
    };

    void changed();
    // Takes the key of the tab's marked letter, giving up the one it had.
    void grabMnemonic(Tab& tab);
    void measure() const;
    int tabHeight() const;
    int scrollButtonWidth() const;
    bool scrolling() const;
    void scrollBy(int step);
    void ensureCurrentInSight();
    int clampedOffset(int offset) const;
    int firstTabInSight() const;
    void placeButtons();
    void initTabOption(QStyleOptionTab& option, int index) const;

    std::vector<Tab> m_tabs;
    int m_current = -1;
    int m_offset = 0;   // how far the row is scrolled, in pixels
    // The wheel's turn not yet spent on a tab: a fine wheel or a touch pad
    // sends many small turns, one step of a wheel makes one tab.
    QPoint m_wheelTurn;
    // The left edge of each tab with every shown tab before it (count() + 1
    // entries), made again when the tabs change.
    mutable std::vector<int> m_left;
    mutable bool m_measured = false;
    mutable int m_height = -1;
    QToolButton* m_scrollLeft = nullptr;
    QToolButton* m_scrollRight = nullptr;
};
