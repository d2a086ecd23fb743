#pragma once
// The catalogue: every device kind modbus-sim can simulate, and the profiles (sets of devices at
// station addresses) it starts with.  Both are plain tables in ModbusSimKinds.cpp.

#include "ModbusSimDevice.h"

#include <QMap>
#include <QString>

#include <vector>

const std::vector<TDeviceKind> &DeviceKinds();
const TDeviceKind *FindDeviceKind(const QString &name);

struct TProfileDevice
{
    QString Kind;
    Byte Address = 1;
    QString Role;                 // what it stands for, e.g. "kit reservoir-flow MFC"
    QMap<QString, double> Initial; // starting values that differ from the kind's
};

struct TSimProfile
{
    QString Name;
    QString Title;
    std::vector<TProfileDevice> Devices;
};

const std::vector<TSimProfile> &SimProfiles();
const TSimProfile *FindSimProfile(const QString &name);
