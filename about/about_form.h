#pragma once
#include <QDialog>
#include <QImage>

class QLabel;
class QPlainTextEdit;
class TQnComPanel;

// A picture drawn centred in its panel: at its own size, stretched to the
// panel, or stretched keeping its proportions.
class TAboutPicture : public QWidget
{
public:
    explicit TAboutPicture(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    void setProportional(bool on);
    void setStretch(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    bool m_proportional = false;
    bool m_stretch = true;
};

// The about box: program title, a picture, the about text and an OK button.
class TAboutForm : public QDialog
{
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    void setProgramTitle(const QString& title);
    void setProductText(const QString& text);
    TAboutPicture* picture() const { return m_picture; }

    // Loads a picture file into the box: a name containing ".jpg" is read as
    // JPEG, any other as a bitmap. A missing file keeps the built-in picture;
    // a file that cannot be read raises EQnError.
    void loadPicture(const QString& fileName);

    // Title and text from a configuration file and the "remote.ini" it names.
    void fillFromConfig(const QString& configFile);

    // The picture shown until a file replaces it.
    static QImage builtInPicture();

private:
    QLabel* m_title = nullptr;
    TAboutPicture* m_picture = nullptr;
    QPlainTextEdit* m_text = nullptr;
    TQnComPanel* m_buttons = nullptr;
};
