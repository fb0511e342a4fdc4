/*
 * Shows layout pages as tabs over a framed area, in the manner of a tab widget. Each page is a
 * plain sheet inside m_area that holds a TQnLayoutManager, and only the current sheet is ever
 * shown. The strip's tab order is kept equal to m_sheets, and a hash from sheet to index is
 * rebuilt lazily after removals and moves. LoadFromIni and SaveToIni carry pages, visualizers and
 * their sizes through an ini file. Dragging a snapshot onto another page's tab moves its container
 * there, and a Ctrl+left drag of the strip in edit mode moves the current page.
 */
#include "viewer/layout_page_control.h"

#include "foundation/ini_file.h"
#include "platform/ui/ui_service.h"
#include "foundation/ui/container.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "viewer/bitmap_panel.h"
#include "viewer/container_factory.h"
#include "viewer/container_list.h"
#include "viewer/page_tab_strip.h"
#include "visualizers/db_grid.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHash>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// The data of a page drag is empty: only this format tells a page drag from a snapshot drag when
// it lands on the strip.
const char* const kPageMime = "application/x-vesk-layout-page";

} // namespace

// The strip's mouse and drag events pass through eventFilter first. Sizes are given out later by
// placeChildren on show and resize.
TQnLayoutPageControl::TQnLayoutPageControl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    m_strip = new TQnPageTabStrip(this);
    m_strip->setAcceptDrops(true);
    m_strip->installEventFilter(this);
    connect(m_strip, &TQnPageTabStrip::tabChosen, this, [this](int index) { setCurrentIndex(index); });
    m_area = new QWidget(this);
}

// Called after every edit the owner should see as a change of the document; does nothing without a
// handler.
void TQnLayoutPageControl::change()
{
    if (OnChangeControl)
        OnChangeControl(this);
}

// ---- pages by index ----

QWidget* TQnLayoutPageControl::widget(int index) const
{
    // An index out of range gives null rather than failing.
    return index >= 0 && index < count() ? m_sheets[size_t(index)] : nullptr;
}

// A null or unknown page gives -1.
int TQnLayoutPageControl::indexOf(const QWidget* page) const
{
    if (!page)
        return -1;
    // Rebuilt whole only when asked after a removal or move, so a run of lookups costs one pass
    // over the pages.
    if (m_indexStale) {
        m_indexOf.clear();
        m_indexOf.reserve(count());
        for (int i = 0; i < count(); ++i)
            m_indexOf.insert(m_sheets[size_t(i)], i);
        m_indexStale = false;
    }
    return m_indexOf.value(page, -1);
}

// An out-of-range index and the current one are both ignored, so no signal is sent for them.
void TQnLayoutPageControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == m_current)
        return;
    QWidget* former = currentWidget();
    QWidget* focus = QApplication::focusWidget();
    // Taken before the former page hides, because hiding it moves the focus out of that page.
    const bool focusWasOnPage = former && focus && former->isAncestorOf(focus);
    m_current = index;
    m_strip->setCurrentIndex(index);
    QWidget* sheet = m_sheets[size_t(index)];
    // placeChildren sizes only the current sheet, so a sheet becoming current gets the area's size
    // here.
    sheet->setGeometry(m_area->rect());
    sheet->show();
    if (former)
        former->hide();
    if (focusWasOnPage) {
        // The focus goes to the first widget of the new page that takes it.
        QWidget* target = nullptr;
        // Walks the focus chain from the sheet and stops on wrapping back to it or on leaving it.
        // With no taker, the control itself takes the focus (its policy is TabFocus).
        for (QWidget* w = sheet->nextInFocusChain(); w && w != sheet && sheet->isAncestorOf(w); w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(sheet) && w->isEnabled()) {
                target = w;
                break;
            }
        (target ? target : static_cast<QWidget*>(this))->setFocus(Qt::OtherFocusReason);
    }
    // The size hints follow the current page, so the parent layout is asked again.
    updateGeometry();
    update();
    emit currentChanged(index);
}

