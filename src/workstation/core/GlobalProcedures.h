#pragma once
// The method run's step tables and the small conversions around them, GUI-free.
//
// A method is a few durations (TCmode for the direct part, TRmode for the remote-trap part that
// precedes it in a two-trap analysis).  The default tables name every step of a run with its
// instrument command and description at the default times; loading a method retimes them from
// its durations.  Tables are indexed from 0; an entry with time 0 ends the table.

#include "workstation/data/MyRecords.h"
#include "workstation/instrument/OVII.h"

#include <QString>
#include <QStringList>
#include <array>

// One step: seconds after the run start (0 marks the end of the table), the instrument command
// (at most 4 characters) and its description (at most 30).
struct TMethodStep
{
    qint32 Time = 0;
    QString Command;
    QString Description;
    bool operator==(const TMethodStep &) const = default;
};

constexpr int MethodStepCount = 16;
using TStepTable = std::array<TMethodStep, MethodStepCount>;

// The descriptions the sequencer acts on.
namespace StepText {
inline const QString BaselineStart = QStringLiteral("Baseline Measure Start");
inline const QString BaselineStop = QStringLiteral("Baseline Measure Stop");
inline const QString PeakStart = QStringLiteral("Peak Measure Start");
inline const QString PeakStop = QStringLiteral("Peak Measure Stop");
} // namespace StepText

// The default tables of an instrument type (the default method's times).
TStepTable BuildDirectSteps(TOrvaneType type);
TStepTable BuildRemoteSteps(TOrvaneType type);

// Retimes entries first..15 of table from the direct part's durations, by command (the command
// names differ between the two types), each time offset seconds later.  A DUD Vantrel heats at
// most 4 s.
void RetimeDirectPart(TStepTable &table, int first, int offset, const TCmode &c, bool vantrel);
// Retimes the remote table: its remote part from r, then the direct part that follows the
// remote part's end (the first "?A" on an OV2, the first "!G5H" on a DUD Vantrel) from c, then
// sorts the times.  A DUD Vantrel heats the remote trap at most 40 s.
void RetimeRemoteSteps(TStepTable &table, const TRmode &r, const TCmode &c, bool vantrel);
// Insertion sort of the Time column alone over entries 1..15, up to the first entry without a
// command: the steps keep their order and get non-decreasing times.
void SortStepTimes(TStepTable &table);
// The first index RetimeDirectPart starts at on the direct table (its first "?A", the baseline
// start of an OV2 table, keeps its time).
int DirectRetimeFirst(bool vantrel);
// The time of the last step (0 for an empty table).
int LastStepTime(const TStepTable &table);

// A count-down display: whole minutes, ":" and two-digit seconds ("1:05", "10:05"); negative
// values show "0:00".
QString CountDownText(int seconds);
// (a - b) in seconds, as the wall clock says.
float ElapsedSeconds(TDateTime a, TDateTime b);

// The gain-mode byte parts of a method (gain 0..3, mode 0..2; out of range counts as the nearest
// bound).
struct TGainMode
{
    int GainPart = 0; // $00, $40, $80, $C0
    int ModePart = 0; // $20, $00, $30
    int gainAR = 1;   // 1, 10, 100, 1000
};
TGainMode GainModeOf(int gain, int mode);
// "!B" + the byte as two upper-case hex digits.
QString GainModeCommand(int byte);

// Limits a method's fields to the ranges the method setup dialog allows (a file from elsewhere
// may hold anything: a filter factor above 64 would run past the filter window, a gain or mode
// out of range past the gain and mode tables, a duration of 0 or less would end a step table
// early).  Returns one line per field changed ("Filter Factor 100 -> 64"); empty when the method
// was within its ranges.
QStringList ClampMethod(TMethodRec &method, bool vantrel);
// The operator's notice for the lines ClampMethod returned.
QString MethodClampedText(const QString &methodName, const QStringList &changes);

// Run kinds (the sequencer's MethodFileName) of the sample types, and which run the remote
// table.
QString RunKindOfSampleType(const QString &sampleType);
bool IsRemoteRunKind(const QString &runKind);
