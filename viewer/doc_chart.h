#pragma once
#include "viewer/ext_container.h"
#include "viewer/source_follower.h"
#include "visualizers/db_chart.h"

#include <memory>

// The chart visualizer of a document's layout pages: the chart with a chosen
// subset of commands, script drop-downs, its settings in "pages.ini", and a
// rebuild whenever its meta source opens or its filter text changes.
class TQnExtDBChart : public TQnDBChart, public IQnExtContainerProvider
{
    Q_OBJECT
public:
    explicit TQnExtDBChart(QWidget* owner = nullptr);
    ~TQnExtDBChart() override;

    IQnExtContainer* extContainer() override;
    static const QStringList& OfferedLines();

    void FormEnabledButtons();
    // Binds the source and follows it (open, filter, update request).
    void BindMetaSource(TQnMetaSource* source);
    void buildButtons() override;
    void prepare() override;

private:
    class Face;

    std::unique_ptr<Face> m_face;
    TQnSourceFollower m_follower;
};
