#include "workstation/core/CalibrationFit.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

using Extended = long double;

bool Finite(Extended v)
{
    return std::isfinite(double(v));
}

// a / b, or false when the division fails (b = 0, or a result that is no finite number).
bool Divide(Extended a, Extended b, Extended &out)
{
    if (b == 0)
        return false;
    out = a / b;
    return Finite(out);
}

float FiniteOr0(double v)
{
    const float f = float(v);
    return std::isfinite(f) ? f : 0.0f;
}

} // namespace

float TCalibrationFit::RSquared(const QVector<TCalPoint2D> &points, float a, float b, float c)
{
    if (points.isEmpty())
        return 0;
    double sumY = 0;
    for (const TCalPoint2D &p : points)
        sumY += p.Y;
    const double mean = sumY / points.size();
    double ssTot = 0, ssRes = 0;
    for (const TCalPoint2D &p : points) {
        const double fitted = double(a) + double(b) * p.X + double(c) * p.X * p.X;
        ssTot += (p.Y - mean) * (p.Y - mean);
        ssRes += (p.Y - fitted) * (p.Y - fitted);
    }
    if (ssTot == 0)
        return 0;
    return FiniteOr0(1.0 - ssRes / ssTot);
}

TCalibrationFitResult TCalibrationFit::Calibrate(const QVector<TCalPoint2D> &points, TCalFitType type, double curveStep)
{
    TCalibrationFitResult r;
    r.N = int(points.size());
    const int n = r.N;
    // Σx and Σy are Single, the higher sums extended, as the calibration has always summed.
    float sx = 0, sy = 0;
    Extended sx2 = 0, sx3 = 0, sx4 = 0, sxy = 0, sx2y = 0;
    double minX = 0;
    for (int i = 0; i < n; ++i) {
        const Extended x = points[i].X, y = points[i].Y;
        // Both start from 0, as the page's fields do before a fit.
        r.MaxMass = std::max(r.MaxMass, points[i].X);
        r.HighStdPkHt = std::max(r.HighStdPkHt, float(points[i].Y));
        if (i == 0 || points[i].X < minX)
            minX = points[i].X;
        sx += float(x);
        sy += float(y);
        sx2 += x * x;
        sx3 += x * x * x;
        sx4 += x * x * x * x;
        sxy += x * y;
        sx2y += x * x * y;
    }
    r.Residual.fill(0, n);
    r.ResidualPercent.fill(0, n);
    if (n == 0)
        return r;

    if (type == cfLeastSquares) {
        const Extended den = Extended(n) * sx2 - Extended(sx) * Extended(sx);
        Extended a = 0, b = 0;
        if (Divide(Extended(sy) * sx2 - Extended(sx) * sxy, den, a)
            && Divide(Extended(n) * sxy - Extended(sx) * Extended(sy), den, b)) {
            // The line from the smallest to the largest mass; slope and intercept are then read
            // back from its two end points in Single.
            const float x0 = float(minX), x1 = float(r.MaxMass);
            const float y0 = float(a + b * Extended(x0)), y1 = float(a + b * Extended(x1));
            float slope = (y1 - y0) / (x1 - x0);
            float intercept = y0 - slope * x0;
            if (std::isfinite(slope) && std::isfinite(intercept)) {
                r.Fitted = true;
                r.Slope = slope;
                r.Intercept = intercept;
                r.Curve = {QPointF(x0 != 0 ? 0.0 : double(x0), x0 != 0 ? double(intercept) : double(y0)),
                           QPointF(double(x1), double(y1))};
            }
        }
        if (r.Slope > 0)
            r.R2 = RSquared(points, r.Intercept, r.Slope, 0);
    } else {
        // The quadratic needs three different masses; with fewer the elimination divides by
        // zero (or by rounding noise), and there is no curve.
        QSet<double> masses;
        for (const TCalPoint2D &p : points)
            masses.insert(p.X);
        Extended t, w, h, u, v, g, cc, slope, intercept;
        Extended q1, q2, q3, q4, q5, q6, q7, q8, q9, q10, q11, q12;
        const bool solved =
            masses.size() >= 3 && Divide(sx, n, q1) && Divide(sx2, sx, q2) && Divide(sx2, n, q3) && Divide(sx3, sx, q4)
            && Divide(sy, n, q5) && Divide(sxy, sx, q6) && Divide(sx3, sx2, q7) && Divide(sx4, sx2, q8)
            && Divide(sx2y, sx2, q9);
        if (solved) {
            t = q1 - q2;
            w = q3 - q4;
            h = q5 - q6;
            u = q2 - q7;
            v = q4 - q8;
            g = q6 - q9;
            if (Divide(h, t, q10) && Divide(g, u, q11) && Divide(w, t, q12)) {
                Extended vu;
                if (Divide(v, u, vu) && Divide(q10 - q11, q12 - vu, cc)) {
                    slope = q11 - cc * vu;
                    intercept = q5 - slope * q1 - cc * q3;
                    if (Finite(slope) && Finite(intercept)) {
                        r.Fitted = true;
                        r.CC = float(cc);
                        r.Slope = float(slope);
                        r.Intercept = float(intercept);
                    }
                }
            }
        }
        if (r.Fitted) {
            if (r.Slope > 0)
                r.R2 = RSquared(points, r.Intercept, r.Slope, r.CC);
            double step = curveStep > 0 ? curveStep : 1;
            if (r.MaxMass / step > MaxCurvePoints)
                step = r.MaxMass / MaxCurvePoints;
            for (int i = 0;; ++i) {
                const double x = i * step;
                if (x > r.MaxMass * (1 + 1e-12))
                    break;
                r.Curve << QPointF(x, double(r.CC) * x * x + double(r.Slope) * x + double(r.Intercept));
            }
            // The curve reaches the largest standard even when the step does not land on it.
            const double last = r.Curve.isEmpty() ? 0.0 : r.Curve.last().x();
            if (r.MaxMass > last * (1 + 1e-9) + 1e-12)
                r.Curve << QPointF(r.MaxMass, double(r.CC) * r.MaxMass * r.MaxMass + double(r.Slope) * r.MaxMass
                                                  + double(r.Intercept));
        }
    }

    // Residuals, and the sums behind Pearson's r.
    const double meanX = double(sx) / n, meanY = double(sy) / n;
    double sXY = 0, sXX = 0, sYY = 0;
    for (int i = 0; i < n; ++i) {
        const double x = points[i].X, y = points[i].Y;
        double residual = 0, percent = 0;
        if (r.Fitted) {
            if (type == cfLeastSquares) {
                // In Single, as the fit's figures are: a point on the line gives exactly 0.
                const float fr = (float(y) - r.Intercept) / r.Slope - float(x);
                residual = std::isfinite(fr) ? double(fr) : 0.0;
                const double p = residual / x * 100;
                percent = x != 0 && std::isfinite(p) ? p : 0.0;
            } else {
                const double fitted = double(r.CC) * x * x + double(r.Slope) * x + double(r.Intercept);
                residual = y - fitted;
                const double p = residual / fitted * 100;
                percent = x > 0 && fitted != 0 && std::isfinite(p) ? p : 0.0;
            }
        }
        r.Residual[i] = residual;
        r.ResidualPercent[i] = percent;
        sXY += (x - meanX) * (y - meanY);
        sXX += (x - meanX) * (x - meanX);
        sYY += (y - meanY) * (y - meanY);
    }
    if (type == cfLeastSquares) {
        const double den = std::sqrt(sYY) * std::sqrt(sXX);
        r.CC = den != 0 ? FiniteOr0(sXY / den) : 0.0f;
    }
    r.Calibrated = n >= 2 && r.Slope != 0 && r.Intercept != 0;
    return r;
}

TCalMass TCalibrationFit::MassFromResponse(float response, TCalFitType type, float slope, float intercept, float cc)
{
    TCalMass m;
    const double R = response, S = slope, I = intercept, C = cc;
    double mass = 0;
    if (type == cfLeastSquares) {
        mass = S != 0 ? (R - I) / S : 0;
    } else {
        const double d = S * S - 4 * C * (I - R);
        if (d <= 0) {
            m.NoRoot = true;
            mass = C != 0 ? -S / (2 * C) : 0;
        } else {
            // Both forms give the same root; each is free of cancellation on its own side of
            // Slope's sign, so the one whose two terms add is taken.
            const double root = std::sqrt(d);
            if (S >= 0) {
                const double den = S + root;
                mass = den != 0 ? 2 * (R - I) / den : 0;
            } else {
                mass = C != 0 ? (root - S) / (2 * C) : 0;
            }
        }
    }
    m.Mass = std::isfinite(mass) ? mass : 0;
    return m;
}
