#pragma once
// Shared helpers of the test executables.

#include "platform/core/ScriptedPrompts.h"

#include <QString>
#include <QStringList>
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

// Runs a program to its end (at most 30 s) and returns its standard output; exitCode gets its
// exit code (-1 when it crashed or did not end).
QByteArray RunProgram(const QString &program, const QStringList &args, int *exitCode = nullptr);
// A PDF file's text as pdftotext reads it (-layout keeps each line's words on one line).
QString PdfText(const QString &file);
// The number of pages pdfinfo finds (-1 when it cannot read the file).
int PdfPages(const QString &file);
// With OV_SCREENSHOT_DIR set, the pages of a PDF as PNG pictures (name-1.png, ...) for a person
// to look at, and the PDF itself (name.pdf).
void KeepPages(const QString &pdf, const QString &name, int dpi = 60);
