/*
 * Builds the method window and keeps its widgets in step with Rules, which holds the method being
 * edited. Changes travel one way at a time: a list, edit or memo hands its new value to Rules, and
 * ShowRules copies the state of Rules back after a command or a filling. FUpdating marks that
 * copying, so the change signals it causes are not taken for operator input. Number edits are
 * handed in when they are left, and Save, Save As and OK check them all again before going on. The
 * caller fills the window after construction and before exec().
 */
#include "workstation/ui/MethodSetupDlg.h"

#include "platform/core/Prompts.h"
#include "workstation/ui/DialogButtons.h"
#include "workstation/ui/KeyFilter.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

using R = TMethodSetupRules;

namespace {

// The memo shows lines; the record keeps them joined by CR LF.
QString MemoText(const QString &notes)
{
    QString t = notes;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

// Expects bare LF breaks, which is what toPlainText() gives; a CR LF passed in would become CR CR
// LF. Each break grows by one character, so "a", LF, "b" is 3 characters in the memo but 4 when
// handed to Rules.
QString NotesText(const QString &memo)
{
    QString t = memo;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

} // namespace

// Rules is constructed before the body runs, because the body asks it for the read-only state and
// the first values. The signals are connected before the first ShowRules, so even that first
// filling relies on FUpdating.
TfrmMethodSetup::TfrmMethodSetup(TMethodSetupHost &host, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Rules(host)
{
    setObjectName(QStringLiteral("frmMethodSetup"));
    setWindowTitle(R::Caption);
    auto *v = new QVBoxLayout(this);

    // The tool buttons.
    auto *tools = new QHBoxLayout;
    auto tool = [this, tools](const char *name, const QString &text) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        b->setMinimumWidth(64);
        tools->addWidget(b);
        return b;
    };
    btnOpen = tool("btnOpen", QStringLiteral("&Open"));
    btnSave = tool("btnSave", QStringLiteral("&Save"));
    btnNew = tool("btnNew", QStringLiteral("&New"));
    btnSaveAs = tool("btnSaveAs", QStringLiteral("Save &As"));
    btnPrint = tool("btnPrint", QStringLiteral("&Print"));
    btnExit = tool("btnExit", QStringLiteral("&Exit"));
    tools->addStretch(1);
    v->addLayout(tools);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    v->addWidget(line);

    auto readOnlyEdit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setEnabled(false);
        return e;
    };
    // Adding the items already selects the first one; nothing is connected yet, so Rules does not
    // hear of it.
    auto list = [this](const char *name, const QStringList &items) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->addItems(items);
        return c;
    };
    // Also enters the edit in FEdits under its TEdit value. The loops below and in ShowRules use
    // each slot from 0 to EditCount - 1 without a null check, so a new TEdit value needs an edit
    // made here.
    auto bounded = [this](const char *name, R::TEdit edit) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(R::MaxLength(edit));
        e->setToolTip(R::Hint(edit));
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(56);
        FEdits[edit] = e;
        return e;
    };
    ebMethodName = readOnlyEdit("ebMethodName");
    ebMethLastModified = readOnlyEdit("ebMethLastModified");
    cbAllowAutorange = list("cbAllowAutorange", R::AutoRangeItems());
    cbGain = list("cbGain", R::GainItems());
    cbMode = list("cbMode", R::ModeItems());
    cbBaselineCheckType = list("cbBaselineCheckType", R::BaselineTypeItems());
    ebBaselineCheckValue = bounded("ebBaselineCheckValue", R::eBaselineValue);
    ebFilterFactor = bounded("ebFilterFactor", R::eFilter);
    edtDelayC = bounded("edtDelayC", R::eDelayC);
    edtHeatC = bounded("edtHeatC", R::eHeatC);
    edtCoolC = bounded("edtCoolC", R::eCoolC);
    edtDelayR = bounded("edtDelayR", R::eDelayR);
    edtHeatR = bounded("edtHeatR", R::eHeatR);
    edtCoolR = bounded("edtCoolR", R::eCoolR);
    edtTransferDelayR = bounded("edtTransferDelayR", R::eTransferDelayR);

    auto *columns = new QHBoxLayout;
    auto *left = new QFormLayout;
    left->addRow(QStringLiteral("Method Name"), ebMethodName);
    left->addRow(QStringLiteral("Last Modified"), ebMethLastModified);
    left->addRow(QStringLiteral("Allow AutoRange"), cbAllowAutorange);
    left->addRow(QStringLiteral("Gain"), cbGain);
    left->addRow(QStringLiteral("Mode"), cbMode);
    left->addRow(QStringLiteral("Baseline Check Type"), cbBaselineCheckType);
    left->addRow(QStringLiteral("Baseline Check Value [1-100]"), ebBaselineCheckValue);
    left->addRow(QStringLiteral("Filter Factor [1-64]"), ebFilterFactor);
    ebMethodName->setMinimumWidth(200);
    columns->addLayout(left, 1);

    // Both groups' labels take the same width, so their edits line up.
    auto timeLabel = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setMinimumWidth(96);
        return l;
    };
    auto *right = new QVBoxLayout;
    auto *gbC = new QGroupBox(QStringLiteral("Continuous Mode (in sec):"), this);
    gbC->setObjectName(QStringLiteral("gbContinuous"));
    auto *fc = new QFormLayout(gbC);
    fc->addRow(timeLabel(QStringLiteral("Delay")), edtDelayC);
    fc->addRow(timeLabel(QStringLiteral("Heat")), edtHeatC);
    fc->addRow(timeLabel(QStringLiteral("Cool")), edtCoolC);
    right->addWidget(gbC);
    auto *gbR = new QGroupBox(QStringLiteral("Remote Mode (in sec):"), this);
    gbR->setObjectName(QStringLiteral("gbRemote"));
    auto *fr = new QFormLayout(gbR);
    fr->addRow(timeLabel(QStringLiteral("Delay")), edtDelayR);
    fr->addRow(timeLabel(QStringLiteral("Heat")), edtHeatR);
    fr->addRow(timeLabel(QStringLiteral("Cool")), edtCoolR);
    fr->addRow(timeLabel(QStringLiteral("Transfer Delay")), edtTransferDelayR);
    right->addWidget(gbR);
    right->addStretch(1);
    columns->addLayout(right);
    v->addLayout(columns);

    v->addWidget(new QLabel(QStringLiteral("Notes"), this));
    memoMethodNotes = new QPlainTextEdit(this);
    memoMethodNotes->setObjectName(QStringLiteral("memoMethodNotes"));
    memoMethodNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoMethodNotes->setFixedHeight(90);
    v->addWidget(memoMethodNotes);

    AddOkCancelRow(this, v, btnOK, btnCancel);

    connect(btnOpen, &QToolButton::clicked, this, &TfrmMethodSetup::btnOpenClick);
    connect(btnSave, &QToolButton::clicked, this, &TfrmMethodSetup::btnSaveClick);
    connect(btnNew, &QToolButton::clicked, this, &TfrmMethodSetup::btnNewClick);
    connect(btnSaveAs, &QToolButton::clicked, this, &TfrmMethodSetup::btnSaveAsClick);
    connect(btnPrint, &QToolButton::clicked, this, &TfrmMethodSetup::btnPrintClick);
    connect(btnExit, &QToolButton::clicked, this, &TfrmMethodSetup::btnExitClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmMethodSetup::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMethodSetup::btnCancelClick);
    // currentIndexChanged comes from setCurrentIndex() as well as from the operator. Without the
    // FUpdating test, here and in the next three lists, ShowRules would feed displayed values back
    // into Rules while it is still copying the rest.
    connect(cbAllowAutorange, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FUpdating)
            Rules.SelectAutoRange(i);
    });
    connect(cbGain, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FUpdating)
            Rules.SelectGain(i);
    });
    connect(cbMode, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FUpdating)
            Rules.SelectMode(i);
    });
    connect(cbBaselineCheckType, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FUpdating)
            Rules.SelectBaselineType(i);
    });
    for (int i = 0; i < R::EditCount; ++i) {
        QLineEdit *e = FEdits[i];
        // editingFinished comes on Enter as well as on loss of focus, so one edit can be checked
        // more than once; an accepted value is simply handed in again. The lambda copies i, since
        // the loop variable is gone by the time the signal arrives.
        connect(e, &QLineEdit::editingFinished, this, [this, i] { EditExit(R::TEdit(i)); });
        TKeyFilter::Install(e, [](QObject *, QChar c) { return R::AcceptKey(c); });
    }
    connect(memoMethodNotes, &QPlainTextEdit::textChanged, this, &TfrmMethodSetup::NotesChanged);

    // During a run the method is only looked at.
    if (Rules.ReadOnly()) {
        for (QWidget *w : {static_cast<QWidget *>(btnOK), static_cast<QWidget *>(btnOpen), static_cast<QWidget *>(btnSave),
                           static_cast<QWidget *>(btnNew), static_cast<QWidget *>(btnSaveAs),
                           static_cast<QWidget *>(cbAllowAutorange), static_cast<QWidget *>(cbGain),
                           static_cast<QWidget *>(cbMode), static_cast<QWidget *>(cbBaselineCheckType)})
            w->setEnabled(false);
        // The edits and the memo are made read-only rather than disabled, so their text can still
        // be selected and scrolled. Exit and Cancel stay enabled as the ways out.
        for (QLineEdit *e : FEdits)
            e->setReadOnly(true);
        memoMethodNotes->setReadOnly(true);
        // OK is disabled here, so Enter is given to Cancel instead.
        btnOK->setDefault(false);
        btnCancel->setDefault(true);
    }
    btnPrint->setEnabled(false); // until there is a report to print with
    ShowRules();
}

