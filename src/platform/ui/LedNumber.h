#pragma once
// An LED number display: seven-segment digits in a dark box, lit segments in one colour and
// unlit ones in another, and a caption below.  A decimal separator lights the point of the digit
// before it instead of taking a column of its own; a text longer than the columns widens the
// display rather than losing characters.

#include <QColor>
#include <QString>
#include <QWidget>

class TLEDNumber : public QWidget
{
    Q_OBJECT
public:
    explicit TLEDNumber(QWidget *parent = nullptr);

    QString Text() const { return FText; }
    void SetText(const QString &text);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    int Columns() const { return FColumns; }
    void SetColumns(int columns);
    QColor LitColor() const { return FLitColor; }
    void SetLitColor(const QColor &c);
    QColor OffColor() const { return FOffColor; }
    void SetOffColor(const QColor &c);
    QColor BackColor() const { return FBackColor; }
    void SetBackColor(const QColor &c);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The characters as the display lays them out: one entry per column, each a digit, '-',
    // a blank or another character drawn blank, with its decimal point lit or not.
    struct TCell
    {
        QChar Char;
        bool Point = false;
    };
    static QList<TCell> Layout(const QString &text, int columns);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString FText;
    QString FCaption;
    int FColumns = 4;
    QColor FLitColor = QColor(0, 255, 0);
    QColor FOffColor = QColor(0, 64, 0);
    QColor FBackColor = QColor(0, 0, 0);
};
