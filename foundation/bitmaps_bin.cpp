/*
 * Keeps a list of named pictures, each fitted to kWidth x kHeight as RGB32 with a colour treated
 * as transparent, and loads and saves them as one binary file. The file holds a little-endian
 * int32 record count, then for each record an int32 name length, the name in code page 1251, an
 * int32 BMP size and the BMP bytes. BinReader checks every length against the bytes left and
 * raises with the position of the read that failed. m_names and m_entries stay parallel by index,
 * and each change emits changed().
 */
#include "foundation/bitmaps_bin.h"
#include "platform/core/error.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui_service.h"
#include "platform/core/whole_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>

namespace {

// Fitted pictures are drawn on this background, and pictures added in code use it as their
// transparent colour.
const QRgb kSilver = qRgb(192, 192, 192);

// Reads "bitmap.bin" with every length checked against the bytes left.
class BinReader
{
public:
    // Only a reference to the data is held, so the byte array must outlive the reader, as the
    // local one in loadFromFile does.
    BinReader(const QByteArray& data, const QString& fileName) : m_data(data), m_fileName(fileName) {}

    qint32 readInt32(const char* what)
    {
        need(4, what);
        const qint32 value = qFromLittleEndian<qint32>(m_data.constData() + m_pos);
        m_pos += 4;
        return value;
    }

    QByteArray readBytes(qint32 length, const char* what)
    {
        // A negative length is rejected here because need would let it through, since -5 > left()
        // is false.
        if (length < 0)
            fail(what);
        need(length, what);
        const QByteArray bytes = m_data.mid(m_pos, length);
        m_pos += length;
        return bytes;
    }

    qsizetype left() const { return m_data.size() - m_pos; }

    // m_pos is not advanced by a failed read, so the message gives the offset where that read
    // began.
    [[noreturn]] void fail(const char* what) const
    {
        throw EQnError(QStringLiteral("Ошибка чтения потока: файл картинок '%1' повреждён (%2, позиция %3)")
                           .arg(QDir::toNativeSeparators(m_fileName), QString::fromUtf8(what))
                           .arg(m_pos));
    }

private:
    void need(qint64 n, const char* what) const
    {
        if (n > left())
            fail(what);
    }

    const QByteArray& m_data;
    QString m_fileName;
    qsizetype m_pos = 0;
};

} // namespace

TQnBitmapsBin::TQnBitmapsBin(QObject* owner) : QObject(owner) {}

TQnBitmapsBin::~TQnBitmapsBin() = default;

void TQnBitmapsBin::checkIndex(int index) const
{
    if (index >= 0 && index < count())
        return;
    // An empty list gets its own message, because there is no valid range to report.
    if (count() == 0)
        throw EListError(QStringLiteral("TQnBitmapsBin: неверный индекс. Элементы отсутствуют"));
    throw EListError(QStringLiteral("TQnBitmapsBin: неверный индекс. Допустимые пределы: [0, %1]")
                         .arg(count() - 1));
}

TQnBitmapsBin::Entry TQnBitmapsBin::makeEntry(const QImage& fitted, const QColor& transparent) const
{
    Entry entry;
    entry.image = fitted.convertToFormat(QImage::Format_RGB32);
    entry.transparent = transparent;
    return entry;
}

