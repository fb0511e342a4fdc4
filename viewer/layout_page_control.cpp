#include "viewer/layout_page_control.h"

#include "foundation/ini_file.h"
#include "platform/ui/ui_service.h"
#include "foundation/ui/container.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "viewer/bitmap_panel.h"
#include "viewer/container_factory.h"
#include "viewer/container_list.h"
#include "visualizers/db_grid.h"

#include <QDrag>
#include <QHash>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>
#include <memory>

namespace {

const char* const kPageMime = "application/x-vesk-layout-page";

} // namespace

TQnLayoutPageControl::TQnLayoutPageControl(QWidget* parent) : QTabWidget(parent)
{
    tabBar()->setAcceptDrops(true);
    tabBar()->installEventFilter(this);
}

void TQnLayoutPageControl::change()
{
    if (OnChangeControl)
        OnChangeControl(this);
}

QWidget* TQnLayoutPageControl::AddPage(const QString& caption)
{
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* manager = new TQnLayoutManager(sheet);
    layout->addWidget(manager);
    manager->setEmptyText(QStringLiteral("Разместите один из визуализаторов"));
    manager->SetEditMode(m_editMode);
    manager->OnDragEndBmpPanel = [this](TQnBitmapPanel* panel, QObject* target, const QPoint& pos) {
        snapshotDragEnded(panel, target, pos);
    };
    manager->OnDblClickBmpPanel = [](TQnBitmapPanel*) {};
    manager->OnChange = [this](QObject*) { change(); };
    manager->OnExchangeContainer = [this](QObject* sender, TQnContainer* c1, TQnContainer* c2) {
        if (OnExchangeContainer)
            OnExchangeContainer(sender, c1, c2);
    };
    const int index = addTab(sheet, caption);
    if (m_loading) {
        // Shown when the load ends: a hidden tab costs the tab bar nothing
        // to lay out again for each page added after it.
        setTabVisible(index, false);
        return sheet;
    }
    setCurrentIndex(index);
    change();
    return sheet;
}

