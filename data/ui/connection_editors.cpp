/*
 * Puts this layer's forms into the connection list's editor hooks. It starts from the current
 * Editors(), so hooks it does not set are kept, then replaces the text editor and the
 * connection-string editor and installs the set back.
 */
#include "data/ui/connection_editors.h"
#include "data/connection_list.h"
#include "data/ui/connection_string_dialog.h"
#include "foundation/ui/text_editor.h"
#include <QApplication>

namespace {

// Each name is offered as "[name]" with the action name at the same index; a shorter actionNames
// gives an empty action name.
bool editText(QString& text, const QStringList& names, const QStringList& actionNames)
{
    TfrmTextEditor form(QApplication::activeWindow());
    for (int i = 0; i < names.size(); ++i)
        form.addVariable(QLatin1Char('[') + names.at(i) + QLatin1Char(']'), actionNames.value(i));
    return form.execute(text);
}

} // namespace

void InstallConnectionEditors()
{
    TQnConnectionEditors editors = TQnConnectionList::Editors();
    editors.editText = &editText;
    editors.editConnectionString = [](QString& connectionString) {
        return EditConnectionString(connectionString, QApplication::activeWindow());
    };
    TQnConnectionList::SetEditors(std::move(editors));
}
