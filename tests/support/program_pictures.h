#pragma once
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace vesk::test {

// Puts the built pictures file beside the test program, as it lies beside the
// real one. Renewed when the build drew other pictures; replaced by a rename,
// as other test programs in the folder may be reading it.
inline void placeProgramPictures(const QString& builtPath)
{
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/bitmap.bin");
    QFile built(builtPath);
    QFile present(bin);
    if (built.open(QIODevice::ReadOnly) && (!present.open(QIODevice::ReadOnly) || present.readAll() != built.readAll())) {
        const QString part = bin + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
        QFile::remove(part);
        QFile::copy(built.fileName(), part);
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(bin).constData());
    }
}

} // namespace vesk::test
