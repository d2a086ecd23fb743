/*
 * Sets up a line edit as frameless, read-only text on a transparent base.
 */
#include "platform/ui/PlainEdit.h"

TPlainEdit::TPlainEdit(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    setFrame(false);
    setReadOnly(true);
    // Focus by click allows selecting while Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
}
