#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include "visualizers/cube/cube_common.h"

class TCubeEngine;

// Writes the built cube as one HTML page: a title table and one bordered
// table that repeats the pivot view cell by cell, merged header cells joined
// by COLSPAN and ROWSPAN. The page is UTF-8 and says so; texts are escaped;
// the file is replaced whole or left as it was.
class TCubeExport : public QObject
{
    Q_OBJECT
public:
    explicit TCubeExport(QObject* owner = nullptr);

    QString FileName;
    QString Title;
    // Attributes of the meta element.
    QString Meta;
    TCubeGridCasesShowMethod CaseShowAs = csmValues;
    // Backgrounds as 0xRRGGBB.
    quint32 ColorHeader = 0xC0C0C0;
    quint32 ColorResult = 0xFFFFE1;
    quint32 ColorCell = 0xFFFFFF;
    std::function<void(TCubeExport*)> BeforeExport, AfterExport, OnExportRow;

    TCubeEngine* cubeEngine() const;
    void setCubeEngine(TCubeEngine* engine);

    // Writes the file; false without an engine (no events) or when the file
    // cannot be written (AfterExport still fires).
    bool Execute();
    // The page as text (what Execute writes).
    QString html();
    // The value of data cell (col, row), as the pivot view computes it.
    virtual double CellValue(qint64 col, qint64 row, TCubeGridCasesShowMethod showAs);

    static QString defaultMeta();

private:
    QPointer<TCubeEngine> m_engine;
};

// "&", "<", ">" and '"' as character entities.
QString CubeHtmlEscape(const QString& text);
