// The device kinds and profiles of modbus-sim.  Each kind is a table of points (table, address,
// name, type, writable by the line, starting value, note) and a list of behaviours.  Registers
// are the 0-based addresses sent in requests; 32-bit values take two registers, the high word
// in the register with the lower address.

#include "ModbusSimKinds.h"

#include "ModbusSimBehaviours.h"

#include <algorithm>
#include <cmath>

namespace {

// --- CAL 3300 temperature controller: security handshake, heater, auto-tune ----------------------

// Parameter writes (set point, band, tune start, cycle time) are taken only between a completed
// opening of the handshake (5 to 768, then 0 to 5376) and the start of its closing (6 to 768,
// then 0 to 5632); a write out of turn is refused with exception 3, so the client sees no
// acknowledgement.  PL.1 and a tune abort (0 to 393) need no handshake.
class TCal3300 : public TSimBehaviour
{
public:
    // Temperatures are in degC and times in seconds. The range is the rise above ambient at full
    // power, so ambient 22 and range 80 settle at 102 with the output fully on.
    TCal3300(double ambient, double range, double tau, double tuneSeconds)
        : FAmbient(ambient), FRange(range), FTau(tau), FTuneSeconds(tuneSeconds)
    {
    }

    // The point holds tenths of a degree, while FPv works in whole degrees with the fraction kept.
    void Start(TSimDevice &d) override { FPv = d.Value(QStringLiteral("temperature")) / 10.0; }

    // Only judges the write; the handshake state itself moves on in Written. Tables other than the
    // holding registers pass unchecked here.
    TItemWriteStatus CanWrite(TSimDevice &d, TSimTable t, Word a, Word v) override
    {
        if (t != stHolding)
            return iwsAllowWrite;
        switch (a) {
        // Both requests are taken in every state. A 5 sent while the handshake is already open
        // drops it back to OpenRequested, and parameter writes are refused until 5376 is written
        // again.
        case 768: return v == 5 || v == 6 ? iwsAllowWrite : iwsIllegalValue;
        // A confirmation counts only straight after its own request: 0 to 5376 is refused while
        // locked, and also after a 6.
        case 5376: return v == 0 && FState == OpenRequested ? iwsAllowWrite : iwsIllegalValue;
        case 5632: return v == 0 && FState == CloseRequested ? iwsAllowWrite : iwsIllegalValue;
        case 127:
            // Written value and limits are all raw tenths, so they compare directly and the limits
            // themselves are allowed: with 30..60 degC, 300 and 600 pass while 299 and 601 do not.
            if (v < d.Value(QStringLiteral("lower-limit")) || v > d.Value(QStringLiteral("upper-limit")))
                return iwsIllegalValue;
            return FState == Open ? iwsAllowWrite : iwsIllegalValue;
        case 393:
            // Zero is let through before the state is looked at, so a running tune can be aborted
            // with the handshake closed. Any other value needs the open state.
            if (v == 0)
                return iwsAllowWrite;
            return FState == Open ? iwsAllowWrite : iwsIllegalValue;
        case 133:
        case 395:
        case 396:
        case 397: return FState == Open ? iwsAllowWrite : iwsIllegalValue;
        default: return iwsAllowWrite;
        }
    }

    // Relies on the screening in CanWrite: any value but 5 at 768 is taken as the close request,
    // and the confirmations are not checked against the state again.
    void Written(TSimDevice &d, TSimTable t, Word a, Word v) override
    {
        if (t != stHolding)
            return;
        // A 6 leaves the open state at once, so parameter writes stop before the closing is
        // confirmed at 5632. Starting a tune loads the countdown that Tick runs down; a 0 clears
        // it, and the control terms stay as they were.
        if (a == 768)
            FState = v == 5 ? OpenRequested : CloseRequested;
        else if (a == 5376)
            FState = Open;
        else if (a == 5632)
            FState = Locked;
        else if (a == 393)
            FTuneLeft = v != 0 ? FTuneSeconds : 0.0;
    }

