/*
 * Asks for a new file name, either typed or made from the current time, and closes with OK only
 * when FRules accepts it. The check box switches between the two sources, and btnOKClick acts on
 * one of three verdicts: stay open silently, refuse with a message and start over, or accept.
 */
#include "workstation/ui/NewFileNameDlg.h"

#include "platform/core/Prompts.h"
#include "workstation/ui/DialogButtons.h"
#include "workstation/ui/KeyFilter.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmNewFilename::TfrmNewFilename(const QString &folder, const QString &extension, QWidget *parent)
    : QDialog(parent), FRules(folder, extension)
{
    setObjectName(QStringLiteral("frmNewFilename"));
    setWindowTitle(QStringLiteral("New File"));
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setMinimumWidth(240);
    form->addRow(QStringLiteral("File Name:"), edtFileName);
    v->addLayout(form);
    cbTimeFormat = new QCheckBox(QStringLiteral("Use file name format: YYYY_MM_DD_HHmm"), this);
    cbTimeFormat->setObjectName(QStringLiteral("cbTimeFormat"));
    v->addWidget(cbTimeFormat);
    AddOkCancelRow(this, v, btnOK, btnCancel);

    TKeyFilter::Install(edtFileName, [](QObject *, QChar c) { return TNewFileNameRules::AcceptKey(c); });
    connect(cbTimeFormat, &QCheckBox::toggled, this, &TfrmNewFilename::cbTimeFormatClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmNewFilename::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmNewFilename::FileName() const
{
    return edtFileName->text();
}

void TfrmNewFilename::cbTimeFormatClick()
{
    const bool stamp = cbTimeFormat->isChecked();
    edtFileName->setEnabled(!stamp);
    // The time is read once, when the box is ticked, and does not move on while the dialog stays
    // open. Either switch replaces the text, so a typed name is lost.
    edtFileName->setText(stamp ? TNewFileNameRules::TimeStampName(Now()) : QString());
}

void TfrmNewFilename::btnOKClick()
{
    QString message;
    switch (FRules.Check(edtFileName->text(), message)) {
    case TNewFileNameRules::onNothing:
        return;
    case TNewFileNameRules::onRefuse:
        Prompts().MessageDlg(message, mtError, mbOK);
        edtFileName->clear();
        edtFileName->setEnabled(true);
        // Unticking a ticked box runs cbTimeFormatClick, which also clears and enables the edit.
        // With the box already clear no signal comes, hence the explicit calls above. The focus is
        // set last because a disabled edit cannot take it.
        cbTimeFormat->setChecked(false);
        edtFileName->setFocus();
        return;
    case TNewFileNameRules::onAccept:
        accept();
        return;
    }
}

bool AskNewFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &extension,
                    QString &name)
{
    TfrmNewFilename dlg(folder, extension, parent);
    dlg.setWindowTitle(caption);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Written only after OK; on cancel the caller's name is left as it was.
    name = dlg.FileName();
    return true;
}
