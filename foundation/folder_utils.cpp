#include "foundation/folder_utils.h"
#include "foundation/jpeg_io.h"
#include "platform/core/error.h"
#include "platform/ui/ui_service.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void IncludeBackslash(QString& s)
{
    s = s.trimmed();
    if (!s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
}

QString ChangeFileFolder(const QString& fileName, const QString& folder)
{
    const qsizetype cut = qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return folder + fileName.mid(cut + 1);
}

bool ListFolderEntries(const QString& mask, QStringList* list)
{
    if (!list)
        return false;
    const qsizetype cut = mask.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? QStringLiteral(".") : (cut == 0 ? QStringLiteral("/") : mask.left(cut));
    QString pattern = mask.mid(cut + 1);
    if (pattern.isEmpty() || pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    const QDir dir(folder);
    const QStringList names = dir.entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System
                                                           | QDir::NoDotAndDotDot,
                                            QDir::Name);
    list->append(names);
    return !names.isEmpty();
}

namespace {

void removeTree(const QString& path)
{
    QDir dir(path);
    // A folder we may not write into keeps its entries: open it up first.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ReadOwner | QFile::ExeOwner);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString full = entry.absoluteFilePath();
        if (entry.isSymLink()) {
            // The link goes, whatever it points at stays.
            if (!QFile::remove(full) && !QDir().rmdir(full))
                uiService().showMessage(QStringLiteral("Не могу удалить файл ") + QDir::toNativeSeparators(full));
        } else if (entry.isDir()) {
            removeTree(full);
        } else {
            QFile file(full);
            if (!file.remove()) {
                file.setPermissions(file.permissions() | QFile::WriteOwner);
                if (!file.remove())
                    uiService().showMessage(QStringLiteral("Не могу удалить файл ")
                                            + QDir::toNativeSeparators(full));
            }
        }
    }
    QDir().rmdir(path);
}

bool isInside(const QString& path, const QString& folder)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    // Compare the parent of the target resolved, the target itself not (it may be a link).
    const QString canonicalParent = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
    const QString resolved = canonicalParent.isEmpty() ? target
                                                       : canonicalParent + QLatin1Char('/') + QFileInfo(target).fileName();
    const QString root = canonicalBase.isEmpty() ? base : canonicalBase;
    return resolved.startsWith(root + QLatin1Char('/')) && resolved.size() > root.size() + 1;
}

} // namespace

bool DeleteFolder(const QString& path, const QString& within)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
    if (clean == QLatin1String("/") || QDir(clean).isRoot())
        return false;
    if (!within.isEmpty() && !isInside(clean, within))
        return false;
    const QFileInfo info(clean);
    if (info.isSymLink()) {
        QFile::remove(clean);
        return true;
    }
    if (info.isDir())
        removeTree(clean);
    return true;
}

void SaveGraphicToFile(const QString& fileName, const QImage& picture, int quality)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    QByteArray bytes;
    if (ext == QLatin1String("bmp")) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "BMP"))
            throw EQnError(QStringLiteral("Не удалось сохранить рисунок в файл %1").arg(QDir::toNativeSeparators(fileName)));
    } else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
        bytes = encodeJpeg(picture, qBound(0, quality, 100));
    } else {
        throw EQnError(QStringLiteral("Неподдерживаемый формат файла рисунка: %1").arg(QDir::toNativeSeparators(fileName)));
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EQnError(QStringLiteral("Не удалось сохранить рисунок в файл %1").arg(QDir::toNativeSeparators(fileName)));
}
