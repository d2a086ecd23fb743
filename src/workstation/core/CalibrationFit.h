#pragma once
// The calibration's arithmetic, GUI-free and free of grids: the least-squares straight line and
// the quadratic through the included standards (mass x, response y), their residuals, Pearson's
// r, R squared, the line or curve to draw, and the inverse every analysis uses (the mercury mass
// of a response).  The calibration page feeds it the grid's included rows and shows what it
// returns.
//
// The fit's figures are Single, as the calibration has always kept them (results store them as
// such); the sums behind them are extended precision.  Nothing that is not a finite number ever
// leaves this class: a division that fails gives the documented 0 instead.

#include <QPointF>
#include <QVector>

enum TCalFitType { cfLeastSquares = 0, cfQuadratic = 1 };

struct TCalPoint2D
{
    double X = 0; // mass in the calibration unit
    double Y = 0; // response: peak height or peak area
};

struct TCalibrationFitResult
{
    int N = 0;              // included points
    bool Fitted = false;    // the fit's equations could be solved (a line or curve exists)
    float Slope = 0;
    float Intercept = 0;
    float CC = 0;           // Pearson's r for the straight line, the x² coefficient for the quadratic
    float R2 = 0;
    float HighStdPkHt = 0;  // the largest response among the points
    double MaxMass = 0;     // the largest mass among the points
    bool Calibrated = false;
    // Per point, in the order given: the mass difference (straight line) or the response
    // difference (quadratic), and the residual in per cent.
    QVector<double> Residual;
    QVector<double> ResidualPercent;
    // The fit to draw: the straight line from (0, Intercept) to the largest mass, or the curve
    // from mass 0 in steps of the curve step up to the largest mass (and the largest mass itself).
    QVector<QPointF> Curve;
};

// The mass of a response and whether the quadratic had no real root (the ",O" flag).
struct TCalMass
{
    double Mass = 0;
    bool NoRoot = false;
};

class TCalibrationFit
{
public:
    // At most this many points of a quadratic curve are drawn; a wider step is taken beyond it.
    static constexpr int MaxCurvePoints = 5000;

    // Fits the points.  curveStep: 10 for masses in pg, 0.01 for ng.
    static TCalibrationFitResult Calibrate(const QVector<TCalPoint2D> &points, TCalFitType type, double curveStep);

    // 1 - SSres / SStot of the points against A + B·x + C·x² (0 when the responses do not vary).
    static float RSquared(const QVector<TCalPoint2D> &points, float a, float b, float c);

    // The mass of response R.  Straight line: (R - Intercept) / Slope.  Quadratic: the root of
    // CC·x² + Slope·x + Intercept = R, taken in the form 2·(R - Intercept) / (Slope + √D), which
    // is the same root without the cancellation of (√D - Slope) / (2·CC) when CC is tiny (a
    // falling curve, Slope < 0, keeps the second form, where that is the form without it); with
    // D = Slope² - 4·CC·(Intercept - R) <= 0 there is no real root and the mass is the curve's
    // vertex -Slope / (2·CC).  A division that fails gives 0.
    static TCalMass MassFromResponse(float response, TCalFitType type, float slope, float intercept, float cc);
};
