/*
 * Draws a prepared page onto any QPainter, the routine the PDF output shares with the preview.
 * Item rectangles in tenths of a millimetre are multiplied by scale into device units, and each
 * item is drawn by kind: lines as one stroke, pictures stretched into their box, texts with
 * optional highlight, frame, padding and clipping. reportFont converts a report font's point size
 * so text keeps its size whatever the device's resolution.
 */
#include "platform/report/report_painter.h"

#include <QPaintDevice>
#include <QPainter>

namespace {
// One point is 254/72, about 3.53 tenths of a millimetre.
constexpr double kTenthsPerPoint = 254.0 / 72.0;
}

QFont reportFont(const TReportFont& font, double scale, const QPaintDevice* device)
{
    QFont f(font.family);
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    // Points to tenths, to device pixels through scale, then back to points at the device's dpi:
    // at 300 dpi with scale 300/254 a 10-point font stays 10 points; never below 0.5, dpi 96 when
    // unknown.
    f.setPointSizeF(qMax(0.5, font.size * kTenthsPerPoint * scale * 72.0 / dpi));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    return f;
}

void paintReportPage(QPainter& painter, const TPreparedPage& page, double scale, const QString& highlight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto toDevice = [scale](const QRectF& r) {
        return QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
    };
    // A QFont is rebuilt only when a text's font spec differs from the last one used.
    QFont lastFont;
    TReportFont lastSpec;
    bool haveFont = false;
    for (const TDrawItem& item : page.items) {
        const QRectF r = toDevice(item.rect);
        switch (item.kind) {
        case TReportObjectKind::Line: {
            QPen pen(item.font.color);
            pen.setWidthF(qMax(1.0, item.lineWidth * scale));
            painter.setPen(pen);
            // Top-left to bottom-right, so a box of zero height gives a horizontal line; the pen
            // is at least one device pixel wide.
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case TReportObjectKind::Picture:
            if (!item.image.isNull())
                painter.drawImage(r, item.image);
            if (item.frame) {
                painter.setPen(QPen(Qt::black, qMax(1.0, scale)));
                painter.drawRect(r);
            }
            break;
        case TReportObjectKind::Text: {
            if (!highlight.isEmpty() && item.text.contains(highlight, Qt::CaseInsensitive))
                painter.fillRect(r, QColor(255, 255, 0));
            if (item.frame) {
                painter.setPen(QPen(Qt::black, qMax(1.0, scale)));
                painter.drawRect(r);
            }
            if (item.text.isEmpty())
                break;
            if (!haveFont || !(lastSpec == item.font)) {
                lastFont = reportFont(item.font, scale, painter.device());
                lastSpec = item.font;
                haveFont = true;
            }
            painter.setFont(lastFont);
            painter.setPen(item.font.color);
            // One millimetre of padding on each side, matching the HTML padding; clipping uses the
            // full box, and save/restore keeps that clip from reaching later items.
            const double pad = 10 * scale;
            const QRectF inner = r.adjusted(pad, 0, -pad, 0);
            int flags = int(item.alignment);
            flags |= item.wordWrap ? int(Qt::TextWordWrap) : int(Qt::TextSingleLine);
            painter.save();
            painter.setClipRect(r);
            painter.drawText(inner, flags, item.text);
            painter.restore();
            break;
        }
        }
    }
    painter.restore();
}
