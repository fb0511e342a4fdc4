#pragma once
#include <QList>
#include <QString>

class TQnContainer;
class TQnFilterStruct;
class TQnMetaSource;
class TVeskViewForm;

// What a document has bound to one meta source: the visualizers showing it
// and the links naming it as their dependent or master source. Deleting the
// source names them first and lets go of them after.
class TQnSourceUsers
{
public:
    TQnSourceUsers(TVeskViewForm& form, const TQnMetaSource* source);

    bool IsEmpty() const { return m_visualizers.isEmpty() && m_links.isEmpty(); }
    const QList<TQnContainer*>& Visualizers() const { return m_visualizers; }
    const QList<TQnFilterStruct*>& Links() const { return m_links; }
    // The question before deleting the source, naming each user on a line.
    QString DeleteQuestion(const QString& caption) const;
    // Unbinds the visualizers (each then shows none of the old data and says
    // that the source of that caption is missing) and switches the links off.
    void Release(const QString& caption) const;

private:
    TVeskViewForm& m_form;
    QList<TQnContainer*> m_visualizers;
    QList<TQnFilterStruct*> m_links;
};
