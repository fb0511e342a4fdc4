/*
 * Tests for the viewer's designer commands: adding, editing and deleting pages and visualizers,
 * choosing enabled buttons and scripts, hiding buttons, tuning a source, editing the pictures bin
 * and changing the access mode. Each test starts from the DesignerCommands fixture's fresh form.
 * It queues answers before the command runs, because the command blocks on its dialog: onNextModal
 * or ModalWatch for dialogs, and the fixture's ui service for message boxes and prompts. It then
 * runs one Designer* function and checks the form, the page's layout manager and the form's lists.
 * The fixture counts OnModified calls in marks, so each test can tell whether the command marked
 * the document modified.
 */
#include "viewer/designer_page_commands.h"

#include "data/sql_script.h"
#include "foundation/button_list.h"
#include "foundation/command_line.h"
#include "foundation/ui/container.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/multi_string_dialog.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/document_test.h"
#include "viewer/access_mode_form.h"
#include "viewer/container_editor.h"
#include "viewer/container_factory.h"
#include "viewer/doc_grid.h"
#include "viewer/ext_container.h"
#include "viewer/md5.h"
#include "viewer/page_editor.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vesk::test::onNextModal;

// Answers every modal dialog shown while it lives (unlike onNextModal, it
// leaves nothing behind when no dialog comes).
class ModalWatch
{
public:
    // step may fill in or click through the dialog; result is passed to done() only if step left
    // the dialog open.
    ModalWatch(std::function<void(QDialog*)> step, int result) : m_step(std::move(step)), m_result(result)
    {
        // The timer polls instead of waiting for a show event, so it also finds dialogs opened
        // from inside other dialogs. A tick with no visible modal QDialog does nothing.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // A dialog is normally closed on the tick that finds it, so shown counts dialogs. The
            // access-mode tests expect 0 or 1.
            ++shown;
            if (m_step)
                m_step(dialog);
            // If step already closed the dialog, for example by clicking its OK button, calling
            // done() again would override that result.
            if (dialog->isVisible())
                dialog->done(m_result);
        });
        // m_timer is a member, so it stops when the watch is destroyed, and the lambda's this
        // never outlives the object.
        m_timer.start(5);
    }
    int shown = 0;

private:
    std::function<void(QDialog*)> m_step;
    int m_result;
    QTimer m_timer;
};

class DesignerCommands : public vesk::test::DocumentTest
{
protected:
    // Each test gets two sources, "Товары" then "Остатки" in that order, and one page, "Главная".
    // Tests rely on that order, for example index 1 in the source combo is "Остатки".
    void SetUp() override
    {
        DocumentTest::SetUp();
        form = std::make_unique<TVeskViewForm>();
        for (const char* caption : {"Товары", "Остатки"})
            form->MetaSourceList().AddNew()->SetCaption(QString::fromUtf8(caption));
        page = form->PageControl()->AddPage(QStringLiteral("Главная"));
        // Every modification notice from the form bumps marks. Tests compare it with zero to tell
        // whether a command marked the document.
        form->OnModified = [this](QObject*) { ++marks; };
        // Building the form may already have marked it, so the count starts after setup.
        marks = 0;
        // Drops answers and recorded messages left over from an earlier test.
        ui.clear();
    }
    void TearDown() override
    {
        // The form is destroyed before the base fixture tears down, so nothing the base owns is
        // torn down under a live form.
        form.reset();
        DocumentTest::TearDown();
    }

    // Layout manager of the main page from SetUp. The tests that add grids place them here.
    TQnLayoutManager* manager() { return form->PageControl()->ManagerOf(page); }
    TQnMetaSource* source(const char* caption)
    {
        return form->MetaSourceList().FindByCaption(QString::fromUtf8(caption));
    }

    // count grids on the main page, bound as a loaded document binds them.
    void addGrids(int count)
    {
        for (int i = 0; i < count; ++i) {
            TQnContainer* grid = CreateExtContainer(form.get(), ekGrid);
            GetExtContainer(grid)->SetMetaSource(source("Товары"));
            GetExtContainer(grid)->SetCaption(QStringLiteral("Таблица %1").arg(i));
            manager()->AddContainer(grid);
            form->ContainerList().Add(grid);
        }
        // Reset so a test's later marks check sees only the command under test.
        marks = 0;
    }

