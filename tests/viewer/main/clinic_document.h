#pragma once
// A clinic's document built in code, beside its SQLite database: one source
// "Визиты" over the doctors (alias D) and the visits, the visit's doctor
// stored by code (DOCTOR_ID) and chosen by name, shown in a grid on the page
// "Визиты" that offers the record commands.
#include "meta/meta_source.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "viewer/doc_grid.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace vesk::test {

struct ClinicField
{
    const char* name;
    const char* caption;
    const char* width;
    const char* line;
    const char* switches;
};

// The database dbName beside docPath made by the statements (tables DOCTORS
// and VISITS), and the document with the visits' fields.
inline void makeClinicDocument(const QString& docPath, const char* dbName, const QStringList& statements,
                               const std::vector<ClinicField>& fields)
{
    const QString db = QString::fromUtf8(dbName);
    ASSERT_NO_FATAL_FAILURE(makeSqliteFile(QFileInfo(docPath).dir().filePath(db), statements));
    TVeskViewForm w;
    addSqliteConnection(w, QStringLiteral("CLINIC"), db);
    TQnMetaSource* visits = addAdoSource(w, QStringLiteral("Визиты"), dtTable, QStringLiteral("CLINIC"));
    visits->Tables().AddTable(QString(), QStringLiteral("DOCTORS"), QStringLiteral("D"), QStringLiteral("ID"),
                              QString());
    visits->Tables().AddTable(QString(), QStringLiteral("VISITS"), QString(), QStringLiteral("ID"),
                              QStringLiteral("DOCTOR_ID-D"));
    for (const ClinicField& f : fields)
        visits->Fields().AddField(f.name, f.caption, f.width, f.line, f.switches);
    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Визиты"));
    addContainer(w, sheet, ekGrid, visits, TQnExtDBGrid::OfferedLines());
    w.SaveFileAs(docPath);
}

} // namespace vesk::test
