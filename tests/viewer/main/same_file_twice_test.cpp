// One document file named another way (through a link to its folder, a hard
// link to the file, by a relative path, with "..") while it is open: the main window says it is
// open and brings its window to the front instead of opening a second one.
#include "main_form_fixture.h"

#include "support/error_message.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

using vesk::test::messageOf;

namespace {

class SameFileTwice : public MainForm
{
protected:
    void TearDown() override
    {
        QDir::setCurrent(startDir);
        MainForm::TearDown();
    }
    const QString startDir = QDir::currentPath();
};

TEST_F(SameFileTwice, AnotherNameOfAnOpenFileBringsItsWindowBack)
{
    const QString folder = tmp.filePath("docs");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString real = folder + "/shop.vesk";
    ASSERT_TRUE(QFile::rename(docPath, real));
    ASSERT_TRUE(QFile::link(folder, tmp.filePath("link")));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("other")));
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(tmp.filePath("hard.vesk")).constData()), 0);

    auto form = makeForm();
    form->show();
    TVeskViewForm* first = form->OpenFile(real);
    ASSERT_NE(first, nullptr);
    TVeskViewForm* second = form->NewDocument();
    ASSERT_EQ(form->activeDocument(), second);

    QDir::setCurrent(tmp.path());
    const QString names[] = {
        tmp.filePath("link/shop.vesk"),   // a link to the folder
        tmp.filePath("hard.vesk"),        // a second name of the file itself
        "docs/shop.vesk",                 // relative to the working folder
        tmp.filePath("other/../docs/shop.vesk"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(qPrintable(name));
        EXPECT_EQ(messageOf([&] { form->OpenFile(name); }), "Файл " + name + " уже открыт");
        EXPECT_EQ(form->documents().size(), 2);
        EXPECT_EQ(form->activeDocument(), first);
        // The next name is tried from the other window.
        form->mdiArea()->setActiveSubWindow(form->mdiArea()->subWindowList().at(1));
        ASSERT_EQ(form->activeDocument(), second);
    }

    // Through the Open command, as a user chooses the file.
    ui.answerText(tmp.filePath("link/shop.vesk"));
    form->command("actOpen")->trigger();
    EXPECT_EQ(ui.lastMessage(), "Файл " + tmp.filePath("link/shop.vesk") + " уже открыт");
    EXPECT_EQ(form->documents().size(), 2);
    EXPECT_EQ(form->activeDocument(), first);
}

} // namespace
