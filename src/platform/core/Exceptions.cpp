/*
 * Builds the system error's message, copying errno first because later calls may change it.
 */
#include "platform/core/Exceptions.h"

#include <cerrno>
#include <cstring>

EOSError::EOSError(int code, const QString &text)
    : Exception(QStringLiteral("System Error.  Code: %1.\n%2").arg(code).arg(text)), FCode(code)
{
}

EOSError EOSError::Last()
{
    const int code = errno;
    return EOSError(code, QString::fromLocal8Bit(std::strerror(code)));
}
