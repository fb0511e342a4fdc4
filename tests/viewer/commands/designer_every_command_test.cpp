// A document built from nothing through the designer's own commands on the
// real main window: each editor a command opens is checked for cut texts and
// filled as a designer would fill it. Saved and opened again, every object and
// field setting must be back and work in viewer mode, and designer mode on and
// off must change nothing a user sees.
#include "viewer/commands/cut_texts.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "data/environment.h"
#include "data/sql_script.h"
#include "data/ui/cds_database_editor.h"
#include "data/ui/cds_table_editor.h"
#include "data/ui/connection_editor.h"
#include "data/ui/environment_editor.h"
#include "data/ui/sql_script_editor.h"
#include "foundation/button_list.h"
#include "foundation/command_line.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/container.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/multi_string_dialog.h"
#include "meta/charge_list.h"
#include "meta/coordinator.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "meta/ui/link_editors.h"
#include "meta/ui/meta_source_editor.h"
#include "meta/ui/script_editor.h"
#include "meta/ui/transfer_editor.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include "viewer/commands/command_run.h"
#include "viewer/commands/shown_views.h"
#include "viewer/container_editor.h"
#include "viewer/designer_tree.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/main_form.h"
#include "viewer/page_editor.h"
#include "viewer/program_hooks.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/db_cube.h"
#include "visualizers/db_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using vesk::test::AllowedMessage;
using vesk::test::KnownFault;

using cut_texts::cutTexts;
using cut_texts::windowName;
using Tree = TQnDesignerTree;

// One editor a command is to open: its class, how the designer fills it, and
// the button that ends it (when the filling has not ended it already).
struct Editor
{
    // Compared with the modal dialog's class name as its metaObject reports it.
    const char* className;
    // May be empty; the editor is then checked for cut texts but left as it opened.
    std::function<void(QDialog*)> fill;
    // Passed to done() when the filling has left the dialog open.
    int result = QDialog::Accepted;
};

// What a command may say, and why.
const AllowedMessage kAllowedMessages[] = {
    {"Запуск Pascal", "^Выдано книг: \\d+$", "what the document's Pascal script says"},
};

// Commands that change the document without an editor taken back with OK.
const char* const kChangesDocument[] = {
    "Файл/Новый",                // a new document is unsaved
    "Pascal скрипты/Добавить",   // asks only the script's name
    "Заливка/",                  // fills the document's virtual database
    "Конструктор/",              // designer mode edits the document
};

// Commands that change the data: the document opened afresh must show it.
const char* const kChangesData[] = {"Заливка/", "Запуск SQL", "Запуск Pascal", "Конструктор/"};

// Faults mended elsewhere: told, not failed. Remove a line once its fault is
// mended on this branch.
const std::vector<KnownFault> kKnownFaults = {
};

// The field settings of a source, as the designer gave them.
QStringList fieldSettings(const TQnMetaSource* source)
{
    // Gives one string per field, in field order, joining name, caption, width, order and switch
    // with '|'. The lists taken at design time and after reopening must be equal.
    QStringList out;
    for (int i = 0; i < source->Fields().Count(); ++i) {
        const TQnMetaField* f = source->Fields().GetItem(i);
        out << QStringList{f->FieldName, f->Caption, f->Width, f->Order, f->Switch}.join(QLatin1Char('|'));
    }
    return out;
}

void setCell(TMemTable* t, const char* field, const QString& text)
{
    // A browsing table is put into edit; in any other state, such as a row just added, the cell is
    // written as it is. Posting is left to the caller, after all cells of the row are set.
    if (t->state() == TDataSetState::dsBrowse)
        t->edit();
    t->fieldByName(QString::fromLatin1(field))->setAsString(text);
}

class DesignerEveryCommand : public CommandRun
{
protected:
    // Message boxes and questions go to a scripted UI service. The allowed messages and known
    // faults are handed to the base run.
    DesignerEveryCommand() : CommandRun(std::make_unique<ScriptedUiService>(), kAllowedMessages, kKnownFaults) {}

    void SetUp() override
    {
        CommandRun::SetUp();
        // The library is made after the base setup, whose temporary folder it lives in.
        makeLibrary();
    }
    void TearDown() override
    {
        // The edit hooks capture this fixture, so they are cleared before anything else is torn
        // down.
        TQnMetaSource::SetEditorHook(nullptr);
        TQnSQLScript::SetEditHook(nullptr);
        TQnMetaScript::SetEditHook(nullptr);
        // The main window goes first; the library connection is then closed and removed by its
        // name.
        form.reset();
        QSqlDatabase::database(QStringLiteral("designerLibrary")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("designerLibrary"));
        CommandRun::TearDown();
    }

