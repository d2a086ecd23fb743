/*
 * Lets the operator edit the calibration standards, has their volumes and times worked out, and
 * enables Start when the rules allow it. Rules holds the data and takes the decisions; the widgets
 * pass changes to it and the grid is redrawn from its texts. Check supplies the diluted output and
 * the flow set point to Rules, while setting the flow or pressing the Dorlin button invalidates
 * the results. Work outside the dialog goes through callbacks, which may be left unset. FFilling
 * separates the dialog's own writes to the grid from the operator's edits.
 */
#include "workstation/ui/AutoCalDlg.h"

#include "platform/core/Prompts.h"
#include "platform/ui/MarkPictures.h"
#include "widgets/ui/ELflowMfc.h"
#include "widgets/ui/FloatSpinEdit.h"
#include "workstation/ui/KeyFilter.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels and the widths array in the constructor, which are given
// by position.
enum { ColNo, ColMass, ColVolume, ColTime };
const QColor ReadOnlyCell(0, 255, 255); // aqua

} // namespace

// The Mass column's editor carries the key filter: digits, backspace and one decimal separator.
class TMassDelegate : public QStyledItemDelegate
{
public:
    TMassDelegate(TfrmAutoCal *owner) : QStyledItemDelegate(owner), FOwner(owner) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            TfrmAutoCal *owner = FOwner;
            // The filter judges a key against the text that will remain. With "12.5" in the editor
            // and ".5" selected, a typed separator is judged against "12", so it is not refused
            // because of the one it replaces.
            TKeyFilter::Install(edit, [edit, owner](QObject *, QChar key) {
                // A selected text is replaced by the key: only what stays counts.
                QString kept = edit->text();
                if (edit->hasSelectedText())
                    kept.remove(edit->selectionStart(), edit->selectedText().size());
                const bool ok = TAutoCalRules::AcceptKey(kept, key);
                if (!ok)
                    ++owner->FRefusedKeys;
                return ok;
            });
        }
        return w;
    }

private:
    TfrmAutoCal *FOwner;
};

