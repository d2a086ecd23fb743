#pragma once
// A spin edit for whole numbers with a maximum text length and, optionally, the check on exit:
// a text left below the minimum (or empty) is corrected to the nearest allowed value when the
// edit loses the focus, instead of being refused while typing.

#include <QSpinBox>

class TSpinNumberEdit : public QSpinBox
{
    Q_OBJECT
public:
    explicit TSpinNumberEdit(QWidget *parent = nullptr);

    int MaxLength() const;
    void SetMaxLength(int n);
    bool CheckOnExit() const { return FCheckOnExit; }
    void SetCheckOnExit(bool on);

private:
    bool FCheckOnExit = false;
};
