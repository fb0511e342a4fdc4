#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>
#include "foundation/qn_types.h"
#include "platform/dataset/field_type.h"

class TQnMetaFields;

// The decisions of the record edit dialog, taken from the field descriptions
// alone so that they can be checked without a window.

// The editor a field gets in the record dialog.
enum class TRecordEditorKind {
    Plain, Memo, Date, CheckBox, Lookup, File, Reference, PickWindow, ListBox, Calculator
};

// Later switches win: plain, MEMO, a date type, CHECKBOX, SMALLREF, FILENAME,
// COMPLEX, WINDOW, LISTBOX, CALCULATOR.
TRecordEditorKind ChooseRecordEditor(const QString& switchText, TFieldType type);

// The line of a field ("Order" as an integer, 0 when not a number).
int RecordEditLine(const QString& order);
// The width of a cell in pixels: "Width" as an integer (20 when not one) x 8.
int RecordCellWidth(const QString& width);
// The memo's height in pixels: the MEMO value as lines (10 when not a number) x 18.
int RecordMemoHeight(const QString& switchText);

struct TRecordCellPlan
{
    int fieldIndex = 0;     // index in the field descriptions
    QString dataField;
    int line = 0;
    QString page;           // the caption of the page the cell sits on
};

struct TRecordPagePlan
{
    QString caption;
    int lineCount = 0;      // lines 1..lineCount each get a panel, empty ones too
};

struct TRecordEditPlan
{
    std::vector<TRecordCellPlan> cells;   // in field order
    std::vector<TRecordPagePlan> pages;   // in order of first use
    bool tabsVisible = true;              // false for one page without a caption
};

// The main page's caption when named pages follow it.
inline const QString kMainPageCaption = QStringLiteral("Основное");

// Cells for the described fields that the edit data set has (hasField) with
// a line above 0; pages for every PAGE value in order of first use (names
// compared trimmed and ignoring case), the unnamed page included. With more
// than one page an unnamed first page is captioned kMainPageCaption.
TRecordEditPlan PlanRecordEdit(const TQnMetaFields& fields,
                               const std::function<bool(const QString& dataField)>& hasField);
// The page of the plan a page name belongs to, or -1.
int FindPlanPage(const TRecordEditPlan& plan, const QString& name);

// One default put into a new record, in the order they are applied.
struct TRecordDefault
{
    enum Kind { Today, Value, NumberInYear, Zero, IfEmpty } kind;
    QString value;          // DEFAULT and IFEMPTY value, or AUTONUMBER's date field
};
// AUTOTODAY, DEFAULT, AUTONUMBER, AUTOZERO, IFEMPTY; nothing for CALCULATED.
std::vector<TRecordDefault> RecordDefaults(const QString& switchText);

// "XXX-YYY": the text before the first "-" trimmed and the rest (as written,
// or trimmed with trimValue). Without "-" the whole text is the head.
struct TDashPair
{
    QString head;
    QString tail;
};
TDashPair SplitDashValue(const QString& value, bool trimValue);
// The LISTBOX items: the value cut at every "-", each piece trimmed.
QStringList ListBoxItems(const QString& value);

// Where a FILENAME copy goes: fileName (the pattern with the record's values,
// plus the chosen file's extension) inside folder. Only the file part of
// fileName is kept when a folder is given; "..", separators and control
// characters are refused, and an empty result means no copy.
QString FileCopyTarget(const QString& fileName, const QString& folder);

// ---- The meta source editor ----

// Toggles a keyword in a switch text: removed when the text holds it (letter
// case kept), else appended after a ";".
QString AddSwitch(const QString& switchText, const QString& keyword);
// Removes every occurrence, then ";;" becomes ";" and one leading and one
// trailing ";" go.
QString RemoveSwitch(const QString& switchText, const QString& keyword);

// Which controls of the editor's data page are enabled for a technology
// (alias "CUSTOM" means a custom connection string).
struct TMetaSourceTechnologyState
{
    bool alias = true;
    bool test = true;
    bool setup = false;
    bool path = false;
    bool tableAliasCommands = false;
    bool kindTable = true;
    bool kindQuery = true;
    bool kindQueryTable = true;
    bool forceTable = false;    // the kind becomes "Таблица"
};
TMetaSourceTechnologyState MetaSourceTechnologyState(TDataTechnology technology, const QString& alias);

struct TMetaSourceKindState
{
    bool tables = false;        // the tables page with its grid and lists
    bool sql = false;           // the SQL page
    bool refresh = false;       // "Обновлять источник"
};
TMetaSourceKindState MetaSourceKindState(TDataType kind);

// The row (0-based) of the second of the first two rows with equal captions,
// or -1 when every caption differs.
int FindDuplicateCaption(const QStringList& captions);
