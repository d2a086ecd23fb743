#pragma once
// The rules of the new-file-name dialog ("New File", captioned "New Result File" or "New
// Calibration File" by its caller), GUI-free: the key filter, the time-stamp name, and the
// check of the whole name on OK against the folder and extension of the kind of file asked for.

#include "platform/core/Clock.h"

#include <QString>

class TNewFileNameRules
{
public:
    // folder: where the new file goes (data folder + "/Results" or "/Calibration"); extension
    // with its dot (".res", ".cal").
    TNewFileNameRules(const QString &folder, const QString &extension);

    // The characters \ / : * ? " < > | are refused (with a beep).
    static bool AcceptKey(QChar key);
    // A name that stays in its folder: none of those characters, no control character, no "..".
    static bool IsPlainName(const QString &name);
    // "YYYY_MM_DD_hhnn".
    static QString TimeStampName(TDateTime now);

    enum TOutcome {
        onNothing, // empty name: OK does nothing
        onAccept,  // the dialog closes with OK
        onRefuse   // message shown, the edit emptied and focused, the dialog stays open
    };
    // OK pressed with `name`.  A name is refused when its file already exists, and when it
    // could leave the folder or is no plain file name (a pasted text gets past the key filter).
    TOutcome Check(const QString &name, QString &message) const;
    QString FilePath(const QString &name) const;

private:
    QString FFolder;
    QString FExtension;
};
