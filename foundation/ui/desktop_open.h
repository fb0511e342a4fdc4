#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// Hands a file or an address to the program of the desktop that shows it.
// When no program takes it the user is told so (through the user-interface
// service) and the answer is false.
bool OpenFileWithDesktop(const QString& fileName);
bool OpenUrlWithDesktop(const QUrl& url);

// Who takes the file or address: the desktop's services unless replaced (an
// empty function puts them back). True when a program took it.
using TDesktopOpener = std::function<bool(const QUrl& url)>;
void SetDesktopOpener(TDesktopOpener opener);