    std::unique_ptr<TVeskViewForm> form;
    // The main page created in SetUp. DeletePage expects it destroyed after a Yes.
    QWidget* page = nullptr;
    int marks = 0;   // how often the document was marked modified
};

TEST_F(DesignerCommands, AddPageTakesTheEditorsCaptionVisibilityAndColumns)
{
    form->SetEditMode(true);
    QString title, proposed;
    bool visibleChecked = false;
    onNextModal(
        [&](QDialog* d) {
            auto* editor = qobject_cast<TfrmPageEditor*>(d);
            ASSERT_NE(editor, nullptr);
            title = editor->windowTitle();
            proposed = editor->edtPageCaption->text();
            visibleChecked = editor->cbxVisible->isChecked();
            vesk::test::saveScreenshot(editor, QStringLiteral("page_editor"));
            editor->edtPageCaption->setText(QStringLiteral("Отчёты"));
            editor->cbxVisible->setChecked(false);
            editor->edtColCount->setValue(3);
        },
        QDialog::Accepted);
    QWidget* added = DesignerAddPage(*form);
    ASSERT_NE(added, nullptr);
    // With one page already present, the proposed caption is "Закладка_2", and the visible box
    // starts checked.
    EXPECT_EQ(title, "Добавление закладки");
    EXPECT_EQ(proposed, "Закладка_2");
    EXPECT_TRUE(visibleChecked);
    TQnLayoutPageControl* pages = form->PageControl();
    const int index = pages->indexOf(added);
    EXPECT_EQ(pages->tabText(index), "Отчёты");
    EXPECT_EQ(pages->ManagerOf(added)->ColumnCount(), 3);
    // The hidden flag is kept on the page's manager. The tab itself stays visible while in
    // designer mode and disappears once edit mode is switched off.
    EXPECT_TRUE(pages->ManagerOf(added)->Hidden());
    EXPECT_TRUE(pages->isTabVisible(index));   // hidden pages show in designer mode
    EXPECT_GT(marks, 0);
    form->SetEditMode(false);
    EXPECT_FALSE(pages->isTabVisible(index));

    marks = 0;
    // A rejected editor returns null, marks nothing and leaves the two pages, main plus the
    // accepted one.
    onNextModal(nullptr, QDialog::Rejected);
    EXPECT_EQ(DesignerAddPage(*form), nullptr);
    EXPECT_EQ(marks, 0);
    EXPECT_EQ(pages->count(), 2);
}

TEST_F(DesignerCommands, EditPageOpensWithThePageAndRenamesIt)
{
    addGrids(3);
    // The editor must show the page's current state: hidden, so the visible box is expected
    // unchecked.
    manager()->SetHidden(true);
    QString title, caption;
    bool visible = true;
    int columns = 0;
    onNextModal(
        [&](QDialog* d) {
            auto* editor = static_cast<TfrmPageEditor*>(d);
            title = editor->windowTitle();
            caption = editor->edtPageCaption->text();
            visible = editor->cbxVisible->isChecked();
            columns = editor->edtColCount->value();
            editor->edtPageCaption->setText(QStringLiteral("Сводка"));
            editor->cbxVisible->setChecked(true);
            editor->edtColCount->setValue(1);
        },
        QDialog::Accepted);
    ASSERT_TRUE(DesignerEditPage(*form, page));
    EXPECT_EQ(title, "Переименовать закладку");
    EXPECT_EQ(caption, "Главная");
    EXPECT_FALSE(visible);
    // The manager's column count, 2 here. Changing it to 1 lays the three grids out one per row,
    // giving rowCounts {1, 1, 1}.
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(form->PageControl()->tabText(0), "Сводка");
    EXPECT_FALSE(manager()->Hidden());
    EXPECT_EQ(manager()->rowCounts(), (std::vector<int>{1, 1, 1}));
    EXPECT_GT(marks, 0);
}