// The signals are connected after the widgets have their starting values, so those values do not
// run the handlers. ShowRows comes last because it needs the grid and the Start button.
TfrmAutoCal::TfrmAutoCal(QList<TAutoCal> &list, bool &massesInNg, QWidget *parent)
    : QDialog(parent), Rules(list, massesInNg)
{
    setObjectName(QStringLiteral("frmAutoCal"));
    setWindowTitle(QStringLiteral("Auto Calibration"));
    BmpOk = QIcon(TickPicture());
    BmpNotOk = QIcon(CrossPicture());

    cbTrapClean = new QCheckBox(QStringLiteral("Trap Clean up + New Calibration"), this);
    cbTrapClean->setObjectName(QStringLiteral("cbTrapClean"));
    cbTrapClean->setChecked(Rules.TrapClean());

    rgCalUnit = new QGroupBox(QStringLiteral("Mass in"), this);
    rgCalUnit->setObjectName(QStringLiteral("rgCalUnit"));
    auto *ul = new QHBoxLayout(rgCalUnit);
    rbPg = new QRadioButton(QStringLiteral("pg"), rgCalUnit);
    rbNg = new QRadioButton(QStringLiteral("ng"), rgCalUnit);
    ul->addWidget(rbPg);
    ul->addWidget(rbNg);
    (Rules.UnitIndex() == 1 ? rbNg : rbPg)->setChecked(true);

    auto *lblNo = new QLabel(QStringLiteral("No of Standards:"), this);
    speNoStd = new QSpinBox(this);
    speNoStd->setObjectName(QStringLiteral("speNoStd"));
    // The range is set before the value because a spin box clamps its value to the range in force
    // at that moment.
    speNoStd->setRange(Rules.MinCount(), TAutoCalRules::MaxStandards);
    speNoStd->setValue(Rules.Count());
    // The number changes by the arrows only.
    if (auto *le = speNoStd->findChild<QLineEdit *>())
        le->setReadOnly(true);
    lblNo->setBuddy(speNoStd);

    sgrStandards = new QTableWidget(this);
    sgrStandards->setObjectName(QStringLiteral("sgrStandards"));
    sgrStandards->setColumnCount(4);
    sgrStandards->setHorizontalHeaderLabels({QString(), QStringLiteral("Mass"), QStringLiteral("Volume (l)"), QStringLiteral("Time (sec)")});
    sgrStandards->verticalHeader()->hide();
    const int widths[] = {36, 111, 101, 108};
    for (int c = 0; c < 4; ++c)
        sgrStandards->setColumnWidth(c, widths[c]);
    sgrStandards->horizontalHeader()->setStretchLastSection(false);
    sgrStandards->setSelectionMode(QAbstractItemView::SingleSelection);
    // A plain click only selects a cell. Because any key may open an editor, the first key reaches
    // the grid and not the editor, which is why eventFilter has to check it.
    sgrStandards->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The view does not take ownership of a delegate; the dialog owns it as its parent.
    sgrStandards->setItemDelegateForColumn(ColMass, new TMassDelegate(this));
    // The four numbers repeat the widths array, 356 pixels in all, and must be changed together
    // with it.
    sgrStandards->setMinimumWidth(36 + 111 + 101 + 108 + 2 * sgrStandards->frameWidth() + 20);
    sgrStandards->installEventFilter(this);

    pnlMfc = new QGroupBox(QStringLiteral("Sample Flow"), this);
    pnlMfc->setObjectName(QStringLiteral("pnlMfc"));
    auto *ml = new QHBoxLayout(pnlMfc);
    ELflowMfcSF = new TELflowMfc(pnlMfc);
    ELflowMfcSF->setObjectName(QStringLiteral("ELflowMfcSF"));
    ELflowMfcSF->SetControlsFont(TELflowMfc::WorkstationControlsFont());
    ELflowMfcSF->SetServerAddress(12);
    ELflowMfcSF->SetSetPointMax(100);
    ELflowMfcSF->SetAllowSetPoint(false);
    ELflowMfcSF->SetControlsEnabled(false);
    ELflowMfcSF->SetDecimalPlaces(2);
    ELflowMfcSF->SetDefaultSP(25);
    ELflowMfcSF->SetMfcLabelVisible(false);
    ELflowMfcSF->SetOnColor(QColor(0, 255, 0));
    ml->addWidget(ELflowMfcSF);
    auto *sv = new QVBoxLayout;
    edtSampleFlow = new TFloatSpinEdit(pnlMfc);
    edtSampleFlow->setObjectName(QStringLiteral("edtSampleFlow"));
    edtSampleFlow->SetMinValue(0);
    edtSampleFlow->SetMaxValue(1);
    edtSampleFlow->SetIncrement(0.01);
    edtSampleFlow->SetValue(0.2);
    edtSampleFlow->setFixedWidth(70);
    btnSetSFlow = new QPushButton(QStringLiteral("Set Flow"), pnlMfc);
    btnSetSFlow->setObjectName(QStringLiteral("btnSetSFlow"));
    sv->addWidget(edtSampleFlow);
    sv->addWidget(btnSetSFlow);
    sv->addStretch(1);
    ml->addLayout(sv);

    btnCheck = new QPushButton(QStringLiteral("Check"), this);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setEnabled(false);
    btnCK = new QPushButton(QStringLiteral("Dorlin"), this);
    btnCK->setObjectName(QStringLiteral("btnCK"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *left = new QVBoxLayout;
    left->addWidget(cbTrapClean);
    auto *top = new QHBoxLayout;
    top->addWidget(rgCalUnit);
    auto *no = new QHBoxLayout;
    no->addWidget(lblNo);
    no->addWidget(speNoStd);
    top->addLayout(no);
    top->addStretch(1);
    left->addLayout(top);
    left->addWidget(sgrStandards, 1);
    left->addWidget(pnlMfc);
    auto *right = new QVBoxLayout;
    for (QPushButton *b : {btnCheck, btnStart, btnCK})
        right->addWidget(b);
    right->addStretch(1);
    right->addWidget(btnCancel);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    // The clicked signal comes from the operator only, so setting the box in code does not run
    // this.
    connect(cbTrapClean, &QCheckBox::clicked, this, [this](bool on) {
        Rules.SetTrapClean(on);
        // Raising the minimum can move the value by itself, for example from 1 to 2, and would
        // call CountChanged halfway through. With the signal blocked, the box simply takes the
        // count that Rules has after the change.
        const QSignalBlocker b(speNoStd);
        speNoStd->setMinimum(Rules.MinCount());
        speNoStd->setValue(Rules.Count());
        ShowRows();
    });
    // Switching the unit toggles both buttons, one off and one on. Acting only on the one switched
    // on makes SelectUnit run once per change.
    connect(rbPg, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SelectUnit(0);
    });
    connect(rbNg, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SelectUnit(1);
    });
    connect(speNoStd, &QSpinBox::valueChanged, this, [this](int n) { CountChanged(n); });
    // This signal also comes when the dialog fills the cells itself; MassEdited tells the two
    // apart by FFilling.
    connect(sgrStandards, &QTableWidget::cellChanged, this, [this](int r, int c) { MassEdited(r, c); });
    connect(btnCheck, &QPushButton::clicked, this, [this] { Check(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { Start(); });
    connect(btnCK, &QPushButton::clicked, this, [this] {
        if (OnDorlin)
            OnDorlin();
        // The kit's output may have changed: the times need a new "Check".
        Rules.Invalidate();
        btnStart->setEnabled(false);
    });
    connect(btnSetSFlow, &QPushButton::clicked, this, [this] { SetFlow(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowRows();
}

TfrmAutoCal::~TfrmAutoCal()
{
    // The grid outlives Rules (children go after the members): an editor still open commits
    // when it is torn down, and that must not reach the rules.
    sgrStandards->blockSignals(true);
}

// Returns 0 for pg and 1 for ng, the same index that Rules.SetUnit takes.
int TfrmAutoCal::UnitIndex() const
{
    return rbNg->isChecked() ? 1 : 0;
}

void TfrmAutoCal::SelectUnit(int index)
{
    {
        // Without the blockers, a call that changes the checked button would come back here
        // through its toggled signal. The inner block ends the blocking before the rules and the
        // grid are updated.
        const QSignalBlocker b1(rbPg), b2(rbNg);
        (index == 1 ? rbNg : rbPg)->setChecked(true);
    }
    Rules.SetUnit(index);
    ShowRows();
}

void TfrmAutoCal::SetSampleFlowText(const QString &text)
{
    edtSampleFlow->setText(text);
    edtSampleFlow->SetValue(edtSampleFlow->Value()); // the edit's own format
}

// The number comes from the spin box, so it already lies between the current minimum and
// MaxStandards.
void TfrmAutoCal::CountChanged(int n)
{
    Rules.SetCount(n);
    ShowRows();
}

// Redraws the whole grid from Rules and sets Start to match, so a handler that changes the rules
// can end with this call. FFilling is on meanwhile, or each cell written would come back as an
// operator's edit.
void TfrmAutoCal::ShowRows()
{
    FFilling = true;
    sgrStandards->setRowCount(Rules.Count());
    // Rules numbers the standards from 1 and the table its rows from 0; ShowRow does the
    // conversion.
    for (int r = 1; r <= Rules.Count(); ++r)
        ShowRow(r);
    FFilling = false;
    btnStart->setEnabled(Rules.StartEnabled());
}

void TfrmAutoCal::ShowRow(int row)
{
    const int tr = row - 1;
    auto cell = [this, tr](int c) {
        QTableWidgetItem *it = sgrStandards->item(tr, c);
        // Rows just added have no items yet, so a cell gets its item on first use and keeps it for
        // later redraws. The table owns it after setItem.
        if (!it) {
            it = new QTableWidgetItem;
            sgrStandards->setItem(tr, c, it);
        }
        return it;
    };
    // The flag is saved and restored, not simply cleared, because ShowRows calls this with it
    // already on. Clearing it after the first row would let the writes to the second row reach
    // MassEdited.
    const bool old = FFilling;
    FFilling = true;
    QTableWidgetItem *no = cell(ColNo);
    no->setText(QString::number(row));
    no->setFlags(Qt::ItemIsEnabled);
    const TAutoCalRules::TMark mark = Rules.Mark(row);
    // A row marked neither way gets an empty icon, which removes a tick or cross left from before.
    no->setIcon(mark == TAutoCalRules::mkOk ? BmpOk : mark == TAutoCalRules::mkNotOk ? BmpNotOk : QIcon());
    QTableWidgetItem *mass = cell(ColMass);
    // The mass cell keeps the default item flags, which makes Mass the one column that can be
    // edited.
    mass->setText(Rules.Mass(row));
    mass->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int c : {ColVolume, ColTime}) {
        QTableWidgetItem *it = cell(c);
        it->setText(c == ColVolume ? Rules.Volume(row) : Rules.Time(row));
        it->setFlags(Qt::ItemIsEnabled); // cannot be selected nor edited
        it->setBackground(ReadOnlyCell);
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    FFilling = old;
}

void TfrmAutoCal::MassEdited(int tableRow, int column)
{
    if (FFilling || column != ColMass)
        return;
    const int row = tableRow + 1;
    // The typed text goes to the rules first, and ShowRow then writes back what they hold, so the
    // cell shows the stored mass. That write does not come back here because ShowRow turns
    // FFilling on.
    Rules.SetMass(row, sgrStandards->item(tableRow, column)->text());
    ShowRow(row);
    btnStart->setEnabled(Rules.StartEnabled());
}

void TfrmAutoCal::Check()
{
    // A cell still being edited counts as typed: leaving the cell commits it.
    if (QApplication::focusWidget() && sgrStandards->isAncestorOf(QApplication::focusWidget()))
        sgrStandards->setCurrentIndex(QModelIndex());
    QString message;
    // A callback that is not set counts as 0, and Rules.Check decides what that means for the
    // rows.
    Rules.Check(DilutedOutput ? DilutedOutput() : 0, SampleFlowSetPoint ? SampleFlowSetPoint() : 0, message);
    // The grid is redrawn before the warning, so the marks are already up to date when the message
    // appears.
    ShowRows();
    if (!message.isEmpty())
        Prompts().Warning(message);
}

// Reaches accept only when the rules allow a start and, with the trap clean-up ticked and its
// handler set, only when that handler returned true.
void TfrmAutoCal::Start()
{
    if (!Rules.StartEnabled())
        return;
    if (cbTrapClean->isChecked() && OnTrapCleanAndNew) {
        hide();
        if (!OnTrapCleanAndNew()) {
            show();
            return;
        }
    }
    accept();
}

void TfrmAutoCal::SetFlow()
{
    // The button stays disabled while the callback runs, so a second click cannot start another
    // change should the callback process events.
    btnSetSFlow->setEnabled(false);
    if (OnSetFlow)
        OnSetFlow(edtSampleFlow->text());
    btnSetSFlow->setEnabled(true);
    // The times were worked out for the old set point.
    Rules.Invalidate();
    btnStart->setEnabled(false);
}

// Watches the grid for two things: focus leaving it, and a key about to open the Mass editor.
// Other events go on to QDialog unchanged.
bool TfrmAutoCal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sgrStandards) {
        if (event->type() == QEvent::FocusOut && !sgrStandards->isAncestorOf(QApplication::focusWidget())) {
            // No data cell stays highlighted once the grid is left (its own editor is not leaving).
            sgrStandards->clearSelection();
            sgrStandards->setCurrentIndex(QModelIndex());
        } else if (event->type() == QEvent::KeyPress) {
            // A key that starts an edit in the Mass column passes the same filter as the editor.
            const auto *k = static_cast<QKeyEvent *>(event);
            const QString t = k->text();
            // Only single printable characters are judged; Enter, Tab and Backspace carry codes
            // below the space and pass, as do combinations with Ctrl, Alt or Meta. The key is
            // tested against an empty text because the editor opens with its content selected and
            // the key replaces it: over "1.5", a separator counts as the first character.
            if (sgrStandards->currentColumn() == ColMass && t.size() == 1 && t[0] >= QLatin1Char(' ')
                && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                && !TAutoCalRules::AcceptKey(QString(), t[0])) {
                // Refusals here and in the Mass editor add to the same counter.
                ++FRefusedKeys;
                QApplication::beep();
                // Returning true swallows the key, so the grid never opens an editor for it.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
