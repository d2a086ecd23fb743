/*
 * Lets the operator view and change a TPlcLink: its serial settings, item map, alarm limits and
 * log. Serial settings are copied into the widgets by LoadSerialPage and go back through
 * SerialPage only when OK has validated them, whereas item map changes and alarm limits reach the
 * link at once. In the other direction the link calls the handlers set in the constructor, which
 * update the log and the list, and uses the TPlcLinkView methods for the busy box. The destructor
 * takes the handlers back, so the link has to outlive the window. List rows and map indexes are
 * the same numbers, and the selection commands rely on that.
 */
#include "workstation/ui/PlcLinkWindow.h"

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusServer.h"
#include "modbus/editor/ModbusConnectionEditor.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "workstation/ui/ServerItemEditor.h"
#include "workstation/ui/SmallDialogs.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The position in this list is converted to and from TBaudRate, so the order must follow that
// enum, with "Custom" at the index of brCustom.
const QStringList BaudTexts = {"110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",  "14400",
                               "19200", "38400", "56000", "57600",  "115200", "128000", "256000", "Custom"};

// Builds a titled box of radio buttons whose ids are their positions in items. SerialPage casts
// these ids to the settings enums, so the order of the texts matters. Buttons fill row by row:
// with 2 columns, item 5 goes to row 5 / 2 = 2, column 5 % 2 = 1. The box owns the group, and the
// object name is on the box, not on the returned group.
QButtonGroup *RadioGroup(QWidget *parent, QLayout *into, const QString &title, const QString &name,
                         const QStringList &items, int columns = 1)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(name);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    auto *group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], box);
        group->addButton(r, i);
        grid->addWidget(r, i / columns, i % columns);
    }
    into->addWidget(box);
    return group;
}

// Checks the button with the given id, or the fallback one if the id has no button, as with a
// stored value outside the enum. If neither exists the selection stays as it was.
void Select(QButtonGroup *g, int id, int fallback)
{
    QAbstractButton *b = g->button(id);
    if (!b)
        b = g->button(fallback);
    if (b)
        b->setChecked(true);
}

} // namespace

