/*
 * Puts the program's questions to the user in modal Qt windows and translates between its own
 * button, result and filter forms and Qt's. Each call blocks until the window closes. In the
 * input, file and port prompts the reference argument goes in as the proposal, and a cancelled
 * window leaves it as it was. FParent owns the windows; without it the active window does.
 */
#include "platform/ui/QtPrompts.h"

#include "platform/ui/PortChooserDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QDir>

static QWidget *Owner(QWidget *parent)
{
    return parent ? parent : QApplication::activeWindow();
}

TModalResult TQtPrompts::MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                                    const QString &caption)
{
    QMessageBox box(Owner(FParent));
    box.setText(text);
    // Without a caption the title names the message type, or the application for a custom message.
    box.setWindowTitle(caption.isEmpty() ? (type == mtCustom ? QApplication::applicationName() : MsgDlgTypeName(type))
                                         : caption);
    switch (type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case mtCustom: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Map { TMsgDlgBtn b; QMessageBox::StandardButton q; TModalResult r; };
    // Read in both directions: requested buttons to Qt's before the box runs, and the answer back
    // to a result after it.
    static const Map map[] = {
        {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore},
    };
    QMessageBox::StandardButtons qb;
    for (const auto &m : map)
        if (buttons & m.b)
            qb |= m.q;
    // With no known button requested the box shows OK, and pressing it gives mrOk.
    if (!qb)
        qb = QMessageBox::Ok;
    box.setStandardButtons(qb);
    const int answer = box.exec();
    for (const auto &m : map)
        if (answer == m.q)
            return m.r;
    // Reached when the answer matches no entry of the map.
    return (buttons & mbCancel) ? mrCancel : mrNone;
}

void TQtPrompts::ErrorBox(const QString &message)
{
    QMessageBox::critical(Owner(FParent), QApplication::applicationName(), message);
}

bool TQtPrompts::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    const QString v = QInputDialog::getText(Owner(FParent), caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = v;
    return ok;
}

QString TQtPrompts::QtFilter(const QString &filter)
{
    // Without a '|' the filter is passed through unchanged.
    if (filter.isEmpty() || !filter.contains('|'))
        return filter;
    const QStringList parts = filter.split('|');
    QStringList out;
    // Names and patterns come in pairs; a last name without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        QString name = parts[i];
        // A pattern already in the name is cut first, so it does not show twice: "Text
        // (*.txt)|*.txt;*.log" becomes "Text (*.txt *.log)".
        out << (name.contains('(') ? name.left(name.indexOf('(')).trimmed() : name) + QStringLiteral(" (") + patterns + ')';
    }
    return out.join(QStringLiteral(";;"));
}

bool TQtPrompts::OpenFileName(const QString &caption, const QString &dir, const QString &filter, QString &fileName)
{
    // A relative name is placed in dir, while an absolute one is kept as it is.
    const QString start = fileName.isEmpty() ? dir : QDir(dir).filePath(fileName);
    const QString f = QFileDialog::getOpenFileName(Owner(FParent), caption, start, QtFilter(filter));
    if (f.isEmpty())
        return false;
    fileName = f;
    return true;
}

bool TQtPrompts::SaveFileName(const QString &caption, const QString &dir, const QString &filter, QString &fileName,
                              bool confirmOverwrite)
{
    const QString start = fileName.isEmpty() ? dir : QDir(dir).filePath(fileName);
    QFileDialog dlg(Owner(FParent), caption, start, QtFilter(filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's option is the negative one, hence the inversion.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    // The first pattern of the filter is the default extension ("*.res" -> "res").
    const QString qf = QtFilter(filter);
    const int star = qf.indexOf(QStringLiteral("*."));
    if (star >= 0) {
        QString ext = qf.mid(star + 2);
        // Cuts at the first blank, bracket or semicolon: "txt *.log)" leaves "txt". If none
        // follows, indexOf gives -1 and left keeps the whole text.
        ext = ext.left(ext.indexOf(QRegularExpression(QStringLiteral("[ );]"))));
        // "*.*" yields "*", which is no extension, so no suffix is set.
        if (!ext.isEmpty() && ext != QStringLiteral("*"))
            dlg.setDefaultSuffix(ext);
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    fileName = dlg.selectedFiles().first();
    return true;
}

bool TQtPrompts::ChoosePort(const QString &caption, QString &port)
{
    TPortChooserDialog dlg(Owner(FParent));
    if (!caption.isEmpty())
        dlg.setWindowTitle(caption);
    dlg.SetPort(port);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    port = dlg.Port();
    // Accepting an empty box counts as no choice, and port is then empty.
    return !port.isEmpty();
}
