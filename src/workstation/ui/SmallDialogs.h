#pragma once
// The small windows of the workstation: the instrument search window, the shut-down notice,
// the About box and the remote trap ID dialog.

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// "Searching For Instrument...." - shown without blocking while the caller works, closed by
// the caller.  The accessory initialisation shows it with its own caption and text.
class TInstrumentSearch : public QDialog
{
    Q_OBJECT
public:
    explicit TInstrumentSearch(QWidget *parent = nullptr);
    void SetTexts(const QString &caption, const QString &text);
    QString Text() const;

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QLabel *lblSearching;
    QProgressBar *ProgressBar1;
    QString FText;
};

// "Shut Down In Progress": modal, closes itself after 2 s.
class TfrmShutDown : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmShutDown(QWidget *parent = nullptr);
    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *) override;

private:
    QLabel *lblShutDown;
};

// The About box: product, version, maker and web address.
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
    QString ProgramName() const { return FProgramName; }
    static QString ProductName();
    static QString FileVersion();
    static QString WebAddress();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *lblInfo;
    QString FProgramName;
};

void ShowShutDown(QWidget *parent);
void ShowAbout(QWidget *parent);

// "Spiking": the remote trap's ID, with the instruction to connect it.
class TfrmTrapID : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTrapID(QWidget *parent = nullptr);
    QLineEdit *edtTrapID = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

// Shows the dialog with id in its edit; OK gives the edit's text back.
bool AskTrapID(QWidget *parent, QString &id);
