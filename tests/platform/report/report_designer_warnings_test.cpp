// The report designer opens, and shows each object's properties, without a
// warning from Qt on the program's error output.
#include "platform/dataset/mem_table.h"
#include "platform/report/report.h"
#include "platform/report/ui/report_designer.h"
#include "platform/ui/scripted_ui_service.h"

#include <QApplication>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A Qt message handler is a plain function with no context, so it reaches the list through this
// pointer. Outside the test the pointer is null and messages are dropped.
QStringList* g_warnings = nullptr;

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Debug and info messages do not count, nor does any message that starts with "This plugin
    // does not support".
    if (g_warnings && type != QtDebugMsg && type != QtInfoMsg
        && !text.startsWith(QLatin1String("This plugin does not support")))
        *g_warnings << text;
}

TEST(ReportDesignerWarnings, OpeningAndWalkingTheTreePrintsNoQtWarning)
{
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TMemTable books;
    books.fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    books.fieldDefs().add(QStringLiteral("TITLE"), TFieldType::ftString, 40);
    books.createDataSet();
    books.appendRecord({1, QStringLiteral("Преступление и наказание")});
    TReport report;
    report.dictionary().addDataSet(QStringLiteral("Main.Books"), &books, QStringLiteral("Книги"));

    QStringList warnings;
    g_warnings = &warnings;
    // The previous handler is kept so it can be put back once the designer is gone.
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    {
        // The designer lives inside this block, so messages raised while it is destroyed are also
        // caught.
        TReportDesigner designer(report);
        designer.show();
        QApplication::processEvents();
        ASSERT_TRUE(designer.makeAutomaticTable(QStringLiteral("Main.Books")));
        QApplication::processEvents();
        // Every node of the tree in turn: its properties replace the last ones.
        QTreeWidgetItemIterator it(designer.tree());
        for (; *it; ++it) {
            // Selecting each node in turn makes the designer rebuild its property view for that
            // node.
            designer.tree()->setCurrentItem(*it);
            QApplication::processEvents();
        }
        designer.closeQuery = false;
    }
    qInstallMessageHandler(previous);
    g_warnings = nullptr;
    // On failure, every caught message is printed, one per line.
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join('\n'));
}

} // namespace
