#pragma once
// modbus-sim's control channel: one command per line, one reply line per command, starting with
// "ok" or "error".  POINT is a point's name (see "describe") or TABLE:ADDRESS[:TYPE], tables co,
// di, hr, ir and types u16, s16, u32, f32 (32-bit values: high word in the lower register).
//
//   devices                         ok 10:mfc 11:mfc 12:mfc-sample 20:cal3300
//   describe STATION                ok name=where/type/access=value; ...  (every named point)
//   get STATION POINT               ok VALUE
//   set STATION POINT VALUE         store a value as the device would (inputs too); the dynamics
//                                   go on from it
//   hold STATION POINT [VALUE]      pin a value: the dynamics leave it alone until "release"
//   release STATION POINT
//   fault STATION KIND [ARG] [@P]   none | silent | bad-crc | wrong-address [N] | exception CODE |
//                                   late MS | echo; @P: share 0..1 of the requests it hits
//   refuse STATION POINT CODE       requests touching the item get exception CODE (0 = accept)
//   requests STATION                ok N: requests the station received (broadcasts included)
//   last STATION                    ok the journal text of its last request
//   freeze on|off                   stop or resume the dynamics
//   advance SECONDS                 run the dynamics this much device time at once (at most 3600)
//   time-scale X                    device seconds per wall-clock second
//   time                            ok device seconds so far
//   help                            ok the command words
//   quit                            ok, then the simulator ends

#include <QString>

class TModbusSimLine;

class TModbusSimControl
{
public:
    explicit TModbusSimControl(TModbusSimLine &line) : FLine(line) {}
    QString Execute(const QString &line);
    bool QuitRequested() const { return FQuit; }

private:
    TModbusSimLine &FLine;
    bool FQuit = false;
};
