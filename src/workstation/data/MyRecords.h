#pragma once
// The workstation's data files: the binary records and their exact byte layouts, the
// fixed-size record stream, and the file-level operations on method, result, legacy result,
// legacy plot and calibration files.  GUI-free (QtCore only).
//
// Byte layouts are written and read field by field, little-endian, packed; nothing relies on
// the compiler's struct layout.  Short strings (string[N]) are a length byte plus N Latin-1
// bytes (EncodeShortString/DecodeShortString); a longer text is cut when stored.
//
// Who shows what:
//  - Operator messages that belong to these operations go through Prompts() here:
//    "File does not Exist" (OpenResultFile, ReadResultEntry), "<ddmmmyy> File Plot does not
//    exist" (LoadLegacyPlot, during LoadResult), the damaged-file notice of OpenResultFile, and
//    the file error of a result file that exists but cannot be opened (error box).  Callers must
//    not show these again.
//  - Failures the caller reports are raised as exceptions (platform Exceptions.h):
//    LoadMethod (the caller shows "Method File Access Error"), SaveMethodFile,
//    AppendResultRecord, SaveCalibration and the writing half of LoadResult raise EInOutError
//    with the platform's file-error text, or a clear text of their own.
//  - LoadCalibration never raises and never prompts (load errors are silent).
//  - The hourglass cursor is the caller's: wrap OpenResultFile, ReadResultEntry and LoadResult.

#include "platform/core/Clock.h"
#include "platform/core/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

class QIODevice;
class TStringGridModel;

// ------------------------------------------------------------------------------------------
// Records

// Continuous-mode step times, seconds (12 bytes).
struct TCmode
{
    qint32 Delay = 0; // 2..120
    qint32 Heat = 0;  // 1..20 (1..4 on a DUD Vantrel)
    qint32 Cool = 0;  // 2..200
    bool operator==(const TCmode &) const = default;
};

// Remote-mode step times, seconds (16 bytes).
struct TRmode
{
    qint32 Delay = 0;  // 2..120
    qint32 Heat = 0;   // 1..60 (1..40 on a DUD Vantrel)
    qint32 Cool = 0;   // 2..300
    qint32 TDelay = 0; // transfer delay 1..120
    bool operator==(const TRmode &) const = default;
};

// One method; a method file (".msf"/".ssf") holds exactly one, at offset 0, 367 bytes.
struct TMethodRec
{
    static constexpr int Size = 367;

    QString Method_Name;           // string[50]: file name with extension, no folder
    TDateTime Last_Mod = 0;        // when the record was last stored
    qint32 AutoRange = 0;          // 0 "YES" (auto ranging allowed), 1 "NO"
    qint32 Gain = 0;               // exponent 0..3, factor 10^Gain
    qint32 Mode = 0;               // 0 "Emission", 1 "Ratio", 2 "Reference"
    qint32 BaseLine_checkValue = 0; // 1..100
    qint32 BaseLine_checkType = 0; // 0 "None", 1 "% Signal", 2 "Units"
    qint32 Filter_F = 0;           // 1..64
    TCmode C_mode;
    TRmode R_mode;
    QString Notes;                 // string[255], lines separated by CR LF

    QByteArray Encode() const;                     // exactly Size bytes
    static TMethodRec Decode(const char *bytes);   // reads Size bytes
    bool operator==(const TMethodRec &) const = default;
};

// Which record layout a result file (and so an entry) was read in.
enum TResultLayout {
    rlCurrent, // "V04" signature, TResultRec, 522 bytes
    rlV3       // any other signature, TResultRecV3, 514 bytes
};

// One analysed sample of a result file, current layout (522 bytes).  The comment gives the
// results-grid column the field holds.
struct TResultRec
{
    static constexpr int Size = 522;