QString TQnLayoutPageControl::tabText(int index) const
{
    return m_strip->tabText(index);
}

void TQnLayoutPageControl::setTabText(int index, const QString& text)
{
    m_strip->setTabText(index, text);
    // A new caption changes tab widths, so the strip and the area are placed again.
    placeChildren();
}

bool TQnLayoutPageControl::isTabVisible(int index) const
{
    return m_strip->isTabVisible(index);
}

void TQnLayoutPageControl::setTabVisible(int index, bool visible)
{
    // Nothing happens for a bad index or an unchanged state, so no extra placing is done.
    if (index < 0 || index >= count() || m_strip->isTabVisible(index) == visible)
        return;
    m_strip->setTabVisible(index, visible);
    // If no other tab is shown, the hidden page stays current.
    if (!visible && index == m_current) {
        // The next shown page, or else the one before.
        int next = -1;
        for (int i = index + 1; i < count() && next < 0; ++i)
            if (m_strip->isTabVisible(i))
                next = i;
        for (int i = index - 1; i >= 0 && next < 0; --i)
            if (m_strip->isTabVisible(i))
                next = i;
        if (next >= 0)
            setCurrentIndex(next);
    }
    placeChildren();
}

// The sheet is only hidden, not freed. Its destroyed signal is cut so a later deletion does not
// reach forgetPage. Example: with page 3 current, removing page 1 makes page 2 (the same sheet)
// current.
void TQnLayoutPageControl::removeTab(int index)
{
    if (index < 0 || index >= count())
        return;
    QWidget* sheet = m_sheets[size_t(index)];
    const bool wasCurrent = index == m_current;
    disconnect(sheet, nullptr, this, nullptr);
    m_sheets.erase(m_sheets.begin() + index);
    m_strip->removeTab(index);
    m_indexStale = true;
    sheet->hide();
    if (!wasCurrent) {
        if (m_current > index)
            --m_current;
        return;
    }
    // As a tab bar does: the next shown page takes its place, or else the one before.
    m_current = -1;
    int next = -1;
    // The search starts at index itself, because the page that followed has slid into it.
    for (int i = index; i < count() && next < 0; ++i)
        if (m_strip->isTabVisible(i))
            next = i;
    for (int i = index - 1; i >= 0 && next < 0; --i)
        if (m_strip->isTabVisible(i))
            next = i;
    // With no tab shown, a page is still chosen. Example: removing page 2 of 3 leaves 2 pages, so
    // page 1 becomes current.
    if (next < 0 && count() > 0)
        next = std::min(index, count() - 1);
    if (next >= 0)
        setCurrentIndex(next);
    else
        emit currentChanged(-1);
}

// Runs when a sheet is destroyed elsewhere. Unlike removeTab, it does not hide the page or look
// for a shown tab; it takes the same index, or the last page.
void TQnLayoutPageControl::forgetPage(QObject* page)
{
    const int index = indexOf(static_cast<QWidget*>(page));
    if (index < 0)
        return;
    const bool wasCurrent = index == m_current;
    m_sheets.erase(m_sheets.begin() + index);
    m_strip->removeTab(index);
    m_indexStale = true;
    if (m_current > index)
        --m_current;
    else if (wasCurrent) {
        m_current = -1;
        if (count() > 0)
            setCurrentIndex(std::min(index, count() - 1));
    }
}

