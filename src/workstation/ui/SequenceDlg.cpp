/*
 * Collects the details of one sample and keeps the window in step with a TSequenceRules object,
 * Rules. An operator's edit goes into Rules first, and for most controls ShowRules then repaints
 * the window from it, so one entry can change the texts, lists and enabled states of others. A
 * half-second timer asks Rules whether "Analyse" may be pressed, and the button's handler checks
 * once more before it accepts the dialog. A trap clean suspends that timer while it runs. The
 * caller calls Fill before showing the window and takes the values from Rules afterwards.
 */
#include "workstation/ui/SequenceDlg.h"

#include "platform/core/Prompts.h"
#include "workstation/ui/KeyFilter.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QComboBox *List(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    return c;
}

QLineEdit *Edit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// Rebuilds the list only when a text or the order differs, because clear drops the current
// selection and the colours set on the items. After a rebuild the caller has to set the index
// again, as ShowRules does.
void SetItems(QComboBox *c, const QStringList &items)
{
    QStringList now;
    for (int i = 0; i < c->count(); ++i)
        now << c->itemText(i);
    if (now != items) {
        c->clear();
        c->addItems(items);
    }
}

// ShowRules runs after each typed character, and setText would move the cursor to the end even for
// an equal text. With a 3 typed between the digits of "12", the edit holds "132" with the cursor
// after the 3; a needless setText would send the next digit behind the 2.
void SetText(QLineEdit *e, const QString &text)
{
    if (e->text() != text)
        e->setText(text);
}

} // namespace

