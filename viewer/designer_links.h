#pragma once
#include <QHash>
#include <QStringList>

class TVeskViewForm;

// The links of each dependent source as they stand, one line per link in
// list order: taken before a designer command that may change links, and
// given to DesignerApplyLinks after it.
using TDesignerLinkState = QHash<QString, QStringList>;
TDesignerLinkState DesignerLinkState(TVeskViewForm& form);

// Links changed in designer mode act at once, as leaving designer mode makes
// them act: every source is hooked to the links again (a source added since
// among them), and each source whose links differ from `before` is read anew
// (when it was open or a visualizer shows it) with its filter and macros from
// its masters' current records; the sources that depend on it follow the
// record it stands on, and each goes back to the record it stood on.
void DesignerApplyLinks(TVeskViewForm& form, const TDesignerLinkState& before);