TQnLayoutManager* TQnLayoutPageControl::ManagerOf(QWidget* sheet) const
{
    return sheet ? sheet->findChild<TQnLayoutManager*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TQnLayoutManager* TQnLayoutPageControl::ActiveManager() const
{
    return ManagerOf(currentWidget());
}

TQnLayoutPageControl::~TQnLayoutPageControl()
{
    m_loading = true;
    ClearPages();
}

void TQnLayoutPageControl::ClearPages()
{
    // The first page is made current once and the others go from the last,
    // with the control hidden: taking a page before the current one, or
    // taking a tab from a shown tab bar, costs a pass over all the others.
    const bool shown = !isHidden();
    if (count() > 1) {
        hide();
        setCurrentIndex(0);
    }
    while (count() > 0) {
        QWidget* sheet = widget(count() - 1);
        removeTab(count() - 1);
        delete sheet;
    }
    if (shown && isHidden())
        show();
    if (!m_loading)
        change();
}

void TQnLayoutPageControl::showLoadedTabs()
{
    // The tab of every page not hidden by its manager shows; the last of
    // them is the active page (the last page when all are hidden).
    int active = count() - 1;
    for (int i = 0; i < count(); ++i) {
        const TQnLayoutManager* manager = ManagerOf(widget(i));
        if (manager && !manager->Hidden()) {
            setTabVisible(i, true);
            active = i;
        }
    }
    if (active >= 0)
        setCurrentIndex(active);
}

void TQnLayoutPageControl::movePageBy(int step)
{
    const int from = currentIndex();
    if (from < 0)
        return;
    const int n = count();
    const int to = ((from + step) % n + n) % n;
    tabBar()->moveTab(from, to);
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

void TQnLayoutPageControl::RestoreGridColumns()
{
    TQnLayoutManager* manager = ActiveManager();
    if (!manager)
        return;
    for (int i = 0; i < manager->Containers()->Count(); ++i)
        if (auto* grid = qobject_cast<TQnDBGrid*>(manager->Containers()->Items(i)))
            grid->RestoreColumns();
}

void TQnLayoutPageControl::SetEditMode(bool value)
{
    if (value == m_editMode)
        return;
    m_editMode = value;
    QWidget* active = currentWidget();
    for (int i = 0; i < count(); ++i) {
        TQnLayoutManager* manager = ManagerOf(widget(i));
        if (!manager)
            continue;
        manager->SetEditMode(value);
        setTabVisible(i, value || !manager->Hidden());
    }
    const int index = indexOf(active);
    if (index >= 0 && isTabVisible(index))
        setCurrentIndex(index);
}

// ---- pages.ini ----

void TQnLayoutPageControl::LoadFromIni(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    const auto pageSectionOf = [](int i) { return QStringLiteral("PAGE_%1").arg(i); };
    const auto containerSectionOf = [](const QString& page, int k) {
        return page + QStringLiteral("_CONTAINER_%1").arg(k);
    };
    const int pageCount = ini->ReadItemCount(section, QStringLiteral("PAGE_COUNT"),
                                             [&](int i) { return ini->SectionExists(pageSectionOf(i)); });
    m_activePageIndexRead = ini->ReadNumber(section, QStringLiteral("ACTIVE_PAGE_INDEX"), -1);
    // Pages are read with the control hidden: a shown tab bar lays out
    // every tab again for each tab added, hidden or shown.
    struct Loading
    {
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
    m_loading = true;
    hide();
    ClearPages();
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
    for (int i = 0; sources && i < sources->GetCount(); ++i)
        if (!sourceByCaption.contains(sources->GetItem(i)->Caption()))
            sourceByCaption.insert(sources->GetItem(i)->Caption(), sources->GetItem(i));

    for (int i = 0; i < pageCount; ++i) {
        const QString pageSection = pageSectionOf(i);
        QWidget* sheet = AddPage(ini->ReadString(pageSection, QStringLiteral("PAGE_CAPTION"), QString()));
        TQnLayoutManager* manager = ManagerOf(sheet);
        const int containerCount = ini->ReadItemCount(
            pageSection, QStringLiteral("CONTAINER_COUNT"),
            [&](int k) { return ini->SectionExists(containerSectionOf(pageSection, k)); });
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
            container->setOnModified([this](QObject*) { change(); });
            face->SetMetaScript(scripts);
            face->SetSQLScriptList(sqlScripts);
            const QString sourceName = ini->ReadString(containerSection, QStringLiteral("METASOURCE_NAME"), QString());
            if (sources)
                face->SetMetaSource(sourceByCaption.value(sourceName));
            face->ReadSettings(ini, containerSection);
            face->ReadUserSettings(ini, userSection);
            manager->AddContainer(held.release());
            if (all)
                all->Add(container);
        }
        manager->ReadLayout(ini, pageSection);
    }
}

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
        ini->WriteInteger(pageSection, QStringLiteral("CONTAINER_COUNT"), containers->Count());
        for (int k = 0; k < containers->Count(); ++k) {
            const QString containerSection = pageSection + QStringLiteral("_CONTAINER_%1").arg(k);
            const QString userSection = containerSection + QStringLiteral("_USERSETTINGS");
            IQnExtContainer* face = GetExtContainer(containers->Items(k));
            ini->EraseSection(containerSection);
            ini->EraseSection(userSection);
            if (!face)
                continue;
            face->WriteSettings(ini, containerSection);
            face->WriteUserSettings(ini, userSection);
            ini->WriteString(containerSection, QStringLiteral("CONTAINER_TYPE"), ExtKindToStr(face->GetKind()));
            if (TQnMetaSource* source = face->GetMetaSource())
                ini->WriteString(containerSection, QStringLiteral("METASOURCE_NAME"), source->Caption());
        }
        manager->WriteLayout(ini, pageSection);
    }
}

void TQnLayoutPageControl::LoadFromFile(const QString& path, const QString& section)
{
    TQnIniFile ini(path);
    LoadFromIni(&ini, section);
}

void TQnLayoutPageControl::SaveToFile(const QString& path, const QString& section)
{
    TQnIniFile ini(path);
    SaveToIni(&ini, section);
    ini.UpdateFile();
}

// ---- drag and drop ----

void TQnLayoutPageControl::snapshotDragEnded(TQnBitmapPanel* panel, QObject* target, const QPoint& pos)
{
    if (!panel || !panel->container() || (target != this && target != tabBar()))
        return;
    const QPoint barPos = target == this ? tabBar()->mapFrom(this, pos) : pos;
    const int index = tabBar()->tabAt(barPos);
    if (index < 0 || index == currentIndex())
        return;
    TQnContainer* container = panel->container();
    QWidget* source = currentWidget();
    QWidget* dest = widget(index);
    TQnLayoutManager* from = ManagerOf(source);
    TQnLayoutManager* to = ManagerOf(dest);
    if (!from || !to)
        return;
    from->RemoveContainer(container);
    to->AddContainer(container);
    if (OnMoveContainerToPage)
        OnMoveContainerToPage(this, source, dest, container);
    change();
}

void TQnLayoutPageControl::dropPageAt(const QPoint& tabBarPos)
{
    const int index = tabBar()->tabAt(tabBarPos);
    if (index < 0)
        return;
    if (index != currentIndex())
        tabBar()->moveTab(currentIndex(), index);
    change();
}

bool TQnLayoutPageControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != tabBar())
        return QTabWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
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
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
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
    return QTabWidget::eventFilter(watched, event);
}
