#pragma once
#include "viewer/ext_container.h"
#include "viewer/source_follower.h"
#include "visualizers/db_cube.h"

#include <memory>

// The OLAP cube visualizer of a document's layout pages: the cube with a
// chosen subset of commands, script drop-downs and its settings in
// "pages.ini". It refreshes itself when its meta source returns to browsing,
// keeps the arrangement stored in the document across refreshes, and stores a
// user's new arrangement (marking the document modified). It is built anew
// too when the rows under it change while its source browses, and its
// «Обновить» reads the source again when a stop left it unread.
class TQnExtDBCube : public TQnDBCube, public IQnExtContainerProvider
{
    Q_OBJECT
public:
    explicit TQnExtDBCube(QWidget* owner = nullptr);
    ~TQnExtDBCube() override;

    IQnExtContainer* extContainer() override;
    static const QStringList& OfferedLines();

    void FormEnabledButtons();
    // Binds the source and refreshes when it returns to browsing.
    void BindMetaSource(TQnMetaSource* source);
    void buildButtons() override;
    void prepare() override;
    bool refreshing() const { return m_refreshing; }

private:
    class Face;
    void afterBuild();
    void sourceStateChanged();
    void refreshKeepingLayout();

    std::unique_ptr<Face> m_face;
    bool m_refreshing = false;
    TQnSourceFollower m_follower;
};
