#pragma once
// Shared helpers of the test executables.

#include "platform/core/ScriptedPrompts.h"

#include <QString>
#include <functional>

// Installs a TScriptedPrompts for the lifetime of the object; any prompt it does not expect
// fails the running test with the prompt's text.
class TPromptsGuard
{
public:
    TPromptsGuard();
    ~TPromptsGuard();
    TScriptedPrompts &operator*() { return FPrompts; }
    TScriptedPrompts *operator->() { return &FPrompts; }

private:
    TScriptedPrompts FPrompts;
    TPrompts *FPrevious;
};

// Processes events until pred() holds or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()> &pred, int timeoutMs = 5000);

// Bytes from a hex text such as "01 03 00 00 00 0A"; blanks are ignored.
QByteArray Hex(const char *text);

// The directory of the built programs (bin/ of the build tree).
QString BinDir();
