#pragma once
// The DUD Vantrel unit on the schematic (always 170 x 225): one picture per sampling condition,
// "VANTREL0" (not sampling) to "VANTREL6" (cooling the remote trap), drawn at the top left.

#include "workstation/instrument/OVII.h"

#include <QWidget>

class TMGVantrel : public QWidget
{
    Q_OBJECT
public:
    explicit TMGVantrel(QWidget *parent = nullptr);

    TSamplingCondition Sampling() const { return FSampling; }
    void SetSampling(TSamplingCondition sampling);
    QString PictureName() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TSamplingCondition FSampling = scNotSampling;
};
