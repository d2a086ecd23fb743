#include "workstation/ui/SchematicPictures.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPolygon>
#include <QVector>

namespace SchematicPictures {

namespace {

constexpr int UnitW = 170;
constexpr int UnitH = 225;
const QColor Panel(204, 204, 198);
const QColor Frame(96, 96, 96);
const QColor Ink(24, 24, 24);
const QColor ClosedValve(64, 64, 64);

// A pipe along axis-parallel centre lines, 6 pixels wide (centre c covers c-3..c+2), as a hose
// is drawn: a black wall and the inner colour.
struct TRun
{
    QVector<QPoint> Points;
    QColor Colour;
};

QRect SegmentRect(QPoint a, QPoint b)
{
    return QRect(QPoint(qMin(a.x(), b.x()) - 3, qMin(a.y(), b.y()) - 3), QPoint(qMax(a.x(), b.x()) + 2, qMax(a.y(), b.y()) + 2));
}

// Every wall first, then every inside in order: where pipes meet, the later one's inside runs
// through the earlier one's wall, so joints and branches have no wall across them.
void DrawRuns(QPainter &p, const QList<TRun> &runs)
{
    for (const TRun &r : runs)
        for (int i = 1; i < r.Points.size(); ++i)
            p.fillRect(SegmentRect(r.Points[i - 1], r.Points[i]), Qt::black);
    for (const TRun &r : runs)
        for (int i = 1; i < r.Points.size(); ++i)
            p.fillRect(SegmentRect(r.Points[i - 1], r.Points[i]).adjusted(1, 1, -1, -1), r.Colour);
}

// A valve as two triangles meeting at the centre, across a vertical or horizontal pipe: filled
// with the colour flowing through it when open, dark when closed.
void DrawValve(QPainter &p, QPoint c, bool vertical, bool open, const QColor &flow)
{
    QPolygon a, b;
    if (vertical) {
        a << QPoint(c.x() - 5, c.y() - 6) << QPoint(c.x() + 5, c.y() - 6) << c;
        b << QPoint(c.x() - 5, c.y() + 6) << QPoint(c.x() + 5, c.y() + 6) << c;
    } else {
        a << QPoint(c.x() - 6, c.y() - 5) << QPoint(c.x() - 6, c.y() + 5) << c;
        b << QPoint(c.x() + 6, c.y() - 5) << QPoint(c.x() + 6, c.y() + 5) << c;
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(open ? flow : ClosedValve);
    p.drawPolygon(a);
    p.drawPolygon(b);
    if (!open) {
        // The closed bar across the pipe.
        p.setPen(QPen(Qt::black, 2));
        if (vertical)
            p.drawLine(c.x() - 6, c.y(), c.x() + 6, c.y());
        else
            p.drawLine(c.x(), c.y() - 6, c.x(), c.y() + 6);
    }
    p.setBrush(Qt::NoBrush);
}

QFont SmallFont(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void Label(QPainter &p, const QRect &r, const QString &text, int pixels = 8, const QColor &colour = Ink,
           bool bold = false, int align = Qt::AlignCenter)
{
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(SmallFont(pixels, bold));
    p.setPen(colour);
    p.drawText(r, align, text);
    p.restore();
}

void DrawBox(QPainter &p, const QRect &r, const QString &text)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(40, 56, 88));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setBrush(Qt::NoBrush);
    Label(p, r, text, 9, Qt::white, true);
}

QImage NewUnitImage()
{
    QImage img(UnitW, UnitH, QImage::Format_ARGB32);
    img.fill(Panel);
    QPainter p(&img);
    p.setPen(QPen(Frame, 1));
    p.drawRect(0, 0, UnitW - 1, UnitH - 1);
    return img;
}

// ---- the gold trap: a quartz tube with gold wool in a heater coil (54 x 38 for the gas unit;
// the Vantrel picture draws it larger).
void DrawTrap(QPainter &p, const QRect &r, int status, bool caption)
{
    p.save();
    p.translate(r.topLeft());
    const qreal sx = r.width() / 54.0, sy = r.height() / 38.0;
    p.scale(sx, sy);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF tube(3, 13.5, 48, 11);
    if (status == 1) {
        // Heating: the coil glows and so does the air around it.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 120, 0, 110));
        p.drawRoundedRect(QRectF(1, 10, 52, 18), 5, 5);
    }
    p.setPen(QPen(QColor(90, 100, 110), 1));
    p.setBrush(status == 2 ? QColor(200, 228, 255) : QColor(232, 240, 246));
    p.drawRoundedRect(tube, 4, 4);
    // The gold.
    p.setPen(Qt::NoPen);
    p.setBrush(status == 1 ? QColor(255, 205, 40) : QColor(214, 164, 30));
    p.drawRect(QRectF(15, 16, 24, 6));
    p.setBrush(QColor(150, 110, 10));
    for (int x = 17; x < 38; x += 4)
        p.drawEllipse(QPointF(x, 18.5 + (x % 8 == 1 ? 1 : -0.5)), 0.8, 0.8);
    // The coil, or the cooling jacket.
    if (status == 2) {
        p.setPen(QPen(QColor(0, 100, 230), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(9, 10.5, 36, 17), 3, 3);
        for (int x = 13; x <= 41; x += 7)
            p.drawLine(QPointF(x, 10.5), QPointF(x, 27.5));
    } else {
        p.setPen(QPen(status == 1 ? QColor(230, 30, 0) : QColor(120, 120, 120), status == 1 ? 1.6 : 1.2));
        for (int x = 11; x <= 41; x += 4)
            p.drawLine(QPointF(x, 26.5), QPointF(x + 3, 11.5));
    }
    p.restore();
    if (caption) {
        static const char *texts[3] = {"IDLE", "HEAT", "COOL"};
        static const QColor colours[3] = {QColor(80, 80, 80), QColor(210, 0, 0), QColor(0, 80, 210)};
        const QRect text(r.left(), r.top() + qRound(27 * r.height() / 38.0), r.width(), qRound(11 * r.height() / 38.0));
        Label(p, text, QString::fromLatin1(texts[status]), 9, colours[status], true);
    }
}

QImage DrawGoldTrap(int status)
{
    QImage img(54, 38, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    DrawTrap(p, img.rect(), status, true);
    return img;
}

// ---- the OV2 gas unit.  Argon comes in at the foot on the left and reaches flush valve 3
// (trap 1, towards the detector) and flush valve 4 (trap 2 and the sample port, so that the
// sample line and the by-pass are purged); the sample comes in at the foot between the traps
// and passes trap 2; both traps' outlets meet under the detector, trap 2's through the block
// valve.  The pipes at the foot meet the hoses of the schematic: argon at x 40..45, sample at
// 104..109, by-pass at 136..141.
QImage DrawGasUnit(int bitmapNo)
{
    const bool v3 = bitmapNo & 1;
    const bool v4 = bitmapNo & 2;
    const QColor argon = QColor::fromRgb(Argon);
    const QColor idle = QColor::fromRgb(Idle);
    const QColor sample = QColor::fromRgb(Sample);
    const QColor through3 = v3 ? argon : idle;
    const QColor through4 = v4 ? argon : idle;
    const QColor sampleLine = v4 ? argon : sample;

    QImage img = NewUnitImage();
    QPainter p(&img);
    Label(p, QRect(4, 32, 84, 12), QStringLiteral("OV2 GAS UNIT"), 9, Ink, true, Qt::AlignLeft | Qt::AlignVCenter);
    DrawBox(p, QRect(92, 4, 74, 41), QStringLiteral("DETECTOR"));

    const int foot = UnitH + 3; // pipes leave the picture open at its edges
    QList<TRun> runs;
    const int arm = Valve4.y(); // the argon inlet's two arms
    runs << TRun{{QPoint(43, foot), QPoint(43, arm)}, argon}                          // argon inlet
         << TRun{{QPoint(43, arm), QPoint(20, arm), QPoint(20, Valve3.y())}, argon}   // up to valve 3
         << TRun{{QPoint(43, arm), QPoint(Valve4.x(), arm)}, argon}                   // up to valve 4
         << TRun{{QPoint(20, Valve3.y()), QPoint(20, 110), QPoint(51, 110), QPoint(51, 164)}, through3}
         << TRun{{QPoint(Valve4.x(), arm), QPoint(107, arm)}, through4}
         << TRun{{QPoint(139, foot), QPoint(139, 205), QPoint(UnitW + 3, 205)}, through4} // by-pass, vent
         << TRun{{QPoint(91, 164), QPoint(91, 80), QPoint(135, 80)}, through3}        // trap 1 out
         << TRun{{QPoint(160, 164), QPoint(160, 80), QPoint(135, 80)}, sampleLine}    // trap 2 out
         << TRun{{QPoint(107, foot), QPoint(107, 130), QPoint(120, 130), QPoint(120, 164)}, sampleLine}
         // to the detector: its wall meets the detector's, so the argon colour stays within the
         // unit's argon rectangle (124, 45)-(146, 76) above the traps
         << TRun{{QPoint(135, 80), QPoint(135, 48)}, v3 || v4 ? argon : sample};
    DrawRuns(p, runs);
    DrawValve(p, Valve3, true, v3, argon);
    DrawValve(p, Valve4, false, v4, argon);
    DrawValve(p, QPoint(160, 95), true, true, sampleLine); // the block valve (its cross says closed)

    Label(p, QRect(26, 144, 16, 12), QStringLiteral("V3"), 8, Ink, true);
    Label(p, QRect(68, 212, 16, 12), QStringLiteral("V4"), 8, Ink, true);
    Label(p, QRect(136, 89, 18, 12), QStringLiteral("V6"), 8, Ink, true);
    Label(p, QRect(50, 187, 40, 10), QStringLiteral("TRAP 1"), 8);
    Label(p, QRect(119, 187, 40, 10), QStringLiteral("TRAP 2"), 8);
    Label(p, QRect(2, 212, 36, 12), QStringLiteral("ARGON"), 8, Ink, false, Qt::AlignLeft | Qt::AlignVCenter);
    Label(p, QRect(144, 210, 26, 12), QStringLiteral("VENT"), 8);
    // Which flush valves are open, in words too.
    Label(p, QRect(4, 46, 84, 11), QStringLiteral("Flush 1 %1").arg(v3 ? QStringLiteral("open") : QStringLiteral("closed")),
          8, Ink, false, Qt::AlignLeft | Qt::AlignVCenter);
    Label(p, QRect(4, 57, 84, 11), QStringLiteral("Flush 2 %1").arg(v4 ? QStringLiteral("open") : QStringLiteral("closed")),
          8, Ink, false, Qt::AlignLeft | Qt::AlignVCenter);
    return img;
}

QImage DrawCross()
{
    QImage img(14, 14, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A white rim, so that the cross reads on a red (argon off) valve as well as on a lime or cyan
    // one.
    for (const QPen &pen : {QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap),
                            QPen(QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap)}) {
        p.setPen(pen);
        p.drawLine(QPointF(2.5, 2.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 2.5), QPointF(2.5, 11.5));
    }
    return img;
}

// ---- the DUD Vantrel unit.  The sample (or the carrier) passes the remote trap, then the
// transfer line to the collection trap and on to the detector; while sampling the pump draws
// the sample through the remote trap.
QImage DrawVantrel(int condition)
{
    enum { NotSampling, PreSampling, Sampling, HeatC, HeatR, CoolC, CoolR };
    static const char *captions[7][2] = {
        {"NOT SAMPLING", ""},          {"PRE-SAMPLING", "carrier purge"},
        {"SAMPLING", "pump on"},       {"HEATING", "COLLECTION TRAP"},
        {"HEATING", "REMOTE TRAP"},    {"COOLING", "COLLECTION TRAP"},
        {"COOLING", "REMOTE TRAP"},
    };
    const bool sampling = condition == Sampling;
    const bool carrier = condition != NotSampling && condition != Sampling;
    const QColor argon = QColor::fromRgb(Argon);
    const QColor idle = QColor::fromRgb(Idle);
    const QColor sample = QColor::fromRgb(Sample);
    const QColor shared = sampling ? sample : carrier ? argon : idle;

    QImage img = NewUnitImage();
    QPainter p(&img);
    DrawBox(p, QRect(104, 4, 62, 34), QStringLiteral("DETECTOR"));
    // The condition, in words, in a box of its own colour.
    const QRect state(4, 32, 94, 36);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(condition == HeatC || condition == HeatR   ? QColor(255, 214, 190)
               : condition == CoolC || condition == CoolR ? QColor(200, 224, 255)
               : sampling                                 ? QColor(200, 250, 250)
               : carrier                                  ? QColor(214, 250, 214)
                                                          : QColor(230, 230, 230));
    p.drawRect(state.adjusted(0, 0, -1, -1));
    p.setBrush(Qt::NoBrush);
    Label(p, QRect(state.left(), state.top() + 3, state.width(), 14), QString::fromLatin1(captions[condition][0]), 10,
          Ink, true);
    Label(p, QRect(state.left(), state.top() + 18, state.width(), 14), QString::fromLatin1(captions[condition][1]), 8,
          Ink, false);

    const int foot = UnitH + 3;
    QList<TRun> runs;
    runs << TRun{{QPoint(-3, 111), QPoint(8, 111)}, sampling ? sample : idle}                          // sample in
         << TRun{{QPoint(30, foot), QPoint(30, 160), QPoint(8, 160), QPoint(8, 111)}, carrier ? argon : idle}
         << TRun{{QPoint(8, 111), QPoint(16, 111)}, shared}
         << TRun{{QPoint(72, 111), QPoint(85, 111)}, shared}
         << TRun{{QPoint(85, 111), QPoint(98, 111)}, carrier ? argon : idle}
         << TRun{{QPoint(85, 111), QPoint(85, 161)}, sampling ? sample : idle}                         // to the pump
         << TRun{{QPoint(85, 179), QPoint(85, foot)}, sampling ? sample : idle}
         << TRun{{QPoint(154, 111), QPoint(162, 111), QPoint(162, 37)}, carrier ? argon : idle};       // to the detector
    DrawRuns(p, runs);
    // The pump: a wheel in its housing, turning while it samples.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(sampling ? QColor(150, 240, 240) : QColor(190, 190, 190));
    p.drawEllipse(QPointF(85, 170), 9, 9);
    p.setPen(QPen(Qt::black, 1.4));
    for (int i = 0; i < 3; ++i) {
        QTransform t;
        t.translate(85, 170);
        t.rotate(i * 120 + (sampling ? 30 : 0));
        p.drawLine(t.map(QPointF(0, 0)), t.map(QPointF(0, -7)));
    }
    p.setRenderHint(QPainter::Antialiasing, false);

    const int r = condition == HeatR ? 1 : condition == CoolR ? 2 : 0;
    const int c = condition == HeatC ? 1 : condition == CoolC ? 2 : 0;
    DrawTrap(p, QRect(14, 91, 60, 40), r, true);
    DrawTrap(p, QRect(96, 91, 60, 40), c, true);
    Label(p, QRect(14, 132, 60, 10), QStringLiteral("REMOTE"), 8, Ink, true);
    Label(p, QRect(96, 132, 60, 10), QStringLiteral("COLLECTION"), 8, Ink, true);
    Label(p, QRect(2, 80, 50, 10), QStringLiteral("SAMPLE IN"), 7, Ink, false, Qt::AlignLeft | Qt::AlignVCenter);
    Label(p, QRect(34, 204, 50, 12), QStringLiteral("CARRIER"), 8, Ink, false, Qt::AlignLeft | Qt::AlignVCenter);
    Label(p, QRect(97, 164, 40, 12), QStringLiteral("PUMP"), 8, Ink, false, Qt::AlignLeft | Qt::AlignVCenter);
    return img;
}

QImage Draw(const QString &name)
{
    auto numbered = [&](const char *stem, int count) {
        const QString s = QLatin1String(stem);
        if (!name.startsWith(s) || name.size() != s.size() + 1)
            return -1;
        const int n = name.at(s.size()).digitValue();
        return n >= 0 && n < count ? n : -1;
    };
    if (const int n = numbered("GasUnit", 4); n >= 0)
        return DrawGasUnit(n);
    if (const int n = numbered("GOLDTRAP", 3); n >= 0)
        return DrawGoldTrap(n);
    if (const int n = numbered("VANTREL", 7); n >= 0)
        return DrawVantrel(n);
    if (name == QLatin1String("CROSS"))
        return DrawCross();
    return QImage();
}

} // namespace

const QImage &Picture(const QString &name)
{
    static QHash<QString, QImage> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, Draw(name));
    return *it;
}

} // namespace SchematicPictures
