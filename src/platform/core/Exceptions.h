#pragma once
// The exception hierarchy the programs raise and catch.  Every class carries one message text,
// which is what the standard error box shows.

#include <QString>
#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A text that should hold a number or a date does not.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A failure reported by the operating system: its error number and its own text.
class EOSError : public Exception
{
public:
    EOSError(int code, const QString &text);
    int ErrorCode() const { return FCode; }
    // The last error of the calling thread (errno), as the platform reports it.
    static EOSError Last();

private:
    int FCode;
};

// A file could not be opened, created, read or written.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};
