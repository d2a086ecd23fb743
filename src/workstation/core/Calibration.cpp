/*
 * Stands in while no calibration is installed, reading and resetting the shared workstation state.
 */
#include "workstation/core/Calibration.h"

#include "workstation/core/WorkstationState.h"

TResultCalibration TNoCalibration::ResultFigures() const
{
    TResultCalibration figures;
    // The other figures keep their TResultCalibration defaults.
    figures.MMode = S.MeasureModeIndex;
    return figures;
}

void TNoCalibration::HandleCalibration(float, float)
{
    S.CalibrationType = -1;
    S.TrapCalZeroRun1 = false;
}
