#pragma once
// What the Regtrix settings targets share: settings unlike the defaults in every field, and the
// checks that settings are ones the connection can take and that a save reads back.

#include "fuzz_support.h"
#include "modbus/ModbusConnection.h"
#include "testbench/core/RegtrixSettings.h"
#include "../support/RegtrixSettingsFields.h"

#include <QFile>
#include <QStringList>

// Every field off its default, so that a field a load left alone or took shows.
inline TRegtrixSettings FuzzRememberedSettings()
{
    TRegtrixSettings s;
    s.Port = QStringLiteral("/dev/ttyS7");
    s.BaudRate = br19200;
    s.DataBits = db7;
    s.Parity = psOdd;
    s.StopBits = sb2;
    s.FlowControl = fcRtsCts;
    s.TransmissionMode = tmASCII;
    s.SilentInterval = 11;
    s.DTREnabled = false;
    s.RTSEnabled = false;
    s.EchoQueryBeforeReply = true;
    s.FrameEndByLength = false;
    s.RefetchDelay = 3;
    s.SendTimeout = 700;
    s.ReceiveTimeout = 900;
    s.MaxRetries = 4;
    s.TurnaroundDelay = 25;
    s.ThreadPriority = tpHigher;
    s.TesterFolder = QStringLiteral("/srv/sequences");
    return s;
}

// Settings a connection takes as they are: every choice one of its list, a rate the line can
// have, at least one attempt; put into a closed connection, they come back the same.
inline void FuzzCheckSettingsValid(const TRegtrixSettings &s)
{
    FuzzCheck(s.BaudRate >= br110 && s.BaudRate <= brCustom, "a rate of the list or a custom one");
    FuzzCheck(s.BaudRate != brCustom || (s.CustomBaudRate >= 1 && BaudRateOf(s.CustomBaudRate) == brCustom),
              "a custom rate is above 0 and none of the list");
    FuzzCheck(s.DataBits == db7 || s.DataBits == db8, "7 or 8 data bits");
    FuzzCheck(s.Parity >= psNone && s.Parity <= psEven, "a parity of the list");
    FuzzCheck(s.StopBits == sb1 || s.StopBits == sb2, "1 or 2 stop bits");
    FuzzCheck(s.FlowControl >= fcNone && s.FlowControl <= fcDtrDsr, "a flow control of the list");
    FuzzCheck(s.TransmissionMode == tmRTU || s.TransmissionMode == tmASCII, "RTU or ASCII");
    FuzzCheck(s.ThreadPriority >= tpIdle && s.ThreadPriority <= tpTimeCritical, "a priority of the list");
    FuzzCheck(s.MaxRetries >= 1, "at least one attempt");
    TModbusConnection connection;
    try {
        s.ApplyTo(connection);
    } catch (const std::exception &) {
        FuzzCheck(false, "a closed connection takes the settings");
    }
    TRegtrixSettings back = TRegtrixSettings::FromConnection(connection);
    back.TesterFolder = s.TesterFolder;
    FuzzCheck(RegtrixSettingsFields(back) == RegtrixSettingsFields(s), "the connection has the settings as they were");
}

// Saved and read again over other settings: the same settings, and saving those writes the
// same file again.
inline void FuzzCheckSaveReadsBack(const TRegtrixSettings &s, const QString &file)
{
    QString error, warning;
    FuzzCheck(SaveRegtrixSettings(file, s, error), "the settings save");
    QByteArray first;
    {
        QFile f(file);
        FuzzCheck(f.open(QIODevice::ReadOnly), "the saved file opens");
        first = f.readAll();
    }
    TRegtrixSettings again;
    FuzzCheck(LoadRegtrixSettings(file, again, warning), "a saved file is not damaged");
    FuzzCheck(warning.isEmpty(), "a saved file reads without a warning");
    FuzzCheck(RegtrixSettingsFields(again) == RegtrixSettingsFields(s), "a saved file reads back the same settings");
    FuzzCheck(SaveRegtrixSettings(file, again, error), "the settings read save again");
    QFile f(file);
    FuzzCheck(f.open(QIODevice::ReadOnly) && f.readAll() == first, "to the same file");
}
