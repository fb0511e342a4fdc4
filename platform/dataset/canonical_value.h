#pragma once
// A canonical value (see TRecordStore::canonicalValue) held by its kind:
// numbers, Booleans and texts without a QVariant around them. The edit buffer
// holds one per store column and the typed field setters hand one over, so a
// record typed in and posted is never boxed; toVariant() gives the QVariant
// the value stands for, of() takes one back unchanged.
#include <QString>
#include <QStringView>
#include <QVariant>
#include <algorithm>
#include <optional>
#include <utility>

struct TCanonicalValue
{
    enum class Tag : quint8 { Null, Int, Double, Bool, Text, Other };

    Tag tag = Tag::Null;
    union {
        qint64 i = 0;
        double d;
        bool b;
    };
    QString s;                        // Text
    std::optional<QVariant> other;    // Other: a canonical value of another type, as given

    static TCanonicalValue ofInt(qint64 v)
    {
        TCanonicalValue c;
        c.tag = Tag::Int;
        c.i = v;
        return c;
    }
    static TCanonicalValue ofDouble(double v)
    {
        TCanonicalValue c;
        c.tag = Tag::Double;
        c.d = v;
        return c;
    }
    static TCanonicalValue ofBool(bool v)
    {
        TCanonicalValue c;
        c.tag = Tag::Bool;
        c.b = v;
        return c;
    }
    static TCanonicalValue ofText(QString v)
    {
        TCanonicalValue c;
        c.tag = Tag::Text;
        c.s = std::move(v);
        return c;
    }
    // The value a QVariant holds (an invalid one is null).
    static TCanonicalValue of(const QVariant& v)
    {
        TCanonicalValue c;
        if (!v.isValid())
            return c;
        const QMetaType t = v.metaType();
        if (t == QMetaType::fromType<qint64>())
            return ofInt(*static_cast<const qint64*>(v.constData()));
        if (t == QMetaType::fromType<double>())
            return ofDouble(*static_cast<const double*>(v.constData()));
        if (t == QMetaType::fromType<bool>())
            return ofBool(*static_cast<const bool*>(v.constData()));
        if (t == QMetaType::fromType<QString>())
            return ofText(*static_cast<const QString*>(v.constData()));
        c.tag = Tag::Other;
        c.other.emplace(v);
        return c;
    }

    bool isNull() const { return tag == Tag::Null; }
    // Null again; the room of a text this value alone holds stays for the next.
    void clear()
    {
        tag = Tag::Null;
        i = 0;
        if (!s.isDetached())
            s = QString();
        other.reset();
    }
    // A text copied into this value's own room where it has enough: no
    // allocation, and no reference kept to the caller's string.
    void setText(QStringView v)
    {
        tag = Tag::Text;
        other.reset();
        if (v.isNull()) {
            s = QString();
        } else if (s.isDetached() && s.capacity() >= v.size()) {
            s.resize(v.size());
            std::copy_n(v.data(), v.size(), s.data());
        } else {
            s = v.toString();
        }
    }
    friend void swap(TCanonicalValue& a, TCanonicalValue& b) noexcept
    {
        std::swap(a.tag, b.tag);
        std::swap(a.i, b.i);
        a.s.swap(b.s);
        if (a.other || b.other)
            a.other.swap(b.other);
    }
    QVariant toVariant() const
    {
        switch (tag) {
        case Tag::Null: return {};
        case Tag::Int: return QVariant(i);
        case Tag::Double: return QVariant(d);
        case Tag::Bool: return QVariant(b);
        case Tag::Text: return QVariant(s);
        case Tag::Other: return *other;
        }
        return {};
    }
};
