#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vesk::test {

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relative);

// Whole content of a file, or an empty array when it cannot be read.
QByteArray readBytes(const QString& path);

// Writes bytes to a file (creating folders); fails the current test on error.
void writeBytes(const QString& path, const QByteArray& bytes);

} // namespace vesk::test
