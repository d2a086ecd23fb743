/*
 * Answers a PLC's requests over a Modbus RTU serial line, with the workstation acting as the
 * server. The item map is the shared centre: the server callbacks check and answer requests from
 * it and store the PLC's writes in it, while the workstation puts sample values and alarm bits
 * into the same map. MbusInitialise must load the settings and the items before it opens the port.
 * Later changes to the line go through ApplySerialSettings, which puts the old values back when
 * the device refuses new ones. Status, frames and errors go through Log, which keeps them in
 * memory and, when switched on, appends them to a file.
 */
#include "workstation/core/PlcLink.h"

#include "platform/core/Clock.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/IniFile.h"
#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "workstation/core/WorkstationState.h"

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTime>

#include <cmath>
#include <cstring>
#include <sys/file.h>

namespace {

// These section and file names are what existing settings are stored under. Changing one makes the
// stored values go unread, and the defaults apply instead.
const QString General = QStringLiteral("General");
const QString Conn = QStringLiteral("ModbusConnection1");
const QString Server = QStringLiteral("ModbusServer1");
const QString Alarms = QStringLiteral("Calibration Alarms");
const QString Allow = QStringLiteral("Allow");
const QString SettingsName = QStringLiteral("ovRodEvad.ini");
const QString ItemsName = QStringLiteral("ServerItems.dat");
const QString LogName = QStringLiteral("TransactionLog.txt");

// Writes two upper-case digits and a space per byte, so the bytes 1 and 171 give "01 AB " with the
// space at the end. The cast to quint8 makes each byte a number from 0 to 255, where a plain char
// could be negative.
QString Hex(const TFrameData &data)
{
    if (data.isEmpty())
        return QStringLiteral("<empty>");
    QString s;
    for (char c : data)
        s += QStringLiteral("%1 ").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return s;
}

bool Outside(double v, double lo, double hi)
{
    // The limits themselves count as inside: a value of 1 with an upper limit of 1 is accepted.
    // NaN needs the separate test, because both comparisons are false for it and it would pass as
    // inside.
    return !std::isfinite(v) || v < lo || v > hi;
}

} // namespace

TPlcLink::TPlcLink(TWorkstationState &state, const QString &folder, QObject *parent)
    : QObject(parent), FState(state), FFolder(folder.isEmpty() ? DefaultFolder() : folder)
{
    ModbusConnection1 = new TModbusConnection(this);
    ModbusConnection1->setObjectName(QStringLiteral("ModbusConnection1"));
    ModbusConnection1->SetConnectionMode(cmServer);
    ModbusConnection1->SetTransmissionMode(tmRTU);
    ModbusServer1 = new TModbusServer(this);
    ModbusServer1->setObjectName(QStringLiteral("ModbusServer1"));
    ModbusServer1->SetConnection(ModbusConnection1);
    // Wired last, because the callbacks are attached to both the connection and the server, which
    // must exist by then.
    ConnectEvents();
}

TPlcLink::~TPlcLink()
{
    // Set before the child connection is deleted, so that its two close callbacks write no log
    // lines during teardown.
    FDestroying = true;
}

QString TPlcLink::DefaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Used only when Qt reports no configuration location for this platform.
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config/Orvane/OVv3");
    QDir().mkpath(folder);
    // Once: the files an earlier installation kept beside the program.
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString &name : {SettingsName, ItemsName}) {
        const QString target = QDir(folder).filePath(name);
        // A file is copied only while the target is missing, so settings already in the folder are
        // not overwritten by the ones beside the program.
        if (!QFileInfo::exists(target) && QFileInfo::exists(program.filePath(name)))
            QFile::copy(program.filePath(name), target);
    }
    return folder;
}

QString TPlcLink::SettingsFile() const { return QDir(FFolder).filePath(SettingsName); }
QString TPlcLink::ItemsFile() const { return QDir(FFolder).filePath(ItemsName); }
QString TPlcLink::LogFile() const { return QDir(FFolder).filePath(LogName); }

// ------------------------------------------------------------------------------------------
// The connection's events: the status lines and every frame

