#pragma once
#include <functional>
#include "foundation/ini_file.h"
#include "platform/dataset/mem_table.h"

// A client data set whose records live in ini sections: "RecordCount" in the
// caller's section, record i in section "<Section>_<i>" with one key per field.
// Strings, integers (64-bit ones whole), floats and memos (as line lists)
// are kept; fields of other types stay null.
class TQnIniClientDataSet : public TMemTable
{
    Q_OBJECT
public:
    using TExchangeProcess = std::function<void(int current, int count)>;

    explicit TQnIniClientDataSet(QObject* owner = nullptr);
    ~TQnIniClientDataSet() override;

    virtual void SaveToIni(TQnIniFile* ini, const QString& section);
    virtual void LoadFromIniFile(const QString& fileName, const QString& section);
    virtual void LoadFromIni(TQnIniFile* ini, const QString& section);

    const QString& IniFileName() const { return m_iniFileName; }
    bool ActivateMenu() const { return m_activateMenu; }
    // True creates and opens the data set from its definitions; a failure is
    // shown and the flag drops back to false.
    void SetActivateMenu(bool on);
    void SetLoadFromFileProcess(TExchangeProcess fn) { m_loadProcess = std::move(fn); }
    void SetSaveToFileProcess(TExchangeProcess fn) { m_saveProcess = std::move(fn); }

private:
    QString m_iniFileName;
    bool m_activateMenu = false;
    TExchangeProcess m_loadProcess;
    TExchangeProcess m_saveProcess;
};
