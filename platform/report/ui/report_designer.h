#pragma once
#include "platform/report/report.h"

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;
class QFormLayout;
class QWidget;

// A small report designer: the tree of the page, its bands and their
// objects; a form with the properties of the chosen one; adding and removing
// bands and objects; the expression editor for texts; and an automatic
// table of the visible fields of a data set. It edits a copy of the
// template; OK leaves the result in reportTemplate().
class TReportDesigner : public QDialog
{
    Q_OBJECT
public:
    TReportDesigner(const TReport& report, QWidget* parent = nullptr);

    const TReportTemplate& reportTemplate() const { return m_template; }
    // Replaces the template by a table of the data set of an alias (nothing
    // when the alias names no open data set).
    bool makeAutomaticTable(const QString& alias);
    // Asks whether to leave with changes when the form is closed.
    bool closeQuery = true;
    bool changed() const { return m_changed; }

    QTreeWidget* tree() const { return m_tree; }
    void addBand(TReportBandKind kind);
    // Adds an object to the band chosen in the tree (or to the master data band).
    void addObject(TReportObjectKind kind);
    void removeCurrent();
    // Cancel: asks first when there are changes and closeQuery is on.
    void reject() override;

private:
    void rebuildTree();
    void showProperties();
    TReportBand* currentBand(int* objectIndex = nullptr);
    void markChanged();

    const TReport& m_report;
    TReportTemplate m_template;
    QTreeWidget* m_tree;
    QWidget* m_form;
    QFormLayout* m_formLayout;
    bool m_changed = false;
};