void TPlcLink::ConnectEvents()
{
    TModbusConnection *c = ModbusConnection1;
    c->OnBeforeOpen = [this](TModbusConnection *s) { Log(QStringLiteral("Opening Modbus connection on %1...").arg(s->Port())); };
    c->OnAfterOpen = [this](TModbusConnection *) { Log(QStringLiteral("Modbus connection has been successfully opened.\r\n")); };
    c->OnBeforeClose = [this](TModbusConnection *) {
        if (!FDestroying)
            Log(QStringLiteral("Closing Modbus connection..."));
    };
    c->OnAfterClose = [this](TModbusConnection *) {
        if (!FDestroying)
            Log(QStringLiteral("Modbus Connection has been closed.\r\n"));
    };
    c->OnFrameReceive = [this](TModbusConnection *, const TFrameData &d) { Log(QStringLiteral("RX: ") + Hex(d)); };
    c->OnFrameSend = [this](TModbusConnection *, const TFrameData &d) { Log(QStringLiteral("TX: ") + Hex(d)); };
    // A line that fails while serving (a hang-up): said in the log with the status lines.
    c->OnFatalThreadException = [this](TModbusConnection *, const std::exception &e) {
        Log(QStringLiteral("*** The Modbus line failed: %1").arg(QString::fromLocal8Bit(e.what())));
        // The status lines are queued to this object's event loop rather than written inside the
        // exception callback. Qt drops the queued call if this object is destroyed first.
        QMetaObject::invokeMethod(this, [this] { LogStatus(); }, Qt::QueuedConnection);
    };

    TModbusServer *s = ModbusServer1;
    s->OnAcceptCommand = [](TModbusServer *, Byte command, bool &accept) {
        // Modbus codes 1 to 4 read coils, discrete inputs, holding registers and input registers;
        // 5 and 6 write one coil or register, 15 and 16 write several. Other codes, such as 7 or
        // 23, are not accepted.
        accept = (command >= 1 && command <= 6) || command == 15 || command == 16;
    };
    // Builds one read check per item kind. The kind is captured by value because the outer
    // parameter no longer exists when the server calls the inner function.
    auto canRead = [this](TItemKind kind) {
        return [this, kind](TModbusServer *, Word addr, bool &allow) {
            allow = FindItem(kind, addr) >= 0;
            if (!allow)
                Log(QStringLiteral("[Read Request Error] No %1 found at local server address %2.").arg(ItemKindText(kind)).arg(addr));
        };
    };
    s->OnCanReadCoil = canRead(ikCoil);
    s->OnCanReadDiscreteInput = canRead(ikDiscreteInput);
    s->OnCanReadHoldingRegister = canRead(ikHoldingRegister);
    s->OnCanReadInputRegister = canRead(ikInputRegister);
    s->OnCanWriteCoil = [this](TModbusServer *, Word addr, bool, TItemWriteStatus &status) {
        const int i = FindItem(ikCoil, addr);
        // Reading needs only an item at the address, but writing also needs its Writeable flag. A
        // read-only coil and a missing one get the same answer, an illegal address.
        if (i >= 0 && Map.At(i).Writeable) {
            status = iwsAllowWrite;
            return;
        }
        status = iwsIllegalAddress;
        Log(QStringLiteral("[Write Request Error] No writeable coil found at local server address %1.").arg(addr));
    };
    s->OnCanWriteHoldingRegister = [this](TModbusServer *, Word addr, Word value, TItemWriteStatus &status) {
        const int i = FindItem(ikHoldingRegister, addr);
        // The address is settled first, because the value limits tested next belong to the item
        // that was found; index -1 must not reach Map.At there.
        if (i < 0 || !Map.At(i).Writeable) {
            status = iwsIllegalAddress;
            Log(QStringLiteral("[Write Request Error] No writeable holding register found at local server address %1.").arg(addr));
            return;
        }
        // Both limits are allowed values: with a range of 0 to 100, a write of 100 is accepted and
        // 101 is refused as an illegal value.
        if (value < Map.At(i).MinValue || value > Map.At(i).MaxValue) {
            status = iwsIllegalValue;
            Log(QStringLiteral("[Write Request Error] Illegal value (%1) for holding register at local server address %2.")
                    .arg(value)
                    .arg(addr));
            return;
        }
        status = iwsAllowWrite;
    };
    auto bitValue = [this](TItemKind kind) {
        return [this, kind](TModbusServer *, Word addr, bool &value) {
            const int i = FindItem(kind, addr);
            // Only the low byte of the stored word decides a bit: 0x0001 reads as on, 0x0100 as
            // off. Without an item the server's value is left untouched.
            if (i >= 0)
                value = (Map.At(i).Value & 0xFF) != 0;
        };
    };
    auto regValue = [this](TItemKind kind) {
        return [this, kind](TModbusServer *, Word addr, Word &value) {
            const int i = FindItem(kind, addr);
            if (i >= 0)
                value = Map.At(i).Value;
        };
    };
    s->OnGetCoilValue = bitValue(ikCoil);
    s->OnGetDiscreteInputValue = bitValue(ikDiscreteInput);
    s->OnGetHoldingRegisterValue = regValue(ikHoldingRegister);
    s->OnGetInputRegisterValue = regValue(ikInputRegister);
    // The PLC's writes are kept in the map (the file is rewritten only for the operator's and
    // the workstation's changes).
    s->OnSetCoilValue = [this](TModbusServer *, Word addr, bool value) {
        const int i = FindItem(ikCoil, addr);
        if (i < 0)
            return;
        // Stored as 1 or 0, which keeps the state in the low byte that bitValue tests when the
        // coil is read back.
        Map.SetValue(i, value ? 1 : 0);
        if (OnItemChanged)
            OnItemChanged(i);
    };
    s->OnSetHoldingRegisterValue = [this](TModbusServer *, Word addr, Word value) {
        const int i = FindItem(ikHoldingRegister, addr);
        if (i < 0)
            return;
        Map.SetValue(i, value);
        if (OnItemChanged)
            OnItemChanged(i);
    };
}

