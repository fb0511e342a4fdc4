/*
 * Opens files and addresses through a replaceable opener kept in a function-local static, or
 * through QDesktopServices while that opener is empty; a failed open warns through the
 * user-interface service and yields false.
 */
#include "foundation/ui/desktop_open.h"
#include "platform/ui/ui_service.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace {

TDesktopOpener& opener()
{
    static TDesktopOpener current;
    return current;
}

bool open(const QUrl& url)
{
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

} // namespace

void SetDesktopOpener(TDesktopOpener fn)
{
    opener() = std::move(fn);
}

bool OpenFileWithDesktop(const QString& fileName)
{
    // Made absolute first, so the URL and the warning carry the full path; e.g. "a.txt" resolves
    // against the working directory.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (open(QUrl::fromLocalFile(path)))
        return true;
    uiService().warning(QStringLiteral("Не удалось открыть файл %1: не найдена программа для его просмотра")
                            .arg(QDir::toNativeSeparators(path)));
    return false;
}

bool OpenUrlWithDesktop(const QUrl& url)
{
    // A local-file URL goes through OpenFileWithDesktop, so its warning names the native path.
    if (url.isLocalFile())
        return OpenFileWithDesktop(url.toLocalFile());
    if (open(url))
        return true;
    uiService().warning(QStringLiteral("Не удалось открыть адрес %1: не найдена программа для его просмотра")
                            .arg(url.toDisplayString()));
    return false;
}