    // One step of the simulation: take over an outside change of the temperature, work out the
    // heater power, move the temperature, publish the readings, then run down the tune timer. The
    // s argument is the elapsed time in seconds.
    void Tick(TSimDevice &d, double s) override
    {
        // FShown is what the last tick left in the point. If the point now differs, something else
        // wrote it, and the model continues from that value instead of overwriting it.
        const double stored = d.Value(QStringLiteral("temperature")) / 10.0;
        if (std::abs(stored - FShown) > 1e-9) // set from the control channel
            FPv = stored;
        const double sp = d.Value(QStringLiteral("setpoint")) / 10.0;
        // The floor of 0.1 degC keeps the division by the band below from dividing by zero.
        const double band = std::max(d.Value(QStringLiteral("band")) / 10.0, 0.1);
        const double limit = std::clamp(d.Value(QStringLiteral("pl1")), 0.0, 100.0) / 100.0;
        // Proportional control around the power that holds the set point.
        const double hold = (sp - FAmbient) / FRange;
        // At the set point the second term vanishes and the holding power alone remains, so there
        // is no lasting offset. Example: set point 40, ambient 22, range 80 and band 5 give hold
        // 0.225; at 38 degC the power is 0.225 + 2 / 5 = 0.625. A PL.1 below 22.5 % would keep
        // this controller from reaching 40.
        const double power = std::clamp(hold + (sp - FPv) / band, 0.0, limit);
        // Share of the remaining distance covered in s seconds. The exponential makes the result
        // independent of how the time is cut into ticks; with s equal to tau it is about 0.63.
        const double k = 1.0 - std::exp(-s / FTau);
        FPv += (FAmbient + FRange * power - FPv) * k;
        // Noise goes into the published reading only. FPv stays free of it, so the noise neither
        // builds up nor disturbs the control.
        d.SetValue(QStringLiteral("temperature"), std::round((FPv + d.Gauss(0.03)) * 10.0));
        // Read back from the point rather than computed, so that rounding is not mistaken for an
        // outside change on the next tick.
        FShown = d.Value(QStringLiteral("temperature")) / 10.0;
        // The on-time is the power's share of the SP1 cycle time: power 0.5 of a cycle of 20 gives
        // 10. It uses register 120, not the writable cycle time at 397.
        d.SetValue(QStringLiteral("sp1-on-time"), std::round(power * d.Value(QStringLiteral("sp1-cycle-time"))));
        // The countdown does not touch the heater control; only its end changes anything. The new
        // terms are raw values: band 8.5 degC, integral 3.4 min, derivative 12 s, cycle time 2.0
        // s. The band takes effect in the control from the next tick.
        if (FTuneLeft > 0) {
            FTuneLeft -= s;
            if (FTuneLeft <= 0) { // tuned: new terms, tuning flag back to 0
                FTuneLeft = 0;
                d.SetValue(QStringLiteral("tune"), 0);
                d.SetValue(QStringLiteral("band"), 85);
                d.SetValue(QStringLiteral("integral"), 34);
                d.SetValue(QStringLiteral("derivative"), 12);
                d.SetValue(QStringLiteral("cycle-time"), 20);
            }
        }
    }

private:
    // The states are passed in this order and return to Locked; parameter writes are accepted in
    // Open alone.
    enum TState { Locked, OpenRequested, Open, CloseRequested };
    double FAmbient, FRange, FTau, FTuneSeconds;
    TState FState = Locked;
    // Process value in degC, unrounded and without noise.
    double FPv = 0.0;
    // Starts far from any real temperature, so the first tick always loads FPv from the point,
    // including a value set after Start.
    double FShown = -1e9;
    // Seconds until the tune ends; 0 means that none is running.
    double FTuneLeft = 0.0;
};

// Set point and limits are given in degC and stored as tenths; note that the upper limit comes
// before the lower one. The temperature starts at the set point, so the controller begins already
// settled.
TDeviceKind Cal3300Kind(const QString &name, const QString &title, double setpoint, double upper, double lower,
                        double range, double tau)
{
    TDeviceKind k;
    k.Name = name;
    k.Title = title;
    k.Add(stHolding, 28, "temperature", ptU16, false, setpoint * 10, "process value, 0.1 degC");
    k.Add(stHolding, 98, "sp1-on-time", ptU16, false, 0, "SP1 output on-time");
    k.Add(stHolding, 120, "sp1-cycle-time", ptU16, false, 20, "SP1 proportional cycle time");
    // Has no fixed range, because its limits are the two points at 148 and 150, which CanWrite
    // looks up by name on each write.
    k.Add(stHolding, 127, "setpoint", ptU16, true, setpoint * 10, "set point 1, 0.1 degC, inside the handshake");
    k.Add(stHolding, 133, "band", ptU16, true, 50, "proportional band, 0.1 degC, inside the handshake").Min = 1;
    k.Add(stHolding, 148, "upper-limit", ptU16, false, upper * 10, "set point upper limit, 0.1 degC");
    k.Add(stHolding, 150, "lower-limit", ptU16, false, lower * 10, "set point lower limit, 0.1 degC");
    k.Add(stHolding, 393, "tune", ptU16, true, 0, "auto-tune: 3 starts (inside the handshake), 0 aborts; 0 when done");
    k.Add(stHolding, 395, "integral", ptU16, true, 50, "integral time, 0.1 min");
    k.Add(stHolding, 396, "derivative", ptU16, true, 10, "derivative time, s");
    k.Add(stHolding, 397, "cycle-time", ptU16, true, 10, "cycle time, 0.1 s");
    TPointSpec &pl1 = k.Add(stHolding, 400, "pl1", ptU16, true, 100, "PL.1 output power limit, %");
    pl1.Min = 0;
    pl1.Max = 100;
    k.Add(stHolding, 768, "handshake", ptU16, true, 0, "5 opens, 6 closes (keypad lock/unlock)");
    k.Add(stHolding, 5376, "open-confirm", ptU16, true, 0, "0 completes an opening");
    k.Add(stHolding, 5632, "close-confirm", ptU16, true, 0, "0 completes a closing");
    // The factory builds a new TCal3300 on each call, so devices of this kind do not share
    // handshake or temperature. Ambient is fixed at 22 degC and a tune lasts 30 s.
    k.Behaviour([range, tau] { return std::make_unique<TCal3300>(22.0, range, tau, 30.0); });
    return k;
}

// --- EL-FLOW mass-flow controllers ------------------------------------------------------------

TDeviceKind MfcKind(const QString &name, const QString &title, double capacity)
{
    // The capacity only scales the meaning of the flow: flow and set point are counts of full
    // scale, so 16000 is 10 l/min on a controller of 20 l/min.
    TDeviceKind k;
    k.Name = name;
    k.Title = title;
    k.Add(stHolding, 32, "flow", ptU16, false, 0, "measured flow, 0..32000 = 0..100 % of capacity");
    TPointSpec &sp = k.Add(stHolding, 33, "setpoint", ptU16, true, 0, "flow set point, 0..32000");
    sp.Min = 0;
    sp.Max = 32000;
    TPointSpec &slope = k.Add(stHolding, 34, "slope", ptU16, true, 0, "set-point slope, 0.1 s per full range");
    slope.Min = 0;
    // In steps of 0.1 s the highest slope is 3000 s for the full range.
    slope.Max = 30000;
    k.Add(stHolding, 47, "unit", ptU16, true, 0, "capacity unit index 0..9 (0 = ln/min)").Max = 9;
    k.Add(stHolding, 33128, "capacity", ptF32, false, capacity, "capacity (full scale), IEEE single, high word first");
    // The flow follows the set point with a time constant of 0.6, limited by the slope register.
    // The upper bound of 32767 is above the 32000 of full scale, so a reading can show up to about
    // 102.4 %. The noise of 6 counts is roughly 0.02 % of full scale.
    TFollow::TSpec f;
    f.Measured = QStringLiteral("flow");
    f.Target = PointValue(QStringLiteral("setpoint"));
    f.Tau = 0.6;
    f.Noise = 6.0;
    f.Min = 0;
    f.Max = 32767;
    f.SlopePoint = QStringLiteral("slope");
    f.FullRange = 32000;
    // The spec is copied into the lambda, since the factory outlives this function and its local
    // variable.
    k.Behaviour([f] { return std::make_unique<TFollow>(f); });
    return k;
}

// The sample MFC also totalises: register 3329 counts the ml that passed (written 0 to reset).
TDeviceKind SampleMfcKind()
{
    // Takes all registers and the flow behaviour of the plain controller and adds the totaliser,
    // with a full scale of 1 l/min.
    TDeviceKind k = MfcKind(QStringLiteral("mfc-sample"), QStringLiteral("sample mass-flow controller with volume counter (ml)"), 1.0);
    k.Add(stHolding, 3329, "counter", ptU16, true, 0, "ml of gas since the last reset (written 0), wraps at 65536");
    k.Add(stHolding, 3330, "counter-unit", ptU16, true, 0, "counter unit (the workstation writes 9); stored only");
    k.Add(stHolding, 3336, "counter-mode", ptU16, true, 0, "counter mode (the workstation writes 1); stored only");
    TCounter::TSpec c;
    c.Point = QStringLiteral("counter");
    // Worked through: flow 16000 at capacity 1.0 is 0.5 l/min, or 500 ml in 60 s, about 8.33 ml/s.
    // At full scale the 65536 ml to a wrap take about 65 minutes. Both points are read on each
    // call, so a changed capacity changes the rate.
    c.Rate = [](const TSimDevice &d) { // l/min of capacity -> ml/s
        return d.Value(QStringLiteral("flow")) / 32000.0 * d.Value(QStringLiteral("capacity")) * 1000.0 / 60.0;
    };
    k.Behaviour([c] { return std::make_unique<TCounter>(c); });
    return k;
}

// --- 70.318 preconcentration unit ---------------------------------------------------------------

// The unit's state machine: start-up, ovens heating, ready; the automatic cycle runs
// vaporisation, flush, desorption and cooling for the phase times of 1016..1019 and finishes;
// manual mode hands the state and the outputs to the line.
class TTarvek : public TSimBehaviour
{
public:
    // The flag selects the scale of the protection reading and whether gas pressures are compared
    // with thresholds.
    explicit TTarvek(bool mk2) : FMk2(mk2) {}

