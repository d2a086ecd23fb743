#pragma once
// A straight-line calibration for tests: response = Slope x mass + Intercept, so the mass of a
// response is (response - Intercept) / Slope.  It stands in for the calibration page.

#include "platform/core/Formatting.h"
#include "workstation/core/Calibration.h"

struct TStubCalibration : TCalibration
{
    float slope = 0.1f;
    float intercept = 1.0f;
    float r = 0.99987f;
    float r2 = 0.99974f;
    float high = 1e9f;       // the highest standard's response
    bool calibrated = true;
    int points = 0;          // calibration runs recorded

    bool Calibrated() const override { return calibrated; }
    QString SlopeText() const override { return Format(QStringLiteral("%11.5f"), {slope}); }
    QString InterceptText() const override { return Format(QStringLiteral("%11.5f"), {intercept}); }
    QString CorrelationText() const override { return Format(QStringLiteral("%11.5f"), {r}); }
    TResultCalibration ResultFigures() const override
    {
        TResultCalibration f;
        f.Slope = slope;
        f.Intercept = intercept;
        f.Coefficient = r;
        f.Rsquared = r2;
        return f;
    }
    void HandleCalibration(float, float) override { ++points; }
    float Slope() const override { return slope; }
    double MassFromResponse(float response) override { return (response - intercept) / slope; }
    float HighStdPkHt() const override { return high; }
    bool AutoCalibrating() const override { return false; }
    void AutoCalRunEnded() override {}
    void StopAutoCalibration() override {}
};