// The new page goes last and becomes current, and the document is marked changed. While loading,
// its tab stays hidden and nothing is signalled.
QWidget* TQnLayoutPageControl::AddPage(const QString& caption)
{
    auto* sheet = new QWidget(m_area);
    // Hidden before its content is made: only the current page is ever shown.
    sheet->hide();
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* manager = new TQnLayoutManager(sheet);
    layout->addWidget(manager);
    // The manager gets the control's current edit mode, so a page added in edit mode is editable
    // at once.
    manager->setEmptyText(QStringLiteral("Разместите один из визуализаторов"));
    manager->SetEditMode(m_editMode);
    manager->OnDragEndBmpPanel = [this](TQnBitmapPanel* panel, QObject* target, const QPoint& pos) {
        snapshotDragEnded(panel, target, pos);
    };
    // A double-click on a snapshot does nothing on these pages.
    manager->OnDblClickBmpPanel = [](TQnBitmapPanel*) {};
    manager->OnChange = [this](QObject*) { change(); };
    manager->OnExchangeContainer = [this](QObject* sender, TQnContainer* c1, TQnContainer* c2) {
        if (OnExchangeContainer)
            OnExchangeContainer(sender, c1, c2);
    };
    // A page deleted by other code leaves m_sheets and the strip through forgetPage.
    connect(sheet, &QObject::destroyed, this, [this](QObject* page) { forgetPage(page); });
    const int index = count();
    m_sheets.push_back(sheet);
    // Only a fresh hash is extended; a stale one is rebuilt whole on the next lookup anyway.
    if (!m_indexStale)
        m_indexOf.insert(sheet, index);
    m_strip->insertTab(index, caption);
    if (m_loading) {
        // The tab shows when the load ends; the first page is current meanwhile.
        m_strip->setTabVisible(index, false);
        // Only the first loaded page becomes current here; showLoadedTabs picks the final one.
        if (m_current < 0)
            setCurrentIndex(index);
        return sheet;
    }
    placeChildren();
    setCurrentIndex(index);
    change();
    return sheet;
}

TQnLayoutManager* TQnLayoutPageControl::ManagerOf(QWidget* sheet) const
{
    // Only a direct child manager counts, and a null sheet gives null.
    return sheet ? sheet->findChild<TQnLayoutManager*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TQnLayoutManager* TQnLayoutPageControl::ActiveManager() const
{
    return ManagerOf(currentWidget());
}

// The cut connections keep the sheets, deleted with m_area, from calling forgetPage while the
// control itself is being destroyed.
TQnLayoutPageControl::~TQnLayoutPageControl()
{
    // The pages go with the widget that holds them, and nothing new is made
    // while the window round the control is going.
    for (QWidget* sheet : m_sheets)
        disconnect(sheet, nullptr, this, nullptr);
    m_sheets.clear();
    m_indexOf.clear();
    m_current = -1;
    delete m_area;
    m_area = nullptr;
}

// Swapping first leaves the control with no pages before any sheet is freed. Deleting the old area
// then frees all sheets at once.
void TQnLayoutPageControl::ClearPages()
{
    // The pages go in one pass with the widget that holds them.
    std::vector<QWidget*> sheets;
    sheets.swap(m_sheets);
    for (QWidget* sheet : sheets)
        disconnect(sheet, nullptr, this, nullptr);
    m_indexOf.clear();
    m_indexStale = false;
    m_strip->clear();
    const bool hadCurrent = m_current >= 0;
    m_current = -1;
    QWidget* former = m_area;
    m_area = new QWidget(this);
    // The new area takes the old one's place and visibility at once, without waiting for
    // placeChildren.
    m_area->setGeometry(former->geometry());
    m_area->setVisible(!former->isHidden());
    delete former;
    // During a load, no signal or change is sent, since the load ends with its own current page.
    if (hadCurrent && !m_loading)
        emit currentChanged(-1);
    updateGeometry();
    update();
    if (!m_loading)
        change();
}

// Called as a load ends. Example: with 3 pages where page 2 is hidden, tabs 0 and 1 show and page
// 1 is current. With all hidden, page 2 is current and no tab shows.
void TQnLayoutPageControl::showLoadedTabs()
{
    // The tab of every page not hidden by its manager shows; the last of
    // them is the active page (the last page when all are hidden).
    int active = count() - 1;
    for (int i = 0; i < count(); ++i) {
        const TQnLayoutManager* manager = ManagerOf(widget(i));
        if (manager && !manager->Hidden()) {
            m_strip->setTabVisible(i, true);
            active = i;
        }
    }
    if (active >= 0)
        setCurrentIndex(active);
    placeChildren();
}

// Sheets and tabs move together so their indexes stay equal. The current page is kept by pointer.
// Example: pages A B C with B current, moving 0 to 2 gives B C A with B now current at 0.
void TQnLayoutPageControl::movePage(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= count() || to >= count())
        return;
    QWidget* current = currentWidget();
    QWidget* moving = m_sheets[size_t(from)];
    m_sheets.erase(m_sheets.begin() + from);
    m_sheets.insert(m_sheets.begin() + to, moving);
    m_strip->moveTab(from, to);
    m_indexStale = true;
    m_current = indexOf(current);
    m_strip->setCurrentIndex(m_current);
    placeChildren();
}

