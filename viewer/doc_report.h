#pragma once
#include "viewer/ext_container.h"
#include "viewer/source_follower.h"
#include "visualizers/db_report.h"

#include <memory>

// The report visualizer of a document's layout pages: the report with a
// chosen subset of commands, script drop-downs and its settings in
// "pages.ini", its template kept as Reports/_<section>.frf beside that file.
// It is shown again when its source opens, its filter text changes or the
// source asks for an update, while the report is active.
class TQnExtDBReport : public TQnDBReport, public IQnExtContainerProvider
{
    Q_OBJECT
public:
    explicit TQnExtDBReport(QWidget* owner = nullptr);
    ~TQnExtDBReport() override;

    IQnExtContainer* extContainer() override;
    static const QStringList& OfferedLines();
    // The template file of a settings section of the ini file at iniPath.
    static QString TemplatePath(const QString& iniPath, const QString& section);

    // The template file the settings named and the document did not hold,
    // relative to the part file ("Reports/_PAGE_0_CONTAINER_0.frf"); empty
    // when it was read, or written since.
    const QString& MissingTemplate() const { return m_missingTemplate; }

    void FormEnabledButtons();
    void BindMetaSource(TQnMetaSource* source);
    void buildButtons() override;
    void prepare() override;

private:
    class Face;

    std::unique_ptr<Face> m_face;
    QString m_missingTemplate;
    TQnSourceFollower m_follower;
};