TfrmModbusConnection::TfrmModbusConnection(TPlcLink &link, QWidget *parent) : QDialog(parent), Link(link)
{
    setObjectName(QStringLiteral("frmModbusConnection"));
    setWindowTitle(QStringLiteral("Modbus Connection Options"));
    auto *main = new QVBoxLayout(this);

    // Menus.
    auto *bar = new QMenuBar(this);
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    miExit = file->addAction(QStringLiteral("E&xit"));
    miExit->setObjectName(QStringLiteral("miExit"));
    QMenu *tools = bar->addMenu(QStringLiteral("&Tools"));
    miServerOptions = tools->addAction(QStringLiteral("Modbus Server Options..."));
    miServerOptions->setObjectName(QStringLiteral("miServerOptions"));
    miDiscard = tools->addAction(QStringLiteral("Discard Pending Modbus Transactions"));
    miDiscard->setObjectName(QStringLiteral("miDiscard"));
    miClearLog = tools->addAction(QStringLiteral("Clear the Transaction Log Window"));
    miClearLog->setObjectName(QStringLiteral("miClearLog"));
    miLogToFile = tools->addAction(QStringLiteral("Log Transactions To File"));
    miLogToFile->setObjectName(QStringLiteral("miLogToFile"));
    miLogToFile->setCheckable(true);
    main->setMenuBar(bar);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    main->addWidget(PageControl, 1);

    // Serial Communication.
    tsSerial = new QWidget(PageControl);
    tsSerial->setObjectName(QStringLiteral("tsSerial"));
    auto *serial = new QVBoxLayout(tsSerial);
    auto *top = new QFormLayout;
    cbxPort = new QComboBox(tsSerial);
    cbxPort->setObjectName(QStringLiteral("cbxPort"));
    // An editable box lets the operator enter a port that was not found when the window was built,
    // and lets LoadSerialPage show one.
    cbxPort->setEditable(true);
    QStringList ports;
    EnumerateSerialPorts(ports);
    ports.sort();
    cbxPort->addItems(ports);
    top->addRow(QStringLiteral("Serial &Port:"), cbxPort);
    auto *baudRow = new QHBoxLayout;
    cbxBaudRate = new QComboBox(tsSerial);
    cbxBaudRate->setObjectName(QStringLiteral("cbxBaudRate"));
    cbxBaudRate->addItems(BaudTexts);
    edtCustomBaudRate = new QLineEdit(tsSerial);
    edtCustomBaudRate->setObjectName(QStringLiteral("edtCustomBaudRate"));
    baudRow->addWidget(cbxBaudRate);
    baudRow->addWidget(edtCustomBaudRate);
    auto *baudLabel = new QLabel(QStringLiteral("&Baud Rate [bps]:"), tsSerial);
    baudLabel->setBuddy(cbxBaudRate);
    top->addRow(baudLabel, baudRow);
    serial->addLayout(top);
    auto *groups = new QHBoxLayout;
    rgDataBits = RadioGroup(tsSerial, groups, QStringLiteral("&Data Bits:"), QStringLiteral("rgDataBits"), {"7 bits", "8 bits"});
    rgParity = RadioGroup(tsSerial, groups, QStringLiteral("P&arity:"), QStringLiteral("rgParity"), {"None", "Odd", "Even"});
    rgStopBits = RadioGroup(tsSerial, groups, QStringLiteral("&Stop Bits:"), QStringLiteral("rgStopBits"), {"1 bit", "2 bits"});
    rgFlowControl = RadioGroup(tsSerial, groups, QStringLiteral("&Flow Control:"), QStringLiteral("rgFlowControl"),
                               {"None", "RTS Toggle", "RTS/CTS", "DTR/DSR"});
    serial->addLayout(groups);
    auto *groups2 = new QHBoxLayout;
    rgThreadPriority = RadioGroup(tsSerial, groups2, QStringLiteral("&Thread Priority:"), QStringLiteral("rgThreadPriority"),
                                  {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest", "Time Critical"}, 2);
    auto *lines = new QGroupBox(QStringLiteral("&Enabled lines:"), tsSerial);
    auto *lv = new QVBoxLayout(lines);
    chkDTR = new QCheckBox(QStringLiteral("DTR"), lines);
    chkDTR->setObjectName(QStringLiteral("chkDTR"));
    chkRTS = new QCheckBox(QStringLiteral("RTS"), lines);
    chkRTS->setObjectName(QStringLiteral("chkRTS"));
    lv->addWidget(chkDTR);
    lv->addWidget(chkRTS);
    groups2->addWidget(lines);
    serial->addLayout(groups2);
    auto *timing = new QFormLayout;
    edtSilentInterval = new QLineEdit(tsSerial);
    edtSilentInterval->setObjectName(QStringLiteral("edtSilentInterval"));
    edtSendTimeout = new QLineEdit(tsSerial);
    edtSendTimeout->setObjectName(QStringLiteral("edtSendTimeout"));
    timing->addRow(QStringLiteral("Silent &Interval:"), edtSilentInterval);
    timing->addRow(QStringLiteral("&Send Timeout [ms]:"), edtSendTimeout);
    serial->addLayout(timing);
    serial->addStretch(1);
    PageControl->addTab(tsSerial, QStringLiteral("Serial Communication"));

    // Local Server's Item Map.
    tsItems = new QWidget(PageControl);
    tsItems->setObjectName(QStringLiteral("tsItems"));
    auto *items = new QVBoxLayout(tsItems);
    auto *buttons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Add..."), tsItems);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    AddMenu = new QMenu(btnAdd);
    for (int k = ikCoil; k <= ikInputRegister; ++k) {
        QAction *a = AddMenu->addAction(ItemKindName(TItemKind(k)));
        // The kind is captured by value, so each menu entry keeps its own after the loop has moved
        // on.
        connect(a, &QAction::triggered, this, [this, k] { AddItem(TItemKind(k)); });
    }
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddMenu->popup(btnAdd->mapToGlobal(QPoint(0, btnAdd->height()))); });
    btnEdit = new QPushButton(QStringLiteral("Edit"), tsItems);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnRemove = new QPushButton(QStringLiteral("Remove"), tsItems);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnRemoveAll = new QPushButton(QStringLiteral("Remove All"), tsItems);
    btnRemoveAll->setObjectName(QStringLiteral("btnRemoveAll"));
    for (QPushButton *b : {btnAdd, btnEdit, btnRemove, btnRemoveAll}) {
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    items->addLayout(buttons);
    ServerItemsListView = new QTreeWidget(tsItems);
    ServerItemsListView->setObjectName(QStringLiteral("ServerItemsListView"));
    ServerItemsListView->setRootIsDecorated(false);
    ServerItemsListView->setHeaderLabels(TServerItemMap::ColumnTitles());
    ServerItemsListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The filter sees key presses before the list does, which is how eventFilter can take Enter
    // for editing.
    ServerItemsListView->installEventFilter(this);
    items->addWidget(ServerItemsListView, 1);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmModbusConnection::EditSelected);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmModbusConnection::RemoveSelected);
    connect(btnRemoveAll, &QPushButton::clicked, this, &TfrmModbusConnection::RemoveAll);
    // A double click obeys the Edit permission, unlike the Enter key.
    connect(ServerItemsListView, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btnEdit->isEnabled())
            EditSelected();
    });
    auto *alarms = new QGroupBox(QStringLiteral("Calibration Alarms"), tsItems);
    alarms->setObjectName(QStringLiteral("gbCalibrationAlarms"));
    auto *ag = new QGridLayout(alarms);
    ag->addWidget(new QLabel(QStringLiteral("Alarm Min"), alarms), 0, 1);
    ag->addWidget(new QLabel(QStringLiteral("Alarm Max"), alarms), 0, 2);
    // Adds one row of the alarm grid and ties its two edits to two fields of Link.Limits. The
    // edits are passed as references to pointers because they are created here and stored in the
    // members. The handlers capture the member pointers by value, since they run long after this
    // call has returned.
    auto limitRow = [&](int row, const QString &title, QLineEdit *&min, QLineEdit *&max, const QString &minName,
                        const QString &maxName, double TPlcAlarmLimits::*lo, double TPlcAlarmLimits::*hi) {
        ag->addWidget(new QLabel(title, alarms), row, 0);
        min = new QLineEdit(alarms);
        min->setObjectName(minName);
        max = new QLineEdit(alarms);
        max->setObjectName(maxName);
        ag->addWidget(min, row, 1);
        ag->addWidget(max, row, 2);
        // The limits the calibration is checked against are what the edits hold.
        connect(min, &QLineEdit::textChanged, this, [this, lo](const QString &t) {
            double v;
            if (TryStrToFloat(t, v))
                Link.Limits.*lo = v;
        });
        connect(max, &QLineEdit::textChanged, this, [this, hi](const QString &t) {
            double v;
            if (TryStrToFloat(t, v))
                Link.Limits.*hi = v;
        });
    };
    limitRow(1, QStringLiteral("Slope"), edtSlopeMin, edtSlopeMax, QStringLiteral("edtSlopeMin"), QStringLiteral("edtSlopeMax"),
             &TPlcAlarmLimits::SlopeMin, &TPlcAlarmLimits::SlopeMax);
    limitRow(2, QStringLiteral("Y Intercept"), edtInterceptMin, edtInterceptMax, QStringLiteral("edtInterceptMin"),
             QStringLiteral("edtInterceptMax"), &TPlcAlarmLimits::InterceptMin, &TPlcAlarmLimits::InterceptMax);
    limitRow(3, QStringLiteral("Correlation Coefficient"), edtCCMin, edtCCMax, QStringLiteral("edtCCMin"),
             QStringLiteral("edtCCMax"), &TPlcAlarmLimits::CCMin, &TPlcAlarmLimits::CCMax);
    items->addWidget(alarms);
    PageControl->addTab(tsItems, QStringLiteral("Local Server's Item Map"));

    // Transactions Log.
    tsLog = new QWidget(PageControl);
    tsLog->setObjectName(QStringLiteral("tsLog"));
    auto *logLayout = new QVBoxLayout(tsLog);
    Memo = new QPlainTextEdit(tsLog);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setMaximumBlockCount(20000); // a busy line logs every frame
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    logLayout->addWidget(Memo);
    PageControl->addTab(tsLog, QStringLiteral("Transactions Log"));
    // Lines logged before the window existed are copied here; later ones arrive through OnLogLine.
    for (const QString &l : Link.LogLines())
        Memo->appendPlainText(l);

    auto *bottom = new QHBoxLayout;
    btnRTUDefaults = new QPushButton(QStringLiteral("&RTU Defaults"), this);
    btnRTUDefaults->setObjectName(QStringLiteral("btnRTUDefaults"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnRTUDefaults);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    // With no auto-default button, Enter in an edit does not close the dialog by accident.
    for (QPushButton *b : {btnRTUDefaults, btnOK, btnCancel})
        b->setAutoDefault(false);
    main->addLayout(bottom);

    connect(btnOK, &QPushButton::clicked, this, &TfrmModbusConnection::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRTUDefaults, &QPushButton::clicked, this, &TfrmModbusConnection::btnRTUDefaultsClick);
    // This signal also fires when code changes the index, while idClicked in the next connection
    // reports only the operator's clicks. LoadSerialPage therefore calls UpdateLineBoxes itself.
    connect(cbxBaudRate, &QComboBox::currentIndexChanged, this, [this] { UpdateLineBoxes(); });
    connect(rgFlowControl, &QButtonGroup::idClicked, this, [this] { UpdateLineBoxes(); });
    // Connected after the tabs were added, so the selection of the first tab does not run
    // PageChanging while the window is half built. FPage starts at 0, which matches the serial
    // page.
    connect(PageControl, &QTabWidget::currentChanged, this, &TfrmModbusConnection::PageChanging);
    connect(miExit, &QAction::triggered, this, &QDialog::reject);
    connect(miServerOptions, &QAction::triggered, this, &TfrmModbusConnection::ServerOptionsExecute);
    connect(miDiscard, &QAction::triggered, this, [this] { Link.DiscardPendingTransactions(); });
    connect(miClearLog, &QAction::triggered, this, [this] { Link.ClearLog(); });
    connect(miLogToFile, &QAction::toggled, this, [this](bool on) { Link.SetLogToFile(on); });

    // From here on the link calls into this window. The widgets the handlers use exist by now, and
    // each handler is assigned, so it replaces one set before.
    Link.OnLogLine = [this](const QString &line) { Memo->appendPlainText(line); };
    Link.OnLogCleared = [this] { Memo->clear(); };
    Link.OnItemsChanged = [this] { RefreshItems(); };
    Link.OnItemChanged = [this](int row) { RefreshRow(row); };
    Link.SetView(this);

    // Loading comes last because it ends in UpdateLineBoxes, which needs the tabs and the RTU
    // Defaults button.
    LoadSerialPage(Link.SerialSettings());
    RefreshItems();
    RefreshLimits();
    PageControl->setCurrentWidget(tsSerial);
    resize(640, 520);
}

