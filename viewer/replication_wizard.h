#pragma once
#include "meta/meta_source.h"
#include <QString>

class TVeskViewForm;

// Runs the replication wizard and, after OK, adds its sources and transfers to
// the document. Errors while building a transfer are raised after the
// transfers built before it were kept. The caller rebuilds the sources and
// transfers branches of the designer tree and marks the document modified,
// also after Cancel.
void RunReplicationWizard(TVeskViewForm& form);

// A meta source over one table of a database, added to the window's source
// list: the caption is `caption` unless a source already has exactly that
// caption (then the first free one), prepared with its fields.
TQnMetaSource* CreateTableSource(TVeskViewForm& form, const QString& databaseName, const QString& tableName,
                                 TDataTechnology technology, const QString& caption);
