// Record layouts byte for byte, the record stream's limits, and method files.

#include "workstation/data/MyRecords.h"

#include "TestSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// There is no bounds check here, so a caller has to be sure that four bytes exist at the offset.
// The layout tests compare the whole size before they read any field.
qint32 I32(const QByteArray &b, int off) { return qFromLittleEndian<qint32>(b.constData() + off); }
double F64(const QByteArray &b, int off)
{
    // The eight bytes are assembled as an integer first, which fixes the byte order as
    // little-endian on any host. The memcpy then moves the bits into a double without a pointer
    // cast that would break the aliasing rules.
    const quint64 bits = qFromLittleEndian<quint64>(b.constData() + off);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The seven C_mode and R_mode numbers all differ, so two swapped fields show up at their offsets.
// Other tests lean on these values: Gain 2 must give the text "100", and the heats 15 and 60 lie
// above the vantrel limits of 4 and 40.
TMethodRec SampleMethod()
{
    TMethodRec m;
    m.Method_Name = "Soil.msf";
    m.Last_Mod = EncodeDateTime(2024, 3, 5, 14, 7, 9);
    m.AutoRange = 1;
    m.Gain = 2;
    m.Mode = 2;
    m.BaseLine_checkValue = 55;
    m.BaseLine_checkType = 1;
    m.Filter_F = 64;
    m.C_mode = TCmode{31, 15, 121};
    m.R_mode = TRmode{32, 60, 201, 61};
    m.Notes = "line one\r\nline two";
    return m;
}

// The units text holds two characters outside ASCII, which makes the encoding of strings visible.
// The doubles are compared for equality after a round trip; that works even for 0.1, because the
// record stores the same 64 bits and no decimal text.
TResultRec SampleResult()
{
    TResultRec r;
    r.R_Type = "Remote";
    r.R_Name = "River 7";
    r.R_Id = "ID-42";
    r.R_Method = "Soil.msf";
    r.R_Time = "10";
    r.R_Flow = "0.5";
    r.R_temp = "N/A";
    r.R_volume = "5.00 (l)";
    r.R_units = QString::fromUtf8("µg/m³");
    r.R_concentration = 1.25;
    r.R_p_Height = 2.5;
    r.R_baseLine = -3.75;
    r.R_signal = 4.125;
    r.R_p_Area = 5.0625;
    r.R_mass = 6.5;
    r.R_Slope = 0.1;
    r.R_Intercept = 1.5;
    r.R_Coefficient = 0.999;
    r.R_Rsquared = 0.998;
    r.R_MMode = 1;
    r.R_FType = 1;
    r.R_blank = "N/A";
    r.R_Rep = "1 of 3";
    r.R_Flag = "PH,O";
    r.R_DateTime = "05/03/24  14:07:09";
    r.R_Notes = "None";
    return r;
}

// A file that cannot be opened and an empty file both give an empty array. Where that difference
// matters, a test needs a check of its own.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE leave only this helper when they fail; the calling test is marked as failed
// but runs on. The QFile closes as the function returns, so the bytes are on disk before the
// caller reads the path again.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs initTestCase first and then each private slot. A slot with a partner named _data
// runs once for each row of that table, and QFETCH takes the row's values by column name.
class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    // Number texts take their decimal separator from the default locale, which is shared by the
    // whole process. Fixing it to C keeps the expected "1.25000" the same on any machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void methodLayoutIsByteExact()
    {
        const TMethodRec m = SampleMethod();
        const QByteArray b = m.Encode();
        // The size adds up as 51 bytes for the name (a length byte and 50 characters), 8 for the
        // date, 13 integers of 4 bytes and 256 for the notes: 51 + 8 + 52 + 256 = 367.
        QCOMPARE(b.size(), 367);
        // Strings are stored as a length byte followed by the text, so the name's 8 characters
        // start at offset 1. The notes work alike: length 18 at offset 111, text from 112.
        QCOMPARE(int(quint8(b[0])), 8);
        QCOMPARE(b.mid(1, 8), QByteArray("Soil.msf"));
        QCOMPARE(F64(b, 51), m.Last_Mod);
        QCOMPARE(I32(b, 59), 1);
        QCOMPARE(I32(b, 63), 2);
        QCOMPARE(I32(b, 67), 2);
        QCOMPARE(I32(b, 71), 55);
        QCOMPARE(I32(b, 75), 1);
        QCOMPARE(I32(b, 79), 64);
        QCOMPARE(I32(b, 83), 31);
        QCOMPARE(I32(b, 87), 15);
        QCOMPARE(I32(b, 91), 121);
        QCOMPARE(I32(b, 95), 32);
        QCOMPARE(I32(b, 99), 60);
        QCOMPARE(I32(b, 103), 201);
        QCOMPARE(I32(b, 107), 61);
        QCOMPARE(int(quint8(b[111])), 18);
        QCOMPARE(b.mid(112, 18), QByteArray("line one\r\nline two"));
        QCOMPARE(TMethodRec::Decode(b.constData()), m);
    }

    // The two layouts agree up to offset 201. There the current one has the 8-byte R_Rsquared,
    // which the older one lacks, so everything behind it sits 8 bytes later: 209 against 201, 266
    // against 258, and 522 against 514 in total.
    void resultLayoutsAreByteExact_data()
    {
        QTest::addColumn<bool>("current");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mmodeAt");
        QTest::addColumn<int>("notesAt");
        QTest::newRow("current 522") << true << 522 << 209 << 266;
        QTest::newRow("V3 514") << false << 514 << 201 << 258;
    }
    void resultLayoutsAreByteExact()
    {
        QFETCH(bool, current);
        QFETCH(int, size);
        QFETCH(int, mmodeAt);
        QFETCH(int, notesAt);
        const TResultRec r = SampleResult();
        const QByteArray b = current ? r.Encode() : TResultRecV3::FromCurrent(r).Encode();
        QCOMPARE(b.size(), size);
        QCOMPARE(b.mid(0, 7), QByteArray("\x06Remote"));
        QCOMPARE(b.mid(21, 8), QByteArray("\x07River 7"));
        // The literal is split because a hex escape takes in every hex digit that follows; written
        // in one piece, "\x0210" would be a single escape. The texts "1 of 3" and "05/03/24" below
        // need the same split.
        QCOMPARE(b.mid(84, 3), QByteArray("\x02" "10"));
        QCOMPARE(b.mid(96, 4), QByteArray("\x03N/A"));
        // "µg/m³" is five Latin-1 bytes.
        QCOMPARE(b.mid(123, 6), QByteArray("\x05\xb5g/m\xb3"));
        // The units field takes 6 bytes from offset 123, a length byte and 5 characters, so the
        // doubles start at 129 without padding. They follow every 8 bytes: the baseline is the
        // third at 145, the mass the sixth at 169.
        QCOMPARE(F64(b, 129), 1.25);
        QCOMPARE(F64(b, 145), -3.75);
        QCOMPARE(F64(b, 169), 6.5);
        QCOMPARE(F64(b, 193), 0.999);
        if (current)
            QCOMPARE(F64(b, 201), 0.998);
        QCOMPARE(I32(b, mmodeAt), 1);
        QCOMPARE(I32(b, mmodeAt + 4), 1);
        QCOMPARE(b.mid(mmodeAt + 8, 4), QByteArray("\x03N/A"));
        QCOMPARE(b.mid(mmodeAt + 19, 7), QByteArray("\x06" "1 of 3"));
        QCOMPARE(b.mid(mmodeAt + 30, 5), QByteArray("\x04PH,O"));
        QCOMPARE(b.mid(mmodeAt + 36, 19), QByteArray("\x12" "05/03/24  14:07:09"));
        // Notes are the last field and take 256 bytes, a length byte and up to 255 characters.
        // That closes the sum for both layouts: 266 + 256 = 522 and 258 + 256 = 514.
        QCOMPARE(notesAt, mmodeAt + 57);
        QCOMPARE(b.mid(notesAt, 5), QByteArray("\x04None"));
        if (current) {
            QCOMPARE(TResultRec::Decode(b.constData()), r);
        } else {
            const TResultRecV3 v3 = TResultRecV3::Decode(b.constData());
            QCOMPARE(v3, TResultRecV3::FromCurrent(r));
            // The older record has no place for R_Rsquared, so the way back gives 0 there. Once
            // the value is put in again the records must be equal, which proves that no other
            // field is lost on the way.
            TResultRec back = v3.ToCurrent();
            QCOMPARE(back.R_Rsquared, 0.0);
            back.R_Rsquared = r.R_Rsquared;
            QCOMPARE(back, r);
        }
    }

    // The time field holds 5 characters and the notes 255, so "123456789" becomes "12345" and 300
    // letters become 255. Encode cuts silently and raises nothing.
    void shortStringsAreCutAndBytesAfterTheLengthIgnored()
    {
        TResultRec r = SampleResult();
        r.R_Time = "123456789";
        r.R_Notes = QString(300, 'n');
        QByteArray b = r.Encode();
        QCOMPARE(int(quint8(b[84])), 5);
        QCOMPARE(int(quint8(b[266])), 255);
        // The explicit size 6 is needed because the expected bytes contain zeros, at which a plain
        // literal would end. It also pins down that Encode fills the unused rest of a short string
        // with zeros.
        QCOMPARE(b.mid(90, 6), QByteArray("\x03" "0.5\0\0", 6));
        b[94] = 'Z'; // a byte after R_Flow's text: no meaning
        // The flow field starts at 90 with its length 3 and its text at 91 to 93, so offset 94 is
        // filler. Decode takes just the counted characters and still answers "0.5".
        const TResultRec d = TResultRec::Decode(b.constData());
        QCOMPARE(d.R_Time, QString("12345"));
        QCOMPARE(d.R_Flow, QString("0.5"));
        QCOMPARE(d.R_Notes, QString(255, 'n'));
        // A length byte above the field's size is clamped, never read past the field.
        b[84] = char(200);
        QCOMPARE(TResultRec::Decode(b.constData()).R_Time, QString("12345"));
    }

    // A line with a blank, a comma or a quote is put in quotes, and inner quotes are doubled. An
    // empty line between others needs none, but a single empty line is written as two quotes,
    // since an empty text already stands for no lines at all.
    void notesCommaText_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::newRow("start value") << QStringList{"None"} << "None";
        QTest::newRow("blank quoted") << QStringList{"Sample from tank", "B2"} << "\"Sample from tank\",B2";
        QTest::newRow("comma quoted") << QStringList{"a,b"} << "\"a,b\"";
        QTest::newRow("quote doubled") << QStringList{"say \"hi\""} << "\"say \"\"hi\"\"\"";
        QTest::newRow("empty middle") << QStringList{"x", "", "y"} << "x,,y";
        QTest::newRow("one empty line") << QStringList{""} << "\"\"";
        QTest::newRow("no lines") << QStringList{} << "";
    }
    void notesCommaText()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QCOMPARE(NotesToCommaText(lines), text);
        // The way back is checked for every row except the single empty line, for which only the
        // writing is fixed here.
        if (lines != QStringList{""})
            QCOMPARE(CommaTextToNotes(text), lines);
    }

    void rowToRecordAndBack()
    {
        QStringList row(24);
        // The numeric cells carry leading blanks, as in a padded column, and must still be read as
        // numbers. Cells 19 to 21 hold "x" to show that the calibration values come from the third
        // argument and not from the row.
        const char *cells[24] = {"1", "Remote", "River 7", "ID-42", "Soil.msf", "10", "0.5", "N/A", "5.00 (l)", "µg/m³",
                                 "    1.25000", "    2.50000", "   -3.75000", "N/A", "", "    6.50000", "N/A", "1 of 3",
                                 "PH,O", "x", "x", "x", "", "05/03/24  14:07:09"};
        for (int i = 0; i < 24; ++i)
            row[i] = QString::fromUtf8(cells[i]);
        // The calibration holds Singles while the record holds doubles. The literal 0.1f is
        // therefore stored as about 0.10000000149, and the expected values below are widened in
        // the same way.
        const TResultCalibration cal{0.1f, 1.5f, 0.999f, 0.998f, 1, 0};
        const QStringList notes{"Sample from tank", "B2"};
        const TResultRec r = ResultRowToRecord(row, notes, cal);
        QCOMPARE(r.R_units, QString::fromUtf8("µg/m³"));
        QCOMPARE(r.R_concentration, 1.25);
        QCOMPARE(r.R_baseLine, -3.75);
        QCOMPARE(r.R_signal, 0.0); // "N/A" is no number
        QCOMPARE(r.R_p_Area, 0.0);
        QCOMPARE(r.R_mass, 6.5);
        QCOMPARE(r.R_Slope, double(0.1f)); // the Single widened, not the decimal
        QCOMPARE(r.R_Rsquared, double(0.998f));
        QCOMPARE(r.R_MMode, 1);
        QCOMPARE(r.R_Notes, QString("\"Sample from tank\",B2"));
        QCOMPARE(r.R_DateTime, QString("05/03/24  14:07:09"));

        // The last argument becomes the row number in cell 0, so 7 appears there although the
        // original row said 1. The record itself holds no number.
        const QStringList back = ResultRecordToRow(r, rlCurrent, 7);
        QCOMPARE(back.size(), 24);
        QCOMPARE(back[0], QString("7"));
        // Only the text columns come back unchanged. Numbers are formatted anew, so the padding is
        // gone, and "N/A" in cell 13 returns as "0.00000" because the record kept 0 for it.
        for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 23})
            QCOMPARE(back[c], row[c]);
        QCOMPARE(back[10], QString("1.25000"));
        QCOMPARE(back[12], QString("-3.75000"));
        QCOMPARE(back[13], QString("0.00000"));
        QCOMPARE(back[19], FloatToStrF(double(0.1f), ffFixed, 11, 5));
        QCOMPARE(back[19], QString("0.10000"));
        QCOMPARE(back[22], QString("0.99800"));
        // With the older layout the R squared cell stays empty instead of showing "0.00000", so a
        // value that was not stored cannot be taken for a measured zero.
        QCOMPARE(ResultRecordToRow(r, rlV3, 1)[22], QString());
        // Numbers keep at most 11 significant digits.
        TResultRec big = r;
        // Rounding to 11 significant digits gives 123456789.12, and the five decimals are then
        // filled up with zeros: "123456789.12000".
        big.R_mass = 123456789.123456;
        QCOMPARE(ResultRecordToRow(big, rlCurrent, 1)[15], QString("123456789.12000"));
    }

    // The result rows' number texts are made without FloatToStrF in the common case; they must
    // be the same texts FloatToStrF(v, ffFixed, 11, 5) gives, ties and boundaries included.
    void fixedFiveDecimalsMatchesFloatToStrF()
    {
        // The fixed seed gives the same values on each run with the same standard library, so a
        // mismatch can be repeated.
        std::mt19937_64 rng(20240305);
        std::uniform_real_distribution<double> mant(1.0, 10.0);
        // Together with the mantissa this spans about 1e-14 to 1e13. It reaches values that vanish
        // at five decimals as well as those whose whole part needs more than the 11 significant
        // digits.
        std::uniform_int_distribution<int> exp(-14, 12);
        QList<double> values{0.0, -0.0, 1.0, -1.0, 0.5, 1e-5, 5e-6, -5e-6, 4.9999999e-6, 0.000015, 0.000025,
                             2.675, 1.005, 99999.999995, 99999999999.4, 99999999999.5, 99999999999.6, 1e11, 123456789.123456,
                             0.123454999999, 0.1234550000001, 9.9999999999, 1e-10, 9.99999999995e-11,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min()};
        for (int i = 0; i < 40000; ++i) {
            double v = mant(rng) * std::pow(10.0, exp(rng));
            if (i % 2)
                v = -v;
            values << v;
        }
        // Decimal ties at the 5th decimal and at the 11th significant digit.
        for (int i = 0; i < 5000; ++i) {
            // For n = 12345 the first form gives 0.123455, a tie at the fifth decimal; the last
            // form reaches the same decimal through another division, which may end in a different
            // last bit. For n = 12345678 the third gives 12345678000.5, a tie at the eleventh
            // digit.
            const qint64 n = qint64(rng() % 100000000);
            values << (n + 0.5) / 1e5 << (n + 0.5) / 1e10 << double(n) * 1000 + 0.5 << (n * 10 + 5) / 1e6;
        }
        // FloatToStrF finds the separator through the default locale while FixedFiveDecimals gets
        // it as an argument. Both have to be switched together, or the texts would differ by the
        // separator alone.
        for (const QChar sep : {QChar('.'), QChar(',')}) {
            QLocale::setDefault(sep == '.' ? QLocale::c() : QLocale(QLocale::German, QLocale::Germany));
            QCOMPARE(DecimalSeparator(), sep);
            for (double v : values) {
                const QString want = FloatToStrF(v, ffFixed, 11, 5);
                const QString got = FixedFiveDecimals(v, sep);
                // The comparison is written out so that the failure names the input as well.
                // Seventeen significant digits are enough to identify a double exactly.
                if (got != want)
                    QFAIL(qPrintable(QString("%1: %2 instead of %3").arg(v, 0, 'g', 17).arg(got, want)));
            }
        }
        // The default locale outlives this test, and the tests that follow expect the point as
        // separator.
        QLocale::setDefault(QLocale::c());
    }

    void notesAreCutTo255()
    {
        // Twenty-four empty cells and an empty calibration are accepted. The 300 letters contain
        // nothing that needs quotes, so the cut acts on the plain text.
        const TResultRec r = ResultRowToRecord(QStringList(24), QStringList{QString(300, 'a')}, {});
        QCOMPARE(r.R_Notes.size(), 255);
    }

    void streamLimitsRaiseTheirTexts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("three.msf");
        {
            // The block closes the writing stream before the file is opened again for reading.
            // Each record gets its index as Gain, so a later read shows which record was reached.
            TRecordMethodStream s(path, fmCreate);
            for (int i = 0; i < 3; ++i) {
                TMethodRec m = SampleMethod();
                m.Gain = i;
                QCOMPARE(s.AppendRec(m.Encode().constData()), 367);
            }
            QCOMPARE(s.NumRecs(), 3);
            // Records count from 1 and the current one follows from the position. After three
            // appends the position is 1101 = 3 * 367, which is record 4, the place for the next
            // append.
            QCOMPARE(s.CurRec(), 4);
        }
        TRecordMethodStream s(path, fmOpenRead);
        QCOMPARE(s.CurRec(), 1);
        // Answers true only if the call raises an Exception with exactly this text; a call that
        // returns normally gives false.
        auto raises = [](auto fn, const QString &text) {
            try {
                fn();
            } catch (const Exception &e) {
                return e.Message() == text;
            }
            return false;
        };
        QVERIFY(raises([&] { s.SetCurRec(0); }, "Cannot go beyond beginning of file."));
        QVERIFY(raises([&] { s.PreviousRec(); }, "Cannot read beyond beginning of the  file."));
        s.NextRec();
        QCOMPARE(s.CurRec(), 2);
        TMethodRec m;
        QCOMPARE(s.ReadRec(m), 367);
        QCOMPARE(m.Gain, 1);
        s.Last();
        QCOMPARE(s.CurRec(), 3);
        QVERIFY(raises([&] { s.NextRec(); }, "Cannot read beyond end of file"));
        // Stepping back from 3 gives 2, so the refused NextRec before it did not move the
        // position.
        s.PreviousRec();
        QCOMPARE(s.CurRec(), 2);
        s.SetCurRec(3);
        QCOMPARE(s.Position(), qint64(734));
        // SeekRec counts in records but answers a byte offset. From 734 one record back is 367,
        // one from the beginning is also 367, and one back from the end at 1101 is 734.
        QCOMPARE(s.SeekRec(-1, soFromCurrent), 367);
        QCOMPARE(s.SeekRec(1, soFromBeginning), 367);
        QCOMPARE(s.SeekRec(-1, soFromEnd), 734);
        s.First();
        QCOMPARE(s.Position(), qint64(0));
        // A short read is no error: it answers the bytes it got.
        s.SetCurRec(3);
        s.Seek(100, soFromCurrent);
        QByteArray buf(367, '\0');
        // The qualified name picks the base version, which fills a raw buffer. Record 3 starts at
        // 734, the seek moves to 834, and 1101 - 834 leaves 267 bytes.
        QCOMPARE(s.TRecordStream::ReadRec(buf.data()), 267);
        // The base stream has no record size.
        TRecordStream base(path, fmOpenRead);
        QCOMPARE(base.RecordSize(), 0);
        QVERIFY(raises([&] { base.NumRecs(); }, "Division by zero"));
    }

    void openingAMissingFileRaises()
    {
        QTemporaryDir dir;
        try {
            TRecordResultStream s(dir.filePath("none.res"), fmOpenRead);
            QFAIL("opened a missing file");
        } catch (const EInOutError &e) {
            // Only the start of the message is compared, because the reason that follows it comes
            // from the system.
            QVERIFY(e.Message().startsWith("Cannot open file \"" + dir.filePath("none.res") + "\"."));
        }
    }

    // Each heat is limited on its own to 4 and 40, and only when the flag is set. Values at or
    // below the limit stay as they are: 3/40 is unchanged, while 5/41, just above both limits,
    // becomes 4/40.
    void loadMethodLimitsHeatOnVantrel_data()
    {
        QTest::addColumn<bool>("vantrel");
        QTest::addColumn<int>("cHeat");
        QTest::addColumn<int>("rHeat");
        QTest::addColumn<int>("wantC");
        QTest::addColumn<int>("wantR");
        QTest::newRow("OV2 keeps 15/60") << false << 15 << 60 << 15 << 60;
        QTest::newRow("Vantrel 15/60 -> 4/40") << true << 15 << 60 << 4 << 40;
        QTest::newRow("Vantrel keeps smaller") << true << 3 << 40 << 3 << 40;
        QTest::newRow("Vantrel 5/41") << true << 5 << 41 << 4 << 40;
    }
    void loadMethodLimitsHeatOnVantrel()
    {
        QFETCH(bool, vantrel);
        QFETCH(int, cHeat);
        QFETCH(int, rHeat);
        QFETCH(int, wantC);
        QFETCH(int, wantR);
        QTemporaryDir dir;
        const QString path = dir.filePath("m.ssf");
        TMethodRec m = SampleMethod();
        m.C_mode.Heat = cHeat;
        m.R_mode.Heat = rHeat;
        WriteAll(path, m.Encode());
        QString gain;
        const TMethodRec got = LoadMethod(path, vantrel, &gain);
        QCOMPARE(got.C_mode.Heat, wantC);
        QCOMPARE(got.R_mode.Heat, wantR);
        QCOMPARE(gain, QString("100"));
        // The file itself is not rewritten.
        QCOMPARE(ReadAll(path), m.Encode());
    }

    // The read-only row shows that loading demands a file that can also be written, although the
    // load changes nothing. It needs an account bound by permission bits; root on Unix may open
    // such a file anyway.
    void loadMethodFailuresRaise_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("short") << "short";
        QTest::newRow("directory") << "directory";
    }
    void loadMethodFailuresRaise()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("m.msf");
        if (kind == "read-only") {
            WriteAll(path, SampleMethod().Encode());
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        } else if (kind == "short") {
            // The sample's text ends at offset 130, so these 200 bytes hold everything that
            // carries meaning. The file is refused all the same, because a method needs its full
            // 367 bytes.
            WriteAll(path, SampleMethod().Encode().left(200));
        } else if (kind == "directory") {
            QVERIFY(QDir(dir.path()).mkdir("m.msf"));
        }
        const QByteArray before = ReadAll(path);
        QVERIFY_THROWS_EXCEPTION(EInOutError, LoadMethod(path, false));
        QCOMPARE(ReadAll(path), before);
    }

    // The stored gain is the power of ten that is shown: 0 gives 1 and 3 gives 1000.
    void gainText_data()
    {
        QTest::addColumn<int>("gain");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "1";
        QTest::newRow("1") << 1 << "10";
        QTest::newRow("2") << 2 << "100";
        QTest::newRow("3") << 3 << "1000";
    }
    void gainText()
    {
        QFETCH(int, gain);
        QFETCH(QString, text);
        QCOMPARE(GainTextOf(gain), text);
    }

    void saveMethodFileNamesAndStampsTheRecord()
    {
        QTemporaryDir dir;
        TManualClock clock(EncodeDateTime(2024, 6, 1, 8, 30, 0));
        // SetClock keeps a pointer to a local object and hands back the previous clock. The old
        // one is put back before the first check, since a failing check returns at once and would
        // leave the pointer to a dead object.
        TClock *old = SetClock(&clock);
        const QString path = dir.filePath("Tank B.msf");
        TMethodRec m = SampleMethod();
        // The name differs from the file's on purpose: the saved record must take its name from
        // the path and its date from the clock, with every other field as given.
        m.Method_Name = "something else";
        const TMethodRec saved = SaveMethodFile(path, m);
        SetClock(old);
        const QByteArray b = ReadAll(path);
        QCOMPARE(b.size(), 367);
        QCOMPARE(saved.Method_Name, QString("Tank B.msf"));
        QCOMPARE(saved.Last_Mod, EncodeDateTime(2024, 6, 1, 8, 30, 0));
        QCOMPARE(TMethodRec::Decode(b.constData()), saved);
        TMethodRec expect = m;
        expect.Method_Name = saved.Method_Name;
        expect.Last_Mod = saved.Last_Mod;
        QCOMPARE(saved, expect);
        QCOMPARE(LoadMethod(path, false), saved);
    }

    void saveMethodFileKeepsBytesAfterTheRecordAndCutsLongNames()
    {
        QTemporaryDir dir;
        const QString name = QString(60, 'x') + ".msf";
        const QString path = dir.filePath(name);
        // The file is 33 bytes longer than a record. Saving overwrites the first 367 bytes in
        // place without truncating, so the last 33 stay. The 64-character name is cut to 50, which
        // drops the extension.
        WriteAll(path, QByteArray(400, 'Q'));
        SaveMethodFile(path, SampleMethod());
        const QByteArray b = ReadAll(path);
        QCOMPARE(b.size(), 400);
        QCOMPARE(b.mid(367), QByteArray(33, 'Q'));
        QCOMPARE(TMethodRec::Decode(b.constData()).Method_Name, name.left(50));
    }

    void saveMethodFileRefusesAReadOnlyFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ro.msf");
        WriteAll(path, SampleMethod().Encode());
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        // An empty record is passed because it differs from the stored one, so any write that got
        // through would show in the comparison.
        QVERIFY_THROWS_EXCEPTION(EInOutError, SaveMethodFile(path, TMethodRec{}));
        QCOMPARE(ReadAll(path), SampleMethod().Encode());
    }

    // The demo data folder's default methods are exactly the defaults of a new method, saved
    // under their names.
    void demoDefaultMethodFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("vantrel");
        QTest::newRow("Default.msf") << "Default.msf" << false;
        QTest::newRow("Default.ssf") << "Default.ssf" << true;
    }
    void demoDefaultMethodFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, vantrel);
        const QByteArray b = ReadAll(QStringLiteral(OV_SOURCE_DIR "/demo-data/Methods/") + name);
        QCOMPARE(b.size(), 367);
        const TMethodRec got = TMethodRec::Decode(b.constData());
        // The date is taken from the file, as it cannot be predicted; it gets a check of its own
        // below. All other fields have to match DefaultMethod.
        TMethodRec want = DefaultMethod(vantrel, got.Last_Mod);
        want.Method_Name = name;
        QCOMPARE(got, want);
        // Comparing the bytes goes further than comparing the records, since Decode ignores the
        // filler behind each string and Encode writes it as zeros.
        QCOMPARE(b, want.Encode());
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(got.C_mode, (TCmode{30, vantrel ? 4 : 15, 120}));
        QCOMPARE(got.R_mode, (TRmode{30, vantrel ? 40 : 60, 200, 60}));
        QCOMPARE(got.Gain, 3);
        QCOMPARE(got.Mode, 1);
        QCOMPARE(got.AutoRange, 1);
        QCOMPARE(got.Notes, QString("This is the Default Orvane Method.\r\n \r\nUse this section for your notes."));
        QVERIFY(got.Last_Mod > EncodeDate(2024, 1, 1));
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
