#pragma once
// The program's time limit of a statement or script, in seconds, as the
// per-user program ini holds it: a test of a stop gives its run one, so a
// stop that fails ends the run there instead of hanging the test.
#include "foundation/ini_file.h"
#include "viewer/recent_files.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vesk::test {

inline void setProgramTimeLimit(int seconds)
{
    const QString ini = TQnRecentFiles::programIniPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
    TQnIniFile(ini).WriteString(QStringLiteral("SCRIPTS"), QStringLiteral("TIME_LIMIT"), QString::number(seconds));
}

} // namespace vesk::test
