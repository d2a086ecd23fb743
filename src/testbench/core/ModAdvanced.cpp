/*
 * Drives one Modbus client through manual requests and two timed table cycles, and turns the
 * replies into log lines and rows of a contents grid. Requests go out through FClient, or through
 * the bench's connection for broadcasts, and replies come back later in the callbacks set up by
 * the constructor, most of which lead to BitsDone or RegistersDone. A read cycle tags its requests
 * with its table row and run number, so a late reply finds its format and cannot fill a grid that
 * has since been cleared. The last part saves and loads the two tables as a pair of files. Close
 * must detach the client before the form is done with the connection.
 */
#include "testbench/core/ModAdvanced.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "testbench/core/DeviceModel.h"
#include "testbench/core/RegisterSequence.h"
#include "testbench/core/RegtrixBench.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Indexed by the numeric value of TDiagnosticAction in DiagnosticActionText, so the order here
// must follow that enum and a new action needs its text at the same position.
const char *const KDiagnosticTexts[] = {
    "Return Query Data",
    "Restart Comms Option",
    "Restart Comms Option And Clear Event Log",
    "Return Diagnostic Register",
    "Force Listen Only Mode",
    "Clear Counters And Diagnostic Register",
    "Return Bus Message Count",
    "Return Bus Comm Error Count",
    "Return Bus Exception Error Count",
    "Return Server Message Count",
    "Return Server No Reply Count",
    "Return Server Negative Acknowledge Count",
    "Return Server Busy Count",
    "Return Bus Character Overrun Count",
    "Clear Overrun Counter And Flag",
};

// The cycle's reads carry their row and the start of the cycle they belong to.  Manual requests
// carry nothing (nullptr), so every tagged value is non-zero: rows run from 1.
void *RowTag(std::uint32_t run, int row)
{
    // The low 8 bits hold the row and the bits above hold the run: run 3, row 5 gives 0x305, which
    // ReplyRow splits again. The row is cut to 8 bits, so a table of more than 255 rows would need
    // a wider field here and there. The pointer is only a number and must never be dereferenced.
    return reinterpret_cast<void *>((quintptr(run) << 8) | quintptr(row & 0xFF));
}

QString Plural(int n, const char *one, const char *many)
{
    // Zero takes the singular form too, so an empty reply logs "0 coil was processed."
    return QString::fromLatin1(n < 2 ? one : many);
}

// These texts are compared with trimmed table cells, so they must stay equal to the entries in
// ReadList and fnList. A difference would make the row send nothing or lose its IEEE format.
const QString KHoldingRegister = QStringLiteral("Holding Register");
const QString KIEEE = QStringLiteral("IEEE");

} // namespace

// Parses decimal text with surrounding blanks allowed and both limits included. Text that
// overflows 64 bits counts as invalid, like letters or an empty string. On failure only message is
// set and value keeps what it had; on success only value is set.
bool CheckIntegerField(const QString &text, qint64 lo, qint64 hi, qint64 &value, QString &message)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) {
        message = QStringLiteral("'%1' is not a valid integer value").arg(text);
        return false;
    }
    if (v < lo || v > hi) {
        message = QStringLiteral("Value must be between %1 and %2").arg(lo).arg(hi);
        return false;
    }
    value = v;
    return true;
}

// --- construction ---------------------------------------------------------------------------------

