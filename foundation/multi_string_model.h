#pragma once
#include <QString>
#include <QStringList>

// The two lists of the subset chooser: the available items on the left (in the
// order of all items) and the chosen ones on the right (in the chosen order),
// with the selection of each side (-1 for none).
class TMultiStringModel
{
public:
    void load(const QStringList& allItems, const QStringList& selected);

    void moveRight();      // ">": the selected left item to the end of the right list
    void moveLeft();       // "<": the selected right item back to its place on the left
    void moveAllRight();   // ">>"
    void moveAllLeft();    // "<<"

    const QStringList& left() const { return m_left; }
    const QStringList& right() const { return m_right; }
    int leftSelection() const { return m_leftSel; }
    int rightSelection() const { return m_rightSel; }
    void selectLeft(int row) { m_leftSel = clampRow(row, m_left); }
    void selectRight(int row) { m_rightSel = clampRow(row, m_right); }

private:
    static int clampRow(int row, const QStringList& list);
    void rebuildLeft();

    QStringList m_all;
    QStringList m_left;
    QStringList m_right;
    int m_leftSel = -1;
    int m_rightSel = -1;
};
