/*
 * A spin box with a settable text length and a choice of how an unacceptable entry is corrected:
 * to the nearest allowed value or back to the previous one.
 */
#include "platform/ui/SpinNumberEdit.h"

#include <QLineEdit>

TSpinNumberEdit::TSpinNumberEdit(QWidget *parent) : QSpinBox(parent)
{
    setAccelerated(true);
    SetCheckOnExit(false);
}

int TSpinNumberEdit::MaxLength() const
{
    return lineEdit()->maxLength();
}

void TSpinNumberEdit::SetMaxLength(int n)
{
    // 0 or less lifts the limit to 32767, QLineEdit's own default.
    lineEdit()->setMaxLength(n > 0 ? n : 32767);
}

void TSpinNumberEdit::SetCheckOnExit(bool on)
{
    FCheckOnExit = on;
    setCorrectionMode(on ? QAbstractSpinBox::CorrectToNearestValue : QAbstractSpinBox::CorrectToPreviousValue);
}
