/*
 * Builds the about dialog and the picture widget it shows. TAboutForm lays out a white panel
 * holding a title label, a framed TAboutPicture and a read-only text box, with a button panel
 * below. Callers fill it through setProgramTitle, setProductText, loadPicture and the picture's
 * scaling flags, or all at once through fillFromConfig, which reads two ini files. TAboutPicture
 * keeps one image and two flags and repaints on every change. Until loadPicture succeeds, it shows
 * the image drawn by builtInPicture, and Esc on the OK button or in the text rejects the dialog
 * through an event filter.
 */
#include "about/about_form.h"

#include "foundation/ini_file.h"
#include "foundation/jpeg_io.h"
#include "foundation/ui/com_panel.h"
#include "platform/core/error.h"
#include "platform/text/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

TAboutPicture::TAboutPicture(QWidget* parent) : QWidget(parent) {}

void TAboutPicture::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void TAboutPicture::setProportional(bool on)
{
    m_proportional = on;
    update();
}

void TAboutPicture::setStretch(bool on)
{
    m_stretch = on;
    update();
}

void TAboutPicture::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = m_image.size();
    // Stretch takes precedence over the image's own size. With proportional on, the image fits
    // inside the widget keeping its aspect ratio; without it, the image fills the widget. Without
    // stretch, proportional only shrinks an image larger than the widget, and a smaller one keeps
    // its size. Example: a 900×200 image in the 451×177 picture becomes 451×100 with proportional
    // on, and stays 900×200 with both flags off.
    if (m_stretch)
        size = m_proportional ? size.scaled(this->size(), Qt::KeepAspectRatio) : this->size();
    else if (m_proportional && (size.width() > width() || size.height() > height()))
        size = size.scaled(this->size(), Qt::KeepAspectRatio);
    // The offsets go negative when the image is larger than the widget, so it overflows evenly on
    // both sides and is clipped. For the unscaled 900×200 case the rectangle starts at (-224,
    // -11).
    const QRect target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    painter.drawImage(target, m_image);
}

namespace {

// Esc on the OK button or in the text closes the box like Cancel.
class EscCloser : public QObject
{
public:
    // The dialog is the parent, so the dialog deletes the filter. One instance serves every widget
    // it is installed on.
    EscCloser(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_dialog->reject();
            // Returning true consumes the key, so the watched widget never receives it.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog* m_dialog;
};

// Reads an ini file without creating it: a missing file reads as empty.
void loadIniReadOnly(TQnIniFile& ini, const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    // The file is decoded as Windows-1251 and split on CRLF, LF or lone CR, so all three
    // line-break styles give the same lines.
    const QString text = fromCp1251(file.readAll());
    ini.SetStrings(text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
    // The object is left unmodified after the load, since the file is only read here.
    ini.setModified(false);
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The size is fixed, and the children of the main panel sit at fixed pixel coordinates rather
    // than in a layout. Resizing the box means moving those geometries too.
    setFixedSize(488, 477);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("pnlMain"));
    main->setAutoFillBackground(true);
    QPalette white = main->palette();
    white.setColor(QPalette::Window, Qt::white);
    main->setPalette(white);
    // Stretch factor 1 gives the white panel all the height the button panel does not take.
    layout->addWidget(main, 1);

    m_title = new QLabel(main);
    m_title->setObjectName(QStringLiteral("lblProgramTitle"));
    m_title->setGeometry(16, 10, 453, 47);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(16);
    m_title->setFont(titleFont);

    auto* frame = new QFrame(main);
    frame->setObjectName(QStringLiteral("pnlBitmap"));
    frame->setGeometry(14, 50, 453, 179);
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    frame->setPalette(white);
    m_picture = new TAboutPicture(frame);
    m_picture->setObjectName(QStringLiteral("imgBitmap"));
    m_picture->setGeometry(1, 1, 451, 177);
    // Every form starts with the drawn picture. loadPicture replaces it only when given an
    // existing file.
    m_picture->setImage(builtInPicture());

    m_text = new QPlainTextEdit(main);
    m_text->setObjectName(QStringLiteral("memProductInfo"));
    m_text->setGeometry(16, 244, 453, 179);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_buttons = new TQnComPanel(this);
    m_buttons->setShowBtnCancel(false);
    m_buttons->setShowBtnAll(false);
    // Cancel from the panel rejects the dialog, the same result Esc gives through the filter
    // installed below.
    m_buttons->setOnCancelClick([this] { reject(); });
    layout->addWidget(m_buttons);

    auto* esc = new EscCloser(this);
    m_buttons->btnOk()->installEventFilter(esc);
    m_text->installEventFilter(esc);
}

void TAboutForm::setProgramTitle(const QString& title)
{
    m_title->setText(title);
}

void TAboutForm::setProductText(const QString& text)
{
    // Any mix of CRLF, LF and CR breaks becomes LF before display, so "a\r\nb\rc" shows as three
    // lines.
    m_text->setPlainText(text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))).join(QLatin1Char('\n')));
}

