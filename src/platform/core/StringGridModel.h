#pragma once
// The string grid as data: a table of texts addressed as Cells(col, row) like the grids of the
// windows, with fixed rows and columns, per-cell colours, hidden columns and column widths.
// Hidden columns keep their index: Cells always uses the real column.  Views show it through
// QAbstractTableModel; CellColorRole and FontColorRole carry colours as 0xAARRGGBB (0 = none).

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <optional>
#include <functional>

class TIniFile;

struct TCsvRange
{
    int FromRow = 0;         // first row written or filled
    int FromCol = 0;         // first column written or filled
    bool SkipHidden = false; // leave hidden columns out (writing only)
    QChar Delimiter = QChar(',');
    int ToRow = -1;          // last row written (writing only); -1: every row
    // .xlsx only: the columns whose texts are written as numbers when they read as numbers.
    // Unset: every text that reads as a number.
    std::optional<QSet<int>> NumericCols;
};

class TStringGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles { CellColorRole = Qt::UserRole + 1, FontColorRole, FixedCellRole, ImageIndexRole };

    explicit TStringGridModel(int colCount = 5, int rowCount = 5, QObject *parent = nullptr);

    int ColCount() const { return FColCount; }
    int RowCount() const { return FRowCount; }
    void SetColCount(int n);
    void SetRowCount(int n);
    int FixedRows() const { return FFixedRows; }
    // A column whose cells show one of `images` pictures (the view holds them) instead of their
    // text: the picture whose index is the cell's whole number.  The text stays what the cell
    // holds (files keep it); a text that is no index in range is shown as text.  0 images: text.
    void SetImageColumn(int col, int images);
    int ImageIndex(int col, int row) const; // -1: the text is shown
    int FixedCols() const { return FFixedCols; }
    void SetFixedRows(int n) { FFixedRows = n; }
    void SetFixedCols(int n) { FFixedCols = n; }

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString &text);
    QStringList Row(int row) const;
    void SetRow(int row, const QStringList &texts, int fromCol = 0);

    quint32 CellColor(int col, int row) const;
    void SetCellColor(int col, int row, quint32 argb);
    quint32 FontColor(int col, int row) const;
    void SetFontColor(int col, int row, quint32 argb);

    void HideColumn(int col);
    void UnHideColumn(int col);
    void UnHideColumnsAll();
    bool IsHiddenColumn(int col) const { return FHidden.contains(col); }

    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    // Widths as the key "<col>" = width pixels in one INI section.
    void SaveColSizes(TIniFile &ini, const QString &section) const;
    void LoadColSizes(const TIniFile &ini, const QString &section);

    bool ColumnEditable(int col) const { return FEditable.contains(col); }
    void SetColumnEditable(int col, bool editable);

    void InsertRows(int row, int count);
    void RemoveRows(int row, int count);
    void ClearRow(int row);
    void ClearCells();   // every cell, fixed ones too
    void ClearNormalCells(); // all but the fixed rows and columns
    // Writes the numbers 1.. into column col from the first non-fixed row.
    void NumberColumn(int col);

    // The last row (from fromRow on) with text in any column from fromCol on, hidden ones
    // included; fromRow - 1 when there is none.
    int LastFilledRow(int fromRow = 1, int fromCol = 0) const;

    QString ToCSV(const TCsvRange &range = {}) const;
    // Grows the grid as needed; cells outside the text are left alone.
    void FromCSV(const QString &text, const TCsvRange &range = {});
    // UTF-8, CR LF between rows; EInOutError when the file cannot be written or read.
    void SaveToCSV(const QString &fileName, const TCsvRange &range = {}) const;
    void LoadFromCSV(const QString &fileName, const TCsvRange &range = {});
    // The same cells as an .xlsx workbook; texts that read as numbers are written as numbers.
    void SaveToXlsx(const QString &fileName, const TCsvRange &range = {}) const;
    // <list><record><field>...</field>...</record>...</list>: one record per row with text,
    // each element named by its column (fieldDescr[col - fixed columns]); fixed, hidden and
    // empty cells are left out.
    void SaveToXML(const QString &fileName, const QString &listDescr, const QString &recordDescr,
                   const QStringList &fieldDescr) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Fired after an operator edit through the view (setData), not after SetCells.
    std::function<void(int col, int row)> OnCellEdited;

signals:
    void columnVisibilityChanged();
    void columnWidthChanged(int col);

private:
    QString &Ref(int col, int row);
    static quint64 Key(int col, int row) { return (quint64(quint32(col)) << 32) | quint32(row); }

    int FColCount;
    int FRowCount;
    int FFixedRows = 1;
    int FFixedCols = 1;
    QVector<QStringList> FRows;
    QHash<quint64, quint32> FCellColors;
    QHash<quint64, quint32> FFontColors;
    QSet<int> FHidden;
    QSet<int> FEditable;
    QHash<int, int> FImageColumns; // column -> number of pictures
    QHash<int, int> FWidths;
};
