/*
 * Helpers that tests share: a scoped replacement of the prompt handler, a wait that keeps the
 * event loop turning, and runs of outside programs, on which the PDF checks rest. The PDF
 * functions go through RunProgram, which blocks without turning the caller's event loop.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

TPromptsGuard::TPromptsGuard()
{
    FPrompts.OnUnexpected = [](const QString &d) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected prompt: ") + d), __FILE__, __LINE__);
    };
    // The handler in force is kept for the destructor to put back, so nested guards must end in
    // reverse order.
    FPrevious = SetPrompts(&FPrompts);
}

TPromptsGuard::~TPromptsGuard()
{
    SetPrompts(FPrevious);
}

bool WaitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // The condition gets one last look, as it may have come true during the final sleep.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QByteArray Hex(const char *text)
{
    // "01 0A" becomes the two bytes 0x01 and 0x0A.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QString BinDir()
{
    const QByteArray env = qgetenv("OV_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin") : QString::fromLocal8Bit(env);
}

QByteArray RunProgram(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.start(program, args);
    // After 30 seconds the program is killed, and the second wait collects it; a killed run
    // reports -1.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

QString PdfText(const QString &file)
{
    return QString::fromUtf8(RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")}));
}

int PdfPages(const QString &file)
{
    const QString info = QString::fromUtf8(RunProgram(QStringLiteral("pdfinfo"), {file}));
    // "Pages:   3" gives 3; output with no such line gives -1.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void KeepPages(const QString &pdf, const QString &name, int dpi)
{
    const QString folder = qEnvironmentVariable("OV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // QFile::copy does not overwrite, so an earlier run's file must go first.
    QFile::remove(QDir(folder).filePath(name + QStringLiteral(".pdf")));
    QFile::copy(pdf, QDir(folder).filePath(name + QStringLiteral(".pdf")));
    RunProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf,
                                               QDir(folder).filePath(name)});
}
