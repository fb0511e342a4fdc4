#pragma once
#include <QDialog>
#include <QImage>
#include <QStringList>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class TQnBitmapsBin;
class TQnComPanel;

// What the pictures editor decides, without a window.
namespace BitmapsBinEditing {

// " Всего картинок: N [16 x 16]".
QString statusText(int count);
// A picture file by its extension (jpeg/jpg through libjpeg, bmp, ico);
// "Неизвестный формат файла" for another extension, the unreadable-file
// message for a file that does not load.
QImage loadPictureFile(const QString& fileName);
// The name a picture file gets in the bin: its file name, lower case, no extension.
QString pictureNameOf(const QString& fileName);
// A picture name as a plain file name: no path separators, no "..", no
// leading dot, no control characters; "picture" when nothing is left.
QString safeFileName(const QString& name);
// The question before deleting the selected pictures.
QString deleteQuestion(const QStringList& selectedNames);
// Saves one picture as BMP; ".bmp" is appended when the name lacks it.
// Returns the name written.
QString exportPicture(const TQnBitmapsBin& bin, int index, QString fileName);
// Writes every picture into folder as JPEG of quality 90, named by its name in
// lower case + ".jpg". Returns the files written.
QStringList exportAllPictures(const TQnBitmapsBin& bin, const QString& folder);

} // namespace BitmapsBinEditing

// The editor of a pictures bin ("Редактирование картинок"): a list of the
// pictures with commands to add, rename, replace, delete, save, load, export
// and show them. In pick mode only choosing and exporting are offered.
class TBitmapsBinEdit : public QDialog
{
    Q_OBJECT
public:
    TBitmapsBinEdit(TQnBitmapsBin* bin, QWidget* parent = nullptr);

    void setPickMode(bool pick);
    bool pickMode() const { return m_pickMode; }

    QListWidget* list() const { return m_list; }
    QAction* saveAction() const { return m_save; }
    QString statusLabelText() const;
    void fill();

    // Commands (also on the tool bar and in the popup menu).
    void addPicture();
    void renamePicture();
    void replacePicture();
    void deletePictures();
    void savePictures();
    void saveAs();
    void loadPictures();
    void exportPicture();
    void exportAll();
    void showPicture();
    void setViewMode(int mode);  // 0 icons, 1 list, 2 table

    void done(int result) override;

private:
    bool needSelection();
    void changed();
    void updateStatus();

    TQnBitmapsBin* m_bin;
    QListWidget* m_list;
    QLabel* m_header;
    QLabel* m_status;
    TQnComPanel* m_panel;
    QAction* m_add;
    QAction* m_rename;
    QAction* m_replace;
    QAction* m_delete;
    QAction* m_save;
    QAction* m_saveAs;
    QAction* m_load;
    QAction* m_export;
    QAction* m_exportAll;
    QAction* m_show;
    bool m_pickMode = false;
    bool m_filling = false;
};