// Wraps round both ends. Example: from 0 with step -1 and 3 pages, ((0-1)%3+3)%3 = 2, so the first
// page goes last.
void TQnLayoutPageControl::movePageBy(int step)
{
    const int from = currentIndex();
    if (from < 0)
        return;
    const int n = count();
    const int to = ((from + step) % n + n) % n;
    movePage(from, to);
    change();
}

void TQnLayoutPageControl::MovePageForward()
{
    movePageBy(1);
}

void TQnLayoutPageControl::MovePageBack()
{
    movePageBy(-1);
}

// ---- look ----

void TQnLayoutPageControl::initFrameOption(QStyleOptionTabWidgetFrame& option) const
{
    // Fills the option as a tab widget with north tabs and no corner widgets would. The bar's
    // width is the strip's wish capped at the control's width. The selected tab's rect is moved
    // into control coordinates and clipped to the bar; with no current page it stays unset.
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option.midLineWidth = 0;
    option.shape = QTabBar::RoundedNorth;
    const QSize hint = m_strip->sizeHint();
    option.tabBarSize = QSize(std::min(hint.width(), width()), hint.height());
    option.leftCornerWidgetSize = QSize(0, 0);
    option.rightCornerWidgetSize = QSize(0, 0);
    option.tabBarRect = style()->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this);
    const QRect tab = m_strip->tabRect(m_current);
    if (tab.isValid())
        option.selectedTabRect = tab.translated(option.tabBarRect.topLeft()).intersected(option.tabBarRect);
}

// Both the strip and the area follow the style's own tab widget geometry.
void TQnLayoutPageControl::placeChildren()
{
    QStyleOptionTabWidgetFrame option;
    initFrameOption(option);
    // The row takes the whole width, so its arrows sit at the right end.
    const QRect bar = option.tabBarRect;
    m_strip->setGeometry(bar.left(), bar.top(), std::max(0, width() - bar.left()), bar.height());
    m_area->setGeometry(style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this));
    if (QWidget* sheet = currentWidget())
        sheet->setGeometry(m_area->rect());
    update();
}

QSize TQnLayoutPageControl::sizeHint() const
{
    // expandedTo turns an invalid (-1) hint into 0. The frame is counted on both sides.
    const QSize page = currentWidget() ? currentWidget()->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return QSize(std::max(page.width() + frame, m_strip->sizeHint().width()),
                 page.height() + frame + m_strip->sizeHint().height());
}

QSize TQnLayoutPageControl::minimumSizeHint() const
{
    const QSize page = currentWidget() ? currentWidget()->minimumSizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return QSize(std::max(page.width() + frame, m_strip->minimumSizeHint().width()),
                 page.height() + frame + m_strip->minimumSizeHint().height());
}

// Only the pane frame is drawn; the strip and the pages paint themselves.
void TQnLayoutPageControl::paintEvent(QPaintEvent*)
{
    QStyleOptionTabWidgetFrame option;
    initFrameOption(option);
    option.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

void TQnLayoutPageControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void TQnLayoutPageControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeChildren();
}

bool TQnLayoutPageControl::event(QEvent* event)
{
    // A page's wish for another size reaches the window's layout.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeChildren();
    return QWidget::event(event);
}