TfrmModbusConnection::~TfrmModbusConnection()
{
    // The handlers hold a pointer to this window. They are cleared before the widgets go, or the
    // next log line or item change would reach a destroyed object.
    Link.OnLogLine = nullptr;
    Link.OnLogCleared = nullptr;
    Link.OnItemsChanged = nullptr;
    Link.OnItemChanged = nullptr;
    Link.SetView(nullptr);
}

// ------------------------------------------------------------------------------------------
// The serial page

void TfrmModbusConnection::LoadSerialPage(const TPlcSerialSettings &s)
{
    cbxPort->setEditText(s.Port);
    const int baud = int(s.BaudRate);
    // The stored rate is an index into BaudTexts, not a speed. One outside the list, such as 16,
    // falls back to index 8, "19200".
    cbxBaudRate->setCurrentIndex(baud >= 0 && baud < BaudTexts.size() ? baud : 8);
    edtCustomBaudRate->setText(QString::number(s.CustomBaudRate));
    // The last argument is the choice for a value without a button: here 8 bits, then even parity,
    // 1 stop bit, no flow control and normal priority.
    Select(rgDataBits, int(s.DataBits), 1);
    Select(rgParity, int(s.Parity), 2);
    Select(rgStopBits, int(s.StopBits), 0);
    Select(rgFlowControl, int(s.FlowControl), 0);
    Select(rgThreadPriority, int(s.ThreadPriority), 3);
    chkDTR->setChecked(s.DTREnabled);
    chkRTS->setChecked(s.RTSEnabled);
    edtSilentInterval->setText(QString::number(s.SilentInterval));
    edtSendTimeout->setText(QString::number(s.SendTimeout));
    // Setting the check mark would emit toggled and send the state back to the link as if the
    // operator had changed it, so signals are held while it is only being displayed.
    miLogToFile->blockSignals(true);
    miLogToFile->setChecked(Link.LogToFile());
    miLogToFile->blockSignals(false);
    UpdateLineBoxes();
}

