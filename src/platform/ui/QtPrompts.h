#pragma once
// TPrompts on real windows: message boxes, input boxes, file dialogs and the port chooser.

#include "platform/core/Prompts.h"

class QWidget;

class TQtPrompts : public TPrompts
{
public:
    explicit TQtPrompts(QWidget *parent = nullptr) : FParent(parent) {}
    void SetParent(QWidget *parent) { FParent = parent; }

    TModalResult MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                            const QString &caption = QString()) override;
    void ErrorBox(const QString &message) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    bool OpenFileName(const QString &caption, const QString &dir, const QString &filter,
                      QString &fileName) override;
    bool SaveFileName(const QString &caption, const QString &dir, const QString &filter,
                      QString &fileName, bool confirmOverwrite = true) override;
    bool ChoosePort(const QString &caption, QString &port) override;

    // "Text files|*.txt|All|*" as the file dialogs of the programs spell filters, to Qt's form.
    static QString QtFilter(const QString &filter);

private:
    QWidget *FParent;
};
