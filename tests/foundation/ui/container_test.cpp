/*
 * Tests TQnContainer, which parses command lines of the form "shortcut | caption | picture | flags
 * |" into bill items. On prepare it builds a popup menu, tool bar buttons and actions from them,
 * in bill order. The tests cover default and hidden commands, wrapping tool bar rows, duplicate
 * shortcuts, commands that throw, drop-down buttons that cycle through choices, and pictures
 * looked up by name in a pictures bin. TQnButtonList is tested as the stored form of such lines,
 * with matching, selection by caption and ini round trips. Recorder turns each command into a
 * named call so the order of calls can be compared.
 */
#include "foundation/bitmaps_bin.h"
#include "foundation/button_list.h"
#include "foundation/ui/container.h"
#include "foundation/ini_file.h"
#include "platform/core/error.h"
#include "platform/ui/scripted_ui_service.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSet>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include "support/ui_log_capture.h"

namespace {

struct Recorder
{
    QStringList calls;
    // The returned handler records its name. For a sender with a "dropIndex" property (a drop-down
    // choice), it also records ":" plus that action's text, as in "mode:b".
    TNotifyEvent proc(const QString& name)
    {
        return [this, name](QObject* sender) {
            calls << (sender && !sender->property("dropIndex").isNull()
                          ? name + QLatin1Char(':') + qobject_cast<QAction*>(sender)->text()
                          : name);
        };
    }
};

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text().section(QLatin1Char('\t'), 0, 0));
    return texts;
}

QStringList toolBarTexts(TQnCommandBar* bar)
{
    QStringList texts;
    // Only separators and tool buttons are listed; actions shown by other widgets are skipped.
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) {
            texts << QStringLiteral("-");
        } else if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
            texts << b->text();
        }
    }
    return texts;
}

} // namespace

TEST(Container, CommandLinesNumbersFlagsAndOrder)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    Recorder rec;
    TQnContainer c;
    c.registerMethod(QStringLiteral("RunOpen"), rec.proc(QStringLiteral("open")));
    // Fields are trimmed, and the method name resolves against the one registered as "RunOpen".
    TQnBillItem* first = c.addButton(QStringLiteral(" F2  | Открыть | NONE | DEFAULT |"), QStringLiteral("runopen"));
    // Text after the last "|" is ignored.
    TQnBillItem* second = c.addButton(QStringLiteral("Ctrl+PgDn|Скрытая|NONE|HIDE|tail ignored"), rec.proc(QStringLiteral("hidden")));
    c.addButtonLine();
    TQnBillItem* third = c.addButton(QStringLiteral(" F3 | Второе умолчание |  | DEFAULT CHECKED |"),
                                     rec.proc(QStringLiteral("second default")));
    c.addMenuLine();
    // An unknown method name leaves the item with no procedure, but it is still listed.
    TQnBillItem* unknown = c.addButton(QStringLiteral(" | Без процедуры | | |"), QStringLiteral("NoSuchMethod"));

    EXPECT_EQ(first->number, -1);
    EXPECT_EQ(second->number, 0);
    EXPECT_EQ(third->number, 2);
    EXPECT_EQ(c.bill().findByNumber(0), second);
    EXPECT_EQ(c.bill().findByNumber(7), nullptr);
    // An index past the end throws EListError instead of returning null.
    EXPECT_THROW(c.bill().getItem(9), EListError);
    EXPECT_EQ(second->shortCut, QStringLiteral("Ctrl+PgDn"));
    EXPECT_EQ(second->flags, QStringLiteral("HIDE"));
    EXPECT_TRUE(second->hidden);
    EXPECT_TRUE(third->checked && third->isDefault);
    EXPECT_EQ(first->methodName, QStringLiteral("runopen"));
    EXPECT_FALSE(unknown->procedure);

    c.prepare();
    // Menu and tool bar end in bill order; the hidden command is only in the menu.
    EXPECT_EQ(menuTexts(c.popupMenu()),
              (QStringList{QStringLiteral("Открыть"), QStringLiteral("Скрытая"), QStringLiteral("-"),
                           QStringLiteral("Второе умолчание"), QStringLiteral("-"), QStringLiteral("Без процедуры")}));
    EXPECT_EQ(toolBarTexts(c.toolBar()),
              (QStringList{QStringLiteral("Открыть"), QStringLiteral("-"), QStringLiteral("Второе умолчание"),
                           QStringLiteral("Без процедуры")}));
    // A hidden command gets no tool button, but its action still carries the shortcut.
    EXPECT_EQ(second->toolButton, nullptr);
    ASSERT_NE(second->action, nullptr);
    EXPECT_EQ(second->action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    EXPECT_EQ(qnTag(second->menuItem), 0);
    EXPECT_TRUE(third->action->isChecked());

    // The first DEFAULT in bill order wins; its menu item is the bold default.
    EXPECT_EQ(c.defaultAction(), first->action.data());
    EXPECT_EQ(c.popupMenu()->defaultAction(), first->menuItem.data());
    EXPECT_TRUE(first->menuItem->font().bold());
    // The default runs "open", the hidden menu item runs its own handler, and the tool button runs
    // "open" again, in that order.
    c.runDefaultProcedure();
    second->menuItem->trigger();
    first->toolButton->click();
    EXPECT_EQ(rec.calls, (QStringList{QStringLiteral("open"), QStringLiteral("hidden"), QStringLiteral("open")}));

    // Preparing again adds nothing already built; clearing removes everything.
    c.prepare();
    // Still 4 commands and 2 lines: a second prepare builds nothing twice.
    EXPECT_EQ(c.popupMenu()->actions().size(), 6);
    c.clearButtons();
    EXPECT_EQ(c.bill().count(), 0);
    EXPECT_TRUE(c.popupMenu()->actions().isEmpty());
    EXPECT_TRUE(c.toolBar()->actions().isEmpty());
    EXPECT_TRUE(c.actions().isEmpty());
}

