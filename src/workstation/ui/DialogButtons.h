#pragma once
// The OK/Cancel row at the foot of the operator dialogs: right-aligned, OK the default button so
// Enter confirms, Cancel never default.  The buttons keep the object names tests and style sheets
// find them by.

class QBoxLayout;
class QPushButton;
class QWidget;

void AddOkCancelRow(QWidget *dialog, QBoxLayout *layout, QPushButton *&ok, QPushButton *&cancel);
