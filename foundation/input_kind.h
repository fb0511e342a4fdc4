#pragma once
#include <QString>
#include <QStringList>

// The kinds of rows of the data input dialog.
enum TInputKind : int {
    ikString = 0,    // "INPUT_STRING"
    ikDate = 1,      // "INPUT_DATE"
    ikFloat = 2,     // "INPUT_FLOAT"
    ikCheckBox = 3,  // "INPUT_CHECKBOX"
    ikWindow = 4,    // "INPUT_WINDOW"
    ikEditMask = 5,  // "INPUT_EDITMASK"
    ikListBox = 6,   // "INPUT_LISTBOX"
    ikCounter = 7,   // "INPUT_COUNTER"
};

// What a kind text such as "INPUT_LISTBOX A-B-C" or "INPUT_COUNTER 1-10" asks
// for: the kind (the last of the words found, in the order the dialog tests
// them) and its parameters.
struct TInputKindSpec
{
    int kind = ikString;
    QStringList listItems;      // INPUT_LISTBOX: the pieces up to the first empty one
    QString editMask;           // INPUT_EDITMASK: piece 0
    bool hasMinimum = false;    // INPUT_COUNTER: piece 0 when it is an integer
    bool hasMaximum = false;    //   and piece 1 when it is one too
    int minimum = 0;
    int maximum = 0;
    QString windowCode;         // INPUT_WINDOW: pieces 0, 1 and 2
    QString displayField;
    QString keyField;
};

TInputKindSpec parseInputKind(const QString& kindText);
