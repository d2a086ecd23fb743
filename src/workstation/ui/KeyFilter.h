#pragma once
// A key filter for the dialogs' edits and lists: typed characters that the edit's rule refuses
// are dropped with a beep.  Backspace counts as typed; other control keys (Enter, Escape, Tab,
// shortcuts) and keys without a character (arrows) always pass.

#include <QObject>
#include <functional>

class TKeyFilter : public QObject
{
    Q_OBJECT
public:
    // accept(watched object, character): true lets the key through.
    TKeyFilter(std::function<bool(QObject *Watched, QChar Key)> accept, QObject *parent);
    // Installs a new filter on `widget`, owned by it.
    static TKeyFilter *Install(QObject *widget, std::function<bool(QObject *Watched, QChar Key)> accept);
    int Refused() const { return FRefused; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(QObject *, QChar)> FAccept;
    int FRefused = 0;
};
