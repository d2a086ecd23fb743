// Byte layouts of the method and result records, the sample-notes comma text, and the mapping
// between a results-grid row and a result record.

#include "workstation/data/ByteLayout.h"
#include "workstation/data/MyRecords.h"

#include "platform/core/Formatting.h"
#include "platform/core/StringGridModel.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace ByteLayout;

// ------------------------------------------------------------------------------ TMethodRec

QByteArray TMethodRec::Encode() const
{
    QByteArray out(Size, '\0');
    char *b = out.data();
    PutShort(b, 0, 50, Method_Name);
    PutDouble(b, 51, Last_Mod);
    PutInt32(b, 59, AutoRange);
    PutInt32(b, 63, Gain);
    PutInt32(b, 67, Mode);
    PutInt32(b, 71, BaseLine_checkValue);
    PutInt32(b, 75, BaseLine_checkType);
    PutInt32(b, 79, Filter_F);
    PutInt32(b, 83, C_mode.Delay);
    PutInt32(b, 87, C_mode.Heat);
    PutInt32(b, 91, C_mode.Cool);
    PutInt32(b, 95, R_mode.Delay);
    PutInt32(b, 99, R_mode.Heat);
    PutInt32(b, 103, R_mode.Cool);
    PutInt32(b, 107, R_mode.TDelay);
    PutShort(b, 111, 255, Notes);
    return out;
}

TMethodRec TMethodRec::Decode(const char *b)
{
    TMethodRec r;
    r.Method_Name = GetShort(b, 0, 50);
    r.Last_Mod = GetDouble(b, 51);
    r.AutoRange = GetInt32(b, 59);
    r.Gain = GetInt32(b, 63);
    r.Mode = GetInt32(b, 67);
    r.BaseLine_checkValue = GetInt32(b, 71);
    r.BaseLine_checkType = GetInt32(b, 75);
    r.Filter_F = GetInt32(b, 79);
    r.C_mode.Delay = GetInt32(b, 83);
    r.C_mode.Heat = GetInt32(b, 87);
    r.C_mode.Cool = GetInt32(b, 91);
    r.R_mode.Delay = GetInt32(b, 95);
    r.R_mode.Heat = GetInt32(b, 99);
    r.R_mode.Cool = GetInt32(b, 103);
    r.R_mode.TDelay = GetInt32(b, 107);
    r.Notes = GetShort(b, 111, 255);
    return r;
}

// ------------------------------------------------------------------------------ result records

// Both layouts share their first 201 bytes; from R_MMode on the older one lies 8 bytes earlier
// because it has no R_Rsquared.
namespace {

template <typename R> void EncodeResult(const R &r, char *b, bool current, double rsquared)
{
    PutShort(b, 0, 20, r.R_Type);
    PutShort(b, 21, 20, r.R_Name);
    PutShort(b, 42, 20, r.R_Id);
    PutShort(b, 63, 20, r.R_Method);
    PutShort(b, 84, 5, r.R_Time);
    PutShort(b, 90, 5, r.R_Flow);
    PutShort(b, 107, 15, r.R_volume);
    PutShort(b, 123, 5, r.R_units);
    PutDouble(b, 129, r.R_concentration);
    PutDouble(b, 137, r.R_p_Height);
    PutDouble(b, 145, r.R_baseLine);
    PutDouble(b, 153, r.R_signal);
    PutDouble(b, 161, r.R_p_Area);
    PutDouble(b, 169, r.R_mass);
    PutDouble(b, 177, r.R_Slope);
    PutDouble(b, 185, r.R_Intercept);
    PutDouble(b, 193, r.R_Coefficient);
    int o = 201;
    if (current) {
        PutDouble(b, 201, rsquared);
        o = 209;
    }
    PutInt32(b, o, r.R_MMode);
    PutInt32(b, o + 4, r.R_FType);
    PutShort(b, o + 8, 10, r.R_blank);
    PutShort(b, o + 19, 10, r.R_Rep);
    PutShort(b, o + 30, 5, r.R_Flag);
    PutShort(b, o + 36, 20, r.R_DateTime);
    PutShort(b, o + 57, 255, r.R_Notes);
}

template <typename R> void DecodeResult(R &r, const char *b, bool current, double &rsquared)
{
    r.R_Type = GetShort(b, 0, 20);
    r.R_Name = GetShort(b, 21, 20);
    r.R_Id = GetShort(b, 42, 20);
    r.R_Method = GetShort(b, 63, 20);
    r.R_Time = GetShort(b, 84, 5);
    r.R_Flow = GetShort(b, 90, 5);
    r.R_volume = GetShort(b, 107, 15);
    r.R_units = GetShort(b, 123, 5);
    r.R_concentration = GetDouble(b, 129);
    r.R_p_Height = GetDouble(b, 137);
    r.R_baseLine = GetDouble(b, 145);
    r.R_signal = GetDouble(b, 153);
    r.R_p_Area = GetDouble(b, 161);
    r.R_mass = GetDouble(b, 169);
    r.R_Slope = GetDouble(b, 177);
    r.R_Intercept = GetDouble(b, 185);
    r.R_Coefficient = GetDouble(b, 193);
    int o = 201;
    rsquared = 0;
    if (current) {
        rsquared = GetDouble(b, 201);
        o = 209;
    }
    r.R_MMode = GetInt32(b, o);
    r.R_FType = GetInt32(b, o + 4);
    r.R_blank = GetShort(b, o + 8, 10);
    r.R_Rep = GetShort(b, o + 19, 10);
    r.R_Flag = GetShort(b, o + 30, 5);
    r.R_DateTime = GetShort(b, o + 36, 20);
    r.R_Notes = GetShort(b, o + 57, 255);
}

} // namespace

