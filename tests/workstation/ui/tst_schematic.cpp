// The instrument schematic on the main window: its pictures follow the commands the link
// processes (the simulator's instrument model answers on a scripted line), the argon lines and
// pipes change colour, the block valve's cross comes and goes, the pipe pieces open the walls
// where they meet.
//
// Pictures for a person: OV_SCREENSHOT_DIR=<dir> saves each schematic state and the gallery;
// OV_SCREENSHOT_HOLD_MS=<ms> keeps the gallery (every state side by side) on the screen that
// long, for /work/shared/tools/screenshot.

#include "ScreenShots.h"
#include "SimulatedLine.h"
#include "TestSupport.h"

#include "workstation/ui/CustomConnectors.h"
#include "workstation/ui/GasUnit.h"
#include "workstation/ui/GoldTrap.h"
#include "workstation/ui/MGVantrel.h"
#include "workstation/ui/OVIIPanel.h"
#include "workstation/ui/SchematicPictures.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QtTest>
#include <memory>

// Needed to carry the orientation through addColumn and QFETCH in bendWalls. It specialises a Qt
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(TBendOrientation)

namespace {

namespace SP = SchematicPictures;

// A panel showing a link that the simulated instrument answers.
struct Bench
{
    TSimulatedLine line;
    // Declared after line and therefore destroyed before it: the panel is handed a pointer to
    // line.Link and must not outlive it.
    TOVIIPanel panel;
    // The link is attached before the line opens, so the panel is already connected when the first
    // traffic comes.
    explicit Bench(TOrvaneType type = gtOV2) : line(type)
    {
        panel.SetLink(&line.Link);
        line.Open();
    }
    // QVERIFY2 returns from Send alone. After a failed command the test is marked as failed, but
    // the caller carries on with its next line.
    void Send(const QString &command) { QVERIFY2(line.Send(command), qPrintable(command)); }
};

// Gives the colour as a QRgb, alpha included, so that it compares directly with the constants in
// SchematicPictures.
QRgb InnerOf(TConnector *c)
{
    return c->InnerColour().rgba();
}

} // namespace