TEST_F(DesignerCommands, DeletePageAsksYesNoAndFreesItsVisualizers)
{
    addGrids(2);
    struct Case
    {
        int answer;
        bool deleted;
    };
    // No must leave the page, its grids and the marks untouched. Yes must free the page together
    // with every visualizer on it.
    for (const Case c : {Case{mrNo, false}, Case{mrYes, true}}) {
        SCOPED_TRACE(c.answer);
        ui.clear();
        ui.answer(c.answer);
        // Pointers are taken anew each round. After the No round both objects still live, so the
        // Yes round reuses them.
        QPointer<TQnContainer> grid = form->ContainerList().Items(0);
        QPointer<QWidget> sheet = page;
        EXPECT_EQ(DesignerDeletePage(*form, page), c.deleted);
        // Exactly one yes/no box is expected per attempt, whatever the answer.
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_EQ(ui.shown()[0].caption, "Удаление закладки");
        EXPECT_EQ(ui.shown()[0].text, "Вы действительно хотите удалить закладку?");
        EXPECT_EQ(ui.shown()[0].buttons, mbYesNo);
        EXPECT_EQ(sheet.isNull(), c.deleted);
        EXPECT_EQ(grid.isNull(), c.deleted);
        // After Yes the form's container list is emptied too, not just the page's layout.
        EXPECT_EQ(form->ContainerList().Count(), c.deleted ? 0 : 2);
        EXPECT_EQ(form->PageControl()->count(), c.deleted ? 0 : 1);
        EXPECT_EQ(marks > 0, c.deleted);
    }
}

TEST_F(DesignerCommands, AddVisualizerProposesAGridAndEnablesAllItsButtons)
{
    // With grids 0 and 1 present, the editor proposes the next caption, "Таблица 2", and the grid
    // kind.
    addGrids(2);
    QString caption;
    int kind = -1;
    QStringList offered;
    onNextModal(
        [&](QDialog* d) {
            auto* editor = qobject_cast<TfrmContainerEditor*>(d);
            ASSERT_NE(editor, nullptr);
            caption = editor->GetCaption();
            kind = editor->GetKind();
            for (int i = 0; i < editor->cbxMetaSource->count(); ++i)
                offered << editor->cbxMetaSource->itemText(i);
            vesk::test::saveScreenshot(editor, QStringLiteral("container_editor"));
            editor->cbxMetaSource->setCurrentIndex(1);
        },
        QDialog::Accepted);
    TQnContainer* added = DesignerAddVisualizer(*form);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(caption, "Таблица 2");
    EXPECT_EQ(kind, ekGrid);
    // Sources are offered in list order, so index 1 chosen below is "Остатки".
    EXPECT_EQ(offered, (QStringList{"Товары", "Остатки"}));

    IQnExtContainer* face = GetExtContainer(added);
    EXPECT_EQ(face->GetKind(), ekGrid);
    EXPECT_EQ(face->GetCaption(), "Таблица 2");
    EXPECT_EQ(face->GetMetaSource(), source("Остатки"));
    EXPECT_EQ(face->GetMetaScript(), &form->MetaScript());
    EXPECT_EQ(face->GetSQLScriptList(), &form->SQLScriptList());
    // A new visualizer starts with every one of its buttons enabled, and that list is not empty.
    EXPECT_EQ(face->GetEnabledButtons()->lines(), face->GetAllButtons()->lines());
    EXPECT_FALSE(face->GetAllButtons()->lines().isEmpty());
    EXPECT_TRUE(static_cast<bool>(qobject_cast<TQnExtDBGrid*>(added)->OnCallModal));
    // The new visualizer is appended, index 2, in both the page layout and the form list.
    EXPECT_EQ(manager()->Containers()->IndexOf(added), 2);
    EXPECT_EQ(form->ContainerList().IndexOf(added), 2);
    EXPECT_GT(marks, 0);
}

