/*
 * Answers dialogs from prepared lists instead of showing them. The Expect methods queue steps;
 * each prompt call then builds a record and asks Take for a fitting step, trying the standing
 * answers before the front of the queue. A match supplies the answer and the record is stored.
 * Without one, Unexpected stores and reports the record and the prompt method falls back to a
 * default of its own. Steps must be queued before the prompts come, in the order they will come.
 */
#include "platform/core/ScriptedPrompts.h"

#include <cstdio>

QString PromptKindName(TPromptKind kind)
{
    switch (kind) {
    case TPromptKind::Message: return QStringLiteral("message");
    case TPromptKind::ErrorBox: return QStringLiteral("error box");
    case TPromptKind::Input: return QStringLiteral("input");
    case TPromptKind::OpenFile: return QStringLiteral("open file");
    case TPromptKind::SaveFile: return QStringLiteral("save file");
    case TPromptKind::Port: return QStringLiteral("port choice");
    }
    return QString();
}

// Builds texts such as: input [Setup]: "Name". The message type in round brackets is added for
// messages only, and an empty caption leaves out its square brackets.
QString TPromptRecord::Describe() const
{
    QString s = PromptKindName(Kind);
    if (Kind == TPromptKind::Message)
        s += QStringLiteral(" (%1)").arg(MsgDlgTypeName(Type));
    if (!Caption.isEmpty())
        s += QStringLiteral(" [%1]").arg(Caption);
    return s + QStringLiteral(": \"%1\"").arg(Text);
}

TScriptedPrompts::TScriptedPrompts()
{
    // Until a fixture installs its own handler, an unexpected prompt still leaves a trace on
    // stderr.
    OnUnexpected = [](const QString &d) { std::fprintf(stderr, "Unexpected prompt: %s\n", qPrintable(d)); };
}

TScriptedPrompts::~TScriptedPrompts() = default;

// AnyType is true here, so the mtCustom in the step is a filler that Matches never compares.
TScriptedPrompts &TScriptedPrompts::ExpectMessage(const QString &text, TModalResult answer)
{
    FScript.append(Step{TPromptKind::Message, text, true, mtCustom, answer, {}, true});
    return *this;
}

// With AnyType false the dialog type must fit as well: the same text shown as another type counts
// as unexpected.
TScriptedPrompts &TScriptedPrompts::ExpectMessage(const QString &text, TMsgDlgType type, TModalResult answer)
{
    FScript.append(Step{TPromptKind::Message, text, false, type, answer, {}, true});
    return *this;
}

TScriptedPrompts &TScriptedPrompts::ExpectError(const QString &message)
{
    FScript.append(Step{TPromptKind::ErrorBox, message, true, mtError, mrOk, {}, true});
    return *this;
}

// With ok false the step still has to match, but the prompt then returns false and the caller's
// value stays as it was.
TScriptedPrompts &TScriptedPrompts::ExpectInput(const QString &prompt, const QString &value, bool ok)
{
    FScript.append(Step{TPromptKind::Input, prompt, true, mtCustom, mrOk, value, ok});
    return *this;
}

// The step's text is empty, so a file dialog fits whatever its caption; only the kind of prompt is
// compared.
TScriptedPrompts &TScriptedPrompts::ExpectOpenFile(const QString &fileName, bool ok)
{
    FScript.append(Step{TPromptKind::OpenFile, QString(), true, mtCustom, mrOk, fileName, ok});
    return *this;
}

TScriptedPrompts &TScriptedPrompts::ExpectSaveFile(const QString &fileName, bool ok)
{
    FScript.append(Step{TPromptKind::SaveFile, QString(), true, mtCustom, mrOk, fileName, ok});
    return *this;
}

TScriptedPrompts &TScriptedPrompts::ExpectPort(const QString &port, bool ok)
{
    FScript.append(Step{TPromptKind::Port, QString(), true, mtCustom, mrOk, port, ok});
    return *this;
}

// Standing steps are not used up. They are tried in the order added, and before the script, so a
// standing answer with an empty text takes every message and scripted message steps stay pending.
void TScriptedPrompts::AlwaysAnswerMessage(const QString &text, TModalResult answer)
{
    FStanding.append(Step{TPromptKind::Message, text, true, mtCustom, answer, {}, true});
}

void TScriptedPrompts::AlwaysAnswerPort(const QString &port)
{
    FStanding.append(Step{TPromptKind::Port, QString(), true, mtCustom, mrOk, port, true});
}

QStringList TScriptedPrompts::Texts() const
{
    QStringList out;
    for (const auto &r : FRecords)
        out << r.Text;
    return out;
}