TSequenceInputDlg::TSequenceInputDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SequenceInputDlg"));
    setWindowTitle(QStringLiteral("Sequence Details Input"));

    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *form = new QFormLayout;
    SampleNameEdit = Edit(this, QStringLiteral("SampleNameEdit"));
    SampleIDEdit = Edit(this, QStringLiteral("SampleIDEdit"));
    // Rules is a member and so is fully constructed before this body runs, which is why the lists
    // can be taken from it here.
    SampleMethodCB = List(this, QStringLiteral("SampleMethodCB"), Rules.Types());
    UnitCB = List(this, QStringLiteral("UnitCB"), Rules.Units());
    SampleRepeatCB = List(this, QStringLiteral("SampleRepeatCB"), TSequenceRules::RepeatItems());
    SampleFlowRateEdit = Edit(this, QStringLiteral("SampleFlowRateEdit"));
    SampleTimeEdit = Edit(this, QStringLiteral("SampleTimeEdit"));
    SampleVolumeEdit = Edit(this, QStringLiteral("SampleVolumeEdit"));
    SampleBlankEdit = Edit(this, QStringLiteral("SampleBlankEdit"));
    // Both captions start empty because they depend on the rules; ShowRules fills them in.
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label9 = new QLabel(this);
    Label9->setObjectName(QStringLiteral("Label9"));
    form->addRow(QStringLiteral("Name:"), SampleNameEdit);
    form->addRow(QStringLiteral("ID:"), SampleIDEdit);
    form->addRow(QStringLiteral("Type:"), SampleMethodCB);
    form->addRow(QStringLiteral("Unit:"), UnitCB);
    form->addRow(QStringLiteral("Repeat:"), SampleRepeatCB);
    form->addRow(QStringLiteral("Flow Rate (l) :"), SampleFlowRateEdit);
    form->addRow(QStringLiteral("Time (min) :"), SampleTimeEdit);
    form->addRow(Label5, SampleVolumeEdit);
    form->addRow(Label9, SampleBlankEdit);
    top->addLayout(form, 1);

    auto *timings = new QVBoxLayout;
    // The timing lists are children of their group box, so enabling or disabling the box in
    // ShowRules takes all of its lists along.
    gbTarvek = new QGroupBox(QStringLiteral("70.318"), this);
    gbTarvek->setObjectName(QStringLiteral("gbTarvek"));
    auto *tf = new QFormLayout(gbTarvek);
    cbxVaporisation = List(gbTarvek, QStringLiteral("cbxVaporisation"), TSequenceRules::VaporisationItems());
    cbxFlush = List(gbTarvek, QStringLiteral("cbxFlush"), TSequenceRules::FlushItems());
    cbxDesorb = List(gbTarvek, QStringLiteral("cbxDesorb"), TSequenceRules::DesorbItems());
    cbxCool = List(gbTarvek, QStringLiteral("cbxCool"), TSequenceRules::CoolItems());
    tf->addRow(QStringLiteral("Vaporisation (min):"), cbxVaporisation);
    tf->addRow(QStringLiteral("Flush (sec):"), cbxFlush);
    tf->addRow(QStringLiteral("Desorb (sec):"), cbxDesorb);
    tf->addRow(QStringLiteral("Cool (sec):"), cbxCool);
    timings->addWidget(gbTarvek);
    gbInjections = new QGroupBox(QStringLiteral("80.227"), this);
    gbInjections->setObjectName(QStringLiteral("gbInjections"));
    auto *jf = new QFormLayout(gbInjections);
    cbxInjectionTime = List(gbInjections, QStringLiteral("cbxInjectionTime"), TSequenceRules::InjectionTimeItems());
    cbxReloadTime = List(gbInjections, QStringLiteral("cbxReloadTime"), TSequenceRules::ReloadTimeItems());
    cbxInjectionCount = List(gbInjections, QStringLiteral("cbxInjectionCount"), TSequenceRules::InjectionCountItems());
    jf->addRow(QStringLiteral("Injection Time (sec):"), cbxInjectionTime);
    jf->addRow(QStringLiteral("Reload Time (sec):"), cbxReloadTime);
    jf->addRow(QStringLiteral("Number of Injections:"), cbxInjectionCount);
    timings->addWidget(gbInjections);
    timings->addStretch(1);
    top->addLayout(timings);
    main->addLayout(top);

    auto *buttons = new QHBoxLayout;
    BtnMemo = new QPushButton(QStringLiteral("Memo"), this);
    BtnMemo->setObjectName(QStringLiteral("BtnMemo"));
    BtnMemo->setToolTip(QStringLiteral("View Memo"));
    BtnMemo->setIcon(style()->standardIcon(QStyle::SP_ArrowDown)); // "Bitmap1"
    BtnMemo->setAutoDefault(false);
    BtnTrapClean = new QPushButton(QStringLiteral("Trap Clean"), this);
    BtnTrapClean->setObjectName(QStringLiteral("BtnTrapClean"));
    BtnTrapClean->setToolTip(QStringLiteral("Run Trap Clean Method"));
    BtnTrapClean->setIcon(style()->standardIcon(QStyle::SP_BrowserReload)); // "Bitmap3"
    BtnTrapClean->setAutoDefault(false);
    BtnAnalyse = new QPushButton(QStringLiteral("Analyse"), this);
    BtnAnalyse->setObjectName(QStringLiteral("BtnAnalyse"));
    BtnAnalyse->setToolTip(QStringLiteral("Start Analysing"));
    // Enter presses "Analyse". The other three buttons have auto-default switched off, so that
    // this does not move to whichever of them has the focus.
    BtnAnalyse->setDefault(true);
    // Stays disabled until TimerTimer has asked the rules, which first happens when the window is
    // shown.
    BtnAnalyse->setEnabled(false);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    buttons->addWidget(BtnMemo);
    buttons->addWidget(BtnTrapClean);
    buttons->addStretch(1);
    buttons->addWidget(BtnAnalyse);
    buttons->addWidget(BtnCancel);
    main->addLayout(buttons);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setMinimumHeight(140);
    // Has to agree with FMemoShown, which starts as false.
    Memo->hide();
    main->addWidget(Memo);

    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, &TSequenceInputDlg::TimerTimer);

    // The operator's edits go to the rules; the window then shows what the rules say.
    connect(SampleMethodCB, &QComboBox::activated, this, &TSequenceInputDlg::SampleMethodCBChange);
    // activated is emitted for a choice by the operator and not for setCurrentIndex. The list
    // handlers therefore need no FUpdating test, unlike the memo's. Switching to
    // currentIndexChanged would make ShowRules call back into them.
    connect(UnitCB, &QComboBox::activated, this, &TSequenceInputDlg::UnitCBChange);
    connect(SampleRepeatCB, &QComboBox::activated, this, [this](int i) {
        Rules.SelectRepeat(i);
        ShowRules();
    });
    // The seven timing lists share one handler, which reads all of them and so does not need to
    // know which one changed.
    for (QComboBox *c : {cbxVaporisation, cbxFlush, cbxDesorb, cbxCool, cbxInjectionTime, cbxReloadTime, cbxInjectionCount})
        connect(c, &QComboBox::activated, this, [this] { TimingsChanged(); });
    // Ties an edit to the setter that takes its text. The inner lambda copies this and the member
    // pointer, because it outlives the local helper. The repaint afterwards can enable, disable or
    // relabel other controls, depending on the rules.
    auto edited = [this](QLineEdit *e, void (TSequenceRules::*set)(const QString &)) {
        connect(e, &QLineEdit::textEdited, this, [this, set](const QString &t) {
            if (FUpdating)
                return;
            (Rules.*set)(t);
            ShowRules();
        });
    };
    edited(SampleNameEdit, &TSequenceRules::SetName);
    edited(SampleIDEdit, &TSequenceRules::SetID);
    edited(SampleFlowRateEdit, &TSequenceRules::SetFlowRate);
    edited(SampleTimeEdit, &TSequenceRules::SetTime);
    edited(SampleVolumeEdit, &TSequenceRules::SetVolume);
    edited(SampleBlankEdit, &TSequenceRules::SetBlank);
    // QPlainTextEdit has no signal for typed changes alone: textChanged also fires when ShowRules
    // calls setPlainText. The FUpdating test is what stops that from coming back here.
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] {
        if (FUpdating)
            return;
        const QString text = Memo->toPlainText();
        Rules.SetMemo(text);
        // A text up to and including the maximum length is left as typed, because setPlainText
        // would throw the cursor back to the start on each keystroke.
        if (text.size() > TSequenceRules::MemoMaxLength)
            ShowRules(); // cut to its length
    });
    connect(BtnAnalyse, &QPushButton::clicked, this, &TSequenceInputDlg::BtnAnalyseClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnMemo, &QPushButton::clicked, this, &TSequenceInputDlg::BtnMemoClick);
    connect(BtnTrapClean, &QPushButton::clicked, this, &TSequenceInputDlg::BtnTrapCleanClick);

    // Key filters.
    for (QLineEdit *e : {SampleFlowRateEdit, SampleVolumeEdit, SampleBlankEdit})
        TKeyFilter::Install(e, [e](QObject *, QChar c) { return TSequenceRules::AcceptNumberKey(e->text(), c); });
    // Whole digits only, so the key can be judged by itself. The three edits above also pass their
    // present text to the rule.
    TKeyFilter::Install(SampleTimeEdit, [](QObject *, QChar c) { return TSequenceRules::AcceptDigitKey(c); });
    // Searches the group boxes too and must come after all the lists are created; a list added
    // below this loop would get no filter.
    for (QComboBox *c : findChildren<QComboBox *>())
        TKeyFilter::Install(c, [](QObject *, QChar k) { return TSequenceRules::AcceptDigitKey(k); });
    // Lets eventFilter see this edit lose the focus, for the volume check.
    SampleVolumeEdit->installEventFilter(this);

    ShowRules();
    Timer->start();
}