// Reads the widgets without checking them. toUInt gives 0 for text it cannot convert, so
// btnOKClick calls ValidateSerialPage first. That check skips the custom rate unless "Custom" is
// selected, so the hidden edit may yield 0.
TPlcSerialSettings TfrmModbusConnection::SerialPage() const
{
    TPlcSerialSettings s;
    s.Port = cbxPort->currentText().trimmed();
    s.BaudRate = TBaudRate(cbxBaudRate->currentIndex());
    s.CustomBaudRate = edtCustomBaudRate->text().trimmed().toUInt();
    // checkedId is -1 when nothing is checked; the lower bound turns that into the first choice
    // instead of an invalid enum value.
    s.DataBits = TDataBits(std::max(0, rgDataBits->checkedId()));
    s.Parity = TParityScheme(std::max(0, rgParity->checkedId()));
    s.StopBits = TStopBits(std::max(0, rgStopBits->checkedId()));
    s.FlowControl = TFlowControl(std::max(0, rgFlowControl->checkedId()));
    s.ThreadPriority = TThreadPriority(std::max(0, rgThreadPriority->checkedId()));
    s.DTREnabled = chkDTR->isChecked();
    s.RTSEnabled = chkRTS->isChecked();
    s.SilentInterval = edtSilentInterval->text().trimmed().toUInt();
    s.SendTimeout = edtSendTimeout->text().trimmed().toUInt();
    return s;
}

