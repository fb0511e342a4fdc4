// Every command of the program, through the real main window on a copy of the
// demo: the main menus and tool bar, every visualizer's commands on every page,
// and the designer tree's commands on one node of each kind. Every dialog that
// opens is checked for cut texts and closed with Cancel; a message box that
// offers No or Cancel gets it, so nothing is deleted or overwritten.
#include "viewer/main_form.h"
#include "viewer/commands/cut_texts.h"

#include "foundation/ui/container.h"
#include "foundation/ui/modal_driver.h"
#include "meta/coordinator.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include "viewer/commands/command_run.h"
#include "viewer/commands/dated_chart.h"
#include "viewer/commands/shown_views.h"
#include "viewer/commands/every_command_tables.h"
#include "viewer/container_list.h"
#include "viewer/doc_grid.h"
#include "foundation/button_list.h"
#include "viewer/designer_tree.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/program_hooks.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/db/sql_query.h"
#include "meta/filter_text.h"
#include "meta/meta_source.h"
#include "platform/text/format.h"
#include "visualizers/cube_dimension_bar.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/db_chart.h"
#include "visualizers/db_cube.h"
#include "visualizers/db_grid.h"
#include "visualizers/rtf_export.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <span>
#include <gtest/gtest.h>

namespace {

using namespace every_command;

using cut_texts::cutTexts;
using cut_texts::shownText;
using cut_texts::windowName;

class EveryCommand : public CommandRun
{
protected:
    EveryCommand() : CommandRun(std::make_unique<CautiousUiService>(), kAllowedMessages, kKnownFaults)
    {
        walkRoads = true;
    }

    void SetUp() override
    {
        CommandRun::SetUp();
        // The program's folder with its about module and help file.
        const QString program = tmp.filePath(QStringLiteral("program"));
        QDir().mkpath(program + QStringLiteral("/dll"));
        QFile::copy(QStringLiteral(VESK_ABOUT_MODULE), program + QStringLiteral("/dll/libabout.so"));
        QDir().mkpath(program + QStringLiteral("/Help"));
        QFile::copy(QStringLiteral(VESK_HELP_FILE), program + QStringLiteral("/Help/VeskViewer.html"));
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        ASSERT_NO_FATAL_FAILURE(addDatedChart(tmp.filePath(QStringLiteral("demo.vesk"))));
        TQnRTFExport::SetDocumentOpener([this](const QString& path) { outside << path; });

        // The demo's database, as the checks of linked details read it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("everyCommandDemo"));
        db.setDatabaseName(tmp.filePath(QStringLiteral("demo.sqlite")));
        ASSERT_TRUE(db.open());
    }
    void TearDown() override
    {
        TQnRTFExport::SetDocumentOpener(nullptr);
        QSqlDatabase::database(QStringLiteral("everyCommandDemo")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("everyCommandDemo"));
        CommandRun::TearDown();
    }