// Copies the whole state of Rules into the widgets. FUpdating is a plain flag, not a counter: a
// nested call would clear it early and let the outer call's remaining changes through as input.
void TfrmMethodSetup::ShowRules()
{
    FUpdating = true;
    ebMethodName->setText(Rules.MethodName());
    ebMethLastModified->setText(Rules.LastModifiedText());
    cbAllowAutorange->setCurrentIndex(Rules.AutoRangeIndex());
    cbGain->setCurrentIndex(Rules.GainIndex());
    cbMode->setCurrentIndex(Rules.ModeIndex());
    cbBaselineCheckType->setCurrentIndex(Rules.BaselineTypeIndex());
    for (int i = 0; i < R::EditCount; ++i)
        FEdits[i]->setText(Rules.EditText(R::TEdit(i)));
    // The memo is rewritten only when its text differs, because setPlainText() puts the cursor
    // back at the start and drops the undo history.
    if (NotesText(memoMethodNotes->toPlainText()) != Rules.Notes())
        memoMethodNotes->setPlainText(MemoText(Rules.Notes()));
    FUpdating = false;
}

void TfrmMethodSetup::SetDefaultMethod()
{
    Rules.SetDefaultMethod();
    ShowRules();
}

void TfrmMethodSetup::FillFromCurrent()
{
    Rules.FillFromCurrent();
    ShowRules();
}