TRodEvadAdvanced::TRodEvadAdvanced(TRegtrixBench &bench, QObject *parent)
    : QObject(parent), FBench(bench), FClient(new TModbusClient(this)), FReadTable(7, ReadRows + 1),
      FWriteTable(5, WriteRows + 1), FContents(3, ContentsRows), FReadTimer(100), FWriteTimer(100)
{
    FClient->SetServerAddress(Byte(DesignServerAddress));
    FClient->SetConnection(&bench.ModbusConnection1());

    // Row 0 is the header in all three grids, which is why the loops over table rows start at 1
    // and why the read and write tables are created with one row more than their data rows.
    FReadTable.SetFixedRows(1);
    FReadTable.SetFixedCols(0);
    FReadTable.SetRow(0, {"TYPE", "Address", "Count", "Include", "Fn", "X", "Y"});
    FWriteTable.SetFixedRows(1);
    FWriteTable.SetFixedCols(0);
    FWriteTable.SetRow(0, {"Type", "Address", "Value", "Include", "Note"});
    // The read and write tables are the user's input, so all their columns can be edited.
    // FContents is left out because its rows come from replies.
    for (TStringGridModel *t : {&FReadTable, &FWriteTable})
        for (int c = 0; c < t->ColCount(); ++c)
            t->SetColumnEditable(c, true);
    FReadTable.SetColWidth(rcType, 120);
    FWriteTable.SetColWidth(wcType, 120);
    FWriteTable.SetColWidth(wcNote, 140);
    FContents.SetFixedRows(1);
    FContents.SetFixedCols(0);
    FContents.SetRow(0, {"Address", "Valued Returned", "Formatted Value"});
    FContents.SetColWidth(1, 110);
    FContents.SetColWidth(2, 110);

    FReadTimer.OnTimer = [this] { ReadTimerTimer(); };
    FWriteTimer.OnTimer = [this] { WriteTimerTimer(); };

    // The number passed along is the Modbus function code, which selects the name in the log. The
    // last argument tells a read from a write: only reads carry a row tag and only reads put an
    // "Error" row in the grid when they fail.
    FClient->OnCoilsRead = [this](TModbusClient *, const TTransactionInfo &i, Word start, Word, const TBitValues &v) {
        BitsDone(i, 1, start, v, "coil was", "coils were", "Coil", true);
    };
    FClient->OnDiscreteInputsRead = [this](TModbusClient *, const TTransactionInfo &i, Word start, Word,
                                           const TBitValues &v) {
        BitsDone(i, 2, start, v, "discrete input was", "discrete inputs were", "Discrete input", true);
    };
    FClient->OnMultipleCoilsWrite = [this](TModbusClient *, const TTransactionInfo &i, Word start, Word,
                                           const TBitValues &v) {
        BitsDone(i, 15, start, v, "coil was", "coils were", "Coil", false);
    };
    // A single value is wrapped in a list of one, so single and multiple writes share the same
    // reporting path.
    FClient->OnSingleCoilWrite = [this](TModbusClient *, const TTransactionInfo &i, Word addr, bool on) {
        BitsDone(i, 5, addr, TBitValues{on}, "coil was", "coils were", "Coil", false);
    };
    FClient->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &i, Word start, Word,
                                             const TRegValues &v) { RegistersDone(i, 3, start, v, "holding", true); };
    FClient->OnInputRegistersRead = [this](TModbusClient *, const TTransactionInfo &i, Word start, Word,
                                           const TRegValues &v) { RegistersDone(i, 4, start, v, "input", true); };
    FClient->OnMultipleRegistersWrite = [this](TModbusClient *, const TTransactionInfo &i, Word start, Word,
                                               const TRegValues &v) { RegistersDone(i, 16, start, v, "holding", false); };
    FClient->OnSingleRegisterWrite = [this](TModbusClient *, const TTransactionInfo &i, Word addr, Word value) {
        RegistersDone(i, 6, addr, TRegValues{value}, "holding", false);
    };
    // A mask write is only logged. Its reply carries the two masks, not the resulting register
    // value, so there is nothing to show in the contents grid.
    FClient->OnSingleRegisterMaskWrite = [this](TModbusClient *, const TTransactionInfo &i, Word addr, Word andMask,
                                                Word orMask) {
        // LogDone writes the outcome in any case and returns true only for a normal reply, so the
        // details are skipped on failure while the blank line that closes the log entry is still
        // written.
        if (LogDone(i, 22)) {
            Log(QStringLiteral("%1 %2 processed.").arg(1).arg(QStringLiteral("holding register was")));
            Log(QStringLiteral("Register: %1 | AND mask: %2 | OR mask: %3").arg(addr).arg(andMask).arg(orMask));
        }
        Log(QString());
    };
    FClient->OnExceptionStatusRead = [this](TModbusClient *, const TTransactionInfo &i, const TExceptionStatusValues &v) {
        if (LogDone(i, 7)) {
            Log(QStringLiteral("8 exception status bits were processed."));
            // value(b) yields false for a bit beyond the end of the list, so a short list still
            // gives eight lines.
            for (int b = 0; b < 8; ++b)
                Log(QStringLiteral("Exception status bit %1 is %2.").arg(b).arg(v.value(b) ? "ON" : "OFF"));
        }
        Log(QString());
    };
    FClient->OnServerIdentificationReport = [this](TModbusClient *, const TTransactionInfo &i, int count,
                                                   const TServerIdentificationData &data) {
        if (LogDone(i, 17)) {
            Log(QStringLiteral("Size of server identification info is %1 bytes.").arg(count));
            QString bytes;
            // The cast to quint8 keeps bytes of 0x80 and above from being sign-extended: 0xA5
            // prints as "A5", and 0x05 is padded to "05".
            for (char c : data)
                bytes += QStringLiteral("%1 ").arg(quint8(c), 2, 16, QChar('0')).toUpper();
            Log(bytes.isEmpty() ? QStringLiteral("<empty>") : bytes);
        }
        Log(QString());
    };
    FClient->OnDiagnostics = [this](TModbusClient *, const TTransactionInfo &i, TDiagnosticAction action, Word result) {
        // The whole report is for the log: nothing of it is kept while logging is off.
        if (!FBench.LogEnabled())
            return;
        if (LogDone(i, 8)) {
            const QString name = QLatin1Char('"') + DiagnosticActionText(action) + QLatin1Char('"');
            switch (action) {
            case daReturnQueryData:
                Log(name + QStringLiteral(" action was performed by the server. It appears to be responding."));
                break;
            case daForceListenOnlyMode:
                Log(name + QStringLiteral(" action was performed by the server. It should never go here."));
                break;
            case daRestartCommsOption:
            case daRestartCommsOptionAndClearEventLog:
            case daClearCountersAndDiagnosticRegister:
            case daClearOverrunCounterAndFlag:
                Log(name + QStringLiteral(" action was performed by the server."));
                break;
            // The remaining actions ask for a register or a counter, so here the returned word is
            // the answer and is logged.
            default:
                Log(name + QStringLiteral(" action returned the value %1.").arg(result));
                break;
            }
        }
        Log(QString());
    };
}

TRodEvadAdvanced::~TRodEvadAdvanced()
{
    // Set before anything else, since BitsDone and RegistersDone return at once when it is true
    // and so leave the tables alone during destruction.
    FClosed = true;
    FReadTimer.SetEnabled(false);
    FWriteTimer.SetEnabled(false);
}

TModbusConnection &TRodEvadAdvanced::Connection() const
{
    return FBench.ModbusConnection1();
}

const QStringList &TRodEvadAdvanced::ReadList()
{
    // The cycle and the file check compare cells with these exact texts. The first entry is the
    // blank choice, which trims to nothing and so marks an unused row.
    static const QStringList l{" ", "Discrete Coil", "Discrete Input", "Holding Register", "Input Register"};
    return l;
}

const QStringList &TRodEvadAdvanced::WriteList()
{
    static const QStringList l{" ", "Multiple Coils", "Multiple Register", "Single Coil", "Single Register"};
    return l;
}

const QStringList &TRodEvadAdvanced::IncludeList()
{
    // Only "Yes" makes a cycle send a row; a blank choice works like "No".
    static const QStringList l{" ", "Yes", "No"};
    return l;
}

const QStringList &TRodEvadAdvanced::fnList()
{
    // FormatValue handles the three arithmetic entries. IEEE is handled in RegistersDone, because
    // it needs two registers at once.
    static const QStringList l{" ", "*x", "/x", "*x/y", "IEEE"};
    return l;
}

QString TRodEvadAdvanced::DiagnosticActionText(TDiagnosticAction action)
{
    // There is no range check, so action must be one of the enum values that has a text in the
    // table.
    return QString::fromLatin1(KDiagnosticTexts[int(action)]);
}

QStringList TRodEvadAdvanced::CycleTimes()
{
    // Gives 20 entries, where entry i stands for 100 * (i + 1) ms. SetReadCycleTime and
    // SetWriteCycleTime use the same formula on the list index, so the three must change together.
    QStringList l;
    for (int ms = 100; ms <= 2000; ms += 100)
        l << QString::number(ms);
    return l;
}

void TRodEvadAdvanced::Log(const QString &text) const
{
    FBench.Log(text);
}

void TRodEvadAdvanced::Changed()
{
    if (OnChanged)
        OnChanged();
}

// --- status -----------------------------------------------------------------------------------------

void TRodEvadAdvanced::OpenConnection()
{
    TModbusConnection &c = Connection();
    // Opening twice is harmless: an active connection is left as it is, without a notification.
    if (c.Active())
        return;
    try {
        c.Open();
    } catch (const std::exception &e) {
        // The failure is logged and the status refreshed here, then the exception goes on to the
        // caller, who must still handle it.
        Log(QStringLiteral("Failed to open Modbus connection. %1\r\n").arg(QString::fromUtf8(e.what())));
        Changed();
        throw;
    }
    Changed();
}

QString TRodEvadAdvanced::ConnectionStatusText() const
{
    const TModbusConnection &c = Connection();
    return c.Active() ? QStringLiteral("Modbus connection: Opened [%1]").arg(c.Port())
                      : QStringLiteral("Modbus connection: Closed");
}