// Replaces what the window shows with the given values. The state of "Analyse" does not change
// here but follows at the next timer tick or when the window is shown.
void TSequenceInputDlg::Fill(const TSequenceDetails &details)
{
    Rules.Fill(details);
    ShowRules();
}

// Maps the rules' name for a field to its widget. There is no default label, so a compiler can
// warn when a new value is left out; the last return covers a value outside the enumeration.
QLineEdit *TSequenceInputDlg::EditOf(TSequenceRules::TEdit edit) const
{
    switch (edit) {
    case TSequenceRules::eName: return SampleNameEdit;
    case TSequenceRules::eID: return SampleIDEdit;
    case TSequenceRules::eFlowRate: return SampleFlowRateEdit;
    case TSequenceRules::eTime: return SampleTimeEdit;
    case TSequenceRules::eVolume: return SampleVolumeEdit;
    case TSequenceRules::eBlank: return SampleBlankEdit;
    }
    return SampleVolumeEdit;
}

void TSequenceInputDlg::ShowRules()
{
    // Guards the handlers that can be reached by changes made in code, above all the memo's
    // textChanged.
    FUpdating = true;
    SetItems(SampleMethodCB, Rules.Types());
    // The index comes after the items, since a rebuilt list has lost its selection. The units
    // below follow the same order.
    SampleMethodCB->setCurrentIndex(Rules.TypeIndex());
    // The DUD Vantrel runs only "Remote" and "Remote Clean": the other types are drawn in grey.
    if (auto *m = qobject_cast<QStandardItemModel *>(SampleMethodCB->model()))
        for (int i = 0; i < m->rowCount(); ++i)
            m->item(i)->setForeground(Rules.TypeAllowed(i) ? palette().brush(QPalette::Text)
                                                           : palette().brush(QPalette::Disabled, QPalette::Text));
    SetItems(UnitCB, Rules.Units());
    UnitCB->setCurrentIndex(Rules.UnitIndex());
    SampleRepeatCB->setCurrentIndex(Rules.RepeatIndex());
    SetText(SampleNameEdit, Rules.Name());
    SetText(SampleIDEdit, Rules.ID());
    SetText(SampleFlowRateEdit, Rules.FlowRate());
    SetText(SampleTimeEdit, Rules.Time());
    SetText(SampleVolumeEdit, Rules.Volume());
    SetText(SampleBlankEdit, Rules.Blank());
    SampleFlowRateEdit->setEnabled(Rules.FlowRateEnabled());
    SampleTimeEdit->setEnabled(Rules.TimeEnabled());
    SampleVolumeEdit->setEnabled(Rules.VolumeEnabled());
    SampleBlankEdit->setEnabled(Rules.BlankEnabled());
    Label5->setText(Rules.VolumeLabel());
    Label9->setText(Rules.BlankLabel());
    gbTarvek->setEnabled(Rules.TarvekTimesEnabled());
    gbInjections->setEnabled(Rules.InjectionsEnabled());
    cbxVaporisation->setCurrentIndex(Rules.VaporisationIndex());
    cbxFlush->setCurrentIndex(Rules.FlushIndex());
    cbxDesorb->setCurrentIndex(Rules.DesorbIndex());
    cbxCool->setCurrentIndex(Rules.CoolIndex());
    cbxInjectionTime->setCurrentIndex(Rules.InjectionTimeIndex());
    cbxReloadTime->setCurrentIndex(Rules.ReloadTimeIndex());
    cbxInjectionCount->setCurrentIndex(Rules.InjectionCountIndex());
    // Compared first for the same reason as the line edits: rewriting an equal text would move the
    // cursor and drop the undo history.
    if (Memo->toPlainText() != Rules.Memo())
        Memo->setPlainText(Rules.Memo());
    FUpdating = false;
}

