#pragma once
#include <QString>
#include <QStringList>
#include "platform/text/date_time.h"

// Routines that ask the system: special folders, the temporary folder,
// versions, the computer name, registered provider classes, the database
// engine, and the two confirmation boxes. None keeps state.

// Identifiers of the special folders the program asks for.
enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_COMMON_APPDATA = 0x0023,
    CSIDL_MYPICTURES = 0x0027,
};

// Path of the special folder, without a trailing separator; empty for an
// identifier we do not know or on failure. Only the application-data folder
// (which holds the program's own per-user folder) is created when missing;
// the user's other folders are never made: a missing one gives the home folder.
QString GetSpecialFolder(int csidl);
QString GetAppDataFolder();
QString GetDocumentsFolder();
// The temporary-files folder, with its trailing separator.
QString GetTempFolder();
QString GetTempDirectory();
// Paths here have no short forms and no length limit: the path comes back as given.
QString GetLongFileName(const QString& path);

// "major.minor.release.build" of the program's version; empty when it has none.
QString GetFileVersionText();
// "major.minor".
QString GetShortVersionText();
// Last-write time of the program file; 0 when it is not found.
TDateTime GetExeFileDate();
// The computer name; "Не определен" / empty when it cannot be read.
QString GetComputerNameText();
QString GetComputerNameOrEmpty();

// Whether the alias engine can work (its embedded database driver loads).
bool IsBDEAvailable();

// Clears strings, then adds the ProgIDs of registered provider classes whose
// value RegName under RegKey contains RegValue (ignoring case). With RegKey
// "ProgID" and an empty RegName the value read is the ProgID itself. An empty
// RegValue matches nothing. Nothing happens for a null list.
void FindRegisteredProgIDs(QStringList* strings, const QString& regKey, const QString& regName,
                           const QString& regValue);

// OK/Cancel question captioned with the application title; true for OK.
bool ConfirmOk(const QString& text);
// Yes/No/Cancel question: 6 Yes, 7 No, 2 Cancel.
int AskYesNoCancel(const QString& text);
