#pragma once
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <functional>
#include <vector>

// A named list of 16 x 16 pictures kept in a file of its own ("bitmap.bin":
// little-endian int32 count, then per entry int32 name length, the CP1251
// name, int32 picture size and a whole BMP file; size 0 = no picture).
class TQnBitmapsBin : public QObject
{
    Q_OBJECT
public:
    using TProgressNotify = std::function<void(int max, int current)>;
    using TPlainNotify = std::function<void()>;

    static constexpr int kWidth = 16;
    static constexpr int kHeight = 16;

    explicit TQnBitmapsBin(QObject* owner = nullptr);
    ~TQnBitmapsBin() override;

    // Reads the file; nothing happens when it does not exist. A bad file raises
    // EQnError and leaves the bin (and its file name) as it was.
    void load(const QString& fileName) { loadFromFile(fileName); }
    // Writes the file whole; an empty bin writes nothing.
    void save(const QString& fileName) { saveToFile(fileName); }
    virtual void loadFromFile(const QString& fileName);
    virtual void saveToFile(const QString& fileName);

    // Stretches source into a 16 x 16 target. With ask, a picture of another
    // size is scaled only when the user answers Yes; false leaves target alone.
    virtual bool fitPicture(QImage& target, const QImage& source, bool ask);

    // Adds a picture (fitted, asking) with silver as its transparent colour;
    // the new index, -1 for a null picture or when the user declined.
    int add(const QString& name, const QImage& picture);
    int count() const { return int(m_entries.size()); }
    QString getName(int index) const;
    // A new 16 x 16 picture as the list draws it (transparent parts in their colour).
    QImage getBitmap(int index) const;
    // The picture with its transparent colour masked out, for buttons and lists;
    // null for an index out of range.
    QIcon icon(int index) const;
    QImage maskedBitmap(int index) const;
    // Index of a name, ignoring case; -1 when absent.
    int indexOf(const QString& name) const;
    void setName(int index, const QString& name);
    // Replaces a picture (fitted, asking); unchanged (false) when the user declines.
    bool setBitmap(int index, const QImage& picture);
    void deleteItem(int index);
    void clear();
    const QStringList& names() const { return m_names; }

    QString fileName() const { return m_fileName; }
    int width() const { return kWidth; }
    int height() const { return kHeight; }

    // Opens the editor on this bin ("Редактирование картинок"); true on OK.
    bool editComponent(QWidget* parent = nullptr);

    void setOnLoading(TProgressNotify fn) { m_onLoading = std::move(fn); }
    void setOnSaving(TProgressNotify fn) { m_onSaving = std::move(fn); }
    void setOnBeginLoad(TPlainNotify fn) { m_onBeginLoad = std::move(fn); }
    void setOnBeginSave(TPlainNotify fn) { m_onBeginSave = std::move(fn); }

    // The BMP file bytes of a picture as this bin writes them.
    static QByteArray bmpBytes(const QImage& picture);

signals:
    // The names or pictures changed (containers showing them refresh).
    void changed();

private:
    struct Entry
    {
        QImage image;        // 16 x 16, RGB32, transparent parts in `transparent`
        QColor transparent;
        QByteArray original; // the BMP bytes it was read from, while unchanged
    };
    void checkIndex(int index) const;
    Entry makeEntry(const QImage& fitted, const QColor& transparent) const;

    QString m_fileName;
    QStringList m_names;
    std::vector<Entry> m_entries;
    TProgressNotify m_onLoading;
    TProgressNotify m_onSaving;
    TPlainNotify m_onBeginLoad;
    TPlainNotify m_onBeginSave;
};
