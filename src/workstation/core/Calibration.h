#pragma once
// The active calibration as the rest of the workstation sees it: whether there is one, the
// mercury mass of a peak, the highest standard's response, the texts of the slope, intercept and
// correlation boxes that each result row copies, and the figures each result record stores.
// It is also the run sequencer's calibration hand-off (calibration runs record their point
// through it, and the path from a peak to a mass calls MassFromResponse).
//
// The calibration page (least-squares and quadratic fits, the calibration grid and file)
// implements it and installs itself with TWorkstation::SetCalibration.  Until then the
// workstation's TNoCalibration answers "not calibrated".

#include "workstation/core/RunHandOffs.h"
#include "workstation/data/MyRecords.h"

#include <QString>

struct TWorkstationState;

class TCalibration : public TCalibrationHandOff
{
public:
    // A fit of at least two included points with a slope and an intercept other than 0;
    // analyses answer "System not calibrated" otherwise.
    virtual bool Calibrated() const = 0;
    // The texts of the slope, intercept and correlation/curvature boxes (results columns 19-21).
    virtual QString SlopeText() const = 0;
    virtual QString InterceptText() const = 0;
    virtual QString CorrelationText() const = 0;
    // Slope, intercept, coefficient, R squared, measure mode and fit type for a result record.
    virtual TResultCalibration ResultFigures() const = 0;
};

// No calibration: not calibrated, no slope (so every peak's mass is 0), no standards, empty
// boxes.  A calibration run's point is dropped (the run's calibration kind is reset as after a
// recorded point).
class TNoCalibration : public TCalibration
{
public:
    explicit TNoCalibration(TWorkstationState &state) : S(state) {}

    bool Calibrated() const override { return false; }
    QString SlopeText() const override { return QString(); }
    QString InterceptText() const override { return QString(); }
    QString CorrelationText() const override { return QString(); }
    TResultCalibration ResultFigures() const override;

    void HandleCalibration(float peakHt, float peakArea) override;
    float Slope() const override { return 0; }
    double MassFromResponse(float) override { return 0; }
    float HighStdPkHt() const override { return 0; }
    bool AutoCalibrating() const override { return false; }
    void AutoCalRunEnded() override {}
    void StopAutoCalibration() override {}

private:
    TWorkstationState &S;
};
