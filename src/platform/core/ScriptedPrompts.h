#pragma once
// A GUI-free TPrompts for tests: it answers from a script, records every text, and reports any
// prompt the script did not expect through OnUnexpected (a test fixture makes that a failure).

#include "platform/core/Prompts.h"

#include <QList>
#include <functional>

enum class TPromptKind { Message, ErrorBox, Input, OpenFile, SaveFile, Port };
QString PromptKindName(TPromptKind kind);

struct TPromptRecord
{
    TPromptKind Kind = TPromptKind::Message;
    TMsgDlgType Type = mtCustom;
    TMsgDlgButtons Buttons = 0;
    QString Caption;
    QString Text;   // message text, input prompt or dialog caption
    QString Answer; // modal result name, or the value/file/port given, or "cancelled"
    bool Expected = true;
    QString Folder; // the folder a file dialog starts in
    QString Describe() const;
};

class TScriptedPrompts : public TPrompts
{
public:
    TScriptedPrompts();
    ~TScriptedPrompts() override;

    // Ordered expectations: each prompt must match the next one.  An empty text matches any.
    TScriptedPrompts &ExpectMessage(const QString &text, TModalResult answer = mrOk);
    TScriptedPrompts &ExpectMessage(const QString &text, TMsgDlgType type, TModalResult answer);
    TScriptedPrompts &ExpectError(const QString &message);
    TScriptedPrompts &ExpectInput(const QString &prompt, const QString &value, bool ok = true);
    TScriptedPrompts &ExpectOpenFile(const QString &fileName, bool ok = true);
    TScriptedPrompts &ExpectSaveFile(const QString &fileName, bool ok = true);
    TScriptedPrompts &ExpectPort(const QString &port, bool ok = true);

    // Standing answers, for prompts that may come at any time and any number of times.
    void AlwaysAnswerMessage(const QString &text, TModalResult answer);
    void AlwaysAnswerPort(const QString &port);

    const QList<TPromptRecord> &Records() const { return FRecords; }
    QStringList Texts() const;          // every prompt's text, in order
    QStringList UnexpectedPrompts() const;
    int PendingExpectations() const { return int(FScript.size()); }
    QString DescribePending() const;
    void Clear();

    // Called with a description of every prompt the script did not expect.
    std::function<void(const QString &description)> OnUnexpected;

    TModalResult MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                            const QString &caption = QString()) override;
    void ErrorBox(const QString &message) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    bool OpenFileName(const QString &caption, const QString &dir, const QString &filter,
                      QString &fileName) override;
    bool SaveFileName(const QString &caption, const QString &dir, const QString &filter,
                      QString &fileName, bool confirmOverwrite = true) override;
    bool ChoosePort(const QString &caption, QString &port) override;

private:
    struct Step
    {
        TPromptKind Kind;
        QString Text;
        bool AnyType = true;
        TMsgDlgType Type = mtCustom;
        TModalResult Result = mrOk;
        QString Value;
        bool Ok = true;
    };
    const Step *Take(TPromptRecord &rec);
    // Input, file and port prompts: answer with the script's value or report the prompt.
    bool AnswerValue(TPromptKind kind, const QString &caption, const QString &text, QString &value,
                     const QString &folder = QString());
    void Unexpected(TPromptRecord &rec);

    QList<Step> FScript;
    QList<Step> FStanding;
    Step FTaken;
    QList<TPromptRecord> FRecords;
};