QString TRodEvadAdvanced::ServerAddressStatusText() const
{
    return QStringLiteral("Remote server address: %1").arg(FClient->ServerAddress());
}

QString TRodEvadAdvanced::PendingStatusText() const
{
    const int n = Connection().CountPendingTransactions(nullptr);
    return n == 0 ? QStringLiteral("There is no Modbus transaction currently pending.")
                  : QStringLiteral("Pending Modbus transaction count: %1").arg(n);
}

bool TRodEvadAdvanced::ClientOptions()
{
    // The current address is offered as the default. Cancelling returns false and changes nothing;
    // the entered text is checked in SetServerAddressText.
    QString value = QString::number(FClient->ServerAddress());
    if (!Prompts().InputQuery(QStringLiteral("Modbus Client Options"),
                              QStringLiteral("Enter the address of a remote server (acceptable values are 1 through 247):"),
                              value))
        return false;
    return SetServerAddressText(value);
}

bool TRodEvadAdvanced::SetServerAddressText(const QString &text)
{
    bool ok = false;
    // Parsed as 64 bits and range-checked before the narrowing to Byte further down. A refused
    // text leaves the old address in force.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) {
        Prompts().MessageDlg(QStringLiteral("'%1' is not a valid server address.").arg(text), mtError, mbOK);
        return false;
    }
    // The address is one byte on the line: 300 would quietly address station 44.
    if (v < 1 || v > 247) {
        Prompts().MessageDlg(QStringLiteral("'%1' is not a valid server address. Value must be between 1 and 247").arg(text),
                             mtError, mbOK);
        return false;
    }
    FClient->SetServerAddress(Byte(v));
    Changed();
    return true;
}

// --- manual requests --------------------------------------------------------------------------------

namespace {

struct TField
{
    // Only a reference to the caller's string is kept, so a TField must not outlive the call it
    // was built for.
    const QString &Text;
    qint64 Lo, Hi;
};

// Checks the fields in order; the index of the first failing one (its message shown), or -1.
int CheckFields(std::initializer_list<TField> fields, QList<qint64> &values)
{
    int i = 0;
    values.clear();
    // Stops at the first bad field, so the user sees one message at a time. The index equals the
    // field's position in the list, which lets the caller tell which input is wrong; values is
    // complete only when -1 is returned.
    for (const TField &f : fields) {
        qint64 v = 0;
        QString message;
        if (!CheckIntegerField(f.Text, f.Lo, f.Hi, v, message)) {
            Prompts().MessageDlg(message, mtError, mbOK);
            return i;
        }
        values << v;
        ++i;
    }
    return -1;
}

} // namespace

void TRodEvadAdvanced::LogInit(const QString &name, std::uint32_t id)
{
    // Callers pass the request itself as the id argument, so it is issued before this line is
    // written, and a request that throws leaves no INIT line. The same kind of id appears in the
    // DONE line, which lets the two be matched in the log.
    Log(QStringLiteral("INIT: %1 [ID: %2]").arg(name).arg(id));
}

void TRodEvadAdvanced::LogBroadcast()
{
    Log(QStringLiteral("Broadcasting mode: No reply is expected to be returned from a remote server(s)."));
}

QString TRodEvadAdvanced::DoneName(Byte command)
{
    // Used for both the INIT and the DONE line, so the two carry the same name. A code without an
    // entry falls through to the plain number.
    switch (command) {
    case 1: return QStringLiteral("Read Coils (code $01)");
    case 2: return QStringLiteral("Read Discrete Inputs (code $02)");
    case 3: return QStringLiteral("Read Holding Registers (code $03)");
    case 4: return QStringLiteral("Read Input Registers (code $04)");
    case 5: return QStringLiteral("Write Single Coil (code $05)");
    case 6: return QStringLiteral("Write Single Register (code $06)");
    case 7: return QStringLiteral("Read Exception Status (code $07)");
    case 8: return QStringLiteral("Diagnostics (code $08)");
    case 15: return QStringLiteral("Write Multiple Coils (code $0F)");
    case 16: return QStringLiteral("Write Multiple Registers (code $10)");
    case 17: return QStringLiteral("Report Server ID (code $11)");
    case 22: return QStringLiteral("Mask Write Register (code $16)");
    }
    return QStringLiteral("Function code %1").arg(command);
}

int TRodEvadAdvanced::ReadCoils(const QString &start, const QString &count)
{
    QList<qint64> v;
    // The result is 0 for a bad start, 1 for a bad count and -1 once the request has been handed
    // over. The reply comes later through OnCoilsRead. No tag is passed, so it is treated as a
    // manual request.
    if (const int bad = CheckFields({{start, 0, 65535}, {count, 1, 2008}}, v); bad >= 0)
        return bad;
    LogInit(DoneName(1), FClient->ReadCoils(Word(v[0]), Word(v[1])));
    return -1;
}

int TRodEvadAdvanced::ReadDiscreteInputs(const QString &start, const QString &count)
{
    QList<qint64> v;
    if (const int bad = CheckFields({{start, 0, 65535}, {count, 1, 2008}}, v); bad >= 0)
        return bad;
    LogInit(DoneName(2), FClient->ReadDiscreteInputs(Word(v[0]), Word(v[1])));
    return -1;
}

int TRodEvadAdvanced::ReadHoldingRegisters(const QString &start, const QString &count)
{
    QList<qint64> v;
    // 125 registers are 250 data bytes, the most that a Modbus reply to this function can hold.
    if (const int bad = CheckFields({{start, 0, 65535}, {count, 1, 125}}, v); bad >= 0)
        return bad;
    LogInit(DoneName(3), FClient->ReadHoldingRegisters(Word(v[0]), Word(v[1])));
    return -1;
}

int TRodEvadAdvanced::ReadInputRegisters(const QString &start, const QString &count)
{
    QList<qint64> v;
    if (const int bad = CheckFields({{start, 0, 65535}, {count, 1, 125}}, v); bad >= 0)
        return bad;
    LogInit(DoneName(4), FClient->ReadInputRegisters(Word(v[0]), Word(v[1])));
    return -1;
}

int TRodEvadAdvanced::MaskWriteSingleRegister(const QString &addr, const QString &andMask, const QString &orMask)
{
    // By the Modbus definition the server computes (current AND andMask) OR (orMask AND NOT
    // andMask). With a current value of 0x00FF, an AND mask of 0xFFF0 and an OR mask of 0x0005 the
    // register becomes 0x00F5.
    QList<qint64> v;
    if (const int bad = CheckFields({{addr, 0, 65535}, {andMask, 0, 65535}, {orMask, 0, 65535}}, v); bad >= 0)
        return bad;
    LogInit(DoneName(22), FClient->MaskWriteSingleRegister(Word(v[0]), Word(v[1]), Word(v[2])));
    return -1;
}

