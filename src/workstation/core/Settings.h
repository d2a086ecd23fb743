#pragma once
// "Orvane.ini": the workstation's settings file in the data folder, read at creation and
// written at exit.  Missing or garbled keys give the defaults, silently; sections and keys the
// program does not know are kept as they are.
//
// The instrument port is "Communication"/"Port" (the COM number: n is /dev/ttyS(n-1), 0 none)
// and, beside it, "Communication"/"PortDevice" (the device path, for ports without a COM
// number: USB adapters, the simulator's link).  A non-empty "PortDevice" wins.

#include "workstation/core/WorkstationState.h"

class TIniFile;

namespace OvIni {
inline const QString FileName = QStringLiteral("Orvane.ini");
inline const QString Communication = QStringLiteral("Communication");
inline const QString Port = QStringLiteral("Port");
inline const QString PortDevice = QStringLiteral("PortDevice");
inline const QString MbusPort = QStringLiteral("MbusPort");
inline const QString LastFiles = QStringLiteral("LastFiles");
inline const QString Options = QStringLiteral("Options");
inline const QString Series = QStringLiteral("Series");
inline const QString Dorlin = QStringLiteral("Dorlin");
inline const QString MFC = QStringLiteral("MFC");
// Column widths of the grids (the first two are spelled "Grig").
inline const QString ResGridColumns = QStringLiteral("ResGrigColumnSize");
inline const QString CalGridColumns = QStringLiteral("CalGrigColumnSize");
inline const QString TestGridColumns = QStringLiteral("TestGridColumnSize");
inline const QString SpikeGridColumns = QStringLiteral("SpikeGridColumnSize");
inline const QString SeriesGridColumns = QStringLiteral("SeriesGridColumnSize");
// "LastFiles"/"Date" is written as a date and time in this pattern.
inline const QString DatePattern = QStringLiteral("dd/mm/yyyy hh:nn:ss");
} // namespace OvIni

// Reads every key of the settings file into state.  state.DataFolder must be set (the default
// method lives below it).  today is the date a missing "Date" stands for.
void ReadSettings(const TIniFile &ini, TWorkstationState &state, TDateTime today);
// Writes the keys the workstation writes at exit ("Communication", "LastFiles" with "Date" :=
// now, "Series", "Options"); "MbusPort" only when the kit or the sample MFC is used; the
// accessory addresses never.  EInOutError when the file cannot be written.
void WriteSettings(TIniFile &ini, const TWorkstationState &state, TDateTime now);
