// The method setup dialog's rules without a display: the defaults of a new method, the bounds
// of the edits (a DUD Vantrel heats for shorter), method files opened, saved and saved under a
// new name, OK and Cancel as the workstation sees them, and the read-only state during a run.

#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "workstation/dialogs/MethodSetupRules.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The workstation side, recording what the dialog does to it.
struct TFakeHost : TMethodSetupHost
{
    bool vantrel = false;
    bool running = false;
    QString folder;
    TMethodRec current;
    QString currentFile;
    QString gainText = "1000";
    // Starts as true, so that a false after opening a method shows that the dialog has cleared it.
    bool calibrationModified = true;
    // The calls in the order they came. The tests compare the whole list, so a call too many is
    // noticed as well as a missing one.
    QStringList calls;
    QString usedFile;
    TMethodRec limitedTo; // LimitMethod's answer when set
    // While this is false LimitMethod only notes its call and leaves the record as it was read.
    bool limit = false;

    bool DudVantrel() const override { return vantrel; }
    bool RunActive() const override { return running; }
    QString MethodsFolder() const override { return folder; }
    TMethodRec CurrentMethod() const override { return current; }
    QString CurrentMethodFile() const override { return currentFile; }
    QString GainText() const override { return gainText; }
    void SetCalibrationModified(bool m) override { calibrationModified = m; }
    // What OK leads to: method, file and gain text change together.
    void UseMethod(const TMethodRec &m, const QString &file, const QString &gain) override
    {
        calls << "use";
        current = m;
        currentFile = file;
        gainText = gain;
    }
    // The way back takes no file name, so the current file stays what it was.
    void RestoreMethod(const TMethodRec &m, const QString &gain) override
    {
        calls << "restore";
        current = m;
        gainText = gain;
    }
    void LimitMethod(TMethodRec &m, const QString &) override
    {
        calls << "limit";
        if (limit)
            m = limitedTo;
    }
};

// The times, the filter and the baseline value all differ from the defaults, so a test can tell a
// method that was read from one that was reset. The date is fixed: two calls with the same name
// give equal records, and the tests compare a host's method with a fresh one.
TMethodRec SomeMethod(const QString &name)
{
    TMethodRec m = DefaultMethod(false, EncodeDateTime(2026, 1, 2, 3, 4, 5));
    m.Method_Name = name;
    m.Gain = 1;
    m.Mode = 2;
    m.AutoRange = 0;
    m.BaseLine_checkType = 2;
    m.BaseLine_checkValue = 7;
    m.Filter_F = 8;
    m.C_mode = TCmode{40, 12, 100};
    m.R_mode = TRmode{20, 50, 250, 90};
    m.Notes = "Stack\r\nline two";
    return m;
}

// A file that cannot be opened gives an empty array. The callers compare it with a size or with
// earlier bytes, so a missing file shows up there as a difference.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using R = TMethodSetupRules;

} // namespace

// Each test joins the rules to a fake host and announces on the prompts guard the questions that
// are to come up. Qt Test runs all the tests on one object, so the folder and the clock are
// shared. The files of one test are still there in the next, which is why the tests use different
// names, and the clock keeps the time it was advanced to. Times are therefore compared with Now()
// and not with the start date.
class TestMethodSetup : public QObject
{
    Q_OBJECT
    TManualClock clock{EncodeDateTime(2026, 12, 14, 10, 0, 0)};
    // The clock that was set before the test. SetClock() changes it for the whole program, so
    // cleanup() puts it back.
    TClock *previous = nullptr;
    QTemporaryDir dir;

private slots:
    void init()
    {
        // The text of the last change uses the short date of the default locale, so the locale
        // must be fixed for it to be foretold.
        QLocale::setDefault(QLocale::c());
        previous = SetClock(&clock);
    }
    // Qt Test calls this after each test, failed ones too, so the program does not go on with the
    // manual clock.
    void cleanup() { SetClock(previous); }

