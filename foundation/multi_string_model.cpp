/*
 * Keeps the chooser's right list as the master and rebuilds the left one as all items minus the
 * right ones. Moving an item back therefore restores it to its original position. Selections are
 * indices, clamped after every move.
 */
#include "foundation/multi_string_model.h"

// Keeps the row at the same index or moves it to the new last one: row 3 in a two-item list
// becomes 1. An empty list or a negative row gives -1.
int TMultiStringModel::clampRow(int row, const QStringList& list)
{
    if (list.isEmpty() || row < 0)
        return -1;
    return qMin(row, int(list.size()) - 1);
}

void TMultiStringModel::rebuildLeft()
{
    m_left.clear();
    for (const QString& item : m_all)
        if (!m_right.contains(item))
            m_left << item;
}

void TMultiStringModel::load(const QStringList& allItems, const QStringList& selected)
{
    m_all = allItems;
    m_right = selected;
    rebuildLeft();
    m_leftSel = m_left.isEmpty() ? -1 : 0;
    m_rightSel = m_right.isEmpty() ? -1 : 0;
}

void TMultiStringModel::moveRight()
{
    if (m_leftSel < 0 || m_leftSel >= m_left.size())
        return;
    // The item taken goes to the end of the right list. The left list needs no rebuild because it
    // keeps the all-items order.
    m_right << m_left.takeAt(m_leftSel);
    m_leftSel = clampRow(m_leftSel, m_left);
}

void TMultiStringModel::moveLeft()
{
    if (m_rightSel < 0 || m_rightSel >= m_right.size())
        return;
    m_right.removeAt(m_rightSel);
    rebuildLeft();
    m_rightSel = clampRow(m_rightSel, m_right);
    // With no left selection, the left list selects its first row after an item returns.
    m_leftSel = clampRow(m_leftSel < 0 ? 0 : m_leftSel, m_left);
}

void TMultiStringModel::moveAllRight()
{
    m_right << m_left;
    m_left.clear();
    m_leftSel = -1;
    m_rightSel = m_right.isEmpty() ? -1 : 0;
}

void TMultiStringModel::moveAllLeft()
{
    m_right.clear();
    rebuildLeft();
    m_rightSel = -1;
    m_leftSel = m_left.isEmpty() ? -1 : 0;
}
