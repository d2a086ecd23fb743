#pragma once
// The manual-control window ("Orvane II", a fixed dialog): one radio group per output of the
// instrument and for its detector's mode and gain; a click sends the group's command and waits
// for the instrument's echo.  It shows TOvControlModel (GUI-free) and forwards its clicks there.

#include "workstation/instrument/OvControlModel.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QRadioButton;

class TfrmOvControl : public QDialog
{
    Q_OBJECT
public:
    TfrmOvControl(TOVII *link, TDM *dm, QWidget *parent = nullptr);
    ~TfrmOvControl() override;

    TOvControlModel *Model = nullptr;
    QGroupBox *rgMode = nullptr, *rgGain = nullptr, *rgBlockValve = nullptr;
    QGroupBox *rgHeatTrap1 = nullptr, *rgCoolTrap1 = nullptr, *rgFlush1 = nullptr;
    QGroupBox *rgHeatTrap2 = nullptr, *rgCoolTrap2 = nullptr, *rgFlush2 = nullptr;
    QGroupBox *rgArgon = nullptr, *rgValve1 = nullptr, *rgValve2 = nullptr;

    QGroupBox *Group(TOvControlGroup g) const { return FGroups[g]; }
    QRadioButton *Item(TOvControlGroup g, int item) const;
    // What clicking an item does (the radio button's click).
    void ClickItem(TOvControlGroup g, int item);

    void done(int result) override; // closing: the model's heat-offs first

protected:
    void showEvent(QShowEvent *e) override; // the status requests start

private:
    QGroupBox *NewGroup(QWidget *parent, TOvControlGroup g, const char *name, bool horizontal);
    void ShowSelection(TOvControlGroup g);

    QGroupBox *FGroups[OvControlGroupCount] = {};
    QButtonGroup *FButtons[OvControlGroupCount] = {};
};
