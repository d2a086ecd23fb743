#pragma once
// The workstation's data module: what the windows share beside the main window: the accessory
// Modbus line and its four clients (the calibration kit's reservoir-flow and dilution-flow MFCs
// and temperature controller, the sample MFC), the relay of commands to the instrument link, the
// status text and the two trap safety timers.  What the accessories do is TAccessories (core).

#include <QObject>
#include <QString>
#include <functional>

class QTimer;
class TModbusClient;
class TModbusConnection;
class TOVII;

class TDM : public QObject
{
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);

    // The accessory line (custom 9600 baud; "COM2" until the settings give the port) and its
    // clients: Tag 1 reservoir MFC (10), 2 dilution MFC (11), 3 temperature controller (20),
    // 4 sample MFC (12).
    TModbusConnection *mbConnection = nullptr;
    TModbusClient *mcDorlin1RF = nullptr;
    TModbusClient *mcDorlin1DF = nullptr;
    TModbusClient *mcDorlin1TC = nullptr;
    TModbusClient *mcMfcSF = nullptr;

    // Heating limits of the two gold traps (the instrument control panel runs them).
    QTimer *Trap1SafetyTimer = nullptr;
    QTimer *Trap2SafetyTimer = nullptr;

    // The link the relays talk to (the main window's).
    void SetInstrument(TOVII *link) { FLink = link; }
    TOVII *Instrument() const { return FLink; }

    // Passed on only while the instrument link is active; otherwise nothing happens.  Nobody
    // retries them, so they wait for the link to be free (TOVII::SendWhenFree).
    void SendOvCommand(const QString &command);
    void SetModeGain(int mode, int gain);

    // Write-only: the main window's status panel text.
    void SetCaption(const QString &text);
    std::function<void(const QString &Text)> OnCaption;

private:
    TOVII *FLink = nullptr;
};
