// What a window shows cut: texts of labels, buttons, boxes, headers, tabs,
// combo boxes and group titles given less room than they need.
#include "viewer/commands/cut_texts.h"

#include "foundation/ui/command_bar.h"
#include "foundation/ui/container.h"
#include "foundation/ui/modal_driver.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/text/format.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include "viewer/container_list.h"
#include "viewer/designer_tree.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/program_hooks.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"
#include "visualizers/cube_dimension_bar.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/db_chart.h"
#include "visualizers/db_cube.h"
#include "visualizers/db_grid.h"
#include "visualizers/rtf_export.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

namespace cut_texts {

// The text as drawn: "&&" is an ampersand, a single "&" marks the mnemonic.
QString shownText(const QString& text)
{
    // Each '&' that has a character after it is dropped and that character is kept, so "&&" leaves
    // one '&' and "&Save && Exit" gives "Save & Exit". A '&' as the last character has nothing
    // after it and stays.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
            // A following '&' falls through to the append below, which keeps it as the single
            // ampersand.
            if (text[i] != QLatin1Char('&')) {
                out += text[i];
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The widest line of text (a tab shows the shortcut part after a gap).
int textWidth(const QFontMetrics& metrics, const QString& text)
{
    // The text is split at CRLF, CR or LF after mnemonics are resolved, and the widest line's
    // advance wins: "OK\nCancel" measures as "Cancel". An empty text gives one empty line and so
    // 0.
    int widest = 0;
    for (const QString& line : shownText(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// How much of a text needed pixels wide, placed in widget by alignment, its
// window shows: the widget is clipped by each ancestor up to the window. A
// scrolled viewport is no cut: its user scrolls.
int shownWidth(QWidget* widget, int needed, Qt::Alignment alignment)
{
    // The visible span starts as the widget's own rectangle in its own coordinates. Each step up
    // adds the child's position to offset and clips by the parent's rectangle moved back into the
    // widget's coordinates. Example: a 100 px widget at x=50 in a 120 px parent keeps columns 0 to
    // 69.
    QRect visible = widget->rect();
    QPoint offset;  // widget's origin in the ancestor reached so far
    // The walk ends at the window, whose own size is the last clip, or at a widget with no parent.
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        if (!parent)
            break;
        // A parent that is a scroll area's viewport stops the walk: content below it can be
        // scrolled into view, so clipping by the viewport does not count.
        auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
        if (area && area->viewport() == parent)
            break;
        offset += w->pos();
        visible = visible.intersected(parent->rect().translated(-offset));
    }
    // The text is placed as the widget would place it, using only the horizontal part of the
    // alignment, on a one-pixel row as wide as the widget. With AlignHCenter, a 140 px text in a
    // 100 px widget spans -20 to 119.
    const QRect text = QStyle::alignedRect(widget->layoutDirection(), alignment & Qt::AlignHorizontal_Mask,
                                           QSize(needed, 1), QRect(0, 0, widget->width(), 1));
    // This is the overlap of the two spans. QRect::right() is inclusive, hence the +1, and no
    // overlap gives 0. Continuing the example above, visible 0 to 69 against a left-aligned text
    // at 0 to 139 shows 70 px.
    return qMax(0, qMin(visible.right(), text.right()) - qMax(visible.left(), text.left()) + 1);
}

// Heads each reported line with the class name and the title, or the object name when the title is
// empty, as in "QDialog «Rename»".
QString windowName(QWidget* window)
{
    const QString title = window->windowTitle();
    return QStringLiteral("%1 «%2»").arg(QString::fromLatin1(window->metaObject()->className()),
                                          title.isEmpty() ? window->objectName() : title);
}

// One finding: shown is what the window shows and needed is what the text takes. Both are widths
// in pixels, except for wrapped labels, where both are heights.
struct Cut
{
    // The widget's class name, or a tag naming the part that is cut, such as a tab or a header
    // section.
    QString widgetClass;
    QString text;
    int shown;
    int needed;
};

// Where a label, button, tab or header section below root shows less than its
// whole text at its window's present size.
void collectCuts(QWidget* root, QList<Cut>& cuts)
{
    // Every check below compares against root's window, even when root is a page deep inside it.
    QWidget* window = root->window();
    // Records a cut only when shown falls short of needed, and stores the text without its
    // mnemonic markers.
    auto add = [&cuts](QWidget* w, const QString& text, int shown, int needed) {
        if (shown < needed)
            cuts << Cut{QString::fromLatin1(w->metaObject()->className()), shownText(text), shown, needed};
    };
    // findChildren searches recursively, so every descendant is visited once, however deeply
    // nested.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Widgets hidden within the window are skipped, and so are descendants that form a window
        // of their own.
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        // A command bar kept to one row offers this button in its extension menu.
        if (w->property("commandBarLeftOut").toBool())
            continue;
        // The style and font metrics are the widget's own, so a font set on a single widget is
        // measured as drawn.
        QStyle* style = w->style();
        const QFontMetrics fm = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().trimmed().isEmpty())
                continue;
            // A word-wrapped label never runs past its width. It is cut when its height is less
            // than the height its text needs at the present width, and the finding is then kept in
            // heights with the full text.
            if (label->wordWrap()) {
                if (label->height() < label->heightForWidth(label->width()))
                    cuts << Cut{QStringLiteral("QLabel (lines)"), label->text(), label->height(),
                                label->heightForWidth(label->width())};
                continue;
            }
            // Rich text cannot be measured as plain glyphs, so its size hint stands for the needed
            // width. AutoText counts as rich when Qt::mightBeRichText says so.
            const bool rich = label->textFormat() == Qt::RichText
                              || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            // The widget's width minus its contents width is the frame and margins on both sides.
            // A negative indent adds nothing.
            const int frame = label->width() - label->contentsRect().width();
            const int needed = rich ? label->sizeHint().width()
                                    : textWidth(fm, label->text()) + frame + qMax(0, label->indent());
            // The label's own alignment decides which side of an over-long text the window clips.
            add(w, label->text(), shownWidth(label, needed, label->alignment()), needed);
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            // The text follows the indicator and its spacing.
            auto* button = static_cast<QAbstractButton*>(w);
            if (button->text().isEmpty())
                continue;
            const bool box = qobject_cast<QCheckBox*>(w);
            // The needed width is the indicator, the style's spacing after it, then the text.
            // Check box and radio button metrics are taken separately, and the text is placed from
            // the left.
            const int needed =
                style->pixelMetric(box ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, w)
                + style->pixelMetric(box ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, w)
                + textWidth(fm, button->text());
            add(w, button->text(), shownWidth(button, needed, Qt::AlignLeft), needed);
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            if (push->text().isEmpty())
                continue;
            // The style draws the label inside the frame (and the default
            // button's indicator).
            const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
            // One frame width is added on each side. It is widened by the default-button indicator
            // when the button is default or auto-default.
            const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w)
                              + (push->autoDefault() || push->isDefault()
                                     ? style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, w)
                                     : 0);
            // Example: 60 px of text, no icon, frame 2 and indicator 1 give 60 + 2·3 = 66 px.
            const int needed = textWidth(fm, push->text()) + icon + 2 * frame;
            add(w, push->text(), shownWidth(push, needed, Qt::AlignHCenter), needed);
        } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
            // The tool bar's overflow button is left to the QToolBar branch below.
            if (tool->text().isEmpty() || tool->objectName() == QLatin1String("qt_toolbar_ext_button"))
                continue;
            // A button whose style is ToolButtonFollowStyle counts as icon-only when the style's
            // hint says so.
            const bool iconOnly = tool->toolButtonStyle() == Qt::ToolButtonIconOnly
                                  || (tool->toolButtonStyle() == Qt::ToolButtonFollowStyle
                                      && style->styleHint(QStyle::SH_ToolButtonStyle, nullptr, w) == Qt::ToolButtonIconOnly);
            // No text is drawn on an icon-only button that has an icon, and text under an icon is
            // not measured here, so both are skipped.
            if ((iconOnly && !tool->icon().isNull()) || tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
                continue;
            const int icon = tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull()
                                 ? tool->iconSize().width() + 4
                                 : 0;
            // The needed width is the text, plus the icon and a 4 px gap when the text sits beside
            // it, plus 4 px of padding.
            const int needed = textWidth(fm, tool->text()) + icon + 4;
            add(w, tool->text(), shownWidth(tool, needed, Qt::AlignHCenter), needed);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The current text in the box's edit field, after its picture.
            const QString text = combo->currentText();
            if (text.trimmed().isEmpty())
                continue;
            // The option mirrors the combo box so that the style returns the edit field's
            // rectangle as it draws it.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.currentText = text;
            option.currentIcon = combo->itemIcon(combo->currentIndex());
            option.iconSize = combo->iconSize();
            option.frame = combo->hasFrame();
            const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w);
            const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
            const int needed = textWidth(fm, text) + icon + (combo->isEditable() ? 4 : 0);
            // Only the field's own width counts here. Ancestors clipping the combo box are not
            // considered, unlike in shownWidth.
            if (field.width() < needed)
                cuts << Cut{QStringLiteral("QComboBox"), text, field.width(), needed};
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            // The title in the frame's top edge, beside its tick when it has one.
            if (group->title().trimmed().isEmpty())
                continue;
            // The option mirrors what a group box paints: the frame and label, plus the tick when
            // it is checkable and the flat feature when it is flat. This makes the label rectangle
            // match the drawn title.
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.lineWidth = 1;
            option.midLineWidth = 0;
            option.textAlignment = Qt::Alignment(group->alignment());
            option.activeSubControls |= QStyle::SC_GroupBoxFrame;
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            if (group->isCheckable())
                option.subControls |= QStyle::SC_GroupBoxCheckBox;
            if (group->isFlat())
                option.features |= QStyleOptionFrame::Flat;
            const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, w);
            // Blanks after the title put no ink in the frame's edge; the style's
            // label leaves the last one's pixels out.
            QString title = group->title();
            while (title.endsWith(QLatin1Char(' ')))
                title.chop(1);
            const int needed = textWidth(fm, title);
            // The label rectangle is clipped to the group box's own span from 0 to width-1.
            // Example: a label from 10 to 109 in an 80 px box shows 79 - 10 + 1 = 70 px.
            const int shown = qMin(label.right(), group->width() - 1) - qMax(label.left(), 0) + 1;
            if (shown < needed)
                cuts << Cut{QStringLiteral("QGroupBox title"), shownText(group->title()), shown, needed};
        } else if (auto* bar = qobject_cast<QToolBar*>(w)) {
            // Commands behind the "»" button are out of the user's sight.
            auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            // A visible overflow button means some actions did not fit. The bar's object name
            // stands for the text, and the bar's width is compared with its size hint.
            if (more && more->isVisibleTo(window))
                cuts << Cut{QStringLiteral("QToolBar (»)"), bar->objectName(), bar->width(), bar->sizeHint().width()};
        } else if (auto* commands = dynamic_cast<TQnCommandBar*>(w)) {
            // A button beyond its bar's edge is out of the user's reach.
            for (QToolButton* button : commands->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
                // Hidden buttons and buttons lying wholly inside the bar are passed over.
                if (!button->isVisibleTo(window) || commands->rect().contains(button->geometry()))
                    continue;
                // A bar kept to one row offers it in its extension menu.
                if (button->property("commandBarLeftOut").toBool())
                    continue;
                // Pixels shown across the side the bar's edge cuts.
                const QRect seen = commands->rect().intersected(button->geometry());
                // When the visible part is narrower than the button, the cut runs across its
                // width; otherwise it runs across its height. Example: a 30 px wide button at x=90
                // in a 100 px bar shows 10 of 30 px. A button wholly outside gives an empty
                // intersection, which counts as 0.
                const bool across = seen.width() < button->width();
                // The button is named by its tool tip, since it is the whole button that is cut.
                cuts << Cut{QStringLiteral("TQnCommandBar button"), shownText(button->toolTip()),
                            across ? qMax(0, seen.width()) : qMax(0, seen.height()),
                            across ? button->width() : button->height()};
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i) || tabs->tabText(i).isEmpty())
                    continue;
                // Each visible tab with text needs its text, an icon with a 4 px gap when it has
                // one, and the style's horizontal tab padding. The tab rectangle's width is what
                // it has.
                const int icon = tabs->tabIcon(i).isNull() ? 0 : tabs->iconSize().width() + 4;
                const int needed = textWidth(fm, tabs->tabText(i)) + icon
                                   + style->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, w);
                if (tabs->tabRect(i).width() < needed)
                    cuts << Cut{QStringLiteral("QTabBar tab"), shownText(tabs->tabText(i)), tabs->tabRect(i).width(),
                                needed};
            }
        } else if (auto* bar = qobject_cast<TCubeDimensionBar*>(w)) {
            // A dimension's caption is drawn 2 px in, beside its filter button.
            const QFontMetrics barFont(bar->dimensionFont());
            for (int i = 0; i < bar->sectionCount(); ++i) {
                // The caption is measured in the bar's dimension font, with 2 px on each side,
                // plus 21 px when filtering is on.
                const int needed = 4 + barFont.horizontalAdvance(bar->sectionText(i)) + (bar->enableFilter() ? 21 : 0);
                if (bar->sectionRect(i).width() < needed)
                    cuts << Cut{QStringLiteral("TCubeDimensionBar section"), bar->sectionText(i),
                                bar->sectionRect(i).width(), needed};
            }
        } else if (auto* pivot = qobject_cast<TCubeHeaderView*>(w)) {
            // A fact's caption is drawn 16 px in, after its picture.
            TCubeHeaderModel* model = pivot->headerModel();
            for (int row = 0; row < model->rowCount(); ++row)
                for (int col = 0; col < model->columnCount(); ++col) {
                    TCubeHeaderCellInfo info;
                    // Cells the model cannot describe, and cells with a negative aggregation type,
                    // are skipped.
                    if (!model->cell(row, col, info) || info.aggregationType < 0)
                        continue;
                    const int needed = 16 + fm.horizontalAdvance(info.text);
                    const int shown = pivot->visualRect(model->index(row, col)).width();
                    if (shown < needed)
                        cuts << Cut{QStringLiteral("TCubeHeaderView fact"), info.text, shown, needed};
                }
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            // Only horizontal headers that have a model are measured.
            if (header->orientation() != Qt::Horizontal || !header->model())
                continue;
            const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, w);
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i))
                    continue;
                const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
                if (text.trimmed().isEmpty())
                    continue;
                // A section may carry its own font through the model's FontRole; otherwise the
                // header's font is used.
                QFont font = header->font();
                const QVariant own = header->model()->headerData(i, Qt::Horizontal, Qt::FontRole);
                if (own.canConvert<QFont>())
                    font = own.value<QFont>();
                // Only the section showing the sort indicator reserves room for the mark and one
                // more margin.
                const int sort = header->isSortIndicatorShown() && header->sortIndicatorSection() == i
                                     ? style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, w) + margin
                                     : 0;
                // Example: 50 px of text, margin 4 and a 12 px sort mark give 50 + 8 + 16 = 74 px.
                const int needed = textWidth(QFontMetrics(font), text) + 2 * margin + sort;
                if (header->sectionSize(i) < needed)
                    cuts << Cut{QStringLiteral("QHeaderView section"), text, header->sectionSize(i), needed};
            }
        }
    }
}

