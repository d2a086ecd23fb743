/*
 * Drives a four-channel current output module through a TQ71R284Model. Each user action is passed
 * to the model at once, and RefreshValues brings the model's state back into the widgets. Channels
 * and rows count from 0 in the widget arrays but from 1 in the model, so the calls add one.
 * Calibration cells and the scale are rewritten only when the model's count of value reads
 * changes, and FFilling keeps that rewriting from being taken for user input.
 */
#include "testbench/ui/Q71R284Dlg.h"

#include "platform/ui/LedNumber.h"
#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/Q71R284Model.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The grid's value columns take register values only.
class TRegisterDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The validator covers an unsigned sixteen-bit register, 0 to 65535. It is a child of the line
    // edit, so both go away together when the cell editor closes.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setValidator(new QIntValidator(0, 65535, edit));
        edit->setAlignment(Qt::AlignCenter);
        return edit;
    }
};

// A cell widget centred in its cell.
QWidget *Centred(QWidget *w)
{
    // A table stretches a cell widget over the whole cell, so the control is put in a box whose
    // layout centres it. The layout makes the control a child of the box, which therefore deletes
    // it too.
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(2, 0, 2, 0);
    l->addWidget(w, 0, Qt::AlignCenter);
    return box;
}
} // namespace

TfrmQ71R284::TfrmQ71R284(QWidget *parent) : TDeviceWindow(new TQ71R284Model, false, parent)
{
    FModule = static_cast<TQ71R284Model *>(Model());
    // Nothing is polled: no scan rate.
    RxSpinEdit1->hide();
    // The two labels are found by their exact wording. If the base window's texts change, these
    // comparisons must change with them, or the labels stay visible beside a hidden spin box.
    for (auto *label : findChildren<QLabel *>())
        if (label->text() == QLatin1String("Scan rate:") || label->text() == QLatin1String("(msec)"))
            label->hide();

    auto *channels = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        ledCh[i] = new TLEDNumber;
        ledCh[i]->setObjectName(QStringLiteral("ledCh%1").arg(i));
        ledCh[i]->SetColumns(4);
        ledCh[i]->SetCaption(QStringLiteral("Channel %1").arg(i + 1));
        cbChannel[i] = new QCheckBox;
        cbChannel[i]->setObjectName(QStringLiteral("cbChannel%1").arg(i + 1));
        // The tag carries the channel number from 1 to 4 for cbChannel1Click. The LED object names
        // count from 0 and the box names from 1, so box cbChannel1 sits under ledCh0.
        cbChannel[i]->setProperty("tag", i + 1);
        // The clicked signal comes from user action and not from setChecked, so RefreshValues can
        // set the boxes without sending a command back to the model. The relay boxes rely on the
        // same rule.
        connect(cbChannel[i], &QCheckBox::clicked, this, [this, i] { cbChannel1Click(cbChannel[i]); });
        channels->addWidget(ledCh[i], 0, i);
        channels->addWidget(cbChannel[i], 1, i, Qt::AlignHCenter);
    }

    VrSlider2 = new QSlider(Qt::Horizontal);
    VrSlider2->setObjectName(QStringLiteral("VrSlider2"));
    VrSlider2->setRange(0, TQ71R284Model::SliderMax);
    VrSlider2->setSingleStep(10);
    VrSlider2->setPageStep(1000);
    VrFloatNum1 = new TLEDNumber;
    VrFloatNum1->setObjectName(QStringLiteral("VrFloatNum1"));
    VrFloatNum1->SetColumns(5);
    BitBtn1 = new QPushButton(QStringLiteral("Apply Current"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    auto *current = new QHBoxLayout;
    current->addWidget(VrSlider2, 1);
    current->addWidget(VrFloatNum1);
    current->addWidget(new QLabel(QStringLiteral("mA")));
    current->addWidget(BitBtn1);

    edtScale = new QLineEdit;
    edtScale->setObjectName(QStringLiteral("edtScale"));
    edtScale->setValidator(new QIntValidator(0, 65535, edtScale));
    edtScale->setMaximumWidth(80);
    btnSetScale = new QPushButton(QStringLiteral("Set"));
    btnSetScale->setObjectName(QStringLiteral("btnSetScale"));
    btnRefresh = new QPushButton(QStringLiteral("&Refresh"));
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    auto *scale = new QHBoxLayout;
    scale->addWidget(new QLabel(QStringLiteral("Scale")));
    scale->addWidget(edtScale);
    scale->addWidget(btnSetScale);
    scale->addStretch();
    scale->addWidget(btnRefresh);

    Grid = new QTableWidget(4, 5);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("Channel #"), QStringLiteral("4mA Value"),
                                     QStringLiteral("20mA Value"), QString(), QStringLiteral("Relay")});
    Grid->verticalHeader()->hide();
    Grid->setItemDelegateForColumn(1, new TRegisterDelegate(Grid));
    Grid->setItemDelegateForColumn(2, new TRegisterDelegate(Grid));
    for (int r = 0; r < 4; ++r) {
        auto *number = new QTableWidgetItem(QString::number(r + 1));
        number->setFlags(Qt::ItemIsEnabled);
        Grid->setItem(r, 0, number);
        // Both value cells need an item from the start, because RefreshValues writes through
        // Grid->item without testing for null.
        for (int c = 1; c <= 2; ++c)
            Grid->setItem(r, c, new QTableWidgetItem);
        for (int c = 0; c <= 2; ++c)
            Grid->item(r, c)->setTextAlignment(Qt::AlignCenter);
        CalibrateButton[r] = new QPushButton(QStringLiteral("Calibrate"));
        connect(CalibrateButton[r], &QPushButton::clicked, this, [this, r] { CalibrateClick(r + 1); });
        Grid->setCellWidget(r, 3, Centred(CalibrateButton[r]));
        RelayBox[r] = new QCheckBox(QStringLiteral("OFF/ON"));
        connect(RelayBox[r], &QCheckBox::clicked, this, [this, r](bool on) { RelayChange(r + 1, on); });
        Grid->setCellWidget(r, 4, Centred(RelayBox[r]));
    }
    Grid->resizeColumnsToContents();
    // Room for the header, four rows as tall as the first one and 6 pixels to spare, so that the
    // whole grid shows without scrolling.
    Grid->setMinimumHeight(Grid->horizontalHeader()->height() + 4 * Grid->rowHeight(0) + 6);
    // The signal also fires when the program changes a cell, which is why FFilling is tested. It
    // is connected after the items are made, so filling the empty grid above reaches no handler.
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!FFilling && (item->column() == 1 || item->column() == 2))
            FModule->SetCalText(item->row() + 1, item->column(), item->text());
    });

    Body()->addLayout(channels);
    Body()->addLayout(current);
    Body()->addLayout(scale);
    Body()->addWidget(Grid);

    connect(VrSlider2, &QSlider::valueChanged, this, [this] { VrSlider2Change(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(btnSetScale, &QPushButton::clicked, this, [this] { btnSetScaleClick(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    // Unlike itemChanged, textEdited reports typing and not setText, so the scale box needs no
    // guard when RefreshValues fills it.
    connect(edtScale, &QLineEdit::textEdited, this, [this](const QString &t) { FModule->SetScaleText(t); });
    resize(560, 440);
    Refresh();
}

void TfrmQ71R284::btnRefreshClick()
{
    FModule->RefreshAll();
}

void TfrmQ71R284::BitBtn1Click()
{
    FModule->ApplyCurrent();
}

void TfrmQ71R284::btnSetScaleClick()
{
    // SetScale takes no argument and works from what the model holds, so the text in the box is
    // handed over first.
    FModule->SetScaleText(edtScale->text());
    FModule->SetScale();
}

void TfrmQ71R284::cbChannel1Click(QCheckBox *sender)
{
    FModule->ChannelBoxClicked(sender->property("tag").toInt(), sender->isChecked());
}

void TfrmQ71R284::VrSlider2Change()
{
    FModule->SetSliderPosition(VrSlider2->value());
}

void TfrmQ71R284::CalibrateClick(int row)
{
    FModule->Calibrate(row);
}

void TfrmQ71R284::RelayChange(int row, bool on)
{
    FModule->SetRelay(row, on);
}

void TfrmQ71R284::RefreshValues()
{
    for (int i = 0; i < 4; ++i) {
        ledCh[i]->SetText(FModule->ChannelText(i + 1));
        cbChannel[i]->setChecked(FModule->ChannelBox(i + 1));
        RelayBox[i]->setChecked(FModule->Relay(i + 1));
    }
    VrFloatNum1->SetText(FModule->SliderText());
    BitBtn1->setEnabled(FModule->ApplyEnabled());
    btnRefresh->setEnabled(FModule->RefreshEnabled());
    // Replies overwrite the grid and the scale; typing in between is left alone.
    if (FValueReads != FModule->ValueReads()) {
        FValueReads = FModule->ValueReads();
        // A changed cell emits itemChanged inside setText. Without the flag, up to eight values,
        // four rows by two columns, would go back to the model as if they had been typed.
        FFilling = true;
        for (int r = 0; r < 4; ++r)
            for (int c = 1; c <= 2; ++c)
                Grid->item(r, c)->setText(FModule->CalText(r + 1, c));
        FFilling = false;
        edtScale->setText(FModule->ScaleText());
    }
}