// Hands over list positions, not the times shown. All seven are plain integers, so a swapped pair
// would still compile; keep the order in step with SetTimingIndexes. No repaint follows, as the
// lists already show the choice.
void TSequenceInputDlg::TimingsChanged()
{
    Rules.SetTimingIndexes(cbxVaporisation->currentIndex(), cbxFlush->currentIndex(), cbxDesorb->currentIndex(),
                           cbxCool->currentIndex(), cbxInjectionTime->currentIndex(), cbxReloadTime->currentIndex(),
                           cbxInjectionCount->currentIndex());
}

// The greyed types can still be picked. The test uses the picked index and not the index Rules
// holds after SelectType; a type that is not allowed gives a beep and opens the list again.
void TSequenceInputDlg::SampleMethodCBChange(int index)
{
    Rules.SelectType(index);
    ShowRules();
    if (!Rules.TypeAllowed(index)) {
        QApplication::beep();
        // Reopening waits for the event loop, so that the handling of the current choice is
        // finished first. The window may have been closed by then, hence the visibility test.
        QTimer::singleShot(0, SampleMethodCB, [this] {
            if (isVisible())
                SampleMethodCB->showPopup();
        });
    }
}

void TSequenceInputDlg::UnitCBChange(int index)
{
    Rules.SelectUnit(index);
    ShowRules();
}

