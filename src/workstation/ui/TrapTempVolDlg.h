#pragma once
// "Trap Temperature & Volume Input": a trap calibration point - a zero point, a mass worked
// out from the vapour temperature and volume, or a mass typed in - and the trap's
// identification.  The rules live in TTrapTempVolRules.

#include "workstation/dialogs/TempVolRules.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmTrapTempVol : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTrapTempVol(QWidget *parent = nullptr);

    QComboBox *cbCalWithTrap = nullptr;
    QLineEdit *TemperatureEdit = nullptr;
    QLineEdit *VolumeEdit = nullptr;
    QDoubleSpinBox *ConcEdit = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *edtTrapID = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // What the caller reads after OK: the kind of point (0 zero, 1 calculated, 2 direct), the
    // trap ID, and the values.
    int Choice() const { return FRules.Choice(); }
    QString TrapID() const;
    double TrapTemp() const { return FRules.TrapTemp; }
    double TrapVol() const { return FRules.TrapVol; }
    double TrapMass() const { return FRules.TrapMass; }
    // The mass of the current temperature and volume, as text.
    QString CalculatedConc() const { return FRules.Vapour.MassText(); }

protected:
    void showEvent(QShowEvent *e) override;
    void accept() override;

private:
    void ShowRules();
    void EditChanged(QLineEdit *edit);

    TTrapTempVolRules FRules;
    bool FUpdating = false;
};
