#pragma once
#include "platform/export/export_format.h"

// Tab-separated text: the title's line when there is a title, captions, then one line a row (CR LF); tabs and line
// breaks inside values become blanks so every row stays one line.
class TTextExport : public TStreamExportFormat
{
public:
    QString id() const override { return QStringLiteral("txt"); }
    QString caption() const override { return QStringLiteral("Текст с разделителями (*.txt)"); }
    QString extension() const override { return QStringLiteral("txt"); }

protected:
    void begin(Context& ctx) const override;
    void row(Context& ctx, int row) const override;
};

// Fixed-width text (the title's line first, when there is a title): every column as wide as its widest text (caption
// included), values padded with blanks, numbers aligned right.
class TFixedWidthExport : public TStreamExportFormat
{
public:
    QString id() const override { return QStringLiteral("prn"); }
    QString caption() const override { return QStringLiteral("Текст с фиксированной шириной (*.prn)"); }
    QString extension() const override { return QStringLiteral("prn"); }

protected:
    void begin(Context& ctx) const override;
    void row(Context& ctx, int row) const override;
};

// One line of text for a value: tabs and line breaks become blanks.
QString singleLineText(const QString& text);
