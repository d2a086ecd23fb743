/*
 * Moves the workstation's settings between the ini file and the shared state. ReadSettings
 * replaces missing or unusable values with defaults, taken for the series and the accessories from
 * freshly constructed settings structs. WriteSettings stores a smaller set of keys than is read.
 * Key names given as literals appear once in each function and must be changed in both, or a saved
 * value is not found again.
 */
#include "workstation/core/Settings.h"

#include "platform/core/Formatting.h"
#include "platform/core/IniFile.h"
#include "workstation/instrument/OVII.h"

#include <cmath>

namespace {

// A number key that holds no number (or not a finite one) gives the default.
double ReadNumber(const TIniFile &ini, const QString &section, const QString &key, double def)
{
    // ReadFloat's own default covers a key without a number; this check adds infinities and NaN,
    // which would otherwise spread through the series arithmetic.
    const double v = ini.ReadFloat(section, key, def);
    return std::isfinite(v) ? v : def;
}

} // namespace

void ReadSettings(const TIniFile &ini, TWorkstationState &s, TDateTime today)
{
    using namespace OvIni;
    const QString device = ini.ReadString(Communication, PortDevice, QString()).trimmed();
    const int number = ini.ReadInteger(Communication, Port, 0);
    // The COM number counts only when the device path is empty after trimming: a "Port" of 3 then
    // stands for /dev/ttyS2.
    s.InstrumentPort = !device.isEmpty() ? device : TOVII::DeviceForComNumber(number);
    s.MbusPort = ini.ReadString(Communication, MbusPort, QString());
    const QString parity = ini.ReadString(Communication, QStringLiteral("MbusParity"), QStringLiteral("Even")).trimmed();
    // The state holds exactly "None", "Odd" or "Even", whatever the case in the file. " odd "
    // becomes "Odd", and an unknown word becomes "Even".
    s.MbusParity = parity.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0  ? QStringLiteral("None")
                   : parity.compare(QLatin1String("Odd"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Odd")
                                                                                     : QStringLiteral("Even");

    // The default path is built from DataFolder at this point, which is why the caller has to set
    // the folder first.
    s.CurrentMethodFile = ini.ReadString(LastFiles, QStringLiteral("Method"), s.DataFolder + QStringLiteral("/Methods/Default.msf"));
    s.resultFile = ini.ReadString(LastFiles, QStringLiteral("Result"), QString());
    s.calFile = ini.ReadString(LastFiles, QStringLiteral("Calibration"), QString());
    s.lastDate = today;
    const QString date = ini.ReadString(LastFiles, QStringLiteral("Date"), QString());
    TDateTime dt = 0;
    // The full pattern that WriteSettings uses is tried first, then a date without a time. When
    // neither fits, lastDate stays today.
    if (TryParseDateTime(DatePattern, date, dt) || TryParseDateTime(QStringLiteral("dd/mm/yyyy"), date, dt))
        s.lastDate = dt;

    s.UsePlcLink = ini.ReadBool(Options, QStringLiteral("UsePlcLink"), false);
    s.DorlinUsed = ini.ReadBool(Options, QStringLiteral("MBusDorlin"), false);
    s.MBusMfcUsed = ini.ReadBool(Options, QStringLiteral("MBusMFC"), false);
    s.ManualPattern = ini.ReadString(Options, QStringLiteral("ManualPattern"), QStringLiteral("*"));

    // The initial values of the struct serve as the defaults, so a default is changed there and
    // not here.
    const TSeriesSettings d;
    s.Series.AvgTempUnit = ini.ReadString(Series, QStringLiteral("AvgTempUnit"), d.AvgTempUnit);
    s.Series.RefTempUnit = ini.ReadString(Series, QStringLiteral("RefTempUnit"), d.RefTempUnit);
    s.Series.AAP_Unit = ini.ReadString(Series, QStringLiteral("AAP_Unit"), d.AAP_Unit);
    s.Series.RAP_Unit = ini.ReadString(Series, QStringLiteral("RAP_Unit"), d.RAP_Unit);
    s.Series.AvgTemp = ReadNumber(ini, Series, QStringLiteral("AvgTemp"), d.AvgTemp);
    s.Series.RefTemp = ReadNumber(ini, Series, QStringLiteral("RefTemp"), d.RefTemp);
    s.Series.ActPressure = ReadNumber(ini, Series, QStringLiteral("ActPressure"), d.ActPressure);
    s.Series.RefPressure = ReadNumber(ini, Series, QStringLiteral("RefPressure"), d.RefPressure);
    s.Series.StopSeriesRuns = ini.ReadBool(Series, QStringLiteral("StopSeriesRuns"), d.StopSeriesRuns);

    const TAccessorySettings a;
    // A server address outside 1..247 would be a broadcast or no station: the default instead.
    auto address = [&](const QString &section, const QString &key, int def) {
        // Both ends are allowed: 1 and 247 are kept, while 0 and 248 give the default. A key that
        // is present but out of range is treated like a missing one.
        const int v = ini.ReadInteger(section, key, def);
        return v >= 1 && v <= 247 ? v : def;
    };
    s.Accessories.RFServerAddress = address(Dorlin, QStringLiteral("RFServerAddress"), a.RFServerAddress);
    s.Accessories.DFServerAddress = address(Dorlin, QStringLiteral("DFServerAddress"), a.DFServerAddress);
    s.Accessories.TCServerAddress = address(Dorlin, QStringLiteral("TCServerAddress"), a.TCServerAddress);
    s.Accessories.LowLevel = ini.ReadBool(Dorlin, QStringLiteral("LowLevel"), a.LowLevel);
    s.Accessories.DilutedOput = ReadNumber(ini, Dorlin, QStringLiteral("DilutedOput"), a.DilutedOput);
    s.Accessories.SFServerAddress = address(MFC, QStringLiteral("SFServerAddress"), a.SFServerAddress);
}

void WriteSettings(TIniFile &ini, const TWorkstationState &s, TDateTime now)
{
    using namespace OvIni;
    ini.BeginUpdate();
    // Both forms of the port are written together. On the next start a non-empty device path wins,
    // so a port without a COM number is found again.
    ini.WriteInteger(Communication, Port, TOVII::ComNumberForDevice(s.InstrumentPort));
    ini.WriteString(Communication, PortDevice, s.InstrumentPort);
    // With neither device in use, the Modbus port and parity already in the file are left
    // untouched, so switching the devices off does not overwrite them.
    if (s.DorlinUsed || s.MBusMfcUsed) {
        ini.WriteString(Communication, MbusPort, s.MbusPort);
        ini.WriteString(Communication, QStringLiteral("MbusParity"), s.MbusParity);
    }
    ini.WriteString(LastFiles, QStringLiteral("Method"), s.CurrentMethodFile);
    ini.WriteString(LastFiles, QStringLiteral("Result"), s.resultFile);
    ini.WriteString(LastFiles, QStringLiteral("Calibration"), s.calFile);
    // Stores the time passed in, not s.lastDate, which still holds the date read at the start.
    ini.WriteString(LastFiles, QStringLiteral("Date"), FormatDateTime(DatePattern, now));
    ini.WriteString(Series, QStringLiteral("AvgTempUnit"), s.Series.AvgTempUnit);
    ini.WriteString(Series, QStringLiteral("RefTempUnit"), s.Series.RefTempUnit);
    ini.WriteString(Series, QStringLiteral("AAP_Unit"), s.Series.AAP_Unit);
    ini.WriteString(Series, QStringLiteral("RAP_Unit"), s.Series.RAP_Unit);
    ini.WriteFloat(Series, QStringLiteral("AvgTemp"), s.Series.AvgTemp);
    ini.WriteFloat(Series, QStringLiteral("RefTemp"), s.Series.RefTemp);
    ini.WriteFloat(Series, QStringLiteral("ActPressure"), s.Series.ActPressure);
    ini.WriteFloat(Series, QStringLiteral("RefPressure"), s.Series.RefPressure);
    ini.WriteBool(Series, QStringLiteral("StopSeriesRuns"), s.Series.StopSeriesRuns);
    // "ManualPattern" is read from this section but not written here, so a change to it in the
    // state does not reach the file. The same goes for the accessory settings.
    ini.WriteBool(Options, QStringLiteral("UsePlcLink"), s.UsePlcLink);
    ini.WriteBool(Options, QStringLiteral("MBusDorlin"), s.DorlinUsed);
    ini.WriteBool(Options, QStringLiteral("MBusMFC"), s.MBusMfcUsed);
    ini.EndUpdate();
}
