#pragma once
// Every field of Regtrix's settings as text, in the settings file's order, so that a failed
// comparison names the field that differs (the tests and the fuzz targets of the settings file).

#include "testbench/core/RegtrixSettings.h"

#include <QStringList>

inline QStringList RegtrixSettingsFields(const TRegtrixSettings &s)
{
    return {s.Port,
            QString::number(s.BaudRate),
            // The custom rate counts only with the custom rate chosen (the file keeps no other).
            s.BaudRate == brCustom ? QString::number(s.CustomBaudRate) : QString(),
            QString::number(s.DataBits),
            QString::number(s.Parity),
            QString::number(s.StopBits),
            QString::number(s.FlowControl),
            QString::number(s.TransmissionMode),
            QString::number(s.SilentInterval),
            QString::number(s.DTREnabled),
            QString::number(s.RTSEnabled),
            QString::number(s.EchoQueryBeforeReply),
            QString::number(s.FrameEndByLength),
            QString::number(s.RefetchDelay),
            QString::number(s.SendTimeout),
            QString::number(s.ReceiveTimeout),
            QString::number(s.MaxRetries),
            QString::number(s.TurnaroundDelay),
            QString::number(s.ThreadPriority),
            s.TesterFolder};
}