    QString R_Type;           // string[20]  col 1  "Type"
    QString R_Name;           // string[20]  col 2  "Name"
    QString R_Id;             // string[20]  col 3  "ID"
    QString R_Method;         // string[20]  col 4  "Method"
    QString R_Time;           // string[5]   col 5  "Time"
    QString R_Flow;           // string[5]   col 6  "Flow"
    QString R_temp;           // string[10]  col 7  "Temp (°C)"
    QString R_volume;         // string[15]  col 8  "Vol / Mass"
    QString R_units;          // string[5]   col 9  "Units"
    double R_concentration = 0; //           col 10 "Concentration"
    double R_p_Height = 0;    //             col 11 "Peak Ht"
    double R_baseLine = 0;    //             col 12 "Baseline"
    double R_signal = 0;      //             col 13 "Signal"
    double R_p_Area = 0;      //             col 14 "Peak Area"
    double R_mass = 0;        //             col 15 "Hg Mass"
    double R_Slope = 0;       //             col 19 "Slope"
    double R_Intercept = 0;   //             col 20 "Intercept"
    double R_Coefficient = 0; //             col 21 "R/Curv"
    double R_Rsquared = 0;    //             col 22 "R Squared" (not in the older layout)
    qint32 R_MMode = 0;       // measure mode: 0 peak height, 1 peak area
    qint32 R_FType = 0;       // fit type: 0 least squares, 1 quadratic
    QString R_blank;          // string[10]  col 16 "Blank"
    QString R_Rep;            // string[10]  col 17 "# Runs"
    QString R_Flag;           // string[5]   col 18 "Flag"
    QString R_DateTime;       // string[20]  col 23 "Date/Time"
    QString R_Notes;          // string[255] sample notes, comma-separated

    QByteArray Encode() const;
    static TResultRec Decode(const char *bytes);
    bool operator==(const TResultRec &) const = default;
};

// The older layout (514 bytes): as TResultRec without R_Rsquared, every later field 8 bytes
// earlier.  Only read by the program; kept as its own record so both layouts round-trip.
struct TResultRecV3
{
    static constexpr int Size = 514;

    QString R_Type, R_Name, R_Id, R_Method, R_Time, R_Flow;
    QString R_Temp, R_volume, R_units;
    double R_concentration = 0, R_p_Height = 0, R_baseLine = 0, R_signal = 0, R_p_Area = 0,
           R_mass = 0, R_Slope = 0, R_Intercept = 0, R_Coefficient = 0;
    qint32 R_MMode = 0, R_FType = 0;
    QString R_blank, R_Rep, R_Flag, R_DateTime, R_Notes;

    QByteArray Encode() const;
    static TResultRecV3 Decode(const char *bytes);
    // The same entry as a current-layout record (R_Rsquared 0), and back.
    TResultRec ToCurrent() const;
    static TResultRecV3 FromCurrent(const TResultRec &rec);
    bool operator==(const TResultRecV3 &) const = default;
};

// One point of a sample's signal trace (8 bytes): minutes since the run start, signal.
struct TPlotData
{
    static constexpr int Size = 8;
    float XValues = 0;
    float YValues = 0;
    bool operator==(const TPlotData &) const = default;
};
using TPlotDataList = QVector<TPlotData>;
// The live trace narrowed to Single, in order.
TPlotDataList PlotDataFromPoints(const QVector<QPointF> &points);

// A calibration point as the calibration report could carry it.  The report takes its rows
// from the calibration grid, so CalPoint stays empty (as NumberOfPoints stays 0).
struct TCalPoint
{
    double Mass = 0;
    double Response = 0;
};

// The active calibration handed to the calibration report; never stored in a file.
struct TCalibrationRec
{
    qint32 NumberOfPoints = 0;
    double C_Slope = 0;
    double C_Intercept = 0;
    double C_Coefficient = 0;
    double C_Rsquared = 0;
    qint32 M_Unit = 0; // 0 "pg (ng m-³)", 1 "ng (µg m-³)"
    qint32 M_Mode = 0; // 0 "Peak Height", 1 "Peak Area"
    qint32 F_Type = 0; // 0 "Least Squares", 1 "Quadratic"
    QVector<TCalPoint> CalPoint;
};

// ------------------------------------------------------------------------------------------
// Record stream

enum TFileMode { fmCreate, fmOpenRead, fmOpenReadWrite };
enum TSeekOrigin { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

// A file of fixed-size records.  The base class answers RecordSize 0 and is never opened for
// records itself.  Record numbers (CurRec) count from 1.  Limits raise Exception with the
// texts "Cannot go beyond beginning of file.", "Cannot read beyond end of file" and
// "Cannot read beyond beginning of the  file." (two blanks); a file that cannot be opened or
// created raises EInOutError ('Cannot open file "<name>". <reason>' or 'Cannot create file
// ...').  Record-level positions are Integer (32-bit); the byte-level calls take 64-bit
// offsets.
class TRecordStream
{
public:
    // Opens fileName: fmCreate creates or empties it, fmOpenRead reads, fmOpenReadWrite reads
    // and writes an existing file.
    TRecordStream(const QString &fileName, TFileMode mode);
    // Works on an open device (not owned); used for in-memory files in tests and fuzzing.
    explicit TRecordStream(QIODevice *device);
    virtual ~TRecordStream();
    TRecordStream(const TRecordStream &) = delete;
    TRecordStream &operator=(const TRecordStream &) = delete;