TEST_F(DesignerCommands, KindChangeKeepsThePlaceInTheLayout)
{
    // Four grids in two columns give two rows of two. The form is shown so the splitters have real
    // sizes to compare after the kind change.
    addGrids(4);
    form->resize(900, 700);
    form->show();
    form->SetEditMode(true);
    QApplication::processEvents();
    // Sizes are set to uneven values so a rebuilt layout would show up as a difference below.
    manager()->rowPanel(0)->setSizes({150, 500});
    auto* rows = qobject_cast<QSplitter*>(manager()->rowPanel(0)->parentWidget());
    ASSERT_NE(rows, nullptr);
    rows->setSizes({400, 150});
    const QList<int> rowSizes = rows->sizes();
    const QList<int> cellSizes = manager()->rowPanel(0)->sizes();

    // The second grid in row 0, index 1. QPointer shows whether the kind change destroyed it.
    QPointer<TQnContainer> old = manager()->Containers()->Items(1);
    manager()->SelectContainer(old);
    // The source is renamed from inside the dialog: the choice must still find it.
    TQnMetaSource::SetEditorHook([](TQnMetaSource& copy) {
        copy.SetCaption(QStringLiteral("Товары на складе"));
        return true;
    });
    bool editedSource = false;
    onNextModal(
        [&](QDialog* d) {
            auto* editor = static_cast<TfrmContainerEditor*>(d);
            // Records that the editor opened on the selected grid's kind and source before
            // anything was changed.
            editedSource = editor->GetKind() == ekGrid && editor->cbxMetaSource->currentText() == "Товары";
            // The source is renamed first and the kind switched to chart after, so the choice must
            // still find the renamed source.
            editor->btnTuneSourceClick();
            editor->rgrType->button(ekChart)->click();
            editor->SetCaption(QStringLiteral("Продажи"));
        },
        QDialog::Accepted);
    TQnContainer* now = DesignerEditVisualizer(*form);
    // Cleared at once so the hook cannot leak into later tests.
    TQnMetaSource::SetEditorHook(nullptr);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(editedSource);
    // A kind change replaces the object. The new one takes index 1 in both lists, the same cell in
    // row 0 and the same splitter sizes, and stays selected in edit mode.
    EXPECT_TRUE(old.isNull());
    IQnExtContainer* face = GetExtContainer(now);
    EXPECT_EQ(face->GetKind(), ekChart);
    EXPECT_EQ(face->GetCaption(), "Продажи");
    // Still the first source object, now carrying the caption set inside the dialog.
    EXPECT_EQ(face->GetMetaSource(), form->MetaSourceList().GetItem(0));
    EXPECT_EQ(face->GetMetaSource()->Caption(), "Товары на складе");
    EXPECT_EQ(face->GetMetaScript(), &form->MetaScript());
    EXPECT_EQ(manager()->Containers()->IndexOf(now), 1);
    EXPECT_EQ(form->ContainerList().IndexOf(now), 1);
    EXPECT_EQ(form->ContainerList().Count(), 4);
    EXPECT_EQ(manager()->rowCounts(), (std::vector<int>{2, 2}));
    EXPECT_EQ(manager()->cellOf(now)->parentWidget(), manager()->rowPanel(0));
    EXPECT_EQ(manager()->rowPanel(0)->indexOf(manager()->cellOf(now)), 1);
    EXPECT_EQ(rows->sizes(), rowSizes);
    EXPECT_EQ(manager()->rowPanel(0)->sizes(), cellSizes);
    EXPECT_TRUE(manager()->EditMode());
    EXPECT_EQ(manager()->Selected(), now);
    EXPECT_GT(marks, 0);

    // The same kind keeps the object.
    onNextModal([](QDialog* d) { static_cast<TfrmContainerEditor*>(d)->SetCaption(QStringLiteral("Итоги")); },
                QDialog::Accepted);
    // Editing without a kind change returns the same object and only updates it.
    EXPECT_EQ(DesignerEditVisualizer(*form), now);
    EXPECT_EQ(GetExtContainer(now)->GetCaption(), "Итоги");

    marks = 0;
    onNextModal(nullptr, QDialog::Rejected);
    // Rejected: null result and no marks.
    EXPECT_EQ(DesignerEditVisualizer(*form), nullptr);
    EXPECT_EQ(marks, 0);
}

