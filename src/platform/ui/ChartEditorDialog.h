#pragma once
// The chart editor: a modal dialog over a TChartModel that edits its title, legend, 3D look,
// both axes (title, visibility, grid, automatic or fixed range, tick increment) and each series'
// visibility and colour.  OK applies everything to the model; Cancel changes nothing.

#include <QDialog>
#include <QList>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class TChartModel;

class TChartEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TChartEditorDialog(TChartModel *model, QWidget *parent = nullptr);
    // Writes the dialog's values into the model (what OK does).
    void Apply();

    // Controls, for tests.
    QLineEdit *edtTitle;
    QCheckBox *cbLegend;
    QCheckBox *cb3D;
    struct TAxisControls
    {
        QLineEdit *Title;
        QCheckBox *Visible, *Grid, *Automatic;
        QDoubleSpinBox *Minimum, *Maximum, *Increment;
    };
    TAxisControls Bottom, Left;
    struct TSeriesControls
    {
        QCheckBox *Visible;
        QPushButton *Color;
        quint32 Argb;
    };
    QList<TSeriesControls> Series;

private:
    TChartModel *FModel;
};

// Shows the editor for the model; true when closed with OK (and applied).
bool EditChart(TChartModel *model, QWidget *parent = nullptr);
