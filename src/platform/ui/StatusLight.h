#pragma once
// A status light: a small lamp that is lit in one colour and unlit in another.

#include <QColor>
#include <QWidget>

class TStatusLight : public QWidget
{
    Q_OBJECT
public:
    explicit TStatusLight(QWidget *parent = nullptr);

    bool Lit() const { return FLit; }
    void SetLit(bool lit);
    QColor LitColor() const { return FLitColor; }
    void SetLitColor(const QColor &c);
    QColor NotLitColor() const { return FNotLitColor; }
    void SetNotLitColor(const QColor &c);

    QSize sizeHint() const override { return QSize(10, 10); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool FLit = false;
    QColor FLitColor = QColor(0, 255, 0);
    QColor FNotLitColor = QColor(255, 0, 0);
};
