#include "workstation/dialogs/NewFileNameRules.h"

#include "platform/core/Formatting.h"

#include <QFileInfo>

namespace {

const QString Forbidden = QStringLiteral("\\/:*?\"<>|");
const QString Quote = QStringLiteral("\"");

} // namespace

TNewFileNameRules::TNewFileNameRules(const QString &folder, const QString &extension)
    : FFolder(folder), FExtension(extension)
{
}

bool TNewFileNameRules::AcceptKey(QChar key)
{
    return !Forbidden.contains(key);
}

QString TNewFileNameRules::TimeStampName(TDateTime now)
{
    // In this format nn stands for the minutes, mm being the month, so 14:07 ends in "1407". Two
    // names made within the same minute are equal, and Check refuses the second once the first
    // file exists.
    return FormatDateTime(QStringLiteral("yyyy_mm_dd_hhnn"), now);
}

bool TNewFileNameRules::IsPlainName(const QString &name)
{
    if (name.contains(QStringLiteral("..")))
        return false;
    for (QChar c : name)
        if (Forbidden.contains(c) || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QString TNewFileNameRules::FilePath(const QString &name) const
{
    return FFolder + QLatin1Char('/') + name + FExtension;
}

TNewFileNameRules::TOutcome TNewFileNameRules::Check(const QString &name, QString &message) const
{
    message.clear();
    if (name.trimmed().isEmpty())
        return onNothing;
    if (!IsPlainName(name)) {
        message = QStringLiteral("The filename: ") + Quote + name + Quote + QStringLiteral(" is not allowed")
                  + QStringLiteral("\n\r") + QStringLiteral("Please specify a name without \\ / : * ? \" < > | or ..");
        return onRefuse;
    }
    if (QFileInfo::exists(FilePath(name))) {
        message = QStringLiteral("The filename: ") + Quote + name + Quote + QStringLiteral(" already exists")
                  + QStringLiteral("\n\r") + QStringLiteral("Please specify a new filename");
        return onRefuse;
    }
    return onAccept;
}
