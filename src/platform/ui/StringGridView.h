#pragma once
// A table view of a TStringGridModel: fixed rows and columns drawn as headers are, cell and
// font colours, hidden columns and column widths kept in the model.

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QTableView>

class TStringGridModel;

class TStringGridView : public QTableView
{
    Q_OBJECT
public:
    explicit TStringGridView(QWidget *parent = nullptr);
    void SetGrid(TStringGridModel *grid);
    TStringGridModel *Grid() const { return FGrid; }
    // The row of the current cell, or -1.
    int SelectedRow() const;
    // The pictures of a column the model shows as pictures (SetImageColumn), centred in the cell.
    void SetColumnImages(int col, const QList<QPixmap> &images);
    QPixmap ColumnImage(int col, int index) const { return FImages.value(col).value(index); }

private:
    void ApplyColumns();
    TStringGridModel *FGrid = nullptr;
    QHash<int, QList<QPixmap>> FImages;
};
