#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

// Folder and file routines. Paths use "/".

// S trimmed, then "/" appended unless it already ends with one ("" gives "/").
void IncludeBackslash(QString& s);
// Folder followed directly by the file-name part of fileName (after the
// last "/" or "\"); folder brings its own separator.
QString ChangeFileFolder(const QString& fileName, const QString& folder);
// Whether the two paths name one file on disk (the same device and inode):
// through links, hard links, relative paths or "..". False when either
// cannot be reached.
bool SameFile(const QString& a, const QString& b);
// Appends to list the names (not paths) of the files and folders matching
// mask ("folder/*.txt"; "*.*" matches every name), ignoring letter case;
// false when nothing matches. Nothing happens for a null list.
bool ListFolderEntries(const QString& mask, QStringList* list);

// The folder DeleteFolder would remove for path: absolute, cleaned, its parent
// resolved (the last name itself is not, it may be a link). Empty when the
// deletion must be refused: an empty path, the root, and, when within is
// given, any path that is not strictly inside within.
QString DeleteFolderTarget(const QString& path, const QString& within = QString());

// Removes a folder with everything in it, however deep: the walk goes through
// open folder handles, never through long paths, and never follows a link (a
// link is removed, what it points at stays). An entry that cannot be deleted
// (or a folder that cannot be opened) is reported ("Не могу удалить файл "
// and its path) and the walk goes on; a folder left non-empty by it stays.
// False, with nothing touched, when DeleteFolderTarget refuses the path.
bool DeleteFolder(const QString& path, const QString& within = QString());

// Saves a picture in the format its file extension names, ignoring case:
// ".bmp", or ".jpg"/".jpeg" as JPEG of quality 0 to 100. Raises EQnError for
// any other extension and when the file cannot be written.
void SaveGraphicToFile(const QString& fileName, const QImage& picture, int quality);
