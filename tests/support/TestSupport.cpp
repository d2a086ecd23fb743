/*
 * Supplies the waiting, prompt and path helpers of the tests; the wait alternates a condition with
 * event processing, so replies and timers are served on the calling thread meanwhile.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

TPromptsGuard::TPromptsGuard()
{
    FPrompts.OnUnexpected = [](const QString &d) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected prompt: ") + d), __FILE__, __LINE__);
    };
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
        // The condition gets one last look, since it may have come true just before the deadline.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QString BinDir()
{
    const QByteArray env = qgetenv("OV_BIN_DIR");
    // Without the variable the path is taken relative to the test executable.
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin") : QString::fromLocal8Bit(env);
}