    void newMethodShowsTheDefaults_data()
    {
        QTest::addColumn<bool>("vantrel");
        QTest::addColumn<int>("heatC");
        QTest::addColumn<int>("heatR");
        // The heating times are the only defaults that depend on the instrument: 15 and 60 against
        // 4 and 40.
        QTest::newRow("OV2") << false << 15 << 60;
        QTest::newRow("DUD Vantrel") << true << 4 << 40;
    }
    void newMethodShowsTheDefaults()
    {
        QFETCH(bool, vantrel);
        QFETCH(int, heatC);
        QFETCH(int, heatR);
        TPromptsGuard prompts;
        TFakeHost host;
        host.vantrel = vantrel;
        host.current = SomeMethod("Old.msf"); // what was there has no say
        R rules(host);
        rules.SelectGain(0);
        QString error;
        // An edit made before "New" gives the reset something to undo: 99 must go back to 30.
        QVERIFY(rules.SetEditText(R::eDelayC, "99", error));
        // A minute passes after the rules were made, so the time checked below can only be that of
        // the click on "New".
        clock.Advance(60000);
        rules.NewClick();
        QCOMPARE(rules.MethodName(), QString());
        QCOMPARE(rules.LastModified(), Now());
        // value() gives an empty string for an index outside the list, so a wrong index fails the
        // comparison and does not end the program.
        QCOMPARE(R::AutoRangeItems().value(rules.AutoRangeIndex()), QString("NO"));
        QCOMPARE(rules.GainText(), QString("1000"));
        QCOMPARE(R::ModeItems().value(rules.ModeIndex()), QString("Ratio"));
        QCOMPARE(R::BaselineTypeItems().value(rules.BaselineTypeIndex()), QString("None"));
        QCOMPARE(rules.Value(R::eBaselineValue), 1);
        QCOMPARE(rules.Value(R::eFilter), 1);
        QCOMPARE(rules.Value(R::eDelayC), 30);
        QCOMPARE(rules.Value(R::eHeatC), heatC);
        QCOMPARE(rules.Value(R::eCoolC), 120);
        QCOMPARE(rules.Value(R::eDelayR), 30);
        QCOMPARE(rules.Value(R::eHeatR), heatR);
        QCOMPARE(rules.Value(R::eCoolR), 200);
        QCOMPARE(rules.Value(R::eTransferDelayR), 60);
        QCOMPARE(rules.Notes(), QString("This is the Default Orvane Method.\r\n \r\nUse this section for your notes."));
        // The heat C bound is 20 on an OV2, above the default of 15, and 4 on a DUD Vantrel, where
        // the default is the bound itself. For heat R the default is the upper bound on both, 60
        // and 40.
        QCOMPARE(R::Bounds(R::eHeatC, vantrel).High, heatC == 4 ? 4 : 20);
        QCOMPARE(R::Bounds(R::eHeatR, vantrel).High, heatR == 40 ? 40 : 60);
        // The hints stay as designed whatever the instrument.
        QCOMPARE(R::Hint(R::eHeatC), QString("Please Enter a Value between 1-20"));
        QCOMPARE(R::Hint(R::eHeatR), QString("Please Enter a Value between 1-60"));
        QCOMPARE(R::Extension(vantrel), QString(vantrel ? ".ssf" : ".msf"));
        // The PC's short date (the C locale's here) and the time.
        QCOMPARE(rules.LastModifiedText(), DateTimeToQDateTime(Now()).toString("d MMM yyyy HH:mm:ss"));
    }

