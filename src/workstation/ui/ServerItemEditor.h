#pragma once
// The PLC link's item editor: name, address, and for bits the ON box, for registers value and
// limits; "Item is Writeable" for coils and holding registers.  OK checks the numbers and keeps
// the editor open, the field focused, on a bad one.

#include "workstation/instrument/ServerItem.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TServerItemEditorForm : public QDialog
{
    Q_OBJECT
public:
    // editing: the address is shown read-only (an item keeps its address).
    TServerItemEditorForm(const TServerItem &item, bool editing, QWidget *parent = nullptr);

    // The item as entered (valid after OK).
    TServerItem Item() const { return FItem; }
    // OK's checks; false with the message shown and the field focused.
    bool Validate();

    QLineEdit *edtName, *edtAddress, *edtValue, *edtMin, *edtMax;
    QCheckBox *chkOn, *chkWriteable;
    QPushButton *btnOK, *btnCancel;

private:
    void btnOKClick();
    TServerItem FItem;
};

// The editor for item; true with the item as entered on OK.
bool EditServerItem(TServerItem &item, bool editing, QWidget *parent);