void TRodEvadAdvanced::Diagnostics(TDiagnosticAction action)
{
    LogInit(DoneName(8), FClient->Diagnostics(action));
}

void TRodEvadAdvanced::ReadExceptionStatus()
{
    LogInit(DoneName(7), FClient->ReadExceptionStatus());
}

void TRodEvadAdvanced::ReportServerID()
{
    LogInit(DoneName(17), FClient->ReportServerID());
}

// --- write lists ------------------------------------------------------------------------------------

int TRodEvadAdvanced::UpdateCoilList(const QString &start, const QString &count)
{
    QList<qint64> v;
    if (const int bad = CheckFields({{start, 0, 65535}, {count, 1, 1976}}, v); bad >= 0)
        return bad;
    // The list is touched only after both fields have passed, so bad input leaves the old start
    // and values in place.
    FCoilStart = Word(v[0]);
    const int n = int(v[1]);
    // Resizing keeps the states already set at the front. Going from 5 coils to 3 and back to 5
    // preserves the first three and brings the last two back as OFF.
    while (FCoilValues.size() > n)
        FCoilValues.removeLast();
    while (FCoilValues.size() < n)
        FCoilValues.append(false);
    Changed();
    return -1;
}

QString TRodEvadAdvanced::CoilCaption(int index) const
{
    // Added as int, so a list that runs past 65535 shows 65536 instead of wrapping to 0.
    return QStringLiteral("Coil %1").arg(int(FCoilStart) + index);
}

void TRodEvadAdvanced::SetCoilValue(int index, bool on)
{
    // An index outside the list is ignored, for instance one from a view that has not yet followed
    // a shorter list.
    if (index >= 0 && index < FCoilValues.size())
        FCoilValues[index] = on;
}

void TRodEvadAdvanced::WriteSingleCoil()
{
    // Only the first entry of the list is sent, so an empty list leaves nothing to write.
    if (FCoilValues.isEmpty())
        return;
    const QString name = DoneName(5);
    // A broadcast is issued on the connection itself, because FClient is bound to one server
    // address. Servers do not answer a broadcast, which the extra log line tells the reader.
    if (BroadcastCoils) {
        LogInit(name, Connection().WriteSingleCoil(FCoilStart, FCoilValues[0]));
        LogBroadcast();
    } else {
        LogInit(name, FClient->WriteSingleCoil(FCoilStart, FCoilValues[0]));
    }
}

void TRodEvadAdvanced::WriteMultipleCoils()
{
    const QString name = DoneName(15);
    if (BroadcastCoils) {
        LogInit(name, Connection().WriteMultipleCoils(FCoilStart, FCoilValues));
        LogBroadcast();
    } else {
        LogInit(name, FClient->WriteMultipleCoils(FCoilStart, FCoilValues));
    }
}

int TRodEvadAdvanced::UpdateRegisterList(const QString &start, const QString &count)
{
    QList<qint64> v;
    if (const int bad = CheckFields({{start, 0, 65535}, {count, 1, 123}}, v); bad >= 0)
        return bad;
    FRegStart = Word(v[0]);
    const int n = int(v[1]);
    // As with the coils, existing values survive a resize and new registers start at 0.
    while (FRegValues.size() > n)
        FRegValues.removeLast();
    while (FRegValues.size() < n)
        FRegValues.append(0);
    Changed();
    return -1;
}

QString TRodEvadAdvanced::RegisterCaption(int index) const
{
    return QStringLiteral("Register %1").arg(int(FRegStart) + index);
}

QString TRodEvadAdvanced::RegisterValueText(int index) const
{
    // value() returns 0 for an index outside the list, where operator[] would need a valid one.
    return QString::number(FRegValues.value(index));
}

bool TRodEvadAdvanced::SetRegisterValueText(int index, const QString &text)
{
    if (index < 0 || index >= FRegValues.size())
        return false;
    qint64 v = 0;
    QString message;
    // Any 64-bit integer is accepted here, so that signed input can be typed; the cut to 16 bits
    // follows below.
    if (!CheckIntegerField(text, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), v, message)) {
        Changed(); // the old value shows again
        Prompts().MessageDlg(QStringLiteral("You've entered an invalid value for '%1'").arg(RegisterCaption(index)),
                             mtError, mbOK);
        return false;
    }
    // Keeps the low 16 bits as two's complement: -1 is stored as 65535 and -2 as 65534. Changed
    // then shows the stored number in place of the typed text.
    FRegValues[index] = Word(quint64(v) & 0xFFFF);
    Changed();
    return true;
}

void TRodEvadAdvanced::WriteSingleRegister()
{
    if (FRegValues.isEmpty())
        return;
    const QString name = DoneName(6);
    if (BroadcastRegisters) {
        LogInit(name, Connection().WriteSingleRegister(FRegStart, FRegValues[0]));
        LogBroadcast();
    } else {
        LogInit(name, FClient->WriteSingleRegister(FRegStart, FRegValues[0]));
    }
}

void TRodEvadAdvanced::WriteMultipleRegisters()
{
    const QString name = DoneName(16);
    if (BroadcastRegisters) {
        LogInit(name, Connection().WriteMultipleRegisters(FRegStart, FRegValues));
        LogBroadcast();
    } else {
        LogInit(name, FClient->WriteMultipleRegisters(FRegStart, FRegValues));
    }
}

// --- replies ----------------------------------------------------------------------------------------

bool TRodEvadAdvanced::LogDone(const TTransactionInfo &info, Byte command)
{
    // The DONE line is written for failures as well, so a finished request can be found in the log
    // by its id whatever its outcome.
    Log(QStringLiteral("DONE: %1 [ID: %2]").arg(DoneName(command)).arg(info.ID));
    switch (info.Reply) {
    case srNone: Log(QStringLiteral("Transaction timed out (no reply)")); break;
    case srInvalidFrame: Log(QStringLiteral("Transaction timed out (reply frame is corrupted)")); break;
    case srUnexpectedReply: Log(QStringLiteral("Transaction timed out (reply from unexpected server)")); break;
    case srUnmatchedReply: Log(QStringLiteral("Transaction failed (reply does not match request)")); break;
    case srExceptionReply:
        Log(QStringLiteral("Transaction failed (server returned exception reply)"));
        Log(QStringLiteral("Server exception: ") + FClient->ExceptionCodeToStr(info.ExceptionCode));
        break;
    case srNormalReply: Log(QStringLiteral("Transaction succeeded")); break;
    }
    // Callers use the data of a reply only when this is true; for the other outcomes the values
    // are not a server's answer.
    return info.Reply == srNormalReply;
}

