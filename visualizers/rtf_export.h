#pragma once
#include "platform/dataset/dataset.h"
#include "platform/export/rtf_document.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

// An RTF document assembled from RTF lines and pictures, optionally wrapped
// into a title document and followed by a footer document read from RTF
// files; "[Field]" placeholders of those files take the external data set's
// current values and the date functions of functionNames() are filled in.
class TQnRTFExport : public QObject
{
    Q_OBJECT
public:
    explicit TQnRTFExport(QObject* owner = nullptr);

    TRtfDocument& document() { return m_doc; }
    TRTFPage& Page() { return m_doc.page(); }

    const QFont& FontCurrent() const { return m_doc.fontCurrent(); }
    void SetFontCurrent(const QFont& font) { m_doc.setFontCurrent(font); }
    TRTFAlign AlignCurrent() const { return m_doc.alignCurrent(); }
    void SetAlignCurrent(TRTFAlign align) { m_doc.setAlignCurrent(align); }
    QColor BGColorCurrent() const { return m_doc.bgColorCurrent(); }
    void SetBGColorCurrent(const QColor& color) { m_doc.setBgColorCurrent(color); }

    QString TitlePath;
    QString FooterPath;
    QString OutPutFile;
    const QString& GlobalPath() const { return m_globalPath; }
    // An empty value changes nothing; a trailing separator is dropped.
    void SetGlobalPath(const QString& path);

    // Column options of tables.
    int MaxColumnWidth = 0;
    bool AutoSize = true;

    // The data set whose current record fills "[Field]" placeholders; none by default.
    TDataSet* ExternalDataSet() const { return m_dataSet; }
    void SetExternalDataSet(TDataSet* dataSet) { m_dataSet = dataSet; }

    // Back to a fresh builder (font 0 Arial 12, left, white, empty body).
    void Reset();

    void AddLine(const QString& text) { m_doc.addLine(text); }
    static QString AlignCode(TRTFAlign align) { return TRtfDocument::alignCode(align); }
    int FontIndex(const QFont& font) { return m_doc.fontIndex(font.family()); }
    // Refused (EQnError) while a table is being built.
    void AddPicture(const QImage& picture) { m_doc.addPicture(picture); }

    // The whole document; raises EQnError when a title or footer file is
    // missing or unreadable, or a table is still being built.
    void BuildDocument(QStringList& lines) const;
    // ".rtf" replaces any other extension; the file is written whole or not
    // at all; with open it is then shown by its associated program.
    void SaveDocument(const QString& fileName, bool open) const;
    // The output name from OutPutFile (and GlobalPath), optionally asked for;
    // a cancelled question ends silently. Returns whether a file was written.
    bool ExportDocument(bool askName, bool open) const;
    // The settings dialog; true on OK.
    bool EditComponent(QWidget* parent = nullptr);

    // How a written document is opened with its associated program (tests
    // replace it; nullptr puts the usual way back).
    using TDocumentOpener = std::function<void(const QString& fileName)>;
    static void SetDocumentOpener(TDocumentOpener opener);

    void GetFunctionNames(QStringList& list) const;
    QString GetFunctionHelp(const QString& name) const;

    // Fill-ins of a title or footer text.
    QString FillFields(const QString& text) const;
    QString FillFunctions(const QString& text) const;
    static QString FunctionValue(const QString& name, const QString& argument);

private:
    QString withGlobalPath(const QString& path) const;
    QStringList readPart(const QString& path, bool title) const;

    TRtfDocument m_doc;
    QString m_globalPath;
    QPointer<TDataSet> m_dataSet;
    QList<std::pair<QString, QString>> m_functions;
};