TEST_F(DesignerCommands, DeleteVisualizerOnlyOnOk)
{
    addGrids(2);
    struct Case
    {
        int answer;
        bool deleted;
    };
    // Cancel must keep everything. Ok must call the callback while the selected container still
    // lives, then free it from both lists.
    for (const Case c : {Case{mrCancel, false}, Case{mrOk, true}}) {
        SCOPED_TRACE(c.answer);
        ui.clear();
        ui.answer(c.answer);
        QPointer<TQnContainer> selected = manager()->Containers()->Items(0);
        manager()->SelectContainer(selected);
        bool aliveBeforeFree = false;
        // The callback runs before the container is freed. It checks that it receives the very
        // object that was selected.
        EXPECT_EQ(DesignerDeleteVisualizer(*form, [&](TQnContainer* c) { aliveBeforeFree = c == selected.data(); }),
                  c.deleted);
        EXPECT_EQ(ui.lastMessage(), "Вы действительно хотите удалить визуализатор?");
        EXPECT_EQ(aliveBeforeFree, c.deleted);
        EXPECT_EQ(selected.isNull(), c.deleted);
        EXPECT_EQ(manager()->Containers()->Count(), c.deleted ? 1 : 2);
        EXPECT_EQ(form->ContainerList().Count(), c.deleted ? 1 : 2);
        EXPECT_EQ(marks > 0, c.deleted);
    }
}

TEST_F(DesignerCommands, ChoosersSetTheEnabledLists)
{
    addGrids(1);
    form->MetaScript().AddScript(QStringLiteral("Recount"));
    form->MetaScript().AddScript(QStringLiteral("Cleanup"));
    ASSERT_EQ(form->MetaScript().GetScriptCount(), 2);
    TQnContainer* grid = form->ContainerList().Items(0);
    IQnExtContainer* face = GetExtContainer(grid);
    face->SetBitmapsBin(&form->BitmapsBin());
    // Enabled buttons start as all buttons, so the dialog below has something to move back.
    for (const QString& line : face->GetAllButtons()->lines())
        face->GetEnabledButtons()->add(line);

    QStringList all;
    face->GetAllButtons()->getCaptions(&all);
    QString caption, from, to;
    onNextModal(
        [&](QDialog* d) {
            auto* dialog = qobject_cast<TQnMultiStringDialog*>(d);
            ASSERT_NE(dialog, nullptr);
            caption = dialog->windowTitle();
            dialog->moveAllLeft();
            dialog->model().selectLeft(2);
            dialog->moveRight();
            dialog->model().selectLeft(0);
            dialog->moveRight();
        },
        QDialog::Accepted);
    ASSERT_TRUE(DesignerChooseButtons(*form, grid));
    EXPECT_EQ(caption, "Настройка кнопок");
    // The enabled lines keep the order of all lines, whatever the order chosen.
    EXPECT_EQ(face->GetEnabledButtons()->lines(),
              (QStringList{face->GetAllButtons()->getLine(0), face->GetAllButtons()->getLine(2)}));
    EXPECT_GT(marks, 0);

    onNextModal(
        [&](QDialog* d) {
            auto* dialog = static_cast<TQnMultiStringDialog*>(d);
            caption = dialog->windowTitle();
            // No scripts are enabled yet, so the left side holds Recount and Cleanup, and index 1
            // is "Cleanup".
            dialog->model().selectLeft(1);
            dialog->moveRight();
        },
        QDialog::Accepted);
    // With false, the command sets the meta-script list and the SQL script list stays empty.
    ASSERT_TRUE(DesignerChooseScripts(*form, grid, false));
    EXPECT_EQ(caption, "Настройка скриптов");
    EXPECT_EQ(*face->GetEnabledScripts(), QStringList{"Cleanup"});
    EXPECT_TRUE(face->GetEnabledSQLScripts()->isEmpty());

    // A rejected dialog discards its moves, so the earlier choice stays.
    onNextModal([](QDialog* d) { static_cast<TQnMultiStringDialog*>(d)->moveAllLeft(); }, QDialog::Rejected);
    EXPECT_FALSE(DesignerChooseScripts(*form, grid, false));
    EXPECT_EQ(*face->GetEnabledScripts(), QStringList{"Cleanup"});
}