// ------------------------------------------------------------------------------------------
// Settings

void TPlcLink::LoadSettings(const TIniFile &ini)
{
    // Read before the rest, because Log looks at this flag: the range warnings below then reach
    // the log file too when file logging is on.
    FLogToFile = ini.ReadBool(General, QStringLiteral("LogTransactionsToFile"), false);
    TModbusConnection *c = ModbusConnection1;
    // An ordinal outside its type falls back to the default, with a line naming section and key.
    auto ordinal = [&](const QString &key, int def, int max) {
        const int v = ini.ReadInteger(Conn, key, def);
        // Zero and max are both allowed. The test comes before the callers cast the number to an
        // enum type, so no cast sees a value beyond the given maximum.
        if (v < 0 || v > max) {
            Log(QStringLiteral("*** %1 [%2] %3=%4 is out of range; %5 is used.").arg(SettingsName, Conn, key).arg(v).arg(def));
            return def;
        }
        return v;
    };
    const int baud = ordinal(QStringLiteral("BaudRate"), br19200, brCustom);
    if (baud == brCustom) {
        // Read as text into 64 bits, because the upper half of the unsigned 32-bit range does not
        // fit an int. Text that is no number converts to 0, which is below 1 and so gives 19200.
        const qint64 custom = ini.ReadString(Conn, QStringLiteral("CustomBaudRate"), QStringLiteral("19200")).toLongLong();
        c->SetCustomBaudRate(custom >= 1 && custom <= 4294967295LL ? std::uint32_t(custom) : 19200u);
    } else {
        c->SetBaudRate(TBaudRate(baud));
    }
    c->SetDataBits(TDataBits(ordinal(QStringLiteral("DataBits"), db8, db8)));
    c->SetDTREnabled(ini.ReadBool(Conn, QStringLiteral("DTREnabled"), true));
    c->SetFlowControl(TFlowControl(ordinal(QStringLiteral("FlowControl"), fcNone, fcDtrDsr)));
    c->SetParity(TParityScheme(ordinal(QStringLiteral("Parity"), psEven, psEven)));
    c->SetPort(ini.ReadString(Conn, QStringLiteral("Port"), QStringLiteral("COM1")));
    c->SetRTSEnabled(ini.ReadBool(Conn, QStringLiteral("RTSEnabled"), true));
    const qint64 send = ini.ReadString(Conn, QStringLiteral("SendTimeout"), QStringLiteral("1000")).toLongLong();
    // Zero is accepted here, unlike for the custom baud rate; a negative number or one above
    // 4294967295 gives 1000. The silent interval follows the same rule with 4 as its default.
    c->SetSendTimeout(send >= 0 && send <= 4294967295LL ? std::uint32_t(send) : 1000u);
    const qint64 silent = ini.ReadString(Conn, QStringLiteral("SilentInterval"), QStringLiteral("4")).toLongLong();
    c->SetSilentInterval(silent >= 0 && silent <= 4294967295LL ? std::uint32_t(silent) : 4u);
    c->SetStopBits(TStopBits(ordinal(QStringLiteral("StopBits"), sb1, sb2)));
    c->SetThreadPriority(TThreadPriority(ordinal(QStringLiteral("ThreadPriority"), tpNormal, tpTimeCritical)));
    const int address = ini.ReadInteger(Server, QStringLiteral("Address"), 1);
    // Modbus keeps 1 to 247 for single devices, and 0 is the broadcast address. The test is made
    // on the int, because the cast to Byte would turn 257 into 1.
    if (address < 1 || address > 247) {
        Log(QStringLiteral("*** %1 [%2] Address=%3 is out of range; 1 is used.").arg(SettingsName, Server).arg(address));
        ModbusServer1->SetAddress(1);
    } else {
        ModbusServer1->SetAddress(Byte(address));
    }
    // CheckCalibration compares against these limits. With the defaults, a slope from 1 to 2.5, an
    // intercept from -10 to 10 and a correlation value from 0.99 to 1 raise no alarm.
    Limits.InterceptMin = ini.ReadFloat(Alarms, QStringLiteral("InterceptMin"), -10);
    Limits.InterceptMax = ini.ReadFloat(Alarms, QStringLiteral("InterceptMax"), 10);
    Limits.SlopeMin = ini.ReadFloat(Alarms, QStringLiteral("SlopeMin"), 1);
    Limits.SlopeMax = ini.ReadFloat(Alarms, QStringLiteral("SlopeMax"), 2.5);
    Limits.CCMin = ini.ReadFloat(Alarms, QStringLiteral("CCMin"), 0.99);
    Limits.CCMax = ini.ReadFloat(Alarms, QStringLiteral("CCMax"), 1);
    // SaveSettings leaves this section out, so these four permissions are read from the file but
    // not written back by it.
    AllowAdd = ini.ReadBool(Allow, QStringLiteral("Add"), false);
    AllowEdit = ini.ReadBool(Allow, QStringLiteral("Edit"), false);
    AllowRemove = ini.ReadBool(Allow, QStringLiteral("Remove"), false);
    AllowRemoveAll = ini.ReadBool(Allow, QStringLiteral("RemoveAll"), false);
}

