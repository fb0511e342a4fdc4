#pragma once
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include "viewer/page_tab_strip.h"

// What a screen reader finds in a row of page tabs, as in a tab bar: a page
// tab list named for the current page, holding one page tab per page (named
// for its caption, selected when current, invisible when hidden, pressed to
// choose it) and then the two scroll arrows.
class TQnPageTabStripAccessible : public QAccessibleWidget
{
public:
    explicit TQnPageTabStripAccessible(TQnPageTabStrip* strip);
    ~TQnPageTabStripAccessible() override;

    QAccessibleInterface* focusChild() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;

    // Makes rows of page tabs answer with this interface (once per program).
    static void install();

private:
    TQnPageTabStrip* strip() const;

    // The tab interfaces handed out, by index, kept until the row goes.
    mutable QHash<int, QAccessible::Id> m_tabs;
};

// One page tab of the row.
class TQnPageTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TQnPageTabAccessible(TQnPageTabStrip* strip, int index) : m_strip(strip), m_index(index) {}

    int index() const { return m_index; }

    void* interface_cast(QAccessible::InterfaceType type) override;
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<TQnPageTabStrip> m_strip;
    int m_index;
};
