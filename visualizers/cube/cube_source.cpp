/*
 * Keeps the fields a data set contributes and the cache loaded from them, and tells linked engines
 * of each change through TCubeSourceDataLink. A link joins a source's m_links via setSource. The
 * source calls sourceDeactivating before the cache a link reads is cleared or reloaded, and
 * sourceOpened once the new cache and field columns are in place. Its destructor detaches each
 * link before calling sourceDestroying. While streaming, setActive only stores the flag, and
 * loaded() applies it.
 */
#include "visualizers/cube/cube_source.h"
#include "platform/dataset/dataset.h"
#include "visualizers/cube/cube_texts.h"
#include <algorithm>

void TCubeSourceField::setFieldName(const QString& name)
{
    // The caption follows the rename only while it still equals the old name, ignoring surrounding
    // spaces, so a field whose name and label are both empty gets the name as its caption.
    if (displayLabel.trimmed() == m_fieldName.trimmed())
        displayLabel = name;
    m_fieldName = name;
}

void TCubeSourceField::assign(const TCubeSourceField& other)
{
    // column is not copied; it stays tied to this field's own last load.
    m_fieldName = other.m_fieldName;
    fieldType = other.fieldType;
    displayLabel = other.displayLabel;
    dateSplit = other.dateSplit;
}

TCubeSourceField* TCubeSourceFields::add(const QString& fieldName, TCubeFieldType type,
                                         const QString& displayLabel)
{
    TCubeSourceField* f = add();
    f->setFieldName(fieldName);
    f->fieldType = type;
    if (!displayLabel.isEmpty())
        f->displayLabel = displayLabel;
    return f;
}

int TCubeSourceFields::indexOfLabel(const QString& label) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->displayLabel == label)
            return i;
    return -1;
}

TCubeSourceDataLink::~TCubeSourceDataLink()
{
    setSource(nullptr);
}

void TCubeSourceDataLink::setSource(TCubeSource* source)
{
    // Setting the same source again does nothing, so a link is never listed twice.
    if (source == m_source)
        return;
    if (m_source) {
        auto& v = m_source->m_links;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    m_source = source;
    if (m_source)
        m_source->m_links.push_back(this);
}

TCubeSource::TCubeSource(QObject* owner) : QObject(owner) {}

TCubeSource::~TCubeSource()
{
    // Each setSource(nullptr) erases the back link from m_links, so the list shrinks to empty. A
    // link is told of the destruction only after it has left.
    while (!m_links.empty()) {
        TCubeSourceDataLink* link = m_links.back();
        link->setSource(nullptr);
        link->sourceDestroying();
    }
}

void TCubeSource::setActive(bool on)
{
    if (m_loading) {
        m_active = on;
        return;
    }
    if (on) {
        m_active = true;
        // The cache is emptied first, so open() sees no loaded data and does not call
        // sourceDeactivating on this path.
        m_cache.clear();
        try {
            open();
        } catch (...) {
            m_active = false;
            throw;
        }
        return;
    }
    // Linked engines go inactive before the cache they read disappears.
    const std::vector<TCubeSourceDataLink*> links = m_links;
    // The loop runs over a copy, so links that leave or join during their callback do not disturb
    // it.
    for (TCubeSourceDataLink* link : links)
        link->sourceDeactivating();
    m_active = false;
    m_cache.clear();
    // Field columns pointed into the cleared cache, so they are reset.
    for (int i = 0; i < m_fields.count(); ++i)
        m_fields.item(i)->column = nullptr;
}

void TCubeSource::loaded()
{
    m_loading = false;
    if (!m_active)
        return;
    // Only EQnError is swallowed, leaving the source inactive, since setActive restored the flag;
    // other exceptions pass on.
    try {
        setActive(true);
    } catch (const EQnError&) {
        // A source read from a stream stays inactive when its data fails.
    }
}

void TCubeSource::open()
{
    // Reloading replaces the columns that built cubes point into.
    if (m_cache.recordCount() > 0 || m_cache.dimCount() > 0 || m_cache.factCount() > 0) {
        const std::vector<TCubeSourceDataLink*> links = m_links;
        for (TCubeSourceDataLink* link : links)
            link->sourceDeactivating();
    }
    // Until the load succeeds the source reads as inactive with no field columns, so a missing
    // field or a failed load leaves it that way.
    m_active = false;
    for (int i = 0; i < m_fields.count(); ++i)
        m_fields.item(i)->column = nullptr;
    if (!m_dataSet)
        raiseCubeError(TCubeText::errDataSetNotAssigned);
    std::vector<TCubeCacheFieldSpec> dims, dates, facts;
    for (int i = 0; i < m_fields.count(); ++i) {
        const TCubeSourceField* f = m_fields.item(i);
        m_dataSet->fieldByName(f->fieldName());   // a missing field raises here
        TCubeCacheFieldSpec spec{f->fieldName(), f->displayLabel,
                                 f->dateSplit ? f->dateSplit : kDefaultDateSplit};
        switch (f->fieldType) {
        case cftDimension: dims.push_back(spec); break;
        case cftDate: dates.push_back(spec); break;
        case cftCase: facts.push_back(spec); break;
        }
    }
    m_cache.load(*m_dataSet, dims, dates, facts);
    for (int i = 0; i < m_fields.count(); ++i) {
        TCubeSourceField* f = m_fields.item(i);
        // Only fields the cache lists as dimensions get a column; any other name gets nullptr.
        const int k = m_cache.indexOfDim(f->fieldName());
        f->column = k >= 0 ? m_cache.dimColumn(k) : nullptr;
    }
    // Links hear sourceOpened only after the active flag and the columns are set.
    m_active = true;
    const std::vector<TCubeSourceDataLink*> links = m_links;
    for (TCubeSourceDataLink* link : links)
        link->sourceOpened();
}

QString TCubeSource::getFieldCaption(const QString& name) const
{
    // A name present as both dimension and fact yields the dimension's caption.
    int k = m_cache.indexOfDim(name);
    if (k >= 0)
        return m_cache.dimColumn(k)->displayLabel;
    k = m_cache.indexOfFact(name);
    if (k >= 0)
        return m_cache.factColumn(k)->displayLabel;
    return QString();
}
