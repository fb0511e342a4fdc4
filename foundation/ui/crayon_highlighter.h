#pragma once
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextDocument>
#include <vector>

class QTextBlock;
class TQnCrayons;

// Colours the text of an editor by its rules, one line (block) at a time:
// keywords as whole words, then regions, then variables, a later rule winning
// over an earlier one. A region (a string, a comment) is coloured only when
// its closing text is found, however many lines below; one left open colours
// nothing.
//
// A key costs the same in a long text as in a short one: the lines a change
// touches and the lines in sight are coloured at once; a line out of sight is
// coloured when it comes into sight or is asked about. Each line keeps which
// regions are open at its end, and the text keeps, for each region, the last
// line holding its closing text, so whether an open region closes is known
// without reading the lines below. Only the lines whose colours change are
// laid out and painted again.
//
// The colours live beside the text, not in it: they add no undo steps and do
// not change the document.
class TQnCrayonHighlighter : public QObject
{
    Q_OBJECT
public:
    // Colours the document of view; owned by the view.
    TQnCrayonHighlighter(const TQnCrayons& rules, QPlainTextEdit* view);

    bool enabled() const { return m_enabled; }
    // Takes the rules as they are now and colours the whole text again (or
    // takes every colour away when off).
    void refresh(bool enabled);

    // The colour and weight the rules give the character at a position of
    // the document (an empty format for a plain character); its line is
    // coloured first when it was not yet.
    QTextCharFormat formatAt(int position);

    // Lines read to colour them or to carry their open regions on, since the
    // highlighter was made: what typing costs.
    qint64 linesRead() const { return m_linesRead; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Rule
    {
        QString text;    // keyword or variable, upper case
        QString open;    // region, upper case
        QString close;
        int format = 0;  // index into m_formats
    };
    struct Span
    {
        int start;
        int length;
        int format;
    };
    class LineState;

    void takeRules();
    void restart();
    void contentsChanged(int from, int removed, int added);
    // The open regions at the start of every line up to this one are known.
    void carryStatesTo(int blockNumber);
    // The regions whose closing text stands in a line after this one.
    quint64 closedAfter(int blockNumber) const;
    void findLastCloses(int from, int to, int blockDelta);
    // Colours a line whose colours may be out of date.
    void colourLine(const QTextBlock& block, int blockNumber);
    void colourSight();
    LineState& state(const QTextBlock& block);
    quint64 closesIn(const QString& scan) const;
    // Region spans of a line (upper case, with CR LF added) starting inside
    // the regions of in; the regions open at its end. spans may be null.
    quint64 scanRegions(const QString& scan, int length, quint64 in, quint64 after,
                        std::vector<Span>* spans) const;

    const TQnCrayons& m_rules;
    QPointer<QPlainTextEdit> m_view;
    QPointer<QTextDocument> m_document;
    quint64 m_revision = 0;   // of the rules the copies below were taken from
    bool m_enabled = true;
    std::vector<Rule> m_keywords;
    std::vector<Rule> m_regions;
    std::vector<Rule> m_variables;
    std::vector<QTextCharFormat> m_formats;
    // Grows when the rules or the switch change: every line is coloured again.
    quint64 m_generation = 1;
    // Lines before this one carry their open regions on correctly.
    int m_firstStale = 0;
    // Per region carried over lines, the last line holding its closing text (-1 none).
    std::vector<int> m_lastClose;
    int m_blockCount = 0;
    qint64 m_linesRead = 0;
};