// Events not handled here are ignored, so they go on to the parent.
void TQnLayoutPageControl::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab go round the shown pages.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab || !(event->modifiers() & Qt::ControlModifier) || count() < 2) {
        event->ignore();
        return;
    }
    // Backtab, or Tab with Shift, steps back; anything else steps forward.
    const int step = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
    const int next = m_strip->nextShownTab(m_current, step);
    if (next >= 0)
        setCurrentIndex(next);
    // If the switch left nothing with focus, the strip takes it, so the next Ctrl+Tab still
    // reaches the control.
    if (!QApplication::focusWidget())
        m_strip->setFocus(Qt::TabFocusReason);
}

// Only the grids of the current page restore their columns; other pages are left as they are.
void TQnLayoutPageControl::RestoreGridColumns()
{
    TQnLayoutManager* manager = ActiveManager();
    if (!manager)
        return;
    for (int i = 0; i < manager->Containers()->Count(); ++i)
        if (auto* grid = qobject_cast<TQnDBGrid*>(manager->Containers()->Items(i)))
            grid->RestoreColumns();
}

// Every page switches, and a hidden page's tab shows only while editing. Pages added later take
// the mode in AddPage.
void TQnLayoutPageControl::SetEditMode(bool value)
{
    if (value == m_editMode)
        return;
    m_editMode = value;
    for (int i = 0; i < count(); ++i) {
        TQnLayoutManager* manager = ManagerOf(widget(i));
        if (!manager)
            continue;
        manager->SetEditMode(value);
        setTabVisible(i, value || !manager->Hidden());
    }
}

// ---- pages.ini ----

