/*
 * The constructor gathers, from the form as it is at that moment, three kinds of user of one
 * source. These are the containers whose extension face reports the source, the coordinator links
 * that name it, and the transfers whose meta source it is. DeleteQuestion and Release then act
 * only on those stored lists. Changes to the form after construction are not seen by them.
 */
#include "viewer/source_users.h"

#include "meta/charge_list.h"
#include "meta/coordinator.h"
#include "meta/coordinator_link.h"
#include "meta/meta_source.h"
#include "viewer/ext_container.h"
#include "viewer/vesk_view_form.h"

#include <QStringList>

namespace {

// An empty text never names a source, so a link with a blank name does not match a source whose
// caption is blank. The object name counts only when it is set.
bool names(const QString& text, const TQnMetaSource* source)
{
    if (text.isEmpty())
        return false;
    return text == source->Caption() || (!source->objectName().isEmpty() && text == source->objectName());
}

} // namespace

TQnSourceUsers::TQnSourceUsers(TVeskViewForm& form, const TQnMetaSource* source) : m_form(form)
{
    TQnContainerList& containers = form.ContainerList();
    for (int i = 0; i < containers.Count(); ++i) {
        TQnContainer* container = containers.Items(i);
        if (IQnExtContainer* face = GetExtContainer(container); face && face->GetMetaSource() == source)
            m_visualizers << container;
    }
    // A link is counted when it names the source as its dependent source. It is also counted as a
    // master, but only for links of the value-source type.
    for (const auto& link : form.Coordinator().Links())
        if (names(link->SOURCE_NAME, source)
            || (link->TYPE_VALUE == TQnFilterStruct::kValueSource && names(link->MASTER_SOURCE, source)))
            m_links << link.get();
    TQnDBChargeList& charges = form.ChargeList();
    for (int i = 0; i < charges.Count(); ++i)
        if (charges.GetItem(i)->MetaSource() == source)
            m_charges << charges.GetItem(i);
}

QString TQnSourceUsers::DeleteQuestion(const QString& caption) const
{
    const QString question = QStringLiteral("Вы действительно хотите удалить %1").arg(caption);
    // With no users the question is the single sentence, without the list of users.
    if (IsEmpty())
        return question;
    QStringList lines{question, QString(), QStringLiteral("Источник используют:")};
    for (TQnContainer* container : m_visualizers)
        lines << QStringLiteral("визуализатор \"%1\"").arg(GetExtContainer(container)->GetCaption());
    for (const TQnFilterStruct* link : m_links)
        lines << QStringLiteral("связь \"%1\"").arg(link->NAME);
    for (const TQnDBCharge* charge : m_charges)
        lines << QStringLiteral("передача \"%1\"").arg(charge->ComponentCaption());
    return lines.join(QLatin1Char('\n'));
}

void TQnSourceUsers::Release(const QString& caption) const
{
    // The views keep what they drew last: emptied, they show no data of a
    // source that is gone, and say where they stand which one it was.
    for (TQnContainer* container : m_visualizers) {
        IQnExtContainer* face = GetExtContainer(container);
        face->SetMetaSource(nullptr);
        face->SetMissingSource(caption);
    }
    // Links are only switched off, not removed, so they stay in the coordinator and keep naming
    // the deleted source.
    for (TQnFilterStruct* link : m_links)
        link->ACTIVE = false;
}
