#pragma once
// An in-memory file for the data-file fuzz targets that stops the run when a reader asks for a
// byte past the end or seeks outside the file: readers must stop at the last whole entry.

#include <QIODevice>
#include <cstdio>
#include <cstdlib>
#include <cstring>

class TStrictFile : public QIODevice
{
public:
    explicit TStrictFile(const QByteArray &bytes) : FBytes(bytes) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return FBytes.size(); }
    bool seek(qint64 pos) override
    {
        if (pos < 0 || pos > FBytes.size()) {
            std::fprintf(stderr, "seek to %lld in a file of %lld bytes\n", (long long)pos, (long long)FBytes.size());
            std::abort();
        }
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        if (at + maxSize > FBytes.size()) {
            std::fprintf(stderr, "read of %lld bytes at %lld in a file of %lld bytes\n", (long long)maxSize,
                         (long long)at, (long long)FBytes.size());
            std::abort();
        }
        std::memcpy(data, FBytes.constData() + at, size_t(maxSize));
        return maxSize;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FBytes;
};