void TPlcLink::SaveSettings(TIniFile &ini) const
{
    const TModbusConnection *c = ModbusConnection1;
    ini.WriteBool(General, QStringLiteral("LogTransactionsToFile"), FLogToFile);
    ini.WriteInteger(Conn, QStringLiteral("BaudRate"), int(c->BaudRate()));
    // The custom rate is written only while it is in use; with a standard rate selected, this
    // method does not touch the key.
    if (c->BaudRate() == brCustom)
        ini.WriteString(Conn, QStringLiteral("CustomBaudRate"), QString::number(c->CustomBaudRate()));
    ini.WriteInteger(Conn, QStringLiteral("DataBits"), int(c->DataBits()));
    ini.WriteBool(Conn, QStringLiteral("DTREnabled"), c->DTREnabled());
    ini.WriteInteger(Conn, QStringLiteral("FlowControl"), int(c->FlowControl()));
    ini.WriteInteger(Conn, QStringLiteral("Parity"), int(c->Parity()));
    ini.WriteString(Conn, QStringLiteral("Port"), c->Port());
    ini.WriteBool(Conn, QStringLiteral("RTSEnabled"), c->RTSEnabled());
    // Written as text to match LoadSettings, since the full unsigned 32-bit range does not fit the
    // int that WriteInteger is given elsewhere.
    ini.WriteString(Conn, QStringLiteral("SendTimeout"), QString::number(c->SendTimeout()));
    ini.WriteString(Conn, QStringLiteral("SilentInterval"), QString::number(c->SilentInterval()));
    ini.WriteInteger(Conn, QStringLiteral("StopBits"), int(c->StopBits()));
    ini.WriteInteger(Conn, QStringLiteral("ThreadPriority"), int(c->ThreadPriority()));
    ini.WriteInteger(Server, QStringLiteral("Address"), ModbusServer1->Address());
    ini.WriteFloat(Alarms, QStringLiteral("InterceptMin"), Limits.InterceptMin);
    ini.WriteFloat(Alarms, QStringLiteral("InterceptMax"), Limits.InterceptMax);
    ini.WriteFloat(Alarms, QStringLiteral("SlopeMin"), Limits.SlopeMin);
    ini.WriteFloat(Alarms, QStringLiteral("SlopeMax"), Limits.SlopeMax);
    ini.WriteFloat(Alarms, QStringLiteral("CCMin"), Limits.CCMin);
    ini.WriteFloat(Alarms, QStringLiteral("CCMax"), Limits.CCMax);
}