// Brings the dependent controls in line with the baud rate, the flow control and the current page.
void TfrmModbusConnection::UpdateLineBoxes()
{
    edtCustomBaudRate->setVisible(cbxBaudRate->currentIndex() == brCustom);
    const int flow = rgFlowControl->checkedId();
    // A line that takes part in the chosen flow control cannot be switched by hand. The disabled
    // box keeps its check mark, and SerialPage still reads it.
    chkDTR->setEnabled(flow != fcDtrDsr);
    chkRTS->setEnabled(flow != fcRtsToggle && flow != fcRtsCts);
    btnRTUDefaults->setEnabled(PageControl->currentWidget() == tsSerial);
}

// Stops at the first bad field, so the operator gets one message and the focus lands on that
// field.
bool TfrmModbusConnection::ValidateSerialPage()
{
    auto check = [this](QLineEdit *e) {
        qint64 v = 0;
        QString message;
        // The bounds are those of an unsigned 32-bit number, matching the toUInt conversion in
        // SerialPage: 4294967295 passes and 4294967296 does not.
        if (CheckIntegerText(e->text(), 0, 4294967295LL, v, message))
            return true;
        // OK can be pressed from another tab, and the edit has to be on the visible page before it
        // can take the focus. The page change calls PageChanging again with index 0, which skips
        // validation and so does not recurse further.
        PageControl->setCurrentWidget(tsSerial);
        e->setFocus();
        Prompts().Error(message);
        return false;
    };
    // The custom rate counts only when "Custom" is selected; otherwise its edit is hidden and the
    // operator could not see what to correct.
    if (cbxBaudRate->currentIndex() == brCustom && !check(edtCustomBaudRate))
        return false;
    return check(edtSilentInterval) && check(edtSendTimeout);
}

