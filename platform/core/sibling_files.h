#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Files written beside the file they replace, named so that a leftover tells
// which process of which machine made it ("<name>.<tag>-<host>-<pid>-<random>"),
// and the removal of such leftovers once their process no longer runs.

// This machine's part of those names: a digest of its host name and its
// identity (MachineId), so two machines sharing a home folder never take each
// other's files for their own, even when they are named alike. Without an
// identity the boot's identifier stands in: files of an earlier boot are then
// no longer this machine's, and are kept.
QString HostTag();
// The same part for a machine of that identity (empty: this boot's identifier).
QString HostTagOf(const QByteArray& machineId);
// This machine's identity ("/etc/machine-id", else "/var/lib/dbus/machine-id");
// empty when unknown.
QByteArray MachineId();
// Where MachineId comes from (tests give one process two machines' identities);
// an empty function goes back to the files.
void SetMachineIdSource(std::function<QByteArray()> source);
// A name beside path that nothing uses yet. A name too long to take the
// suffix (and the ".XXXXXX" an archive library adds to it) within the file
// system's limit is shortened in the temporary name only.
QString UnusedSibling(const QString& path, const QString& tag);
// Removes what UnusedSibling(path, tag) named for a process of this machine
// that no longer runs (for a file written through a link, path is the link's
// target: ResolveLinkTarget). A process that runs under the pid but started
// more than a day after the leftover was written is another one. With
// libraryTemp, also the temporary file an archive library was writing under
// such a name when it was stopped ("<that name>.XXXXXX").
void RemoveLeftoverSiblings(const QString& path, const QString& tag, bool libraryTemp = false);

// Where writing to path lands: path itself, or, when it is a link, the file
// the chain of links ends at (which need not exist yet). Absolute. Empty with
// errno set when the chain does not end (ELOOP).
QString ResolveLinkTarget(const QString& path);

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
