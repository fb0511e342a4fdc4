/*
 * Lets scripts reach widgets by name. They can find a control on a visible top-level form,
 * recolour a control on the main form, show or hide a control, and pick a colour in the standard
 * dialog. Name matching ignores case. A search checks each widget's direct children before going
 * into them one by one, and never enters separate windows. InstallScriptControlHost wraps these
 * functions in a host record and registers it. The colour setter is bound to one shared object
 * that holds the main-form getter, while the visibility and colour-choice functions are used
 * without an object.
 */
#include "meta/ui/script_control_host.h"
#include <QApplication>
#include <QColorDialog>
#include <QMainWindow>
#include <QPalette>
#include <QWidget>
#include "foundation/colour_codes.h"
#include "meta/host_script_functions.h"

namespace {

// Case-insensitive, so "Edit1" matches "EDIT1".
bool sameName(const QObject* o, const QString& name)
{
    return o->objectName().compare(name, Qt::CaseInsensitive) == 0;
}

// Child widgets of a widget that sit inside it (not windows of their own).
QList<QWidget*> childControls(QWidget* parent)
{
    QList<QWidget*> out;
    // The isWindow test leaves out dialogs and tool windows parented to the widget, so a search
    // stays inside one window.
    for (QObject* o : parent->children())
        if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow())
            out << static_cast<QWidget*>(o);
    return out;
}

} // namespace

TQnScriptControls::TQnScriptControls(std::function<QWidget*()> mainForm) : m_mainForm(std::move(mainForm))
{
}

// With no getter given, the main form is the first visible QMainWindow among the top-level
// widgets, or nullptr when there is none.
QWidget* TQnScriptControls::mainForm() const
{
    if (m_mainForm)
        return m_mainForm();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

QWidget* TQnScriptControls::FindChildControl(QWidget* parent, const QString& name)
{
    // An empty name gives nullptr rather than matching the first unnamed widget.
    if (!parent || name.isEmpty())
        return nullptr;
    const QList<QWidget*> children = childControls(parent);
    for (QWidget* c : children)
        if (sameName(c, name))
            return c;
    for (QWidget* c : children)
        if (QWidget* found = FindChildControl(c, name))
            return found;
    return nullptr;
}

QWidget* TQnScriptControls::FindFormControl(const QString& formName, const QString& controlName, QString& errorText)
{
    QWidget* form = nullptr;
    // Only visible forms are searched, and the first match in Qt's top-level list wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && sameName(w, formName)) {
            form = w;
            break;
        }
    if (!form) {
        errorText = QStringLiteral("Не найдена форма ") + formName;
        return nullptr;
    }
    QWidget* control = FindChildControl(form, controlName);
    if (!control)
        errorText = QStringLiteral("Не найден элемент управления ") + controlName + QStringLiteral(" на форме ") + formName;
    return control;
}

bool TQnScriptControls::SetColor(const QString& control, int color, QString& errorText) const
{
    QWidget* form = mainForm();
    QWidget* target = form ? FindChildControl(form, control) : nullptr;
    if (!target) {
        errorText = QStringLiteral("Не найден элемент управления ") + control;
        return false;
    }
    // The code is converted with the control's current palette at hand, and an invalid result is
    // taken to mean no colour.
    const QColor c = colour_codes::toColor(color, target->palette());
    if (!c.isValid()) {
        target->setPalette(QPalette());   // no colour: the window's own again
        return true;
    }
    // Panels paint the window role, edits and lists the base role.
    QPalette palette = target->palette();
    palette.setColor(QPalette::Window, c);
    palette.setColor(QPalette::Base, c);
    target->setPalette(palette);
    // Without background filling, a plain widget would not paint the Window colour set above.
    target->setAutoFillBackground(true);
    return true;
}

bool TQnScriptControls::SetVisible(const QString& form, const QString& control, bool visible, QString& errorText)
{
    QWidget* target = FindFormControl(form, control, errorText);
    if (!target)
        return false;
    target->setVisible(visible);
    return true;
}

bool TQnScriptControls::ChooseColor(int& color)
{
    // The dialog starts at white. Cancelling gives an invalid colour, so false is returned and
    // color keeps its old value.
    const QColor chosen = QColorDialog::getColor(Qt::white, QApplication::activeWindow());
    if (!chosen.isValid())
        return false;
    color = colour_codes::fromColor(chosen);
    return true;
}

void InstallScriptControlHost(std::function<QWidget*()> mainForm)
{
    // Shared ownership keeps the controls object alive as long as the registered host keeps the
    // lambda's copy.
    auto controls = std::make_shared<TQnScriptControls>(std::move(mainForm));
    TQnScriptControlHost host;
    host.setColor = [controls](const QString& control, int color, QString& error) {
        return controls->SetColor(control, color, error);
    };
    host.setVisible = &TQnScriptControls::SetVisible;
    host.chooseColor = &TQnScriptControls::ChooseColor;
    SetScriptControlHost(std::move(host));
}
