// Fuzz target: any text as modbus-sim's control channel, line by line, against the bench
// profile and a register bank, the dynamics run a little after every command.  Each command
// answers one line, "ok ..." or "error ...", and nothing it is told (numbers out of any range,
// NaN, long advances, unknown points) makes a device or its dynamics fail.  The device time an
// input may ask for is bounded: the dynamics cost it step by step, by design.

#include "fuzz_support.h"
#include "ModbusSimControl.h"
#include "ModbusSimKinds.h"
#include "ModbusSimLine.h"

#include <QStringList>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TModbusSimLine line(1);
    QString error;
    for (const TProfileDevice &d : FindSimProfile(QStringLiteral("bench"))->Devices)
        FuzzCheck(line.AddDevice(*FindDeviceKind(d.Kind), d.Address, d.Initial, error) != nullptr, "the bench profile");
    FuzzCheck(line.AddDevice(*FindDeviceKind(QStringLiteral("bank")), 100, {}, error) != nullptr, "a bank");
    TModbusSimControl control(line);
    int lines = 0;
    double advanced = 0;
    for (const QString &command : text.split(QLatin1Char('\n'))) {
        if (++lines > 100)
            break;
        // The dynamics cost their device time (a quarter-second step at a time): an input may ask
        // for 15 minutes of it, so that it runs in well under a second.
        const QStringList words = command.simplified().split(QLatin1Char(' '));
        if (words.value(0).compare(QLatin1String("advance"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            double s = words.value(1).toDouble(&ok);
            if (!ok)
                s = double(words.value(1).toLongLong(&ok, 0));
            if (ok && std::isfinite(s) && s > 0 && (advanced += s) > 900)
                continue;
        }
        const QString reply = control.Execute(command);
        FuzzCheck(reply.startsWith(QLatin1String("ok")) || reply.startsWith(QLatin1String("error")), "ok or error");
        FuzzCheck(!reply.contains(QLatin1Char('\n')), "one line");
        if (control.QuitRequested())
            break;
        line.Advance(0.25);
    }
    return 0;
}
