#pragma once
// "New File": the name of a new result or calibration file (the caller sets the caption "New
// Result File" or "New Calibration File" and the folder and extension the name is checked
// against).  The rules live in TNewFileNameRules.

#include "workstation/dialogs/NewFileNameRules.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TfrmNewFilename : public QDialog
{
    Q_OBJECT
public:
    TfrmNewFilename(const QString &folder, const QString &extension, QWidget *parent = nullptr);

    QLineEdit *edtFileName = nullptr;
    QCheckBox *cbTimeFormat = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    QString FileName() const;

    void cbTimeFormatClick();
    void btnOKClick();

private:
    TNewFileNameRules FRules;
};

// Shows the dialog captioned `caption`; OK gives the name (without folder and extension).
bool AskNewFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &extension,
                    QString &name);
