#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TDataSet;
class TQnStatusBarProgress;

// What the export dialog asks: the format (an id of exportFormats()), the
// file, the title and whether a row of captions comes first.
struct TExportRequest
{
    QString formatId = QStringLiteral("xlsx");
    QString fileName;
    QString title;
    bool captions = true;
    // What is exported (the grid's caption), not asked: an HTML page's title.
    QString name;
};

// Writes the visible fields of every row of the data set. With a status bar,
// progress shows there and its stop button stops the export (false; the file
// is left as it was). Raises EExportError when the file cannot be written.
bool RunGridExport(TDataSet* dataSet, const TExportRequest& request, TQnStatusBarProgress* statusBar);

// The export dialog over the program's export formats.
class TExportDialog : public QDialog
{
    Q_OBJECT
public:
    TExportDialog(const TExportRequest& initial, const QString& folder, QWidget* parent = nullptr);
    TExportRequest request() const;

private:
    void browse();
    void formatChanged();

    QComboBox* m_format;
    QLineEdit* m_file;
    QLineEdit* m_title;
    QCheckBox* m_captions;
    QString m_folder;
};
