/*
 * Drops typed characters that a caller's rule refuses by sitting on a widget as an event filter:
 * true from eventFilter swallows the key press, false hands it on to the widget.
 */
#include "workstation/ui/KeyFilter.h"

#include <QApplication>
#include <QKeyEvent>

TKeyFilter::TKeyFilter(std::function<bool(QObject *, QChar)> accept, QObject *parent)
    : QObject(parent), FAccept(std::move(accept))
{
}

TKeyFilter *TKeyFilter::Install(QObject *widget, std::function<bool(QObject *, QChar)> accept)
{
    auto *f = new TKeyFilter(std::move(accept), widget);
    widget->installEventFilter(f);
    return f;
}

bool TKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *k = static_cast<QKeyEvent *>(event);
    const QString text = k->text();
    if (text.size() != 1 || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QChar c = text.at(0);
    // Backspace, though below space, goes on to FAccept, so a rule that does not accept it stops
    // erasing.
    if (c != QLatin1Char('\b') && c < QLatin1Char(' '))
        return false;
    if (FAccept(watched, c))
        return false;
    ++FRefused;
    QApplication::beep();
    return true;
}