QByteArray TResultRec::Encode() const
{
    QByteArray out(Size, '\0');
    EncodeResult(*this, out.data(), true, R_Rsquared);
    PutShort(out.data(), 96, 10, R_temp);
    return out;
}

TResultRec TResultRec::Decode(const char *b)
{
    TResultRec r;
    DecodeResult(r, b, true, r.R_Rsquared);
    r.R_temp = GetShort(b, 96, 10);
    return r;
}

QByteArray TResultRecV3::Encode() const
{
    QByteArray out(Size, '\0');
    EncodeResult(*this, out.data(), false, 0);
    PutShort(out.data(), 96, 10, R_Temp);
    return out;
}

TResultRecV3 TResultRecV3::Decode(const char *b)
{
    TResultRecV3 r;
    double unused;
    DecodeResult(r, b, false, unused);
    r.R_Temp = GetShort(b, 96, 10);
    return r;
}

TResultRec TResultRecV3::ToCurrent() const
{
    TResultRec r;
    r.R_Type = R_Type;
    r.R_Name = R_Name;
    r.R_Id = R_Id;
    r.R_Method = R_Method;
    r.R_Time = R_Time;
    r.R_Flow = R_Flow;
    r.R_temp = R_Temp;
    r.R_volume = R_volume;
    r.R_units = R_units;
    r.R_concentration = R_concentration;
    r.R_p_Height = R_p_Height;
    r.R_baseLine = R_baseLine;
    r.R_signal = R_signal;
    r.R_p_Area = R_p_Area;
    r.R_mass = R_mass;
    r.R_Slope = R_Slope;
    r.R_Intercept = R_Intercept;
    r.R_Coefficient = R_Coefficient;
    r.R_Rsquared = 0;
    r.R_MMode = R_MMode;
    r.R_FType = R_FType;
    r.R_blank = R_blank;
    r.R_Rep = R_Rep;
    r.R_Flag = R_Flag;
    r.R_DateTime = R_DateTime;
    r.R_Notes = R_Notes;
    return r;
}

TResultRecV3 TResultRecV3::FromCurrent(const TResultRec &c)
{
    TResultRecV3 r;
    r.R_Type = c.R_Type;
    r.R_Name = c.R_Name;
    r.R_Id = c.R_Id;
    r.R_Method = c.R_Method;
    r.R_Time = c.R_Time;
    r.R_Flow = c.R_Flow;
    r.R_Temp = c.R_temp;
    r.R_volume = c.R_volume;
    r.R_units = c.R_units;
    r.R_concentration = c.R_concentration;
    r.R_p_Height = c.R_p_Height;
    r.R_baseLine = c.R_baseLine;
    r.R_signal = c.R_signal;
    r.R_p_Area = c.R_p_Area;
    r.R_mass = c.R_mass;
    r.R_Slope = c.R_Slope;
    r.R_Intercept = c.R_Intercept;
    r.R_Coefficient = c.R_Coefficient;
    r.R_MMode = c.R_MMode;
    r.R_FType = c.R_FType;
    r.R_blank = c.R_blank;
    r.R_Rep = c.R_Rep;
    r.R_Flag = c.R_Flag;
    r.R_DateTime = c.R_DateTime;
    r.R_Notes = c.R_Notes;
    return r;
}

TPlotDataList PlotDataFromPoints(const QVector<QPointF> &points)
{
    TPlotDataList out;
    out.reserve(points.size());
    for (const QPointF &p : points)
        out.append(TPlotData{float(p.x()), float(p.y())});
    return out;
}