bool TfrmMethodSetup::LoadFile(const QString &fileName)
{
    // The widgets are refreshed on failure too, so they match whatever Rules holds after the
    // attempt.
    const bool ok = Rules.LoadFile(fileName);
    ShowRules();
    return ok;
}

void TfrmMethodSetup::showEvent(QShowEvent *e)
{
    // OnPrint is a public member that can only be assigned after the constructor has disabled the
    // button, so it is looked at here. Assigning it while the window is open has no effect on the
    // button until the next showing.
    if (btnPrint && OnPrint)
        btnPrint->setEnabled(true);
    // Centres the dialog on the parent's top-level window. With that centre at (500, 400) and a
    // dialog of 400 by 300, whose own centre is (199, 149), the top left corner goes to (301,
    // 251).
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    QDialog::showEvent(e);
}

// ------------------------------------------------------------------------------------------
// Edits

bool TfrmMethodSetup::EditExit(R::TEdit edit)
{
    // True here means "nothing to object to", not that the text was checked. FChecking matters
    // because the message box below takes the focus from the edit, which can send editingFinished
    // and bring a second call while the first is still open.
    if (FUpdating || FChecking || Rules.ReadOnly())
        return true;
    QLineEdit *e = FEdits[edit];
    QString error;
    if (Rules.SetEditText(edit, e->text(), error)) {
        // Shows the value as Rules now holds it instead of the raw typing.
        e->setText(Rules.EditText(edit));
        return true;
    }
    FChecking = true;
    // The old value is put back before the message appears, so a refused text is gone even while
    // the operator reads why.
    e->setText(Rules.EditText(edit));
    Prompts().MessageDlg(error, mtError, mbOK);
    e->setFocus();
    e->selectAll();
    FChecking = false;
    return false;
}