// A narrow visualizer shows every command: its buttons wrap onto more rows,
// the bar grows to hold them, and a group line never starts a row.
TEST(Container, ToolButtonsWrapOntoRowsThatFollowTheWidth)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnContainer c;
    QList<TQnBillItem*> items;
    for (int i = 0; i < 12; ++i) {
        // Three groups of four buttons, with a button line before the 5th and the 9th.
        if (i > 0 && i % 4 == 0)
            c.addButtonLine();
        items << c.addButton(QStringLiteral(" | Команда %1 | NONE | |").arg(i), [](QObject*) {});
    }
    c.prepare();
    c.resize(120, 300);
    c.show();
    // The rows settle in turn: the bar, then the visualizer around it.
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    settle();

    auto check = [&c](const char* when) {
        QList<QWidget*> buttons;
        QList<QWidget*> lines;
        // Only visible items are checked; an item hidden through its action is skipped.
        for (int i = 0; i < c.bill().count(); ++i) {
            TQnBillItem* item = c.bill().getItem(i);
            QWidget* shown = item->isSeparator() ? c.toolBar()->widgetForAction(item->toolBarAction)
                                                 : static_cast<QWidget*>(item->toolButton.data());
            if (!shown || !shown->isVisible() || (item->action && !item->action->isVisible()))
                continue;
            // A line laid out with no size is drawn nowhere.
            EXPECT_TRUE(shown->geometry().isEmpty() || c.toolBar()->rect().contains(shown->geometry()))
                << when << " " << item->caption.toStdString();
            (item->isSeparator() ? lines : buttons) << shown;
        }
        // The bar must fit inside the container at every width, so the container grows with the
        // rows.
        EXPECT_TRUE(c.rect().contains(c.toolBar()->geometry())) << when;
        QSet<int> rows;
        int left = c.toolBar()->width();
        for (QWidget* button : buttons) {
            rows << button->y();
            left = qMin(left, button->x());
        }
        // A separator is allowed in the first row or to the right of the leftmost button, never at
        // the start of a later row.
        const int firstRow = rows.isEmpty() ? 0 : *std::min_element(rows.begin(), rows.end());
        for (QWidget* line : lines)
            EXPECT_TRUE(line->geometry().isEmpty() || line->x() > left || line->y() == firstRow)
                << when << ": a line starts a further row";
        // Rows are counted by distinct button y values.
        return int(rows.size());
    };
    // Every width from a button's to a row's: each place a row can break.
    for (int width = 40; width <= 360; width += 2) {
        c.resize(width, 300);
        settle();
        check(QStringLiteral("at %1 px").arg(width).toUtf8().constData());
    }
    c.resize(120, 300);
    settle();
    const int narrowRows = check("narrow");
    // At 120 px the twelve buttons need at least three rows.
    EXPECT_GE(narrowRows, 3);
    const int narrowHeight = c.toolBar()->height();

    // Commands hidden by their visualizer leave no gaps: fewer rows.
    for (int i = 0; i < 6; ++i)
        items[i]->action->setVisible(false);
    settle();
    EXPECT_LT(check("fewer"), narrowRows);
    EXPECT_LT(c.toolBar()->height(), narrowHeight);
    for (int i = 0; i < 6; ++i)
        items[i]->action->setVisible(true);

    // Wide enough: one row, as high as a button and the bar's margins.
    c.resize(600, 300);
    settle();
    EXPECT_EQ(check("wide"), 1);
    // One row stays under two button heights, margins included.
    EXPECT_LT(c.toolBar()->height(), 2 * items[0]->toolButton->height());

    c.clearButtons();
    // Clearing also deletes the tool buttons it created.
    EXPECT_TRUE(c.toolBar()->findChildren<QToolButton*>().isEmpty());
}

