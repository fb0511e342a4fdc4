#pragma once
#include <QWidget>

class QTextBrowser;

// The program's help: a window of its own that shows the help file (HTML),
// so help works without any program of the desktop.
class TfrmHelp : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget* parent = nullptr);

    // Shows the file's text from its top.
    void ShowFile(const QString& path);
    QString FileName() const { return m_file; }
    QTextBrowser* Browser() const { return m_browser; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextBrowser* m_browser = nullptr;
    QString m_file;
};