int TRodEvadAdvanced::ReplyRow(const TTransactionInfo &info, bool &toGrid) const
{
    // Starting a read cycle turns this flag on and stopping it leaves it on, so replies to later
    // manual reads are still added to the grid.
    toGrid = FWriteToGrid;
    const quintptr tag = reinterpret_cast<quintptr>(info.UserData);
    // RowTag never yields 0 for rows from 1 up, so 0 is free to mean that no row belongs to the
    // reply.
    if (tag == 0)
        return 0; // a manual request
    const int row = int(tag & 0xFF);
    // Tag 0x305 belongs to run 3. If FReadRun is 4 by now, the reply is still logged and its row
    // is still returned, but it stays out of the new run's grid.
    if (std::uint32_t(tag >> 8) != FReadRun)
        toGrid = false; // from before the grid was last cleared
    // A row outside the read table becomes 0, which callers treat as having no format, so they
    // never look up a cell that does not exist.
    return row >= 1 && row <= ReadRows ? row : 0;
}

void TRodEvadAdvanced::AddContentsRow(int address, const QString &returned, const QString &formatted)
{
    // FWriteToGridPos counts the data rows written, and the header takes row 0, so position 0 goes
    // to row 1. ReadTimerTimer sets the position back to 0 when it passes the last table row, and
    // the next pass then overwrites the grid from the top.
    const int row = int(FWriteToGridPos) + 1;
    // Grows by a whole block, so the grid is not resized for each reply. The spare rows this
    // leaves are why SaveContents looks for the last filled one.
    if (row >= FContents.RowCount())
        FContents.SetRowCount(FContents.RowCount() + ContentsRows);
    FContents.SetRow(row, {QString::number(address), returned, formatted});
    ++FWriteToGridPos;
    // Told only after the cells and the position are up to date, so the listener can read the
    // finished row.
    if (OnContentsRowWritten)
        OnContentsRowWritten(row);
}

void TRodEvadAdvanced::BitsDone(const TTransactionInfo &info, Byte command, Word start, const TBitValues &bits,
                                const char *one, const char *many, const char *item, bool read)
{
    // After Close or during destruction a reply must reach neither the log nor the tables.
    if (FClosed)
        return;
    bool toGrid = false;
    // Writes carry no tag, so they have no row and no format. Their successful values still go to
    // the grid whenever FWriteToGrid is on.
    const int row = read ? ReplyRow(info, toGrid) : 0;
    if (!read)
        toGrid = FWriteToGrid;
    if (LogDone(info, command)) {
        const int n = int(bits.size());
        Log(QStringLiteral("%1 %2 processed.").arg(n).arg(Plural(n, one, many)));
        // The function cell is read when the reply arrives, not when the request was sent, so an
        // edit in between applies. A single bit cannot form an IEEE number, hence the error text
        // in the third column.
        const bool ieee = row > 0 && FReadTable.Cells(rcFn, row).trimmed() == KIEEE;
        for (int i = 0; i < n; ++i) {
            const int address = int(start) + i;
            const QString state = bits[i] ? QStringLiteral("ON") : QStringLiteral("OFF");
            Log(QStringLiteral("%1 %2 is %3.").arg(QLatin1String(item)).arg(address).arg(state));
            if (toGrid)
                AddContentsRow(address, state, ieee ? QStringLiteral("Error IEEE") : QStringLiteral("0"));
        }
    } else if (read && toGrid) {
        // A failed read leaves one row with its start address, however many items were asked for,
        // so the gap is visible in the grid. A failed write shows only in the log.
        AddContentsRow(start, QStringLiteral("Error"), QString());
    }
    Log(QString());
}

void TRodEvadAdvanced::RegistersDone(const TTransactionInfo &info, Byte command, Word start, const TRegValues &values,
                                     const char *kind, bool read)
{
    if (FClosed)
        return;
    bool toGrid = false;
    const int row = read ? ReplyRow(info, toGrid) : 0;
    if (!read)
        toGrid = FWriteToGrid;
    const QString k = QLatin1String(kind);
    if (LogDone(info, command)) {
        const int n = int(values.size());
        Log(QStringLiteral("%1 %2 processed.").arg(n).arg(k + QLatin1Char(' ') + Plural(n, "register was", "registers were")));
        const QString fn = row > 0 ? FReadTable.Cells(rcFn, row).trimmed() : QString();
        // Two registers are joined into one number only for a holding register read of exactly
        // two, with the row still set to that type and to IEEE. Anything else takes the branch
        // below, where FormatValue does not know IEEE and shows each register as a plain integer.
        if (command == 3 && n == 2 && fn == KIEEE && FReadTable.Cells(rcType, row).trimmed() == KHoldingRegister) {
            // The first register is the high half: 0x4148 and 0x0000 give "41480000", which
            // SingleText turns into 12.5. Padding to four digits keeps the halves aligned, as in
            // 0x4148 and 0x0005 giving "41480005".
            const QString hex = QStringLiteral("%1%2").arg(values[0], 4, 16, QChar('0')).arg(values[1], 4, 16, QChar('0')).toUpper();
            Log(QStringLiteral("Value of %1 register %2 is %3").arg(k).arg(start).arg(hex));
            if (toGrid)
                AddContentsRow(start, hex, SingleText(values[0], values[1]));
        } else {
            // Without a row these stay empty, and so does fn, so FormatValue returns the plain
            // number for manual requests and writes.
            const QString x = row > 0 ? FReadTable.Cells(rcX, row) : QString();
            const QString y = row > 0 ? FReadTable.Cells(rcY, row) : QString();
            for (int i = 0; i < n; ++i) {
                const int address = int(start) + i;
                Log(QStringLiteral("Value of %1 register %2 is %3").arg(k).arg(address).arg(values[i]));
                if (toGrid)
                    AddContentsRow(address, QString::number(values[i]), FormatValue(values[i], fn, x, y));
            }
        }
    } else if (read && toGrid) {
        AddContentsRow(start, QStringLiteral("Error"), QString());
    }
    Log(QString());
}

