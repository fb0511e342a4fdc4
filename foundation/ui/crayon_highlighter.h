#pragma once
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <vector>

class TQnCrayons;

// Colours the text of an editor by its rules, one line (block) at a time, as
// the text changes: keywords as whole words, then regions, then variables,
// a later rule winning over an earlier one. A region open at a line's end
// (a comment running over several lines) is carried into the next line, one
// bit per region rule, so only the lines a change touches are coloured again.
// The colours live beside the text, not in it: they add no undo steps and do
// not change the document.
class TQnCrayonHighlighter : public QSyntaxHighlighter
{
public:
    // Owned by the document it colours.
    TQnCrayonHighlighter(const TQnCrayons& rules, QTextDocument* document);

    bool enabled() const { return m_enabled; }
    // Takes the rules as they are now and colours the whole text again (or
    // takes every colour away when off).
    void refresh(bool enabled);

    // The colour and weight the rules give the character at a position of
    // the document (an empty format for a plain character).
    QTextCharFormat formatAt(int position) const;

protected:
    void highlightBlock(const QString& text) override;

private:
    struct Rule
    {
        QString text;    // keyword or variable, upper case
        QString open;    // region, upper case
        QString close;
        QTextCharFormat format;
    };
    void takeRules();

    const TQnCrayons& m_rules;
    quint64 m_revision = 0;   // of the rules the copies below were taken from
    bool m_enabled = true;
    std::vector<Rule> m_keywords;
    std::vector<Rule> m_regions;
    std::vector<Rule> m_variables;
};
