#pragma once
// Parts of a document built in code, shared by the tests and the
// benchmarks (no test framework here).
#include "data/sql_script.h"
#include "foundation/button_list.h"
#include "meta/meta_source.h"
#include "viewer/container_factory.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QStringList>

namespace vesk::test {

// A container of that kind (a grid, a chart, a cube) over the source on the
// sheet of the document window, offering the command lines given.
inline TQnContainer* addContainer(TVeskViewForm& w, QWidget* sheet, int kind, TQnMetaSource* source,
                                  const QStringList& lines = {})
{
    TQnContainer* container = CreateExtContainer(&w, kind);
    IQnExtContainer* face = GetExtContainer(container);
    face->SetMetaSource(source);
    for (const QString& line : lines)
        face->GetEnabledButtons()->add(line);
    w.PageControl()->ManagerOf(sheet)->AddContainer(container);
    w.ContainerList().Add(container);
    return container;
}

// An SQL script of one statement over the connection given.
inline void addSqlScript(TVeskViewForm& w, const char* caption, const char* database, const char* sql)
{
    auto script = std::make_unique<TQnSQLScript>();
    script->setSQLCaption(QString::fromUtf8(caption));
    script->setTechnology(dtADO);
    script->setDatabaseName(QString::fromUtf8(database));
    script->setSQL({QString::fromUtf8(sql)});
    w.SQLScriptList().Add(std::move(script));
}

} // namespace vesk::test
