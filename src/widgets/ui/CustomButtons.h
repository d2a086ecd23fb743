/*
 * Declares a picture-button base that takes a glyph name and a hint, and four subclasses that fix
 * both, so a window picks a control by its type and uses the clicked signal inherited from
 * QToolButton.
 */
#pragma once
// Four 40 x 40 speed buttons with fixed pictures and hints: the recording controls.

#include <QToolButton>

class TPictureButton : public QToolButton
{
    Q_OBJECT
public:
    TPictureButton(const char *glyph, const QString &hint, QWidget *parent);
};

class TAbandonButton : public TPictureButton
{
    Q_OBJECT
public:
    explicit TAbandonButton(QWidget *parent = nullptr);
};

class TSaveFButton : public TPictureButton
{
    Q_OBJECT
public:
    explicit TSaveFButton(QWidget *parent = nullptr);
};

class TStopButton : public TPictureButton
{
    Q_OBJECT
public:
    explicit TStopButton(QWidget *parent = nullptr);
};

class TStartButton : public TPictureButton
{
    Q_OBJECT
public:
    explicit TStartButton(QWidget *parent = nullptr);
};