    // The modal window on top: its cut texts, then Cancel (a second chance
    // and then hiding for one that will not go).
    void answerModal() override
    {
        if (m_answering)
            return;
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        m_answering = true;
        if (!modal->property("everyCommandSeen").toBool()) {
            modal->setProperty("everyCommandSeen", true);
            inspectWindow(modal);
        }
        const int tries = modal->property("everyCommandTries").toInt() + 1;
        modal->setProperty("everyCommandTries", tries);
        if (tries > 20) {
            problem(windowName(modal) + QStringLiteral(" does not close with Cancel"));
            modal->hide();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        m_answering = false;
    }

    void inspectWindow(QWidget* window)
    {
        windows << m_current + QStringLiteral(" -> ") + windowName(window);
        if (qEnvironmentVariableIsSet("VESK_LIST_COMMANDS"))
            vesk::test::saveScreenshot(window, QStringLiteral("every_command_%1").arg(windows.size()));
        if (auto* box = qobject_cast<QMessageBox*>(window))
            problem(QStringLiteral("a message box outside the user-interface service: «%1»").arg(box->text()));
        for (const QString& cut : cutTexts(window))
            problem(cut);
        // A chart in a window of its own (the cube's chart) offers its commands too.
        for (TQnDBChart* chart : window->findChildren<TQnDBChart*>())
            chart->setProgramStarter([this](const QString& program, const QStringList&) {
                outside << program;
                return true;
            });
    }

    QSet<QWidget*> shownWindows() const
    {
        QSet<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                out.insert(w);
        return out;
    }

    // Messages and warnings not yet told, and the log's lines of pictures
    // and keys the commands went without.
    void collect() override
    {
        CommandRun::collect();
        for (; m_logSeen < logLines.size(); ++m_logSeen)
            if (logLines[m_logSeen].contains(QRegularExpression(QStringLiteral("Нет картинки|уже занята"))))
                problem(QStringLiteral("log «%1»").arg(logLines[m_logSeen]));
    }

    // Runs one command as a user would, under path, and notes what went wrong.
    void run(const QString& path, const std::function<void()>& command)
    {
        const QString outer = m_current;
        m_current = outer.isEmpty() ? QStringLiteral("(между командами)") : outer;
        collect();
        m_current = path;
        ++commandsRun;
        if (qEnvironmentVariableIsSet("VESK_LIST_COMMANDS"))
            std::printf("command: %s\n", qPrintable(path));
        // A command at the top starts on an unmodified document, saved as the
        // user saves it (what happened between commands, a window maximised or a
        // master moved, may have marked it).
        if (outer.isEmpty() && !m_checkingState) {
            m_current = QStringLiteral("(сохранение перед «%1»)").arg(path);
            saveDocument();
            collect();
            m_current = path;
        }
        const QSet<QWidget*> before = shownWindows();
        const bool modifiedBefore = window && form && form->documents().contains(window) && window->Modified();
        try {
            command();
        } catch (...) {
            problem(QStringLiteral("exception escaped: %1").arg(exceptionMessage(std::current_exception())));
        }
        QTest::qWait(5);
        collect();
        // Windows the command left open: checked, then closed.
        for (QWidget* w : shownWindows()) {
            if (before.contains(w) || qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip)
                continue;
            inspectWindow(w);
            w->close();
        }
        QTest::qWait(1);
        collect();
        checkState(modifiedBefore);
        m_current = outer;
    }

    // ---- The state a command leaves ----

    QList<TQnDBGrid*> grids() const
    {
        QList<TQnDBGrid*> out;
        if (!window || !form->documents().contains(window))
            return out;
        for (int p = 0; p < window->PageControl()->count(); ++p)
            for (TQnContainer* container : visualizersOf(p))
                if (auto* grid = qobject_cast<TQnDBGrid*>(container))
                    out << grid;
        return out;
    }

    static QString captionOf(TQnContainer* container) { return GetExtContainer(container)->GetCaption(); }

    // The display formats of the grids' columns as the document opened.
    void rememberDisplayFormats()
    {
        for (TQnDBGrid* grid : grids()) {
            DataSetModel* model = grid->DBGrid()->dataModel();
            for (int c = 0; c < model->columnCount(); ++c)
                if (TField* field = model->fieldAt(c); field && !field->displayFormat().isEmpty())
                    m_displayFormats[captionOf(grid)][field->fieldName()] = field->displayFormat();
        }
    }

    // Each grid's colour rules as the document opened: the run cancels «Цвета»,
    // so no command changes them, and no save may lose one.
    void rememberColourRules()
    {
        for (TQnDBGrid* grid : grids())
            m_colourRules.insert(captionOf(grid), shown_views::lines(grid).value(1));
    }

    void checkColourRules()
    {
        for (TQnDBGrid* grid : grids())
            if (const QString shown = shown_views::lines(grid).value(1);
                m_colourRules.contains(captionOf(grid)) && shown != m_colourRules.value(captionOf(grid)))
                problem(QStringLiteral("«%1» has «%2», opened with «%3»")
                            .arg(captionOf(grid), shown, m_colourRules.value(captionOf(grid))));
    }

    // The current row of each grid shows its numbers in their fields' formats.
    void checkDisplayFormats()
    {
        for (TQnDBGrid* grid : grids()) {
            const auto formats = m_displayFormats.value(captionOf(grid));
            DataSetModel* model = grid->DBGrid()->dataModel();
            TDataSet* data = grid->dataSet();
            const int row = model->currentRow();
            if (formats.isEmpty() || !data || !data->active() || data->isEmpty() || row < 0)
                continue;
            for (int c = 0; c < model->columnCount(); ++c) {
                TField* field = model->fieldAt(c);
                if (!field || !formats.contains(field->fieldName()))
                    continue;
                const QString shown = model->data(model->index(row, c)).toString();
                const QString expected = field->isNull() ? QString()
                                                         : FormatFloat(formats.value(field->fieldName()), field->asFloat());
                if (shown != expected)
                    problem(QStringLiteral("«%1» column %2 shows «%3», its format «%4» gives «%5»")
                                .arg(captionOf(grid), field->fieldName(), shown, formats.value(field->fieldName()),
                                     expected));
            }
        }
    }

    // Each linked detail shows the rows its master's current record selects.
    void checkDetails()
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("everyCommandDemo"));
        for (const LinkedDetail& link : kLinkedDetails) {
            TQnDBGrid* master = nullptr;
            TQnDBGrid* detail = nullptr;
            for (TQnDBGrid* grid : grids()) {
                if (captionOf(grid) == QString::fromUtf8(link.master))
                    master = grid;
                if (captionOf(grid) == QString::fromUtf8(link.detail))
                    detail = grid;
            }
            if (!master || !detail)
                continue;
            TDataSet* masterData = master->dataSet();
            TDataSet* detailData = detail->dataSet();
            if (!masterData || !masterData->active() || masterData->isEmpty() || !detailData)
                continue;
            const QString key = masterData->fieldByName(QString::fromUtf8(link.masterField))->asString();
            const bool linked = m_linksInForce.value(QString::fromUtf8(link.link), true);
            QStringList expected;
            QSqlQuery query(db);
            query.prepare(QString::fromUtf8(linked ? link.query : link.everyRow));
            if (linked)
                query.addBindValue(key);
            if (!query.exec()) {
                problem(QStringLiteral("the check's query fails: %1").arg(query.lastError().text()));
                continue;
            }
            while (query.next())
                expected << query.value(0).toString();
            QStringList shown;
            if (detailData->active() && detailData->state() != TDataSetState::dsBrowse)
                continue;  // a record being edited stays as it is
            if (detailData->active()) {
                const TBookmark place = detailData->bookmark();
                detailData->disableControls();
                for (detailData->first(); !detailData->eof(); detailData->next())
                    shown << detailData->fieldByName(QString::fromUtf8(link.detailField))->asString();
                if (place != kNoBookmark && detailData->bookmarkValid(place))
                    detailData->gotoBookmark(place);
                detailData->enableControls();
            }
            std::sort(shown.begin(), shown.end());
            std::sort(expected.begin(), expected.end());
            // The user's filter keeps some of the master's rows, never others.
            const bool filtered = userFiltered(detail);
            const bool wrong = filtered ? !std::includes(expected.begin(), expected.end(), shown.begin(), shown.end())
                                        : shown != expected;
            if (wrong)
                problem(QStringLiteral("«%1»%6 shows rows [%2] for «%3» %4, the database has [%5]")
                            .arg(captionOf(detail), shown.join(QLatin1Char(',')), captionOf(master), key,
                                 expected.join(QLatin1Char(',')),
                                 filtered ? QStringLiteral(" (filtered by the user)") : QString()));
        }
    }

