#pragma once
// A borderless read-only edit: a text field that reads like a label on its panel but can still
// be selected and copied.

#include <QLineEdit>

class TPlainEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TPlainEdit(const QString &text = QString(), QWidget *parent = nullptr);
};
