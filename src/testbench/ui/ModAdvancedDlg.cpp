/*
 * Offers single Modbus requests and cyclic reading and writing in a tabbed window, with the work
 * done by the model in FModel. Buttons and edits call the model, and its OnChanged leads to
 * RefreshAll(), which copies its state back into the lists, buttons and status bar. FFilling
 * separates such copying from the user's own edits, and FChecking keeps field checks from nesting.
 * The first show opens the connection and fills the write lists; closing or destroying the window
 * closes the model.
 */
#include "testbench/ui/ModAdvancedDlg.h"

#include "platform/core/Prompts.h"
#include "platform/ui/StringGridView.h"
#include "testbench/ui/LogDlg.h"
#include "testbench/ui/RegtrixUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Cell editors of the read and write tables: a drop-down list for the columns with choices,
// digits only for the positive integer columns, free text elsewhere.
class TTableDelegate : public QStyledItemDelegate
{
public:
    // Both arguments are keyed by column number, so one class serves the read and the write table
    // with different columns.
    TTableDelegate(QHash<int, QStringList> lists, QSet<int> integers, QObject *parent)
        : QStyledItemDelegate(parent), FLists(std::move(lists)), FIntegers(std::move(integers))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The list is tested first, so a column named in both sets would get the drop-down. The
        // editor is made a child of the given parent, and the view manages its life.
        if (FLists.contains(index.column())) {
            auto *c = new QComboBox(parent);
            c->addItems(FLists.value(index.column()));
            return c;
        }
        auto *e = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        // Up to ten digits pass, and none at all, so a cell can be emptied while typing. Signs and
        // letters are refused at the keyboard, but size is not checked: 99999 is accepted here.
        // The validator is a child of the editor and goes with it.
        if (e && FIntegers.contains(index.column()))
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), e));
        return e;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *c = qobject_cast<QComboBox *>(editor)) {
            // Selects the entry equal to the cell's text. A text not in the list, an empty one for
            // instance, gives -1 and falls back to the first choice; ending the edit then stores
            // that choice in the cell.
            const int i = c->findText(index.data(Qt::EditRole).toString());
            c->setCurrentIndex(i < 0 ? 0 : i);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *c = qobject_cast<QComboBox *>(editor)) {
            // Stores the text and not the index, since setEditorData() finds the entry again by
            // its text.
            model->setData(index, c->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    QHash<int, QStringList> FLists;
    QSet<int> FIntegers;
};

QLineEdit *Field(const QString &text, int width = 70)
{
    // No validator is set: the text goes to the model as typed, and the model's answer tells which
    // field was wrong.
    auto *e = new QLineEdit(text);
    e->setFixedWidth(width);
    return e;
}

TStringGridView *TableView(TStringGridModel *grid)
{
    auto *v = new TStringGridView;
    v->SetGrid(grid);
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets the user start typing over a selected cell without opening it first.
    v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                       QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    return v;
}

} // namespace

