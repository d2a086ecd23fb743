#pragma once
// The repeating timer a device model polls with: enabled or not, an interval in milliseconds
// (0 never fires), and one handler.  Enabling an enabled timer changes nothing; changing the
// interval of a running timer starts its period again.  A manual timer never fires by itself:
// tests make it fire with Fire(), so a poll cycle runs step by step.

#include <QObject>
#include <QTimer>

#include <functional>

class TPollTimer : public QObject
{
    Q_OBJECT
public:
    explicit TPollTimer(int interval, QObject *parent = nullptr);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);
    int Interval() const { return FInterval; }
    void SetInterval(int ms);
    // Manual timers run only through Fire().
    bool Manual() const { return FManual; }
    void SetManual(bool on);
    // Runs the handler as a tick would, if the timer is enabled with a non-zero interval;
    // returns whether it ran.
    bool Fire();

    std::function<void()> OnTimer;

private:
    void Update();

    QTimer FTimer;
    int FInterval;
    bool FEnabled = false;
    bool FManual = false;
};
