#pragma once
// The pipe pieces of the instrument schematic: a straight hose and a corner bend, each a
// rectangle with a wall (the pen) round what flows (the brush).  The ends where a piece meets the
// next are painted over in the inner colour, so pieces laid end to end show one pipe: a hose
// opens its two short ends, a bend the two sides its orientation names.

#include <QColor>
#include <QImage>
#include <QWidget>

enum TBendOrientation { boNE, boSE, boSW, boNW };

class TConnector : public QWidget
{
    Q_OBJECT
public:
    explicit TConnector(QWidget *parent = nullptr);

    QColor InnerColour() const { return FInner; }
    void SetInnerColour(const QColor &c);
    QColor WallColour() const { return FWall; }
    void SetWallColour(const QColor &c);
    int WallThickness() const { return FThickness; }
    void SetWallThickness(int w);

    // The piece as painted: the shape, then the open walls painted over.
    QImage Render() const;

    // Paint one wall of image over in the inner colour (w the wall thickness, W x H the piece):
    // left columns 0..w and right columns W-w..W over rows w..H-w-1; top rows 0..w and bottom
    // rows H-w..H over columns w..W-w-1.
    void RemoveTopWall(QImage &image) const;
    void RemoveBottomWall(QImage &image) const;
    void RemoveLeftWall(QImage &image) const;
    void RemoveRightWall(QImage &image) const;

protected:
    // Which walls this piece opens.
    virtual void RemoveWalls(QImage &image) const = 0;
    void paintEvent(QPaintEvent *) override;

private:
    void Fill(QImage &image, int x0, int x1, int y0, int y1) const;

    QColor FInner = QColor(128, 128, 128);
    QColor FWall = Qt::black;
    int FThickness = 1;
};

class THose : public TConnector
{
    Q_OBJECT
public:
    explicit THose(QWidget *parent = nullptr);

protected:
    void RemoveWalls(QImage &image) const override;
};

class TBend : public TConnector
{
    Q_OBJECT
public:
    explicit TBend(QWidget *parent = nullptr);
    TBendOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TBendOrientation o);

protected:
    void RemoveWalls(QImage &image) const override;

private:
    TBendOrientation FOrientation = boNE;
};
