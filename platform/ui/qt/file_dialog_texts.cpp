#include "platform/ui/qt/file_dialog_texts.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// Sizes in the units a Russian reader knows ("кБ", "МБ"), whole bytes with
// the word's right form.
QString sizeText(qint64 bytes)
{
    const QLocale locale;
    if (bytes < 1024 && locale.language() == QLocale::Russian) {
        const qint64 last = bytes % 10, lastTwo = bytes % 100;
        const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
        return locale.toString(bytes) + (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
    }
    return locale.formattedDataSize(bytes, 2, QLocale::DataSizeTraditionalFormat);
}

// The file model's size, kind and date columns, written again with the
// default locale; every other text and role passes through unchanged.
class TProgramLocaleFileTexts : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            if (files->isDir(source))
                break;
            return sizeText(files->size(source));
        case 2:
            // Qt names a folder's kind in English whatever the translation
            // loaded; a file's kind comes from its MIME type in the user's language.
            if (files->isDir(source))
                return source.parent().isValid() ? QStringLiteral("Папка") : QStringLiteral("Диск");
            break;
        case 3: {
            const QDateTime modified = files->lastModified(source);
            if (modified.isValid())
                return QLocale().toString(modified, QLocale::ShortFormat);
            break;
        }
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void useProgramLocaleTexts(QFileDialog& dialog)
{
    dialog.setLocale(QLocale());
    dialog.setProxyModel(new TProgramLocaleFileTexts(&dialog));
}
