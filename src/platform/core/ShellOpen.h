#pragma once
// The shell verb "open": a document is handed to the desktop's program for its type.  The result
// follows the shell's convention: above 32 on success, else a failure code.  On Linux only some
// codes can arise: 2 (the file does not exist), 3 (its folder does not exist) and 31 (no program
// is set up for the type, or the desktop opener is missing).

#include <QString>
#include <functional>

int ShellOpenDocument(const QString &path);

// Tests stand in for the shell: the hook receives the path and its result is returned; nothing
// is started.  An empty hook restores the shell.
void SetShellOpenHook(std::function<int(const QString &path)> hook);
