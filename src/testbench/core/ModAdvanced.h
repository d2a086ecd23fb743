#pragma once
// The generic Modbus function tester without its window: one client addressed to one remote
// server, every manual request with the checks and messages of its fields, the log lines of
// each request and reply, the read cycle over the 19-row read table with its contents grid and
// value formatting, the write cycle over the 39-row write table, the register sequence files,
// the CSV output of the contents grid and the pending-transaction status.
//
// Read replies of the cycle find their table row through the request itself: the row (and the
// start of the cycle it belongs to) travels in the request's UserData.  Manual reads carry no
// row and are formatted plainly, and a reply left over from an earlier start of the cycle is
// logged but not written into the cleared contents grid.  A request the client refuses stops
// its cycle at once with the row named, instead of failing again on every tick.

#include "modbus/ModbusClient.h"
#include "platform/core/StringGridModel.h"
#include "testbench/core/PollTimer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TRegtrixBench;
struct TSequenceTable;

// Reads an integer field: false with the operator's message ("'%s' is not a valid integer
// value", "Value must be between %d and %d") when the text is not an integer in lo..hi.
bool CheckIntegerField(const QString &text, qint64 lo, qint64 hi, qint64 &value, QString &message);

class TRodEvadAdvanced : public QObject
{
    Q_OBJECT
public:
    static constexpr int ReadRows = 19;  // data rows of the read table
    static constexpr int WriteRows = 39; // data rows of the write table
    static constexpr int ContentsRows = 100;
    static constexpr int DesignServerAddress = 247;

    // Columns of the tables.
    enum { rcType, rcAddress, rcCount, rcInclude, rcFn, rcX, rcY };
    enum { wcType, wcAddress, wcValue, wcInclude, wcNote };

    explicit TRodEvadAdvanced(TRegtrixBench &bench, QObject *parent = nullptr);
    ~TRodEvadAdvanced() override;

    TRegtrixBench &Bench() const { return FBench; }
    TModbusConnection &Connection() const;
    TModbusClient *ModbusClient1() const { return FClient; }

    // The choices of the table cells.
    static const QStringList &ReadList();
    static const QStringList &WriteList();
    static const QStringList &IncludeList();
    static const QStringList &fnList();
    // The diagnostics actions as "Remote Server's Diagnostic Action:" lists them.
    static QString DiagnosticActionText(TDiagnosticAction action);
    // "100", "200", ... "2000".
    static QStringList CycleTimes();

    // --- showing the window and its status ----------------------------------------------------
    // Opens the connection when it is not open; a failure is logged and raised again (for the
    // application's error box).
    void OpenConnection();
    QString ConnectionStatusText() const;    // status bar panel 1
    QString ServerAddressStatusText() const; // status bar panel 2
    QString PendingStatusText() const;       // the panel below the pages, every 250 ms

    // --- "Modbus Client Options..." -------------------------------------------------------------
    // Asks for the remote server's address; true when a new address was taken.
    bool ClientOptions();
    // The answer of the question: an integer in 1..247, else the error message and false.
    bool SetServerAddressText(const QString &text);

    // --- manual requests -----------------------------------------------------------------------
    // Each returns -1 once the request is sent, or the index (0, 1, 2) of the field whose check
    // failed: its message has been shown and nothing was sent.  The client's own argument errors
    // propagate (ERodEvadError) for the application's error box.
    int ReadCoils(const QString &start, const QString &count);
    int ReadDiscreteInputs(const QString &start, const QString &count);
    int ReadHoldingRegisters(const QString &start, const QString &count);
    int ReadInputRegisters(const QString &start, const QString &count);
    int MaskWriteSingleRegister(const QString &addr, const QString &andMask, const QString &orMask);
    void Diagnostics(TDiagnosticAction action);
    void ReadExceptionStatus();
    void ReportServerID();

    // The coil write list ("Modbus Discrete Write").
    int UpdateCoilList(const QString &start, const QString &count);
    int CoilCount() const { return int(FCoilValues.size()); }
    QString CoilCaption(int index) const;
    bool CoilValue(int index) const { return FCoilValues.value(index); }
    void SetCoilValue(int index, bool on);
    bool WriteSingleCoilEnabled() const { return FCoilValues.size() == 1; }
    void WriteSingleCoil();
    void WriteMultipleCoils();
    // "Force broadcasting transaction mode" of the coil write group.
    bool BroadcastCoils = false;

    // The register write list ("Modbus Register Write").
    int UpdateRegisterList(const QString &start, const QString &count);
    int RegisterCount() const { return int(FRegValues.size()); }
    QString RegisterCaption(int index) const;
    QString RegisterValueText(int index) const;
    // An edited value: an integer kept as its lowest 16 bits; anything else keeps the old value,
    // shows the message and returns false.
    bool SetRegisterValueText(int index, const QString &text);
    bool WriteSingleRegisterEnabled() const { return FRegValues.size() == 1; }
    void WriteSingleRegister();
    void WriteMultipleRegisters();
    bool BroadcastRegisters = false;

