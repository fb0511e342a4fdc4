// What the pivot view paints: each data cell's text in its colour, the
// totals' and the current cell's backgrounds and the grid lines, pixel for
// pixel as plain painting would make them; the scroll bars as the style
// paints them, whatever their value, size or palette.
#include "platform/dataset/mem_table.h"
#include "visualizers/cached_scroll_bar.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_source.h"
#include "visualizers/cube_pivot_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using enum TFieldType;

// Renders w and its children into a new image cleared to transparent, so two widgets of the same
// size can be compared pixel for pixel.
QImage rendered(QWidget* w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image);
    return image;
}

} // namespace

// A TCachedScrollBar and a plain QScrollBar get the same orientation, size, range, page step,
// palette and enabled state at each step. They must render identically at every value checked.
TEST(CubeGridPaint, ScrollBarsPaintAsTheStyleDoes)
{
    for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        SCOPED_TRACE(o == Qt::Horizontal ? "horizontal" : "vertical");
        QWidget window;
        // Both bars share one parent, so they inherit the same style, palette and font.
        TCachedScrollBar kept(o, &window);
        QScrollBar plain(o, &window);
        // Sets the same length on both bars, 16 pixels across.
        auto place = [&](int length) {
            const QSize size = o == Qt::Horizontal ? QSize(length, 16) : QSize(16, length);
            kept.resize(size);
            plain.resize(size);
        };
        place(300);
        for (QScrollBar* b : {static_cast<QScrollBar*>(&kept), &plain}) {
            b->setRange(0, 1000);
            b->setPageStep(100);
        }
        auto same = [&](const char* step) {
            SCOPED_TRACE(step);
            // Both ends of the range, the values next to them, and the middle.
            for (int value : {0, 1, 500, 999, 1000}) {
                kept.setValue(value);
                plain.setValue(value);
                EXPECT_EQ(rendered(&kept), rendered(&plain)) << "value " << value;
            }
        };
        same("first");
        // Every value has been drawn once already, so this pass compares repeat draws too.
        same("again, from what was kept");
        // The track shrinks from 300 to 120 pixels, which changes where the slider lands.
        place(120);
        same("shorter");
        for (QScrollBar* b : {static_cast<QScrollBar*>(&kept), &plain})
            b->setPageStep(400);   // a longer slider
        same("longer slider");
        QPalette pal = plain.palette();
        pal.setColor(QPalette::Button, QColor(0x30, 0x90, 0x60));
        pal.setColor(QPalette::Window, QColor(0x90, 0x30, 0x60));
        kept.setPalette(pal);
        plain.setPalette(pal);
        same("other colours");
        kept.setEnabled(false);
        plain.setEnabled(false);
        same("disabled");
        // An empty range leaves the slider nothing to move over.
        kept.setRange(0, 0);
        plain.setRange(0, 0);
        EXPECT_EQ(rendered(&kept), rendered(&plain)) << "nothing to scroll";
    }
}