    // library.db, made (and so created) by the test: books, readers and loans.
    void makeLibrary()
    {
        // library.db sits in the temporary folder where the document is saved. Book 1 has loans 1
        // and 2, book 2 has loan 3, and book 3 has loan 4. Loan 1's fee of 1429.62 and book 2's
        // price of 280 are what later checks expect.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("designerLibrary"));
        db.setDatabaseName(tmp.filePath(QStringLiteral("library.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* sql :
             {"CREATE TABLE BOOKS (ID INTEGER PRIMARY KEY, TITLE VARCHAR(60), PRICE REAL)",
              "CREATE TABLE READERS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))",
              "CREATE TABLE LOANS (ID INTEGER PRIMARY KEY, BOOK_ID INTEGER, READER_ID INTEGER, FEE REAL)",
              "INSERT INTO BOOKS VALUES (1, 'Преступление и наказание', 350.5), (2, 'Идиот', 280), (3, 'Бесы', 410.25)",
              "INSERT INTO READERS VALUES (1, 'Иванов'), (2, 'Петрова')",
              "INSERT INTO LOANS VALUES (1, 1, 1, 1429.62), (2, 1, 2, 911.9), (3, 2, 2, 83.53), (4, 3, 1, 284.68)"})
            ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
    }

    QString docPath() const { return tmp.filePath(QStringLiteral("library.vesk")); }
    QSqlDatabase library() const { return QSqlDatabase::database(QStringLiteral("designerLibrary")); }

    // The modal window on top: the next expected editor is checked for cut
    // texts and filled; any other window is a fault and is cancelled.
    void answerModal() override
    {
        // Guards against handling a dialog again while the filling or closing of one is still
        // running.
        if (m_answering)
            return;
        // Only visible QDialogs are answered; other modal widgets are left alone.
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        m_answering = true;
        const QString cls = QString::fromLatin1(modal->metaObject()->className());
        // Editors are expected in the order they were queued, and only the front one may match.
        if (!m_editors.empty() && cls == QLatin1String(m_editors.front().className)) {
            Editor editor = m_editors.front();
            m_editors.pop_front();
            // Cut texts are reported before filling, as the editor first opens.
            for (const QString& cut : cutTexts(modal))
                problem(cut);
            shot(modal);
            // The dialog may be deleted by its filling or closing. QPointer then turns null, and
            // the steps after it are skipped.
            const QPointer<QDialog> alive(modal);
            try {
                if (editor.fill)
                    editor.fill(modal);
            } catch (...) {
                problem(QStringLiteral("filling %1 threw").arg(windowName(modal)));
            }
            // A filling that already closed the dialog needs no result; otherwise the queued
            // result ends it.
            if (alive && alive->isVisible())
                alive->done(editor.result);
            // If the dialog is still open after done(), it declined to close with that result; it
            // is rejected so the run can go on.
            if (alive && alive->isVisible()) {
                problem(windowName(alive) + QStringLiteral(" refuses its filling"));
                alive->reject();
            }
        } else {
            // An unexpected dialog is rejected so the command does not wait on it.
            problem(QStringLiteral("an unexpected window %1").arg(windowName(modal)));
            modal->reject();
        }
        m_answering = false;
    }

    // VESK_LIST_COMMANDS=1 keeps a picture of every editor and state checked.
    void shot(QWidget* w)
    {
        // Numbered shots keep the order in which windows were checked.
        if (qEnvironmentVariableIsSet("VESK_LIST_COMMANDS"))
            vesk::test::saveScreenshot(w, QStringLiteral("designer_every_command_%1").arg(++m_shots));
    }

    // The main window's cut texts, each told once.
    void checkMainWindow(const QString& where)
    {
        // Pending events are processed first so the window is measured as it shows.
        QApplication::processEvents();
        shot(form.get());
        m_current = where;
        // A cut already told after any earlier command is not told again.
        for (const QString& cut : cutTexts(form.get()))
            if (!m_cutsSeen.contains(cut)) {
                m_cutsSeen.insert(cut);
                problem(cut);
            }
        m_current = QStringLiteral("(между командами)");
    }

    // Runs a command as a user would, with the editors it is to open.
    void run(const QString& path, std::deque<Editor> editors, const std::function<void()>& command)
    {
        collect();
        // Each command starts on the saved document, so that what it changes
        // shows in the modified flag.
        if (window && form->documents().contains(window) && QFile::exists(window->VeskFile().fileName())) {
            m_current = QStringLiteral("(сохранение перед «%1»)").arg(path);
            saveDocument();
            collect();
        }
        m_current = path;
        // An editor taken back with OK changes the design.
        const bool designs = std::any_of(editors.begin(), editors.end(), [](const Editor& e) { return e.result == mrOk; });
        m_editors = std::move(editors);
        // These are the sizes of the scripted filler queues before the command. A hook pops one
        // filler each time it opens an editor, so an unchanged size means no editor opened.
        const size_t sourceRuns = m_sourceEditors.size(), sqlRuns = m_sqlEditors.size(),
                     pascalRuns = m_pascalEditors.size();
        try {
            command();
        } catch (...) {
            problem(QStringLiteral("exception escaped"));
        }
        // A short wait lets the command's timers and posted events run before the checks.
        QTest::qWait(5);
        // Editors still queued were never opened.
        for (const Editor& e : m_editors)
            problem(QStringLiteral("the command opens no %1").arg(QString::fromLatin1(e.className)));
        m_editors.clear();
        // This is checked only when a filler was waiting and the command was marked as one that
        // must open that editor.
        if (m_sourceEditors.size() == sourceRuns && sourceRuns > 0 && m_expectSourceEditor)
            problem(QStringLiteral("the command opens no source editor"));
        if (m_sqlEditors.size() == sqlRuns && sqlRuns > 0 && m_expectSqlEditor)
            problem(QStringLiteral("the command opens no SQL script editor"));
        if (m_pascalEditors.size() == pascalRuns && pascalRuns > 0 && m_expectPascalEditor)
            problem(QStringLiteral("the command opens no Pascal script editor"));
        // The expectations hold for one command only.
        m_expectSourceEditor = m_expectSqlEditor = m_expectPascalEditor = false;
        collect();
        if (window && form->documents().contains(window)) {
            // A change is expected when an editor was accepted or the path contains one of the
            // listed commands. For example, "Заливка/Архивация" matches "Заливка/".
            const bool changes = designs || std::any_of(std::begin(kChangesDocument), std::end(kChangesDocument),
                                                        [&](const char* p) { return path.contains(QString::fromUtf8(p)); });
            // Accepted editors must mark the document modified; otherwise closing it would lose
            // the design.
            if (designs && !window->Modified())
                problem(QStringLiteral("the change leaves the document unmodified: closed now, it would be lost"));
            if (!changes && window->Modified())
                problem(QStringLiteral("the document is marked modified"));
            // In viewer mode, what the command changed shows in the document opened afresh.
            if (!window->EditMode() && (window->Modified() || std::any_of(std::begin(kChangesData), std::end(kChangesData),
                                                                           [&](const char* p) {
                                                                               return path.contains(QString::fromUtf8(p));
                                                                           })))
                freshOpenCheck();
        }
        m_current = QStringLiteral("(между командами)");
    }

    // ---- the designer's steps ----

    TQnDesignerTree& tree() { return *window->DesignerTree(); }
    TQnDesignerNode* root(Tree::TRoot r) { return tree().Root(r); }
    TQnDesignerNode* childOf(TQnDesignerNode* parent, const QString& text)
    {
        // A null parent yields null, so chained look-ups pass a missing node on to treeCommand,
        // which reports it.
        return parent ? tree().FindChildByText(parent, text) : nullptr;
    }
    // A tree command on a node, as the tool bar runs it.
    void treeCommand(const QString& path, TQnDesignerNode* node, const char* action, std::deque<Editor> editors)
    {
        // A missing node is told under the command's path, and nothing runs.
        if (!node) {
            m_current = path;
            problem(QStringLiteral("the node is missing"));
            return;
        }
        tree().SelectNode(node);
        // The tree actions are updated for the new selection before the window is checked and the
        // action read.
        window->UpdateTreeActions();
        checkMainWindow(path);
        QAction* a = window->FindAction(QString::fromLatin1(action));
        // An action that is disabled or hidden is itself a problem, and it is not triggered.
        if (!a->isEnabled() || !a->isVisible()) {
            m_current = path;
            problem(QStringLiteral("%1 is off").arg(a->text()));
            return;
        }
        // The action is triggered inside run, so its editors are answered and its effects checked.
        run(path, std::move(editors), [a] { a->trigger(); });
    }

    TQnDesignerNode* visualizerNode(const QString& page, const QString& caption)
    {
        // Looks up the caption under the page under the pages root; either level may be missing.
        return childOf(childOf(root(Tree::rtPages), page), caption);
    }

    // Order matters. The connection comes before the sources that use its alias. The sources come
    // before the link, transfer and visualizers built over them. The scripts come before the
    // grid's script lists name them.
    void build()
    {
        // Файл → Новый, designer mode.
        run(QStringLiteral("Файл/Новый"), {}, [this] { form->command(QStringLiteral("actNew"))->trigger(); });
        // The new document is the active one, and every later step goes through window.
        window = form->activeDocument();
        ASSERT_NE(window, nullptr);
        form->mdiArea()->subWindowList().at(0)->showMaximized();
        QTest::qWait(20);
        // Saved at once, so the connection finds its database beside the document.
        ui.answerText(docPath());
        run(QStringLiteral("Файл/Сохранить как"), {}, [this] { form->command(QStringLiteral("actSaveAs"))->trigger(); });
        if (!QFile::exists(docPath()))
            problem(QStringLiteral("the new document is not saved"));
        // A new document opens in designer mode.
        if (!window->EditMode())
            run(QStringLiteral("Конструктор/Режим конструирования"), {},
                [this] { form->command(QStringLiteral("miEditMode"))->trigger(); });
        ASSERT_TRUE(window->EditMode());

        // A connection to the library.
        treeCommand(QStringLiteral("Подключения/Добавить"), root(Tree::rtConnections), "actAddInnerNode",
                    {{"TfrmConnectionEditor", [](QDialog* d) {
                          auto* e = static_cast<TfrmConnectionEditor*>(d);
                          e->chooseKind(1);
                          e->aliasBox()->setEditText(QStringLiteral("LIB"));
                          e->parametersEdit()->setText(QStringLiteral("Provider=SQLite;Data Source=[FILEPATH]library.db"));
                      }}});

        // The books as a query with a CURRENCY price and a calculated label.
        m_sourceEditors.push_back([](TQnMetaSource& s) {
            s.SetCaption(QStringLiteral("Книги"));
            s.SetDataTechnology(dtADO);
            s.SetDataType(dtQuery);
            s.SetDataBaseName(QStringLiteral("LIB"));
            s.SetSQL({QStringLiteral("select ID, TITLE, PRICE, TITLE || ' №' || ID as LABEL from BOOKS order by ID")});
            // These captions come back in the header line that checkShown expects:
            // "Код|Название|Цена|Метка".
            s.Fields().AddField("ID", "Код", "5", "1", "KEY");
            s.Fields().AddField("TITLE", "Название", "30", "1", "");
            s.Fields().AddField("PRICE", "Цена", "", "2", "CURRENCY");
            s.Fields().AddField("LABEL", "Метка", "30", "3", "CALCULATED");
        });
        // The loans as a table with the reader's name looked up and a CURRENCY fee.
        m_sourceEditors.push_back([](TQnMetaSource& s) {
            s.SetCaption(QStringLiteral("Выдачи"));
            s.SetDataTechnology(dtADO);
            s.SetDataType(dtTable);
            s.SetDataBaseName(QStringLiteral("LIB"));
            s.Tables().AddTable(QString(), QStringLiteral("READERS"), QStringLiteral("R"), QStringLiteral("ID"), QString());
            s.Tables().AddTable(QString(), QStringLiteral("LOANS"), QString(), QStringLiteral("ID"), QStringLiteral("READER_ID-R"));
            // The key is hidden, so the loans' header seen later starts at "Книга".
            s.Fields().AddField("ID", "Код", "5", "", "KEY;HIDE");
            s.Fields().AddField("BOOK_ID", "Книга", "6", "1", "");
            s.Fields().AddField("READER_ID", "Код читателя", "6", "2", "");
            s.Fields().AddField("R.NAME", "Читатель", "20", "2", "SMALLREF");
            s.Fields().AddField("FEE", "Пеня", "", "3", "CURRENCY;CUBE_SUM");
        });
        for (const char* caption : {"Книги", "Выдачи"}) {
            // Set on each pass, so that run reports an Add that opens no source editor.
            m_expectSourceEditor = true;
            treeCommand(QStringLiteral("Источники/Добавить «%1»").arg(QString::fromUtf8(caption)), root(Tree::rtSources),
                        "actAddInnerNode", {{"TTfrmMetaSourceColumn", nullptr, mrOk}});
        }
        // The design is recorded right after the sources are made, before the unchanged edit at
        // the end of build and before the save.
        for (TQnMetaSource* s : {source("Книги"), source("Выдачи")})
            if (s)
                designedFields[s->Caption()] = fieldSettings(s);

        // The loans follow the current book.
        treeCommand(QStringLiteral("Связи/Добавить"), root(Tree::rtLinks), "actAddInnerNode",
                    {{"TfrmFilterEditor", [](QDialog* d) {
                          auto* e = static_cast<TfrmFilterEditor*>(d);
                          e->masterSourceCombo()->setCurrentText(QStringLiteral("Книги"));
                          e->masterFieldCombo()->setCurrentText(QStringLiteral("ID"));
                          e->sourceCombo()->setCurrentText(QStringLiteral("Выдачи"));
                          e->fieldCombo()->setCurrentText(QStringLiteral("BOOK_ID"));
                          e->activeBox()->setChecked(true);
                      }}});

        // A variable.
        treeCommand(QStringLiteral("Переменные/Редактировать"), root(Tree::rtVariables), "actEditNode",
                    {{"TfrmQnEnvironmentEdit", [](QDialog* d) {
                          auto* e = static_cast<TfrmQnEnvironmentEdit*>(d);
                          // A new row is added, filled and posted, giving the variable that
                          // checkReopened expects first.
                          e->addVariable();
                          TMemTable* t = e->variableGrid()->dataSet();
                          setCell(t, "VARNAME", QStringLiteral("CITY"));
                          setCell(t, "VARVALUE", QStringLiteral("Москва"));
                          t->post();
                      }}});

        // A virtual database with a table, and a transfer that fills it.
        treeCommand(QStringLiteral("Виртуальные БД/Добавить"), root(Tree::rtDatabases), "actAddInnerNode",
                    {{"TfrmCDSDatabaseEditor", [](QDialog* d) {
                          static_cast<TfrmCDSDatabaseEditor*>(d)->nameEdit()->setText(QStringLiteral("Архив"));
                      }}});
        treeCommand(QStringLiteral("Виртуальные БД/Архив/Добавить таблицу"), childOf(root(Tree::rtDatabases), QStringLiteral("Архив")),
                    "actAddInnerNode",
                    {{"TfrmFieldsEditor", [](QDialog* d) {
                          auto* e = static_cast<TfrmFieldsEditor*>(d);
                          e->tableNameEdit()->setText(QStringLiteral("COPY"));
                          TMemTable* g = e->grid()->dataSet();
                          // Two fields, ID and TITLE, which checkReopened expects back in this
                          // order.
                          const struct { const char* name; const char* type; const char* size; } fields[] = {
                              {"ID", "INTEGER", "0"}, {"TITLE", "STRING", "60"}};
                          for (const auto& f : fields) {
                              e->addField();
                              setCell(g, "NAME", QString::fromLatin1(f.name));
                              setCell(g, "TYPE", QString::fromLatin1(f.type));
                              setCell(g, "SIZE", QString::fromLatin1(f.size));
                              g->post();
                          }
                      }}});
        treeCommand(QStringLiteral("Заливки/Добавить"), root(Tree::rtCharges), "actAddInnerNode",
                    {{"TQnDBChargeEditorForm", [](QDialog* d) {
                          // Books are transferred into Архив's COPY table; running the group
                          // Архивация later must leave 3 rows there.
                          auto* e = static_cast<TQnDBChargeEditorForm*>(d);
                          e->nameEdit()->setText(QStringLiteral("Копия книг"));
                          e->groupEdit()->setText(QStringLiteral("Архивация"));
                          e->sourceCombo()->setCurrentText(QStringLiteral("Книги"));
                          e->technologyCombo()->setCurrentIndex(dtCDE);
                          e->aliasCombo()->setCurrentText(QStringLiteral("Архив"));
                          e->tableCombo()->setCurrentText(QStringLiteral("COPY"));
                          e->fillPairs();
                      }}});

        // The tree's tool bar with a transfer selected offers every command.
        if (TQnDesignerNode* transfer = childOf(childOf(root(Tree::rtCharges), QStringLiteral("Архивация")), QStringLiteral("Копия книг"))) {
            tree().SelectNode(transfer);
            window->UpdateTreeActions();
            checkMainWindow(QStringLiteral("Передачи/Архивация/Копия книг"));
        } else {
            m_current = QStringLiteral("Передачи/Добавить");
            problem(QStringLiteral("the tree shows no transfer «Копия книг» in «Архивация»"));
        }

        // A Pascal script that tells the loans of the current book, and an SQL
        // script that raises the prices.
        ui.answerText(QStringLiteral("LoanCount"));
        treeCommand(QStringLiteral("Pascal скрипты/Добавить"), root(Tree::rtPascalScripts), "actAddInnerNode", {});
        // The filler finds the script by the name the hook is given and writes a body whose
        // message matches kAllowedMessages. The body passes the 4 as a literal.
        m_pascalEditors.push_back([](TQnMetaScript& copy, const QString& name) {
            if (TScript* script = copy.FindScript(name))
                script->Text = QStringLiteral("begin\n  ShowMessage('Выдано книг: ' + IntToStr(4));\nend.");
        });
        m_expectPascalEditor = true;
        treeCommand(QStringLiteral("Pascal скрипты/LoanCount/Редактировать"),
                    childOf(root(Tree::rtPascalScripts), QStringLiteral("LoanCount")), "actEditNode",
                    {{"TfrmMetaScriptEditor", nullptr, QDialog::Accepted}});
        // The script raises every price in LIB by 10, so book 2 goes from 280 to 290.
        m_sqlEditors.push_back([](TQnSQLScript& s) {
            s.setSQLCaption(QStringLiteral("Подорожание"));
            s.setTechnology(1);
            s.setDatabaseName(QStringLiteral("LIB"));
            s.setSQL({QStringLiteral("update BOOKS set PRICE = PRICE + 10")});
        });
        m_expectSqlEditor = true;
        treeCommand(QStringLiteral("SQL скрипты/Добавить"), root(Tree::rtSQLScripts), "actAddInnerNode",
                    {{"TfrmSQLScriptEditor", nullptr, mrOk}});

        // Pages with every kind of visualizer.
        TQnDesignerNode* pagesRoot = root(Tree::rtPages);
        ASSERT_NE(pagesRoot, nullptr);
        ASSERT_GT(pagesRoot->childCount(), 0);
        // The new document already has a page, and it is renamed Книги.
        const QString firstPage = pagesRoot->Child(0)->BaseText();
        treeCommand(QStringLiteral("Закладки/%1/Редактировать").arg(firstPage), pagesRoot->Child(0), "actEditNode",
                    {{"TfrmPageEditor", [](QDialog* d) {
                          static_cast<TfrmPageEditor*>(d)->edtPageCaption->setText(QStringLiteral("Книги"));
                      }}});
        treeCommand(QStringLiteral("Закладки/Добавить"), root(Tree::rtPages), "actAddInnerNode",
                    {{"TfrmPageEditor", [](QDialog* d) {
                          static_cast<TfrmPageEditor*>(d)->edtPageCaption->setText(QStringLiteral("Анализ"));
                      }}});
        struct Visualizer
        {
            const char* page;
            int kind;
            const char* caption;
            const char* source;
        };
        // checkReopened expects these five back in this order, with kinds 0 to 3 and these
        // captions and sources.
        const Visualizer visualizers[] = {{"Книги", ekGrid, "Книги", "Книги"},
                                          {"Книги", ekGrid, "Выдачи", "Выдачи"},
                                          {"Анализ", ekChart, "Пени", "Выдачи"},
                                          {"Анализ", ekCube, "Куб пеней", "Выдачи"},
                                          {"Анализ", ekReport, "Отчёт по выдачам", "Выдачи"}};
        for (const Visualizer& v : visualizers) {
            const QString page = QString::fromUtf8(v.page);
            treeCommand(QStringLiteral("Закладки/%1/Добавить «%2»").arg(page, QString::fromUtf8(v.caption)),
                        childOf(root(Tree::rtPages), page), "actAddInnerNode",
                        {{"TfrmContainerEditor", [v](QDialog* d) {
                              auto* e = static_cast<TfrmContainerEditor*>(d);
                              // The type's radio button is found by its id in the button group,
                              // here the kind number.
                              e->rgrType->button(v.kind)->click();
                              e->cbxMetaSource->setCurrentText(QString::fromUtf8(v.source));
                              e->SetCaption(QString::fromUtf8(v.caption));
                          }}});
        }

        // The grid of books: the first two buttons and both runs of scripts,
        // the Pascal and the SQL script.
        TQnDesignerNode* books = visualizerNode(QStringLiteral("Книги"), QStringLiteral("Книги"));
        treeCommand(QStringLiteral("Закладки/Книги/Книги/Кнопки/Редактировать"), childOf(books, QStringLiteral("Кнопки")),
                    "actEditNode", {{"TQnMultiStringDialog", [this](QDialog* d) {
                                         TMultiStringModel& model = static_cast<TQnMultiStringDialog*>(d)->model();
                                         // All captions are moved left first, so the choice starts
                                         // from the full list.
                                         model.moveAllLeft();
                                         const QStringList all = model.left();
                                         for (int i = 0; i < all.size(); ++i)
                                             if (i < 2 || all[i].contains(QStringLiteral("Запуск"))) {
                                                 // Indices are looked up afresh because the left list
                                                 // shrinks with each move, while all keeps the
                                                 // original order.
                                                 model.selectLeft(int(model.left().indexOf(all[i])));
                                                 model.moveRight();
                                             }
                                         // Recorded for checkReopened, which expects the saved
                                         // buttons to be this set and four in number.
                                         chosenButtons = model.right();
                                     }}});
        for (const char* node : {"Pascal скрипты", "SQL скрипты"})
            treeCommand(QStringLiteral("Закладки/Книги/Книги/%1/Редактировать").arg(QString::fromUtf8(node)),
                        childOf(books, QString::fromUtf8(node)), "actEditNode",
                        {{"TQnMultiStringDialog", [](QDialog* d) { static_cast<TQnMultiStringDialog*>(d)->moveAllRight(); }}});

        // The loans, shown in a grid now, opened again in the editor and taken
        // back unchanged.
        m_sourceEditors.push_back([](TQnMetaSource&) {});
        m_expectSourceEditor = true;
        treeCommand(QStringLiteral("Источники/Выдачи/Редактировать"), childOf(root(Tree::rtSources), QStringLiteral("Выдачи")),
                    "actEditNode", {{"TTfrmMetaSourceColumn", nullptr, mrOk}});
    }

    TQnMetaSource* source(const char* caption) const
    {
        // Null when no document is open or no source has the caption.
        return window ? window->MetaSourceList().FindByCaption(QString::fromUtf8(caption)) : nullptr;
    }

    // ---- after the reopen ----

    TQnDBGrid* grid(const char* caption) const
    {
        // Returns the grid visualizer whose caption matches, or null.
        for (int i = 0; i < window->ContainerList().Count(); ++i) {
            TQnContainer* c = window->ContainerList().Items(i);
            if (auto* g = qobject_cast<TQnDBGrid*>(c); g && GetExtContainer(c)->GetCaption() == QString::fromUtf8(caption))
                return g;
        }
        return nullptr;
    }

    // What a user sees: the current page, and every grid's header and cells.
    QStringList seen() const
    {
        // Example lines: "page 0", "Выдачи: Книга|Код читателя|Читатель|Пеня" and "  1|1|Иванов|1
        // 429,62". Hidden columns are left out of both the header and the cells.
        QStringList out{QStringLiteral("page %1").arg(window->PageControl()->currentIndex())};
        for (int i = 0; i < window->ContainerList().Count(); ++i) {
            auto* g = qobject_cast<TQnDBGrid*>(window->ContainerList().Items(i));
            if (!g)
                continue;
            DataSetModel* model = g->DBGrid()->dataModel();
            QStringList header;
            for (int c = 0; c < model->columnCount(); ++c)
                if (!g->DBGrid()->isColumnHidden(c))
                    header << model->headerData(c, Qt::Horizontal).toString();
            out << GetExtContainer(g)->GetCaption() + QStringLiteral(": ") + header.join(QLatin1Char('|'));
            for (int r = 0; r < model->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < model->columnCount(); ++c)
                    if (!g->DBGrid()->isColumnHidden(c))
                        cells << model->data(model->index(r, c)).toString();
                out << QStringLiteral("  ") + cells.join(QLatin1Char('|'));
            }
        }
        return out;
    }

    // The loans the detail grid shows for the current book, against the database.
    void checkDetail()
    {
        TQnDBGrid* books = grid("Книги");
        TQnDBGrid* loans = grid("Выдачи");
        if (!books || !loans || !books->dataSet() || !loans->dataSet()) {
            problem(QStringLiteral("the grids of books and loans are missing"));
            return;
        }
        TDataSet* master = books->dataSet();
        TDataSet* detail = loans->dataSet();
        // setRecNo counts from 1 here, over the three books.
        for (int row = 1; row <= 3; ++row) {
            master->setRecNo(row);
            QTest::qWait(5);
            const QString key = master->fieldByName(QStringLiteral("ID"))->asString();
            QStringList expected, shown;
            QSqlQuery q(library());
            q.prepare(QStringLiteral("select ID from LOANS where BOOK_ID = ? order by ID"));
            q.addBindValue(key);
            EXPECT_TRUE(q.exec());
            while (q.next())
                expected << q.value(0).toString();
            // The detail rows shown are sorted and then compared with the query's IDs; for book 1
            // both must be [1,2].
            for (detail->first(); !detail->eof(); detail->next())
                shown << detail->fieldByName(QStringLiteral("ID"))->asString();
            std::sort(shown.begin(), shown.end());
            if (shown != expected)
                problem(QStringLiteral("«Выдачи» shows [%1] for book %2, the database has [%3]")
                            .arg(shown.join(QLatin1Char(',')), key, expected.join(QLatin1Char(','))));
        }
        // Goes back to book 1, whose first loan checkCurrency reads.
        master->first();
        QTest::qWait(5);
    }

    // A CURRENCY cell of the loans shows its format: the first book's first
    // loan, 1429.62, with its thousands apart and two decimals.
    void checkCurrency()
    {
        TQnDBGrid* loans = grid("Выдачи");
        if (!loans)
            return;
        DataSetModel* model = loans->DBGrid()->dataModel();
        for (int c = 0; c < model->columnCount(); ++c)
            if (TField* f = model->fieldAt(c); f && f->fieldName() == QLatin1String("FEE")) {
                const QString shown = model->data(model->index(0, c)).toString();
                QString digits = shown;
                // Spaces, no-break spaces and narrow no-break spaces are removed, so "1 429,62"
                // becomes "1429,62". If shown equals digits, no thousands separator was shown at
                // all.
                digits.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
                if (digits != QLatin1String("1429,62") || shown == digits)
                    problem(QStringLiteral("the CURRENCY cell shows «%1», not «1 429,62»").arg(shown));
                const int width = loans->DBGrid()->columnWidth(c);
                // The column must be at least as wide as the shown text in the grid's font.
                if (width < loans->DBGrid()->fontMetrics().horizontalAdvance(shown))
                    problem(QStringLiteral("the CURRENCY column is %1 px wide, its «%2» does not fit").arg(width).arg(shown));
                return;
            }
        problem(QStringLiteral("the loans show no FEE column"));
    }

    // The command of a visualizer's pop-up menu (in its sub-menus too).
    static QAction* menuCommand(QMenu* menu, const QString& parent, const QString& text)
    {
        // aboutToShow is emitted so that menus filled when they are shown have their actions.
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->menu()) {
                if (QAction* found = menuCommand(a->menu(), a->text(), text))
                    return found;
            } else if (parent.contains(QStringLiteral("Запуск")) && a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

    // Designer mode on and off changes nothing a user sees.
    void toggleDesignerMode(const QString& path)
    {
        const QStringList before = seen();
        run(path, {}, [this] {
            // Two triggers turn designer mode on and back off, each followed by a wait for the
            // window to settle.
            for (int i = 0; i < 2; ++i) {
                form->command(QStringLiteral("miEditMode"))->trigger();
                QTest::qWait(10);
            }
        });
        const QStringList after = seen();
        shot(form.get());
        m_current = path;
        // value() gives an empty string past the end, so a change in length also shows. Only the
        // first difference is told.
        for (int i = 0; i < std::max(before.size(), after.size()); ++i)
            if (before.value(i) != after.value(i)) {
                problem(QStringLiteral("designer mode on and off changes «%1» into «%2»").arg(before.value(i), after.value(i)));
                break;
            }
        m_current = QStringLiteral("(между командами)");
    }

    // The captions, the looked-up reader and the calculated label as designed.
    void checkShown()
    {
        const QStringList shown = seen();
        for (const char* expected : {"Книги: Код|Название|Цена|Метка", "  1|Преступление и наказание|350,50|Преступление и наказание №1",
                                     "Выдачи: Книга|Код читателя|Читатель|Пеня", "  1|1|Иванов|1 429,62"}) {
            QString line = QString::fromUtf8(expected);
            bool found = false;
            // Each shown line is a copy whose no-break and narrow no-break spaces are turned into
            // plain spaces before comparing.
            for (QString s : shown)
                found = found || s.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' ')) == line;
            if (!found)
                problem(QStringLiteral("the window shows no «%1»:\n%2").arg(line, shown.join(QLatin1Char('\n'))));
        }
    }