void TQnLayoutPageControl::LoadFromIni(TQnIniFile* ini, const QString& section)
{
    // A null ini leaves the pages as they are.
    if (!ini)
        return;
    const auto pageSectionOf = [](int i) { return QStringLiteral("PAGE_%1").arg(i); };
    const auto containerSectionOf = [](const QString& page, int k) {
        return page + QStringLiteral("_CONTAINER_%1").arg(k);
    };
    const int pageCount = ini->ReadItemCount(section, QStringLiteral("PAGE_COUNT"),
                                             [&](int i) { return ini->SectionExists(pageSectionOf(i)); });
    // Kept in a member; the active page after the load is chosen by showLoadedTabs.
    m_activePageIndexRead = ini->ReadNumber(section, QStringLiteral("ACTIVE_PAGE_INDEX"), -1);
    // Pages are read with the control hidden, their tabs shown at the end.
    struct Loading
    {
        // The destructor runs at every exit, an exception included. It shows the tabs, shows the
        // control again only if it was shown before, and ends loading mode.
        TQnLayoutPageControl& pages;
        bool shown;
        ~Loading()
        {
            pages.showLoadedTabs();
            if (shown)
                pages.show();
            pages.m_loading = false;
        }
    } loading{*this, !isHidden()};
    // While set, AddPage keeps tabs hidden, and ClearPages and AddPage send no change.
    m_loading = true;
    hide();
    ClearPages();
    // The document's list is emptied here and refilled with each visualizer made below.
    TQnContainerList* all = m_host ? m_host->LayoutContainerList() : nullptr;
    if (all)
        all->Clear();
    QWidget* owner = m_host ? m_host->LayoutOwnerForm() : nullptr;
    TQnMetaScript* scripts = m_host ? m_host->LayoutMetaScript() : nullptr;
    TQnSQLScriptList* sqlScripts = m_host ? m_host->LayoutSQLScriptList() : nullptr;
    TQnMetaSourceList* sources = m_host ? m_host->LayoutMetaSourceList() : nullptr;
    // The first source of each caption, found once: a search of the list
    // per visualizer would cost visualizers times sources.
    QHash<QString, TQnMetaSource*> sourceByCaption;
    // On duplicate captions the first wins. Example: sources A, B, A map A to the source at
    // position 0.
    for (int i = 0; sources && i < sources->GetCount(); ++i)
        if (!sourceByCaption.contains(sources->GetItem(i)->Caption()))
            sourceByCaption.insert(sources->GetItem(i)->Caption(), sources->GetItem(i));

    for (int i = 0; i < pageCount; ++i) {
        // Each widget made posts an event, and each layout made looks
        // through all those pending: delivered now and then, they stay few.
        if (i % 64 == 63)
            QCoreApplication::sendPostedEvents();
        const QString pageSection = pageSectionOf(i);
        QWidget* sheet = AddPage(ini->ReadString(pageSection, QStringLiteral("PAGE_CAPTION"), QString()));
        TQnLayoutManager* manager = ManagerOf(sheet);
        const int containerCount = ini->ReadItemCount(
            pageSection, QStringLiteral("CONTAINER_COUNT"),
            [&](int k) { return ini->SectionExists(containerSectionOf(pageSection, k)); });
        // Set before any container is added, with 2 when the key is absent.
        manager->SetColumnCount(ini->ReadNumber(pageSection, QStringLiteral("COLUMN_COUNT"), 2));
        for (int k = 0; k < containerCount; ++k) {
            const QString containerSection = containerSectionOf(pageSection, k);
            const QString userSection = containerSection + QStringLiteral("_USERSETTINGS");
            const QString word = ini->ReadString(containerSection, QStringLiteral("CONTAINER_TYPE"), QString());
            // Held here until the page and the document's list take it: a
            // visualizer whose settings fail to read goes with the failure.
            std::unique_ptr<TQnContainer> held(CreateExtContainer(owner, StrToExtKind(word)));
            TQnContainer* container = held.get();
            IQnExtContainer* face = GetExtContainer(container);
            if (!face) {
                uiLog(QStringLiteral("Визуализатор %1 (%2) не создан").arg(containerSection, word));
                continue;
            }
            // Edits made inside a visualizer mark the document changed.
            container->setOnModified([this](QObject*) { change(); });
            face->SetMetaScript(scripts);
            face->SetSQLScriptList(sqlScripts);
            const QString sourceName = ini->ReadString(containerSection, QStringLiteral("METASOURCE_NAME"), QString());
            // With no source list, no source is set. An unknown caption gives null.
            if (sources)
                face->SetMetaSource(sourceByCaption.value(sourceName));
            // A source counts as missing only when a name was stored but not found; an empty name
            // means none was stored.
            const bool missing = !face->GetMetaSource() && !sourceName.isEmpty();
            if (missing)
                face->SetMissingSource(sourceName);
            // The missing source is set before the settings are read.
            face->ReadSettings(ini, containerSection);
            // Said where it stands and in the log: an unattended run tells it too.
            if (missing)
                uiLog(QStringLiteral("Визуализатор \"%1\" (%2): %3")
                          .arg(face->GetCaption(), containerSection, MissingSourceText(sourceName)));
            face->ReadUserSettings(ini, userSection);
            // The manager takes the visualizer first, then the document's list gets the same
            // pointer.
            manager->AddContainer(held.release());
            if (all)
                all->Add(container);
        }
        // Read after all containers are placed, so the stored sizes meet the full rows.
        manager->ReadLayout(ini, pageSection);
    }
}

