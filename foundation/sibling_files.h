#pragma once
#include <QByteArray>
#include <QString>

// Files written beside the file they replace, named so that a leftover tells
// which process of which machine made it ("<path>.<tag>-<host>-<pid>-<random>"),
// and the removal of such leftovers once their process no longer runs.

// A name beside path that nothing uses yet.
QString UnusedSibling(const QString& path, const QString& tag);
// Removes what UnusedSibling(path, tag) named for a process of this machine
// that no longer runs (and the temporary file a library was writing under
// that name when it was stopped).
void RemoveLeftoverSiblings(const QString& path, const QString& tag);
// Removes the temporary files "<path>.XXXXXX" (six letters or digits) that a
// whole-file writer of earlier versions left when it was stopped; only for a
// file this program now writes through WriteWholeFile alone.
void RemoveOldSaveLeftovers(const QString& path);
// Writes bytes to path whole or not at all: into UnusedSibling(path, "~tmp"),
// flushed to the disk, then renamed over path (which keeps its permissions).
// False with errorText set on failure; the temporary file is gone then.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

// Flushes a file or folder (opened with flags) to the disk; errors are ignored.
void SyncPath(const QString& path, int flags);
// A small file read whole without following a link; empty when it cannot be read.
QByteArray ReadSmallFile(const QString& path);
// This boot's identifier; empty when unknown.
QByteArray BootId();
// Whether a process of this machine runs under pid.
bool ProcessRuns(qint64 pid);
// When the process started, in clock ticks since boot; empty when unknown.
QByteArray ProcessStart(qint64 pid);