// Applies a row's scaling to one register. With "*x/y", x = 3 and y = 4, a value of 200 becomes
// 150. A blank or unknown function returns the number unchanged, and an unusable operand returns
// "Err" instead of throwing, since this runs inside a reply callback.
QString TRodEvadAdvanced::FormatValue(Word value, const QString &fn, const QString &x, const QString &y)
{
    const QString f = fn.trimmed();
    const bool mul = f == QLatin1String("*x"), div = f == QLatin1String("/x"), both = f == QLatin1String("*x/y");
    if (!mul && !div && !both)
        return QString::number(value);
    const QString err = QStringLiteral("Err");
    double dx = 0, dy = 0;
    // y is parsed only for "*x/y", so its cell may be blank or hold anything for the other two
    // functions.
    if (!TryStrToFloat(x, dx) || (both && !TryStrToFloat(y, dy)))
        return err;
    // The work is done in single precision, which holds every 16-bit value exactly. The narrowing
    // comes before the zero tests on purpose: a divisor such as 1e-60 is not zero as a double but
    // becomes 0 as a float, and is then caught.
    const float v = float(value), fx = float(dx), fy = float(dy);
    float r = 0;
    if (mul) {
        r = v * fx;
    } else if (div) {
        if (fx == 0.0f)
            return err;
        r = v / fx;
    } else {
        if (fy == 0.0f)
            return err;
        r = v * fx / fy;
    }
    // The operands are tested as well as the result, because dividing by an infinite x gives 0,
    // which is finite and would look like a real reading.
    if (!std::isfinite(r) || !std::isfinite(fx) || (both && !std::isfinite(fy)))
        return err;
    return FloatToStrF(double(r), ffGeneral, 7, 0);
}

QString TRodEvadAdvanced::SingleText(Word high, Word low)
{
    // The high word is widened before the shift so that its top bit survives. Copying the bytes
    // reads the pattern as a float without breaking the aliasing rules: 0x3FC0 and 0x0000 give
    // 1.5.
    const quint32 bits = (quint32(high) << 16) | low;
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return FloatToStrF(double(f), ffGeneral, 7, 0);
}

// --- tables and cycles ------------------------------------------------------------------------------

bool TRodEvadAdvanced::TableComplete(const TStringGridModel &table)
{
    for (int r = 1; r < table.RowCount(); ++r) {
        // Counts the filled cells among the first three columns. A row must have all of them or
        // none, so unused rows are fine. Include is not looked at, so a half-filled row blocks the
        // cycle even when it is set to "No".
        const int filled = int(!table.Cells(0, r).trimmed().isEmpty()) + int(!table.Cells(1, r).trimmed().isEmpty()) +
                           int(!table.Cells(2, r).trimmed().isEmpty());
        if (filled != 0 && filled != 3)
            return false;
    }
    return true;
}

void TRodEvadAdvanced::ReadButtonClick()
{
    if (ReadCycleRunning())
        StopReadCycle();
    else
        StartReadCycle();
}

void TRodEvadAdvanced::WriteButtonClick()
{
    if (WriteCycleRunning())
        StopWriteCycle();
    else
        StartWriteCycle();
}

void TRodEvadAdvanced::StartReadCycle()
{
    // Clearing comes before the header is written, so that the titles are in place whatever the
    // clearing removes.
    FContents.ClearCells();
    FContents.SetRow(0, {"Address", "Returned Value", "formatted Value"});
    FWriteToGrid = true;
    FWriteToGridPos = 0;
    // From here on, replies tagged with an earlier run are kept out of the grid that was just
    // cleared.
    ++FReadRun;
    FReadTimer.SetEnabled(true);
    Changed();
}

void TRodEvadAdvanced::StopReadCycle()
{
    // The timer stops first, so no tick can queue a new request after the pending ones have been
    // discarded.
    FReadTimer.SetEnabled(false);
    // 0 means "not started", which the next tick turns into row 1, so a restarted cycle begins at
    // the top and does not resume where it stopped.
    FCurRowPos_R = 0;
    TDeviceModel::DiscardPendingRequests(&Connection());
    Changed();
}

void TRodEvadAdvanced::StartWriteCycle()
{
    FWriteTimer.SetEnabled(true);
    Changed();
}

void TRodEvadAdvanced::StopWriteCycle()
{
    FWriteTimer.SetEnabled(false);
    FCurRowPos_W = 0;
    TDeviceModel::DiscardPendingRequests(&Connection());
    Changed();
}

void TRodEvadAdvanced::SetReadCycleTime(int index)
{
    // Index 4 gives 500 ms. Clamping turns -1, the usual index for no selection, into 100 ms and
    // anything above 19 into 2000 ms.
    FReadTimer.SetInterval(100 * (std::clamp(index, 0, 19) + 1));
}

void TRodEvadAdvanced::SetWriteCycleTime(int index)
{
    FWriteTimer.SetInterval(100 * (std::clamp(index, 0, 19) + 1));
}

void TRodEvadAdvanced::CycleError(bool read, int row, const QString &message)
{
    // The cycle is stopped before the box is shown. With the timer still running, ticks could
    // arrive while the box is open and raise the same error again.
    if (read)
        StopReadCycle();
    else
        StopWriteCycle();
    Prompts().ErrorBox(QStringLiteral("The %1 cycle stopped at row %2 of the %1 table: %3")
                           .arg(read ? QStringLiteral("read") : QStringLiteral("write"))
                           .arg(row)
                           .arg(message));
}

void TRodEvadAdvanced::ReadTimerTimer()
{
    // Checked on each tick and not just at the start, because the table can be edited while the
    // cycle runs. One tick handles one table row, so a full pass takes as many ticks as there are
    // rows to visit.
    if (!TableComplete(FReadTable)) {
        StopReadCycle();
        Prompts().MessageDlg(QStringLiteral("Ensure that all the entries are complete before clicking on the Read Button"),
                             mtWarning, mbOK, QStringLiteral("Alert"));
        return;
    }
    if (FCurRowPos_R == 0)
        FCurRowPos_R = 1;
    // A pass that has gone through the whole table starts again at row 1 and at the top of the
    // contents grid.
    if (FCurRowPos_R >= FReadTable.RowCount()) {
        FWriteToGridPos = 0;
        FCurRowPos_R = 1;
    }
    const int row = FCurRowPos_R;
    const QString type = FReadTable.Cells(rcType, row);
    // A row that is skipped still uses up its tick, since the position moves on below.
    if (FReadTable.Cells(rcInclude, row).trimmed() == QLatin1String("Yes") && !type.trimmed().isEmpty()) {
        try {
            qint64 address = 0, count = 0;
            QString message;
            // Only the 16-bit range is enforced here, so that the casts to Word lose nothing. The
            // narrower count limits of each function are applied when a sequence is loaded.
            if (!CheckIntegerField(FReadTable.Cells(rcAddress, row), 0, 65535, address, message) ||
                !CheckIntegerField(FReadTable.Cells(rcCount, row), 0, 65535, count, message))
                throw Exception(message);
            // Ties the reply to this row and run. ReplyRow needs both to pick the format and to
            // decide whether the grid may be written.
            void *tag = RowTag(FReadRun, row);
            const QString t = type.trimmed();
            if (t == QLatin1String("Discrete Coil"))
                FClient->ReadCoils(Word(address), Word(count), tag);
            else if (t == QLatin1String("Discrete Input"))
                FClient->ReadDiscreteInputs(Word(address), Word(count), tag);
            else if (t == KHoldingRegister)
                FClient->ReadHoldingRegisters(Word(address), Word(count), tag);
            else if (t == QLatin1String("Input Register"))
                FClient->ReadInputRegisters(Word(address), Word(count), tag);
        } catch (const std::exception &e) {
            // Bad cell text and exceptions thrown by the client both end here, and the return
            // leaves the position at the 0 that stopping has set.
            CycleError(true, row, QString::fromUtf8(e.what()));
            return;
        }
    }
    // The untrimmed text decides: a blank choice " " is passed over, while a truly empty cell ends
    // the pass. With rows 1 and 2 set and row 3 empty, the ticks visit 1, 2, 3 and then 1 again.
    if (!type.isEmpty())
        ++FCurRowPos_R;
    else
        FCurRowPos_R = 0;
}

