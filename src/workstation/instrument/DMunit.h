#pragma once
// The workstation's data module: what the windows share beside the main window.  For now the
// relay of commands to the instrument link, the status text and the two trap safety timers;
// the accessory Modbus connection and its clients join it when the accessories are built.

#include <QObject>
#include <QString>
#include <functional>

class QTimer;
class TOVII;

class TDM : public QObject
{
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);

    // Heating limits of the two gold traps (the instrument control panel runs them).
    QTimer *Trap1SafetyTimer = nullptr;
    QTimer *Trap2SafetyTimer = nullptr;

    // The link the relays talk to (the main window's).
    void SetInstrument(TOVII *link) { FLink = link; }
    TOVII *Instrument() const { return FLink; }

    // Passed on only while the instrument link is active; otherwise nothing happens.
    void SendOvCommand(const QString &command);
    void SetModeGain(int mode, int gain);

    // Write-only: the main window's status panel text.
    void SetCaption(const QString &text);
    std::function<void(const QString &Text)> OnCaption;

private:
    TOVII *FLink = nullptr;
};