// A null ini writes nothing. With no pages, -1 is written as the active page.
void TQnLayoutPageControl::SaveToIni(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    ini->WriteInteger(section, QStringLiteral("PAGE_COUNT"), count());
    ini->WriteInteger(section, QStringLiteral("ACTIVE_PAGE_INDEX"), count() > 0 ? currentIndex() : -1);
    for (int i = 0; i < count(); ++i) {
        const QString pageSection = QStringLiteral("PAGE_%1").arg(i);
        TQnLayoutManager* manager = ManagerOf(widget(i));
        if (!manager)
            continue;
        TQnContainerList* containers = manager->Containers();
        ini->WriteString(pageSection, QStringLiteral("PAGE_CAPTION"), tabText(i));
        ini->WriteInteger(pageSection, QStringLiteral("COLUMN_COUNT"), manager->ColumnCount());
        // This counts every container, even one with no face. That one's sections are left empty
        // below.
        ini->WriteInteger(pageSection, QStringLiteral("CONTAINER_COUNT"), containers->Count());
        for (int k = 0; k < containers->Count(); ++k) {
            const QString containerSection = pageSection + QStringLiteral("_CONTAINER_%1").arg(k);
            const QString userSection = containerSection + QStringLiteral("_USERSETTINGS");
            IQnExtContainer* face = GetExtContainer(containers->Items(k));
            // Both sections are cleared first, so keys from an earlier save do not outlive it.
            ini->EraseSection(containerSection);
            ini->EraseSection(userSection);
            if (!face)
                continue;
            face->WriteSettings(ini, containerSection);
            face->WriteUserSettings(ini, userSection);
            ini->WriteString(containerSection, QStringLiteral("CONTAINER_TYPE"), ExtKindToStr(face->GetKind()));
            // A source that is gone stays named, so the visualizer says which.
            const TQnMetaSource* source = face->GetMetaSource();
            // A lost source's name is written back, so the visualizer can name it on the next
            // load.
            const QString sourceName = source ? source->Caption() : face->GetMissingSource();
            if (!sourceName.isEmpty())
                ini->WriteString(containerSection, QStringLiteral("METASOURCE_NAME"), sourceName);
        }
        manager->WriteLayout(ini, pageSection);
    }
}

void TQnLayoutPageControl::LoadFromFile(const QString& path, const QString& section)
{
    TQnIniFile ini(path);
    LoadFromIni(&ini, section);
}

// Only saving writes the file back; LoadFromFile only reads.
void TQnLayoutPageControl::SaveToFile(const QString& path, const QString& section)
{
    TQnIniFile ini(path);
    SaveToIni(&ini, section);
    ini.UpdateFile();
}

// ---- drag and drop ----

void TQnLayoutPageControl::snapshotDragEnded(TQnBitmapPanel* panel, QObject* target, const QPoint& pos)
{
    // Only a drop on the control or its strip counts. pos is in the target's coordinates and is
    // mapped into the strip's.
    if (!panel || !panel->container() || (target != this && target != m_strip))
        return;
    const QPoint barPos = target == this ? m_strip->mapFrom(this, pos) : pos;
    const int index = m_strip->tabAt(barPos);
    // A drop on the current page's tab, or off the tabs, moves nothing.
    if (index < 0 || index == currentIndex())
        return;
    TQnContainer* container = panel->container();
    QWidget* source = currentWidget();
    QWidget* dest = widget(index);
    TQnLayoutManager* from = ManagerOf(source);
    TQnLayoutManager* to = ManagerOf(dest);
    if (!from || !to)
        return;
    // The container is appended to the other page, and that page does not become current.
    from->RemoveContainer(container);
    to->AddContainer(container);
    if (OnMoveContainerToPage)
        OnMoveContainerToPage(this, source, dest, container);
    change();
}

void TQnLayoutPageControl::dropPageAt(const QPoint& tabBarPos)
{
    // A drop off the tabs does nothing. A drop on the current tab moves nothing but still marks a
    // change.
    const int index = m_strip->tabAt(tabBarPos);
    if (index < 0)
        return;
    if (index != currentIndex())
        movePage(currentIndex(), index);
    change();
}

bool TQnLayoutPageControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_strip)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Ctrl+left in edit mode starts a page drag. exec returns once the drop is done. The press
        // is consumed, so the strip does not also switch tabs.
        if (m_editMode && mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)
            && currentIndex() >= 0) {
            auto* drag = new QDrag(this);
            auto* mime = new QMimeData;
            mime->setData(QString::fromLatin1(kPageMime), QByteArray());
            drag->setMimeData(mime);
            drag->exec(Qt::MoveAction);
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Every drag is accepted, so both snapshots and pages can land on the strip.
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The drop's position is already in strip coordinates, as dropPageAt expects.
        drop->acceptProposedAction();
        if (qobject_cast<TQnBitmapPanel*>(drop->source()))
            change();   // the snapshot's end of drag moves the container
        else if (drop->mimeData()->hasFormat(QString::fromLatin1(kPageMime)))
            dropPageAt(drop->position().toPoint());
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