TEST_F(DesignerCommands, HideButtonsReachesEveryVisualizer)
{
    addGrids(2);
    // True then false: every container's showButtons must follow each call, not just the first
    // grid's.
    for (bool hide : {true, false}) {
        DesignerHideButtons(*form, hide);
        for (int i = 0; i < form->ContainerList().Count(); ++i)
            EXPECT_EQ(form->ContainerList().Items(i)->showButtons(), !hide);
    }
}

TEST_F(DesignerCommands, TuneSourceMarksModifiedOnlyOnOk)
{
    addGrids(1);
    manager()->SelectContainer(form->ContainerList().Items(0));
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // ok is the editor's answer. Only true may change the caption and mark the document.
        TQnMetaSource::SetEditorHook([ok](TQnMetaSource& copy) {
            copy.SetCaption(QStringLiteral("Товары и цены"));
            return ok;
        });
        marks = 0;
        EXPECT_EQ(DesignerTuneSource(*form), ok);
        TQnMetaSource::SetEditorHook(nullptr);
        EXPECT_EQ(marks > 0, ok);
        EXPECT_EQ(form->MetaSourceList().GetItem(0)->Caption(), ok ? "Товары и цены" : "Товары");
    }
}

TEST_F(DesignerCommands, PicturesBinIsWrittenToItsOwnFileOnOk)
{
    // The bin starts on disk holding one picture named "save", written by a separate bin object.
    const QString path = tmp.filePath(QStringLiteral("bitmap.bin"));
    {
        TQnBitmapsBin bin;
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::red);
        bin.add(QStringLiteral("save"), picture);
        bin.save(path);
    }
    // Rejected runs first, so the file still says "save" when the Accepted round begins. Each
    // round reloads the form's bin from the file.
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        SCOPED_TRACE(result);
        form->BitmapsBin().load(path);
        // The name is changed while the dialog is open. Only acceptance writes it back to the
        // file.
        onNextModal([&](QDialog*) { form->BitmapsBin().setName(0, QStringLiteral("save_all")); }, result);
        DesignerEditBitmapBin(*form);
        TQnBitmapsBin written;
        written.load(path);
        EXPECT_EQ(written.names(), QStringList{result == QDialog::Accepted ? "save_all" : "save"});
        // The bin lives in its own file, so neither outcome marks the document modified.
        EXPECT_EQ(marks, 0);
    }
}

// ---- access mode ----

