#pragma once
#include <QPixmap>
#include <QString>

// The program's built-in 16 x 16 button pictures, looked up by their resource
// names ("EDIT_DATE", "EDIT_OPEN", "PROGRESS_STOP" ...). A null pixmap for a
// name that is no resource.
QPixmap resourcePicture(const QString& name);
bool hasResourcePicture(const QString& name);
