#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class TQnBitmapsBin;
class TQnButtonList;
class TQnContainer;
class TQnIniFile;
class TQnMetaScript;
class TQnMetaSource;
class TQnSQLScriptList;
class TSqlWrites;

// The kind of a document-level visualizer, stored as a word under
// "CONTAINER_TYPE" in "pages.ini".
enum TQnExtContainerKind : quint8 { ekGrid = 0, ekChart = 1, ekCube = 2, ekReport = 3 };

// The services of a document-level visualizer that the page control, the
// document window and the pick window use, whatever its kind. It never owns
// the visualizer: the visualizer lives as long as its owner or until freed,
// and a holder must not use the interface afterwards (so it cannot be deleted
// through this type). The lists it hands out belong to the visualizer;
// callers change them in place. References handed in are not owned.
class IQnExtContainer
{
public:
    // Document settings of section PAGE_i_CONTAINER_k; nothing for a null ini.
    virtual void ReadSettings(TQnIniFile* ini, const QString& section) = 0;
    virtual void WriteSettings(TQnIniFile* ini, const QString& section) = 0;
    // View settings of the base visualizer (section PAGE_i_CONTAINER_k_USERSETTINGS).
    virtual void ReadUserSettings(TQnIniFile* ini, const QString& section) = 0;
    virtual void WriteUserSettings(TQnIniFile* ini, const QString& section) = 0;
    // Rebuilds the commands from the fixed lines, keeping the enabled ones.
    virtual void FormEnabledButtons() = 0;
    // With a pictures bin: the enabled list becomes the base visualizer's default commands.
    virtual void ResetEnabledButtons() = 0;
    virtual void ClearButtons() = 0;
    // Prepares the meta source first when it is not prepared.
    virtual void Prepare() = 0;
    virtual void BuildButtons() = 0;
    // The next Prepare prepares the meta source again.
    virtual void ResetPrepared() = 0;
    virtual TQnButtonList* GetAllButtons() = 0;
    virtual TQnButtonList* GetEnabledButtons() = 0;
    virtual TQnBitmapsBin* GetBitmapsBin() = 0;
    virtual TQnMetaSource* GetMetaSource() = 0;
    virtual QString GetCaption() = 0;
    virtual QString GetUserText() = 0;
    virtual TQnExtContainerKind GetKind() = 0;
    virtual TQnContainer* GetContainer() = 0;
    virtual bool GetPrepareEnabled() = 0;
    virtual TQnMetaScript* GetMetaScript() = 0;
    virtual TQnSQLScriptList* GetSQLScriptList() = 0;
    virtual QStringList* GetEnabledScripts() = 0;
    virtual QStringList* GetEnabledSQLScripts() = 0;
    virtual void SetBitmapsBin(TQnBitmapsBin* bin) = 0;
    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetUserText(const QString& text) = 0;
    // Stores the flag and copies it into the bound meta source.
    virtual void SetPrepareEnabled(bool value) = 0;
    virtual void SetMetaSource(TQnMetaSource* source) = 0;
    // The caption of a source the visualizer showed and the document no
    // longer has (empty: none). Until a source is bound the visualizer shows
    // no data, says where it stands which source is missing, and the document
    // keeps the caption.
    virtual void SetMissingSource(const QString& caption) = 0;
    virtual QString GetMissingSource() = 0;
    virtual void SetMetaScript(TQnMetaScript* script) = 0;
    virtual void SetSQLScriptList(TQnSQLScriptList* list) = 0;

protected:
    ~IQnExtContainer() = default;
};

// What a document-level visualizer class adds to be found by GetExtContainer.
class IQnExtContainerProvider
{
public:
    virtual IQnExtContainer* extContainer() = 0;

protected:
    ~IQnExtContainerProvider() = default;
};

// The interface of a document-level visualizer; nullptr for nullptr and for
// every other container.
IQnExtContainer* GetExtContainer(TQnContainer* container);

// What a visualizer says where it stands when its source is gone.
QString MissingSourceText(const QString& caption);

// "Grid", "Chart", "Cube", "Report"; empty for any other value.
QString ExtKindToStr(int kind);
// The kind of a word compared whole ignoring case; the grid for any other text.
TQnExtContainerKind StrToExtKind(const QString& text);

// The pipe-separated command line that runs the document's Pascal scripts,
// and the one that runs its SQL scripts (offered by every kind).
extern const char* const kRunPascalLine;
// A visualizer's table of offered command lines as a list, in order.
template <std::size_t N>
QStringList OfferedLinesOf(const char* const (&lines)[N])
{
    QStringList out;
    for (const char* text : lines)
        out << QString::fromUtf8(text);
    return out;
}
extern const char* const kRunSQLLine;

// The part every document-level visualizer shares: the chosen commands, the
// offered script lists, the free text, the prepare flag and the document's
// script references. A kind's class holds one, fills the offered lines and
// overrides what differs.
class TQnExtContainerBase : public IQnExtContainer
{
public:
    explicit TQnExtContainerBase(TQnContainer* container);
    virtual ~TQnExtContainerBase();
    TQnExtContainerBase(const TQnExtContainerBase&) = delete;
    TQnExtContainerBase& operator=(const TQnExtContainerBase&) = delete;