// Builds the controls first, then hooks up the model's callbacks, then refreshes. The order
// matters because the callbacks and RefreshAll() use controls that the page builders create.
TfrmRodEvadAdvanced::TfrmRodEvadAdvanced(TfrmRegtrix *main, QWidget *parent)
    : QWidget(parent), FMain(main), FModel(main->Bench())
{
    setWindowTitle(QStringLiteral("Advanced Options"));
    setObjectName(QStringLiteral("frmRodEvadAdvanced"));

    // --- menu ----------------------------------------------------------------------------------
    MainMenu1 = new QMenuBar;
    mnuFile = MainMenu1->addMenu(QStringLiteral("&File"));
    miExit = mnuFile->addAction(QStringLiteral("E&xit"));
    mnuTools = MainMenu1->addMenu(QStringLiteral("&Tools"));
    miClientOptions = mnuTools->addAction(QStringLiteral("Modbus Client Options..."));
    miViewLog = mnuTools->addAction(QStringLiteral("View Log"));
    miViewLog->setCheckable(true);
    miDiscardPending = mnuTools->addAction(QStringLiteral("Discard Pending Modbus Transactions"));
    connect(miExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(miClientOptions, &QAction::triggered, this, [this] { ClientOptionsExecute(); });
    // The log can also be shown or hidden from elsewhere, so the mark is brought up to date each
    // time the menu opens.
    connect(mnuTools, &QMenu::aboutToShow, this, [this] { miViewLog->setChecked(FMain->frmLog()->isVisible()); });
    connect(miViewLog, &QAction::triggered, this, [this] {
        FMain->ViewLogExecute();
        // The click has already flipped the mark; it is set again from what the log window really
        // did.
        miViewLog->setChecked(FMain->frmLog()->isVisible());
    });
    connect(miDiscardPending, &QAction::triggered, this, [this] { FModel.DiscardPendingTransactions(); });

    // --- pages ---------------------------------------------------------------------------------
    PageControl1 = new QTabWidget;
    // Each builder returns a page without a parent; addTab() below takes it over.
    tsDiscreteAccess = BuildDiscretePage();
    tsRegisterAccess = BuildRegisterPage();
    tsServerDiagnostics = BuildDiagnosticsPage();
    tsAutoMode = BuildAutoModePage();
    PageControl1->addTab(tsDiscreteAccess, QStringLiteral("Discrete Access"));
    PageControl1->addTab(tsRegisterAccess, QStringLiteral("Register Access"));
    PageControl1->addTab(tsServerDiagnostics, QStringLiteral("Server Diagnostics"));
    PageControl1->addTab(tsAutoMode, QStringLiteral("Auto Mode"));

    pnlPending = new QLabel;
    pnlPending->setFrameShape(QFrame::StyledPanel);
    pnlPending->setMargin(3);
    StatusBar1 = new QStatusBar;
    StatusBar1->setSizeGripEnabled(false);
    sbConnection = new QLabel;
    sbServerAddress = new QLabel;
    StatusBar1->addWidget(sbConnection, 3);
    StatusBar1->addWidget(sbServerAddress, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->setMenuBar(MainMenu1);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(6, 4, 6, 0);
    body->addWidget(PageControl1, 1);
    body->addWidget(pnlPending);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar1);

    tmrPending = new QTimer(this);
    // The pending text is fetched four times a second by this timer, apart from the OnChanged
    // path.
    tmrPending->setInterval(250);
    connect(tmrPending, &QTimer::timeout, this, [this] { RefreshPending(); });
    tmrPending->start();

    FModel.OnChanged = [this] { RefreshAll(); };
    // Keeps the row just written selected and in view, so the table follows a running cycle.
    FModel.OnContentsRowWritten = [this](int row) {
        advAdvancedGrid->selectRow(row);
        advAdvancedGrid->scrollTo(advAdvancedGrid->model()->index(row, 0));
    };
    FModel.OnWriteRowSelected = [this](int row) { AdvStringGrid3->selectRow(row); };

    // Hints stay up 20 seconds.
    for (QWidget *w : findChildren<QWidget *>())
        if (!w->toolTip().isEmpty())
            w->setToolTipDuration(20000);
    resize(900, 600);
    // Brings lists, buttons and status bar in line with the model before the window is first
    // shown.
    RefreshAll();
    RefreshPending();
}

TfrmRodEvadAdvanced::~TfrmRodEvadAdvanced()
{
    // The callbacks are cleared before Close(), so a change reported while closing does not reach
    // a window that is being destroyed.
    FModel.OnChanged = nullptr;
    FModel.OnContentsRowWritten = nullptr;
    FModel.OnWriteRowSelected = nullptr;
    FModel.Close();
}

// Builds the coil and discrete input page. Reading passes the field texts along with the click,
// while writing works on a list the model holds, which the page shows and edits.
QWidget *TfrmRodEvadAdvanced::BuildDiscretePage()
{
    auto *page = new QWidget;

    auto *read = new QGroupBox(QStringLiteral("Modbus Discrete Read"));
    edtCoilReadStart = Field(QStringLiteral("0"));
    edtCoilReadCount = Field(QStringLiteral("1"));
    edtCoilReadStart->setToolTip(QStringLiteral("First coil or discrete input to read (0..65535)"));
    edtCoilReadCount->setToolTip(QStringLiteral("Number of coils or discrete inputs to read (1..2008)"));
    btnReadCoils = new QPushButton(QStringLiteral("Read Coils"));
    btnReadDiscreteInputs = new QPushButton(QStringLiteral("Read Discrete Inputs"));
    auto *rf = new QFormLayout;
    rf->addRow(QStringLiteral("Start Address:"), edtCoilReadStart);
    rf->addRow(QStringLiteral("Bit Count:"), edtCoilReadCount);
    auto *rl = new QVBoxLayout(read);
    rl->addLayout(rf);
    rl->addWidget(btnReadCoils);
    rl->addWidget(btnReadDiscreteInputs);
    rl->addStretch();

    auto *write = new QGroupBox(QStringLiteral("Modbus Discrete Write"));
    edtCoilWriteStart = Field(QStringLiteral("0"));
    edtCoilWriteCount = Field(QStringLiteral("1"));
    edtCoilWriteStart->setToolTip(QStringLiteral("First coil of the list (0..65535)"));
    edtCoilWriteCount->setToolTip(QStringLiteral("Number of coils in the list (1..1976)"));
    lstCoils = new QListWidget;
    lstCoils->setToolTip(QStringLiteral("Tick a coil to write it ON"));
    btnWriteSingleCoil = new QPushButton(QStringLiteral("Write Single Coil"));
    btnWriteMultipleCoils = new QPushButton(QStringLiteral("Write Multiple Coils"));
    chkBroadcastCoils = new QCheckBox(QStringLiteral("Force broadcasting transaction mode"));
    auto *wf = new QFormLayout;
    wf->addRow(QStringLiteral("Start Address:"), edtCoilWriteStart);
    wf->addRow(QStringLiteral("Coil Count:"), edtCoilWriteCount);
    auto *wl = new QGridLayout(write);
    wl->addLayout(wf, 0, 0);
    wl->addWidget(btnWriteSingleCoil, 1, 0);
    wl->addWidget(btnWriteMultipleCoils, 2, 0);
    wl->addWidget(chkBroadcastCoils, 3, 0);
    wl->setRowStretch(4, 1);
    // The list spans all five rows beside the fields and buttons, the fifth being the stretch row.
    wl->addWidget(lstCoils, 0, 1, 5, 1);

    auto *layout = new QHBoxLayout(page);
    layout->addWidget(read, 1);
    layout->addWidget(write, 2);

    // The fields are listed in the order of the model's arguments, because Request() uses the
    // returned number as an index into this list: 0 is the start address, 1 the count.
    connect(btnReadCoils, &QPushButton::clicked, this, [this] {
        Request([this] { return FModel.ReadCoils(edtCoilReadStart->text(), edtCoilReadCount->text()); },
                {edtCoilReadStart, edtCoilReadCount});
    });
    connect(btnReadDiscreteInputs, &QPushButton::clicked, this, [this] {
        Request([this] { return FModel.ReadDiscreteInputs(edtCoilReadStart->text(), edtCoilReadCount->text()); },
                {edtCoilReadStart, edtCoilReadCount});
    });
    // editingFinished comes on Enter and on leaving the field, so the list is not rebuilt at every
    // digit typed.
    connect(edtCoilWriteStart, &QLineEdit::editingFinished, this, [this] { CoilFieldsDone(); });
    connect(edtCoilWriteCount, &QLineEdit::editingFinished, this, [this] { CoilFieldsDone(); });
    // The signal also comes when RefreshCoilList() sets captions and ticks. FFilling is true then,
    // so the model is not handed its own values back as if the user had changed them.
    connect(lstCoils, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!FFilling)
            FModel.SetCoilValue(lstCoils->row(item), item->checkState() == Qt::Checked);
    });
    // No values are passed here: what is sent must already be in the model, put there by
    // CoilFieldsDone() and by the tick handler above.
    connect(btnWriteSingleCoil, &QPushButton::clicked, this, [this] { GuardedCall([this] { FModel.WriteSingleCoil(); }); });
    connect(btnWriteMultipleCoils, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { FModel.WriteMultipleCoils(); }); });
    connect(chkBroadcastCoils, &QCheckBox::toggled, this, [this](bool on) { FModel.BroadcastCoils = on; });
    return page;
}

