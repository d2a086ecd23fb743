/*
 * Asks for a whole number in a small dialog with fixed positions computed from the font.
 * InputSpinValue() builds the dialog, runs it and hands the number back only on OK. Each control
 * is placed below the previous one, so a longer prompt pushes the rest down and makes the dialog
 * taller.
 */
#include "testbench/ui/InputSpinValue.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>

namespace {
// The average width of the letters A..Z and a..z in the dialog's font.
double AverageCharWidth(const QFontMetrics &fm)
{
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += QLatin1Char(c);
    for (char c = 'a'; c <= 'z'; ++c)
        letters += QLatin1Char(c);
    return fm.horizontalAdvance(letters) / 52.0;
}

// Takes the first visible main window. With none the result is null, and the dialog has no parent
// and is not centred.
QWidget *MainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    return nullptr;
}
} // namespace

TInputSpinDlg::TInputSpinDlg(const QString &title, const QString &prompt, int value, int max, int min,
                             QWidget *parent)
    : QDialog(parent ? parent : MainWindow())
{
    setWindowTitle(title);
    const QFontMetrics fm(font());
    const double avg = AverageCharWidth(fm);
    // Four horizontal units make one average letter and eight vertical units one line height;
    // adding 0.5 rounds. With an average of 6, dx(50) is 75; with a height of 16, dy(14) is 28.
    auto dx = [avg](int units) { return int(units * avg / 4.0 + 0.5); };
    auto dy = [&fm](int units) { return int(units * fm.height() / 8.0 + 0.5); };

    Prompt = new QLabel(prompt, this);
    Prompt->setWordWrap(true);
    Prompt->setGeometry(dx(8), dy(8), dx(164), Prompt->heightForWidth(dx(164)));
    Edit = new QSpinBox(this);
    // Bounds go in before the value, since the spin box clamps a value to the range in force.
    Edit->setRange(min, max);
    Edit->setValue(value);
    if (auto *line = Edit->findChild<QLineEdit *>())
        line->setMaxLength(255);
    const int editTop = Prompt->geometry().bottom() + dy(5);
    Edit->setGeometry(dx(8), editTop, dx(164), Edit->sizeHint().height());
    Edit->selectAll();
    const int buttonTop = Edit->geometry().bottom() + 15;
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setDefault(true);
    OK->setGeometry(dx(38), buttonTop, dx(50), dy(14));
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setGeometry(dx(92), buttonTop, dx(50), dy(14));
    setFixedSize(dx(180), buttonTop + dy(14) + dy(8));
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (QWidget *main = parentWidget())
        move(main->geometry().center() - rect().center());
    Edit->setFocus();
}

bool InputSpinValue(const QString &title, const QString &prompt, int &value, int max, int min)
{
    TInputSpinDlg d(title, prompt, value, max, min);
    if (d.exec() != QDialog::Accepted)
        return false;
    // Takes in typed text the spin box has not yet turned into its value.
    d.Edit->interpretText();
    value = d.Edit->value();
    return true;
}
