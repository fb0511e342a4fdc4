/*
 * Loads the about module as a shared library, resolves its three entry points and calls each while
 * a one-shot modal hook reads the dialog it opens. Each test first arms expectBox, which returns a
 * Shown record, then makes the call and checks the record. The hook fills either the about-box
 * fields (caption, title, product text, centre pixel of the picture) or, when a QMessageBox
 * appears instead, only its error text.
 */
#include "about/about_exports.h"
#include "foundation/ui/modal_driver.h"
#include "support/test_support.h"

#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLibrary>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Shown
{
    QString caption;
    QString title;
    QString text;
    // Colour of the middle pixel of the picture widget; a test image filled with one colour shows
    // that colour there.
    QColor centre;
    // Text of a message box shown in place of the about box; stays empty when none appeared.
    QString error;
};

// Loads the module by its absolute path, as the program does.
class AboutLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library.setFileName(QStringLiteral(VESK_ABOUT_MODULE));
        // An ASSERT in SetUp ends the test before any entry point could be called on an unloaded
        // module.
        ASSERT_TRUE(library.load()) << library.errorString().toStdString();
        aboutApplication = reinterpret_cast<AboutApplicationProc>(library.resolve("AboutApplication"));
        showAbout = reinterpret_cast<ShowAboutProc>(library.resolve("ShowAbout"));
        programmAbout = reinterpret_cast<ProgrammAboutProc>(library.resolve("ProgrammAbout"));
        // Every test calls through these pointers, so all three must resolve or the fixture stops
        // here.
        ASSERT_TRUE(aboutApplication && showAbout && programmAbout);
    }

    // Arms a reader of the next about box (and of an error box after it).
    Shown* expectBox(const QString& screenshot = QString())
    {
        auto* shown = new Shown;
        // m_shown owns the record, so the returned pointer lives until the next expectBox replaces
        // and frees it; a test re-arming must use the new pointer only.
        m_shown.reset(shown);
        vesk::test::onNextModal(
            [shown, screenshot](QDialog* dialog) {
                // A message box records just its text and returns, leaving the about fields empty.
                if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                    shown->error = box->text();
                    return;
                }
                shown->caption = dialog->windowTitle();
                shown->title = dialog->findChild<QLabel*>(QStringLiteral("lblProgramTitle"))->text();
                shown->text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("memProductInfo"))->toPlainText();
                QWidget* picture = dialog->findChild<QWidget*>(QStringLiteral("imgBitmap"));
                const QImage grabbed = picture->grab().toImage();
                shown->centre = grabbed.pixelColor(grabbed.width() / 2, grabbed.height() / 2);
                if (!screenshot.isEmpty())
                    vesk::test::saveScreenshot(dialog, screenshot);
            },
            QDialog::Accepted);
        return shown;
    }

    QLibrary library;
    AboutApplicationProc aboutApplication = nullptr;
    ShowAboutProc showAbout = nullptr;
    ProgrammAboutProc programmAbout = nullptr;
    std::unique_ptr<Shown> m_shown;
};

QString writeBitmap(const QString& path, QColor colour)
{
    // A 2x2 image of one colour, saved as BMP bytes whatever extension the path has.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

} // namespace

TEST_F(AboutLibrary, ProgramAboutShowsTitleAndLines)
{
    Shown* shown = expectBox(QStringLiteral("about_box"));
    // The "\r\n" between lines arrives as "\n" in the product text.
    programmAbout("Продажи", "Первая строка\r\nВторая строка");
    EXPECT_EQ(shown->caption, QStringLiteral("О программе"));
    EXPECT_EQ(shown->title, QStringLiteral("Продажи"));
    EXPECT_EQ(shown->text, QStringLiteral("Первая строка\nВторая строка"));
}

TEST_F(AboutLibrary, PictureFilesByName)
{
    QTemporaryDir dir;
    const QColor red(255, 0, 0);
    // A bitmap under an upper-case ".JPG" is still read as a bitmap.
    const QString bitmapAsJpg = writeBitmap(dir.filePath(QStringLiteral("splash.JPG")), red);
    Shown* shown = expectBox();
    aboutApplication("T", "x", bitmapAsJpg.toUtf8().constData(), false, true);
    EXPECT_EQ(shown->centre, red);
    EXPECT_TRUE(shown->error.isEmpty());

    // A missing file keeps the built-in picture.
    shown = expectBox();
    // Only the picture is left to the built-in one; the title still shows.
    aboutApplication("T", "x", dir.filePath(QStringLiteral("none.bmp")).toUtf8().constData(), true, true);
    EXPECT_NE(shown->centre, red);
    EXPECT_EQ(shown->title, QStringLiteral("T"));

    // A ".jpg" that is no JPEG fails inside the module and is reported there.
    const QString broken = writeBitmap(dir.filePath(QStringLiteral("broken.jpg")), red);
    shown = expectBox();
    aboutApplication("T", "x", broken.toUtf8().constData(), false, true);
    EXPECT_FALSE(shown->error.isEmpty());
}

TEST_F(AboutLibrary, ShowAboutReadsConfigWithoutCreatingFiles)
{
    QTemporaryDir dir;
    // The remote config path is given relative to %APP_PATH%, and the title and version below are
    // read from cfg/remote.ini.
    vesk::test::writeBytes(dir.filePath(QStringLiteral("app.ini")),
                           "[AUTHORIZATION_PROGRAMM_CONFIG]\r\nAPPLICATION_PATH_REMOTE_CFG=%APP_PATH%cfg\r\n");
    vesk::test::writeBytes(dir.filePath(QStringLiteral("cfg/remote.ini")),
                           "[APPLICATION_VERSION]\r\nMETADATA_VERSION=7.1\r\n"
                           "[AUTHORIZATION_PROGRAMM_CONFIG]\r\nAUTHORIZATION_PROGRAMM_TITLE=\xd3\xf7\xe5\xf2\r\n");
    const QString config = dir.filePath(QStringLiteral("app.ini"));
    Shown* shown = expectBox();
    showAbout(config.toUtf8().constData());
    EXPECT_EQ(shown->title, QStringLiteral("Учет"));
    // The product text is the platform line, the config path as passed, then the metadata version
    // from the remote file.
    EXPECT_EQ(shown->text, QStringLiteral("VESK Platform 2.37\nФайл настройки: ") + config +
                               QStringLiteral("\nВерсия метаданных: 7.1"));

    const QString missing = dir.filePath(QStringLiteral("missing.ini"));
    shown = expectBox();
    // A config that does not exist yields an empty title and version and must not be created by
    // the read.
    showAbout(missing.toUtf8().constData());
    EXPECT_TRUE(shown->title.isEmpty());
    EXPECT_TRUE(shown->text.endsWith(QStringLiteral("Версия метаданных: ")));
    EXPECT_FALSE(QFile::exists(missing));
}