QStringList TScriptedPrompts::UnexpectedPrompts() const
{
    QStringList out;
    for (const auto &r : FRecords)
        if (!r.Expected)
            out << r.Describe();
    return out;
}

QString TScriptedPrompts::DescribePending() const
{
    QStringList out;
    for (const auto &s : FScript)
        out << QStringLiteral("%1: \"%2\"").arg(PromptKindName(s.Kind), s.Text);
    return out.join(QStringLiteral("; "));
}

// The OnUnexpected handler is kept; only steps, standing answers and records go.
void TScriptedPrompts::Clear()
{
    FScript.clear();
    FStanding.clear();
    FRecords.clear();
}

static bool Matches(const TPromptRecord &rec, TPromptKind kind, const QString &text, bool anyType, TMsgDlgType type)
{
    if (rec.Kind != kind)
        return false;
    // An empty script text fits any prompt text; otherwise the whole text must be equal, case
    // included.
    if (!text.isEmpty() && rec.Text != text)
        return false;
    return anyType || rec.Type == type;
}

// The result points into FStanding or at FTaken, so use it before the next Take and before either
// list changes. Null means no match and leaves the queue untouched: the front step keeps waiting
// for its prompt.
const TScriptedPrompts::Step *TScriptedPrompts::Take(TPromptRecord &rec)
{
    for (const auto &s : FStanding)
        if (Matches(rec, s.Kind, s.Text, s.AnyType, s.Type))
            return &s;
    if (!FScript.isEmpty() && Matches(rec, FScript.front().Kind, FScript.front().Text, FScript.front().AnyType,
                                      FScript.front().Type)) {
        // The step leaves the list here, so it is moved into a member that outlives the call; a
        // pointer to the list's own element would dangle.
        FTaken = FScript.takeFirst();
        return &FTaken;
    }
    return nullptr;
}

void TScriptedPrompts::Unexpected(TPromptRecord &rec)
{
    rec.Expected = false;
    rec.Answer = QStringLiteral("unexpected");
    // Stored before the handler runs, so a handler that reads the records, or throws, finds this
    // prompt among them.
    FRecords.append(rec);
    QString d = rec.Describe();
    if (!FScript.isEmpty())
        d += QStringLiteral(" (next expected: %1 \"%2\")").arg(PromptKindName(FScript.front().Kind), FScript.front().Text);
    if (OnUnexpected)
        OnUnexpected(d);
}

TModalResult TScriptedPrompts::MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                                          const QString &caption)
{
    TPromptRecord rec{TPromptKind::Message, type, buttons, caption, text, {}, true};
    const Step *s = Take(rec);
    if (!s) {
        Unexpected(rec);
        // Picks the most declining button offered: Yes, No and Cancel give mrCancel, Yes and No
        // give mrNo, and OK alone gives mrOk.
        return (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrOk;
    }
    rec.Answer = ModalResultName(s->Result);
    FRecords.append(rec);
    return s->Result;
}

void TScriptedPrompts::ErrorBox(const QString &message)
{
    TPromptRecord rec{TPromptKind::ErrorBox, mtError, mbOK, QString(), message, {}, true};
    if (!Take(rec)) {
        Unexpected(rec);
        return;
    }
    rec.Answer = ModalResultName(mrOk);
    FRecords.append(rec);
}

bool TScriptedPrompts::AnswerValue(TPromptKind kind, const QString &caption, const QString &text, QString &value,
                                   const QString &folder)
{
    TPromptRecord rec{kind, mtCustom, mbOKCancel, caption, text, {}, true, folder};
    const Step *s = Take(rec);
    if (!s) {
        Unexpected(rec);
        return false;
    }
    rec.Answer = s->Ok ? s->Value : QStringLiteral("cancelled");
    FRecords.append(rec);
    // The caller's variable is written only on acceptance, so a cancelled or unexpected prompt
    // leaves its earlier content in place.
    if (s->Ok)
        value = s->Value;
    return s->Ok;
}

bool TScriptedPrompts::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    return AnswerValue(TPromptKind::Input, caption, prompt, value);
}

bool TScriptedPrompts::OpenFileName(const QString &caption, const QString &dir, const QString &, QString &fileName)
{
    // File dialogs have no message text, so the caption is recorded as the text too; the filter is
    // ignored.
    return AnswerValue(TPromptKind::OpenFile, caption, caption, fileName, dir);
}

bool TScriptedPrompts::SaveFileName(const QString &caption, const QString &dir, const QString &, QString &fileName, bool)
{
    return AnswerValue(TPromptKind::SaveFile, caption, caption, fileName, dir);
}

bool TScriptedPrompts::ChoosePort(const QString &caption, QString &port)
{
    return AnswerValue(TPromptKind::Port, caption, caption, port);
}