void TRodEvadAdvanced::WriteTimerTimer()
{
    // Works like the read cycle, one row per tick with a fresh check each time, but its requests
    // carry no tag because a write has no format to look up.
    if (!TableComplete(FWriteTable)) {
        StopWriteCycle();
        Prompts().MessageDlg(QStringLiteral("Ensure that all the entries are complete before clicking on the Write Button"),
                             mtWarning, mbOK, QStringLiteral("Alert"));
        return;
    }
    if (FCurRowPos_W == 0)
        FCurRowPos_W = 1;
    if (FCurRowPos_W >= FWriteTable.RowCount())
        FCurRowPos_W = 1;
    const int row = FCurRowPos_W;
    // The row is announced before its cells are used and whether or not it is included, so a view
    // can follow the cycle through skipped rows too.
    if (OnWriteRowSelected)
        OnWriteRowSelected(row);
    const QString type = FWriteTable.Cells(wcType, row);
    if (FWriteTable.Cells(wcInclude, row).trimmed() == QLatin1String("Yes") && !type.trimmed().isEmpty()) {
        try {
            const QString t = type.trimmed();
            // Coil rows accept any integer, because only zero or non-zero matters to them: 5 and
            // -1 both switch the coil on.
            const bool coil = t == QLatin1String("Multiple Coils") || t == QLatin1String("Single Coil");
            qint64 address = 0, value = 0;
            QString message;
            // A register takes 16 bits: a larger value must not be written cut down.
            if (!CheckIntegerField(FWriteTable.Cells(wcAddress, row), 0, 65535, address, message) ||
                !CheckIntegerField(FWriteTable.Cells(wcValue, row), coil ? std::numeric_limits<qint64>::min() : 0,
                                   coil ? std::numeric_limits<qint64>::max() : 65535, value, message))
                throw Exception(message);
            // The table holds one value per row, so the "Multiple" types send a list of one
            // element. They differ from the single types in the function code used on the line.
            if (t == QLatin1String("Multiple Coils"))
                FClient->WriteMultipleCoils(Word(address), TBitValues{value != 0});
            else if (t == QLatin1String("Multiple Register"))
                FClient->WriteMultipleRegisters(Word(address), TRegValues{Word(value)});
            else if (t == QLatin1String("Single Coil"))
                FClient->WriteSingleCoil(Word(address), value != 0);
            else if (t == QLatin1String("Single Register"))
                FClient->WriteSingleRegister(Word(address), Word(value));
        } catch (const std::exception &e) {
            CycleError(false, row, QString::fromUtf8(e.what()));
            return;
        }
    }
    // The same rule as in the read cycle: an empty type cell sends the position back to the top, a
    // blank choice only moves it on.
    if (!type.isEmpty())
        ++FCurRowPos_W;
    else
        FCurRowPos_W = 0;
}

// --- files ------------------------------------------------------------------------------------------

namespace {

QString WithDefaultExtension(const QString &fileName, const QString &ext)
{
    // Only the part after the last dot counts, so "pump" becomes "pump.rmr" while "pump.v2" keeps
    // its name.
    return QFileInfo(fileName).suffix().isEmpty() ? fileName + QLatin1Char('.') + ext : fileName;
}

// Not the process's working folder: started from a checkout or a desktop entry, that is
// nowhere an engineer keeps register sequences.
QString &LastFileFolder()
{
    // One folder for the whole process, shared by all instances and by the load and save dialogs,
    // and forgotten when the program ends.
    static QString folder;
    return folder;
}

} // namespace

