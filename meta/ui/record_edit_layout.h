#pragma once
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class TQnMetaField;
class TQnMetaSource;

// One field of the record dialog: its caption above its editor. The width
// comes from the field's width in characters.
class TQnDBCell : public QFrame
{
    Q_OBJECT
public:
    TQnDBCell(const TQnMetaField& field, TQnMetaSource* source, int line, const QString& page,
              QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QWidget* editor() const { return m_editor; }
    // Places the editor below the label, the cell's width less 10 wide; the
    // cell grows to hold it.
    void setEditor(QWidget* editor);
    // Widens the cell, when it is narrower, so that its shown caption and an
    // editor of the given width fit; a plain edit of a text field as wide as
    // its field's declared size and its value need.
    void fitContents(int editorWidth);
    int line() const { return m_line; }
    const QString& page() const { return m_page; }
    void setPage(const QString& page) { m_page = page; }
    const TQnMetaField* metaField() const { return m_field; }
    TQnMetaSource* metaSource() const;

private:
    QLabel* m_label;
    QWidget* m_editor = nullptr;
    QVBoxLayout* m_layout;
    const TQnMetaField* m_field;
    QPointer<TQnMetaSource> m_source;
    int m_line;
    QString m_page;
};

// A page of the record dialog: margins at the top and left and a scrolling
// area holding the numbered line panels, one below the other.
class TQnDBTabSheet : public QWidget
{
    Q_OBJECT
public:
    explicit TQnDBTabSheet(QWidget* parent = nullptr);

    // Adds the next line panel; its cells sit side by side from the left.
    QWidget* addLine();
    int lineCount() const { return int(m_lines.size()); }
    QWidget* line(int index) const { return m_lines.value(index); }
    // The width of the widest line (the area scrolls sideways beyond it).
    void setContentWidth(int width);
    // The bottom of the last line panel, in the page's coordinates.
    int linesBottom() const;
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    QScrollArea* m_scroll;
    QWidget* m_content;
    QWidget* m_spacer;
    QVBoxLayout* m_linesLayout;
    QList<QWidget*> m_lines;
};