    // Whether the user has put a filter on the grid's source.
    static bool userFiltered(TQnDBGrid* grid)
    {
        TQnMetaSource* source = GetExtContainer(grid)->GetMetaSource();
        if (!source)
            return false;
        if (!source->UserFilter().isEmpty())
            return true;
        auto* query = qobject_cast<TSqlQuery*>(source->dataSet());
        if (!query)
            return false;
        const QString sql = query->sql();
        const qsizetype begin = sql.indexOf(kUserFilterBegin);
        const qsizetype end = begin < 0 ? -1 : sql.indexOf(kUserFilterEnd, begin);
        return end > begin && !sql.mid(begin + kUserFilterBegin.size(), end - begin - kUserFilterBegin.size()).trimmed().isEmpty();
    }

    // The user goes on to the masters' next record (the first after the
    // last), so that the details follow them in every state the commands leave.
    void moveMasters()
    {
        for (const LinkedDetail& link : kLinkedDetails)
            for (TQnDBGrid* master : grids()) {
                if (captionOf(master) != QString::fromUtf8(link.master) || !master->dataSet() || !master->dataSet()->active())
                    continue;
                bool filtered = false;
                for (TQnDBGrid* detail : grids())
                    filtered = filtered || (captionOf(detail) == QString::fromUtf8(link.detail) && userFiltered(detail));
                ++masterMoves;
                masterMovesFiltered += filtered ? 1 : 0;
                const QPointer<TQnDBGrid> alive(master);
                run(QStringLiteral("«%1»: следующая запись").arg(captionOf(master)), [alive] {
                    if (!alive)
                        return;
                    DataSetModel* model = alive->DBGrid()->dataModel();
                    const int next = model->currentRow() + 1;
                    model->setCurrentRow(next < model->rowCount() ? next : 0);
                });
            }
    }