TEST_F(DesignerCommands, AccessModeAsksThePasswordThenSavesAProtectedDocument)
{
    // One row per scenario. Example, "wrong then right": mode 2 with password тайна, answers x
    // then тайна, one "Пароль неверный" message, dialog accepted with mode 1 and новый, so mode 1,
    // the digest of новый, and a save.
    struct Case
    {
        const char* name;
        int mode;                 // before the command
        const char* password;     // the access password the digest is made of
        QStringList prompts;      // answers to the password prompts; "<cancel>" cancels
        bool dialogShown;
        int dialogResult;
        int newMode;              // chosen in the dialog
        const char* newPassword;
        int modeAfter;
        bool saved;
        QStringList messages;
    };
    const QString cancel = QStringLiteral("<cancel>");
    const Case cases[] = {
        {"empty password accepted", 1, "", {""}, true, QDialog::Accepted, 0, "", 0, false, {}},
        {"cancel passes an empty password", 2, "", {cancel}, true, QDialog::Accepted, 0, "", 0, false, {}},
        {"cancel in the dialog still saves", 1, "", {cancel}, true, QDialog::Rejected, 0, "", 1, true, {}},
        {"wrong then cancel stops", 1, "тайна", {"тайн", cancel}, false, 0, 0, "", 1, false, {"Пароль неверный"}},
        {"wrong then right", 2, "тайна", {"x", "тайна"}, true, QDialog::Accepted, 1, "новый", 1, true,
         {"Пароль неверный"}},
        {"no protection asks nothing", 0, "", {}, true, QDialog::Accepted, 2, "", 2, true, {}},
        {"mode 1 to 0 neither saves nor marks", 1, "", {""}, true, QDialog::Accepted, 0, "", 0, false, {}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++number;
        // Each case gets its own file. A backup next to it after the command is the sign that the
        // command saved the document again.
        const QString path = tmp.filePath(QStringLiteral("doc%1.vesk").arg(number));
        const QString backup = tmp.filePath(QStringLiteral("doc%1.~vesk").arg(number));
        form = std::make_unique<TVeskViewForm>();
        // The first save writes the file. The assert shows no backup exists yet, so one appearing
        // later means a second save.
        form->SaveFileAs(path);
        ASSERT_FALSE(QFileInfo::exists(backup));
        form->VeskFile().setAccessMode(c.mode);
        // The file keeps the MD5String digest of the password, never the text, and the test
        // compares digests.
        form->VeskFile().setAccessPassword(MD5String(QString::fromUtf8(c.password)));
        const QString digestBefore = form->VeskFile().accessPassword();
        // In the unprotected case the test starts in designer mode, as a user changing the mode
        // from it would.
        if (c.mode == 0)
            form->SetEditMode(true);
        ui.clear();
        // Prompt answers are queued in order. Each "<cancel>" cancels one prompt instead of
        // answering it.
        for (const QString& answer : c.prompts) {
            if (answer == cancel)
                ui.answerCancel();
            else
                ui.answerText(answer);
        }
        int modeShown = -1;
        // Whenever the access dialog opens, it picks the case's new mode and types the new
        // password twice.
        ModalWatch watch(
            [&](QDialog* d) {
                auto* dialog = qobject_cast<TfrmAccessMode*>(d);
                ASSERT_NE(dialog, nullptr);
                modeShown = dialog->modeButtons()->checkedId();
                dialog->modeButtons()->button(c.newMode)->click();
                dialog->edtPassword()->setText(QString::fromUtf8(c.newPassword));
                dialog->edtPassword2()->setText(QString::fromUtf8(c.newPassword));
            },
            c.dialogResult);
        DesignerChangeAccessMode(*form);

        EXPECT_EQ(watch.shown, c.dialogShown ? 1 : 0);
        if (c.dialogShown) {
            EXPECT_EQ(modeShown, c.mode);
        }
        EXPECT_EQ(ui.messages(), c.messages);
        // Every queued prompt answer must be used: no prompt may be skipped or asked too few
        // times.
        EXPECT_EQ(ui.pendingAnswers(), 0);
        EXPECT_EQ(form->VeskFile().accessMode(), c.modeAfter);
        // The digest changes only when the dialog was shown and accepted. Otherwise the original
        // digest stays.
        const bool changed = c.dialogShown && c.dialogResult == QDialog::Accepted;
        EXPECT_EQ(form->VeskFile().accessPassword(),
                  changed ? MD5String(QString::fromUtf8(c.newPassword)) : digestBefore);
        EXPECT_EQ(QFileInfo::exists(backup), c.saved);
        // Whether or not it saved, the command must leave the document unmodified. After a save,
        // edit mode is also off.
        EXPECT_FALSE(form->Modified());
        if (c.saved) {
            EXPECT_FALSE(form->EditMode());
        }
    }
}

TEST_F(DesignerCommands, AccessModeOfANewDocumentAsksItsName)
{
    // A new document has no file name yet, so the command must ask for one with a save-file
    // prompt, answered with path.
    form->NewDocument();
    const QString path = tmp.filePath(QStringLiteral("new.vesk"));
    ui.clear();
    ui.answerText(path);
    ModalWatch watch([](QDialog* d) { static_cast<TfrmAccessMode*>(d)->modeButtons()->button(1)->click(); },
                     QDialog::Accepted);
    DesignerChangeAccessMode(*form);
    EXPECT_EQ(watch.shown, 1);
    ASSERT_FALSE(ui.shown().isEmpty());
    EXPECT_EQ(ui.shown().last().kind, ScriptedUiService::Kind::SaveFile);
    EXPECT_EQ(form->VeskFile().fileName(), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(form->EditMode());

    // Reopening from disk checks what was written: mode 1 and the digest of an empty password,
    // since none was typed.
    TVeskViewForm reopened;
    reopened.OpenFile(path);
    EXPECT_EQ(reopened.VeskFile().accessMode(), 1);
    EXPECT_EQ(reopened.VeskFile().accessPassword(), MD5String(QString()));
}

} // namespace
