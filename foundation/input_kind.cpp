/*
 * Turns a kind text into a TInputKindSpec by testing each keyword in turn with TextHasKeyword.
 * Each match overwrites the kind, so the last keyword found in this order wins, and the matched
 * keyword's parameters are read with KeywordParameter.
 */
#include "foundation/input_kind.h"
#include "foundation/sql_text_utils.h"

TInputKindSpec parseInputKind(const QString& kindText)
{
    TInputKindSpec spec;
    // With both INPUT_STRING and INPUT_DATE present the kind ends as ikDate, tested later;
    // parameters read for an earlier match are kept even when a later kind replaces it.
    if (TextHasKeyword(kindText, QStringLiteral("INPUT_STRING")))
        spec.kind = ikString;
    if (TextHasKeyword(kindText, QStringLiteral("INPUT_FLOAT")))
        spec.kind = ikFloat;
    if (TextHasKeyword(kindText, QStringLiteral("INPUT_DATE")))
        spec.kind = ikDate;
    if (TextHasKeyword(kindText, QStringLiteral("INPUT_LISTBOX"))) {
        spec.kind = ikListBox;
        // An option text is short; the bound only guards against a runaway loop.
        for (int i = 0; i < 10000; ++i) {
            const QString item = KeywordParameter(kindText, QStringLiteral("INPUT_LISTBOX"), i);
            // The first empty piece ends the list, so an empty piece in the middle hides every
            // piece after it.
            if (item.isEmpty())
                break;
            spec.listItems << item;
        }
    }
    if (TextHasKeyword(kindText, QStringLiteral("INPUT_CHECKBOX")))
        spec.kind = ikCheckBox;
    if (TextHasKeyword(kindText, QStringLiteral("INPUT_EDITMASK"))) {
        spec.kind = ikEditMask;
        spec.editMask = KeywordParameter(kindText, QStringLiteral("INPUT_EDITMASK"), 0);
    }
    if (TextHasKeyword(kindText, QStringLiteral("INPUT_WINDOW"))) {
        spec.kind = ikWindow;
        spec.windowCode = KeywordParameter(kindText, QStringLiteral("INPUT_WINDOW"), 0);
        spec.displayField = KeywordParameter(kindText, QStringLiteral("INPUT_WINDOW"), 1);
        spec.keyField = KeywordParameter(kindText, QStringLiteral("INPUT_WINDOW"), 2);
    }
    if (TextHasKeyword(kindText, QStringLiteral("INPUT_COUNTER"))) {
        spec.kind = ikCounter;
        bool ok = false;
        const int minimum = KeywordParameter(kindText, QStringLiteral("INPUT_COUNTER"), 0).trimmed().toInt(&ok);
        // A maximum is read only after a valid minimum: when piece 0 is not an integer neither
        // bound is set, even if piece 1 is one.
        if (ok) {
            spec.hasMinimum = true;
            spec.minimum = minimum;
            const int maximum =
                KeywordParameter(kindText, QStringLiteral("INPUT_COUNTER"), 1).trimmed().toInt(&ok);
            if (ok) {
                spec.hasMaximum = true;
                spec.maximum = maximum;
            }
        }
    }
    return spec;
}
