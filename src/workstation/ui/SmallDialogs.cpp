/*
 * Implements four small dialogs and the functions that run three of them modally. The search
 * window is the exception: its owner shows and hides it, and its show and hide events start and
 * stop the progress animation. The shut-down notice ends through its own timer, the About box and
 * the trap ID dialog through their buttons. The About box also watches its address label through
 * an event filter, to make it act as a link.
 */
#include "workstation/ui/SmallDialogs.h"
#include "platform/core/Clock.h"

#include "platform/core/Prompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#ifndef OV_VERSION
// Used only when the build doesn't define a version itself; the About box shows it.
#define OV_VERSION "3.0.0"
#endif

namespace {

// Centres within the area left free by taskbars and docks. On a free area of 1920 x 1040 at the
// origin, a 300 x 90 window goes to (959 - 149, 519 - 44) = (810, 475). Without a primary screen
// the window stays where it is.
void CentreOnScreen(QWidget *w)
{
    if (QScreen *s = QApplication::primaryScreen())
        w->move(s->availableGeometry().center() - w->rect().center());
}

} // namespace

// ------------------------------------------------------------------------------------------

TInstrumentSearch::TInstrumentSearch(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    // The window flags ask for a title bar without a close button, since the caller decides when
    // the search window goes away.
    setObjectName(QStringLiteral("InstrumentSearch"));
    setWindowTitle(QStringLiteral("Orvane"));
    setCursor(Qt::WaitCursor);
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    lblSearching = new QLabel(this);
    QFont f = lblSearching->font();
    f.setPointSize(f.pointSize() + 2);
    f.setBold(true);
    lblSearching->setFont(f);
    lblSearching->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblSearching);
    auto *wait = new QLabel(QStringLiteral("Please Wait"), this);
    wait->setAlignment(Qt::AlignCenter);
    layout->addWidget(wait);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 1); // still until shown
    layout->addWidget(ProgressBar1);
    setFixedSize(320, 130);
    SetTexts(QStringLiteral("Orvane"), QStringLiteral("Searching For Instrument...."));
}

// The text is kept in FText as well as in the label, because showEvent writes the label again from
// FText. Setting only the label would lose the text at the next show.
void TInstrumentSearch::SetTexts(const QString &caption, const QString &text)
{
    setWindowTitle(caption);
    FText = text;
    lblSearching->setText(text);
}

QString TInstrumentSearch::Text() const
{
    return lblSearching->text();
}

void TInstrumentSearch::showEvent(QShowEvent *e)
{
    lblSearching->setText(FText);
    // With minimum and maximum both 0, QProgressBar shows a busy indicator instead of a
    // percentage, as the length of the search isn't known.
    ProgressBar1->setRange(0, 0); // animated
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    QDialog::showEvent(e);
}

// Gives the bar a real range again, which ends the busy animation while the window is hidden.
void TInstrumentSearch::hideEvent(QHideEvent *e)
{
    ProgressBar1->setRange(0, 1);
    QDialog::hideEvent(e);
}

// ------------------------------------------------------------------------------------------

TfrmShutDown::TfrmShutDown(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmShutDown"));
    setWindowTitle(QStringLiteral("Orvane"));
    setCursor(Qt::WaitCursor);
    auto *layout = new QVBoxLayout(this);
    lblShutDown = new QLabel(this);
    QFont f = lblShutDown->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    lblShutDown->setFont(f);
    lblShutDown->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblShutDown);
    // The size is fixed here so that CentreOnScreen, called from showEvent, works with the final
    // one.
    setFixedSize(300, 90);
    Timer1 = new QTimer(this);
    Timer1->setInterval(TimerInterval(2000));
    Timer1->setSingleShot(true);
    // Accepting ends the exec() in ShowShutDown, which is how the notice closes without a button.
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        accept();
    });
}

void TfrmShutDown::showEvent(QShowEvent *e)
{
    lblShutDown->setText(QStringLiteral("Shut Down In Progress"));
    CentreOnScreen(this);
    QDialog::showEvent(e);
}

// The timer has to be started before exec(), which blocks until the timer's accept. The dialog
// doesn't start it by itself, so showing it another way would leave it open.
void ShowShutDown(QWidget *parent)
{
    TfrmShutDown dlg(parent);
    dlg.Timer1->start();
    dlg.exec();
}

// ------------------------------------------------------------------------------------------

QString TfrmAbout::ProductName()
{
    return QStringLiteral("OVv3");
}

QString TfrmAbout::FileVersion()
{
    return QStringLiteral(OV_VERSION);
}

QString TfrmAbout::WebAddress()
{
    return QStringLiteral("https://www.orvane.example/");
}

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + ProductName());
    // With the default version this gives "OVv3 version 3.0.0".
    FProgramName = ProductName() + QStringLiteral(" version ") + FileVersion();
    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(FProgramName, this);
    QFont f = name->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    name->setFont(f);
    layout->addWidget(name);
    layout->addWidget(new QLabel(QStringLiteral("Orvane mercury analyser workstation"), this));
    layout->addWidget(new QLabel(QStringLiteral("Orvane Instruments"), this));
    lblInfo = new QLabel(WebAddress(), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setCursor(Qt::PointingHandCursor);
    QPalette p = lblInfo->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    lblInfo->setPalette(p);
    // A plain QLabel has no clicked signal, so mouse events are caught by the filter. The hover
    // attribute below is needed too: without it Qt sends no HoverEnter or HoverLeave, and the
    // underline would never change.
    lblInfo->installEventFilter(this);
    lblInfo->setAttribute(Qt::WA_Hover);
    layout->addWidget(lblInfo);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    CentreOnScreen(this);
}

// Underlines the address while the pointer is over it and opens it when a mouse button is
// released. Hover events are passed on after the font change, while the release is consumed by
// returning true. Events of other objects go straight to the base class.
bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblInfo) {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            QFont f = lblInfo->font();
            f.setUnderline(event->type() == QEvent::HoverEnter);
            lblInfo->setFont(f);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // openUrl returns false when the desktop could not open the address; the user is then
            // told instead of seeing nothing happen.
            if (!QDesktopServices::openUrl(QUrl(WebAddress())))
                Prompts().ShowMessage(QStringLiteral(
                    "Unable to start web browser. Make sure you have it properly setup on your system."));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAbout(QWidget *parent)
{
    TfrmAbout dlg(parent);
    dlg.exec();
}

TfrmTrapID::TfrmTrapID(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTrapID"));
    setWindowTitle(QStringLiteral("Spiking"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please connect the Remote trap to remote port and Press Ok"), this));
    auto *label = new QLabel(QStringLiteral("Remote trap ID:"), this);
    edtTrapID = new QLineEdit(this);
    edtTrapID->setObjectName(QStringLiteral("edtTrapID"));
    label->setBuddy(edtTrapID);
    layout->addWidget(label);
    layout->addWidget(edtTrapID);
    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The id goes in as the suggestion and comes back as typed, without trimming or checking, so an
// empty text is also returned with true. On Cancel it stays untouched.
bool AskTrapID(QWidget *parent, QString &id)
{
    TfrmTrapID dlg(parent);
    dlg.edtTrapID->setText(id);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    id = dlg.edtTrapID->text();
    return true;
}
