/*
 * Shows a TStringGridModel in a table view whose look comes from the model's roles. For each cell
 * the delegate reads colours and an image index from the model and gets the pixmap from the view.
 * Column widths travel both ways: a resized header section is stored in the model, and a width
 * changed in the model resizes the column. SetGrid makes the model's connections and applies its
 * columns at once.
 */
#include "platform/ui/StringGridView.h"

#include "platform/core/StringGridModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(TStringGridView *view) : QStyledItemDelegate(view), FView(view) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        const bool fixed = index.data(TStringGridModel::FixedCellRole).toBool();
        const quint32 bg = index.data(TStringGridModel::CellColorRole).toUInt();
        const quint32 fg = index.data(TStringGridModel::FontColorRole).toUInt();
        // The background goes down before the base class paints, so the text comes on top. A fixed
        // cell ignores its own cell colour.
        if (fixed)
            p->fillRect(opt.rect, opt.palette.button());
        else if (bg)
            p->fillRect(opt.rect, QColor::fromRgba(bg));
        // Zero means no font colour. HighlightedText is set too, so that the colour also holds in
        // a selected row.
        if (fg) {
            opt.palette.setColor(QPalette::Text, QColor::fromRgba(fg));
            opt.palette.setColor(QPalette::HighlightedText, QColor::fromRgba(fg));
        }
        QStyledItemDelegate::paint(p, opt, index);
        const QVariant image = index.data(TStringGridModel::ImageIndexRole);
        if (image.isValid() && image.toInt() >= 0) {
            const QPixmap pm = FView->ColumnImage(index.column(), image.toInt());
            // ColumnImage gives a null pixmap for an unknown column or index, and the cell then
            // has no picture.
            if (!pm.isNull()) {
                QRect r(QPoint(0, 0), pm.deviceIndependentSize().toSize());
                r.moveCenter(opt.rect.center());
                p->drawPixmap(r, pm);
            }
        }
    }

private:
    TStringGridView *FView;
};

} // namespace

TStringGridView::TStringGridView(QWidget *parent) : QTableView(parent)
{
    setItemDelegate(new GridDelegate(this));
    horizontalHeader()->setVisible(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(20);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        if (FGrid)
            FGrid->SetColWidth(col, size);
    });
}

void TStringGridView::SetGrid(TStringGridModel *grid)
{
    FGrid = grid;
    setModel(grid);
    if (!grid)
        return;
    connect(grid, &TStringGridModel::columnVisibilityChanged, this, &TStringGridView::ApplyColumns);
    // setColumnWidth fires sectionResized, which writes the width back to the model; comparing
    // first keeps the two from calling each other again.
    connect(grid, &TStringGridModel::columnWidthChanged, this, [this](int col) {
        if (FGrid && columnWidth(col) != FGrid->ColWidth(col))
            setColumnWidth(col, FGrid->ColWidth(col));
    });
    // A reset makes the header rebuild its sections, so hiding and widths are applied anew.
    connect(grid, &QAbstractItemModel::modelReset, this, &TStringGridView::ApplyColumns);
    ApplyColumns();
}

void TStringGridView::ApplyColumns()
{
    if (!FGrid)
        return;
    for (int c = 0; c < FGrid->ColCount(); ++c) {
        setColumnHidden(c, FGrid->IsHiddenColumn(c));
        setColumnWidth(c, FGrid->ColWidth(c));
    }
}

void TStringGridView::SetColumnImages(int col, const QList<QPixmap> &images)
{
    FImages.insert(col, images);
    viewport()->update();
}

int TStringGridView::SelectedRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}
