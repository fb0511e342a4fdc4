// The fast panel: chosen fields of the current record under the grid.
#include "visualizers/db_grid.h"
#include "meta/meta_field.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"

#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

// Without a data source nothing changes, not even the flag. The panel's fields are rebuilt only
// when the source is a meta source.
void TQnDBGrid::SetShowFastPanel(bool on)
{
    if (!DataSource())
        return;
    m_showFastPanel = on;
    m_fastPanel->setVisible(on);
    m_splitter->setVisible(on);
    if (on && metaSource())
        rebuildFastPanel();
}

// Deletes the previous widgets and layout items, then adds one widget for each meta field with the
// FASTPANEL switch: a picture label for FILENAME, a read-only memo for MEMO, otherwise a bold
// read-only line. Each widget keeps its meta field index and data field name as properties, and
// DataChange fills widgets by these.
void TQnDBGrid::rebuildFastPanel()
{
    QLayout* layout = m_fastPanel->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    TQnMetaSource* meta = metaSource();
    for (int i = 0; i < meta->Fields().Count(); ++i) {
        const TQnMetaField* mf = meta->Fields().GetItem(i);
        if (!mf->HasSwitch(QStringLiteral("FASTPANEL")))
            continue;
        QWidget* w;
        if (mf->HasSwitch(QStringLiteral("FILENAME"))) {
            auto* picture = new QLabel(m_fastPanel);
            picture->setScaledContents(false);
            w = picture;
        } else if (mf->HasSwitch(QStringLiteral("MEMO"))) {
            auto* memo = new QPlainTextEdit(m_fastPanel);
            memo->setReadOnly(true);
            memo->setFrameShape(QFrame::NoFrame);
            w = memo;
        } else {
            auto* edit = new QLineEdit(m_fastPanel);
            edit->setReadOnly(true);
            edit->setFrame(false);
            QFont f = edit->font();
            f.setBold(true);
            edit->setFont(f);
            w = edit;
        }
        w->setProperty("metaField", i);
        w->setProperty("dataField", mf->GetDataFieldName());
        w->setFocusPolicy(Qt::NoFocus);
        w->setStyleSheet(QStringLiteral("color: blue; background: palette(button);"));
        layout->addWidget(w);
    }
    // Dropping the old connection keeps repeated rebuilds from running DataChange several times
    // for one change.
    disconnect(m_panelConnection);
    m_panelConnection = connect(meta, &TDataSource::dataChanged, this, [this](TField*) { DataChange(); });
    DataChange();
}

void TQnDBGrid::DataChange()
{
    TDataSet* ds = dataSet();
    TQnMetaSource* meta = metaSource();
    if (!m_showFastPanel || !ds || !meta)
        return;
    // The panel's children include more than the field widgets; only widgets carrying a dataField
    // property are filled.
    for (QObject* child : m_fastPanel->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || !w->property("dataField").isValid())
            continue;
        // Closed or empty data leaves every field blank and hides the pictures.
        TField* f = ds->active() && !ds->isEmpty() ? ds->findField(w->property("dataField").toString()) : nullptr;
        const QString text = f ? f->displayText() : QString();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(text);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            memo->setPlainText(text);
        } else if (auto* picture = qobject_cast<QLabel*>(w)) {
            QString name = f ? f->asString() : QString();
            const TQnMetaField* mf = meta->Fields().GetItem(w->property("metaField").toInt());
            // The switch value is a folder put before the bare file name: a value "img/" and a
            // field holding "C:/x/a.png" give "img/a.png".
            if (mf->HasSwitch(QStringLiteral("FILEPATH")))
                name = mf->GetSwitchValue(QStringLiteral("FILEPATH")) + QFileInfo(name).fileName();
            if (OnReplaceVariables)
                name = OnReplaceVariables(name);
            const QPixmap pixmap = !name.isEmpty() && QFileInfo::exists(name) ? QPixmap(name) : QPixmap();
            // The label is hidden when the name is empty, the file is missing or it does not load
            // as an image.
            picture->setVisible(!pixmap.isNull());
            if (!pixmap.isNull())
                picture->setPixmap(pixmap.scaled(picture->size(), Qt::KeepAspectRatio));
        }
    }
}
