/*
 * Shows log text in a read-only memo that drops its oldest lines once the limit is reached. The
 * FHasLines flag is shared by adding, clearing and reading, because the document itself cannot
 * tell no lines from one empty line. Closing only hides the window, so its text is kept.
 */
#include "testbench/ui/LogDlg.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

TfrmLog::TfrmLog(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                                                        Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(QStringLiteral("Log"));
    resize(300, 553);
    LogMemo = new QPlainTextEdit;
    LogMemo->setReadOnly(true);
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setMaximumBlockCount(MaxLines);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    LogMemo->setFont(font);
    QPalette pal = LogMemo->palette();
    pal.setColor(QPalette::Text, pal.color(QPalette::Highlight));
    LogMemo->setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LogMemo);
}

void TfrmLog::Add(const QString &text)
{
    QString t = text;
    // The pair is replaced first, or it would count as two breaks. "a\r\nb\r" becomes "a", "b" and
    // an empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QScrollBar *bar = LogMemo->verticalScrollBar();
    // Read before inserting: the view follows new text only if it was at the end, so a reader who
    // has scrolled up is not pulled away.
    const bool atEnd = bar->value() == bar->maximum();
    // Through a cursor, since appending to an empty memo would swallow an empty first line.
    QTextCursor cursor(LogMemo->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const QString &line : t.split(QLatin1Char('\n'))) {
        // The very first line goes into the block an empty document already has.
        if (FHasLines)
            cursor.insertBlock();
        cursor.insertText(line);
        FHasLines = true;
    }
    cursor.endEditBlock();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TfrmLog::Clear()
{
    LogMemo->clear();
    FHasLines = false;
}

QStringList TfrmLog::Lines() const
{
    QStringList out;
    if (!FHasLines)
        return out;
    for (QTextBlock b = LogMemo->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

int TfrmLog::LineCount() const
{
    // An empty document still reports one block, hence the flag.
    return FHasLines ? LogMemo->document()->blockCount() : 0;
}

void TfrmLog::closeEvent(QCloseEvent *event)
{
    // Refusing the event keeps the window from closing; OnHidden is called once it is hidden.
    event->ignore();
    hide();
    if (OnHidden)
        OnHidden();
}