void TPlcLink::LoadSettings()
{
    TIniFile ini(SettingsFile());
    LoadSettings(ini);
}

void TPlcLink::SaveSettings() const
{
    try {
        TIniFile ini(SettingsFile());
        ini.BeginUpdate();
        SaveSettings(ini);
        ini.EndUpdate();
    } catch (const std::exception &e) {
        // Log adds lines and may switch file logging off, so it is not const; the cast lets this
        // const method report the failure. The error goes no further, and the settings in memory
        // stay in force.
        const_cast<TPlcLink *>(this)->Log(QStringLiteral("*** %1 could not be written: %2").arg(SettingsName, QString::fromLocal8Bit(e.what())));
    }
}

// ------------------------------------------------------------------------------------------
// Items

void TPlcLink::LoadServerItems()
{
    // Emptied first, so a missing, unreadable or faulty file leaves no items, and the read and
    // write checks then refuse every address. A missing file is not reported as an error.
    Map.Clear();
    QFile f(ItemsFile());
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) {
            const QString why = QStringLiteral("%1: %2").arg(ItemsName, f.errorString());
            Log(QStringLiteral("*** ") + why);
            Prompts().Error(why);
        } else {
            const TServerItemsRead read = ParseServerItems(f.readAll(), ItemsName);
            f.close();
            if (!read.Error.isEmpty()) {
                // Kept aside before any rewrite can replace it.
                const QString bad = ItemsFile() + QStringLiteral(".bad");
                // QFile::rename does not replace an existing file, so an older copy has to go
                // first. Only the latest faulty file is kept this way.
                QFile::remove(bad);
                QFile::rename(ItemsFile(), bad);
                Log(QStringLiteral("*** ") + read.Error);
                Prompts().Error(read.Error);
            } else {
                // Reached only when the whole file was parsed without an error, so a partly read
                // list does not get into the map.
                Map.Assign(read.Items);
            }
        }
    }
    // Called after a failed read as well, so that listeners also learn of a map that has become
    // empty.
    if (OnItemsChanged)
        OnItemsChanged();
}

void TPlcLink::SaveServerItems()
{
    try {
        const QByteArray bytes = Map.FileBytes();
        SaveThroughTemporary(ItemsFile(), [&](const QString &temp) {
            QFile f(temp);
            // A short write is treated like a failed open: the exception tells
            // SaveThroughTemporary that the temporary file is not complete.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
                throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(ItemsFile(), f.errorString()));
        });
    } catch (const std::exception &e) {
        // The failure is only logged. The map in memory keeps its values, and the server goes on
        // answering from them.
        Log(QStringLiteral("*** ") + QString::fromLocal8Bit(e.what()));
    }
}

// ------------------------------------------------------------------------------------------
// Operation

void TPlcLink::LogStatus()
{
    TModbusConnection *c = ModbusConnection1;
    Log(c->Active() ? QStringLiteral("Modbus connection: Opened [%1]").arg(c->Port()) : QStringLiteral("Modbus connection: Closed"));
    Log(QStringLiteral("Local server address: %1").arg(ModbusServer1->Address()));
}

void TPlcLink::MbusInitialise()
{
    // Comes first because the port to open and the choice of file logging, announced just below,
    // both come from the settings.
    LoadSettings();
    Log(QString());
    Log(FLogToFile ? QStringLiteral("*** Transactions are now being logged to both screen and file.")
                   : QStringLiteral("*** Transactions are now being logged to screen only."));
    Log(QString());
    LoadServerItems();
    if (FView)
        FView->ShowBusyBox(QStringLiteral("Initialising Modbus..."), QStringLiteral("Modbus...."));
    Delay(10000);
    try {
        ModbusConnection1->Open();
        LogStatus();
        // Brings the alarm register in line with the current alarm flags, since the value loaded
        // from the items file may date from an earlier session. The 0 is ignored for this name.
        UpdateModbusItems(0, QStringLiteral("Alarms"));
    } catch (const std::exception &e) {
        // The exact reason goes to the log, while the caller gets an exception with the fixed
        // OpenFailed text. The busy box is closed before the throw, because the normal close below
        // is then skipped.
        Log(QStringLiteral("Failed to open Modbus connection. %1\r\n").arg(QString::fromLocal8Bit(e.what())));
        if (FView)
            FView->CloseBusyBox();
        throw EPlcLinkError(OpenFailed.toStdString());
    }
    if (FView)
        FView->CloseBusyBox();
}