    // The oven model takes its start from the element point, 250 degC in this kind, so the ovens
    // count as hot from the beginning. Recompute makes the status agree with the state before the
    // first tick.
    void Start(TSimDevice &d) override
    {
        FOven = d.Value(QStringLiteral("element-temperature"));
        Recompute(d);
    }

    TItemWriteStatus CanWrite(TSimDevice &d, TSimTable t, Word a, Word v) override
    {
        if (t == stHolding && a == 1005) // a state is chosen only in manual mode, and only 3..7
            return Manual(d) && v >= 3 && v <= 7 ? iwsAllowWrite : iwsIllegalValue;
        return iwsAllowWrite;
    }

    void Written(TSimDevice &d, TSimTable t, Word a, Word v) override
    {
        if (t != stHolding)
            return;
        if (a == 1001) {
            // Entering manual mode goes to state 10 and abandons a running phase. Leaving it
            // resumes at ready (2) or heating (1) depending on the oven, not at the phase that was
            // interrupted.
            SetState(d, v ? 10 : (OvensHot() ? 2 : 1));
        } else if (a == 1006 && v == 0 && State(d) >= 3 && State(d) <= 7) {
            // Only the phases 3..7 are cut short here. Writing 1 needs no action in this method,
            // as Tick starts the cycle when it finds the flag set in state 2.
            SetState(d, 2); // stop or reset the cycle
        }
        // Run after every holding-register write, so status and readings follow at once instead of
        // at the next tick.
        Recompute(d);
    }