// Cut texts of window on each page of each of its tab widgets, as a user
// turning the pages sees them.
QStringList cutTexts(QWidget* window)
{
    // The window is first checked as it stands; then each other page of its tab widgets is made
    // current in turn.
    QList<Cut> cuts;
    collectCuts(window, cuts);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        // Tab widgets that are hidden at that moment, that belong to another window, or that are a
        // TQnLayoutPageControl are left as they are.
        if (!tabs->isVisibleTo(window) || tabs->window() != window || qobject_cast<TQnLayoutPageControl*>(tabs))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            // The current page was covered by the first pass, and a user cannot open a disabled
            // page.
            if (i == current || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            // Posted layout requests are delivered at once, so the page's widgets have their real
            // geometry before they are measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            collectCuts(tabs->widget(i), cuts);
        }
        // The original page is restored so the caller sees the window as it was.
        tabs->setCurrentIndex(current);
    }
    QStringList out;
    for (const Cut& cut : cuts) {
        // Example line: "QDialog «Rename»: QLabel «Name:» shows 40 px of 52 px".
        const QString line = QStringLiteral("%1: %2 «%3» shows %4 px of %5 px")
                                 .arg(windowName(window), cut.widgetClass, cut.text)
                                 .arg(cut.shown)
                                 .arg(cut.needed);
        // Identical lines are kept once, in the order first found.
        if (!out.contains(line))
            out << line;
    }
    return out;
}

} // namespace cut_texts