QString TRodEvadAdvanced::FileFolder()
{
    // The remembered folder is tested again each time, since it may have been removed or
    // unmounted. The documents folder comes next, and the home folder is the last resort.
    const QString last = LastFileFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void TRodEvadAdvanced::SetFileFolder(const QString &folder)
{
    LastFileFolder() = folder;
}

void TRodEvadAdvanced::SaveSequenceClick()
{
    QString name;
    if (!Prompts().SaveFileName(QStringLiteral("Save Register Sequence As"), FileFolder(),
                                QStringLiteral("Sequence file|*.rmr"), name))
        return;
    name = WithDefaultExtension(name, QStringLiteral("rmr"));
    // The folder is remembered only after a successful save, so a failed attempt does not change
    // where the next dialog opens.
    if (SaveSequence(name))
        SetFileFolder(QFileInfo(name).absolutePath());
}

void TRodEvadAdvanced::LoadSequenceClick()
{
    QString name;
    if (!Prompts().OpenFileName(QStringLiteral("Select Register Sequence to load"), FileFolder(),
                                QStringLiteral("Sequence Files|*.rmr"), name))
        return;
    // An existing file is taken exactly as named. The extension is added only when the name was
    // typed without it and no such file exists.
    if (!QFileInfo::exists(name))
        name = WithDefaultExtension(name, QStringLiteral("rmr"));
    if (LoadSequence(name))
        SetFileFolder(QFileInfo(name).absolutePath());
}

void TRodEvadAdvanced::SaveContentsClick()
{
    QString name;
    if (!Prompts().SaveFileName(QStringLiteral("Save Register Output As"), FileFolder(),
                                QStringLiteral("CSV File|*.csv"), name))
        return;
    name = WithDefaultExtension(name, QStringLiteral("csv"));
    if (SaveContents(name))
        SetFileFolder(QFileInfo(name).absolutePath());
}

bool TRodEvadAdvanced::SaveSequence(const QString &fileName)
{
    // A sequence is two files: the read table under the chosen name and the write table under a
    // name derived from it.
    const QString values = SequenceValuesFileName(fileName);
    // Both tables would go to one file and the write table would replace the read table.
    if (QFileInfo(values).absoluteFilePath().compare(QFileInfo(fileName).absoluteFilePath(), Qt::CaseInsensitive) == 0) {
        Prompts().MessageDlg(QStringLiteral("\"%1\" cannot hold a register sequence: the write table goes to a "
                                            "\".rmv\" file beside it. Choose a name ending in \".rmr\".")
                                 .arg(fileName),
                             mtError, mbOK);
        return false;
    }
    try {
        // The files are written one after the other. If the second fails, the result is false
        // although the read table is already on disk.
        SaveSequenceTable(fileName, QStringLiteral("read"), FReadTable);
        SaveSequenceTable(values, QStringLiteral("write"), FWriteTable);
    } catch (const Exception &e) {
        Prompts().MessageDlg(e.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

bool TRodEvadAdvanced::LoadSequence(const QString &fileName)
{
    // The reason is placed right after the file name, so the error texts must read on from there,
    // as in "holds ...". Returning false lets callers refuse and leave in one statement.
    auto refuse = [](const QString &file, const QString &why) {
        Prompts().MessageDlg(QStringLiteral("The register sequence cannot be loaded: \"%1\" %2. Both tables were left as "
                                            "they were.")
                                 .arg(file, why),
                             mtError, mbOK);
        return false;
    };
    // Both files are read and checked in these temporary tables first. Nothing reaches the live
    // tables until both have passed, which is what the refusal message promises.
    TSequenceTable read, write;
    QString error;
    if (!ReadSequenceTable(fileName, QStringLiteral("read"), FReadTable, read, error) ||
        !CheckSequenceCells(read, true, error))
        return refuse(fileName, error);
    const QString values = SequenceValuesFileName(fileName);
    // Without its ".rmv" file a sequence loads its read table only.
    const bool haveValues = QFileInfo::exists(values);
    if (haveValues && (!ReadSequenceTable(values, QStringLiteral("write"), FWriteTable, write, error) ||
                       !CheckSequenceCells(write, false, error)))
        return refuse(values, error);
    // From here on nothing is refused. Without a write file the write table keeps its present
    // rows.
    ApplySequenceTable(read, FReadTable);
    if (haveValues)
        ApplySequenceTable(write, FWriteTable);
    Changed();
    return true;
}

// Checks the first three cells of each data row and stops at the first bad one. Blank cells pass,
// since a sequence may be saved half finished; TableComplete stops such a row once a cycle runs.
bool TRodEvadAdvanced::CheckSequenceCells(const TSequenceTable &table, bool read, QString &error)
{
    const QStringList &types = read ? ReadList() : WriteList();
    auto refuse = [&](int row, int col, const QString &why) {
        error = QStringLiteral("holds \"%1\" in row %2, column %3 (\"%4\"), %5")
                    .arg(table.Cells[row][col].trimmed())
                    .arg(row)
                    .arg(col)
                    .arg(table.Cells[0][col], why);
        return false;
    };
    for (int r = 1; r < table.Cells.size(); ++r) {
        const QStringList &row = table.Cells[r];
        // A row with fewer than three cells is skipped, because the checks below read cells 0 to
        // 2.
        if (row.size() <= 2)
            continue;
        const QString type = row[0].trimmed();
        // The blank choice at the front of the list is left out of the message, as it would show
        // up as an empty name.
        if (!type.isEmpty() && !types.contains(type))
            return refuse(r, 0, QStringLiteral("which is not one of %1").arg(types.mid(1).join(QStringLiteral(", "))));
        qint64 v;
        QString message;
        if (!row[1].trimmed().isEmpty() && !CheckIntegerField(row[1], 0, 65535, v, message))
            return refuse(r, 1, QStringLiteral("which is not an address from 0 to 65535"));
        if (row[2].trimmed().isEmpty())
            continue;
        // The limits of the row's function; a coil is ON for any value but 0.
        qint64 lo = 0, hi = 65535;
        QString what = read ? QStringLiteral("a count") : QStringLiteral("a value");
        // Types not named in this chain, which are the two register writes and a blank type, keep
        // 0 to 65535. A holding register count of 126 is refused, while a register value of 126 is
        // fine.
        if (type == QLatin1String("Discrete Coil") || type == QLatin1String("Discrete Input"))
            lo = 1, hi = 2008;
        else if (type == KHoldingRegister || type == QLatin1String("Input Register"))
            lo = 1, hi = 125;
        else if (type == QLatin1String("Multiple Coils") || type == QLatin1String("Single Coil"))
            lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max(), what = QStringLiteral("a coil value");
        if (!CheckIntegerField(row[2], lo, hi, v, message)) {
            // The 64-bit minimum is set only for coils and so serves as their mark: printing that
            // range would tell the user nothing.
            if (lo == std::numeric_limits<qint64>::min())
                return refuse(r, 2, QStringLiteral("which is not %1 (an integer)").arg(what));
            return refuse(r, 2, QStringLiteral("which is not %1 from %2 to %3%4")
                                    .arg(what)
                                    .arg(lo)
                                    .arg(hi)
                                    .arg(type.isEmpty() ? QString() : QStringLiteral(" for \"%1\"").arg(type)));
        }
    }
    return true;
}

bool TRodEvadAdvanced::SaveContents(const QString &fileName)
{
    // The rows written so far (the grid keeps spare empty rows).
    int last = 0;
    // Searches upwards from the bottom and ends at the first row with any text. Rows left by a
    // longer earlier pass count as well, and last stays 0 when only the header is there.
    for (int r = FContents.RowCount() - 1; r > 0 && last == 0; --r)
        for (int c = 0; c < FContents.ColCount(); ++c)
            if (!FContents.Cells(c, r).isEmpty()) {
                last = r;
                break;
            }
    // A copy of just the needed rows is saved, header included, so an empty grid gives a file with
    // the titles alone and the live grid keeps its spare rows.
    TStringGridModel out(FContents.ColCount(), last + 1);
    for (int r = 0; r <= last; ++r)
        out.SetRow(r, FContents.Row(r));
    try {
        out.SaveToCSV(fileName);
    } catch (const Exception &e) {
        Prompts().MessageDlg(e.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

// --- menu and closing -------------------------------------------------------------------------------

void TRodEvadAdvanced::DiscardPendingTransactions()
{
    FBench.DiscardPendingTransactions();
    Changed();
}

void TRodEvadAdvanced::Close()
{
    // A second call returns at once, before it can use the connection again.
    if (FClosed)
        return;
    // The cycles stop while FClosed is still false, and each stop reports the change to the
    // listener a last time.
    if (ReadCycleRunning())
        StopReadCycle();
    if (WriteCycleRunning())
        StopWriteCycle();
    // Set before the discard, so that if dropping a request triggers a callback, BitsDone and
    // RegistersDone ignore it.
    FClosed = true;
    // The tester's own manual requests still queued go with it; a reply still on the line
    // reaches no one once the client has left the connection.
    Connection().DiscardPendingTransactions(FClient);
    // Must come last: the discard above picks out this client's requests while it still belongs to
    // the connection.
    FClient->SetConnection(nullptr);
}
