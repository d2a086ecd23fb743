#include "platform/ui/StringGridView.h"

#include "platform/core/StringGridModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class GridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        const bool fixed = index.data(TStringGridModel::FixedCellRole).toBool();
        const quint32 bg = index.data(TStringGridModel::CellColorRole).toUInt();
        const quint32 fg = index.data(TStringGridModel::FontColorRole).toUInt();
        if (fixed)
            p->fillRect(opt.rect, opt.palette.button());
        else if (bg)
            p->fillRect(opt.rect, QColor::fromRgba(bg));
        if (fg) {
            opt.palette.setColor(QPalette::Text, QColor::fromRgba(fg));
            opt.palette.setColor(QPalette::HighlightedText, QColor::fromRgba(fg));
        }
        QStyledItemDelegate::paint(p, opt, index);
    }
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
    connect(grid, &TStringGridModel::columnWidthChanged, this, [this](int col) {
        if (FGrid && columnWidth(col) != FGrid->ColWidth(col))
            setColumnWidth(col, FGrid->ColWidth(col));
    });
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

int TStringGridView::SelectedRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}