    bool changesDocument() const
    {
        return std::any_of(std::begin(kChangesDocument), std::end(kChangesDocument),
                           [this](const char* path) { return m_current.contains(QString::fromUtf8(path)); });
    }

    bool changesData() const
    {
        return std::any_of(std::begin(kChangesData), std::end(kChangesData),
                           [this](const char* path) { return m_current.contains(QString::fromUtf8(path)); });
    }

    void checkState(bool modifiedBefore)
    {
        if (!window || !form || !form->documents().contains(window) || m_checkingState)
            return;
        m_checkingState = true;
        // A link switched in designer mode takes effect at once.
        m_linksInForce.clear();
        for (const auto& link : window->Coordinator().Links())
            m_linksInForce.insert(link->NAME, link->ACTIVE);
        checkDetails();
        checkDisplayFormats();
        const bool modified = window->Modified() && !modifiedBefore;
        if (modified && !changesDocument())
            problem(QStringLiteral("the document is marked modified"));
        // What the command changed is what the document, saved and opened
        // afresh, shows (the next command starts on the saved document).
        try {
            if ((modified || changesData()) && !window->EditMode())
                freshOpenCheck();
            else if (modified)
                saveDocument();
        } catch (...) {
            problem(QStringLiteral("the document does not save: %1").arg(exceptionMessage(std::current_exception())));
        }
        checkColourRules();
        m_checkingState = false;
    }

    void trigger(const QString& path, QAction* action)
    {
        if (skipped(action)) {
            skippedCommands << path;
            return;
        }
        // A switch is turned on and back off.
        const bool twice = action->isCheckable()
                           || std::any_of(std::begin(kRunTwice), std::end(kRunTwice), [&](const char* caption) {
                                  return shownText(action->text()).startsWith(QString::fromUtf8(caption));
                              });
        const int times = twice ? 2 : 1;
        const QPointer<QAction> alive(action);
        for (int i = 0; i < times && alive; ++i)
            run(path + (i ? QStringLiteral(" (again)") : QString()), [alive] {
                if (alive)
                    alive->trigger();
            });
        if (m_moveMasters && m_current.isEmpty())
            moveMasters();
    }

    // Every enabled, visible command of menu and its sub-menus, as the user
    // who opens it sees them.
    void triggerMenu(const QString& path, QMenu* menu, QSet<QAction*>& done)
    {
        emit menu->aboutToShow();
        const QList<QAction*> actions = menu->actions();
        for (const QPointer<QAction> action : actions) {
            if (!action || action->isSeparator() || !action->isVisible() || !action->isEnabled() || done.contains(action))
                continue;
            done.insert(action);
            const QString here = path + QLatin1Char('/') + shownText(action->text()).section(QLatin1Char('\t'), 0, 0);
            if (action->menu())
                triggerMenu(here, action->menu(), done);
            else
                trigger(here, action);
        }
    }

    void checkMainWindow(const QString& state)
    {
        QTest::qWait(20);
        m_current = state;
        if (qEnvironmentVariableIsSet("VESK_LIST_COMMANDS"))
            vesk::test::saveScreenshot(form.get(), QStringLiteral("every_command_main_%1").arg(++m_mainShots));
        for (const QString& cut : cutTexts(form.get()))
            problem(cut);
        m_current.clear();
    }