    // Moves the oven, then makes at most one state change per tick, then refreshes the status.
    // Going from heating to vaporisation therefore takes two ticks, with ready in between.
    void Tick(TSimDevice &d, double s) override
    {
        // The oven nears 250 degC with a time constant of 20 s. Started at 20 degC it would pass
        // the 240 of OvensHot after 20 x ln(230 / 10), about 63 s.
        FOven += (250.0 - FOven) * (1.0 - std::exp(-s / 20.0));
        // The noise stays in the reading. OvensHot and Protection use the smooth FOven, so the
        // state and the status bits do not flicker around their limits.
        d.SetValue(QStringLiteral("element-temperature"), std::round(FOven + d.Gauss(0.3)));
        FTime += s;
        const int state = State(d);
        // Manual mode suspends all automatic changes, the move to state 8 on over-temperature
        // included; status bit 4 still reports that condition.
        if (!Manual(d)) {
            // The settled oven gives a protection value of 230 degC, so the starting limit of 450
            // is not exceeded; a limit written below 230 brings state 8.
            const bool over = Protection() > d.Value(QStringLiteral("protection-limit"));
            if (over && state != 8) {
                SetState(d, 8);
            } else if (!over && state == 8) {
                // Back to heating rather than to the interrupted phase. The automatic flag is left
                // alone by the trip, so if it is still 1 the cycle begins again from vaporisation
                // once the ovens are hot.
                SetState(d, 1);
            } else if (state == 0 && FTime >= 2.0) {
                SetState(d, 1);
            } else if (state == 1 && OvensHot()) {
                SetState(d, 2);
            } else if (state == 2 && d.Value(QStringLiteral("auto")) == 1) {
                SetState(d, 3);
            } else if (state >= 3 && state <= 6) {
                // The order must match states 3..6, since state - 3 is the index: state 5 takes
                // desorption-time, 15 s at the start. The time is read on each tick, so a change
                // applies to the phase in progress.
                static const char *phase[] = {"vaporisation-time", "flush-time", "desorption-time", "cool-time"};
                if (FTime >= d.Value(QLatin1String(phase[state - 3])))
                    SetState(d, state + 1);
            } else if (state == 7 && FTime >= 2.0) {
                // The finished state is held for 2 s. The flag has to be cleared before the return
                // to ready, or the next tick would start another cycle.
                d.SetValue(QStringLiteral("auto"), 0);
                SetState(d, 2);
            }
        }
        // Comes after the state change, so the outputs and status bits already belong to the new
        // state when the tick ends.
        Recompute(d);
    }

private:
    // The register itself is the state; there is no second copy in the class, so a state written
    // by the line is what the next call sees.
    static int State(const TSimDevice &d) { return int(d.Value(QStringLiteral("state"))); }
    static bool Manual(const TSimDevice &d) { return d.Value(QStringLiteral("manual")) != 0; }
    bool OvensHot() const { return FOven >= 240.0; }
    // The protection sensor is modelled as reading 20 degC below the oven element.
    double Protection() const { return FOven - 20.0; }
    // Restarts the phase clock together with the state. Setting the point directly from Tick would
    // let the new phase inherit the time of the old one.
    void SetState(TSimDevice &d, int state)
    {
        d.SetValue(QStringLiteral("state"), state);
        FTime = 0.0;
    }

    // Status bits, the protection reading and the gas presence from the state and the outputs.
    void Recompute(TSimDevice &d)
    {
        const int state = State(d);
        const bool manual = Manual(d);
        int valve = int(d.Value(QStringLiteral("switch-valve")));
        bool argon = d.Value(QStringLiteral("argon-valve")) != 0;
        bool fan = d.Value(QStringLiteral("fan")) != 0;
        bool coil = d.Value(QStringLiteral("desorption-coil")) != 0;
        // Outside manual mode only these local copies are overridden. The output registers keep
        // what the line wrote, and those values count again once manual mode is on.
        if (!manual) { // the cycle drives the outputs
            // Position A (1) belongs to vaporisation alone; in every other state of automatic
            // operation the valve is at B (2).
            valve = state == 3 ? 1 : 2;
            argon = state == 4 || state == 5;
            coil = state == 5;
            fan = state == 6;
        }
        const double prot = Protection();
        // The MK2 reports degC. The other unit reports a raw byte where 255 stands for 400 degC:
        // 230 degC becomes 146.6, sent as 147, and anything from 400 degC up stays at 255.
        d.SetValue(QStringLiteral("protection-temperature"),
                   FMk2 ? std::round(std::max(prot, 0.0)) : std::round(std::clamp(prot * 255.0 / 400.0, 0.0, 255.0)));
        const int ttlIn = int(d.Value(QStringLiteral("ttl-in")));
        bool gas1 = true, gas2 = true;
        // The pressure and threshold points are added for the MK2 only. The other unit has nothing
        // to compare, so both gases count as present.
        if (FMk2) {
            gas1 = d.Value(QStringLiteral("gas1-pressure")) >= d.Value(QStringLiteral("gas1-threshold"));
            gas2 = d.Value(QStringLiteral("gas2-pressure")) >= d.Value(QStringLiteral("gas2-threshold"));
        }
        int bits = 0;
        // Bit 0 marks a running phase. It is off in the finished state 7, and in manual mode even
        // when the line has chosen a state from 3 to 6.
        bits |= (state >= 3 && state <= 6 && !manual) ? 1 << 0 : 0;
        bits |= gas2 ? 1 << 1 : 0;
        bits |= gas1 ? 1 << 2 : 0;
        bits |= OvensHot() ? 1 << 3 : 0;
        // Compares degC with degC; the raw reading published above is not used, so the limit means
        // the same on both units.
        bits |= prot > d.Value(QStringLiteral("protection-limit")) ? 1 << 4 : 0;
        bits |= valve == 1 ? 1 << 5 : 0;
        bits |= valve == 2 ? 1 << 6 : 0;
        bits |= fan ? 1 << 8 : 0;
        bits |= coil ? 1 << 9 : 0;
        // Input bits 0..2 move to status bits 10..12: an input value of 5 sets bits 10 and 12.
        // Higher input bits are masked off so that they cannot reach the argon bit.
        bits |= (ttlIn & 0x7) << 10; // return, act, start from the analyser
        bits |= argon ? 1 << 13 : 0;
        d.SetValue(QStringLiteral("status"), bits);
    }

