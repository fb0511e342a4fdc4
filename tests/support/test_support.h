#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace vesk::test {

// A list as one line, as a failure shows it.
inline std::string joined(const QStringList& list)
{
    return list.join(QStringLiteral(" | ")).toStdString();
}

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relative);

// Whole content of a file, or an empty array when it cannot be read.
QByteArray readBytes(const QString& path);

// Writes bytes to a file (creating folders); fails the current test on error.
void writeBytes(const QString& path, const QByteArray& bytes);

// Puts a copy of a built file (bitmap.bin ...) beside the test program, as it
// sits beside the real one. Renewed only when the build made another; replaced
// by a rename, as other test programs in the folder may be reading it.
void placeBesideProgram(const QString& builtFile);
// Copies the built demo (demo.vesk and demo.sqlite) from demoDir into folder;
// false, with a failure noted, when a file could not be copied.
bool copyBuiltDemo(const QString& demoDir, const QString& folder);
// Copies the named files of folder into the folder VESK_TEST_KEEP_DOCUMENTS
// names, when it names one: a document a test made, to try by hand.
void keepForHand(const QString& folder, const QStringList& names);

// This machine's part of the names of temporary files: a digest of its host
// name and its identity (of machineId, or this boot's identifier without one).
QString hostTag(const QByteArray& machineId);
// The same for this machine's own identity.
QString hostTag();
// The name a process pid of this machine gives a file it writes beside path
// ("<path>.<tag>-<host>-<pid>-0badf00d"), as a stopped save leaves it.
QString leftoverName(const QString& path, const QString& tag, qint64 pid);
// The pid of a process that has ended.
qint64 finishedProcessId();

} // namespace vesk::test