void TSequenceInputDlg::BtnAnalyseClick()
{
    // The button's state can be up to half a second old. If a field is emptied 100 ms after a
    // tick, the button stays enabled for about another 400 ms, and a click in that time ends here.
    if (!Rules.AnalyseEnabled())
        return;
    // Starting value for the field to return to, used if the check reports a problem without
    // naming one.
    TSequenceRules::TEdit focus = TSequenceRules::eVolume;
    const QString problem = Rules.CheckBeforeAnalyse(focus);
    if (!problem.isEmpty()) {
        Prompts().MessageDlg(problem, mtError, mbOK);
        QLineEdit *e = EditOf(focus);
        // A disabled edit cannot take the focus, so the focus is then left where it is.
        if (e->isEnabled())
            e->setFocus();
        return;
    }
    accept();
}

// Uses its own flag and not Memo->isVisible(), which is also false while the whole window is
// hidden. adjustSize lets the window grow or shrink with the memo.
void TSequenceInputDlg::BtnMemoClick()
{
    FMemoShown = !FMemoShown;
    Memo->setVisible(FMemoShown);
    BtnMemo->setIcon(style()->standardIcon(FMemoShown ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown)); // "Bitmap2" / "Bitmap1"
    BtnMemo->setToolTip(FMemoShown ? QStringLiteral("Hide Memo") : QStringLiteral("View Memo"));
    adjustSize();
}

// The first click runs the clean at once, and later clicks ask before repeating it. The flag is
// set before the run and is not reset in this window, so the question depends on the button having
// been used.
void TSequenceInputDlg::BtnTrapCleanClick()
{
    if (!FTrapCleaned) {
        FTrapCleaned = true;
        BtnTrapClean->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton)); // "Bitmap4"
        BtnTrapClean->setToolTip(QStringLiteral("Trap Cleaned"));
        RunTrapClean();
        return;
    }
    if (Prompts().MessageDlg(QStringLiteral("The Trap have been cleaned.\r\nDo you want to run the \"Trap Clean\" method again ?"),
                             mtInformation, mbYesNo) == mrYes)
        RunTrapClean();
}

// A tick during the clean could enable "Analyse" again if OnTrapClean processes events, so the
// timer is stopped before the button is disabled. Afterwards the button waits for the first tick,
// up to half a second. The test is needed because calling an empty std::function throws.
void TSequenceInputDlg::RunTrapClean()
{
    Timer->stop();
    BtnAnalyse->setEnabled(false);
    if (OnTrapClean)
        OnTrapClean();
    Timer->start();
}

// The one place that can enable "Analyse". The timer and showEvent both come through here.
void TSequenceInputDlg::TimerTimer()
{
    BtnAnalyse->setEnabled(Rules.AnalyseEnabled());
}

// Asks the rules at once, so the button is right from the start and not half a second later.
// Starting a timer that already runs just begins its interval anew.
void TSequenceInputDlg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    SampleNameEdit->setFocus();
    Timer->start();
    TimerTimer();
}

bool TSequenceInputDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The volume check when the operator leaves the edit (not when a message box or the
    // closing window takes the focus away).
    if (watched == SampleVolumeEdit && event->type() == QEvent::FocusOut && isVisible()) {
        // The cast is valid because the event type was tested to be FocusOut. Reasons not listed
        // below, such as another window becoming active or a popup opening, skip the check.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason
            || reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason) {
            const QString problem = Rules.VolumeExitCheck();
            if (!problem.isEmpty()) {
                // Repaints first, so that the window shows what the rules hold while the message
                // is up.
                ShowRules();
                // Deferred until the focus change is complete; a modal box and a setFocus from
                // inside the FocusOut event would interfere with it. problem is copied into the
                // lambda because the local is gone by then.
                QTimer::singleShot(0, this, [this, problem] {
                    Prompts().MessageDlg(problem, mtError, mbOK);
                    SampleVolumeEdit->setFocus();
                });
            }
        }
    }
    // The event is passed on in all cases, so the edit still handles its own loss of focus.
    return QDialog::eventFilter(watched, event);
}