    void open()
    {
        showMainForm([this] {
            form->setLogEcho([this](const QString& line) { logLines << line; });
            form->OpenInShell = [this](const QString& path) {
                outside << path;
                return true;
            };
        });
        run(QStringLiteral("Открытие демо"), [this] { window = form->OpenFile(tmp.filePath(QStringLiteral("demo.vesk"))); });
        ASSERT_NE(window, nullptr);
        form->mdiArea()->subWindowList().at(0)->showMaximized();
        // The designer has given the detail its user's filter commands, so that
        // the run moves its master while the detail is filtered.
        for (const LinkedDetail& link : kLinkedDetails)
            for (TQnDBGrid* grid : grids())
                if (captionOf(grid) == QString::fromUtf8(link.detail)) {
                    IQnExtContainer* face = GetExtContainer(grid);
                    for (const char* picture : {"SET_USER_FILTER", "SET_USER_FILTER_BYNAME", "UNSET_USER_FILTER"})
                        for (const QString& line : TQnExtDBGrid::OfferedLines())
                            if (line.section(QLatin1Char('|'), 2, 2).trimmed() == QLatin1String(picture))
                                face->GetEnabledButtons()->add(line);
                    face->FormEnabledButtons();
                    face->BuildButtons();
                }
        rememberDisplayFormats();
        rememberColourRules();
        ASSERT_FALSE(m_displayFormats.isEmpty()) << "the demo's grids show no formatted numbers";
        for (TQnDBChart* chart : window->findChildren<TQnDBChart*>())
            chart->setProgramStarter([this](const QString& program, const QStringList&) {
                outside << program;
                return true;
            });
    }

    QList<TQnContainer*> visualizersOf(int page) const { return shown_views::visualizersOn(window, page); }

    // Every visualizer's commands on every page, from its pop-up menu (which
    // holds the tool bar's commands too) and any tool bar command beyond it.
    void everyVisualizerCommand()
    {
        m_moveMasters = true;
        TQnLayoutPageControl* pages = window->PageControl();
        for (int p = 0; p < pages->count(); ++p) {
            pages->setCurrentIndex(p);
            const QString page = QStringLiteral("Закладка «%1»").arg(pages->tabText(p));
            checkMainWindow(page);
            for (TQnContainer* container : visualizersOf(p)) {
                const QPointer<TQnContainer> alive(container);
                const QString here = QStringLiteral("%1/%2 «%3»")
                                         .arg(page, QString::fromLatin1(container->metaObject()->className()),
                                              GetExtContainer(container)->GetCaption());
                if (auto* cube = qobject_cast<TQnDBCube*>(container))
                    cube->setChartWindow([this, here](QWidget* chartWindow) { everyChartWindowCommand(here, chartWindow); });
                QSet<QAction*> done;
                triggerMenu(here, container->popupMenu(), done);
                if (!alive)
                    continue;
                QSet<QAction*> billed;
                for (int i = 0; i < container->bill().count(); ++i)
                    billed << container->bill().getItem(i)->toolBarAction;
                for (QAction* action : container->toolBar()->actions())
                    if (!billed.contains(action) && !action->isSeparator() && action->isVisible() && action->isEnabled())
                        trigger(here + QStringLiteral("/") + action->text(), action);
                if (auto* grid = qobject_cast<TQnDBGrid*>(alive.data()))
                    arrangeColumns(here, grid);
            }
        }
        m_moveMasters = false;
    }

    // The user widens a grid's last column and drags its title before the
    // first: the document keeps the arrangement.
    void arrangeColumns(const QString& here, TQnDBGrid* grid)
    {
        const QPointer<TQnDBGrid> alive(grid);
        run(here + QStringLiteral("/Перетащить колонку"), [alive] {
            QHeaderView* header = alive ? alive->DBGrid()->horizontalHeader() : nullptr;
            int last = header ? header->count() - 1 : -1;
            while (last > 0 && header->isSectionHidden(header->logicalIndex(last)))
                --last;
            if (last < 1)
                return;
            const int logical = header->logicalIndex(last);
            header->resizeSection(logical, header->sectionSize(logical) + 40);
            header->moveSection(last, 0);
        });
    }

    // The chart window the cube opens: its cut texts and its own commands.
    void everyChartWindowCommand(const QString& path, QWidget* chartWindow)
    {
        chartWindow->show();
        QTest::qWait(20);
        inspectWindow(chartWindow);
        for (TQnContainer* chart : chartWindow->findChildren<TQnContainer*>()) {
            QSet<QAction*> done;
            for (QAction* action : chart->popupMenu()->actions())
                if (action->text().startsWith(QStringLiteral("Закрыть")))
                    done << action;  // ends the window: the run closes it after
            triggerMenu(path + QStringLiteral("/Диаграмма"), chart->popupMenu(), done);
        }
        chartWindow->close();
    }

    // Where a node lies: the captions from its root down.
    static QStringList pathOf(TQnDesignerNode* node)
    {
        QStringList out;
        for (TQnDesignerNode* n = node; n; n = n->ParentNode())
            out.prepend(n->BaseText());
        return out;
    }

