/*
 * Routes operator messages and questions to whichever TPrompts object is installed. Prompts()
 * picks that object on each call and falls back to a static quiet one, so code can ask before a
 * user interface exists. ShowException uses the same route for caught exceptions.
 */
#include "platform/core/Prompts.h"

#include "platform/core/Exceptions.h"

#include <cstdio>

QString MsgDlgTypeName(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
    }
    return QStringLiteral("Message");
}

QString ModalResultName(TModalResult result)
{
    // Indexed by the enum's value, so the order must follow TModalResult: 6 gives "mrYes", while 9
    // is out of range and gives "mr9".
    static const char *names[] = {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore", "mrYes", "mrNo"};
    const int i = int(result);
    return (i >= 0 && i <= 7) ? QString::fromLatin1(names[i]) : QStringLiteral("mr%1").arg(i);
}

namespace {

// Never waits for input: mrCancel makes both Confirm helpers return false, and the other questions
// return false with their output argument untouched.
class TQuietPrompts : public TPrompts
{
public:
    TModalResult MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons, const QString &) override
    {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(MsgDlgTypeName(type)), qPrintable(text));
        return mrCancel;
    }
    void ErrorBox(const QString &message) override
    {
        std::fprintf(stderr, "[Error] %s\n", qPrintable(message));
    }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    bool OpenFileName(const QString &, const QString &, const QString &, QString &) override { return false; }
    bool SaveFileName(const QString &, const QString &, const QString &, QString &, bool = true) override { return false; }
    bool ChoosePort(const QString &, QString &) override { return false; }
};

TQuietPrompts gQuiet;
TPrompts *gPrompts = nullptr;

} // namespace

TPrompts &Prompts()
{
    return gPrompts ? *gPrompts : gQuiet;
}

// The returned pointer is nullptr if the quiet default was in force, and passing it back restores
// that state. Since p is not owned, it must outlive its installation.
TPrompts *SetPrompts(TPrompts *p)
{
    TPrompts *old = gPrompts;
    gPrompts = p;
    return old;
}

void ShowException(const std::exception &e)
{
    // Exception carries its text as a QString, which is used directly; other types offer only the
    // bytes of what(), read as UTF-8.
    if (auto *ex = dynamic_cast<const Exception *>(&e))
        Prompts().ErrorBox(ex->Message());
    else
        Prompts().ErrorBox(QString::fromUtf8(e.what()));
}
