#pragma once
#include <QStringList>
#include <QTableView>
#include "foundation/notify_event.h"

class DataSetModel;
class TDataSource;
class TMemTable;
struct TFieldDef;

// Column kinds of the editable string grid: 0 and 1 a text with a drop-down
// of its choices, 2 a text whose ellipsis button replaces it by a choice, 3 a
// text to which the ellipsis button appends a choice, 4 a hidden memo.
namespace CoolGridChoices {
// The drop-down choices: the ";"-pieces up to the first empty one.
QStringList dropDown(const QString& pickText);
// What the choice editor offers: every ";"-piece.
QStringList editorChoices(const QString& pickText);
// The field's new text after choosing line (its part before any "=").
QString apply(int kind, const QString& fieldText, const QString& line, QChar separator);
}

// An editable table of text columns declared in code, over a memory table
// of its own.
class TQnCoolDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TQnCoolDBGrid(QWidget* parent = nullptr);
    ~TQnCoolDBGrid() override;

    TFieldDef& addColumn(const QString& name, const QString& caption, int width, const QString& pickText,
                         int kind);
    void clearColumns();
    // Creates the data set from the columns and opens it.
    void open();

    void addLine();
    void deleteLine();
    void deleteAll();
    void moveLineDown();
    void moveLineUp();
    void addMaketLine();

    // Runs the choice editor of the current column (ellipsis button, Ctrl+Enter).
    void runColumnEditor();

    void setOnColumnEditor(TNotifyEvent handler) { m_onColumnEditor = std::move(handler); }
    QChar additionSeparator() const { return m_separator; }
    void setAdditionSeparator(QChar separator) { m_separator = separator; }

    TMemTable* dataSet() const { return m_table; }
    TDataSource* dataSource() const { return m_source; }
    DataSetModel* dataModel() const { return m_model; }
    int columnKind(int column) const;
    QString columnPickText(int column) const;
    const QStringList& columnCaptions() const { return m_captions; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void exchangeWithNeighbour(int direction);

    TMemTable* m_table;
    TDataSource* m_source;
    DataSetModel* m_model;
    QStringList m_captions;
    QStringList m_widths;
    QStringList m_kinds;
    QStringList m_pickTexts;
    QChar m_separator = QLatin1Char(';');
    TNotifyEvent m_onColumnEditor;
};
