#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include "foundation/qn_types.h"

class TQnFilterStruct;
class TQnMetaCoordinator;
class TQnDBCharge;

// Which controls of the editors are enabled, and what a change of state
// writes back, as plain functions of their inputs. The forms copy the
// results onto their controls.

// ---- Transfer editor ----

struct TTransferControlStates
{
    bool alias = false;
    bool test = false;
    bool configure = false;     // "Настроить"
    bool path = false;
    bool add = false;           // "Добавлять записи" enabled
    bool addChecked = false;
    bool table = false;
    bool destPreview = false;   // the destination's "Просмотр"
    bool autoClear = false;     // "Очищать таблицу" enabled
    bool autoClearChecked = false;
    bool sqlButtons = false;    // "В начале", "В конце", "На каждую"
    bool mapping = false;       // the field map grid
};

// The states for a technology, the alias text and the two check boxes as
// they stand. addChecked and autoClearChecked are what the boxes (and so
// not OnlySQL and AutoClear) must become.
TTransferControlStates TransferControlStates(TDataTechnology technology, const QString& aliasText,
                                             bool addChecked, bool autoClearChecked);

// Sets the states on the transfer: OnlySQL and AutoClear follow the boxes.
void ApplyTransferStates(const TTransferControlStates& states, TQnDBCharge& charge);

// ---- Link editor ("Условие фильтрации") ----

// The name of the master list entry that stands for the document's variables.
QString VariablesSourceName();

// What the link editor lists: source names in list order, whether there are
// variables at all (an environment), their names, and the field names of a source.
struct TLinkEditorContext
{
    QStringList sources;
    bool hasEnvironment = false;
    QStringList variables;
    std::function<QStringList(const QString& sourceName)> fieldsOf;
};

// The context of a coordinator's source list and environment.
TLinkEditorContext LinkEditorContext(const TQnMetaCoordinator& coordinator);

struct TLinkControlStates
{
    bool defaultEdit = false;
    bool masterSource = false;
    QStringList masterSources;
    bool masterField = false;
    QStringList masterFields;
    bool valueEdit = false;
    bool macroName = false;
    bool field = false;
    QStringList fields;
    bool sign = false;
};

// The controls after a change; the link's members follow them (a master
// source, master field or field not listed becomes the first listed; an
// expression link loses its master; a macro or expression link loses its
// field and compares with "=").
TLinkControlStates UpdateLinkControls(TQnFilterStruct& link, const TLinkEditorContext& context);

// The value kind a link editor's controls give: expression when "Напрямую"
// is checked, else variable for the variables entry, else source.
quint8 LinkValueKind(bool direct, const QString& masterSourceText);

// ---- Links editor ("Связи источников") ----

// Rows counted from 0; current -1 without one.
bool CanMoveLinkUp(int rowCount, int current);
bool CanMoveLinkDown(int rowCount, int current);

// ---- Script editor ----

struct TScriptEditorInputs
{
    bool hasScripts = false;
    bool modified = false;
    bool pickMode = false;
    bool restricted = false;   // opened for one script
    bool sqlPageActive = false;
};

struct TScriptEditorStates
{
    bool addScript = false;
    bool renameScript = false;
    bool deleteScript = false;
    bool saveScript = false;
    bool addTab = false;
    bool renameTab = false;
    bool deleteTab = false;
    bool editors = false;      // the text and description editors
};

TScriptEditorStates ScriptEditorStates(const TScriptEditorInputs& in);

// The templates dialog in links mode: rename, delete and edit want a link.
struct TExtraLinkActionStates
{
    bool add = true;
    bool rename = false;
    bool remove = false;
    bool edit = false;
};
TExtraLinkActionStates ExtraLinkActionStates(bool linkSelected);

// ---- Text insertion of the editors ----

// The line rebuilt as the part before the column, the text and the rest;
// column counts from 0 and is clamped to the line.
QString InsertIntoLine(const QString& line, int column, const QString& text);
