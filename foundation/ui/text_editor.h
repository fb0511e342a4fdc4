#pragma once
#include <QDialog>
#include <QStringList>

class QAction;
class QPlainTextEdit;
class QToolBar;
class TQnComPanel;

// Finds search in text ignoring letter case from position (a 1-based index,
// 0 = from the start). On a hit returns its 0-based start and moves position
// right after the hit; -1 and position unchanged when nothing is found.
int findTextFrom(const QString& text, const QString& search, int& position);

// A modal text editor with file loading and saving, search, font size and
// insertion of variables.
class TfrmTextEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTextEditor(QWidget* parent = nullptr);

    void addVariable(const QString& name, const QString& value);
    // The memo starts with text; OK puts the memo's text into it and returns true.
    bool execute(QString& text);

    QPlainTextEdit* memo() const { return m_memo; }
    TQnComPanel* panel() const { return m_panel; }
    QToolBar* toolBar() const { return m_toolBar; }

    // The commands of the tool bar.
    void loadFromFile();
    void saveToFile();
    void search();
    void searchAgain();
    void fontBigger();
    void fontSmaller();
    void insertVariable();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void find(bool fromStart);

    QToolBar* m_toolBar;
    QPlainTextEdit* m_memo;
    TQnComPanel* m_panel;
    QString m_startText;
    QStringList m_varNames;
    QStringList m_varValues;
    QString m_searchText;
    int m_searchPosition = 0;
};