    void editsRefuseValuesOutsideTheirBounds_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("vantrel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Marks the rows whose text is accepted. The test takes an empty error as the expected
        // success.
        const QString none;
        // The edit travels as an int, a type QtTest can store in a column without further
        // registration, and is cast back in the test.
        QTest::newRow("delay C low") << int(R::eDelayC) << false << "1" << "Please Enter a Value between 2-120";
        QTest::newRow("delay C high") << int(R::eDelayC) << false << "121" << "Please Enter a Value between 2-120";
        QTest::newRow("delay C ok") << int(R::eDelayC) << false << "120" << none;
        QTest::newRow("heat C OV2 20") << int(R::eHeatC) << false << "20" << none;
        // The message names the bound in force, 1-4, while the hint for the same edit goes on
        // saying 1-20.
        QTest::newRow("heat C Vantrel 5") << int(R::eHeatC) << true << "5" << "Please Enter a Value between 1-4";
        QTest::newRow("heat C Vantrel 4") << int(R::eHeatC) << true << "4" << none;
        QTest::newRow("heat R OV2 61") << int(R::eHeatR) << false << "61" << "Please Enter a Value between 1-60";
        QTest::newRow("heat R Vantrel 41") << int(R::eHeatR) << true << "41" << "Please Enter a Value between 1-40";
        QTest::newRow("cool R 300") << int(R::eCoolR) << false << "300" << none;
        QTest::newRow("cool R 301") << int(R::eCoolR) << false << "301" << "Please Enter a Value between 2-300";
        QTest::newRow("transfer 0") << int(R::eTransferDelayR) << false << "0" << "Please Enter a Value between 1-120";
        QTest::newRow("filter 65") << int(R::eFilter) << false << "65" << "Please Enter a Value between 1-64";
        QTest::newRow("baseline 100") << int(R::eBaselineValue) << false << "100" << none;
        // An empty text is refused with the same message as a number outside the bounds, and so is
        // "-5" in the next row.
        QTest::newRow("empty") << int(R::eCoolC) << false << "" << "Please Enter a Value between 2-200";
        QTest::newRow("not a number") << int(R::eCoolC) << false << "-5" << "Please Enter a Value between 2-200";
    }
    void editsRefuseValuesOutsideTheirBounds()
    {
        QFETCH(int, edit);
        QFETCH(bool, vantrel);
        QFETCH(QString, text);
        QFETCH(QString, error);
        TPromptsGuard prompts;
        TFakeHost host;
        host.vantrel = vantrel;
        R rules(host);
        // A refused text must leave the value as it was, so it is kept here for the comparison at
        // the end.
        const int before = rules.Value(R::TEdit(edit));
        QString got;
        // SetEditText() answers true just when the row expects no error, so one column serves for
        // both the answer and the message.
        QCOMPARE(rules.SetEditText(R::TEdit(edit), text, got), error.isEmpty());
        QCOMPARE(got, error);
        QCOMPARE(rules.Value(R::TEdit(edit)), error.isEmpty() ? text.toInt() : before);
    }

