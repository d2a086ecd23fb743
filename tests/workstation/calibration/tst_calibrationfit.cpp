// The calibration's arithmetic: the straight line and the quadratic through the standards, their
// residuals, r and R squared, and the mass of a response - including the cases where the
// textbook formulas divide by zero or cancel, which must give 0 rather than NaN or infinity.

#include "workstation/core/CalibrationFit.h"

#include <QtTest>
#include <cmath>
#include <limits>

using Points = QVector<TCalPoint2D>;
// Makes the list of standards and the fit type usable as test table columns, which are stored by
// metatype. The alias gives the list a short name that the addColumn and QFETCH lines can share.
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(TCalFitType)

namespace {

// Keeps the pairs in the order given, mass first and response second, so index i of a fit's
// residuals belongs to pair i of the row.
Points P(std::initializer_list<std::pair<double, double>> xy)
{
    Points p;
    for (const auto &[x, y] : xy)
        p << TCalPoint2D{x, y};
    return p;
}

// Goes through the scalars, both residual lists and both coordinates of the curve points. Empty
// lists pass, as they do for a fit that yields no curve. A new numeric field in the result needs a
// line here to be covered.
bool AllFinite(const TCalibrationFitResult &r)
{
    bool ok = std::isfinite(r.Slope) && std::isfinite(r.Intercept) && std::isfinite(r.CC) && std::isfinite(r.R2)
              && std::isfinite(r.HighStdPkHt) && std::isfinite(r.MaxMass);
    for (double v : r.Residual)
        ok = ok && std::isfinite(v);
    for (double v : r.ResidualPercent)
        ok = ok && std::isfinite(v);
    for (const QPointF &q : r.Curve)
        ok = ok && std::isfinite(q.x()) && std::isfinite(q.y());
    return ok;
}

} // namespace

// Fits small sets of standards whose coefficients can be worked out by hand, then turns responses
// back into masses. CC has two meanings: for the line it is the correlation r, for the quadratic
// it is the curvature in y = CC x² + Slope x + Intercept. Expected values in the tables must
// follow the fit type of their row.
class TestCalibrationFit : public QObject
{
    Q_OBJECT

private slots:
    void fitCases_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<TCalFitType>("type");
        QTest::addColumn<double>("slope");
        QTest::addColumn<double>("intercept");
        QTest::addColumn<double>("cc");
        QTest::addColumn<double>("r2");
        QTest::addColumn<bool>("calibrated");
        QTest::addColumn<double>("maxResidualPercent");

