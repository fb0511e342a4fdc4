#pragma once
#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QTableView>

namespace vesk::test {

// The shown columns of grid whose header section is narrower than its title
// with the style's margins, each as "title: shown of needed".
inline QStringList cutHeaderTitles(const QTableView* grid)
{
    QStringList out;
    const QHeaderView* header = grid->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        const QString title = grid->model()->headerData(i, Qt::Horizontal).toString();
        QFont font = header->font();
        const QVariant own = grid->model()->headerData(i, Qt::Horizontal, Qt::FontRole);
        if (own.canConvert<QFont>())
            font = own.value<QFont>();
        const int needed = QFontMetrics(font).horizontalAdvance(title) + 2 * margin;
        if (header->sectionSize(i) < needed)
            out << QStringLiteral("%1: %2 of %3").arg(title).arg(header->sectionSize(i)).arg(needed);
    }
    return out;
}

} // namespace vesk::test
