#pragma once
#include <QList>
#include <QString>

class TQnContainer;
class TQnDBCharge;
class TQnFilterStruct;
class TQnMetaSource;
class TVeskViewForm;

// What a document has bound to one meta source: the visualizers showing it,
// the links naming it as their dependent or master source and the transfers
// reading it. Deleting the source names them first and lets go of them after.
class TQnSourceUsers
{
public:
    TQnSourceUsers(TVeskViewForm& form, const TQnMetaSource* source);

    bool IsEmpty() const { return m_visualizers.isEmpty() && m_links.isEmpty() && m_charges.isEmpty(); }
    const QList<TQnContainer*>& Visualizers() const { return m_visualizers; }
    const QList<TQnFilterStruct*>& Links() const { return m_links; }
    const QList<TQnDBCharge*>& Charges() const { return m_charges; }
    // The question before deleting the source, naming each user on a line.
    QString DeleteQuestion(const QString& caption) const;
    // Unbinds the visualizers (each then shows none of the old data and says
    // that the source of that caption is missing) and switches the links off.
    // The transfers keep the source's name, to say which one they miss.
    void Release(const QString& caption) const;

private:
    TVeskViewForm& m_form;
    QList<TQnContainer*> m_visualizers;
    QList<TQnFilterStruct*> m_links;
    QList<TQnDBCharge*> m_charges;
};
