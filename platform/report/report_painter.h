#pragma once
#include "platform/report/report.h"

class QPainter;

// Paints a prepared page; scale is device pixels per tenth of a millimetre.
// Text items that contain the highlight text (ignoring case) get a yellow
// background. The preview, printing and PDF output all paint through here.
void paintReportPage(QPainter& painter, const TPreparedPage& page, double scale,
                     const QString& highlight = QString());

// The font of a text item at a scale, sized for the painter's device.
QFont reportFont(const TReportFont& font, double scale, const QPaintDevice* device);