// Builds the register page on the plan of the coil page, with a mask write added and a two-column
// table in place of the tick list.
QWidget *TfrmRodEvadAdvanced::BuildRegisterPage()
{
    auto *page = new QWidget;

    auto *read = new QGroupBox(QStringLiteral("Modbus Register Read"));
    edtRegReadStart = Field(QStringLiteral("0"));
    edtRegReadCount = Field(QStringLiteral("1"));
    edtRegReadStart->setToolTip(QStringLiteral("First register to read (0..65535)"));
    edtRegReadCount->setToolTip(QStringLiteral("Number of registers to read (1..125)"));
    btnReadHoldingRegisters = new QPushButton(QStringLiteral("Read Holding Registers"));
    btnReadInputRegisters = new QPushButton(QStringLiteral("Read Input Registers"));
    auto *rf = new QFormLayout;
    rf->addRow(QStringLiteral("Start Address:"), edtRegReadStart);
    rf->addRow(QStringLiteral("Count:"), edtRegReadCount);
    auto *rl = new QVBoxLayout(read);
    rl->addLayout(rf);
    rl->addWidget(btnReadHoldingRegisters);
    rl->addWidget(btnReadInputRegisters);
    rl->addStretch();

    auto *mask = new QGroupBox(QStringLiteral("Modbus Register Mask Write"));
    edtMaskAddr = Field(QStringLiteral("0"));
    // The starting masks change nothing: AND with 65535 keeps all 16 bits, and its complement is
    // 0, so no bit of the OR mask can come through.
    edtAndMask = Field(QStringLiteral("65535"));
    edtOrMask = Field(QStringLiteral("0"));
    btnMaskWrite = new QPushButton(QStringLiteral("Mask Write Single Register"));
    // An example: value 0x1234, AND mask 0xFF00 and OR mask 0x0056 give 0x1200 OR (0x0056 AND
    // 0x00FF) = 0x1256, so the high byte stays and the low byte is replaced.
    btnMaskWrite->setToolTip(QStringLiteral("The register becomes (value AND mask) OR (OR mask AND NOT AND mask)"));
    auto *mf = new QFormLayout;
    mf->addRow(QStringLiteral("Register Addr:"), edtMaskAddr);
    mf->addRow(QStringLiteral("AND Mask:"), edtAndMask);
    mf->addRow(QStringLiteral("OR Mask:"), edtOrMask);
    auto *ml = new QVBoxLayout(mask);
    ml->addLayout(mf);
    ml->addWidget(btnMaskWrite);
    ml->addStretch();

    auto *write = new QGroupBox(QStringLiteral("Modbus Register Write"));
    edtRegWriteStart = Field(QStringLiteral("0"));
    edtRegWriteCount = Field(QStringLiteral("1"));
    edtRegWriteStart->setToolTip(QStringLiteral("First register of the list (0..65535)"));
    edtRegWriteCount->setToolTip(QStringLiteral("Number of registers in the list (1..123)"));
    // Starts without rows; RefreshRegisterList() adds them and creates their items.
    lstRegisters = new QTableWidget(0, 2);
    lstRegisters->setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("Value")});
    lstRegisters->verticalHeader()->setVisible(false);
    lstRegisters->verticalHeader()->setDefaultSectionSize(20);
    lstRegisters->horizontalHeader()->setStretchLastSection(true);
    lstRegisters->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    lstRegisters->setToolTip(QStringLiteral("Double click a value (or press Enter) to edit it"));
    // Lets eventFilter() see the table's keys before the table does, which is how Enter opens a
    // value.
    lstRegisters->installEventFilter(this);
    btnWriteSingleRegister = new QPushButton(QStringLiteral("Write Single Register"));
    btnWriteMultipleRegisters = new QPushButton(QStringLiteral("Write Multiple Registers"));
    chkBroadcastRegisters = new QCheckBox(QStringLiteral("Force broadcasting transaction mode"));
    auto *wf = new QFormLayout;
    wf->addRow(QStringLiteral("Start Address:"), edtRegWriteStart);
    wf->addRow(QStringLiteral("Register Count:"), edtRegWriteCount);
    auto *wl = new QGridLayout(write);
    wl->addLayout(wf, 0, 0);
    wl->addWidget(btnWriteSingleRegister, 1, 0);
    wl->addWidget(btnWriteMultipleRegisters, 2, 0);
    wl->addWidget(chkBroadcastRegisters, 3, 0);
    wl->setRowStretch(4, 1);
    wl->addWidget(lstRegisters, 0, 1, 5, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(read);
    left->addWidget(mask);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addWidget(write, 2);

    connect(btnReadHoldingRegisters, &QPushButton::clicked, this, [this] {
        Request([this] { return FModel.ReadHoldingRegisters(edtRegReadStart->text(), edtRegReadCount->text()); },
                {edtRegReadStart, edtRegReadCount});
    });
    connect(btnReadInputRegisters, &QPushButton::clicked, this, [this] {
        Request([this] { return FModel.ReadInputRegisters(edtRegReadStart->text(), edtRegReadCount->text()); },
                {edtRegReadStart, edtRegReadCount});
    });
    // Three fields here, again in argument order, so an answer of 2 points to the OR mask.
    connect(btnMaskWrite, &QPushButton::clicked, this, [this] {
        Request([this] { return FModel.MaskWriteSingleRegister(edtMaskAddr->text(), edtAndMask->text(), edtOrMask->text()); },
                {edtMaskAddr, edtAndMask, edtOrMask});
    });
    connect(edtRegWriteStart, &QLineEdit::editingFinished, this, [this] { RegisterFieldsDone(); });
    connect(edtRegWriteCount, &QLineEdit::editingFinished, this, [this] { RegisterFieldsDone(); });
    connect(lstRegisters, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Only the value column is meant for the model, and only when the user changed it; changes
        // made while the list is being filled are passed over.
        if (FFilling || item->column() != 1)
            return;
        // Row and text are copied because the call below runs later from the event loop, when a
        // refresh may have removed the item.
        const int row = item->row();
        const QString text = item->text();
        // The model refreshes the list (showing the old value again after a bad entry) later,
        // outside the item view's own commit.
        QTimer::singleShot(0, this, [this, row, text] { FModel.SetRegisterValueText(row, text); });
    });
    // As with the coils, the values sent are those the model already holds.
    connect(btnWriteSingleRegister, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { FModel.WriteSingleRegister(); }); });
    connect(btnWriteMultipleRegisters, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { FModel.WriteMultipleRegisters(); }); });
    connect(chkBroadcastRegisters, &QCheckBox::toggled, this, [this](bool on) { FModel.BroadcastRegisters = on; });
    return page;
}

