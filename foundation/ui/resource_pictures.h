#pragma once
#include <QPixmap>
#include <QString>

// The program's built-in 16 x 16 button pictures, looked up by their resource
// names ("EDIT_DATE", "EDIT_OPEN", "PROGRESS_STOP" ...). A null pixmap for a
// name that is no resource.
QPixmap resourcePicture(const QString& name);
bool hasResourcePicture(const QString& name);

// A command picture of the program: the built-in one of that name, else the
// one of the program's "bitmap.bin" (beside the program, or where it is
// installed; read once). A null pixmap when neither has it. The pictures-bin
// generator checks that the bin holds every name passed here as a literal.
QPixmap programPicture(const QString& name);