void TAboutForm::loadPicture(const QString& fileName)
{
    // An empty name, or one that is not an existing regular file, leaves the current picture and
    // raises nothing. Otherwise, a file that cannot be opened, or a non-".jpg" file that is not a
    // readable bitmap, raises EQnError, which runAbout shows in a box.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQnError(QStringLiteral("Не удалось открыть файл рисунка %1").arg(QDir::toNativeSeparators(fileName)));
    const QByteArray bytes = file.readAll();
    QImage image;
    // Only a lower-case ".jpg" marks a JPEG; every other name is a bitmap file.
    if (fileName.contains(QStringLiteral(".jpg")))
        image = decodeJpeg(bytes);
    else if (!image.loadFromData(bytes, "BMP"))
        throw EQnError(QStringLiteral("Неверный формат файла рисунка %1").arg(QDir::toNativeSeparators(fileName)));
    m_picture->setImage(image);
}

void TAboutForm::fillFromConfig(const QString& configFile)
{
    // absolutePath has no trailing slash, so one is added; a config at /x/main.ini gives /x/.
    const QString folder = QFileInfo(configFile).absolutePath() + QLatin1Char('/');
    TQnIniFile config{QString()};
    loadIniReadOnly(config, configFile);
    QString remote = config.ReadString(QStringLiteral("AUTHORIZATION_PROGRAMM_CONFIG"),
                                       QStringLiteral("APPLICATION_PATH_REMOTE_CFG"), QString());
    // Only the first marker is replaced, and 10 is the marker's length. With folder /x/ and the
    // value "%APP_PATH%cfg", the file read is /x/cfg/remote.ini. An empty value leaves just
    // "/remote.ini".
    const int at = remote.indexOf(QStringLiteral("%APP_PATH%"));
    if (at >= 0)
        remote.replace(at, 10, folder);
    remote += QStringLiteral("/remote.ini");

    TQnIniFile remoteIni{QString()};
    loadIniReadOnly(remoteIni, remote);
    const QString version =
        remoteIni.ReadString(QStringLiteral("APPLICATION_VERSION"), QStringLiteral("METADATA_VERSION"), QString());
    const QString title = remoteIni.ReadString(QStringLiteral("AUTHORIZATION_PROGRAMM_CONFIG"),
                                               QStringLiteral("AUTHORIZATION_PROGRAMM_TITLE"), QString());
    // The title comes from remote.ini, not from the config file. The three text lines built here
    // replace any product text set before.
    setProgramTitle(title);
    m_text->setPlainText(QStringList{QStringLiteral("VESK Platform 2.37"),
                                     QStringLiteral("Файл настройки: ") + configFile,
                                     QStringLiteral("Версия метаданных: ") + version}
                             .join(QLatin1Char('\n')));
}

QImage TAboutForm::builtInPicture()
{
    // The image is drawn at the framed panel's size, 453×179, so TAboutPicture shows it stretched
    // only slightly into its 451×177 area.
    QImage image(453, 179, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    sky.setColorAt(1, QColor(0xd6, 0xe6, 0xf5));
    painter.fillRect(image.rect(), sky);
    // A small column chart under the name.
    const int bars[] = {40, 70, 55, 95, 80, 120};
    for (int i = 0; i < 6; ++i) {
        const QRect bar(40 + i * 28, image.height() - 20 - bars[i], 20, bars[i]);
        painter.fillRect(bar, QColor(255, 255, 255, 150));
    }
    QFont font = painter.font();
    font.setPixelSize(42);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Both text boxes start at x 200, where the last bar ends, so the words never overlap the
    // chart.
    painter.drawText(QRect(200, 30, 240, 70), Qt::AlignCenter, QStringLiteral("VESK"));
    font.setPixelSize(18);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(200, 95, 240, 40), Qt::AlignCenter, QStringLiteral("Viewer"));
    return image;
}