// Runs after the tab has already changed, so refusing a change means switching back. FPage holds
// the page being left, which the tab widget no longer knows.
void TfrmModbusConnection::PageChanging(int index)
{
    if (FReverting)
        return;
    // Leaving the serial page checks it first; a bad field keeps the page.
    if (FPage == 0 && index != 0 && !ValidateSerialPage()) {
        // The flag makes the nested call caused by switching back return at once.
        FReverting = true;
        PageControl->setCurrentIndex(0);
        FReverting = false;
        return;
    }
    // Reached only when the change stands, so a refused change leaves FPage at the serial page.
    FPage = index;
    btnRTUDefaults->setEnabled(index == 0);
}

// Fills in 8 data bits, even parity, 1 stop bit and a silent interval of 4. Port, baud rate, flow
// control and send timeout keep their values, and nothing reaches the link until OK.
void TfrmModbusConnection::btnRTUDefaultsClick()
{
    Select(rgDataBits, db8, 1);
    Select(rgParity, psEven, 2);
    Select(rgStopBits, sb1, 0);
    edtSilentInterval->setText(QStringLiteral("4"));
}

void TfrmModbusConnection::btnOKClick()
{
    if (!ValidateSerialPage())
        return;
    // The dialog closes before the settings are applied, so an error while applying appears after
    // it has gone and does not reopen it. Closing only hides the window, so SerialPage can still
    // read the widgets.
    accept();
    try {
        Link.ApplySerialSettings(SerialPage());
    } catch (const std::exception &) {
        Prompts().Error(TPlcLink::OpenFailed);
    }
}

// The window object is reused between showings, so the pages are reloaded first. This discards
// serial edits left behind by an earlier Cancel. The call returns when the dialog is closed.
void TfrmModbusConnection::ShowModbusSettings()
{
    setWindowTitle(QStringLiteral("Modbus Connection Options"));
    LoadSerialPage(Link.SerialSettings());
    RefreshLimits();
    RefreshItems();
    exec();
}

// ------------------------------------------------------------------------------------------
// The item map

void TfrmModbusConnection::RefreshItems()
{
    // Rebuilding the list drops the selection, so a caller that wants a row selected has to set it
    // afterwards, as AddItem does.
    ServerItemsListView->clear();
    // One list row is added per map entry, in map order, which keeps the row number usable as a
    // map index.
    for (int i = 0; i < Link.Map.Count(); ++i)
        new QTreeWidgetItem(ServerItemsListView, Link.Map.RowTexts(i));
    for (int c = 0; c < ServerItemsListView->columnCount(); ++c)
        ServerItemsListView->resizeColumnToContents(c);
    // The permissions belong to the link and are read again at each rebuild.
    btnAdd->setEnabled(Link.AllowAdd);
    btnEdit->setEnabled(Link.AllowEdit);
    btnRemove->setEnabled(Link.AllowRemove);
    btnRemoveAll->setEnabled(Link.AllowRemoveAll);
}

// Updates one row in place, which keeps the selection and the scroll position.
void TfrmModbusConnection::RefreshRow(int row)
{
    QTreeWidgetItem *item = ServerItemsListView->topLevelItem(row);
    // A row missing from the list or the map means the two are out of step, and the whole list is
    // rebuilt instead.
    if (!item || row >= Link.Map.Count())
        return RefreshItems();
    const QStringList texts = Link.Map.RowTexts(row);
    for (int c = 0; c < texts.size(); ++c)
        item->setText(c, texts[c]);
}

void TfrmModbusConnection::RefreshLimits()
{
    // A copy is needed because each setText that changes an edit fires textChanged, which writes
    // to Link.Limits while this method is still reading the values.
    const TPlcAlarmLimits l = Link.Limits;
    edtSlopeMin->setText(FloatToStr(l.SlopeMin));
    edtSlopeMax->setText(FloatToStr(l.SlopeMax));
    edtInterceptMin->setText(FloatToStr(l.InterceptMin));
    edtInterceptMax->setText(FloatToStr(l.InterceptMax));
    edtCCMin->setText(FloatToStr(l.CCMin));
    edtCCMax->setText(FloatToStr(l.CCMax));
}

// Returns the map index of the selected entry, or -1. A tree can keep a current item that is not
// selected, so both are checked before a command acts on it.
int TfrmModbusConnection::SelectedRow() const
{
    const QTreeWidgetItem *item = ServerItemsListView->currentItem();
    return item && item->isSelected() ? ServerItemsListView->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
}

