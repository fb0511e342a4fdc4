#pragma once
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <vector>
#include "visualizers/cube/cube_common.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class TCubeEngine;

// ---- What the dialogs decide, without windows ----

// Conditions of "Выбор по условию", in list order.
enum TCubeConditionKind {
    ccContains, ccNotContains, ccEqual, ccNotEqual, ccStartsWith, ccNotStartsWith, ccEndsWith,
    ccNotEndsWith, ccNothing
};
// What a match does to the checks: set them to the match, add, remove.
enum TCubeConditionMode { cmSelect, cmAdd, cmRemove };

bool CubeConditionMatches(const QString& value, const QString& text, TCubeConditionKind kind, bool caseSensitive);
// The checks after applying a condition to every value.
std::vector<bool> CubeApplyCondition(const QStringList& values, const std::vector<bool>& checks, const QString& text,
                                     TCubeConditionKind kind, TCubeConditionMode mode, bool caseSensitive);
// The searched-text history with text moved to the top (no duplicates, at most 20).
QStringList CubeConditionHistory(const QStringList& history, const QString& text);

// The selector's filters of one dimension column.
struct TCubeSelectorDim
{
    QString fieldName;
    QString caption;
    QStringList values;
    std::vector<bool> checked;
    int checkedCount() const;
};

struct TCubeSelectorState
{
    std::vector<TCubeSelectorDim> dims;
    QStringList factNames, factCaptions;
    int caseDim = -1;      // index into dims; -1: no case filter
    int caseFact = 0;      // index into factNames
    TAggregationType aggregation = atSum;
    TCubeCaseFilterType filterType = ftInterval;
    QString minText = QStringLiteral("0");
    QString maxText = QStringLiteral("0");
};

// The engine's filters as the selector shows them.
TCubeSelectorState CubeSelectorRead(TCubeEngine& engine);
// Checks the bounds first: a bound that is not a number changes nothing and
// gives false with the message in *error. Otherwise replaces the filters and
// rebuilds the cube (a build failure passes on).
bool CubeSelectorApply(TCubeEngine& engine, const TCubeSelectorState& state, QString* error);

struct TCubeFactItem
{
    QString caption;
    TAggregationType aggregation = atSum;
    bool visible = true;
};
std::vector<TCubeFactItem> CubeFactsRead(TCubeEngine& engine);
// Stores types and visibility (the first fact stays visible when none is);
// refreshes the cases when anything changed, and says so.
bool CubeFactsApply(TCubeEngine& engine, std::vector<TCubeFactItem> items);

// ---- Forms ----

// Checks values of one dimension by a text condition. The form opens as it
// was last closed in this run: condition, searched text and its history,
// what a match does and the letter case.
class TfrmCubeSelectorDim : public QDialog
{
    Q_OBJECT
public:
    TfrmCubeSelectorDim(const QString& dimensionCaption, QListWidget* list, QWidget* parent = nullptr);
    QComboBox* conditionBox() const { return m_condition; }
    QComboBox* textBox() const { return m_text; }
    void setMode(TCubeConditionMode mode);
    void setCaseSensitive(bool on);
    void accept() override;
    void done(int result) override;

private:
    QListWidget* m_list;
    QComboBox* m_condition;
    QComboBox* m_text;
    QButtonGroup* m_mode;
    QButtonGroup* m_case;
};

// "Селектор": the value filters of every dimension and the filter of values by a fact.
class TfrmCubeSelector : public QDialog
{
    Q_OBJECT
public:
    TfrmCubeSelector(TCubeEngine& engine, QWidget* parent = nullptr);
    // The state the controls show now.
    TCubeSelectorState state() const;
    QTreeWidget* itemList() const { return m_items; }
    QListWidget* checkList(int dim) const { return m_lists[size_t(dim)]; }
    QComboBox* dimensionBox() const { return m_dimension; }
    QComboBox* conditionBox() const { return m_condition; }
    QLineEdit* minEdit() const { return m_min; }
    QLineEdit* maxEdit() const { return m_max; }
    void selectItem(int index);
    void accept() override;

private:
    void updateItem(int dim);
    void setAllChecks(int mode);
    void dimensionChanged();
    void conditionChanged();
    void chooseByCondition();

    TCubeEngine& m_engine;
    TCubeSelectorState m_initial;
    QTreeWidget* m_items;
    QStackedWidget* m_pages;
    QToolBar* m_tools;
    std::vector<QListWidget*> m_lists;
    QComboBox* m_dimension;
    QComboBox* m_fact;
    QComboBox* m_condition;
    QButtonGroup* m_aggregation;
    QLabel* m_minLabel;
    QLabel* m_maxLabel;
    QLineEdit* m_min;
    QLineEdit* m_max;
};

// "Рассчитанные факты": aggregation type and visibility of every fact.
class TfrmCubeAggType : public QDialog
{
    Q_OBJECT
public:
    TfrmCubeAggType(TCubeEngine& engine, QWidget* parent = nullptr);
    std::vector<TCubeFactItem> items() const;
    QListWidget* list() const { return m_list; }
    void accept() override;

private:
    void selectionChanged();
    void setAggregation(int type);
    TCubeEngine& m_engine;
    std::vector<TCubeFactItem> m_items;
    QListWidget* m_list;
    QButtonGroup* m_group;
};

class TCubeSelectorDialog
{
public:
    TCubeEngine* cubeEngine = nullptr;
    // False without an engine; true when the form closed with OK.
    bool Execute(QWidget* parent = nullptr);
};

class TCubeAggDialog
{
public:
    TCubeEngine* cubeEngine = nullptr;
    // False without an engine or without facts (then says so).
    bool Execute(QWidget* parent = nullptr);
};
