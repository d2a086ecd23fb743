/*
 * Builds the window shared by analog input devices and sized by the model's channel count, so a
 * subclass only supplies a model. Readings reach the screen by two paths: RefreshValues copies
 * channel texts into the LEDs, while the log view is attached to the model's own grid and follows
 * its row insertions. The buttons act on the model, which clears or saves the log.
 */
#include "testbench/ui/Adam4017Dlg.h"

#include "platform/core/Prompts.h"
#include "platform/ui/LedNumber.h"
#include "platform/ui/StringGridView.h"
#include "testbench/core/AnalogInputModels.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

// FAnalog is a typed pointer to the same model the base receives and owns, so nothing here deletes
// it.
TAnalogInputWindow::TAnalogInputWindow(TAnalogInputModel *model, QWidget *parent)
    : TDeviceWindow(model, true, parent), FAnalog(model)
{
    auto *leds = new QGridLayout;
    const int perRow = 4;
    for (int ch = 0; ch < model->Channels(); ++ch) {
        auto *led = new TLEDNumber;
        led->setObjectName(QStringLiteral("ledCh%1").arg(ch));
        led->SetColumns(4);
        led->SetLitColor(QColor(0, 255, 0));
        led->SetOffColor(QColor(0, 60, 0));
        led->SetCaption(QStringLiteral("Channel %1").arg(ch));
        // Channels fill rows of four from the left: channel 5 goes to row 1, column 1.
        leds->addWidget(led, ch / perRow, ch % perRow);
        ledCh << led;
    }
    AdvStringGrid1 = new TStringGridView;
    AdvStringGrid1->SetGrid(&model->Grid());
    AdvStringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    AdvStringGrid1->setColumnWidth(0, 170);
    // Column 0 is set apart, so channel columns start at 1.
    for (int c = 1; c <= model->Channels(); ++c)
        AdvStringGrid1->setColumnWidth(c, 48);
    // However small the window is made, the log shows its titles and three readings.
    AdvStringGrid1->setMinimumHeight(AdvStringGrid1->horizontalHeader()->sizeHint().height()
                                     + 3 * AdvStringGrid1->verticalHeader()->defaultSectionSize()
                                     + 2 * AdvStringGrid1->frameWidth());
    Button1 = new QPushButton(QStringLiteral("Clear"));
    Button2 = new QPushButton(QStringLiteral("Save"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    Body()->addLayout(leds);
    Body()->addWidget(AdvStringGrid1, 1);
    Body()->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // The row before NextRow() is brought into view: with NextRow() at 8, row 7. Using the grid
    // view as context ends the connection when the view is destroyed.
    connect(&model->Grid(), &QAbstractItemModel::rowsInserted, AdvStringGrid1, [this] {
        AdvStringGrid1->scrollTo(AdvStringGrid1->model()->index(FAnalog->NextRow() - 1, 0));
    });
    // Comes last, once the LEDs that RefreshValues fills exist.
    Refresh();
}

void TAnalogInputWindow::RefreshValues()
{
    for (int ch = 0; ch < ledCh.size(); ++ch)
        ledCh[ch]->SetText(FAnalog->ChannelText(ch));
}

void TAnalogInputWindow::Button1Click()
{
    FAnalog->Clear();
}

void TAnalogInputWindow::Button2Click()
{
    QString fileName;
    if (!Prompts().SaveFileName(QStringLiteral("Save AS"), QString(), QStringLiteral("CSV (Comma delimited)(*.csv)|*.csv"),
                                fileName))
        return;
    // "run1" becomes "run1.csv", but "run.1" already has the suffix "1" and stays unchanged.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".csv");
    GuardedCall([&] { FAnalog->SaveToCsv(fileName); });
}

TfrmAdam4017::TfrmAdam4017(QWidget *parent) : TAnalogInputWindow(new TAdam4017Model, parent)
{
    resize(640, 440);
}
