#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>
#include "visualizers/cube/cube_cache.h"
#include "visualizers/cube/cube_common.h"
#include "platform/dataset/dataset.h"

class TCubeSource;
class TCubeEngine;

// One field of a data set that feeds a cube, and as what.
class TCubeSourceField
{
public:
    const QString& fieldName() const { return m_fieldName; }
    // A caption that still equals the old name follows the rename.
    void setFieldName(const QString& name);
    TCubeFieldType fieldType = cftDimension;
    QString displayLabel;
    TDateSplit dateSplit = 0;
    // The cache column the field became after the last load (dimensions and
    // dates only), else nullptr.
    TCubeCacheStrCol* column = nullptr;
    void assign(const TCubeSourceField& other);

private:
    QString m_fieldName;
};

class TCubeSourceFields : public TCubeCollection<TCubeSourceField>
{
public:
    TCubeSourceField* add(const QString& fieldName, TCubeFieldType type = cftDimension,
                          const QString& displayLabel = QString());
    using TCubeCollection<TCubeSourceField>::add;
    // First field whose caption equals label exactly, else -1.
    int indexOfLabel(const QString& label) const;
};

// The source side of the link between a source and an engine.
class TCubeSourceDataLink
{
public:
    virtual ~TCubeSourceDataLink();
    TCubeSource* source() const { return m_source; }
    // Leaves the old source's link list and joins the new one's.
    void setSource(TCubeSource* source);
    TCubeEngine* engine = nullptr;

protected:
    friend class TCubeSource;
    // The source is about to go inactive.
    virtual void sourceDeactivating() {}
    // The source has just loaded its cache.
    virtual void sourceOpened() {}
    // The source is being destroyed (the link has already left it).
    virtual void sourceDestroying() {}

private:
    TCubeSource* m_source = nullptr;
};

// Names the fields of a data set that feed a cube, and loads them into the cache.
class TCubeSource : public QObject
{
    Q_OBJECT
public:
    explicit TCubeSource(QObject* owner = nullptr);
    ~TCubeSource() override;

    bool active() const { return m_active; }
    // On: clears the cache and opens (a failure leaves it inactive and
    // passes on). Off: sets every linked engine inactive, then clears.
    void setActive(bool on);
    TDataSet* dataSet() const { return m_dataSet; }
    void setDataSet(TDataSet* dataSet) { m_dataSet = dataSet; }
    TCubeSourceFields& fields() { return m_fields; }
    const TCubeSourceFields& fields() const { return m_fields; }
    TCubeCacheBase& cache() { return m_cache; }
    const TCubeCacheBase& cache() const { return m_cache; }

    // Loads the cache from the data set; may be called while active (reload).
    void open();
    // Caption of the cache column named name (dimension first, then fact), or "".
    QString getFieldCaption(const QString& name) const;

    // Streaming: while loading, Active is only stored; loaded() applies it.
    void beginLoading() { m_loading = true; }
    void loaded();
    bool isLoading() const { return m_loading; }

    const std::vector<TCubeSourceDataLink*>& links() const { return m_links; }

private:
    friend class TCubeSourceDataLink;
    bool m_active = false;
    bool m_loading = false;
    QPointer<TDataSet> m_dataSet;   // a data set that dies is simply gone
    TCubeSourceFields m_fields;
    TCubeCacheBase m_cache;
    std::vector<TCubeSourceDataLink*> m_links;
};