    TQnDesignerNode* nodeAt(const QStringList& path) const
    {
        QTreeWidget* tree = window->DesignerTree()->Tree();
        TQnDesignerNode* node = nullptr;
        for (int i = 0; i < path.size(); ++i) {
            TQnDesignerNode* next = nullptr;
            const int count = node ? node->childCount() : tree->topLevelItemCount();
            for (int c = 0; c < count && !next; ++c) {
                auto* candidate = static_cast<TQnDesignerNode*>(node ? node->child(c) : tree->topLevelItem(c));
                if (candidate->BaseText() == path[i])
                    next = candidate;
            }
            if (!next)
                return nullptr;
            node = next;
        }
        return node;
    }

    // Every tree command on the first node of each kind (nodes without an
    // object count by their parent's kind).
    void everyDesignerCommand()
    {
        run(QStringLiteral("Конструктор/Режим конструирования"), [this] { form->command(QStringLiteral("miEditMode"))->trigger(); });
        ASSERT_TRUE(window->EditMode());
        checkMainWindow(QStringLiteral("Режим конструирования"));
        TQnDesignerTree* tree = window->DesignerTree();
        QList<QStringList> nodes;
        QSet<QString> kinds;
        std::function<void(TQnDesignerNode*)> walk = [&](TQnDesignerNode* node) {
            const QString kind = QStringLiteral("%1/%2").arg(int(node->Kind())).arg(
                node->ParentNode() ? int(node->ParentNode()->Kind()) : -1);
            if (!kinds.contains(kind)) {
                kinds.insert(kind);
                nodes << pathOf(node);
            }
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->Child(i));
        };
        for (int i = 0; i < tree->Tree()->topLevelItemCount(); ++i)
            walk(static_cast<TQnDesignerNode*>(tree->Tree()->topLevelItem(i)));