// ------------------------------------------------------------------------------ notes

static bool NeedsQuotes(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() <= ' ' || c == ',' || c == '"')
            return true;
    return false;
}

QString NotesToCommaText(const QStringList &lines)
{
    if (lines.size() == 1 && lines.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(lines.size());
    for (const QString &l : lines) {
        if (NeedsQuotes(l)) {
            QString q = l;
            q.replace('"', QStringLiteral("\"\""));
            parts << '"' + q + '"';
        } else {
            parts << l;
        }
    }
    return parts.join(',');
}

// Reading follows the writer: items are separated by commas; a quoted item runs to its closing
// quote (doubled quotes inside).  Blanks outside quotes belong to the item, so an unquoted item
// (which cannot contain a blank when we wrote it) is taken as it stands.  A text cut at 255
// characters may end inside a quoted item: that item ends at the end of the text.
QStringList CommaTextToNotes(const QString &text)
{
    QStringList out;
    if (text.isEmpty())
        return out;
    const int n = int(text.size());
    int i = 0;
    while (true) {
        QString item;
        if (i < n && text.at(i) == '"') {
            ++i;
            while (i < n) {
                if (text.at(i) == '"') {
                    if (i + 1 < n && text.at(i + 1) == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
            // anything between the closing quote and the next comma stays with the item
            while (i < n && text.at(i) != ',')
                item += text.at(i++);
        } else {
            while (i < n && text.at(i) != ',')
                item += text.at(i++);
        }
        out << item;
        if (i >= n)
            break;
        ++i; // the comma
        if (i >= n) {
            out << QString();
            break;
        }
    }
    return out;
}

// ------------------------------------------------------------------------------ rows

static QString Cell(const QStringList &row, int col)
{
    return col < row.size() ? row.at(col) : QString();
}

static double CellNumber(const QStringList &row, int col)
{
    // Grid numbers are "%11.5f" texts (leading blanks); a cell that holds no number ("N/A",
    // empty) is stored as 0 rather than failing the whole append.
    double v = 0;
    if (!TryStrToFloat(Cell(row, col).trimmed(), v))
        return 0;
    return v;
}

TResultRec ResultRowToRecord(const QStringList &row, const QStringList &notes, const TResultCalibration &cal)
{
    TResultRec r;
    r.R_Type = Cell(row, 1);
    r.R_Name = Cell(row, 2);
    r.R_Id = Cell(row, 3);
    r.R_Method = Cell(row, 4);
    r.R_Time = Cell(row, 5);
    r.R_Flow = Cell(row, 6);
    r.R_temp = Cell(row, 7);
    r.R_volume = Cell(row, 8);
    r.R_units = Cell(row, 9);
    r.R_concentration = CellNumber(row, 10);
    r.R_p_Height = CellNumber(row, 11);
    r.R_baseLine = CellNumber(row, 12);
    r.R_signal = CellNumber(row, 13);
    r.R_p_Area = CellNumber(row, 14);
    r.R_mass = CellNumber(row, 15);
    r.R_blank = Cell(row, 16);
    r.R_Rep = Cell(row, 17);
    r.R_Flag = Cell(row, 18);
    r.R_DateTime = Cell(row, 23);
    r.R_Notes = NotesToCommaText(notes).left(255);
    r.R_Slope = double(cal.Slope);
    r.R_Intercept = double(cal.Intercept);
    r.R_Coefficient = double(cal.Coefficient);
    r.R_Rsquared = double(cal.Rsquared);
    r.R_MMode = cal.MMode;
    r.R_FType = cal.FType;
    // Texts are cut to their fields as the file will hold them, so the record equals what a
    // reader gets back.
    auto cut = [](QString &s, int n) { s = DecodeShortString(EncodeShortString(s, n).constData(), n); };
    cut(r.R_Type, 20);
    cut(r.R_Name, 20);
    cut(r.R_Id, 20);
    cut(r.R_Method, 20);
    cut(r.R_Time, 5);
    cut(r.R_Flow, 5);
    cut(r.R_temp, 10);
    cut(r.R_volume, 15);
    cut(r.R_units, 5);
    cut(r.R_blank, 10);
    cut(r.R_Rep, 10);
    cut(r.R_Flag, 5);
    cut(r.R_DateTime, 20);
    cut(r.R_Notes, 255);
    return r;
}

// The reading format of the stored numbers: FloatToStrF(v, ffFixed, 11, 5), i.e. rounded half
// away from zero to 11 significant digits, then to 5 decimals.  Opening a result file formats
// ten numbers per entry, so the common case is done here in integers: |v| is scaled to its 11
// significant digits in 64-bit-mantissa arithmetic (exact scaling, one rounding), and any value
// whose digits lie too close to a rounding boundary for that to be certain, or outside 1e-10 ..
// 1e11, goes to FloatToStrF itself.  A test compares both over many values.
QString FixedFiveDecimals(double value, QChar separator)
{
#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ >= 64
    static const auto powers = [] {
        std::array<long double, 21> p{};
        p[0] = 1;
        for (int i = 1; i < 21; ++i)
            p[i] = p[i - 1] * 10; // exact: 10^20 needs 47 mantissa bits
        return p;
    }();
    const double v = std::abs(value);
    if (v == 0)
        return QStringLiteral("0") + separator + QStringLiteral("00000");
    if (std::isfinite(v) && v >= 1e-10 && v < 1e11) {
        int e = int(std::floor(std::log10(v)));
        long double s = 0;
        for (int tries = 0; tries < 3; ++tries) {
            if (e < -10 || e > 10)
                break;
            s = (long double)v * powers[10 - e];
            if (s < 1e10L)
                --e;
            else if (s >= 1e11L)
                ++e;
            else
                break;
        }
        if (e >= -10 && e <= 10 && s >= 1e10L && s < 1e11L) {
            const long double whole = std::floor(s);
            const long double frac = s - whole;
            if (std::fabs(frac - 0.5L) > 1e-6L) {
                qint64 n11 = qint64(whole) + (frac > 0.5L ? 1 : 0);
                if (n11 == 100000000000LL) {
                    n11 = 10000000000LL;
                    ++e;
                }
                // value * 1e5 rounded: n11 * 10^(e - 5), with a second rounding when the
                // 11 digits reach past the fifth decimal.
                qint64 q = 0;
                bool ok = true;
                if (e >= 5) {
                    q = n11;
                    for (int i = 0; i < e - 5; ++i)
                        q *= 10;
                } else {
                    qint64 div = 1;
                    for (int i = 0; i < 5 - e; ++i)
                        div *= 10;
                    q = n11 / div;
                    const qint64 rem = n11 % div;
                    if (rem * 2 == div)
                        ok = false; // a decimal tie: the binary value decides
                    else if (rem * 2 > div)
                        ++q;
                }
                if (ok) {
                    char buf[40];
                    char *p = buf + sizeof buf;
                    qint64 x = q;
                    for (int i = 0; i < 5; ++i) {
                        *--p = char('0' + x % 10);
                        x /= 10;
                    }
                    *--p = '.';
                    do {
                        *--p = char('0' + x % 10);
                        x /= 10;
                    } while (x > 0);
                    if (value < 0 && q != 0)
                        *--p = '-';
                    QString out = QString::fromLatin1(p, int(buf + sizeof buf - p));
                    if (separator != QChar('.'))
                        out.replace(QChar('.'), separator);
                    return out;
                }
            }
        }
    }
#endif
    return FloatToStrF(value, ffFixed, 11, 5);
}

QStringList ResultRecordToRow(const TResultRec &r, TResultLayout layout, int rowNumber)
{
    const QChar sep = DecimalSeparator();
    auto Fixed5 = [sep](double v) { return FixedFiveDecimals(v, sep); };
    QStringList row;
    row.reserve(ResultColumnCount);
    row << QString::number(rowNumber) << r.R_Type << r.R_Name << r.R_Id << r.R_Method << r.R_Time
        << r.R_Flow << r.R_temp << r.R_volume << r.R_units << Fixed5(r.R_concentration)
        << Fixed5(r.R_p_Height) << Fixed5(r.R_baseLine) << Fixed5(r.R_signal) << Fixed5(r.R_p_Area)
        << Fixed5(r.R_mass) << r.R_blank << r.R_Rep << r.R_Flag << Fixed5(r.R_Slope)
        << Fixed5(r.R_Intercept) << Fixed5(r.R_Coefficient)
        << (layout == rlCurrent ? Fixed5(r.R_Rsquared) : QString()) << r.R_DateTime;
    return row;
}

void FillResultGrid(TStringGridModel &grid, const QList<QStringList> &rows, int currentResultRow)
{
    const qint64 needed = std::max<qint64>(rows.size(), currentResultRow) + 1;
    if (grid.RowCount() < needed)
        grid.SetRowCount(int(needed));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 1; c < ResultColumnCount && c < rows[r].size(); ++c)
            grid.SetCells(c, r + 1, rows[r][c]);
}