class TestSchematic : public QObject
{
    Q_OBJECT
private slots:
    // One row for each picture, 4 + 3 + 7 + 1 = 15 in all. A new picture needs a row here to be
    // checked for its size and for being distinct.
    void picturesAreDrawnInCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        for (int i = 0; i < 4; ++i)
            QTest::newRow(qPrintable(QStringLiteral("GasUnit%1").arg(i))) << QStringLiteral("GasUnit%1").arg(i) << QSize(170, 225);
        for (int i = 0; i < 3; ++i)
            QTest::newRow(qPrintable(QStringLiteral("GOLDTRAP%1").arg(i))) << QStringLiteral("GOLDTRAP%1").arg(i) << QSize(54, 38);
        for (int i = 0; i < 7; ++i)
            QTest::newRow(qPrintable(QStringLiteral("VANTREL%1").arg(i))) << QStringLiteral("VANTREL%1").arg(i) << QSize(170, 225);
        QTest::newRow("CROSS") << "CROSS" << QSize(14, 14);
    }
    void picturesAreDrawnInCode()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // Held by reference on purpose: the check below compares addresses, which would differ if
        // a copy were taken here.
        const QImage &picture = SP::Picture(name);
        QCOMPARE(picture.size(), size);
        // Drawn once and kept.
        QCOMPARE(&SP::Picture(name), &picture);
        // No two states look alike.
        static QHash<QString, QImage> seen;
        // seen is static, so it survives from row to row, and each picture is compared with all
        // those of the rows before it. Images of different size are unequal anyway, so the check
        // matters within a family such as VANTREL0 to VANTREL6. A row that is run alone has
        // nothing to be compared with.
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QVERIFY2(it.value() != picture, qPrintable(name + " looks like " + it.key()));
        seen.insert(name, picture);
    }

    // An unknown name yields a null image. "GasUnit4" is one past the last state, and "VANTREL"
    // lacks its number.
    void unknownPictureIsNull()
    {
        QVERIFY(SP::Picture("GasUnit4").isNull());
        QVERIFY(SP::Picture("VANTREL").isNull());
    }

    // The flush valves on the four pictures: a valve open shows the argon flowing through it.
    void flushValvesOnThePictures()
    {
        // The picture number is a pair of bits: 1 for valve 3 and 2 for valve 4. GasUnit2 thus has
        // valve 3 closed and valve 4 open.
        for (int n = 0; n < 4; ++n) {
            const QImage &p = SP::Picture(QStringLiteral("GasUnit%1").arg(n));
            QCOMPARE(p.pixel(SP::Valve3 + QPoint(0, -3)) == SP::Argon, bool(n & 1));
            // The bool() matters: n & 2 is 0 or 2, and a 2 compared with true as a number would
            // not be equal.
            QCOMPARE(p.pixel(SP::Valve4 + QPoint(-3, 0)) == SP::Argon, bool(n & 2));
            // With valve 4 open the sample line is purged with argon.
            QCOMPARE(p.pixel(SP::SampleLine), n & 2 ? SP::Argon : SP::Sample);
            // The stored pictures always have argon at the inlet. The colour for argon switched
            // off is put in later, in what Rendered() returns.
            QCOMPARE(p.pixel(SP::ArgonInlet), SP::Argon);
        }
    }

    // Walks through all four valve states, changing one valve at a time: 0, 1, 3, 2 and back to 0.
    // Each command may change only its own bit, so !G3L takes 3 to 2 and leaves valve 4 open.
    void gasUnitFollowsTheFlushValves()
    {
        Bench b;
        TGasUnit *unit = b.panel.GasUnit;
        QCOMPARE(unit->PictureName(), QString("GasUnit0"));
        b.Send("!G3H");
        QCOMPARE(unit->PictureName(), QString("GasUnit1"));
        b.Send("!G4H");
        QCOMPARE(unit->PictureName(), QString("GasUnit3"));
        b.Send("!G3L");
        QCOMPARE(unit->PictureName(), QString("GasUnit2"));
        b.Send("!G4L");
        QCOMPARE(unit->PictureName(), QString("GasUnit0"));
        // The link's reset shows the reset state again.
        b.Send("!G4H");
        // Valve 4 was opened again just before, so the unit shows GasUnit2 here and the return to
        // GasUnit0 can only come from the reset.
        b.line.Link.SetResetCommunications(true);
        QCOMPARE(unit->PictureName(), QString("GasUnit0"));
    }

    void trapsShowHeatingAndCooling()
    {
        Bench b;
        b.Send("!G0H");
        QCOMPARE(b.panel.GasUnit->GoldTrap1->PictureName(), QString("GOLDTRAP1"));
        b.Send("!G1H");
        QCOMPARE(b.panel.GasUnit->GoldTrap2->PictureName(), QString("GOLDTRAP2"));
        b.Send("!G0L");
        // Trap 1 goes back to idle first, so the cooling seen next is the work of !G5H and nothing
        // left over from !G0H.
        QCOMPARE(b.panel.GasUnit->GoldTrap1->Status(), gtsIdle);
        b.Send("!G5H");
        QCOMPARE(b.panel.GasUnit->GoldTrap1->Status(), gtsCool);
        QCOMPARE(b.panel.GasUnit->GoldTrap1->pos(), QPoint(43, 148));
        QCOMPARE(b.panel.GasUnit->GoldTrap2->pos(), QPoint(112, 148));
    }

    void blockValveCross()
    {
        Bench b;
        TGasUnit *unit = b.panel.GasUnit;
        // The CROSS picture is 14 by 14 pixels, so 7 pixels in from its corner is the middle,
        // where the strokes meet.
        const QPoint crossCentre = SP::CrossAt + QPoint(7, 7);
        // The colour underneath is read and not written down as a constant, so the test just
        // demands that removing the cross brings back what was there.
        const QRgb open = unit->Rendered().pixel(crossCentre);
        // The sense is inverted compared with the flush valves: L puts the cross on, and H takes
        // it off.
        b.Send("!G6L");
        QVERIFY(unit->BlockOn());
        QCOMPARE(unit->Rendered().pixel(crossCentre), qRgb(200, 0, 0));
        // The cross is laid over the picture while rendering and is no picture state of its own,
        // so the name follows the flush valves alone.
        QCOMPARE(unit->PictureName(), QString("GasUnit0"));
        b.Send("!G6H");
        QVERIFY(!unit->BlockOn());
        QCOMPARE(unit->Rendered().pixel(crossCentre), open);
        QCOMPARE(unit->PictureName(), QString("GasUnit0"));
    }

    void argonOffTurnsTheArgonLinesRed()
    {
        Bench b;
        TGasUnit *unit = b.panel.GasUnit;
        QList<TConnector *> argonPipes = {b.panel.HoseGas1, b.panel.BendGas12, b.panel.HoseGas2};
        QCOMPARE(unit->Rendered().pixel(SP::ArgonInlet), SP::Argon);
        // Here H means that the argon is off, and the !G2L further down brings it back.
        b.Send("!G2H");
        QVERIFY(!unit->ArgonOn());
        QCOMPARE(unit->Rendered().pixel(SP::ArgonInlet), SP::ArgonOff);
        // The riser to the detector lies in the upper argon rectangle (124, 45)-(146, 76).
        b.Send("!G3H");
        QCOMPARE(unit->Rendered().pixel(135, 60), SP::ArgonOff);
        for (TConnector *c : argonPipes)
            QVERIFY2(InnerOf(c) == SP::ArgonOff, qPrintable(c->objectName()));
        // Nothing of the picture stays lime inside the argon rectangles.
        const QImage r = unit->Rendered();
        // Scans two rectangles in one loop. Rows 45 to 75 cover x from 124 to 145, and rows 76 to
        // 224 cover the full width from 0 to 169.
        for (int y = 45; y < 225; ++y)
            for (int x = y < 76 ? 124 : 0; x < (y < 76 ? 146 : 170); ++x)
                QVERIFY2(r.pixel(x, y) != SP::Argon, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        b.Send("!G2L");
        QCOMPARE(unit->Rendered().pixel(SP::ArgonInlet), SP::Argon);
        for (TConnector *c : argonPipes)
            QCOMPARE(InnerOf(c), SP::Argon);
    }

    void pipesFollowTheRoute()
    {
        Bench b;
        TOVIIPanel &p = b.panel;
        // On the sample route this hose covers x from 1 to 113. The purge route shortens it to 110
        // pixels, so it then ends at x 110.
        QCOMPARE(p.HoseSample2->geometry(), QRect(1, 259, 113, 6));
        QCOMPARE(p.HoseSMGas2->geometry(), QRect(123, 259, 23, 6));
        QCOMPARE(p.BendSample23->Orientation(), boNW);
        QCOMPARE(InnerOf(p.HoseSample3), SP::Sample);
        QCOMPARE(InnerOf(p.HoseSMGas1), SP::Idle);
        b.Send("!G4H"); // the purge route
        QCOMPARE(p.HoseSample2->width(), 110);
        // The right end stays put, as 123 + 23 and 120 + 26 are both 146. Only the left end moves,
        // three pixels towards the bend.
        QCOMPARE(p.HoseSMGas2->geometry(), QRect(120, 259, 26, 6));
        // The bend's side opening changes from left to right: boNW is open at the left and top,
        // boNE at the top and right, as bendWalls_data lists them.
        QCOMPARE(p.BendSample23->Orientation(), boNE);
        // The pieces are of different classes, and a braced list in a range-for needs one element
        // type, so they are cast to their common base.
        for (TConnector *c : {static_cast<TConnector *>(p.HoseSample3), static_cast<TConnector *>(p.BendSample23),
                              static_cast<TConnector *>(p.HoseSMGas1), static_cast<TConnector *>(p.BendSMGas12),
                              static_cast<TConnector *>(p.HoseSMGas2)})
            QVERIFY2(InnerOf(c) == SP::Argon, qPrintable(c->objectName()));
        // The shortened hose is cut off from the purge flow and keeps the sample colour.
        QCOMPARE(InnerOf(p.HoseSample2), SP::Sample);
        b.Send("!G2H");
        QCOMPARE(InnerOf(p.HoseSMGas2), SP::ArgonOff);
        QCOMPARE(InnerOf(p.HoseSample3), SP::ArgonOff);
        // This command brings back the sample route, and the check of HoseGas1 below expects the
        // argon colour again although no !G2L was sent.
        b.Send("!G40");
        QCOMPARE(p.HoseSample2->width(), 113);
        QCOMPARE(InnerOf(p.HoseSample3), SP::Sample);
        QCOMPARE(InnerOf(p.HoseGas1), SP::Argon);
    }

    // Where hoses meet each other and the unit's own pipes, the inside runs on: no wall across.
    void pipesJoinWithoutWalls()
    {
        // A new Bench for each route, so the second one starts from the reset state and not from
        // what the first left behind.
        for (const char *route : {"!G4L", "!G4H"}) {
            Bench b;
            b.Send(route);
            b.panel.show();
            const QImage shot = b.panel.grab().toImage();
            // Any of the three filling colours counts as inside, so these checks look for walls
            // alone. pipesFollowTheRoute checks which colour belongs where.
            auto inner = [&](int x, int y) {
                const QRgb c = shot.pixel(x, y);
                return c == SP::Sample || c == SP::Argon || c == SP::Idle;
            };
            // The gas line: HoseGas1 -> BendGas12 -> HoseGas2 -> the unit's argon inlet.
            for (int x = 2; x < 54; ++x)
                QVERIFY2(inner(x, 251), qPrintable(QStringLiteral("%1 gas line x %2").arg(route).arg(x)));
            for (int y = 232; y < 253; ++y)
                QVERIFY2(inner(52, y), qPrintable(QStringLiteral("%1 gas riser y %2").arg(route).arg(y)));
            // The sample port and the by-pass enter the unit's foot.
            for (int y = 240; y < 262; ++y) {
                QVERIFY2(inner(116, y), qPrintable(QStringLiteral("%1 sample y %2").arg(route).arg(y)));
                QVERIFY2(inner(148, y), qPrintable(QStringLiteral("%1 by-pass y %2").arg(route).arg(y)));
            }
            // route is a plain char pointer, so it is wrapped to compare the text and not the
            // address.
            const bool purge = QLatin1String(route) == QLatin1String("!G4H");
            // Sample route: the sample hose runs into the bend; purge route: the bend turns to
            // the by-pass and the sample hose stops short of it.
            for (int x = 100; x < 118; ++x)
                QVERIFY2(inner(x, 261) == (!purge || x <= 110 || x >= 115), qPrintable(QStringLiteral("%1 x %2").arg(route).arg(x)));
            for (int x = 116; x < 150; ++x)
                QVERIFY2(inner(x, 261) == (purge || x <= 118 || x >= 123), qPrintable(QStringLiteral("%1 x %2").arg(route).arg(x)));
            SaveShot(&b.panel, QStringLiteral("schematic-join-%1").arg(purge ? "purge" : "sample"));
        }
    }

    void vantrelPictures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("picture");
        QTest::newRow("!G3H pre-sampling") << "!G3H" << "VANTREL1";
        QTest::newRow("!G5H sampling") << "!G5H" << "VANTREL2";
        QTest::newRow("!G7H collection heat") << "!G7H" << "VANTREL3";
        QTest::newRow("!H01 remote heat") << "!H01" << "VANTREL4";
        QTest::newRow("!G0H collection cool") << "!G0H" << "VANTREL5";
        QTest::newRow("!G6H remote cool") << "!G6H" << "VANTREL6";
        QTest::newRow("!G4L not sampling") << "!G4L" << "VANTREL0";
    }
    void vantrelPictures()
    {
        QFETCH(QString, command);
        QFETCH(QString, picture);
        Bench b(gtDUDVantrel);
        QCOMPARE(b.line.Link.GType(), gtDUDVantrel);
        QVERIFY(b.panel.Vantrel->isVisibleTo(&b.panel));
        QVERIFY(!b.panel.GasUnit->isVisibleTo(&b.panel));
        // With this instrument type the whole drawing is a single picture, so neither the gas unit
        // nor any of the pipes may show.
        for (TConnector *c : b.panel.Pipes())
            QVERIFY(!c->isVisibleTo(&b.panel));
        b.Send("!G3H"); // from pre-sampling, so that every row changes the picture
        // The first row sends !G3H a second time, and the repeat has to leave VANTREL1 in place.
        b.Send(command);
        QCOMPARE(b.panel.Vantrel->PictureName(), picture);
        // The carrier switch changes nothing.
        b.Send("!G1H");
        QCOMPARE(b.panel.Vantrel->PictureName(), picture);
        b.Send("!G1L");
        QCOMPARE(b.panel.Vantrel->PictureName(), picture);
    }

    void bendWalls_data()
    {
        QTest::addColumn<TBendOrientation>("orientation");
        QTest::addColumn<QString>("open"); // the sides without a wall
        QTest::newRow("boNE") << boNE << "TR";
        QTest::newRow("boSE") << boSE << "RB";
        QTest::newRow("boSW") << boSW << "BL";
        QTest::newRow("boNW") << boNW << "LT";
    }
    // The bend is rendered on its own, without panel or link, and each pixel of its 6 by 6 square
    // is checked.
    void bendWalls()
    {
        QFETCH(TBendOrientation, orientation);
        QFETCH(QString, open);
        TBend bend;
        QCOMPARE(bend.size(), QSize(6, 6));
        QCOMPARE(bend.WallThickness(), 1);
        bend.SetInnerColour(Qt::cyan);
        bend.SetOrientation(orientation);
        const QImage img = bend.Render();
        const QRgb wall = qRgb(0, 0, 0), inner = qRgb(0, 255, 255);
        // Each side's middle pixels are wall unless the side is open; the corners stay wall.
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(img.pixel(i, 0), open.contains('T') ? inner : wall);
            QCOMPARE(img.pixel(5, i), open.contains('R') ? inner : wall);
            QCOMPARE(img.pixel(i, 5), open.contains('B') ? inner : wall);
            QCOMPARE(img.pixel(0, i), open.contains('L') ? inner : wall);
            for (int j = 1; j <= 4; ++j)
                QCOMPARE(img.pixel(i, j), inner);
        }
        // Even the corner between two open sides remains wall: for boNE that is (5, 0).
        for (const QPoint corner : {QPoint(0, 0), QPoint(5, 0), QPoint(0, 5), QPoint(5, 5)})
            QCOMPARE(img.pixel(corner), wall);
    }

    // The longer side decides which way a hose runs. At 30 by 6 it lies flat and is open at x 0
    // and x 29; at 6 by 12 it stands upright and is open at the top and bottom.
    void hoseOpensItsShortEnds()
    {
        THose hose;
        QCOMPARE(hose.size(), QSize(30, 6));
        hose.SetInnerColour(Qt::green);
        QImage img = hose.Render();
        QCOMPARE(img.pixel(0, 3), qRgb(0, 255, 0));
        QCOMPARE(img.pixel(29, 3), qRgb(0, 255, 0));
        QCOMPARE(img.pixel(10, 0), qRgb(0, 0, 0));
        QCOMPARE(img.pixel(10, 5), qRgb(0, 0, 0));
        hose.resize(6, 12);
        hose.SetWallThickness(2);
        img = hose.Render();
        QCOMPARE(img.pixel(3, 0), qRgb(0, 255, 0));
        QCOMPARE(img.pixel(3, 11), qRgb(0, 255, 0));
        // With walls 2 pixels thick, x 1 is the inner pixel of the left wall and x 4 the first of
        // the right one, which leaves x 2 and 3 for the inside.
        QCOMPARE(img.pixel(1, 6), qRgb(0, 0, 0));
        QCOMPARE(img.pixel(4, 6), qRgb(0, 0, 0));
        QCOMPARE(img.pixel(0, 0), qRgb(0, 0, 0));
    }

    // Every state side by side, for a person to look at.
    void gallery()
    {
        // An unset variable or one that is not a number gives 0, which counts as no wish to hold
        // the window.
        const int hold = qEnvironmentVariableIntValue("OV_SCREENSHOT_HOLD_MS");
        const QString folder = qEnvironmentVariable("OV_SCREENSHOT_DIR");
        if (hold <= 0 && folder.isEmpty())
            QSKIP("OV_SCREENSHOT_HOLD_MS or OV_SCREENSHOT_DIR shows the gallery");
        QWidget window;
        window.setWindowTitle("Schematic");
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(2);
        // Each Bench sits behind a pointer because its panel refers to its own line.Link, and the
        // address must not change when the vector grows. The vector is declared after window and
        // so is destroyed first, which lets the panels leave their cells before the cells go.
        std::vector<std::unique_ptr<Bench>> benches;
        auto add = [&](TOrvaneType type, const QStringList &commands, const QString &title, int row, int col) {
            benches.push_back(std::make_unique<Bench>(type));
            Bench &b = *benches.back();
            for (const QString &c : commands)
                b.Send(c);
            auto *cell = new QWidget(&window);
            auto *v = new QVBoxLayout(cell);
            v->setContentsMargins(2, 2, 2, 2);
            v->setSpacing(1);
            v->addWidget(new QLabel(title, cell));
            // Placing the panel in a cell makes the cell its Qt parent, although the panel remains
            // a member of its Bench.
            b.panel.setParent(cell);
            v->addWidget(&b.panel);
            grid->addWidget(cell, row, col);
            // replace() changes the string in place, so it works on a copy of the title: "OV2
            // !G0H" is saved as "schematic-OV2-G0H".
            SaveShot(&b.panel, "schematic-" + QString(title).replace(' ', '-').replace('!', ""));
        };
        add(gtOV2, {}, "OV2 reset", 0, 0);
        add(gtOV2, {"!G0H"}, "OV2 !G0H", 0, 1);
        // Every cell has its own Bench in the reset state, so the commands of the cells to the
        // left are sent again before the new one.
        add(gtOV2, {"!G0H", "!G4H"}, "+ !G4H", 0, 2);
        add(gtOV2, {"!G0H", "!G4H", "!G2H"}, "+ !G2H", 0, 3);
        add(gtOV2, {"!G0H", "!G4H", "!G2H", "!G6L"}, "+ !G6L", 0, 4);
        add(gtOV2, {"!G3H", "!G7H", "!G5H"}, "OV2 !G3H !G7H !G5H", 0, 5);
        const char *vantrel[7][2] = {{"!G4L", "VANTREL0"}, {"!G3H", "VANTREL1"}, {"!G5H", "VANTREL2"}, {"!G7H", "VANTREL3"},
                                     {"!H01", "VANTREL4"}, {"!G0H", "VANTREL5"}, {"!G6H", "VANTREL6"}};
        // The pictures fill rows 1 and 2, four to a row: i = 5 lands in row 2, column 1.
        for (int i = 0; i < 7; ++i)
            add(gtDUDVantrel, {"!G3H", vantrel[i][0]}, QString("Vantrel ") + vantrel[i][1], 1 + i / 4, i % 4);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // qWait keeps the event loop running, so the window goes on painting while it is held.
        if (hold > 0)
            QTest::qWait(hold);
        SaveShot(&window, "schematic-gallery");
        // A parent deletes its children, but these panels belong to the benches. Detaching them
        // leaves the window nothing of theirs to delete.
        for (auto &b : benches)
            b->panel.setParent(nullptr);
    }
};

QTEST_MAIN(TestSchematic)
#include "tst_schematic.moc"