void TfrmMethodSetup::NotesChanged()
{
    if (FUpdating)
        return;
    if (Rules.SetNotes(NotesText(memoMethodNotes->toPlainText())))
        return;
    // Too long: the key that made it so is taken back.
    QApplication::beep();
    // setPlainText() sends textChanged, which would call this method again from inside itself.
    FUpdating = true;
    // Read before the text is replaced, since that moves the cursor to 0. One is then taken off
    // for the refused key: a cursor at 50 returns to 49. The upper bound covers a refused paste:
    // 20 characters added to the end of 100 leave the cursor at 120, and 119 is cut to 100.
    const int pos = memoMethodNotes->textCursor().position();
    memoMethodNotes->setPlainText(MemoText(Rules.Notes()));
    QTextCursor c = memoMethodNotes->textCursor();
    c.setPosition(std::min<int>(std::max(pos - 1, 0), int(memoMethodNotes->toPlainText().size())));
    memoMethodNotes->setTextCursor(c);
    FUpdating = false;
}

// ------------------------------------------------------------------------------------------
// Buttons

void TfrmMethodSetup::btnOpenClick()
{
    Rules.OpenClick();
    ShowRules();
}

void TfrmMethodSetup::btnSaveClick()
{
    // A tool button does not take the focus when clicked, so the edit being typed in may not have
    // been handed in yet. The first refused edit ends the command before anything is saved, with
    // the focus on that edit.
    for (int i = 0; i < R::EditCount; ++i)
        if (!EditExit(R::TEdit(i)))
            return;
    Rules.SaveClick();
    ShowRules();
}

void TfrmMethodSetup::btnNewClick()
{
    Rules.NewClick();
    ShowRules();
}

void TfrmMethodSetup::btnSaveAsClick()
{
    for (int i = 0; i < R::EditCount; ++i)
        if (!EditExit(R::TEdit(i)))
            return;
    Rules.SaveAsClick();
    ShowRules();
}

void TfrmMethodSetup::btnPrintClick()
{
    // An empty OnPrint is tested first, so PrintCheck runs only when there is something to print
    // with.
    if (OnPrint && Rules.PrintCheck())
        OnPrint(Rules.mthRec(), Rules.mthFilename());
}

void TfrmMethodSetup::btnExitClick()
{
    // The qualified call goes past the override below, so this way out closes as rejected without
    // running Rules.CancelClick().
    QDialog::reject();
}

void TfrmMethodSetup::btnOKClick()
{
    // The edit being typed in has not been left yet: its text is checked as well.
    for (int i = 0; i < R::EditCount; ++i)
        if (!EditExit(R::TEdit(i)))
            return;
    // A refusal by Rules leaves the dialog open with the operator's entries in place.
    if (!Rules.OkClick())
        return;
    ShowRules();
    accept();
}

void TfrmMethodSetup::btnCancelClick()
{
    Rules.CancelClick();
    // Must stay qualified: a plain reject() would run the override, which calls this method again
    // without end.
    QDialog::reject();
}

void TfrmMethodSetup::reject()
{
    btnCancelClick();
}