        QList<QAction*> commands;
        for (QAction* action : tree->ToolBar()->actions() + tree->PopupMenu()->actions() + window->ComponentMenu()->actions())
            if (!action->isSeparator() && !commands.contains(action))
                commands << action;
        for (const QStringList& path : nodes) {
            // The pages' visualizer commands, on the nodes of pages and visualizers.
            const TQnDesignerNode* first = nodeAt(path);
            const bool onPage = first && (first->Kind() == dnPage || first->Kind() == dnVisualizer);
            for (QAction* action : commands) {
                if (!onPage && window->ComponentMenu()->actions().contains(action)
                    && !tree->ToolBar()->actions().contains(action) && !tree->PopupMenu()->actions().contains(action))
                    continue;
                TQnDesignerNode* node = nodeAt(path);
                if (!node) {
                    m_current = QStringLiteral("Дерево/") + path.join(QLatin1Char('/'));
                    problem(QStringLiteral("the node is gone"));
                    break;
                }
                tree->SelectNode(node);
                window->UpdateTreeActions();
                window->UpdateControlActions();
                if (!action->isEnabled() || !action->isVisible())
                    continue;
                trigger(QStringLiteral("Дерево/%1/%2").arg(path.join(QLatin1Char('/')), action->text()), action);
            }
        }
        run(QStringLiteral("Конструктор/Режим конструирования (выход)"), [this] { form->command(QStringLiteral("miEditMode"))->trigger(); });
        EXPECT_FALSE(window->EditMode());
    }

    // The main window as the user's active window, as the keys need it.
    void activate()
    {
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), 1000));
    }

    // The commands a key may reach with the focus in container: its own
    // (and those of the controls inside it), each with its first key.
    static QList<QAction*> keyedActions(QWidget* root)
    {
        QList<QAction*> out;
        QList<QWidget*> widgets{root};
        widgets += root->findChildren<QWidget*>();
        for (QWidget* w : widgets)
            for (QAction* action : w->actions())
                if (!action->isSeparator() && !action->shortcut().isEmpty() && !out.contains(action))
                    out << action;
        return out;
    }

    static QString className(const QObject* object)
    {
        return object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("none");
    }

    static QString actionName(const QAction* action)
    {
        const QString text = shownText(action->text()).section(QLatin1Char('\t'), 0, 0);
        return text.isEmpty() ? action->objectName() : text;
    }

    // With the focus in each visualizer, every key of its own commands and of
    // the main window's (but Ctrl+N, which makes a document each time) must
    // fire exactly one command: the visualizer's own where it has an enabled
    // command on that key, else the main window's.
    void everyKeyInEachVisualizer()
    {
        TQnLayoutPageControl* pages = window->PageControl();
        QList<QAction*> mainActions;
        for (QAction* action : form->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            if (!action->shortcut().isEmpty() && action->objectName() != QLatin1String("actNew"))
                mainActions << action;
        for (int p = 0; p < pages->count(); ++p) {
            pages->setCurrentIndex(p);
            QTest::qWait(10);
            for (TQnContainer* found : visualizersOf(p)) {
                const QPointer<TQnContainer> container(found);
                const QString caption = GetExtContainer(container)->GetCaption();
                QPointer<QWidget> target = container.data();
                for (QWidget* child : container->findChildren<QWidget*>())
                    if (child->isVisible() && child->focusPolicy() != Qt::NoFocus && !qobject_cast<QAbstractButton*>(child)) {
                        target = child;
                        break;
                    }
                const QList<QAction*> own = keyedActions(container);
                QList<QKeyCombination> keys;
                for (QAction* action : own + mainActions)
                    if (!keys.contains(action->shortcut()[0]))
                        keys << action->shortcut()[0];
                for (const QKeyCombination key : keys) {
                    if (!container || !target)
                        break;
                    auto onKey = [key](const QList<QAction*>& actions) -> QAction* {
                        for (QAction* action : actions)
                            if (action->shortcut()[0] == key)
                                return action;
                        return nullptr;
                    };
                    // The command the key is for, in the state the commands are in now.
                    auto expectedNow = [&]() -> QAction* {
                        QAction* mine = container ? onKey(keyedActions(container)) : nullptr;
                        QAction* theWindows = onKey(mainActions);
                        return mine && mine->isEnabled()               ? mine
                               : theWindows && theWindows->isEnabled() ? theWindows
                                                                       : nullptr;
                    };
                    QAction* expected = expectedNow();
                    if (expected && skipped(expected))
                        continue;
                    const QString keyText = QKeySequence(key).toString();
                    // Named with the command the key is for, so the lists above name it once.
                    const QString path = QStringLiteral("Клавиша %1 в «%2»").arg(keyText, caption)
                                         + (expected ? QStringLiteral(" /") + actionName(expected) : QString());
                    const bool twice = expected && (expected->isCheckable()
                                       || std::any_of(std::begin(kRunTwice), std::end(kRunTwice), [&](const char* c) {
                                              return actionName(expected).startsWith(QString::fromUtf8(c));
                                          }));
                    QList<QPointer<QAction>> watched;
                    for (QAction* action : keyedActions(container) + mainActions)
                        watched << action;
                    for (int i = 0; i < (twice ? 2 : 1); ++i) {
                        QList<const QAction*> fired;
                        QStringList firedNames;
                        QList<QMetaObject::Connection> connections;
                        for (const QPointer<QAction>& action : std::as_const(watched))
                            if (action)
                                connections << QObject::connect(action, &QAction::triggered,
                                                                [&fired, &firedNames, a = action.data()] {
                                                                    fired << a;
                                                                    firedNames << actionName(a);
                                                                });
                        const QPointer<QAction> expectedAlive(expected);
                        run(path + (i ? QStringLiteral(" (again)") : QString()), [&] {
                            activate();
                            if (!target)
                                return;
                            target->setFocus();
                            // A window's keys reach its commands once it is active and
                            // the control has the focus; the window's activation brings
                            // its commands up to date as it is delivered. On a busy
                            // machine the platform reports each some events later.
                            auto ready = [&] {
                                QWidget* focus = QApplication::focusWidget();
                                return focus && QApplication::activeWindow() == form.get() && form->activeDocument() == window
                                       && (focus == target || target->isAncestorOf(focus) || focus == target->focusProxy());
                            };
                            (void)QTest::qWaitFor([&] { return !target || ready(); }, 5000);
                            if (!target)
                                return;
                            // Judged by the commands as they stand at the key (the
                            // save before the command turns «Сохранить» off), once
                            // what the activation set off has been delivered.
                            QCoreApplication::processEvents();
                            const QPointer<QAction> atKey(expectedNow());
                            if (atKey && skipped(atKey))
                                return;
                            const QString atKeyName = atKey ? actionName(atKey) : QStringLiteral("ничего");
                            const QString before = ready() ? QString()
                                                           : QStringLiteral(" (at the key: active %1, focus %2, document %3)")
                                                                 .arg(className(QApplication::activeWindow()),
                                                                      className(QApplication::focusWidget()),
                                                                      className(form->activeDocument()));
                            QTest::keyClick(target, key.key(), key.keyboardModifiers());
                            QTest::qWait(1);
                            const QList<const QAction*> wanted = atKey ? QList<const QAction*>{atKey.data()}
                                                                       : QList<const QAction*>{};
                            if (fired != wanted)
                                problem(QStringLiteral("the key fired [%1], not «%2»")
                                            .arg(firedNames.join(QStringLiteral(", ")), atKeyName)
                                        + before);
                        });
                        for (const QMetaObject::Connection& c : std::as_const(connections))
                            QObject::disconnect(c);
                        if ((expected && !expectedAlive) || !container)
                            break;
                    }
                }
            }
        }
    }

    // The main window's menus, then its tool bar's commands not in a menu;
    // a new document last, as it takes the front.
    void everyMainCommand()
    {
        checkMainWindow(QStringLiteral("Главное окно"));
        QSet<QAction*> done;
        QAction* makeNew = form->command(QStringLiteral("actNew"));
        done << makeNew;
        for (QAction* top : form->menuBar()->actions())
            if (top->menu())
                triggerMenu(QStringLiteral("Меню/") + shownText(top->text()), top->menu(), done);
        for (QAction* action : form->findChild<QToolBar*>(QStringLiteral("ToolBar"))->actions()) {
            if (action->isSeparator() || !action->isVisible() || !action->isEnabled() || done.contains(action))
                continue;
            done << action;
            const QString here = QStringLiteral("Панель/") + (action->text().isEmpty() ? action->toolTip() : action->text());
            if (action->menu())
                triggerMenu(here, action->menu(), done);
            else
                trigger(here, action);
        }
        trigger(QStringLiteral("Меню/Файл/Новый"), makeNew);
        // The new document is the one the user works on now.
        if (form->activeDocument() == window || form->documents().size() < 2) {
            m_current = QStringLiteral("Меню/Файл/Новый");
            problem(QStringLiteral("the new document is not the active window"));
            m_current.clear();
        }
        checkMainWindow(QStringLiteral("Новый документ"));
    }

    QStringList windows;          // every window a command opened
    QStringList skippedCommands;
    QStringList outside;          // what would have gone to outside programs
    QStringList logLines;         // the program's log
    int commandsRun = 0;
    int masterMoves = 0;          // the master moved by the run
    int masterMovesFiltered = 0;  // the master moved with its detail filtered by the user

private:
    qsizetype m_logSeen = 0;
    int m_mainShots = 0;
    bool m_answering = false;
    bool m_checkingState = false;
    bool m_moveMasters = false;
    QHash<QString, QHash<QString, QString>> m_displayFormats;  // grid caption -> field -> format
    QHash<QString, bool> m_linksInForce;                       // link name -> on, as the grids show them
    QHash<QString, QString> m_colourRules;                     // grid caption -> its rules as opened
};