    // The settings every kind has: caption, command and script lists.
    void ReadSettings(TQnIniFile* ini, const QString& section) override;
    void WriteSettings(TQnIniFile* ini, const QString& section) override;
    void ResetEnabledButtons() override;
    void ClearButtons() override;
    void BuildButtons() override;
    void ResetPrepared() override;
    TQnButtonList* GetAllButtons() override { return m_allButtons.get(); }
    TQnButtonList* GetEnabledButtons() override { return m_enabledButtons.get(); }
    TQnBitmapsBin* GetBitmapsBin() override;
    QString GetCaption() override;
    QString GetUserText() override { return m_userText; }
    TQnContainer* GetContainer() override { return m_container; }
    bool GetPrepareEnabled() override { return m_prepareEnabled; }
    TQnMetaScript* GetMetaScript() override;
    TQnSQLScriptList* GetSQLScriptList() override { return m_sqlScripts; }
    QStringList* GetEnabledScripts() override { return &m_enabledScripts; }
    QStringList* GetEnabledSQLScripts() override { return &m_enabledSQLScripts; }
    void SetBitmapsBin(TQnBitmapsBin* bin) override;
    void SetCaption(const QString& caption) override;
    void SetUserText(const QString& text) override { m_userText = text; }
    void SetPrepareEnabled(bool value) override;
    // By default the caption is kept and shown as the container's notice;
    // kinds whose view says it its own way override both.
    void SetMissingSource(const QString& caption) override;
    QString GetMissingSource() override { return m_missingSource; }
    void SetMetaScript(TQnMetaScript* script) override;
    void SetSQLScriptList(TQnSQLScriptList* list) override { m_sqlScripts = list; }

    // A line is enabled when the enabled list holds it (trimmed, case significant).
    bool isEnabled(const QString& line) const;
    bool isEnabled(const char* line) const { return isEnabled(QString::fromUtf8(line)); }
    // Adds a command when its line is enabled; true when added.
    bool addEnabled(const char* line, std::function<void(QObject*)> proc);
    // The drop items of the two script commands: the names (captions) the
    // enabled lists hold, in the document's order, each followed by ";".
    QString pascalScriptItems() const;
    QString sqlScriptItems() const;
    // Adds the Pascal and SQL drop-down commands when their lines are enabled;
    // afterWrite runs when a script wrote what the visualizer's source reads.
    void addScriptCommands(std::function<void()> afterWrite);
    // The source's rows read anew (a script wrote under them).
    void rereadSource();
    // The document's other sources that read what a script wrote read anew;
    // whether the visualizer's own source reads it.
    bool rereadAfterWrites(const TSqlWrites& writes);
    // The same after a record command of the visualizer's own source: the
    // source itself keeps its rows, which show the record already.
    void rereadOthersAfterWrites(const TSqlWrites& writes);
    // Runs the Pascal or SQL script a drop choice names ("&" removed). The
    // command's own action (its key, Ctrl+R or Ctrl+Q) runs nothing itself:
    // it opens the command's list of scripts to choose from. Any other sender
    // does nothing. True when the script wrote what the visualizer's
    // source reads.
    bool runPascalScript(QObject* sender);
    bool runSQLScript(QObject* sender);
    // When sender is a command's own action: opens that command's drop list
    // and gives true.
    bool offerScripts(QObject* sender);
    // Whether the meta source must be prepared now: not prepared yet, its
    // data let go, or ResetPrepared was called since the last time (the
    // flag is taken).
    bool takeNeedsPrepare();
    // Prepares the meta source when it must be (takeNeedsPrepare), then
    // shows the view: a source that fails to read (stopped, refused) leaves
    // the view its commands all the same, and the failure is raised after.
    void prepareThen(const std::function<void()>& show);
    // After buildButtons: the two script commands' buttons are enabled only with items.
    void markScriptButtons();

    // The part of ReadSettings / WriteSettings every kind has (caption, lists, buttons section).
    void readCaption(TQnIniFile* ini, const QString& section);
    void writeCaption(TQnIniFile* ini, const QString& section);
    void readLists(TQnIniFile* ini, const QString& section);
    void writeLists(TQnIniFile* ini, const QString& section);

protected:
    // The base visualizer's default commands (ResetEnabledButtons).
    virtual void formDefaultButtons() = 0;

private:
    TQnContainer* m_container;
    std::unique_ptr<TQnButtonList> m_enabledButtons;
    std::unique_ptr<TQnButtonList> m_allButtons;
    QStringList m_enabledScripts;
    QStringList m_enabledSQLScripts;
    QString m_userText;
    QString m_missingSource;
    bool m_prepareEnabled = true;
    bool m_resetPrepared = false;
    QPointer<TQnMetaScript> m_metaScript;
    TQnSQLScriptList* m_sqlScripts = nullptr;
};
