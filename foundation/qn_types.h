#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Declarations shared by the whole program: data technologies, source kinds,
// filter kinds, the cursor after an insert, the pick-window request, the event
// types of the component model and the SQL keyword lists.

class TDataSet;

// How a meta source, SQL script or transfer reaches its data.
enum TDataTechnology { dtBDE, dtADO, dtCDE, dtClient, dtCustom };

// Kind of a meta source.
enum TDataType { dtTable, dtQuery, dtQueryTable };

// How a detail source is filtered by its master.
enum TFilterType { ftFilter, ftQueryString, ftQueryParam };

// Where the cursor goes after a record was inserted.
enum TQnGoAfterInsert { aiNone, aiLast, aiInserted };

// The request to a pick window and its answer.
struct TAskWindowRec
{
    QString WindowCode;
    QString Caption;
    QString KeyField;
    QString KeyValue;       // in: the current key; out: the chosen key
    QString DisplayField;
    QString DisplayValue;   // out
    QString DataField;
    QString FieldLabel;
    QString FieldText;
    bool Chosen = false;    // in: a choice is wanted; out: a value was chosen
};

// Event types. A null std::function stands for an unassigned event.
using TProgressNotifyEvent =
    std::function<void(QObject* sender, int current, int max, const QString& message)>;
using TCallVariableEvent = std::function<QString(const QString& varName)>;
using TReplaceTextEvent = std::function<QString(const QString& text)>;
using TMacroReplaceEvent = std::function<QString(QObject* sender, const QString& text)>;
// The record is passed by reference and the answer returned by value.
using TCallWindowEvent = std::function<TAskWindowRec(TAskWindowRec& window)>;
using TFindDataSetByName = std::function<TDataSet*(const QString& name)>;
using TDBConnectEvent = std::function<void(QObject* sender, const QString& databaseName)>;
// Fills keyCodes with the fast-choice lines of a data-aware combo edit.
using TFillDropListEvent =
    std::function<bool(QObject* sender, const QString& fieldName, QStringList& keyCodes)>;

// The 66 upper-case SQL keywords the editors colour, in their fixed order.
const QStringList& SQLKeyWords();
// The 18 one-character delimiters between which a keyword is a whole word.
const QStringList& SQLDelimiters();