// Builds the diagnostics page. Its requests take no typed fields, so they go straight through
// GuardedCall() and not through Request().
QWidget *TfrmRodEvadAdvanced::BuildDiagnosticsPage()
{
    auto *page = new QWidget;
    auto *group = new QGroupBox(QStringLiteral("Server Diagnostics"));
    cbxDiagnosticAction = new QComboBox;
    // Items are added in the order of the enumeration, one for each value. The position in the box
    // is later used as the action itself, so sorting the box or adding an entry in between would
    // send the wrong action.
    for (int a = daReturnQueryData; a <= daClearOverrunCounterAndFlag; ++a)
        cbxDiagnosticAction->addItem(TRodEvadAdvanced::DiagnosticActionText(TDiagnosticAction(a)));
    btnDiagnostics = new QPushButton(QStringLiteral("Diagnostics (select desired action from the list above)"));
    btnReadExceptionStatus = new QPushButton(QStringLiteral("Read Exception Status"));
    btnReportServerID = new QPushButton(QStringLiteral("Report Server ID"));
    auto *l = new QVBoxLayout(group);
    l->addWidget(new QLabel(QStringLiteral("Remote Server's Diagnostic Action:")));
    l->addWidget(cbxDiagnosticAction);
    l->addWidget(btnDiagnostics);
    l->addSpacing(12);
    l->addWidget(btnReadExceptionStatus);
    l->addWidget(btnReportServerID);
    l->addStretch();
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);

    connect(btnDiagnostics, &QPushButton::clicked, this, [this] {
        // Turns the position back into an action; this relies on daReturnQueryData being 0 and on
        // the values having no gaps.
        GuardedCall([this] { FModel.Diagnostics(TDiagnosticAction(cbxDiagnosticAction->currentIndex())); });
    });
    connect(btnReadExceptionStatus, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { FModel.ReadExceptionStatus(); }); });
    connect(btnReportServerID, &QPushButton::clicked, this, [this] { GuardedCall([this] { FModel.ReportServerID(); }); });
    return page;
}