        const double nan = std::numeric_limits<double>::quiet_NaN(); // not checked
        QTest::newRow("line through (100,11) (200,21) (300,31)")
            << P({{100, 11}, {200, 21}, {300, 31}}) << cfLeastSquares << 0.1 << 1.0 << 1.0 << 1.0 << true << 0.0;
        // An intercept of exactly 0 counts as no calibration.
        QTest::newRow("line through the origin is not calibrated")
            << P({{100, 10}, {200, 20}, {300, 30}}) << cfLeastSquares << 0.1 << 0.0 << 1.0 << 1.0 << false << 0.0;
        QTest::newRow("quadratic through three points")
            << P({{100, 12}, {200, 29}, {300, 52}}) << cfQuadratic << 0.08 << 1.0 << 0.0003 << 1.0 << true << 0.0;
        // The mean point is (100, 11), the slope 1980 / 20000 = 0.099 and the intercept 11 - 9.9 =
        // 1.1. At mass 0 a percentage has nothing to divide by, so it is set to 0, while the other
        // points may be off by up to 2.1 %.
        QTest::newRow("zero point: residual % 0")
            << P({{0, 1.2}, {100, 10.8}, {200, 21.0}}) << cfLeastSquares << 0.099 << 1.1 << nan << nan << true << 2.1;
        QTest::newRow("one point: no line")
            << P({{100, 11}}) << cfLeastSquares << 0.0 << 0.0 << 0.0 << 0.0 << false << 0.0;
        // Equal masses leave no spread in x, so the denominator of the slope is 0. The result is
        // all zeros and not a vertical line.
        QTest::newRow("two equal masses: no line")
            << P({{100, 11}, {100, 12}}) << cfLeastSquares << 0.0 << 0.0 << 0.0 << 0.0 << false << 0.0;
        // A quadratic needs three different masses. Three points on two masses give no curve, and
        // the fit does not fall back to a line.
        QTest::newRow("quadratic with two masses: no curve")
            << P({{100, 11}, {200, 21}, {200, 22}}) << cfQuadratic << 0.0 << 0.0 << 0.0 << 0.0 << false << 0.0;
        QTest::newRow("no points") << Points{} << cfQuadratic << 0.0 << 0.0 << 0.0 << 0.0 << false << 0.0;
        // With no spread in the responses r would be 0 / 0. The intercept of 5 is kept, but a
        // slope of 0 also counts as not calibrated.
        QTest::newRow("flat responses: r and R squared 0, not NaN")
            << P({{100, 5}, {200, 5}, {300, 5}}) << cfLeastSquares << 0.0 << 5.0 << 0.0 << 0.0 << false << 0.0;
    }
    void fitCases()
    {
        QFETCH(Points, points);
        QFETCH(TCalFitType, type);
        QFETCH(double, slope);
        QFETCH(double, intercept);
        QFETCH(double, cc);
        QFETCH(double, r2);
        QFETCH(bool, calibrated);
        QFETCH(double, maxResidualPercent);

        const TCalibrationFitResult r = TCalibrationFit::Calibrate(points, type, 10);
        QVERIFY(AllFinite(r));
        // N is the number of points passed in even when no fit is possible, and the loop below
        // relies on a residual entry for each of them.
        QCOMPARE(r.N, int(points.size()));
        const QString got = QString("slope %1 intercept %2 cc %3 r2 %4").arg(r.Slope).arg(r.Intercept).arg(r.CC).arg(r.R2);
        // The tolerance is relative for values above 1 and absolute below: a slope of 0.1 may
        // differ by 0.001. The intercept gets twice that room.
        QVERIFY2(std::abs(r.Slope - slope) < 1e-3 * std::max(1.0, std::abs(slope)), qPrintable(got));
        QVERIFY2(std::abs(r.Intercept - intercept) < 2e-3 * std::max(1.0, std::abs(intercept)), qPrintable(got));
        // A NaN in the table means "skip". Without the test the comparison would be false for NaN
        // and fail the row.
        if (!std::isnan(cc))
            QVERIFY2(std::abs(r.CC - cc) < 1e-5, qPrintable(got));
        if (!std::isnan(r2))
            QVERIFY2(std::abs(r.R2 - r2) < 1e-5, qPrintable(got));
        QCOMPARE(r.Calibrated, calibrated);
        for (int i = 0; i < r.N; ++i) {
            QVERIFY2(std::abs(r.ResidualPercent[i]) <= maxResidualPercent + 1e-4,
                     qPrintable(QString("point %1: %2 %").arg(i).arg(r.ResidualPercent[i])));
            if (points[i].X == 0)
                QCOMPARE(r.ResidualPercent[i], 0.0);
        }
    }

    // Exact figures the calibration page shows: the intercept 0 really is 0 (so "not
    // calibrated"), a point on the line has a residual of exactly 0, and the curve is drawn
    // from mass 0 to the largest mass in steps of the unit's step.
    void exactFiguresAndTheDrawnFit()
    {
        const TCalibrationFitResult line = TCalibrationFit::Calibrate(P({{100, 10}, {200, 20}, {300, 30}}), cfLeastSquares, 10);
        // Comparing with 0 leaves QCOMPARE no tolerance, so rounding noise in the intercept would
        // fail here, and it would also make this fit count as calibrated.
        QCOMPARE(line.Intercept, 0.0f);
        QCOMPARE(line.Slope, 0.1f);
        for (double v : line.Residual)
            QCOMPARE(v, 0.0);
        QCOMPARE(line.HighStdPkHt, 30.0f);
        QCOMPARE(line.MaxMass, 300.0);
        // The drawn line starts at mass 0, on the intercept.
        QCOMPARE(line.Curve.size(), 2);
        QCOMPARE(line.Curve.first(), QPointF(0, 0));
        QCOMPARE(line.Curve.last().x(), 300.0);

        const TCalibrationFitResult curve = TCalibrationFit::Calibrate(P({{0.1, 12}, {0.2, 29}, {0.3, 52}}), cfQuadratic, 0.01);
        // 0.3 / 0.01 makes 30 steps and therefore 31 points. Neither number is exact in binary, so
        // this also pins that rounding neither drops nor doubles the last point.
        QCOMPARE(curve.Curve.size(), 31); // 0, 0.01 .. 0.30
        QCOMPARE(curve.Curve.first().x(), 0.0);
        QVERIFY(std::abs(curve.Curve.last().x() - 0.3) < 1e-9);
        QVERIFY(std::abs(curve.Curve.last().y() - 52) < 1e-2);
        // Masses far beyond the step do not draw millions of points.
        const TCalibrationFitResult wide = TCalibrationFit::Calibrate(P({{1e4, 1}, {2e5, 15}, {1e6, 40}}), cfQuadratic, 0.01);
        // At a step of 0.01 a mass of 1e6 would need a hundred million points. The count is capped
        // instead, with room for two extra points, and the curve must still end on the largest
        // mass.
        QVERIFY(wide.Curve.size() <= TCalibrationFit::MaxCurvePoints + 2);
        QCOMPARE(wide.Curve.last().x(), 1e6);
        QVERIFY(wide.Curve.last().x() <= 1e6 * (1 + 1e-9));
    }

    void massFromResponse_data()
    {
        QTest::addColumn<TCalFitType>("type");
        QTest::addColumn<float>("slope");
        QTest::addColumn<float>("intercept");
        QTest::addColumn<float>("cc");
        QTest::addColumn<float>("response");
        QTest::addColumn<double>("mass");
        QTest::addColumn<bool>("noRoot");

        QTest::newRow("line") << cfLeastSquares << 0.1f << 1.0f << 0.0f << 26.0f << 250.0 << false;
        // A line without slope gives 0 and leaves NoRoot unset, whereas the quadratic type with
        // neither slope nor curvature sets it, as a later row shows.
        QTest::newRow("line without slope: 0") << cfLeastSquares << 0.0f << 1.0f << 0.0f << 26.0f << 0.0 << false;
        QTest::newRow("quadratic") << cfQuadratic << 0.08f << 1.0f << 0.0003f << 29.0f << 200.0 << false;
        // y = -0.0002 x² + 0.22 x + 1 tops out at 61.5 (mass 550): above it there is no root.
        QTest::newRow("quadratic above its top: vertex, flag O")
            << cfQuadratic << 0.22f << 1.0f << -0.0002f << 70.0f << 550.0 << true;
        // 0.001 x² - 0.1 x + 5 = 25 has the roots 200 and -100. The lowest point lies at mass 50,
        // and the wanted root is the one on the rising side.
        QTest::newRow("falling branch keeps the right root")
            << cfQuadratic << -0.1f << 5.0f << 0.001f << 25.0f << 200.0 << false;
        QTest::newRow("quadratic without curvature is the line")
            << cfQuadratic << 0.1f << 1.0f << 0.0f << 26.0f << 250.0 << false;
        // The textbook root subtracts 0.1 from the square root of 0.01 + 1e-19. A double cannot
        // hold that difference, so the numerator would become 0 and the mass with it, instead of
        // 25 / 0.1 = 250.
        QTest::newRow("tiny curvature does not cancel")
            << cfQuadratic << 0.1f << 0.0f << 1e-21f << 25.0f << 250.0 << false;
        QTest::newRow("no slope, no curvature: 0, not NaN")
            << cfQuadratic << 0.0f << 1.0f << 0.0f << 1.0f << 0.0 << true;
        // Input that is not finite, be it the response or a coefficient, gives mass 0 without the
        // NoRoot flag, so the flag stays reserved for equations that have no solution.
        QTest::newRow("a response that is no number: 0")
            << cfQuadratic << 0.1f << 1.0f << 0.0003f << std::numeric_limits<float>::quiet_NaN() << 0.0 << false;
        QTest::newRow("an infinite response: 0")
            << cfLeastSquares << 0.1f << 1.0f << 0.0f << std::numeric_limits<float>::infinity() << 0.0 << false;
        QTest::newRow("a slope that is no number: 0")
            << cfQuadratic << std::numeric_limits<float>::quiet_NaN() << 1.0f << 0.0003f << 29.0f << 0.0 << false;
    }
    void massFromResponse()
    {
        QFETCH(TCalFitType, type);
        QFETCH(float, slope);
        QFETCH(float, intercept);
        QFETCH(float, cc);
        QFETCH(float, response);
        QFETCH(double, mass);
        QFETCH(bool, noRoot);
        const TCalMass m = TCalibrationFit::MassFromResponse(response, type, slope, intercept, cc);
        QVERIFY(std::isfinite(m.Mass));
        // The allowance grows with the mass: 0.25 at 250, and 0.001 where 0 is expected.
        QVERIFY2(std::abs(m.Mass - mass) < 1e-3 * std::max(1.0, mass), qPrintable(QString::number(m.Mass, 'g', 12)));
        QCOMPARE(m.NoRoot, noRoot);
    }

    // Nearly collinear standards fitted with the quadratic: the curvature comes out as rounding
    // noise, and the old form (root - Slope) / (2 CC) gave 0 or an explosion for R = 25.
    void collinearQuadraticGivesTheLineMass()
    {
        const TCalibrationFitResult r = TCalibrationFit::Calibrate(P({{100, 10}, {200, 20}, {300, 30}}), cfQuadratic, 10);
        QVERIFY(AllFinite(r));
        QVERIFY2(std::abs(r.CC) < 1e-12, qPrintable(QString::number(r.CC)));
        // Feeds the fit's own coefficients back in, noise included, so this covers the path from
        // standards to mass that the hand-written table rows do not. The line gives 25 / 0.1 =
        // 250.
        const TCalMass m = TCalibrationFit::MassFromResponse(25, cfQuadratic, r.Slope, r.Intercept, r.CC);
        QVERIFY2(std::abs(m.Mass - 250) < 1e-3, qPrintable(QString::number(m.Mass, 'g', 12)));
        QVERIFY(!m.NoRoot);
    }

    // Whatever the standards, nothing that is not a finite number comes out of a fit.
    void degenerateStandardsStayFinite_data()
    {
        QTest::addColumn<Points>("points");
        QTest::newRow("all zero") << P({{0, 0}, {0, 0}, {0, 0}});
        QTest::newRow("zero masses") << P({{0, 1}, {0, 2}, {0, 3}});
        // Squares of these masses reach 9e60, far past the float range, and those of the next row
        // fall to 1e-60, below it. Intermediate sums and the stored results must both cope.
        QTest::newRow("huge") << P({{1e30, 1e30}, {2e30, 3e30}, {3e30, 2e30}});
        QTest::newRow("tiny") << P({{1e-30, 1e-30}, {2e-30, 3e-30}, {3e-30, 2e-30}});
        // These points lie on y = -0.1 x, so the set combines negative masses with a falling line,
        // an intercept of 0 and no real curvature.
        QTest::newRow("negative masses") << P({{-100, 10}, {-200, 20}, {300, -30}});
    }
    void degenerateStandardsStayFinite()
    {
        QFETCH(Points, points);
        for (TCalFitType type : {cfLeastSquares, cfQuadratic}) {
            const TCalibrationFitResult r = TCalibrationFit::Calibrate(points, type, 10);
            QVERIFY(AllFinite(r));
            // The coefficients come from the fit just made and may be all zero, so the mass
            // calculation has to stay finite by itself, also for responses near the ends of the
            // scale and of either sign.
            for (float response : {0.0f, 1.0f, 1e30f, -1e30f}) {
                const TCalMass m = TCalibrationFit::MassFromResponse(response, type, r.Slope, r.Intercept, r.CC);
                QVERIFY(std::isfinite(m.Mass));
            }
        }
    }
};

// No application object is created; the fit works on plain values and needs neither event loop nor
// timer.
QTEST_APPLESS_MAIN(TestCalibrationFit)
#include "tst_calibrationfit.moc"