TEST(Container, OneKeyOneActionAndFailingCommandsAreReported)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    vesk::test::UiLogCapture log;
    TQnContainer c;
    TQnBillItem* find = c.addButton(QStringLiteral(" Ctrl+F | Найти | | |"), [](QObject*) {
        throw EQnError(QStringLiteral("Поиск не удался"));
    });
    TQnBillItem* font = c.addButton(QStringLiteral(" Ctrl+F | Шрифт | | |"), [](QObject*) {});
    c.prepare();
    EXPECT_EQ(find->action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // The second line asking for Ctrl+F gets no shortcut, and its menu text shows none.
    EXPECT_TRUE(font->action->shortcut().isEmpty());
    EXPECT_EQ(font->menuItem->text(), QStringLiteral("Шрифт"));
    // Lines that give one key twice without meaning to are told of.
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("Клавиша Ctrl+F команды 'Шрифт' уже занята другой командой")});

    // The thrown error is caught in the slot and shown through the UI service as an error message.
    find->action->trigger();  // must not throw out of the slot
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Поиск не удался"));
}

TEST(Container, DropDownButtonCyclesThroughChoices)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    Recorder rec;
    TQnContainer c;
    // "a;-;b" gives three choices, "-" being a separator, and 0 checks the first.
    TQnBillItem* mode = c.addDropButton(QStringLiteral(" | Режим | | |"), QStringLiteral("a;-;b"),
                                        rec.proc(QStringLiteral("mode")), 0);
    TQnBillItem* quiet = c.addDropButton(QStringLiteral(" | Тихий | | NOSELECT |"), QStringLiteral("x;y"),
                                         rec.proc(QStringLiteral("quiet")), 0);
    TQnBillItem* empty = c.addDropButton(QStringLiteral(" | Пустой | | |"), QStringLiteral("-;-"),
                                         rec.proc(QStringLiteral("empty")), -1);
    c.prepare();
    ASSERT_TRUE(mode->toolButton && mode->dropMenu);
    EXPECT_TRUE(mode->dropDown);
    EXPECT_EQ(mode->dropMenu->actions().size(), 3);
    EXPECT_TRUE(mode->dropMenu->actions()[0]->isChecked());
    // The menu item carries the same choices, none checked.
    ASSERT_NE(mode->menuItem->menu(), nullptr);
    EXPECT_EQ(mode->menuItem->menu()->actions().size(), 3);
    EXPECT_FALSE(mode->menuItem->menu()->actions()[0]->isChecked());

    // Each click checks the next non-separator choice and runs the handler with that choice as
    // sender, wrapping past the end.
    mode->toolButton->click();  // a checked: "-" skipped, b runs
    mode->toolButton->click();  // b checked: wraps to a
    quiet->toolButton->click(); // NOSELECT: the button itself runs nothing
    empty->toolButton->click(); // nothing but "-": one round, nothing runs
    EXPECT_EQ(rec.calls, (QStringList{QStringLiteral("mode:b"), QStringLiteral("mode:a")}));

    c.buttonDropClick(quiet->action);  // not a drop-down button
    // Asking a non-drop-down action to cycle reports an error message.
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Ошибка вызова"));
}