// Takes a full copy of the line's properties, which ApplySerialSettings uses as its way back.
TPlcSerialSettings TPlcLink::SerialSettings() const
{
    const TModbusConnection *c = ModbusConnection1;
    TPlcSerialSettings s;
    s.Port = c->Port();
    s.BaudRate = c->BaudRate();
    s.CustomBaudRate = c->CustomBaudRate();
    s.DataBits = c->DataBits();
    s.Parity = c->Parity();
    s.StopBits = c->StopBits();
    s.FlowControl = c->FlowControl();
    s.ThreadPriority = c->ThreadPriority();
    s.DTREnabled = c->DTREnabled();
    s.RTSEnabled = c->RTSEnabled();
    s.SilentInterval = c->SilentInterval();
    s.SendTimeout = c->SendTimeout();
    return s;
}

bool TPlcLink::RestartNeeded(const TModbusConnection &c, const TPlcSerialSettings &s)
{
    // Only an open line can need a restart, and only for these four settings. Changing the port
    // gives true; changing nothing but the parity gives false, and the new parity is set while the
    // line stays open.
    return c.Active() && (s.Port != c.Port() || s.FlowControl != c.FlowControl() || s.DTREnabled != c.DTREnabled()
                          || s.RTSEnabled != c.RTSEnabled());
}

// The properties in the order the serial page applies them.
static void ApplyProperties(TModbusConnection *c, const TPlcSerialSettings &s)
{
    c->SetPort(s.Port);
    if (s.BaudRate == brCustom)
        c->SetCustomBaudRate(s.CustomBaudRate);
    else
        c->SetBaudRate(s.BaudRate);
    c->SetDataBits(s.DataBits);
    c->SetParity(s.Parity);
    c->SetStopBits(s.StopBits);
    c->SetFlowControl(s.FlowControl);
    c->SetDTREnabled(s.DTREnabled);
    c->SetRTSEnabled(s.RTSEnabled);
    c->SetSilentInterval(s.SilentInterval);
    c->SetThreadPriority(s.ThreadPriority);
    c->SetSendTimeout(s.SendTimeout);
}

// Back to settings the line had.  Every line setter programs the device with all the current
// values, so the one value the device refused must go back before the others can: each is tried
// again until all are back (the values that were accepted before are accepted again).
static void RestoreProperties(TModbusConnection *c, const TPlcSerialSettings &s)
{
    const QList<std::function<void()>> steps = {
        [&] { c->SetParity(s.Parity); },
        [&] { c->SetDataBits(s.DataBits); },
        [&] { c->SetStopBits(s.StopBits); },
        [&] {
            if (s.BaudRate == brCustom)
                c->SetCustomBaudRate(s.CustomBaudRate);
            else
                c->SetBaudRate(s.BaudRate);
        },
        [&] { c->SetPort(s.Port); },
        [&] { c->SetFlowControl(s.FlowControl); },
        [&] { c->SetDTREnabled(s.DTREnabled); },
        [&] { c->SetRTSEnabled(s.RTSEnabled); },
        [&] { c->SetSilentInterval(s.SilentInterval); },
        [&] { c->SetThreadPriority(s.ThreadPriority); },
        [&] { c->SetSendTimeout(s.SendTimeout); },
    };
    // If the baud rate was the refused value, the parity, data bits and stop bits steps fail in
    // the first pass, because the bad rate is still programmed with them. The baud rate step then
    // puts the old rate back, and the second pass can succeed in full and return. After three
    // passes it gives up without an error.
    for (int pass = 0; pass < 3; ++pass) {
        bool all = true;
        for (const auto &step : steps) {
            // Each step has its own catch, so one refused value does not keep the later steps of
            // the pass from being tried.
            try {
                step();
            } catch (const std::exception &) {
                all = false;
            }
        }
        if (all)
            return;
    }
}

