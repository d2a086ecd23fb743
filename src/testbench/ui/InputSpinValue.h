#pragma once
// A small modal dialog that asks for a whole number with a spin edit: the title, the prompt as a
// word-wrapped label, the edit (bounds as given, the current value selected) and "OK" / "Cancel",
// laid out in dialog units of its font and centred on the main window.

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

class TInputSpinDlg : public QDialog
{
    Q_OBJECT
public:
    TInputSpinDlg(const QString &title, const QString &prompt, int value, int max, int min,
                  QWidget *parent = nullptr);

    QLabel *Prompt;
    QSpinBox *Edit;
    QPushButton *OK, *Cancel;
};

// True on "OK", with the spin edit's value in value; false on "Cancel", value unchanged.
bool InputSpinValue(const QString &title, const QString &prompt, int &value, int max, int min);
