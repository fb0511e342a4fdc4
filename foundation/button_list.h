#pragma once
#include <QObject>
#include <QStringList>

class TQnIniFile;

// A list of container command lines in order: the commands a document-level
// visualizer shows. Stored in an ini section as "BUTTON_COUNT" and
// "BUTTON_LINE_%d" (0 to count - 1).
class TQnButtonList : public QObject
{
    Q_OBJECT
public:
    explicit TQnButtonList(QObject* owner = nullptr);

    void add(const QString& line) { m_lines << line; }
    void clear() { m_lines.clear(); }
    int count() const { return int(m_lines.size()); }
    // Raises EListError for an index outside the list.
    QString getLine(int index) const;
    const QStringList& lines() const { return m_lines; }
    // Some line equals line, both trimmed, letter case significant.
    bool contains(const QString& line) const;
    // Clears; then, with both given, takes in source order every source line
    // whose caption (second field) is among captions, ignoring case.
    void assignSelected(const TQnButtonList* source, const QStringList* captions);
    // Captions cleared and filled with every line's caption (nothing for null).
    void getCaptions(QStringList* captions) const;
    // The caption field of a command line.
    static QString captionOf(const QString& line);

    // Nothing for a null ini. A missing line reads as an empty one.
    void loadFromIni(const TQnIniFile* ini, const QString& section);
    // Nothing for a null ini. The section is erased first.
    void saveToIni(TQnIniFile* ini, const QString& section) const;

private:
    QStringList m_lines;
};