TEST_F(EveryCommand, OnTheDemoNothingFailsComplainsWarnsOrIsCut)
{
    ASSERT_NO_FATAL_FAILURE(open());
    everyVisualizerCommand();
    everyKeyInEachVisualizer();
    ASSERT_NO_FATAL_FAILURE(everyDesignerCommand());
    everyMainCommand();

    // VESK_LIST_COMMANDS=1 also lists every command as it runs.
    std::printf("%d commands run, %d windows opened, %d skipped\n", commandsRun, int(windows.size()),
                int(skippedCommands.size()));
    for (const QString& w : windows)
        std::printf("  window: %s\n", qPrintable(w));
    for (const QString& s : skippedCommands)
        std::printf("  skipped: %s\n", qPrintable(s));
    // The walk reached a grid's record, the designer's editors and the main menus.
    for (const char* reached : {"TQnDBEditWindow «Добавление»", "TTfrmMetaSourceColumn «Поля»", "TfrmAccessMode"})
        EXPECT_TRUE(windows.join(QLatin1Char('\n')).contains(QString::fromUtf8(reached))) << reached;
    std::printf("the master moved %d times, %d of them with its detail filtered by the user\n", masterMoves,
                masterMovesFiltered);
    EXPECT_GT(masterMovesFiltered, 0) << "the run never moved a master under a user's filter";
    report();
}

} // namespace
