#include <QStandardPaths>
#include <gtest/gtest.h>
#ifdef VESK_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Every test program runs with per-user folders redirected to a throwaway
// location, so tests never touch the real ones. Widget tests get a
// QApplication on the offscreen platform, model tests a QCoreApplication.
int main(int argc, char** argv)
{
#ifdef VESK_TEST_WIDGETS
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
#endif
    QStandardPaths::setTestModeEnabled(true);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("VeskViewer"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
