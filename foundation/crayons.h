#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

// One colouring rule of the colouring editor.
class TQnCrayon
{
public:
    enum Kind { ckVariable = 0, ckKeyword = 1, ckRegion = 2 };

    QString value;      // a variable's value
    QString text;       // the keyword, or the variable's name in square brackets
    QString remark;
    QColor colour;
    QString closeText;  // a region's closing text
    QString openText;   // a region's opening text
    int kind = ckKeyword;
};

// The rules in order, and the colouring they give a text.
class TQnCrayons
{
public:
    // A coloured, bold stretch of text (0-based start, length).
    struct Span
    {
        int start = 0;
        int length = 0;
        QColor colour;
        bool operator==(const Span&) const = default;
    };

    TQnCrayons() = default;
    TQnCrayons(const TQnCrayons& other) { assign(other); }
    TQnCrayons& operator=(const TQnCrayons& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }

    void addKeyword(const QString& word, const QColor& colour);
    void addRegion(const QString& openText, const QString& closeText, const QColor& colour);
    // A variable rule whose text is "[" + name + "]".
    void addVariable(const QString& name, const QString& value, const QString& remark, const QColor& colour);
    void assign(const TQnCrayons& source);
    void clearRules();
    int count() const { return int(m_rules.size()); }
    // Grows with every change of the rules (for those who keep a copy of them).
    quint64 revision() const { return m_revision; }
    const TQnCrayon& rule(int index) const;

    // Every variable's bracketed name replaced by its value (case-sensitive, in rule order).
    QString substituteVariables(const QString& text) const;

    // One step of a keyword search, ignoring case: position is a 1-based index
    // to search from (0: the start) and becomes the index after the hit, or -1
    // when there is none. True with span set when the hit is coloured.
    static bool highlightWordStep(const QString& upperText, const QString& upperWord, int& position,
                                  bool wholeWord, Span& span);
    // One step of a region search (open text, then close text after it, in the
    // text with a CR LF added); the same position rules.
    static bool highlightRegionStep(const QString& upperText, const QString& upperOpen,
                                    const QString& upperClose, int& position, Span& span);

private:
    std::vector<std::unique_ptr<TQnCrayon>> m_rules;
    quint64 m_revision = 0;
};