// Builds the page for cyclic work: a read and a write table on inner tabs, and the register
// contents beside them. The three grids show tables that live in the model, so edits reach it
// without any copying here.
QWidget *TfrmRodEvadAdvanced::BuildAutoModePage()
{
    auto *page = new QWidget;
    pcAutoMode = new QTabWidget;

    // Read.
    auto *readPage = new QWidget;
    auto *requests = new QGroupBox(QStringLiteral("Address Requests"));
    AdvStringGrid2 = TableView(&FModel.ReadTable());
    // The columns are named by the model's constants, so the editors stay with their columns if
    // those are renumbered. The grid is passed as the parent because a view does not own its
    // delegate; this way the delegate is deleted with the grid.
    AdvStringGrid2->setItemDelegate(new TTableDelegate({{TRodEvadAdvanced::rcType, TRodEvadAdvanced::ReadList()},
                                                        {TRodEvadAdvanced::rcInclude, TRodEvadAdvanced::IncludeList()},
                                                        {TRodEvadAdvanced::rcFn, TRodEvadAdvanced::fnList()}},
                                                       {TRodEvadAdvanced::rcAddress, TRodEvadAdvanced::rcCount},
                                                       AdvStringGrid2));
    cbxReadCycleTime = new QComboBox;
    // The entries go in before currentIndexChanged is connected further down, so the automatic
    // selection of the first one is not reported to the model.
    cbxReadCycleTime->addItems(TRodEvadAdvanced::CycleTimes());
    btnRead = new QPushButton(QStringLiteral("Read"));
    // Checkable so that it can stay pressed while the cycle runs; RefreshAll() sets both the mark
    // and the "Stop" text.
    btnRead->setCheckable(true);
    btnRead->setToolTip(QStringLiteral("Reads the included rows one per cycle, over and over"));
    auto *rl = new QVBoxLayout(requests);
    rl->addWidget(AdvStringGrid2, 1);
    auto *rb = new QHBoxLayout;
    rb->addWidget(new QLabel(QStringLiteral("Cycle Time[ms]")));
    rb->addWidget(cbxReadCycleTime);
    rb->addStretch();
    rb->addWidget(btnRead);
    rl->addLayout(rb);
    (new QVBoxLayout(readPage))->addWidget(requests);

    // Write.
    auto *writePage = new QWidget;
    auto *section = new QGroupBox(QStringLiteral("Write  Section"));
    AdvStringGrid3 = TableView(&FModel.WriteTable());
    // The write table has drop-downs for two columns, and its value column takes digits only, like
    // its address.
    AdvStringGrid3->setItemDelegate(new TTableDelegate({{TRodEvadAdvanced::wcType, TRodEvadAdvanced::WriteList()},
                                                        {TRodEvadAdvanced::wcInclude, TRodEvadAdvanced::IncludeList()}},
                                                       {TRodEvadAdvanced::wcAddress, TRodEvadAdvanced::wcValue},
                                                       AdvStringGrid3));
    cbxWriteCycleTime = new QComboBox;
    cbxWriteCycleTime->addItems(TRodEvadAdvanced::CycleTimes());
    btnWrite = new QPushButton(QStringLiteral("Write"));
    btnWrite->setCheckable(true);
    btnWrite->setToolTip(QStringLiteral("Writes the included rows one per cycle, over and over"));
    auto *wl = new QVBoxLayout(section);
    wl->addWidget(AdvStringGrid3, 1);
    auto *wb = new QHBoxLayout;
    wb->addWidget(new QLabel(QStringLiteral("Cycle Time[ms]")));
    wb->addWidget(cbxWriteCycleTime);
    wb->addStretch();
    wb->addWidget(btnWrite);
    wl->addLayout(wb);
    (new QVBoxLayout(writePage))->addWidget(section);

    pcAutoMode->addTab(readPage, QStringLiteral("Read"));
    pcAutoMode->addTab(writePage, QStringLiteral("Write"));
    btnSaveSequence = new QPushButton(QStringLiteral("Save"));
    btnSaveSequence->setToolTip(QStringLiteral("Saves both tables as a register sequence (.rmr and .rmv)"));
    btnLoadSequence = new QPushButton(QStringLiteral("Load"));
    btnLoadSequence->setToolTip(QStringLiteral("Loads both tables from a register sequence"));
    auto *left = new QVBoxLayout;
    left->addWidget(pcAutoMode, 1);
    auto *files = new QHBoxLayout;
    files->addStretch();
    files->addWidget(btnSaveSequence);
    files->addWidget(btnLoadSequence);
    left->addLayout(files);

    auto *contents = new QGroupBox(QStringLiteral("Modbus Register Contents"));
    advAdvancedGrid = new TStringGridView;
    advAdvancedGrid->SetGrid(&FModel.ContentsGrid());
    // The contents are for viewing only, so no action opens an editor.
    advAdvancedGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    advAdvancedGrid->horizontalHeader()->setStretchLastSection(true);
    btnSaveContents = new QPushButton(QStringLiteral("Save"));
    btnSaveContents->setToolTip(QStringLiteral("Saves the register contents as CSV"));
    auto *cl = new QVBoxLayout(contents);
    cl->addWidget(advAdvancedGrid, 1);
    auto *cb = new QHBoxLayout;
    cb->addStretch();
    cb->addWidget(btnSaveContents);
    cl->addLayout(cb);
    contents->setMinimumWidth(320);

    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 3);
    layout->addWidget(contents, 2);

    // The same call serves for starting and stopping: the handler passes no state, and
    // RefreshAll() shows what the model then reports as running.
    connect(btnRead, &QPushButton::clicked, this, [this] { FModel.ReadButtonClick(); });
    connect(btnWrite, &QPushButton::clicked, this, [this] { FModel.WriteButtonClick(); });
    // Only the position is passed on, so the box must keep the order of CycleTimes().
    connect(cbxReadCycleTime, &QComboBox::currentIndexChanged, this, [this](int i) { FModel.SetReadCycleTime(i); });
    connect(cbxWriteCycleTime, &QComboBox::currentIndexChanged, this, [this](int i) { FModel.SetWriteCycleTime(i); });
    connect(btnSaveSequence, &QPushButton::clicked, this, [this] { FModel.SaveSequenceClick(); });
    connect(btnLoadSequence, &QPushButton::clicked, this, [this] { FModel.LoadSequenceClick(); });
    connect(btnSaveContents, &QPushButton::clicked, this, [this] { FModel.SaveContentsClick(); });
    return page;
}

