#pragma once
#include <QString>
#include <functional>

class QWidget;

// The controls of open windows as the script functions reach them: a window
// by its object name, a control in it by its object name, its colour and
// its visibility, and the colour dialog. Names compare ignoring case.
class TQnScriptControls
{
public:
    // mainForm gives the program's main window (by default the first visible
    // main window among the top-level windows).
    explicit TQnScriptControls(std::function<QWidget*()> mainForm = {});

    // The first visible top-level window named formName, and in it the
    // control named controlName (FindChildControl). Without one, errorText
    // says "Не найдена форма <form>" or "Не найден элемент управления
    // <control> на форме <form>".
    static QWidget* FindFormControl(const QString& formName, const QString& controlName, QString& errorText);
    // A direct child widget of that name, else the first found the same way
    // inside each child widget in order (depth first); nullptr when none.
    static QWidget* FindChildControl(QWidget* parent, const QString& name);

    // A control of the main window takes the colour (a stored colour code)
    // as its background; false when there is no such control.
    bool SetColor(const QString& control, int color, QString& errorText) const;
    // A control of the named window is shown or hidden.
    static bool SetVisible(const QString& form, const QString& control, bool visible, QString& errorText);
    // The colour dialog; true with the chosen colour's code.
    static bool ChooseColor(int& color);

    QWidget* mainForm() const;

private:
    std::function<QWidget*()> m_mainForm;
};

// Lends the script functions the controls of the program's windows; called
// once at start-up.
void InstallScriptControlHost(std::function<QWidget*()> mainForm = {});
