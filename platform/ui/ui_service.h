#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Every message box, confirmation, prompt and file chooser of the program goes
// through one injectable service. The program installs the Qt one, tests a
// scripted one (ScriptedUiService), batch runs the logging one (BatchUiService).

// Answer codes of message boxes and modal forms (the platform's values;
// Windows' IDOK/IDCANCEL/IDYES/IDNO coincide with them).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Kind of a message box: decides its icon and, with an empty caption, its title.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, combined with "|".
enum TMsgDlgBtn : int {
    mbYes = 0x001,
    mbNo = 0x002,
    mbOK = 0x004,
    mbCancel = 0x008,
    mbAbort = 0x010,
    mbRetry = 0x020,
    mbIgnore = 0x040,
    mbAll = 0x080,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
};
constexpr int mbYesNo = mbYes | mbNo;
constexpr int mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr int mbOKCancel = mbOK | mbCancel;

// The answer code that a button gives (mbYes -> mrYes ...); mrNone for 0.
int modalResultOfButton(int button);

// One message box request.
struct UiMessage
{
    TMsgDlgType type = TMsgDlgType::mtInformation;
    QString caption;        // empty: the application title
    QString text;
    int buttons = mbOK;     // TMsgDlgBtn flags
    int defaultButton = 0;  // one TMsgDlgBtn; 0: the first of Yes, OK, No, Cancel... present
    bool failure = false;   // tells that a step failed, whatever the box looks like
    bool logged = false;    // the text is in the log already: a service that
                            // writes its boxes to the log writes no second line
};

// One file chooser request. The filter is in the "Описание|*.a;*.b|Все|*.*" form;
// filterIndex counts from 1 and is updated with the chosen filter.
struct UiFileRequest
{
    QString caption;
    QString filter;
    int filterIndex = 1;
    QString defaultExt;     // without the dot; appended to a typed name without extension
    QString initialDir;
    QString fileName;       // proposed name in, chosen name out
    QStringList fileNames;  // every chosen name out (multiSelect)
    bool overwritePrompt = false;
    bool multiSelect = false;
    bool mustExist = true;  // open: only existing files
};

// The answer of a box nobody answers: its default button, else the first of
// Yes, OK, Yes to all, All, No, Retry, Ignore, Abort, No to all, Cancel present.
int defaultModalResult(const UiMessage& message);

// Qt name filters ("Описание (*.a *.b)") from the "Описание|*.a;*.b" form.
QStringList qtNameFilters(const QString& filter);

// A line of text for the log (the log manager lives above the platform and
// installs itself here). Without a sink log lines are dropped.
using UiLogSink = std::function<void(const QString& line)>;
void setUiLogSink(UiLogSink sink);
void uiLog(const QString& line);

// A failure told once: the log line "Ошибка: " and the message, and the
// message in an error box (an unattended run writes the log line only).
void uiReportError(const QString& message);
// A step the user stopped, told once: the message in the log and in a box
// of a step not done.
void uiReportStop(const QString& message);

// The title message boxes are captioned with; the application name by default.
QString applicationTitle();
void setApplicationTitle(const QString& title);

class UiService
{
public:
    virtual ~UiService();

    // The message box; returns the mr... code of the pressed button (mrCancel
    // when closed otherwise, or mrNone when there is no Cancel button).
    virtual int messageBox(const UiMessage& message) = 0;

    // Input line: true on OK, value then holds the typed text (in: the proposal).
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value) = 0;

    // One masked password. True on OK with password the typed text; on cancel
    // password keeps its value. The dialog opens with the previous text.
    virtual bool inputPassword(const QString& caption, QString& password) = 0;

    // A new password with its confirmation; only equal texts are accepted.
    virtual bool inputNewPassword(const QString& caption, QString& password) = 0;

    // File choosers: true when a name was chosen (request.fileName, fileNames).
    virtual bool openFile(UiFileRequest& request) = 0;
    virtual bool saveFile(UiFileRequest& request) = 0;

    // Folder chooser: true when chosen; folder in: the start, out: the choice.
    virtual bool chooseFolder(const QString& caption, QString& folder) = 0;

    // Helpers over messageBox, all captioned with the application title.
    void showMessage(const QString& text);  // no icon, OK
    void info(const QString& text);
    void warning(const QString& text);
    void error(const QString& text);
    // The box of showMessage for a step that failed: an unattended run ends non-zero.
    void failure(const QString& text);
    // OK/Cancel with a question icon; true for OK.
    bool confirmOk(const QString& text);
    // Yes/No/Cancel with a question icon: mrYes (6), mrNo (7) or mrCancel (2).
    int askYesNoCancel(const QString& text);
    // Yes/No with a question icon; true for Yes.
    bool askYesNo(const QString& text);
    // The platform's MessageDlg: a box of that type and buttons, its mr... answer.
    int messageDlg(const QString& text, TMsgDlgType type, int buttons, int defaultButton = 0);
    // The platform's InputBox: the typed text on OK, defaultValue otherwise.
    QString inputBox(const QString& caption, const QString& prompt, const QString& defaultValue);
};

// The installed service. Without one installed, what the windowed factory
// makes (the widgets layer sets it), else a batch service: nobody could answer.
UiService& uiService();

// Makes the service of a windowed run, or nullptr when there is no display.
using UiServiceFactory = std::function<std::unique_ptr<UiService>()>;
void setWindowedUiServiceFactory(UiServiceFactory factory);

// Installs a service for the life of the object and restores the previous one.
class UiServiceScope
{
public:
    explicit UiServiceScope(UiService& service);
    ~UiServiceScope();
    UiServiceScope(const UiServiceScope&) = delete;
    UiServiceScope& operator=(const UiServiceScope&) = delete;

private:
    UiService* m_previous;
};

// Installs a service that lives as long as the program (the application does
// this once at start); nullptr goes back to the automatic choice.
void installUiService(std::unique_ptr<UiService> service);
