/*
 * Builds the recording-control buttons through one shared constructor, which turns a glyph name
 * into a 32 x 32 icon on a 40 x 40 button; the four derived classes supply just the glyph name and
 * the hint.
 */
#include "widgets/ui/CustomButtons.h"

#include "widgets/ui/WidgetPictures.h"

TPictureButton::TPictureButton(const char *glyph, const QString &hint, QWidget *parent) : QToolButton(parent)
{
    setIcon(QIcon(WidgetPictures::Glyph(glyph)));
    setIconSize(QSize(32, 32));
    setFixedSize(40, 40);
    setToolTip(hint);
    setFocusPolicy(Qt::NoFocus); // a speed button takes no focus
}

TAbandonButton::TAbandonButton(QWidget *parent) : TPictureButton("ABANDON", QStringLiteral("Abandon"), parent) {}
TSaveFButton::TSaveFButton(QWidget *parent) : TPictureButton("SAVEF", QStringLiteral("Save to Floppy Disk"), parent) {}
TStopButton::TStopButton(QWidget *parent) : TPictureButton("STOP", QStringLiteral("Stop"), parent) {}
TStartButton::TStartButton(QWidget *parent) : TPictureButton("START", QStringLiteral("Start"), parent) {}
