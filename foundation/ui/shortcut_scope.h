#pragma once
#include <QKeyCombination>
#include <QObject>

class QAction;
class QWidget;

// Gives the keys of a widget's own actions to that widget while the focus is
// in it or in one of its children of the same window: the key runs the
// widget's action and no other action of the window with the same key (the
// window's action keeps the key everywhere else; a widget's action that is
// off leaves the key to the window). A scope inside another one
// wins for the keys it has. Made as a child of the widget; it watches the
// widget's children, those added later included.
class TQnShortcutScope : public QObject
{
    Q_OBJECT
public:
    explicit TQnShortcutScope(QWidget* scope);

    // The scope made for a widget; nullptr when it has none.
    static TQnShortcutScope* of(const QWidget* widget);
    // The widget's action for a key; nullptr when none. Actions without a
    // text of their own (separators) are skipped.
    QAction* actionFor(QKeyCombination key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    // Whether this scope answers a key pressed in the widget: the widget is
    // inside this one, in the same window, and no scope between them has the key.
    bool answers(QWidget* focus, QKeyCombination key) const;

    QWidget* m_scope;
};
