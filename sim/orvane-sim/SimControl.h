#pragma once
// The simulator's control channel: one command per line, one reply line per command.
//
//   silent on|off          stop or resume all output (replies and stream)
//   drop-bits HEX          leave these bits out of the G/H echoes (00 = none)
//   malformed RATE         share 0..1 of the packets sent malformed
//   gas-absent N           0 both gases present, 1 gas 1 absent, 2 gas 2 absent, 3 both absent
//   version coax|spinoff|N the "?V" byte
//   type ov2|vantrel|N     the "?O" byte
//   rate N                 status packets per second (0 stops the stream)
//   status                 the instrument's and the detector's settings and state
//   quit                   end the simulator
// Anything else goes to the detector model (TDetectorModel::Control): "baseline X", "noise X",
// and the mercury detector's "collect PG [remote]", "sample CONC VOLUME [remote]",
// "clear-traps", "sensitivity X", "peak-width X", "saturation X" (MercuryDetector.h).

#include "DetectorModel.h"
#include "InstrumentModel.h"

#include <QString>

class TSimController
{
public:
    TSimController(TSimInstrument &instrument, TDetectorModel &detector, double rate)
        : FInstrument(instrument), FDetector(detector), FRate(rate)
    {
    }

    // Runs one control line; returns the reply ("ok ...", "error ...", or the status text).
    QString Execute(const QString &line);

    double Rate() const { return FRate; }
    bool QuitRequested() const { return FQuit; }

    // Option words shared with the command line: false when text is not one of them.
    static bool ParseType(const QString &text, int &byte);
    static bool ParseVersion(const QString &text, int &byte);

private:
    TSimInstrument &FInstrument;
    TDetectorModel &FDetector;
    double FRate;
    bool FQuit = false;
};