    // --- tables, contents grid, cycles ---------------------------------------------------------
    TStringGridModel &ReadTable() { return FReadTable; }
    TStringGridModel &WriteTable() { return FWriteTable; }
    TStringGridModel &ContentsGrid() { return FContents; }
    static bool TableComplete(const TStringGridModel &table);
    // "*x", "/x", "*x/y" with the texts of X and Y, in single precision; "Err" when X or Y is not
    // a number, a division by zero or a result out of range; any other Fn: the value.
    static QString FormatValue(Word value, const QString &fn, const QString &x, const QString &y);
    // The float of a register pair, high word first, as the contents grid shows it.
    static QString SingleText(Word high, Word low);

    TPollTimer &ReadTimer() { return FReadTimer; }
    TPollTimer &WriteTimer() { return FWriteTimer; }
    bool ReadCycleRunning() const { return FReadTimer.Enabled(); }
    bool WriteCycleRunning() const { return FWriteTimer.Enabled(); }
    // The "Read" and "Write" toggle buttons.
    void ReadButtonClick();
    void WriteButtonClick();
    void StartReadCycle();
    void StopReadCycle();
    void StartWriteCycle();
    void StopWriteCycle();
    void ReadTimerTimer();
    void WriteTimerTimer();
    // "Cycle Time[ms]": item index 0..19 gives 100..2000 ms.
    void SetReadCycleTime(int index);
    void SetWriteCycleTime(int index);
    int CurRowPos_R() const { return FCurRowPos_R; }
    int CurRowPos_W() const { return FCurRowPos_W; }
    bool WriteToGrid() const { return FWriteToGrid; }
    int WriteToGridPos() const { return int(FWriteToGridPos); }

    // --- files ---------------------------------------------------------------------------------
    // "Save" and "Load" under the tables, "Save" of the contents: each asks for the file.
    void SaveSequenceClick();
    void LoadSequenceClick();
    void SaveContentsClick();
    // The same with the file given; false after the failure has been shown.
    bool SaveSequence(const QString &fileName);
    bool LoadSequence(const QString &fileName);
    // The cells of a read (or write) table that a cycle would send: a type that is not one of
    // the table's, an address outside 0..65535, or a count (a value) outside what the row's
    // function takes.  Empty cells pass (the cycles refuse an incomplete row themselves).  False
    // with the row, the column and what is wrong in error.
    static bool CheckSequenceCells(const TSequenceTable &table, bool read, QString &error);
    bool SaveContents(const QString &fileName);
    // The folder those dialogs open in: the folder of the last file saved or loaded by any
    // tester, at first the user's documents folder (the home folder when there is none).
    static QString FileFolder();
    static void SetFileFolder(const QString &folder);

    // --- the rest of the menu ------------------------------------------------------------------
    void DiscardPendingTransactions();
    // The window closes: both cycles stop, no reply reaches the tester any more.
    void Close();

    // Called when something the window shows has changed (captions, status, lists).
    std::function<void()> OnChanged;
    // A contents-grid row has just been written (the window selects it).
    std::function<void(int row)> OnContentsRowWritten;
    // The write cycle handles this row of the write table (the window selects it).
    std::function<void(int row)> OnWriteRowSelected;

private:
    void Log(const QString &text) const;
    void Changed();
    void LogInit(const QString &name, std::uint32_t id);
    void LogBroadcast();
    // DONE and the outcome lines; true for a normal reply.
    bool LogDone(const TTransactionInfo &info, Byte command);
    void AddContentsRow(int address, const QString &returned, const QString &formatted);
    // The read-table row a cycle reply belongs to (0 for none) and whether it may go to the grid.
    int ReplyRow(const TTransactionInfo &info, bool &toGrid) const;
    void BitsDone(const TTransactionInfo &info, Byte command, Word start, const TBitValues &bits,
                  const char *one, const char *many, const char *item, bool read);
    void RegistersDone(const TTransactionInfo &info, Byte command, Word start, const TRegValues &values,
                       const char *kind, bool read);
    void CycleError(bool read, int row, const QString &message);
    static QString DoneName(Byte command);

    TRegtrixBench &FBench;
    TModbusClient *FClient;
    TStringGridModel FReadTable;
    TStringGridModel FWriteTable;
    TStringGridModel FContents;
    TPollTimer FReadTimer;
    TPollTimer FWriteTimer;

    Word FCoilStart = 0;
    TBitValues FCoilValues;
    Word FRegStart = 0;
    TRegValues FRegValues;

    int FCurRowPos_R = 0;
    int FCurRowPos_W = 0;
    bool FWriteToGrid = false;
    std::uint32_t FWriteToGridPos = 0;
    // Starts of the read cycle so far: replies of an earlier start stay out of the grid.
    std::uint32_t FReadRun = 0;
    bool FClosed = false;
};
