/*
 * Snapshots the coordinator's links per dependent source and, after a designer command, hooks the
 * links again and re-reads only the sources whose links changed. DesignerLinkState turns each link
 * into one joined line under its SOURCE_NAME key. DesignerApplyLinks takes a fresh state after
 * Attach and compares it with the state taken before the command. For each changed source name it
 * shows the source anew and, when its dataset is open, reports a data change. All of this runs
 * between remembering and restoring the record positions of the meta sources.
 */
#include "viewer/designer_links.h"

#include "meta/coordinator.h"
#include "meta/coordinator_link.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "viewer/designer_page_commands.h"
#include "viewer/source_positions.h"
#include "viewer/vesk_view_form.h"
#include "viewer/view_form_steps.h"

TDesignerLinkState DesignerLinkState(TVeskViewForm& form)
{
    TDesignerLinkState state;
    for (const auto& link : form.Coordinator().Links()) {
        // What a computation writes into VALUE is no change of the link.
        const QString value = link->TYPE_VALUE == TQnFilterStruct::kValueExpression ? link->VALUE : QString();
        const QStringList members{link->NAME,
                                  QString::number(link->TYPE_RELATION),
                                  link->FIELD_NAME,
                                  link->SIGN,
                                  QString::number(link->TYPE_VALUE),
                                  value,
                                  link->DEFAULT_VALUE,
                                  link->ACTIVE ? QStringLiteral("1") : QStringLiteral("0"),
                                  link->MASTER_SOURCE,
                                  link->MASTER_FIELD,
                                  link->CHECK_NULL ? QStringLiteral("1") : QStringLiteral("0")};
        // The fields are joined by a single separator character, so each link compares as one
        // string. Lines are appended in the coordinator's list order, so reordering a source's
        // links also counts as a change.
        state[link->SOURCE_NAME] << members.join(QChar(0x1f));
    }
    return state;
}

void DesignerApplyLinks(TVeskViewForm& form, const TDesignerLinkState& before)
{
    TQnMetaCoordinator& coordinator = form.Coordinator();
    // Attach runs before the second snapshot, so the state compared with `before` is the one the
    // coordinator holds after hooking.
    viewer_steps::guarded([&] { coordinator.Attach(); });
    const TDesignerLinkState after = DesignerLinkState(form);
    QStringList changed;
    // A name whose line list differs counts as changed. So does a name gone since: value() then
    // returns an empty list, which differs from its non-empty lines. Example: [a, b] before and
    // [a] after marks the source as changed.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key()) != it.value())
            changed << it.key();
    // Names that appear only after, such as a source that got its first link, are added once;
    // names already collected are skipped.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) && !changed.contains(it.key()))
            changed << it.key();
    if (changed.isEmpty())
        return;
    // Positions are remembered only when something changed. They are restored after every refresh,
    // so each source goes back to the record it stood on.
    TQnSourcePositions positions;
    positions.Remember(form.MetaSourceList(), coordinator);
    QList<TQnMetaSource*> done;
    for (const QString& name : std::as_const(changed)) {
        TQnMetaSource* source = nullptr;
        viewer_steps::guarded([&] { source = coordinator.FindSource(name); });
        // A name with no source now, or a source already handled under another name, is skipped.
        if (!source || done.contains(source))
            continue;
        done << source;
        DesignerShowSourceAnew(form, source);
        // Only a source whose dataset is open gets SourceDataChange; a closed one is only shown
        // anew.
        if (const TDataSet* ds = source->dataSet(); ds && ds->active())
            viewer_steps::guarded([&] { coordinator.SourceDataChange(source); });
    }
    viewer_steps::guarded([&positions] { positions.Restore(); });
}