bool TfrmRodEvadAdvanced::eventFilter(QObject *watched, QEvent *event)
{
    // Enter edits the current register's value in place, as a double click does (while a value
    // is being edited its keys go to the editor).
    if (watched == lstRegisters && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key and Enter the one on the number pad. A current row of -1 means
        // that no cell is current, and the key then goes on to the usual handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && lstRegisters->currentRow() >= 0) {
            lstRegisters->editItem(lstRegisters->item(lstRegisters->currentRow(), 1));
            // Reports the key as handled, so the table does not react to it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs a request and leads the user to the field it rejected. The send function returns the index
// of the bad field, or a negative number when there is none.
void TfrmRodEvadAdvanced::Request(const std::function<int()> &send, const QList<QLineEdit *> &fields)
{
    // Starts at -1 so that no field is marked if send() ends without returning a number.
    int bad = -1;
    GuardedCall([&] { bad = send(); });
    // The upper bound keeps an index without a matching field from reaching the list. For a coil
    // read with an answer of 1, the count field gets the focus and its text is selected for
    // overtyping.
    if (bad >= 0 && bad < fields.size()) {
        fields[bad]->setFocus();
        fields[bad]->selectAll();
    }
}

void TfrmRodEvadAdvanced::CoilFieldsDone()
{
    // The message box takes the focus, which ends the editing once more.
    if (FChecking)
        return;
    // The guard puts FChecking back on every way out of the function, an exception included;
    // otherwise later edits would be ignored for good.
    QScopedValueRollback<bool> guard(FChecking, true);
    const int bad = FModel.UpdateCoilList(edtCoilWriteStart->text(), edtCoilWriteCount->text());
    if (bad >= 0) {
        // 0 stands for the start address; a greater number is taken as the count. The focus is set
        // while FChecking is still true, so an editingFinished caused by the move is ignored too.
        QLineEdit *e = bad == 0 ? edtCoilWriteStart : edtCoilWriteCount;
        e->setFocus();
        e->selectAll();
    }
}

// The register counterpart of CoilFieldsDone(). Both use the same FChecking flag, so a check of
// one pair of fields also holds off a check of the other.
void TfrmRodEvadAdvanced::RegisterFieldsDone()
{
    if (FChecking)
        return;
    QScopedValueRollback<bool> guard(FChecking, true);
    const int bad = FModel.UpdateRegisterList(edtRegWriteStart->text(), edtRegWriteCount->text());
    if (bad >= 0) {
        QLineEdit *e = bad == 0 ? edtRegWriteStart : edtRegWriteCount;
        e->setFocus();
        e->selectAll();
    }
}

// Brings the list to the model's count and then updates it item by item. Items are reused and not
// rebuilt, so selection and scroll position survive the frequent calls from RefreshAll().
void TfrmRodEvadAdvanced::RefreshCoilList()
{
    // Must stay true until the last item is done, since each setText() and setCheckState() below
    // sends itemChanged.
    FFilling = true;
    const int n = FModel.CoilCount();
    // Surplus items go from the end: with 5 items and a count of 3, those at 4 and 3 are removed.
    // takeItem() hands over ownership, so the item has to be deleted here.
    while (lstCoils->count() > n)
        delete lstCoils->takeItem(lstCoils->count() - 1);
    while (lstCoils->count() < n)
        lstCoils->addItem(new QListWidgetItem);
    for (int i = 0; i < n; ++i) {
        QListWidgetItem *item = lstCoils->item(i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Writes only when the text differs, which saves a change signal and a repaint for each
        // unchanged line.
        if (item->text() != FModel.CoilCaption(i))
            item->setText(FModel.CoilCaption(i));
        const Qt::CheckState state = FModel.CoilValue(i) ? Qt::Checked : Qt::Unchecked;
        // A new item holds no check state, yet checkState() reports it as unchecked. Without the
        // test for null, a coil that is off would look up to date and get no tick box at all.
        if (item->checkState() != state || item->data(Qt::CheckStateRole).isNull())
            item->setCheckState(state);
    }
    btnWriteSingleCoil->setEnabled(FModel.WriteSingleCoilEnabled());
    FFilling = false;
}

// Does for the register table what RefreshCoilList() does for the coils, under the same FFilling
// flag.
void TfrmRodEvadAdvanced::RefreshRegisterList()
{
    FFilling = true;
    const int n = FModel.RegisterCount();
    // Shrinking deletes the items of the removed rows; growing adds cells that have no item yet,
    // which is why both columns are tested for null below.
    lstRegisters->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        QTableWidgetItem *address = lstRegisters->item(i, 0);
        if (!address) {
            address = new QTableWidgetItem;
            // Without the editable flag the address cannot be changed, so editing is limited to
            // the value column.
            address->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            lstRegisters->setItem(i, 0, address);
        }
        if (address->text() != FModel.RegisterCaption(i))
            address->setText(FModel.RegisterCaption(i));
        QTableWidgetItem *value = lstRegisters->item(i, 1);
        if (!value) {
            value = new QTableWidgetItem;
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            lstRegisters->setItem(i, 1, value);
        }
        // After a refused entry the cell still holds the typed text while the model has the old
        // value; the two differ, so the old value is put back.
        if (value->text() != FModel.RegisterValueText(i))
            value->setText(FModel.RegisterValueText(i));
    }
    btnWriteSingleRegister->setEnabled(FModel.WriteSingleRegisterEnabled());
    FFilling = false;
}

void TfrmRodEvadAdvanced::RefreshStatusBar()
{
    sbConnection->setText(FModel.ConnectionStatusText());
    sbServerAddress->setText(FModel.ServerAddressStatusText());
}

// The one place where the model's state is copied to the window; it runs on each OnChanged and
// again after closing.
void TfrmRodEvadAdvanced::RefreshAll()
{
    RefreshStatusBar();
    RefreshCoilList();
    RefreshRegisterList();
    btnRead->setText(FModel.ReadCycleRunning() ? QStringLiteral("Stop") : QStringLiteral("Read"));
    // setChecked() sends toggled but not clicked, so setting the mark here does not start or stop
    // a cycle.
    btnRead->setChecked(FModel.ReadCycleRunning());
    btnWrite->setText(FModel.WriteCycleRunning() ? QStringLiteral("Stop") : QStringLiteral("Write"));
    btnWrite->setChecked(FModel.WriteCycleRunning());
}

void TfrmRodEvadAdvanced::RefreshPending()
{
    pnlPending->setText(FModel.PendingStatusText());
}

void TfrmRodEvadAdvanced::ClientOptionsExecute()
{
    FModel.ClientOptions();
    // The options may have changed what the status bar shows, so it is redrawn after the call
    // returns.
    RefreshStatusBar();
}

// Show events come again whenever the window is shown anew, so the start-up work below is tied to
// the first one.
void TfrmRodEvadAdvanced::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (FShown)
        return;
    // Set before the work starts, so another show event arriving in the meantime returns at once.
    FShown = true;
    // The outcome is not tested here: the status bar, the lists and the log are set up whether or
    // not the connection opened.
    GuardedCall([this] { FModel.OpenConnection(); });
    RefreshStatusBar();
    PageControl1->setCurrentWidget(tsAutoMode);
    // The write lists follow their start and count fields.
    FModel.UpdateCoilList(edtCoilWriteStart->text(), edtCoilWriteCount->text());
    // Filled from the fields' starting texts, "0" and "1", because editingFinished does not come
    // until the user has been in a field.
    FModel.UpdateRegisterList(edtRegWriteStart->text(), edtRegWriteCount->text());
    if (!FMain->LogEnabled())
        FMain->ShowLog();
}

void TfrmRodEvadAdvanced::CloseWindow()
{
    // Inside an MDI area the frame is closed, and with it this window; closing only the inner
    // widget would leave an empty frame behind.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void TfrmRodEvadAdvanced::closeEvent(QCloseEvent *event)
{
    // The timer stops and the model closes before the refresh, so the buttons and status bar show
    // the state after closing and no further pending text is fetched.
    tmrPending->stop();
    FModel.Close();
    RefreshAll();
    QWidget::closeEvent(event);
}