    // An ASSERT_* failure here ends only this member; the test then goes on to report.
    void checkReopened()
    {
        // Every object came back.
        EXPECT_NE(window->ConnectionList().FindConnection(QStringLiteral("LIB")), nullptr);
        for (const char* caption : {"Книги", "Выдачи"}) {
            TQnMetaSource* s = source(caption);
            ASSERT_NE(s, nullptr) << caption;
            // The field settings must equal those recorded at design time.
            EXPECT_EQ(fieldSettings(s), designedFields.value(s->Caption())) << caption;
        }
        EXPECT_EQ(window->Coordinator().Links().Count(), 1);
        ASSERT_GT(window->Environment().Variables().count(), 0);
        EXPECT_EQ(window->Environment().Variables().GetVariable(0)->name, QStringLiteral("CITY"));
        TQnCDSDatabase* archive = window->CDSSession()->FindDatabase(QStringLiteral("Архив"));
        ASSERT_NE(archive, nullptr);
        TMemTable* copy = archive->FindTable(QStringLiteral("COPY"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->fieldDefs().names(), (QStringList{QStringLiteral("ID"), QStringLiteral("TITLE")}));
        EXPECT_NE(window->ChargeList().FindByCaption(QStringLiteral("Копия книг")), nullptr);
        EXPECT_NE(window->MetaScript().FindScript(QStringLiteral("LoanCount")), nullptr);
        EXPECT_GE(window->SQLScriptList().IndexOfName(QStringLiteral("Подорожание")), 0);
        QStringList kinds;
        for (int i = 0; i < window->ContainerList().Count(); ++i) {
            IQnExtContainer* face = GetExtContainer(window->ContainerList().Items(i));
            kinds << QStringLiteral("%1:%2:%3").arg(face->GetKind()).arg(face->GetCaption(),
                                                                          face->GetMetaSource() ? face->GetMetaSource()->Caption() : QString());
        }
        // Each entry reads kind:caption:source caption, in container order.
        EXPECT_EQ(kinds, (QStringList{"0:Книги:Книги", "0:Выдачи:Выдачи", "1:Пени:Выдачи", "2:Куб пеней:Выдачи",
                                      "3:Отчёт по выдачам:Выдачи"}));
        IQnExtContainer* books = GetExtContainer(grid("Книги"));
        ASSERT_NE(books, nullptr);
        QStringList buttons;
        books->GetEnabledButtons()->getCaptions(&buttons);
        // Compared as sets, so order does not matter.
        EXPECT_EQ(QSet<QString>(buttons.begin(), buttons.end()), QSet<QString>(chosenButtons.begin(), chosenButtons.end()));
        EXPECT_EQ(chosenButtons.size(), 4) << chosenButtons.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(*books->GetEnabledScripts(), QStringList{QStringLiteral("LoanCount")});
        EXPECT_EQ(*books->GetEnabledSQLScripts(), QStringList{QStringLiteral("Подорожание")});

        // Page 0 is the Книги page with both grids.
        window->PageControl()->setCurrentIndex(0);
        QTest::qWait(20);
        checkMainWindow(QStringLiteral("Просмотр"));
        m_current = QStringLiteral("Просмотр");
        checkShown();
        checkDetail();
        checkCurrency();

        // The detail link is checked again after designer mode has been on and off.
        toggleDesignerMode(QStringLiteral("Конструктор/Режим конструирования (вкл. и выкл.)"));
        m_current = QStringLiteral("Просмотр (после режима конструирования)");
        checkDetail();

        // The page of the chart, the cube and the report: shown uncut, its cube
        // summing the fees, and left alike by designer mode on and off.
        window->PageControl()->setCurrentIndex(1);
        QTest::qWait(20);
        checkMainWindow(QStringLiteral("Закладка «Анализ»"));
        m_current = QStringLiteral("Закладка «Анализ»");
        for (int i = 0; i < window->ContainerList().Count(); ++i)
            if (auto* cube = qobject_cast<TQnDBCube*>(window->ContainerList().Items(i))) {
                // The cube must sum only FEE, the field marked CUBE_SUM, and show at least one
                // row.
                if (cube->CubeEngine()->visibleCases() != QStringList{QStringLiteral("FEE")}
                    || cube->CubeGrid()->pivotModel()->rowCount() < 1)
                    problem(QStringLiteral("the cube sums [%1] in %2 rows, not the fees")
                                .arg(cube->CubeEngine()->visibleCases().join(QLatin1Char(',')))
                                .arg(cube->CubeGrid()->pivotModel()->rowCount()));
            }
        toggleDesignerMode(QStringLiteral("Закладка «Анализ»/Режим конструирования (вкл. и выкл.)"));
        window->PageControl()->setCurrentIndex(0);
        QTest::qWait(20);

        // The transfer fills the virtual table.
        run(QStringLiteral("Заливка/Архивация"), {}, [this] { window->RunChargeGroup(QStringLiteral("Архивация")); });
        m_current = QStringLiteral("Заливка/Архивация");
        if (copy->recordCount() != 3)
            problem(QStringLiteral("the transfer left %1 rows in COPY, the books are 3").arg(copy->recordCount()));

        // The scripts run from their grid.
        m_current = QStringLiteral("Книги/Запуск");
        // Both scripts are looked for in the grid's pop-up menu, under a sub-menu whose title
        // contains "Запуск".
        QMenu* menu = grid("Книги")->popupMenu();
        QAction* pascal = menuCommand(menu, QString(), QStringLiteral("LoanCount"));
        QAction* sql = menuCommand(menu, QString(), QStringLiteral("Подорожание"));
        if (!pascal || !pascal->isEnabled())
            problem(QStringLiteral("the grid offers no Pascal script «LoanCount»"));
        else {
            // Messages are counted before and after, so exactly one new "Выдано книг: 4" is
            // required.
            const qsizetype said = ui.messages().count(QStringLiteral("Выдано книг: 4"));
            run(QStringLiteral("Книги/Запуск Pascal/LoanCount"), {}, [pascal] { pascal->trigger(); });
            m_current = QStringLiteral("Книги/Запуск Pascal/LoanCount");
            if (ui.messages().count(QStringLiteral("Выдано книг: 4")) != said + 1)
                problem(QStringLiteral("the Pascal script did not say «Выдано книг: 4»"));
        }
        if (!sql || !sql->isEnabled())
            problem(QStringLiteral("the grid offers no SQL script «Подорожание»"));
        else {
            run(QStringLiteral("Книги/Запуск SQL/Подорожание"), {}, [sql] { sql->trigger(); });
            m_current = QStringLiteral("Книги/Запуск SQL/Подорожание");
            QSqlQuery q(library());
            // Read back from the library itself: 280 + 10 = 290.
            EXPECT_TRUE(q.exec(QStringLiteral("select PRICE from BOOKS where ID = 2")) && q.next());
            if (q.value(0).toDouble() != 290.0)
                problem(QStringLiteral("after the SQL script the second book costs %1, not 290").arg(q.value(0).toString()));
        }
    }

    // Field settings per source caption, recorded at design time.
    QHash<QString, QStringList> designedFields;
    QStringList chosenButtons;  // the captions chosen for the grid of books

    // The scripted editors of sources and scripts, each used once, in order.
    std::deque<std::function<void(TQnMetaSource&)>> m_sourceEditors;
    std::deque<std::function<void(TQnSQLScript&)>> m_sqlEditors;
    std::deque<std::function<void(TQnMetaScript&, const QString&)>> m_pascalEditors;
    // Set by build before a command that must open the matching editor; run clears them.
    bool m_expectSourceEditor = false;
    bool m_expectSqlEditor = false;
    bool m_expectPascalEditor = false;

private:
    // The editors the running command is to open, front first. run fills this queue and
    // answerModal consumes it.
    std::deque<Editor> m_editors;
    bool m_answering = false;
    // Cut lines already told, across the whole run.
    QSet<QString> m_cutsSeen;
    int m_shots = 0;
};

TEST_F(DesignerEveryCommand, ADocumentBuiltInTheDesignerComesBackAndWorks)
{
    showMainForm();
    // Sources and scripts as the designer fills them, shown in the program's
    // own editors, which take them back on OK.
    TQnMetaSource::SetEditorHook([this](TQnMetaSource& copy) {
        if (m_sourceEditors.empty())
            return false;
        m_sourceEditors.front()(copy);
        m_sourceEditors.pop_front();
        // The program's editor shows what was filled in and takes it back on OK.
        TTfrmMetaSourceColumn editor(&copy, QApplication::activeWindow());
        return editor.exec() == mrOk;
    });
    TQnSQLScript::SetEditHook([this](TQnSQLScript& script) {
        if (m_sqlEditors.empty())
            return false;
        m_sqlEditors.front()(script);
        m_sqlEditors.pop_front();
        TfrmSQLScriptEditor editor(QApplication::activeWindow());
        editor.setScript(&script);
        return editor.exec() == mrOk;
    });
    // The Pascal filler receives the name the editor is limited to.
    TQnMetaScript::SetEditHook([this](TQnMetaScript& copy, bool pickMode, const QString& onlyName, QString& selected) {
        if (m_pascalEditors.empty())
            return false;
        m_pascalEditors.front()(copy, onlyName);
        m_pascalEditors.pop_front();
        TfrmMetaScriptEditor editor(&copy, pickMode, onlyName, selected, QApplication::activeWindow());
        return editor.exec() == QDialog::Accepted;
    });

    // Stops the test if build failed fatally, since every later step uses its document.
    ASSERT_NO_FATAL_FAILURE(build());
    // In the run that built it, the document already works in viewer mode.
    run(QStringLiteral("Конструктор/Режим конструирования (выход)"), {},
        [this] { form->command(QStringLiteral("miEditMode"))->trigger(); });
    EXPECT_FALSE(window->EditMode());
    window->PageControl()->setCurrentIndex(0);
    QTest::qWait(20);
    checkMainWindow(QStringLiteral("Просмотр (после конструирования)"));
    m_current = QStringLiteral("Просмотр (после конструирования)");
    checkShown();
    checkDetail();
    checkCurrency();
    toggleDesignerMode(QStringLiteral("Конструктор/Режим конструирования (вкл. и выкл., после конструирования)"));
    m_current = QStringLiteral("Просмотр (после режима конструирования)");
    checkDetail();
    const QString path = docPath();
    // What every view shows, its fields' formats too, comes back when the
    // document is opened again.
    const QMap<QString, QStringList> beforeReopen = shown_views::shownViewsOnEveryPage(window);
    run(QStringLiteral("Файл/Сохранить"), {}, [this] { form->command(QStringLiteral("actSave"))->trigger(); });
    // Saving must clear the modified flag.
    EXPECT_FALSE(window->Modified());
    run(QStringLiteral("Окно/Закрыть"), {}, [this] { form->mdiArea()->closeAllSubWindows(); });
    QTest::qWait(10);
    // The path is captured by value because window is replaced by the reopened document.
    run(QStringLiteral("Файл/Открыть"), {}, [this, path] { window = form->OpenFile(path); });
    ASSERT_NE(window, nullptr);
    form->mdiArea()->subWindowList().at(0)->showMaximized();
    EXPECT_FALSE(window->EditMode());
    m_current = QStringLiteral("Файл/Открыть (снова)");
    const QMap<QString, QStringList> reopened = shown_views::shownViewsOnEveryPage(window);
    for (const QString& difference : shown_views::differences(beforeReopen, reopened))
        problem(difference);
    if (qEnvironmentVariableIsSet("VESK_LIST_COMMANDS"))
        for (auto v = reopened.cbegin(); v != reopened.cend(); ++v)
            std::printf("view %s:\n  %s\n", qPrintable(v.key()), qPrintable(v.value().join(QStringLiteral("\n  "))));
    checkReopened();

    report();
}

} // namespace
