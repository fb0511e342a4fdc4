#pragma once
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;
class QPlainTextEdit;
class QTreeWidget;
class TQnComboEdit;
class TQnRTFExport;

// What the settings dialog of the RTF builder shows: numbers as the texts of
// their edits, the orientation as the combo's index (0 book, 1 album, 2 other).
struct TRtfExportCfgValues
{
    QString top, left, right, bottom, width, height;
    int orientation = 0;
    QString title, footer, output, global;
    QString maxWidth;
    bool autoSize = true;
};

TRtfExportCfgValues rtfExportCfgValues(TQnRTFExport& builder);
// Stores the values into the builder: numbers that do not convert keep the
// old value (the maximum column width becomes 0), sizes before the
// orientation so that book and album pages take their own sizes.
void applyRtfExportCfgValues(TQnRTFExport& builder, const TRtfExportCfgValues& values);

// "Параметры RTF-экспорта": page, title, footer and output files, column options,
// and the help on the date functions and fields of the title and footer files.
class TFormRTFExportCfg : public QDialog
{
    Q_OBJECT
public:
    explicit TFormRTFExportCfg(TQnRTFExport& builder, QWidget* parent = nullptr);

    void accept() override;

    QComboBox* orientationBox() const { return m_orientation; }
    QLineEdit* widthEdit() const { return m_width; }
    QTreeWidget* functionTree() const { return m_functions; }
    QPlainTextEdit* functionHelp() const { return m_help; }
    QPlainTextEdit* fieldList() const { return m_fields; }

private:
    TRtfExportCfgValues controls() const;
    void fillControls();
    void orientationChosen();

    TQnRTFExport& m_builder;
    QLineEdit* m_top;
    QLineEdit* m_left;
    QLineEdit* m_right;
    QLineEdit* m_bottom;
    QLineEdit* m_width;
    QLineEdit* m_height;
    QComboBox* m_orientation;
    TQnComboEdit* m_title;
    TQnComboEdit* m_footer;
    TQnComboEdit* m_output;
    QLineEdit* m_global;
    QLineEdit* m_maxWidth;
    QCheckBox* m_autoSize;
    QTreeWidget* m_functions;
    QPlainTextEdit* m_help;
    QPlainTextEdit* m_fields;
};