// Builds a pivot of two regions by three products with one current cell. It checks each cell's
// background and grid lines, and its text against the same text drawn by QPainter on the same
// ground.
TEST(CubeGridPaint, CellsShowTheirTextsColoursAndLines)
{
    TMemTable table;
    table.fieldDefs().add("Region", ftString, 10);
    table.fieldDefs().add("Product", ftString, 10);
    table.fieldDefs().add("Amount", ftFloat);
    table.createDataSet();
    // A seven-digit amount with a fraction, a negative value and a small fraction exercise width,
    // colour and number formatting.
    const struct { const char* r; const char* p; double a; } rows[] = {
        {"Север", "Хлеб", 1234567.5}, {"Север", "Молоко", -4.25}, {"Юг", "Хлеб", 6}, {"Юг", "Сыр", 0.5}};
    for (const auto& r : rows)
        table.appendRecord({QString::fromUtf8(r.r), QString::fromUtf8(r.p), r.a});
    table.first();
    TCubeSource source;
    source.setDataSet(&table);
    source.fields().add(QStringLiteral("Region"));
    source.fields().add(QStringLiteral("Product"));
    source.fields().add(QStringLiteral("Amount"), cftCase, QStringLiteral("Сумма"));
    source.setActive(true);
    TCubeEngine engine;
    engine.setCubeSource(&source);
    engine.rows().add(QStringLiteral("Region"));
    engine.cols().add(QStringLiteral("Product"));
    engine.cases().add(QStringLiteral("Amount"));
    engine.build();
    TCubeGrid grid;
    grid.resize(700, 300);
    grid.setCubeEngine(&engine);
    grid.show();
    QApplication::processEvents();
    QTableView* view = grid.dataView();
    // Row 1, column 2 becomes the current cell and must paint in the highlight colours.
    view->setCurrentIndex(view->model()->index(1, 2));
    QApplication::processEvents();

    const QImage shown = rendered(view->viewport());
    const QPalette& pal = view->viewport()->palette();
    const QColor infoBk(0xFF, 0xFF, 0xE1);
    int texts = 0, reds = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        for (int col = 0; col < view->model()->columnCount(); ++col) {
            SCOPED_TRACE(QStringLiteral("cell %1,%2").arg(row).arg(col).toStdString());
            const QRect r = view->visualRect(view->model()->index(row, col));
            ASSERT_TRUE(QRect(QPoint(0, 0), shown.size()).contains(r));
            // The totals are the last row and the last column.
            const bool total = row == view->model()->rowCount() - 1 || col == view->model()->columnCount() - 1;
            const bool current = row == 1 && col == 2;
            // The current cell's highlight wins over the totals' background.
            const QColor back = current ? pal.color(QPalette::Highlight) : total ? infoBk : pal.color(QPalette::Base);
            // One pixel in from the corner, just inside the grid lines.
            EXPECT_EQ(shown.pixelColor(r.left() + 1, r.top() + 1), back);
            EXPECT_EQ(shown.pixelColor(r.right(), r.center().y()), QColor(Qt::black));
            EXPECT_EQ(shown.pixelColor(r.center().x(), r.bottom()), QColor(Qt::black));
            // Left and top lines are checked only on the first column and row; elsewhere those
            // pixels belong to the neighbour's right and bottom lines.
            if (col == 0) {
                EXPECT_EQ(shown.pixelColor(r.left(), r.center().y()), QColor(Qt::black));
            }
            if (row == 0) {
                EXPECT_EQ(shown.pixelColor(r.center().x(), r.top()), QColor(Qt::black));
            }

            // The text as drawText puts it, right aligned, on the same ground.
            const QString text = view->model()->index(row, col).data().toString();
            if (text.isEmpty())
                continue;
            // Three rows (two regions and the total) by four columns (three products and the
            // total) give 12 cells. Север has no Сыр and Юг no Молоко, which leaves the 10 texts
            // counted at the end.
            ++texts;
            const bool negative = text.startsWith(QLatin1Char('-'));
            reds += negative;
            const QRect inner = r.adjusted(1, 1, -1, -1);
            const int width = QFontMetrics(view->viewport()->font()).horizontalAdvance(text);
            ASSERT_LE(width + 8, r.width()) << qPrintable(text);   // the column fits its values
            // Right aligned with a 2-pixel margin, but never left of the inner left edge plus 2.
            // With inner.right() at 99 and a 40-pixel text, x is 57.
            const int x = qMax(inner.left() + 2, inner.right() - width - 2);
            const QRect box(x, inner.top() + 2, inner.right() - x, inner.height() - 2);
            // Copies the shown cell interior and repaints the copy from scratch with the expected
            // background and text, so any stray pixel makes the images differ.
            QImage expected = shown.copy(inner);
            {
                QPainter p(&expected);
                p.setFont(view->viewport()->font());
                p.fillRect(expected.rect(), back);
                // The current cell's text uses the highlighted-text colour even when negative.
                // Otherwise negatives are red and everything else black.
                p.setPen(current ? pal.color(QPalette::HighlightedText) : negative ? QColor(Qt::red) : QColor(Qt::black));
                p.drawText(box.translated(-inner.topLeft()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
            }
            EXPECT_EQ(shown.copy(inner), expected) << qPrintable(text);
        }
    EXPECT_EQ(texts, 10);   // two products were not sold in one region
    // -4.25 is shown, so at least one text is red.
    EXPECT_GE(reds, 1);
    // Detaches the grid from the engine while both locals still exist.
    grid.setCubeEngine(nullptr);
}