    bool FMk2;
    // Oven temperature in degC, without the noise and rounding of the published reading.
    double FOven = 0.0;
    double FTime = 0.0; // in the current state
};

// Both units share one register map and one state machine; the MK2 adds the gas registers
// 1058..1061.
TDeviceKind TarvekKind(bool mk2)
{
    TDeviceKind k;
    k.Name = mk2 ? QStringLiteral("tarvek2") : QStringLiteral("tarvek");
    k.Title = mk2 ? QStringLiteral("70.318 MK2 preconcentration unit") : QStringLiteral("70.318 preconcentration unit");
    // Shorthand for a writable holding register with a range. It holds k by reference and is used
    // only inside this function.
    auto rw = [&](Word a, const char *name, double initial, double min, double max, const char *note) {
        TPointSpec &p = k.Add(stHolding, a, QLatin1String(name), ptU16, true, initial, QLatin1String(note));
        p.Min = min;
        p.Max = max;
    };
    rw(1001, "manual", 0, 0, 1, "manual mode: 1 on, 0 off");
    k.Add(stInput, 1002, "status", ptU16, false, 0, "status bits 0..13");
    k.Add(stInput, 1003, "element-temperature", ptU16, false, 250, "oven element (watchdog) temperature, degC");
    k.Add(stInput, 1004, "protection-temperature", ptU16, false, 0,
          mk2 ? "oven protection temperature, degC" : "oven protection temperature, raw x 400 / 255 degC");
    // Shares address 1004 with the reading above without a clash, because input and holding
    // registers are separate tables.
    rw(1004, "protection-limit", 450, 0, 500, "oven protection temperature limit, degC");
    // Carries no Min or Max here; TTarvek::CanWrite decides, as the permitted values depend on the
    // mode.
    k.Add(stHolding, 1005, "state", ptU16, true, 0, "state 0..10; 3..7 may be written in manual mode");
    rw(1006, "auto", 0, 0, 1, "automatic cycle: 1 start, 0 stop or reset");
    rw(1016, "vaporisation-time", 300, 1, 3600, "s");
    rw(1017, "flush-time", 45, 1, 3600, "s");
    rw(1018, "desorption-time", 15, 1, 3600, "s");
    rw(1019, "cool-time", 60, 1, 3600, "s");
    rw(1032, "switch-valve", 1, 1, 2, "1 = A, 2 = B");
    rw(1033, "argon-valve", 0, 0, 1, "0 close, 1 open");
    rw(1034, "fan", 0, 0, 1, "0 off, 1 on");
    rw(1035, "desorption-coil", 0, 0, 1, "0 off, 1 on");
    k.Add(stInput, 1048, "ttl-in", ptU16, false, 0, "TTL inputs; bits 0..2 (return, act, start) also show in the status");
    k.Add(stHolding, 1049, "ttl-out", ptU16, true, 0, "TTL outputs");
    if (mk2) {
        rw(1058, "gas1-threshold", 300, 200, 600, "gas 1 pressure threshold");
        rw(1059, "gas2-threshold", 300, 200, 600, "gas 2 pressure threshold");
        k.Add(stInput, 1060, "gas1-pressure", ptU16, false, 450, "gas 1 pressure");
        k.Add(stInput, 1061, "gas2-pressure", ptU16, false, 430, "gas 2 pressure");
        for (const char *g : {"gas1-pressure", "gas2-pressure"}) {
            TWander::TSpec w;
            w.Point = QLatin1String(g);
            // The fourth character of the name is the gas number. The nominal values equal the
            // starting values above and lie well over the thresholds of 300, so both gases are
            // present at first.
            w.Nominal = g[3] == '1' ? 450 : 430;
            w.Tau = 20;
            w.Sigma = 4;
            w.Min = 0;
            w.Max = 1000;
            k.Behaviour([w] { return std::make_unique<TWander>(w); });
        }
    }
    k.Behaviour([mk2] { return std::make_unique<TTarvek>(mk2); });
    return k;
}

// --- stepper interface board --------------------------------------------------------------------

// Enabled (coil 3000), the motor turns at "speed" rpm; in dispense mode (coil 3002) it stops
// after "dispense" revolutions from the enable; a pump stall (error bit 1) stops it.
class TStepper : public TSimBehaviour
{
public:
    void Written(TSimDevice &d, TSimTable t, Word a, Word v) override
    {
        // Every write of 1 restarts the dispense count, even if the motor was already enabled;
        // this is how a further dispense is started.
        if (t == stCoil && a == 3000 && v)
            FDispensed = 0.0;
        // The register is cleared by the reset behaviour of the kind; this drops the hidden
        // fraction as well. With FExact at 0.7 the register already shows 0, and Tick would see no
        // change to follow.
        if (t == stCoil && a == 3005 && v)
            FExact = 0.0;
    }
    void Tick(TSimDevice &d, double s) override
    {
        // As long as the register still holds what the last tick wrote, the exact count goes on. A
        // different value came from elsewhere and replaces it.
        const double stored = d.Value(QStringLiteral("revolutions"));
        if (stored != FLast)
            FExact = stored;
        const bool stalled = int(d.Value(QStringLiteral("errors"))) & 2;
        if (d.Value(QStringLiteral("enable")) != 0 && !stalled) {
            // Revolutions in this tick: 120 rpm over 0.1 s make 0.2.
            double turns = d.Value(QStringLiteral("speed")) / 60.0 * s;
            // Cuts the last step to what is left: with 5 to dispense and 4.9 done, a step of 0.2
            // becomes 0.1. Afterwards the step is 0 while the enable coil stays 1. The lower bound
            // covers a target reduced below what has already been dispensed.
            if (d.Value(QStringLiteral("dispense-mode")) != 0)
                turns = std::clamp(d.Value(QStringLiteral("dispense")) - FDispensed, 0.0, turns);
            // Counted in continuous mode too, so switching to dispense mode while running includes
            // the turns since the enable.
            FDispensed += turns;
            // Wraps at 2 to the power 32, the range of the 32-bit register pair.
            FExact = std::fmod(FExact + turns, 4294967296.0);
        }
        // Whole turns only. The fraction must stay in FExact, or steps of less than one turn per
        // tick would never add up.
        d.SetValue(QStringLiteral("revolutions"), std::floor(FExact));
        FLast = d.Value(QStringLiteral("revolutions"));
    }

private:
    double FExact = 0.0;
    double FLast = 0.0;
    double FDispensed = 0.0;
};

// --- the catalogue ------------------------------------------------------------------------------

std::vector<TDeviceKind> MakeKinds()
{
    std::vector<TDeviceKind> kinds;

    // A generic register bank: 200 items in each table with a hole at 100..109.
    {
        TDeviceKind k;
        k.Name = QStringLiteral("bank");
        k.Title = QStringLiteral("register bank: items 0..199 of every table except 100..109 (exception 2)");
        // Two blocks per table, 0..99 and 110..199, leave the hole between them.
        for (int part = 0; part < 2; ++part) {
            const int first = part == 0 ? 0 : 110, count = part == 0 ? 100 : 90;
            // The index i restarts at 0 in each block, so first is added to keep the pattern tied
            // to the address. Each table has its own pattern, which makes a mixed-up table or
            // address visible: holding register 110 starts at 1110, input register 110 at 2110.
            k.AddBlock(stCoil, Word(first), count, true, [first](int i) { return (first + i) % 3 == 0 ? 1.0 : 0.0; });
            k.AddBlock(stDiscreteInput, Word(first), count, false, [first](int i) { return (first + i) % 2 == 1 ? 1.0 : 0.0; });
            k.AddBlock(stHolding, Word(first), count, true, [first](int i) { return 1000.0 + first + i; });
            k.AddBlock(stInput, Word(first), count, false, [first](int i) { return 2000.0 + first + i; });
        }
        kinds.push_back(std::move(k));
    }

    kinds.push_back(MfcKind(QStringLiteral("mfc"), QStringLiteral("EL-FLOW mass-flow controller"), 20.0));
    kinds.push_back(SampleMfcKind());
    kinds.push_back(Cal3300Kind(QStringLiteral("cal3300"),
                                QStringLiteral("CAL 3300 temperature controller (reservoir, limits 30..60 degC)"), 40.0,
                                60.0, 30.0, 80.0, 60.0));
    // The oven holds 150 degC with (150 - 22) / 450, about 28 % power, and has twice the time
    // constant of the reservoir controller.
    kinds.push_back(Cal3300Kind(QStringLiteral("cal3300-oven"),
                                QStringLiteral("CAL 3300 controlling a preconcentrator oven (limits 0..300 degC)"),
                                150.0, 300.0, 0.0, 450.0, 120.0));

    // ADAM 4017+: eight 4..20 mA channels, raw 0..65535.
    {
        TDeviceKind k;
        k.Name = QStringLiteral("adam4017");
        k.Title = QStringLiteral("ADAM 4017+ eight-channel current input module");
        for (int ch = 0; ch < 8; ++ch) {
            // The channels start at 5, 7, ... 19 mA so that each can be told apart; 5 mA is raw
            // 4096 after rounding.
            const double ma = 5.0 + 2.0 * ch;
            const double raw = (ma - 4.0) / 16.0 * 65535.0;
            k.Add(stInput, Word(ch), QStringLiteral("ch%1").arg(ch), ptU16, false, std::round(raw),
                  QStringLiteral("channel %1, mA = raw x 16 / 65535 + 4").arg(ch));
            // The braces fill the spec by position: point, nominal value, time constant, sigma,
            // minimum, maximum. A sigma of 150 counts is about 0.04 mA.
            TWander::TSpec w{QStringLiteral("ch%1").arg(ch), raw, 30.0, 150.0, 0.0, 65535.0};
            k.Behaviour([w] { return std::make_unique<TWander>(w); });
        }
        kinds.push_back(std::move(k));
    }
    // Acromag 942 as a pulse counter of a rotary gas meter: two counts per event.
    {
        TDeviceKind k;
        k.Name = QStringLiteral("acromag942");
        k.Title = QStringLiteral("Acromag 942 pulse counter (count = raw / 2)");
        k.Add(stInput, 10, "counter", ptU16, false, 0, "event counter, two per event");
        k.Add(stHolding, 15, "reset", ptU16, true, 0, "write 1: counter to 0");
        // Two counts per second make one event per second; the 16-bit counter wraps after 32768 s,
        // about 9 hours.
        TCounter::TSpec c{QStringLiteral("counter"), [](const TSimDevice &) { return 2.0; }, 65536.0};
        k.Behaviour([c] { return std::make_unique<TCounter>(c); });
        // The counter is an input register, which the line cannot write, so a 1 to holding
        // register 15 is its way to clear it.
        TResetOnWrite::TSpec r{stHolding, 15, 1, {QStringLiteral("counter")}, true};
        k.Behaviour([r] { return std::make_unique<TResetOnWrite>(r); });
        kinds.push_back(std::move(k));
    }
    // Acromag 913: four signed channels at 2, 4, 6, 8; 3, 5, 7, 9 read and ignored.
    {
        TDeviceKind k;
        k.Name = QStringLiteral("acromag913");
        k.Title = QStringLiteral("Acromag 913 four-channel current input module");
        for (int ch = 0; ch < 4; ++ch) {
            // Start currents of 8, 11, 14 and 17 mA give raw values of 5000, 8750, 12500 and
            // 16250.
            const double raw = (8.0 + 3.0 * ch - 4.0) / 0.0008;
            k.Add(stInput, Word(2 + 2 * ch), QStringLiteral("ch%1").arg(ch), ptS16, false, raw,
                  QStringLiteral("channel %1, mA = raw x 0.0008 + 4").arg(ch));
            // Filling the odd addresses leaves no gap between the channels, so one request for
            // 2..9 finds a point at every address.
            k.Add(stInput, Word(3 + 2 * ch), QStringLiteral("ch%1-status").arg(ch), ptU16, false, 0, "status, read and ignored");
            TWander::TSpec w{QStringLiteral("ch%1").arg(ch), raw, 30.0, 60.0, -32768.0, 32767.0};
            k.Behaviour([w] { return std::make_unique<TWander>(w); });
        }
        kinds.push_back(std::move(k));
    }
    // Ostrel temperature display.
    {
        TDeviceKind k;
        k.Name = QStringLiteral("ostrel");
        k.Title = QStringLiteral("Ostrel temperature display");
        // 215 is 21.5 degrees; a negative value such as -0.5 travels as 65531.
        k.Add(stHolding, 1070, "temperature", ptS16, false, 215, "temperature, 0.1 deg, two's complement");
        TWander::TSpec w{QStringLiteral("temperature"), 215.0, 60.0, 4.0, -2000.0, 6000.0};
        k.Behaviour([w] { return std::make_unique<TWander>(w); });
        kinds.push_back(std::move(k));
    }
    // Pressure transmitter: bar as an IEEE single in input registers 8 and 9.
    {
        TDeviceKind k;
        k.Name = QStringLiteral("pressure");
        k.Title = QStringLiteral("pressure transmitter (bar, IEEE single)");
        k.Add(stInput, 8, "pressure", ptF32, false, 1.013, "bar, IEEE single, register 8 = high word");
        TWander::TSpec w{QStringLiteral("pressure"), 1.013, 30.0, 0.002, 0.0, 10.0};
        k.Behaviour([w] { return std::make_unique<TWander>(w); });
        kinds.push_back(std::move(k));
    }
    // R482K907 sixteen-valve driver board.
    {
        TDeviceKind k;
        k.Name = QStringLiteral("r482k907");
        k.Title = QStringLiteral("R482K907 sixteen-valve driver board");
        // Has no behaviour, so the register keeps what was written. Valve 3 alone is bit 2, the
        // value 4.
        k.Add(stHolding, 1000, "valves", ptU16, true, 0, "valve k open when bit k-1 is set; 0 all closed");
        kinds.push_back(std::move(k));
    }
    kinds.push_back(TarvekKind(false));
    kinds.push_back(TarvekKind(true));
    // Stepper interface board.
    {
        TDeviceKind k;
        k.Name = QStringLiteral("stepper");
        k.Title = QStringLiteral("stepper motor interface board of a dispensing pump");
        TPointSpec &speed = k.Add(stHolding, 100, "speed", ptU16, true, 0, "rpm, 0..1200");
        speed.Min = 0;
        speed.Max = 1200;
        TPointSpec &revs = k.Add(stHolding, 101, "dispense", ptU16, true, 0, "dispense revolutions, 0..65000");
        revs.Min = 0;
        revs.Max = 65000;
        k.Add(stCoil, 3000, "enable", ptBit, true, 0, "motor enable");
        k.Add(stCoil, 3001, "direction", ptBit, true, 0, "1 anti-clockwise, 0 clockwise");
        k.Add(stCoil, 3002, "dispense-mode", ptBit, true, 0, "1 dispense, 0 continuous");
        k.Add(stCoil, 3003, "digital-output", ptBit, true, 0, "digital output");
        k.Add(stCoil, 3004, "asynchronous", ptBit, true, 0, "1 asynchronous, 0 synchronous");
        k.Add(stCoil, 3005, "reset-count", ptBit, true, 0, "write 1: revolution count to 0 (reads 0 again)");
        // TStepper only reads this register. A stall has to be set from outside the model, and the
        // motor stays stopped until bit 1 is cleared.
        k.Add(stInput, 1000, "errors", ptU16, false, 0, "bit 0 communication overflow, bit 1 pump stall");
        k.Add(stInput, 1001, "digital-input", ptU16, false, 0, "digital input value");
        k.Add(stInput, 1002, "revolutions", ptU32, false, 0, "revolution count, high word first");
        // Zeroes the visible count, while TStepper::Written clears its own exact count on the same
        // coil. Both are needed for a full reset.
        TResetOnWrite::TSpec r{stCoil, 3005, 1, {QStringLiteral("revolutions")}, true};
        k.Behaviour([r] { return std::make_unique<TResetOnWrite>(r); });
        k.Behaviour([] { return std::make_unique<TStepper>(); });
        kinds.push_back(std::move(k));
    }
    // Q71R284 four-channel current output module.
    {
        TDeviceKind k;
        k.Name = QStringLiteral("q71r284");
        k.Title = QStringLiteral("Q71R284 four-channel 4..20 mA output module with relays");
        for (int ch = 0; ch < 4; ++ch) {
            // Outputs lie at 6, 9, 12 and 15, with names counted from 1. Raw 0 is 4 mA and 20000
            // is 20 mA.
            k.Add(stHolding, Word(6 + 3 * ch), QStringLiteral("ch%1").arg(ch + 1), ptS16, true, 0,
                  QStringLiteral("channel %1 output, mA = raw x 0.0008 + 4").arg(ch + 1));
            // The starting values differ by channel, 800..803 here and 4000..4003 below, so a
            // swapped channel shows. They are stored only; nothing in this kind applies them to
            // the outputs.
            k.Add(stHolding, Word(20 + ch), QStringLiteral("cal4-ch%1").arg(ch + 1), ptU16, true, 800 + ch,
                  QStringLiteral("4 mA calibration of channel %1").arg(ch + 1));
            k.Add(stHolding, Word(30 + ch), QStringLiteral("cal20-ch%1").arg(ch + 1), ptU16, true, 4000 + ch,
                  QStringLiteral("20 mA calibration of channel %1").arg(ch + 1));
            k.Add(stCoil, Word(ch), QStringLiteral("relay%1").arg(ch + 1), ptBit, true, 0, QStringLiteral("relay %1").arg(ch + 1));
        }
        k.Add(stHolding, 40, "scale", ptU16, true, 1000, "scale");
        kinds.push_back(std::move(k));
    }
    return kinds;
}

// Each device entry gives a kind name, a station address, a title and starting values that replace
// those of the kind. The kind name has to match one from MakeKinds, and stations must differ
// within a profile, as the address alone selects the device on a line.
std::vector<TSimProfile> MakeProfiles()
{
    std::vector<TSimProfile> profiles;
    profiles.push_back({QStringLiteral("bank"),
                        QStringLiteral("two register banks (stations 1 and 2) for protocol checks"),
                        {{QStringLiteral("bank"), 1, QStringLiteral("register bank"), {}},
                         {QStringLiteral("bank"), 2, QStringLiteral("register bank"), {}}}});
    profiles.push_back(
        {QStringLiteral("accessories"),
         QStringLiteral("the workstation's calibration kit and sample MFC"),
         {{QStringLiteral("mfc"), 10, QStringLiteral("kit reservoir-flow MFC"), {}},
          {QStringLiteral("mfc"), 11, QStringLiteral("kit dilution-flow MFC"), {}},
          {QStringLiteral("mfc-sample"), 12, QStringLiteral("sample MFC"), {}},
          {QStringLiteral("cal3300"), 20, QStringLiteral("kit temperature controller"), {}}}});
    // The MFC here overrides the capacity of its kind, 2 instead of 20 l/min. Stations end at 247,
    // the highest address Modbus allows for a single device.
    profiles.push_back(
        {QStringLiteral("bench"),
         QStringLiteral("one device of each kind of the test bench windows"),
         {{QStringLiteral("adam4017"), 1, QStringLiteral("ADAM 4017+ window"), {}},
          {QStringLiteral("acromag942"), 2, QStringLiteral("Acromag 942 window"), {}},
          {QStringLiteral("acromag913"), 3, QStringLiteral("Acromag 913 window"), {}},
          {QStringLiteral("mfc"), 4, QStringLiteral("MFC window"), {{QStringLiteral("capacity"), 2.0}}},
          {QStringLiteral("ostrel"), 5, QStringLiteral("Ostrel window"), {}},
          {QStringLiteral("pressure"), 6, QStringLiteral("Pressure Transmitter window"), {}},
          {QStringLiteral("q71r284"), 7, QStringLiteral("Q71R284 window"), {}},
          {QStringLiteral("cal3300"), 8, QStringLiteral("Cal window; the preconcentrator's monitor controller"), {}},
          {QStringLiteral("cal3300-oven"), 29, QStringLiteral("preconcentrator oven controller (fixed address 29)"), {}},
          {QStringLiteral("stepper"), 200, QStringLiteral("Stepper Interface Board window"), {}},
          {QStringLiteral("tarvek2"), 245, QStringLiteral("70.318 MK2 window"), {}},
          {QStringLiteral("r482k907"), 246, QStringLiteral("R482K907 window"), {}},
          {QStringLiteral("tarvek"), 247, QStringLiteral("70.318 window; the preconcentrator's 70.318"), {}}}});
    return profiles;
}

} // namespace

// Built on the first call and kept until the program ends, so references and pointers into the
// list stay valid.
const std::vector<TDeviceKind> &DeviceKinds()
{
    static const std::vector<TDeviceKind> kinds = MakeKinds();
    return kinds;
}

// Ignores case and returns null for an unknown name, which the caller must check. The pointer
// refers into the shared list and must not be deleted.
const TDeviceKind *FindDeviceKind(const QString &name)
{
    for (const TDeviceKind &k : DeviceKinds())
        if (k.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

// Built once on first use, like the list of kinds; it does not check that the kind names in the
// profiles exist.
const std::vector<TSimProfile> &SimProfiles()
{
    static const std::vector<TSimProfile> profiles = MakeProfiles();
    return profiles;
}

// Same rules as FindDeviceKind: case is ignored, null means no such profile, and the list keeps
// ownership.
const TSimProfile *FindSimProfile(const QString &name)
{
    for (const TSimProfile &p : SimProfiles())
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}