    virtual qint32 RecordSize() const { return 0; }

    qint32 NumRecs() const;                  // Size() div RecordSize
    qint32 CurRec() const;                   // Position() div RecordSize + 1
    void SetCurRec(qint32 value);            // value <= 0 raises; else to record value
    qint32 SeekRec(qint32 recNo, TSeekOrigin origin); // moves recNo * RecordSize bytes
    qint32 WriteRec(const char *rec);        // RecordSize bytes at the position
    qint32 AppendRec(const char *rec);       // to the end, then RecordSize bytes
    qint32 ReadRec(char *rec);               // RecordSize bytes; a short read is no error
    void First();
    void Last();                             // the end, then back one record
    void NextRec();
    void PreviousRec();

    // Byte level.  Read returns the bytes read (fewer at the end); Write raises EInOutError
    // when not every byte could be written.
    qint64 Size() const;
    qint64 Position() const;
    qint64 Seek(qint64 offset, TSeekOrigin origin);
    qint64 Read(char *data, qint64 count);
    qint64 Write(const char *data, qint64 count);
    // Reads count bytes at offset without moving the position (one system call on a file);
    // returns the bytes read, fewer at the end.
    qint64 ReadAt(qint64 offset, char *data, qint64 count);
    bool Resize(qint64 size);
    // What was written reaches the disk (fdatasync); EInOutError when the device says it did
    // not.  Nothing to do for an in-memory device.
    void Sync();
    QString FileName() const { return FFileName; }

private:
    QIODevice *FDevice = nullptr;
    bool FOwned = false;
    QString FFileName;
};

class TRecordMethodStream : public TRecordStream
{
public:
    using TRecordStream::TRecordStream;
    qint32 RecordSize() const override { return TMethodRec::Size; }
    qint32 ReadRec(TMethodRec &rec); // bytes read; rec is only set on a whole record
    qint32 WriteRec(const TMethodRec &rec);
};

class TRecordResultStream : public TRecordStream
{
public:
    using TRecordStream::TRecordStream;
    qint32 RecordSize() const override { return TResultRec::Size; }
};

class TRecordResultStreamV3 : public TRecordStream
{
public:
    using TRecordStream::TRecordStream;
    qint32 RecordSize() const override { return TResultRecV3::Size; }
};

// ------------------------------------------------------------------------------------------
// Method files

// "1", "10", "100", "1000" for Gain 0..3 (10^Gain as a whole number).
QString GainTextOf(qint32 gain);

// Reads the one record of a method file.  The file is opened for reading and writing, so a
// missing or read-only file raises EInOutError (the caller shows "Method File Access Error");
// a file shorter than 367 bytes raises too.  With dudVantrel, C_mode.Heat above 4 becomes 4
// and R_mode.Heat above 40 becomes 40 (the file is not rewritten).  gainText, when given,
// receives GainTextOf(Gain).  The caller stores the record as CurrentMethod, sets
// CurrentMethodFile and retimes the step tables.
TMethodRec LoadMethod(const QString &fileName, bool dudVantrel, QString *gainText = nullptr);

// Writes rec at offset 0 of fileName (opened for reading and writing if it exists, else
// created; bytes after offset 367 of a longer file are kept), with Method_Name := the file name
// without folder (cut to 50) and Last_Mod := Now().  Returns the record as written.  Raises
// EInOutError when the file cannot be opened, created or written.
TMethodRec SaveMethodFile(const QString &fileName, const TMethodRec &rec);

// The defaults of a new method (method setup dialog): auto range "NO", gain "1000", "Ratio",
// baseline check "None" value 1, filter 1, C 30/15/120 (heat 4 on a DUD Vantrel), R 30/60/200/60
// (heat 40), the three default note lines; Method_Name empty, Last_Mod = now.
TMethodRec DefaultMethod(bool dudVantrel, TDateTime now);

// ------------------------------------------------------------------------------------------
// Result rows

// A result row is the texts of one results-grid row: index = grid column, 24 entries (index 0
// is the row-number column; 1..23 as in the results grid).  TStringGridModel::Row(r) gives one.
constexpr int ResultColumnCount = 24;

// The calibration figures that go into a record beside the row (the active calibration's
// Single values and the measure-mode and fit-type item indexes).
struct TResultCalibration
{
    float Slope = 0;
    float Intercept = 0;
    float Coefficient = 0;
    float Rsquared = 0;
    qint32 MMode = 0;
    qint32 FType = 0;
};

// The sample notes as one comma-separated text: a line containing a blank (or any control
// character), a comma or a double quote is quoted, inner quotes doubled.  Not cut.
QString NotesToCommaText(const QStringList &lines);
// The lines back from such a text (the result details dialog's memo).
QStringList CommaTextToNotes(const QString &text);

// Row -> record: columns 1..9, 16, 17, 18, 23 as texts (cut to the field), columns 10..15 read
// as numbers with the PC's number settings (a cell that is not a number gives 0), R_Notes the
// comma text of notes cut to 255, the calibration figures widened to Real.
TResultRec ResultRowToRecord(const QStringList &row, const QStringList &notes,
                             const TResultCalibration &cal);
// Record -> row: texts as stored, numbers fixed with 5 decimals (at most 11 significant digits,
// PC's decimal separator), column 22 empty for the older layout; index 0 holds rowNumber.
QStringList ResultRecordToRow(const TResultRec &rec, TResultLayout layout, int rowNumber);
// Puts result rows into rows 1.. of the results grid (columns 1..23; column 0 keeps its
// numbers), growing the grid so that every row and the next row to fill (currentResultRow) fit.
void FillResultGrid(TStringGridModel &grid, const QList<QStringList> &rows, int currentResultRow);
// That number text: FloatToStrF(value, ffFixed, 11, 5) with the given decimal separator.
QString FixedFiveDecimals(double value, QChar separator);

// ------------------------------------------------------------------------------------------
// Result files

// Appends one entry (record, Integer point count, points) to fileName, creating it with the
// header "V04", 522 when it is new or holds fewer than 522 bytes.  Returns the entry's number
// (1 = first entry).  Raises EInOutError when the file cannot be written (the file keeps its
// previous length), and refuses (EInOutError) a file of the older layout or any other file whose
// signature is not "V04" and that holds a whole record: a current-layout entry after older
// entries would be misread.  Bytes no reader can use (a damaged tail after the last whole entry,
// or a short file that is no result file) are first copied to "<fileName>.damaged" (or
// ".damaged-2", ...) and cut off, so the new entry follows the last whole one.  The entry is on
// the disk when it returns (fdatasync); durable false leaves that to the caller (a file built in
// one go syncs once at its end).
int AppendResultRecord(const QString &fileName, const TResultRec &rec, const TPlotDataList &points,
                       bool durable = true);

// Empty when an entry may be appended to fileName (missing, new, or current layout), else the
// text AppendResultRecord would refuse with.  Lets the caller refuse before a run starts.
QString ResultFileAppendProblem(const QString &fileName);

// True when the file is (legacy) text: no byte below 32 other than 9, 10, 13 and 26.  An empty
// file is text; a file that cannot be read counts as binary.
bool IsTextFile(const QString &fileName);

struct TResultFileRows
{
    bool Exists = false;
    TResultLayout Layout = rlCurrent;
    QList<QStringList> Rows; // one result row per whole entry, in file order, numbered 1..
    bool Damaged = false;    // bytes after the last whole entry could not be read
    qint64 WholeSize = 0;    // bytes up to the end of the last whole entry (or header)
    QString Error;           // the file exists but could not be opened (already shown)
};

// Reads every whole entry of a binary result file as a result row (the caller sets
// CurrentResultRow to Rows.size() + 1).  A missing file shows "File does not Exist".  Trace
// points are skipped, not held.  A damaged file (last entry cut short, a negative point count
// or one larger than the rest of the file) is read up to the last whole entry without reading
// past the end, and the operator is told how many entries were recovered (warning).  A file
// that exists but cannot be opened shows the platform's file error in the error box (Error set,
// no rows).  The file is never changed.
TResultFileRows OpenResultFile(const QString &fileName);

struct TResultEntry
{
    bool Found = false;      // entry n exists and is whole
    TResultLayout Layout = rlCurrent;
    TResultRec Rec;          // older-layout entries come with R_Rsquared 0
    TPlotDataList Points;
    bool Damaged = false;    // the file ends in a damaged entry at or before n
    QString Error;           // the file exists but could not be opened (already shown)
};

// Entry n (counted from 1) with its trace and the layout it was read in.  A missing file shows
// "File does not Exist"; a file with fewer than n whole entries gives Found false (no prompt).
// A file that exists but cannot be opened shows the file error in the error box (Error set).
TResultEntry ReadResultEntry(const QString &fileName, int n);

// The same readers on an open device (in-memory files, fuzzing).  No prompts.
TResultFileRows ReadResultRows(QIODevice *device);
TResultEntry ReadResultEntryFrom(QIODevice *device, int n);

// ------------------------------------------------------------------------------------------
// Legacy result and plot files (text; read once, then converted)

struct TLegacyImport
{
    bool Read = false;           // the whole text file was read
    QString ReadError;           // why the import stopped early (never shown to the operator: the import is silent)
    int CurrentResultRow = 1;    // the file's counter, bounded by the rows read + 1 (at least 1)
    QList<QStringList> Rows;     // result rows 1.. (index = grid column, 0 = row number)
    bool MovedToBackup = false;  // the text now lives under ".~res"
    QString BackupFileName;
    bool Converted = false;      // a binary result file was written under the ".res" name
    int EntriesWritten = 0;
};

// Cuts one text line into cells: each cell ends at a tab; text after the last tab is ignored;
// at most maxCells cells; returns a list of maxCells + 1 texts with index 0 empty (grid columns).
QStringList SplitTabbedRow(const QString &line, int maxCells);

// The text form without touching any file: counter and rows, columns 17/18 moved into 23 where
// column 23 is empty.
TLegacyImport ParseLegacyResults(const QByteArray &text);

// Imports a legacy text result file: parses it, moves it to the same name with ".~res" (a
// failed move is not reported), and when the ".res" name is then free and row 1 has a type,
// writes the binary file (ConvertLegacyResults) with points from LoadLegacyPlot.  sampleNotes is
// the workstation's sample notes list at this moment.  Raises EInOutError only when writing the
// binary file fails (the text stays under ".~res").
TLegacyImport LoadResult(const QString &resFileName, const QString &dataFolder,
                         const QStringList &sampleNotes);

// Writes rows 1.. (while column 1 is not empty) as a binary result file: R_Notes from
// sampleNotes plus the plot's note lines, calibration figures 0, points from LoadLegacyPlot.
// Returns the number of entries written.  Raises EInOutError on a write failure.
int ConvertLegacyResults(const QString &resFileName, const QList<QStringList> &rows,
                         const QString &dataFolder, const QStringList &sampleNotes);

struct TLegacyPlot
{
    QString PlotFileName;  // data folder + "/Plots/" + ddmmmyy + ".rec"
    bool Matched = false;  // a line equal to the row's Date/Time text was found
    QStringList NoteLines;
    TPlotDataList Points;
    bool Failed = false;   // missing file or a bad line: " File Plot does not exist" was shown
};

// The trace of a legacy row (column 23 names the sample), its note lines appended to
// rec.R_Notes (cut to 255).  On a failure shows "<ddmmmyy> File Plot does not exist"
// (information, OK) and keeps the points read so far.
TLegacyPlot LoadLegacyPlot(const QStringList &row, const QString &dataFolder, TResultRec &rec);
// The same on the plot file's text, without prompts (Failed set instead).
TLegacyPlot ParseLegacyPlot(const QByteArray &text, const QString &dateTimeText);

// ------------------------------------------------------------------------------------------
// Calibration files (text, CR LF)

struct TCalibrationFile
{
    bool Complete = false;        // every line was read
    int NextCalRow = 1;           // counter K, bounded by the point lines read + 1
    QList<QStringList> Points;    // K - 1 rows, 10 texts each (index = grid column 0..9)
    bool UnitRead = false;        // the unit line was read
    QString Unit;                 // "pg" or "ng" (empty unit -> "pg")
    int UnitIndex = 0;            // 0 "pg (ng m-³)" for "pg", 1 "ng (µg m-³)" otherwise
    int MeasureModeIndex = -1;    // 0 "Peak Height", 1 "Peak Area", -1 none given or unknown
    QString MeasureModeText;      // the text of that mode
    QString MeasureFlag;          // "PH" / "PA" (empty when no mode given)
};

TCalibrationFile ParseCalibrationText(const QByteArray &text);

// Reads a ".cal" file into rows 1..K-1, columns 1..9 of the calibration grid (grown to K + 1 rows
// when K is not below its row count; other cells untouched) and returns what was read.  The
// caller sets NextCalRow, the unit and measure mode, and recalibrates when NextCalRow > 2.
// Never raises: any error ends the load silently with what was read so far.
TCalibrationFile LoadCalibration(const QString &fileName, TStringGridModel &grid);

// The file text: K, rows 1..K-1 (columns 1..9 each followed by a tab), "unit,mode", CR LF.
QByteArray CalibrationFileText(const TStringGridModel &grid, int nextCalRow, const QString &unit,
                               const QString &measureModeText);
// Creates or replaces fileName with that text (written whole, then put in place; the old file
// stays intact when writing fails).  Raises EInOutError.
void SaveCalibration(const QString &fileName, const TStringGridModel &grid, int nextCalRow,
                     const QString &unit, const QString &measureModeText);
