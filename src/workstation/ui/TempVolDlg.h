#pragma once
// "Temperature & Volume Input": the vapour temperature and the injected volume of a syringe
// standard, and the mercury mass they give.  It works on three workstation-wide values (the
// standard's temperature, volume and mass), so the last entries are offered again; the rules
// live in TVapourRules.

#include "workstation/dialogs/TempVolRules.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TTempVolumeForm : public QDialog
{
    Q_OBJECT
public:
    // standardTemperature (°C), standardVolume (µl), standardMass (pg): the caller's values,
    // changed by every change check and read again on OK.
    TTempVolumeForm(double &standardTemperature, double &standardVolume, double &standardMass,
                    QWidget *parent = nullptr);

    QLineEdit *TemperatureEdit = nullptr;
    QLineEdit *VolumeEdit = nullptr;
    QLabel *ConcentrationLabel = nullptr;
    QLabel *Label1 = nullptr; // the instruction; the spiking test replaces its text
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The mass of the current temperature and volume, as text.
    QString CalculatedMass() const { return FRules.MassText(); }

protected:
    void showEvent(QShowEvent *e) override;
    void accept() override;

private:
    void TemperatureEditChange();
    void VolumeEditChange();

    double &FTemperature;
    double &FVolume;
    double &FMass;
    TVapourRules FRules;
};