TEST(ButtonList, ContainsSelectionAndIniRoundTrip)
{
    TQnButtonList list;
    list.add(QStringLiteral(" F3 | Продолжить поиск | GRID_FIND_AGAIN | |"));
    list.add(QStringLiteral(" Ctrl+F | Найти | GRID_FIND | |"));
    list.add(QStringLiteral("  | -   | NONE   |           |"));
    // Matching ignores spaces around the fields but not the case of the caption.
    EXPECT_TRUE(list.contains(QStringLiteral("F3 | Продолжить поиск | GRID_FIND_AGAIN | |   ")));
    EXPECT_FALSE(list.contains(QStringLiteral(" F3 | продолжить поиск | GRID_FIND_AGAIN | |")));
    EXPECT_THROW(list.getLine(3), EListError);

    QStringList captions;
    list.getCaptions(&captions);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Продолжить поиск"), QStringLiteral("Найти"), QStringLiteral("-")}));

    TQnButtonList chosen;
    const QStringList wanted{QStringLiteral("НАЙТИ"), QStringLiteral("продолжить поиск")};
    // Captions are matched ignoring case, and the result keeps the source list's order, not the
    // wanted order.
    chosen.assignSelected(&list, &wanted);
    EXPECT_EQ(chosen.lines(), list.lines().mid(0, 2));  // in source order

    TQnIniFile ini(QString{});
    ini.WriteString(QStringLiteral("BUTTONS"), QStringLiteral("STALE"), QStringLiteral("x"));
    // Saving clears the section first, so a key that was not written ("STALE") is gone.
    list.saveToIni(&ini, QStringLiteral("BUTTONS"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("BUTTONS"), QStringLiteral("STALE")));
    TQnButtonList loaded;
    loaded.add(QStringLiteral("old"));
    // Loading replaces the list: the earlier "old" line is dropped.
    loaded.loadFromIni(&ini, QStringLiteral("BUTTONS"));
    EXPECT_EQ(loaded.lines(), list.lines());

    // A line the count declares and the section lacks reads as an empty line.
    ini.EraseSection(QStringLiteral("SHORT"));
    ini.WriteInteger(QStringLiteral("SHORT"), QStringLiteral("BUTTON_COUNT"), 2);
    ini.WriteString(QStringLiteral("SHORT"), QStringLiteral("BUTTON_LINE_0"), QStringLiteral("F2|A|NONE||"));
    loaded.loadFromIni(&ini, QStringLiteral("SHORT"));
    EXPECT_EQ(loaded.lines(), (QStringList{QStringLiteral("F2|A|NONE||"), QString()}));
    // So does one in the middle; the lines after it are read as stored.
    ini.WriteInteger(QStringLiteral("SHORT"), QStringLiteral("BUTTON_COUNT"), 3);
    ini.WriteString(QStringLiteral("SHORT"), QStringLiteral("BUTTON_LINE_2"), QStringLiteral("F3|C|NONE||"));
    loaded.loadFromIni(&ini, QStringLiteral("SHORT"));
    EXPECT_EQ(loaded.lines(), (QStringList{QStringLiteral("F2|A|NONE||"), QString(), QStringLiteral("F3|C|NONE||")}));
    // With no ini the list stays as it was: 3 lines.
    loaded.loadFromIni(nullptr, QStringLiteral("SHORT"));
    EXPECT_EQ(loaded.count(), 3);
}

TEST(Container, PicturesComeFromTheBinByName)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnBitmapsBin bin;
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    bin.add(QStringLiteral("own_add"), red);
    TQnContainer c;
    TQnBillItem* known = c.addButton(QStringLiteral(" | Добавить | OWN_ADD | |"), [](QObject*) {});
    TQnBillItem* missing = c.addButton(QStringLiteral(" | Другое | NO_SUCH | |"), [](QObject*) {});
    c.prepare();
    // No bin is set yet, so nothing gives pictures for these names.
    EXPECT_TRUE(c.imageList().isEmpty());  // no program picture of these names
    c.setBitmapsBin(&bin);
    // "OWN_ADD" finds the bin picture "own_add", so the name lookup ignores case.
    EXPECT_EQ(known->action->icon().pixmap(16, 16).toImage().pixel(8, 8), qRgb(255, 0, 0));
    // A name missing from the bin leaves the action without an icon.
    EXPECT_TRUE(missing->action->icon().isNull());
    EXPECT_FALSE(known->toolButton->icon().isNull());
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // The container follows bin changes, so the icon turns blue without another prepare.
    bin.setBitmap(0, blue);  // a changed bin shows at once
    EXPECT_EQ(known->action->icon().pixmap(16, 16).toImage().pixel(8, 8), qRgb(0, 0, 255));
}
