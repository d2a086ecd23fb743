/*
 * Builds and checks the dialog that creates or edits one server item. EditServerItem runs it on a
 * copy: the constructor fills the fields from the item, and OK goes through Validate, which turns
 * the texts back into an item and keeps it in FItem. The caller's item changes only after the
 * dialog was accepted, so Cancel or a refused number leaves it as it was. The item's kind decides
 * which fields are shown and read back.
 */
#include "workstation/ui/ServerItemEditor.h"

#include "modbus/editor/ModbusConnectionEditor.h"
#include "platform/core/Prompts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TServerItemEditorForm::TServerItemEditorForm(const TServerItem &item, bool editing, QWidget *parent)
    : QDialog(parent), FItem(item)
{
    setObjectName(QStringLiteral("ServerItemEditorForm"));
    setWindowTitle((editing ? QStringLiteral("Edit %1") : QStringLiteral("New %1")).arg(ItemKindName(item.Kind)));
    const bool bit = IsBitKind(item.Kind);
    auto *main = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto edit = [&](const QString &name, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(name);
        return e;
    };
    edtName = edit(QStringLiteral("edtName"), item.TagName);
    edtName->setMaxLength(10);
    edtAddress = edit(QStringLiteral("edtAddress"), QString::number(item.Addr));
    // Read-only alone leaves the field looking editable, so its background takes the button
    // colour.
    if (editing) {
        edtAddress->setReadOnly(true);
        QPalette p = edtAddress->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Button));
        edtAddress->setPalette(p);
    }
    form->addRow(QStringLiteral("Item &Name:"), edtName);
    form->addRow(QStringLiteral("Item &Address:"), edtAddress);
    chkOn = new QCheckBox(QStringLiteral("&Item is ON (the bit is set)"), this);
    chkOn->setObjectName(QStringLiteral("chkOn"));
    chkOn->setChecked(item.Value != 0);
    edtValue = edit(QStringLiteral("edtValue"), QString::number(item.Value));
    edtMin = edit(QStringLiteral("edtMin"), QString::number(item.MinValue));
    edtMax = edit(QStringLiteral("edtMax"), QString::number(item.MaxValue));
    // Both sets of fields are created for every kind as children of the dialog. Those without a
    // row must be hidden, or they would appear unplaced over the other controls.
    if (bit) {
        form->addRow(QString(), chkOn);
        edtValue->hide();
        edtMin->hide();
        edtMax->hide();
    } else {
        chkOn->hide();
        form->addRow(QStringLiteral("Item &Value:"), edtValue);
        form->addRow(QStringLiteral("&Min Value:"), edtMin);
        form->addRow(QStringLiteral("M&ax Value:"), edtMax);
    }
    chkWriteable = new QCheckBox(QStringLiteral("Item is &Writeable"), this);
    chkWriteable->setObjectName(QStringLiteral("chkWriteable"));
    chkWriteable->setChecked(item.Writeable);
    // For other kinds the box is hidden but still holds the item's flag, which Validate reads back
    // unchanged.
    if (item.Kind == ikCoil || item.Kind == ikHoldingRegister)
        form->addRow(QString(), chkWriteable);
    else
        chkWriteable->hide();
    main->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TServerItemEditorForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

// Works on a copy and assigns FItem only at the end, so a bad field leaves the earlier item whole.
// It stops at the first bad field, giving one message per attempt.
bool TServerItemEditorForm::Validate()
{
    auto check = [](QLineEdit *e, qint64 lo, qint64 hi, qint64 &v) {
        QString message;
        if (CheckIntegerText(e->text(), lo, hi, v, message))
            return true;
        e->setFocus();
        Prompts().Error(message);
        return false;
    };
    qint64 addr = 0;
    if (!check(edtAddress, 0, 65535, addr))
        return false;
    TServerItem item = FItem;
    item.TagName = edtName->text().left(10);
    item.Addr = quint16(addr);
    if (IsBitKind(item.Kind)) {
        item.Value = chkOn->isChecked() ? 1 : 0;
    } else {
        qint64 min = 0, max = 0, value = 0;
        // The order matters, since each number checked becomes a limit for the next. With a
        // minimum of 10, a maximum of 5 is refused because its range is 10 to 65535; with 10 and
        // 20, a value of 25 is refused. The limits also let the results fit quint16.
        if (!check(edtMin, 0, 65535, min) || !check(edtMax, min, 65535, max) || !check(edtValue, min, max, value))
            return false;
        item.MinValue = quint16(min);
        item.MaxValue = quint16(max);
        item.Value = quint16(value);
    }
    item.Writeable = chkWriteable->isChecked();
    FItem = item;
    return true;
}

void TServerItemEditorForm::btnOKClick()
{
    if (Validate())
        accept();
}

bool EditServerItem(TServerItem &item, bool editing, QWidget *parent)
{
    TServerItemEditorForm dlg(item, editing, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    item = dlg.Item();
    return true;
}
