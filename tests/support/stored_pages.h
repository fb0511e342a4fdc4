#pragma once
// The part pages.ini of a saved document's archive, read as the program
// reads it: a test compares what a save wrote of the pages and visualizers.
#include "foundation/ini_file.h"
#include "support/test_support.h"
#include "support/shop_document.h"

#include <QTemporaryDir>
#include <memory>

namespace vesk::test {

class StoredPages
{
public:
    explicit StoredPages(const QString& docPath)
    {
        const QString path = m_dir.filePath(QStringLiteral("pages.ini"));
        writeBytes(path, zipEntries(docPath).value(QStringLiteral("pages.ini")));
        m_ini = std::make_unique<TQnIniFile>(path);
    }
    // "key=value" as stored, in the section's order.
    QStringList section(const QString& name) const { return m_ini->ReadSectionValues(name); }
    QString value(const QString& section, const QString& key) const
    {
        return m_ini->ReadString(section, key, QStringLiteral("<none>"));
    }
    const TQnIniFile& ini() const { return *m_ini; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TQnIniFile> m_ini;
};

} // namespace vesk::test
