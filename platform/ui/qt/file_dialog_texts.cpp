#include "platform/ui/qt/file_dialog_texts.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// The file model's size and date columns, written again with the default
// locale; every other text and role passes through unchanged.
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
            return QLocale().formattedDataSize(files->size(source));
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
