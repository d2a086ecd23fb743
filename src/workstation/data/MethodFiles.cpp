// Method files: one TMethodRec at offset 0.

#include "workstation/data/MyRecords.h"

#include <QFileInfo>

QString GainTextOf(qint32 gain)
{
    if (gain < 0)
        return QStringLiteral("0"); // 10^-n as a whole number
    qint64 v = 1;
    for (qint32 i = 0; i < gain && i < 18; ++i)
        v *= 10;
    return QString::number(v);
}

TMethodRec LoadMethod(const QString &fileName, bool dudVantrel, QString *gainText)
{
    // Opened for reading and writing on purpose: a read-only method file is refused, and the
    // caller reports it as its access error.
    TRecordMethodStream s(fileName, fmOpenReadWrite);
    TMethodRec rec;
    const qint32 n = s.ReadRec(rec);
    if (n != TMethodRec::Size)
        // A partial record would leave the rest of the method undefined.
        throw EInOutError(QStringLiteral("Method file \"%1\" holds %2 bytes instead of %3.")
                              .arg(fileName)
                              .arg(n)
                              .arg(TMethodRec::Size));
    if (dudVantrel) {
        if (rec.C_mode.Heat > 4)
            rec.C_mode.Heat = 4;
        if (rec.R_mode.Heat > 40)
            rec.R_mode.Heat = 40;
    }
    if (gainText)
        *gainText = GainTextOf(rec.Gain);
    return rec;
}

TMethodRec SaveMethodFile(const QString &fileName, const TMethodRec &rec)
{
    TMethodRec out = rec;
    out.Method_Name = QFileInfo(fileName).fileName().left(50);
    out.Last_Mod = Now();
    const bool exists = QFileInfo::exists(fileName);
    TRecordMethodStream s(fileName, exists ? fmOpenReadWrite : fmCreate);
    s.First();
    s.WriteRec(out);
    // What is held is what the file now says (texts cut to their fields).
    const QByteArray bytes = out.Encode();
    return TMethodRec::Decode(bytes.constData());
}

TMethodRec DefaultMethod(bool dudVantrel, TDateTime now)
{
    TMethodRec r;
    r.Method_Name.clear();
    r.Last_Mod = now;
    r.AutoRange = 1;           // "NO"
    r.Gain = 3;                // "1000"
    r.Mode = 1;                // "Ratio"
    r.BaseLine_checkType = 0;  // "None"
    r.BaseLine_checkValue = 1;
    r.Filter_F = 1;
    r.C_mode = TCmode{30, dudVantrel ? 4 : 15, 120};
    r.R_mode = TRmode{30, dudVantrel ? 40 : 60, 200, 60};
    r.Notes = QStringLiteral("This is the Default Orvane Method.\r\n \r\nUse this section for your notes.");
    return r;
}
