#pragma once
#include <QDialog>
#include <QStringList>

class QTabWidget;
class QTableWidget;
class QToolBar;
class TQnComPanel;
class TQnCoolDBGrid;
class TQnIniFile;

// The section operations of the ini-file manager, on the file alone.
namespace IniSections {
// Keys and decoded values of a section, in order.
void read(const TQnIniFile& ini, const QString& section, QStringList& keys, QStringList& values);
// The section's keys written under the new name and the old section erased
// (a new name that exists already receives the keys: the two merge).
void rename(TQnIniFile& ini, const QString& oldName, const QString& newName);
// A new section holding the key "DUMMY" with an empty value.
void add(TQnIniFile& ini, const QString& name);
// A new section with a copy of the sample's keys and values.
void addBySample(TQnIniFile& ini, const QString& sample, const QString& name);
}

// Edits the sections of an ini file (the working copy that TQnIniFile::Edit
// hands it): rename, add, add by sample, delete, and a view of a section.
class TfrmQnIniFileManager : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQnIniFileManager(TQnIniFile* ini, QWidget* parent = nullptr);

    // Fills the grid with one row per section, in file order.
    void fillGrid();
    QString currentSection() const;
    void selectSection(int row);

    void renameSection();
    void addSection();
    void addSectionBySample();
    void deleteSection();
    // Shows the current section's keys and values on the second page.
    void showSectionContent();

    TQnCoolDBGrid* grid() const { return m_grid; }
    QTableWidget* valueList() const { return m_values; }
    QTabWidget* pages() const { return m_pages; }
    TQnComPanel* panel() const { return m_panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TQnIniFile* m_ini;
    QTabWidget* m_pages;
    QToolBar* m_toolBar;
    TQnCoolDBGrid* m_grid;
    QTableWidget* m_values;
    TQnComPanel* m_panel;
    QStringList m_keys;
    QStringList m_keyValues;
};

// Makes TQnIniFile::Edit open this form; the program and the widget tests call it once.
void InstallIniFileEditor();