bool TQnBitmapsBin::fitPicture(QImage& target, const QImage& source, bool ask)
{
    if (source.isNull())
        return false;
    // The question is asked only when asking is enabled and the size differs. A "no" returns false
    // and leaves target untouched.
    if (ask && source.size() != QSize(kWidth, kHeight)) {
        const QString question = QStringLiteral("Размеры картинки [%1 x %2] нестандартные, масштабировать до [%3 x %4]?")
                                     .arg(source.width())
                                     .arg(source.height())
                                     .arg(kWidth)
                                     .arg(kHeight);
        if (uiService().messageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
            return false;
    }
    // Drawn on silver first, so see-through parts of the source end transparent.
    QImage temp(source.size(), QImage::Format_RGB32);
    temp.fill(kSilver);
    {
        QPainter p(&temp);
        p.drawImage(0, 0, source);
    }
    // The scaling ignores the aspect ratio and uses fast sampling; a picture that already has the
    // standard size is used unscaled.
    target = temp.size() == QSize(kWidth, kHeight)
        ? temp
        : temp.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return true;
}

void TQnBitmapsBin::loadFromFile(const QString& fileName)
{
    // A missing file returns without firing any callback and without touching the current
    // contents.
    if (!QFileInfo::exists(fileName))
        return;
    if (m_onBeginLoad)
        m_onBeginLoad();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQnError(QStringLiteral("Не удалось открыть файл '%1': %2")
                           .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    const QByteArray data = file.readAll();
    file.close();

    // Read into a bin of our own: a bad file changes nothing here.
    QStringList names;
    std::vector<Entry> entries;
    if (!data.isEmpty()) {
        BinReader reader(data, fileName);
        const qint32 total = reader.readInt32("число записей");
        // Each record needs at least its two int32 lengths, 8 bytes. With 20 bytes left, at most 2
        // records fit, so a larger count is rejected before the loop.
        if (total < 0 || total > reader.left() / 8)
            reader.fail("число записей");
        for (qint32 i = 1; i <= total; ++i) {
            // Progress is reported from 1 to total, including records that are later skipped.
            if (m_onLoading)
                m_onLoading(total, i);
            const qint32 nameLength = reader.readInt32("длина имени");
            const QByteArray name = reader.readBytes(nameLength, "имя");
            const qint32 size = reader.readInt32("размер картинки");
            const QByteArray bmp = reader.readBytes(size, "картинка");
            // A record with an empty picture is read past and dropped together with its name, so
            // fewer entries than total may be kept.
            if (size == 0)
                continue;
            const QImage picture = QImage::fromData(bmp, "BMP");
            if (picture.isNull())
                reader.fail("картинка не в формате BMP");
            QImage fitted;
            // With asking off and a non-null picture, fitPicture always succeeds.
            fitPicture(fitted, picture, false);
            // The top-left pixel of the fitted picture becomes the transparent colour.
            Entry entry = makeEntry(fitted, QColor(fitted.pixel(0, 0)));
            // Only pictures that already had the standard size keep their file bytes, so saving
            // writes them back unchanged instead of re-encoding them.
            if (picture.size() == QSize(kWidth, kHeight))
                entry.original = bmp;  // written back as it came
            names << fromCp1251(name);
            entries.push_back(std::move(entry));
        }
    }
    // The lists are replaced only after the whole file has parsed, so a failure leaves the
    // previous contents.
    m_names = std::move(names);
    m_entries = std::move(entries);
    m_fileName = fileName;
    emit changed();
}

QByteArray TQnBitmapsBin::bmpBytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Pictures are saved as 24-bit BMP after conversion to RGB888.
    picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}

void TQnBitmapsBin::saveToFile(const QString& fileName)
{
    // An empty bin writes nothing, so an existing file keeps its contents.
    if (m_entries.empty())
        return;
    if (m_onBeginSave)
        m_onBeginSave();
    QByteArray out;
    auto writeInt32 = [&out](qint32 value) {
        char raw[4];
        qToLittleEndian<qint32>(value, raw);
        out.append(raw, 4);
    };
    const int total = count();
    writeInt32(total);
    for (int i = 0; i < total; ++i) {
        if (m_onSaving)
            m_onSaving(total, i + 1);
        QString name = m_names[i];
        // The name is cut at the first NUL character, so only the text before it is written.
        const int nul = name.indexOf(QChar(0));
        if (nul >= 0)
            name.truncate(nul);
        const QByteArray nameBytes = toCp1251(name);
        writeInt32(qint32(nameBytes.size()));
        out.append(nameBytes);
        const Entry& entry = m_entries[size_t(i)];
        const QByteArray bmp = entry.original.isEmpty() ? bmpBytes(entry.image) : entry.original;
        writeInt32(qint32(bmp.size()));
        out.append(bmp);
    }
    QString error;
    if (!WriteWholeFile(fileName, out, &error))
        throw EQnError(QStringLiteral("Не удалось записать файл '%1': %2")
                           .arg(QDir::toNativeSeparators(fileName), error));
}

int TQnBitmapsBin::add(const QString& name, const QImage& picture)
{
    // Returns -1 when the picture is null or the user declines scaling, and nothing is added.
    if (picture.isNull())
        return -1;
    QImage fitted;
    if (!fitPicture(fitted, picture, true))
        return -1;
    m_entries.push_back(makeEntry(fitted, QColor(kSilver)));
    m_names << name;
    emit changed();
    return count() - 1;
}

QString TQnBitmapsBin::getName(int index) const
{
    checkIndex(index);
    return m_names[index];
}

QImage TQnBitmapsBin::getBitmap(int index) const
{
    checkIndex(index);
    // copy() returns a deep copy, so the caller's edits do not reach the stored image.
    return m_entries[size_t(index)].image.copy();
}

QImage TQnBitmapsBin::maskedBitmap(int index) const
{
    // An index out of range returns a null image instead of raising, which icon turns into an
    // empty icon.
    if (index < 0 || index >= count())
        return {};
    const Entry& entry = m_entries[size_t(index)];
    QImage image = entry.image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque on both sides, so the comparison uses only the RGB values. Every
    // matching pixel becomes fully transparent.
    const QRgb key = entry.transparent.rgb() | 0xff000000u;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] | 0xff000000u) == key)
                row[x] = 0;
    }
    return image;
}

QIcon TQnBitmapsBin::icon(int index) const
{
    const QImage image = maskedBitmap(index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

int TQnBitmapsBin::indexOf(const QString& name) const
{
    // The first matching name wins.
    for (int i = 0; i < m_names.size(); ++i)
        if (ansiSameText(m_names[i], name))
            return i;
    return -1;
}

void TQnBitmapsBin::setName(int index, const QString& name)
{
    checkIndex(index);
    m_names[index] = name;
    emit changed();
}

bool TQnBitmapsBin::setBitmap(int index, const QImage& picture)
{
    checkIndex(index);
    QImage fitted;
    if (!fitPicture(fitted, picture, true))
        return false;
    // A replaced picture gets silver as its transparent colour and no saved original, so saving
    // re-encodes it.
    m_entries[size_t(index)] = makeEntry(fitted, QColor(kSilver));
    emit changed();
    return true;
}

void TQnBitmapsBin::deleteItem(int index)
{
    checkIndex(index);
    // The picture and its name are removed at the same index, which keeps the two lists aligned.
    m_entries.erase(m_entries.begin() + index);
    m_names.removeAt(index);
    emit changed();
}

void TQnBitmapsBin::clear()
{
    m_entries.clear();
    m_names.clear();
    emit changed();
}
