// Fuzz target: any text as modbus-sim's control channel, line by line, against the bench
// profile and a register bank, the dynamics run a little after every command.  Each command
// answers one line, "ok ..." or "error ...", and nothing it is told (numbers out of any range,
// NaN, huge advances, unknown points) makes a device or its dynamics fail.

#include "fuzz_support.h"
#include "ModbusSimControl.h"
#include "ModbusSimKinds.h"
#include "ModbusSimLine.h"

#include <QStringList>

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
    for (const QString &command : text.split(QLatin1Char('\n'))) {
        if (++lines > 100)
            break;
        const QString reply = control.Execute(command);
        FuzzCheck(reply.startsWith(QLatin1String("ok")) || reply.startsWith(QLatin1String("error")), "ok or error");
        FuzzCheck(!reply.contains(QLatin1Char('\n')), "one line");
        if (control.QuitRequested())
            break;
        line.Advance(0.25);
    }
    return 0;
}