void TPlcLink::ApplySerialSettings(const TPlcSerialSettings &s)
{
    TModbusConnection *c = ModbusConnection1;
    // Both the old properties and the open state must be taken before the close and the first
    // setter, or there would be nothing to go back to.
    const TPlcSerialSettings before = SerialSettings();
    const bool wasActive = c->Active();
    const bool restart = RestartNeeded(*c, s);
    QString reason;
    try {
        if (restart)
            c->Close();
        ApplyProperties(c, s);
        if (restart)
            c->Open();
    } catch (const std::exception &e) {
        // The first error is kept as the one to report; it also keeps the save below from running,
        // so refused settings do not reach the file.
        reason = QString::fromLocal8Bit(e.what());
        // A setting the device refuses leaves the line and its properties as they were.
        RestoreProperties(c, before);
        try {
            // A line that was closed before stays closed after a refusal. An error from this
            // reopening is swallowed, because the first reason is reported anyway.
            if (wasActive && !c->Active())
                c->Open();
        } catch (const std::exception &) {
        }
    }
    // The accepted settings are saved before the open, so they stay in the file even if the port
    // then cannot be opened. The open also means that applying settings to a closed line starts
    // it.
    if (reason.isEmpty()) {
        SaveSettings();
        try {
            c->Open(); // nothing happens when it is open
        } catch (const std::exception &e) {
            reason = QString::fromLocal8Bit(e.what());
        }
    }
    LogStatus();
    if (!reason.isEmpty()) {
        Log(QStringLiteral("Failed to open Modbus connection. %1\r\n").arg(reason));
        throw EPlcLinkError(OpenFailed.toStdString());
    }
}

bool TPlcLink::SetServerAddressText(const QString &text, QString &message)
{
    bool ok = false;
    // Parsed into 64 bits and checked before the cast, so "257" is refused and cannot wrap round
    // to 1. Spaces around the number are allowed; empty text is not a valid address. The message
    // is set only when the result is false.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) {
        message = QStringLiteral("'%1' is not a valid server address.").arg(text);
        return false;
    }
    if (v < 1 || v > 247) {
        message = QStringLiteral("Value must be between 1 and 247");
        return false;
    }
    ModbusServer1->SetAddress(Byte(v));
    SaveSettings();
    LogStatus();
    return true;
}

void TPlcLink::DiscardPendingTransactions()
{
    // On a closed line nothing is discarded, but the log lines are still written.
    if (ModbusConnection1->Active())
        ModbusConnection1->DiscardPendingTransactions(nullptr);
    Log(QString());
    Log(QStringLiteral("*** Pending Modbus transactions are being discarded..."));
    Log(QString());
}

void TPlcLink::SetLogToFile(bool on)
{
    if (on == FLogToFile)
        return;
    // The order differs so that both announcements reach the file: switching off logs first and
    // clears the flag afterwards, switching on sets the flag first.
    if (!on) {
        Log(QString());
        Log(QStringLiteral("*** Transactions are now being logged to screen only."));
        Log(QString());
        FLogToFile = false;
    } else {
        FLogToFile = true;
        Log(QString());
        Log(QStringLiteral("*** Transactions are now being logged to both screen and file."));
        Log(QString());
    }
    // Saved after the announcements: if the file could not be written, AppendToFile has already
    // cleared the flag, and "off" is what gets stored.
    SaveSettings();
}

void TPlcLink::ClearLog()
{
    FLog.clear();
    if (OnLogCleared)
        OnLogCleared();
    // The file is emptied only while file logging is on; otherwise the lines of earlier logging
    // are kept.
    if (FLogToFile) {
        QFile f(LogFile());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.close();
    }
}

// ------------------------------------------------------------------------------------------
// The workstation's updates

void TPlcLink::UpdateHoldingRegisterValue(quint16 regAddr, quint16 regValue)
{
    const int i = FindItem(ikHoldingRegister, regAddr);
    // An address without an item is skipped silently, so the items list decides which of the
    // workstation's values are published. Writeable and the value limits are not tested here; they
    // are checked for the PLC's writes.
    if (i < 0)
        return;
    // The alarm refresh follows every gas check and every packet that clears the data alarm:
    // the file is rewritten only when the value really changes.
    if (Map.At(i).Value == regValue)
        return;
    Map.SetValue(i, regValue);
    SaveServerItems();
    if (OnItemChanged)
        OnItemChanged(i);
}