// Nothing is stored unless the editor is confirmed. AddOrReplace may overwrite an existing entry,
// so the row to select is the one it returns, not simply the last one.
void TfrmModbusConnection::AddItem(TItemKind kind)
{
    TServerItem item = TServerItem::New(kind);
    if (!EditServerItem(item, false, this))
        return;
    const int row = Link.Map.AddOrReplace(item);
    // The map is saved after every change, so Cancel in this dialog does not undo item edits.
    Link.SaveServerItems();
    RefreshItems();
    if (QTreeWidgetItem *i = ServerItemsListView->topLevelItem(row))
        ServerItemsListView->setCurrentItem(i);
}

void TfrmModbusConnection::EditSelected()
{
    const int row = SelectedRow();
    if (row < 0) {
        QApplication::beep();
        return;
    }
    // The editor works on a copy, so leaving it without confirming keeps the map entry as it was.
    TServerItem item = Link.Map.At(row);
    if (!EditServerItem(item, true, this))
        return;
    Link.Map.Update(row, item);
    Link.SaveServerItems();
    // No row was added or removed, so refreshing this one is enough and the selection stays.
    RefreshRow(row);
}

void TfrmModbusConnection::RemoveSelected()
{
    // The selection is checked before the question, so the operator is never asked to confirm
    // removing nothing.
    const int row = SelectedRow();
    if (row < 0) {
        QApplication::beep();
        return;
    }
    if (Prompts().MessageDlg(QStringLiteral("Remove selected entry from the item map?"), mtConfirmation, mbYesNo,
                             QStringLiteral("OVv3")) != mrYes)
        return;
    Link.Map.Remove(row);
    Link.SaveServerItems();
    RefreshItems();
}

void TfrmModbusConnection::RemoveAll()
{
    // An empty map only beeps; there is nothing to confirm or save.
    if (Link.Map.Count() == 0) {
        QApplication::beep();
        return;
    }
    if (Prompts().MessageDlg(QStringLiteral("Remove all entries from the item map?"), mtConfirmation, mbYesNo,
                             QStringLiteral("OVv3")) != mrYes)
        return;
    Link.Map.Clear();
    Link.SaveServerItems();
    RefreshItems();
}

bool TfrmModbusConnection::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the list edits the selected item, also while "Edit" is disabled.
    if (watched == ServerItemsListView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Qt reports the main Enter key and the keypad one under different codes, so both are
        // tested.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditSelected();
            // Returning true consumes the key, so neither the list nor the dialog acts on it as
            // well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------------------
// Menus and the busy box

void TfrmModbusConnection::ServerOptionsExecute()
{
    // The prompt starts with the current address. SetServerAddressText does the checking and
    // supplies the message shown on refusal.
    QString text = QString::number(Link.ModbusServer1->Address());
    if (!Prompts().InputQuery(QStringLiteral("Modbus Server Options"),
                              QStringLiteral("Enter the address of a local server (acceptable values are 1 through 247):"), text))
        return;
    QString message;
    if (!Link.SetServerAddressText(text, message))
        Prompts().Error(message);
}

void TfrmModbusConnection::ShowBusyBox(const QString &caption, const QString &text)
{
    // The box is created on first use and then reused with new texts until CloseBusyBox. It is
    // parented to the window behind this one where there is one, because the link may need it
    // while this dialog is hidden.
    if (!FBusy)
        FBusy = new TInstrumentSearch(parentWidget() ? parentWidget() : this);
    FBusy->SetTexts(caption, text);
    // Changing a window flag hides the widget, so show has to come after it, even for a box that
    // was already visible.
    FBusy->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    FBusy->show();
    FBusy->raise();
}

void TfrmModbusConnection::CloseBusyBox()
{
    // Closing without an open box does nothing, so repeated calls do no harm.
    if (!FBusy)
        return;
    FBusy->hide();
    // Deletion waits for the event loop, in case the box is still handling an event. The pointer
    // is cleared at once, so a following ShowBusyBox creates a new box instead of reusing the
    // dying one.
    FBusy->deleteLater();
    FBusy = nullptr;
}
