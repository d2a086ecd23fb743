#pragma once
// Every operator-facing message, question, input box and file or port choice goes through
// TPrompts, so the logic never opens a window itself and tests can read and answer each text.

#include <QString>
#include <QStringList>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

QString MsgDlgTypeName(TMsgDlgType type);
QString ModalResultName(TModalResult result);

class TPrompts
{
public:
    virtual ~TPrompts() = default;

    // A modal message box.  An empty caption means the box's usual title for its type.
    virtual TModalResult MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                                    const QString &caption = QString()) = 0;
    // The application's error box for an exception that reached the event loop.
    virtual void ErrorBox(const QString &message) = 0;
    // An input box: returns false when cancelled, leaving value as it was.
    virtual bool InputQuery(const QString &caption, const QString &prompt, QString &value) = 0;
    // File dialogs: fileName carries the initial name in and the choice out.  A save dialog
    // asks before choosing an existing file unless confirmOverwrite is false (the caller then
    // asks about the name it will really write, e.g. after adding an extension).
    virtual bool OpenFileName(const QString &caption, const QString &dir, const QString &filter,
                              QString &fileName) = 0;
    virtual bool SaveFileName(const QString &caption, const QString &dir, const QString &filter,
                              QString &fileName, bool confirmOverwrite = true) = 0;
    // The serial port choice: a listed port or a typed device path.
    virtual bool ChoosePort(const QString &caption, QString &port) = 0;

    // Conveniences with the usual buttons.
    void ShowMessage(const QString &text) { MessageDlg(text, mtCustom, mbOK); }
    void Information(const QString &text) { MessageDlg(text, mtInformation, mbOK); }
    void Warning(const QString &text) { MessageDlg(text, mtWarning, mbOK); }
    void Error(const QString &text) { MessageDlg(text, mtError, mbOK); }
    bool ConfirmYesNo(const QString &text) { return MessageDlg(text, mtConfirmation, mbYesNo) == mrYes; }
    bool ConfirmOKCancel(const QString &text) { return MessageDlg(text, mtConfirmation, mbOKCancel) == mrOk; }
};

// The prompts in force for the program (or the test).  Never null: until a program installs its
// own, a quiet implementation answers every question negatively and writes the text to stderr.
TPrompts &Prompts();
// Installs p (not owned); nullptr restores the quiet default.  Returns the previous one.
TPrompts *SetPrompts(TPrompts *p);

// Runs fn; an exception derived from std::exception is shown in the application's error box
// instead of propagating (what the event loop does with an unhandled exception).
template <typename Fn> bool GuardedCall(Fn &&fn);
void ShowException(const std::exception &e);

template <typename Fn> bool GuardedCall(Fn &&fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
}