void TPlcLink::UpdateModbusItems(float value, const QString &name)
{
    quint32 bits;
    // Copies the float's bits unchanged, and the branches split them over two registers, high word
    // first. For 1.0 the bits are 0x3F800000, so Sample 1 puts 0x3F80 (16256) in register 1 and 0
    // in register 2. A name that matches no branch changes nothing.
    std::memcpy(&bits, &value, sizeof bits);
    if (name == QLatin1String("Sample 1")) {
        UpdateHoldingRegisterValue(1, quint16(bits >> 16));
        UpdateHoldingRegisterValue(2, quint16(bits & 0xFFFF));
    } else if (name == QLatin1String("Sample 2")) {
        UpdateHoldingRegisterValue(3, quint16(bits >> 16));
        UpdateHoldingRegisterValue(4, quint16(bits & 0xFFFF));
    } else if (name == QLatin1String("Alarms")) {
        UpdateHoldingRegisterValue(31, quint16(AlarmBits()));
    }
}

int TPlcLink::AlarmBits() const
{
    // The position in this array is the bit number the PLC sees, so the order must not change: gas
    // 1 is 1, gas 2 is 2, communication 4, CC 8, intercept 16 and slope 32. Gas 1 together with CC
    // gives 1 + 8 = 9.
    const bool flags[6] = {FState.PlcGas1Alarm, FState.PlcGas2Alarm, FState.PlcCommAlarm,
                           FState.PlcCCAlarm,   FState.PlcInterceptAlarm, FState.PlcSlopeAlarm};
    int bits = 0;
    for (int i = 0; i < 6; ++i)
        if (flags[i])
            bits |= 1 << i;
    return bits;
}

void TPlcLink::CheckCalibration(float slope, float intercept, float cc)
{
    // All three flags are set anew on each call, so a good calibration clears the alarms of an
    // earlier bad one. With the default limits, slope 0.8, intercept 2 and cc 0.995 raise only the
    // slope alarm, which adds 32 to the register.
    FState.PlcSlopeAlarm = Outside(slope, Limits.SlopeMin, Limits.SlopeMax);
    FState.PlcInterceptAlarm = Outside(intercept, Limits.InterceptMin, Limits.InterceptMax);
    FState.PlcCCAlarm = Outside(cc, Limits.CCMin, Limits.CCMax);
    // Must follow the three flags, because AlarmBits reads them from the state; the gas and
    // communication bits are sent along as they stand.
    UpdateModbusItems(0, QStringLiteral("Alarms"));
}

// ------------------------------------------------------------------------------------------
// The log

void TPlcLink::Log(const QString &text)
{
    // The text's own line breaks make lines of their own (a trailing CR LF an empty line).
    QStringList lines;
    // Empty text makes a blank spacer line without a time stamp.
    if (text.isEmpty()) {
        lines << QString();
    } else {
        const QString stamped = QStringLiteral("[%1] %2").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), text);
        // The stamp is put on before the split, so only the first line of a longer text carries
        // the time.
        lines = QString(stamped).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    }
    for (const QString &l : lines) {
        FLog << l;
        if (OnLogLine)
            OnLogLine(l);
    }
    // All lines of one call are handed over together, so they are written under a single file
    // lock.
    if (FLogToFile)
        AppendToFile(lines);
}

void TPlcLink::AppendToFile(const QStringList &lines)
{
    // Opened for each line with other writers shut out, written at its end, closed again.
    QString failure;
    QFile f(LogFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        failure = f.errorString();
    } else {
        // flock works on the raw descriptor and waits until another holder lets go. The lock is
        // advisory: it holds back only programs that ask for it too.
        const int fd = f.handle();
        ::flock(fd, LOCK_EX);
        QByteArray bytes;
        for (const QString &l : lines) {
            // One byte per character (Latin-1; anything else is '?').
            QByteArray b = l.toLatin1();
            // Qt does not define what toLatin1 gives for characters above 0xFF, so they are
            // replaced here. The euro sign (U+20AC) becomes '?', while the micro sign (U+00B5)
            // stays the single byte 0xB5.
            for (int i = 0; i < l.size(); ++i)
                if (l.at(i).unicode() > 0xFF)
                    b[i] = '?';
            bytes += b + "\r\n";
        }
        // The flush hands the buffered bytes to the system while the lock is still held; left to
        // close, they would be written after the unlock.
        if (f.write(bytes) != bytes.size() || !f.flush())
            failure = f.errorString();
        ::flock(fd, LOCK_UN);
        f.close();
    }
    if (!failure.isEmpty()) {
        // A log that cannot be written must never stop the server: file logging goes off.
        FLogToFile = false;
        // The flag has to be cleared before this call, because Log would otherwise come back to
        // this method and fail again without end. The message therefore reaches only the log in
        // memory and its listener.
        Log(QStringLiteral("*** %1 could not be written: %2").arg(LogName, failure));
    }
}
