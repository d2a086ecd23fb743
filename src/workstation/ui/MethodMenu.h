#pragma once
// The main window's method menu: "&Create...", "&Select..." and "Settin&gs", each opening the
// method setup dialog modally over parent, its "&Print" printing the method report ("&Print" and
// "&Print Preview" of the menu are in ui/Reports).

#include <QString>

class QWidget;
class TWorkstation;

// A new method: the dialog with the defaults.
void MethodCreateExecute(TWorkstation &ws, QWidget *parent);
// A method file chosen in "Load Method Setup From disk", then the dialog on it.
void MethodSelectExecute(TWorkstation &ws, QWidget *parent);
// The current method and its file; without one "Please select a Method and try again".
void MethodSettingsExecute(TWorkstation &ws, QWidget *parent);
// The dialog on fileName (a missing file: the defaults); false when the file could not be read
// (the error was shown) or the dialog was not closed with OK.
bool ShowMethodSetup(TWorkstation &ws, QWidget *parent, const QString &fileName);