    void saveWritesOneRecordThatReadsBackTheSame()
    {
        TPromptsGuard prompts;
        TFakeHost host;
        host.folder = dir.path();
        const QString file = dir.filePath("Stack.msf");
        R rules(host);
        // The nine numbers set below are all different and lie within their bounds, so two fields
        // exchanged on the way to the file or back would be noticed.
        rules.SelectGain(2);
        rules.SelectMode(0);
        rules.SelectAutoRange(0);
        rules.SelectBaselineType(1);
        QString error;
        for (auto [edit, text] : {std::pair{R::eBaselineValue, "25"}, {R::eFilter, "16"}, {R::eDelayC, "45"},
                                  {R::eHeatC, "18"}, {R::eCoolC, "150"}, {R::eDelayR, "35"}, {R::eHeatR, "55"},
                                  {R::eCoolR, "280"}, {R::eTransferDelayR, "70"}})
            QVERIFY(rules.SetEditText(edit, text, error));
        QVERIFY(rules.SetNotes("first\r\nsecond"));

        // "Save As": the chosen name without extension gets the instrument type's.
        prompts->ExpectSaveFile(dir.filePath("Stack")).ExpectMessage(R::ContinueText, mtWarning, mrYes);
        // Moves the time on between the edits and the save, so Last_Mod is shown to be the time of
        // writing.
        clock.Advance(5000);
        rules.SaveAsClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(prompts->Records().first().Caption, R::SaveTitle);
        // The file becomes the dialog's own because the question is answered with Yes. The ".msf"
        // was added to the chosen "Stack".
        QCOMPARE(rules.mthFilename(), file);
        const QByteArray bytes = FileBytes(file);
        // The record has a fixed size, whatever the length of its name and notes.
        QCOMPARE(bytes.size(), 367);
        QCOMPARE(rules.MethodName(), QString("Stack.msf"));
        QCOMPARE(rules.LastModified(), Now());
        QCOMPARE(rules.mthRec().Method_Name, QString("Stack.msf"));
        QVERIFY(host.calls.isEmpty()); // Yes: the workstation's method is untouched until OK

        const TMethodRec back = LoadMethod(file, false);
        // The dialog has to take over the new name and time after writing, or its record would
        // differ from the file in those two fields.
        QCOMPARE(back, rules.ControlsRecord());
        QCOMPARE(back.Gain, 2);
        QCOMPARE(back.Mode, 0);
        QCOMPARE(back.AutoRange, 0);
        QCOMPARE(back.BaseLine_checkType, 1);
        QCOMPARE(back.BaseLine_checkValue, 25);
        QCOMPARE(back.Filter_F, 16);
        QCOMPARE(back.C_mode, (TCmode{45, 18, 150}));
        QCOMPARE(back.R_mode, (TRmode{35, 55, 280, 70}));
        QCOMPARE(back.Notes, QString("first\r\nsecond"));
        QCOMPARE(back.Last_Mod, Now());

        // Opened again in another dialog: the same fields.
        TFakeHost other;
        other.folder = dir.path();
        R again(other);
        prompts->ExpectOpenFile(file);
        again.OpenClick();
        QCOMPARE(prompts->Records().last().Caption, R::OpenTitle);
        QCOMPARE(again.ControlsRecord(), back);
        // Opening a method takes back the mark that the calibration was modified, and the host is
        // asked to limit the record. The method in use is not touched, so "limit" is the only
        // call.
        QVERIFY(!other.calibrationModified);
        QCOMPARE(other.calls, QStringList{"limit"});

        // "&Save" writes over the same file with a new time; the byte count stays.
        QVERIFY(again.SetEditText(R::eCoolC, "160", error));
        clock.Advance(60000);
        QVERIFY(again.SaveClick());
        // The same size again shows that the record replaced the old one and was not added behind
        // it.
        QCOMPARE(FileBytes(file).size(), 367);
        QCOMPARE(LoadMethod(file, false).C_mode.Cool, 160);
        QCOMPARE(LoadMethod(file, false).Last_Mod, Now());
    }

    void saveWithoutAFileAndUnwritableFiles()
    {
        TPromptsGuard prompts;
        TFakeHost host;
        host.folder = dir.path();
        // The rules below are made without FillFromCurrent(), so this file is not taken over and
        // "&Save" has none to write to.
        host.currentFile = dir.filePath("Current.msf");
        R rules(host);
        // A new method has no file: "&Save" says so and writes nothing.
        prompts->ExpectError("");
        QVERIFY(!rules.SaveClick());
        QVERIFY(prompts->Records().last().Text.contains("Save As"));

        // "Save As" to a folder that does not exist: the error, and the method keeps no file
        // name, so a later OK cannot make the workstation remember a file that was never written.
        const QString bad = dir.filePath("missing/Stack.msf");
        // The order counts: the error comes first, and the question whether to go on with the
        // method follows even though nothing was written.
        prompts->ExpectSaveFile(bad).ExpectError("").ExpectMessage(R::ContinueText, mtWarning, mrYes);
        rules.SaveAsClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!QFile::exists(bad));
        QCOMPARE(rules.mthFilename(), QString());
        QVERIFY(rules.OkClick());
        // OK hands over the dialog's file name as it stands. It is empty after the failed save, so
        // the workstation no longer names "Current.msf" either.
        QCOMPARE(host.currentFile, QString());
    }

    void saveAsThenNoKeepsThePreviousFile()
    {
        TPromptsGuard prompts;
        TFakeHost host;
        host.folder = dir.path();
        host.current = SomeMethod("Old.msf");
        host.currentFile = dir.filePath("Old.msf");
        R rules(host);
        // Takes over both the record and the file name of the workstation. Without it the dialog
        // would start from the defaults and have no file.
        rules.FillFromCurrent();
        QCOMPARE(rules.MethodName(), QString("Old.msf"));
        QCOMPARE(rules.GainIndex(), 1);
        rules.SelectGain(3);
        const QString file = dir.filePath("New.msf");
        prompts->ExpectSaveFile(file).ExpectMessage(R::ContinueText, mtWarning, mrNo);
        rules.SaveAsClick();
        // The file is written before the question is asked, so it exists after a No as well.
        QCOMPARE(FileBytes(file).size(), 367);
        // No gives the workstation back the method it had when the dialog was filled, through
        // RestoreMethod, which leaves its file alone.
        QCOMPARE(host.calls, QStringList{"restore"});
        QCOMPARE(host.current, SomeMethod("Old.msf"));
        QCOMPARE(rules.mthFilename(), dir.filePath("Old.msf"));
        // OK after the No: the shown values become current, the file stays the previous one.
        QVERIFY(rules.OkClick());
        QCOMPARE(host.currentFile, dir.filePath("Old.msf"));
        // The No does not reset the edits: the gain chosen before the save is still shown and goes
        // along with OK.
        QCOMPARE(host.current.Gain, 3);
        QCOMPARE(host.gainText, QString("1000"));

        // Yes instead: a later OK makes the saved file the current method file.
        R yes(host);
        yes.FillFromCurrent();
        prompts->ExpectSaveFile(dir.filePath("Yes.msf")).ExpectMessage(R::ContinueText, mtWarning, mrYes);
        yes.SaveAsClick();
        QVERIFY(yes.OkClick());
        QCOMPARE(host.currentFile, dir.filePath("Yes.msf"));
        QCOMPARE(host.current.Method_Name, QString("Yes.msf"));
    }

    void okAndCancel()
    {
        TPromptsGuard prompts;
        TFakeHost host;
        const TMethodRec before = SomeMethod("Old.msf");
        host.current = before;
        host.currentFile = "/data/Methods/Old.msf";
        // Differs from the "1000" that gain index 3 stands for, so the change made by OK can be
        // seen.
        host.gainText = "10";
        R rules(host);
        rules.FillFromCurrent();
        rules.SelectGain(3);
        rules.SelectMode(1);
        QString error;
        QVERIFY(rules.SetEditText(R::eHeatC, "9", error));
        // 190 characters stay below the limit of 200 for typed notes, so they are taken whole.
        QVERIFY(rules.SetNotes(QString(190, 'n')));
        // One second separates filling from OK, so Last_Mod is shown to be set when OK is clicked.
        clock.Advance(1000);
        QVERIFY(rules.OkClick());
        QCOMPARE(host.calls, QStringList{"use"});
        QCOMPARE(host.current.Gain, 3);
        QCOMPARE(host.current.Mode, 1);
        QCOMPARE(host.current.C_mode.Heat, 9);
        QCOMPARE(host.current.Method_Name, QString("Old.msf"));
        QCOMPARE(host.current.Last_Mod, Now());
        QCOMPARE(host.current.Notes, QString(190, 'n'));
        QCOMPARE(host.gainText, QString("1000"));
        QCOMPARE(host.currentFile, QString("/data/Methods/Old.msf"));

        // Cancel: the method as it was when the dialog came up, edits or not.
        host.calls.clear();
        host.current = before;
        host.gainText = "10";
        R cancel(host);
        cancel.FillFromCurrent();
        cancel.SelectGain(0);
        QVERIFY(cancel.SetEditText(R::eCoolR, "22", error));
        cancel.CancelClick();
        QCOMPARE(host.current, before);
        QCOMPARE(host.gainText, QString("10"));
        QCOMPARE(host.currentFile, QString("/data/Methods/Old.msf"));
        QCOMPARE(cancel.mthFilename(), QString("/data/Methods/Old.msf"));
        QVERIFY(!host.calls.contains("use"));
    }

    void notesAndNameAreCutToTheirFields()
    {
        TPromptsGuard prompts;
        TFakeHost host;
        TMethodRec m = SomeMethod(QString(50, 'x'));
        m.Notes = QString(255, 'a'); // a file's note may be longer than the memo takes from keys
        host.current = m;
        R rules(host);
        rules.FillFromCurrent();
        QCOMPARE(rules.Notes().size(), 255);
        QVERIFY(rules.SetNotes(QString(254, 'a'))); // shortening a long note is allowed
        // A note is taken if it has at most 200 characters or is shorter than the one it replaces.
        // So 254 may follow 255, but 255 may not follow 254, and after the cut to 200 even 201 is
        // refused.
        QVERIFY(!rules.SetNotes(QString(255, 'a')));
        QVERIFY(rules.SetNotes(QString(200, 'b')));
        QVERIFY(!rules.SetNotes(QString(201, 'b')));
        QCOMPARE(rules.Notes(), QString(200, 'b'));
        QVERIFY(rules.OkClick());
        // A name of 50 characters goes through the dialog whole.
        QCOMPARE(host.current.Method_Name.size(), 50);
    }

    void aVantrelShowsShorterHeatingButTheFileKeepsItsOwn()
    {
        TPromptsGuard prompts;
        const QString file = dir.filePath("Long.ssf");
        TMethodRec m = DefaultMethod(false, Now()); // heats 15 and 60
        // Written directly and not through the dialog, so the file holds heating times above what
        // this instrument allows.
        SaveMethodFile(file, m);
        TFakeHost host;
        host.vantrel = true;
        host.folder = dir.path();
        R rules(host);
        prompts->ExpectOpenFile(file);
        rules.OpenClick();
        QCOMPARE(prompts->Records().first().Text, R::OpenTitle);
        // The dialog lowers the values to the instrument's bounds while reading: 15 becomes 4 and
        // 60 becomes 40.
        QCOMPARE(rules.Value(R::eHeatC), 4);
        QCOMPARE(rules.Value(R::eHeatR), 40);
        QCOMPARE(rules.MethodName(), QString("Long.ssf"));
        // Decodes the raw bytes and goes past LoadMethod(), so what is compared is what the file
        // holds and not what a reader made of it.
        const TMethodRec onDisk = TMethodRec::Decode(FileBytes(file).constData());
        QCOMPARE(onDisk.C_mode.Heat, 15);
        QCOMPARE(onDisk.R_mode.Heat, 60);
        // A new method on a DUD Vantrel.
        rules.NewClick();
        QCOMPARE(rules.Value(R::eHeatC), 4);
        QCOMPARE(rules.Value(R::eHeatR), 40);
    }

    void fileNameShowsWithoutItsFolderAndBadFilesAreRefused()
    {
        TPromptsGuard prompts;
        const QString file = dir.filePath("Folder.msf");
        {
            // A record written elsewhere may carry a folder in its name.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            TMethodRec m = SomeMethod("C:\\Orvane\\Methods\\Folder.msf");
            f.write(m.Encode());
        }
        TFakeHost host;
        host.folder = dir.path();
        R rules(host);
        QVERIFY(rules.LoadFile(file));
        QCOMPARE(rules.MethodName(), QString("Folder.msf"));
        QCOMPARE(rules.mthFilename(), file);
        // A missing file leaves the defaults; a short one is an error and changes nothing.
        R missing(host);
        // A missing file is no failure: the answer is true and no prompt comes up, but the dialog
        // has no file name either, so a save cannot go there.
        QVERIFY(missing.LoadFile(dir.filePath("Nothing.msf")));
        QCOMPARE(missing.mthFilename(), QString());
        const QString shortFile = dir.filePath("Short.msf");
        {
            QFile f(shortFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 100 bytes are less than the 367 of a full record, so there is no method to read.
            f.write(QByteArray(100, '\0'));
        }
        prompts->ExpectError("");
        QVERIFY(!rules.LoadFile(shortFile));
        // The refused file leaves the one opened before in place, its name as well as its path.
        QCOMPARE(rules.mthFilename(), file);
        QCOMPARE(rules.MethodName(), QString("Folder.msf"));
        // Fields the host limits are shown limited.
        host.limit = true;
        host.limitedTo = SomeMethod("Folder.msf");
        // The file itself holds 8, so a 64 in the edit can only come from the record the host
        // limited.
        host.limitedTo.Filter_F = 64;
        R limited(host);
        QVERIFY(limited.LoadFile(file));
        QCOMPARE(limited.Value(R::eFilter), 64);
    }

    void readOnlyWhileARunIsInProgress()
    {
        TPromptsGuard prompts;
        TFakeHost host;
        host.running = true;
        host.folder = dir.path();
        host.current = SomeMethod("Run.msf");
        host.currentFile = dir.filePath("Run.msf");
        // Must be announced before the rules are made, because the constructor itself brings up
        // the warning.
        prompts->ExpectMessage(R::ReadOnlyText, mtWarning, mrOk);
        R rules(host);
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(rules.ReadOnly());
        // Filling is still allowed: the operator may look at the method of the run but not change
        // it.
        rules.FillFromCurrent();
        // Nothing can be changed, opened or saved; OK is refused; no prompt comes up.
        QString error;
        QVERIFY(!rules.SetEditText(R::eDelayC, "40", error));
        rules.SelectGain(0);
        QVERIFY(!rules.SetNotes("changed"));
        rules.NewClick();
        rules.OpenClick();
        rules.SaveAsClick();
        QVERIFY(!rules.SaveClick());
        QVERIFY(!rules.OkClick());
        // The one record is the constructor's warning. The refused clicks stay silent, so the
        // operator is not told again at each of them.
        QCOMPARE(prompts->Records().size(), 1);
        // The whole record is compared, its time included, so a refused step that merely touched
        // Last_Mod would be noticed.
        QCOMPARE(rules.ControlsRecord(), SomeMethod("Run.msf"));
        QVERIFY(!QFile::exists(dir.filePath("Run.msf")));
        rules.CancelClick();
        QCOMPARE(host.current, SomeMethod("Run.msf"));
        QVERIFY(!host.calls.contains("use"));
        // "&Print" still works on the method shown.
        QVERIFY(rules.PrintCheck());
    }

    void aRunStartedWhileTheDialogIsOpenRefusesOK()
    {
        TPromptsGuard prompts;
        TFakeHost host;
        R rules(host);
        QVERIFY(!rules.ReadOnly());
        // ReadOnly() was settled when the dialog opened, so OK has to ask the host again at the
        // moment of the click.
        host.running = true; // the count-down ended into a run
        prompts->ExpectMessage(R::ReadOnlyText, mtWarning, mrOk);
        QVERIFY(!rules.OkClick());
        QVERIFY(host.calls.isEmpty());
        host.running = false;
        // The refusal is not kept: once the run is over the same dialog can hand over its method.
        QVERIFY(rules.OkClick());
        QCOMPARE(host.calls, QStringList{"use"});
    }

    // "&New" after a method was opened: the defaults belong to no file, so "&Save" refuses
    // instead of writing them over the opened method, and there is nothing to print.
    void newForgetsTheOpenedFile()
    {
        TPromptsGuard prompts;
        TFakeHost host;
        host.folder = dir.path();
        const QString file = dir.filePath("Opened.msf");
        SaveMethodFile(file, SomeMethod("Opened.msf"));
        // The bytes as saved. Comparing the whole file after the refused "&Save" shows that not
        // even its time was rewritten.
        const QByteArray before = FileBytes(file);
        R rules(host);
        QVERIFY(rules.LoadFile(file));
        // Passes here because the opened method has a name. The same call fails after "New", so
        // the click is what makes the difference.
        QVERIFY(rules.PrintCheck());
        rules.NewClick();
        QCOMPARE(rules.mthFilename(), QString());
        QCOMPARE(rules.MethodName(), QString());
        prompts->ExpectError("");
        QVERIFY(!rules.SaveClick());
        QCOMPARE(FileBytes(file), before);
        prompts->ExpectMessage(R::SelectMethodText, mtInformation, mrOk);
        QVERIFY(!rules.PrintCheck());
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    void printNeedsANamedMethod()
    {
        TPromptsGuard prompts;
        TFakeHost host;
        R rules(host);
        // A new method has an empty name, and that is what stops the printing, with a message
        // asking for a method to be selected.
        rules.NewClick();
        prompts->ExpectMessage(R::SelectMethodText, mtInformation, mrOk);
        QVERIFY(!rules.PrintCheck());
        QCOMPARE(prompts->PendingExpectations(), 0);
    }
};

// The rules reach the workstation through the host and the operator through the prompts, so a
// QCoreApplication without windows is enough here.
QTEST_GUILESS_MAIN(TestMethodSetup)
#include "tst_methodsetup.moc"
