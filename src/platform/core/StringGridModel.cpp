/*
 * Keeps a grid of text for Qt views and moves it to and from CSV, XLSX and XML. Rows are string
 * lists that grow only when a cell is written, so a row may be shorter than the column count and
 * Cells supplies the empty rest. Colours sit apart in hashes keyed by cell, which row insertion
 * and removal must renumber along with the rows. Writes from code and from a view's editor both go
 * through SetCells, which signals real changes. Structural changes are bracketed by the model's
 * begin and end calls, without which attached views would lose track.
 */
#include "platform/core/StringGridModel.h"

#include "platform/core/Csv.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/IniFile.h"
#include "platform/core/XlsxWriter.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

static constexpr int DefaultColWidth = 64;

TStringGridModel::TStringGridModel(int colCount, int rowCount, QObject *parent)
    : QAbstractTableModel(parent), FColCount(std::max(0, colCount)), FRowCount(std::max(0, rowCount))
{
    FRows.resize(FRowCount);
}

// Narrowing cuts the text of rows that are too long; widening touches no row, as missing cells
// read as empty. Either way the model is reset, so views drop their selection and current cell.
void TStringGridModel::SetColCount(int n)
{
    n = std::max(0, n);
    if (n == FColCount)
        return;
    beginResetModel();
    FColCount = n;
    for (auto &r : FRows)
        if (r.size() > n)
            r = r.mid(0, n);
    endResetModel();
}

void TStringGridModel::SetRowCount(int n)
{
    n = std::max(0, n);
    if (n == FRowCount)
        return;
    if (n > FRowCount) {
        // The range is announced before the count changes: going from 3 to 5 rows inserts 3 to 4.
        beginInsertRows(QModelIndex(), FRowCount, n - 1);
        FRowCount = n;
        FRows.resize(n);
        endInsertRows();
    } else {
        // Removed rows are named by their old numbers: going from 5 to 3 rows removes 3 to 4.
        beginRemoveRows(QModelIndex(), n, FRowCount - 1);
        FRowCount = n;
        FRows.resize(n);
        // Colours of removed rows go with them.
        for (auto *h : {&FCellColors, &FFontColors})
            for (auto it = h->begin(); it != h->end();)
                it = int(quint32(it.key())) >= n ? h->erase(it) : std::next(it);
        endRemoveRows();
    }
}

// Gives an empty string both for a cell outside the grid and for one never written, so callers may
// probe freely.
QString TStringGridModel::Cells(int col, int row) const
{
    if (row < 0 || row >= FRowCount || col < 0 || col >= FColCount)
        return QString();
    const QStringList &r = FRows[row];
    return col < r.size() ? r[col] : QString();
}

// Pads the row with empty cells up to col and returns the cell itself. It checks no bounds, so the
// caller must; the reference holds only until the row is changed again.
QString &TStringGridModel::Ref(int col, int row)
{
    QStringList &r = FRows[row];
    while (r.size() <= col)
        r.append(QString());
    return r[col];
}

// Writing outside the grid is silently ignored and does not enlarge it. Unchanged text sends no
// signal, which spares views needless repaints.
void TStringGridModel::SetCells(int col, int row, const QString &text)
{
    if (row < 0 || col < 0 || col >= FColCount)
        return;
    if (row >= FRowCount)
        return;
    QString &cell = Ref(col, row);
    if (cell == text)
        return;
    cell = text;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

QStringList TStringGridModel::Row(int row) const
{
    QStringList out;
    for (int c = 0; c < FColCount; ++c)
        out << Cells(c, row);
    return out;
}

// Goes cell by cell through SetCells, so texts beyond the last column are dropped and cells past
// the end of a short list keep their text.
void TStringGridModel::SetRow(int row, const QStringList &texts, int fromCol)
{
    for (int i = 0; i < texts.size(); ++i)
        SetCells(fromCol + i, row, texts[i]);
}

// 0 means that no colour is set; SetCellColor removes the entry for 0 instead of storing it.
quint32 TStringGridModel::CellColor(int col, int row) const
{
    return FCellColors.value(Key(col, row), 0);
}

void TStringGridModel::SetCellColor(int col, int row, quint32 argb)
{
    if (argb)
        FCellColors.insert(Key(col, row), argb);
    else
        FCellColors.remove(Key(col, row));
    // A colour may be set for a cell outside the grid; it is stored, but there is no valid index
    // to signal for it.
    if (row >= 0 && row < FRowCount && col >= 0 && col < FColCount) {
        const QModelIndex i = index(row, col);
        emit dataChanged(i, i, {CellColorRole});
    }
}

quint32 TStringGridModel::FontColor(int col, int row) const
{
    return FFontColors.value(Key(col, row), 0);
}

void TStringGridModel::SetFontColor(int col, int row, quint32 argb)
{
    if (argb)
        FFontColors.insert(Key(col, row), argb);
    else
        FFontColors.remove(Key(col, row));
    if (row >= 0 && row < FRowCount && col >= 0 && col < FColCount) {
        const QModelIndex i = index(row, col);
        emit dataChanged(i, i, {FontColorRole});
    }
}

void TStringGridModel::HideColumn(int col)
{
    // Hiding only marks the column: its cells stay readable and writable, and the signal goes out
    // only when the mark changes.
    if (!FHidden.contains(col)) {
        FHidden.insert(col);
        emit columnVisibilityChanged();
    }
}

void TStringGridModel::UnHideColumn(int col)
{
    if (FHidden.remove(col))
        emit columnVisibilityChanged();
}

void TStringGridModel::UnHideColumnsAll()
{
    if (!FHidden.isEmpty()) {
        FHidden.clear();
        emit columnVisibilityChanged();
    }
}

int TStringGridModel::ColWidth(int col) const
{
    return FWidths.value(col, DefaultColWidth);
}

void TStringGridModel::SetColWidth(int col, int width)
{
    // Compared with the effective width, so giving an untouched column the default 64 stores
    // nothing and sends no signal.
    if (ColWidth(col) == width)
        return;
    FWidths.insert(col, width);
    emit columnWidthChanged(col);
}

void TStringGridModel::SaveColSizes(TIniFile &ini, const QString &section) const
{
    ini.BeginUpdate();
    // Columns that were never resized are written too, with the default width; the keys are the
    // column numbers from 0.
    for (int c = 0; c < FColCount; ++c)
        ini.WriteInteger(section, QString::number(c), ColWidth(c));
    ini.EndUpdate();
}

void TStringGridModel::LoadColSizes(const TIniFile &ini, const QString &section)
{
    for (int c = 0; c < FColCount; ++c) {
        // -1 marks an absent entry, and that column keeps its present width; a stored 0 is
        // applied.
        const int w = ini.ReadInteger(section, QString::number(c), -1);
        if (w >= 0)
            SetColWidth(c, w);
    }
}

void TStringGridModel::SetColumnEditable(int col, bool editable)
{
    if (editable)
        FEditable.insert(col);
    else
        FEditable.remove(col);
}

// A row equal to the row count appends; anything beyond that, or a count below 1, does nothing.
void TStringGridModel::InsertRows(int row, int count)
{
    if (count <= 0 || row < 0 || row > FRowCount)
        return;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    FRows.insert(row, count, QStringList());
    FRowCount += count;
    for (auto *h : {&FCellColors, &FFontColors}) {
        // Built as a new hash, since renumbering in place could overwrite an entry not yet moved.
        // The key holds the column in its upper 32 bits and the row in the lower. Inserting 2 rows
        // at 1 moves a colour from row 1 to 3 and leaves row 0 alone.
        QHash<quint64, quint32> moved;
        for (auto it = h->cbegin(); it != h->cend(); ++it) {
            const int r = int(quint32(it.key())), c = int(it.key() >> 32);
            moved.insert(Key(c, r >= row ? r + count : r), it.value());
        }
        *h = moved;
    }
    endInsertRows();
}

void TStringGridModel::RemoveRows(int row, int count)
{
    if (row < 0 || row >= FRowCount || count <= 0)
        return;
    // Cut to the rows that exist: removing 10 from row 3 of 5 removes 2.
    count = std::min(count, FRowCount - row);
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    FRows.remove(row, count);
    FRowCount -= count;
    for (auto *h : {&FCellColors, &FFontColors}) {
        QHash<quint64, quint32> moved;
        for (auto it = h->cbegin(); it != h->cend(); ++it) {
            const int r = int(quint32(it.key())), c = int(it.key() >> 32);
            // Removing 2 rows at 1 keeps the colours of row 0, drops those of rows 1 and 2, and
            // moves those of row 3 to row 1.
            if (r < row)
                moved.insert(it.key(), it.value());
            else if (r >= row + count)
                moved.insert(Key(c, r - count), it.value());
        }
        *h = moved;
    }
    endRemoveRows();
}

void TStringGridModel::ClearRow(int row)
{
    if (row < 0 || row >= FRowCount)
        return;
    // Empties the text only; the row itself and its colours stay.
    FRows[row].clear();
    emit dataChanged(index(row, 0), index(row, std::max(0, FColCount - 1)));
}

// Empties every cell, fixed ones included, and drops all colours. The grid's size, column widths
// and hidden columns are kept.
void TStringGridModel::ClearCells()
{
    beginResetModel();
    for (auto &r : FRows)
        r.clear();
    FCellColors.clear();
    FFontColors.clear();
    endResetModel();
}

// Empties the text outside the fixed rows and columns; headings and colours stay.
void TStringGridModel::ClearNormalCells()
{
    beginResetModel();
    for (int r = FFixedRows; r < FRowCount; ++r) {
        QStringList &row = FRows[r];
        // Bounded by the row's own length, as a row may hold fewer cells than the grid has
        // columns.
        for (int c = FFixedCols; c < row.size(); ++c)
            row[c].clear();
    }
    endResetModel();
}

void TStringGridModel::NumberColumn(int col)
{
    // Counting starts below the fixed rows: with one fixed row, row 1 gets "1" and row 2 gets "2".
    for (int r = FFixedRows; r < FRowCount; ++r)
        SetCells(col, r, QString::number(r - FFixedRows + 1));
}

// Searches upwards from the last row for any text at or right of fromCol. If there is none the
// result is fromRow - 1, so adding 1 gives the first free row in either case.
int TStringGridModel::LastFilledRow(int fromRow, int fromCol) const
{
    for (int r = FRowCount - 1; r >= fromRow; --r)
        for (int c = std::max(0, fromCol); c < FColCount; ++c)
            if (!Cells(c, r).isEmpty())
                return r;
    return fromRow - 1;
}

// Turns the inclusive ToRow into an exclusive end: ToRow 4 in a grid of 10 gives 5, ToRow 20 gives
// 10, and a negative one means all rows.
static int EndRow(const TCsvRange &range, int rowCount)
{
    return range.ToRow < 0 ? rowCount : std::min(rowCount, range.ToRow + 1);
}

QString TStringGridModel::ToCSV(const TCsvRange &range) const
{
    QString out;
    for (int r = std::max(0, range.FromRow); r < EndRow(range, FRowCount); ++r) {
        QStringList fields;
        for (int c = std::max(0, range.FromCol); c < FColCount; ++c) {
            // A skipped column leaves no empty field, so the fields after it move left in the
            // output.
            if (range.SkipHidden && FHidden.contains(c))
                continue;
            fields << Cells(c, r);
        }
        out += CsvJoin(fields, range.Delimiter) + QStringLiteral("\r\n");
    }
    return out;
}

// Enlarges the grid to fit the text but never shrinks it, and cells the text does not reach keep
// their contents. The size must be settled before the rows are written, because SetCells ignores
// cells outside the grid.
void TStringGridModel::FromCSV(const QString &text, const TCsvRange &range)
{
    const QList<QStringList> rows = CsvParse(text, range.Delimiter);
    const int from = std::max(0, range.FromRow);
    if (from + rows.size() > FRowCount)
        SetRowCount(from + int(rows.size()));
    int widest = 0;
    for (const auto &r : rows)
        widest = std::max(widest, int(r.size()));
    if (range.FromCol + widest > FColCount)
        SetColCount(range.FromCol + widest);
    for (int i = 0; i < rows.size(); ++i)
        SetRow(from + i, rows[i], std::max(0, range.FromCol));
}

void TStringGridModel::SaveToCSV(const QString &fileName, const TCsvRange &range) const
{
    QSaveFile f(fileName);
    // QSaveFile replaces the target only on commit; if opening or writing fails, commit is not
    // reached and the old file remains.
    if (!f.open(QIODevice::WriteOnly) || f.write(ToCSV(range).toUtf8()) < 0 || !f.commit())
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
}

void TStringGridModel::LoadFromCSV(const QString &fileName, const TCsvRange &range)
{
    QFile f(fileName);
    // Thrown before the grid is touched, so a file that cannot be opened leaves the contents as
    // they were.
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    FromCSV(DecodeText(f.readAll()), range);
}

void TStringGridModel::SaveToXlsx(const QString &fileName, const TCsvRange &range) const
{
    QList<QList<QVariant>> rows;
    for (int r = std::max(0, range.FromRow); r < EndRow(range, FRowCount); ++r) {
        QList<QVariant> row;
        for (int c = std::max(0, range.FromCol); c < FColCount; ++c) {
            if (range.SkipHidden && FHidden.contains(c))
                continue;
            const QString text = Cells(c, r);
            double v;
            // Without NumericCols every cell is tried as a number, headings included. With it,
            // only the listed columns below the fixed rows are; they are listed by grid column,
            // not by position in the output. Text that does not parse stays text.
            const bool numeric = !range.NumericCols || (r >= FFixedRows && range.NumericCols->contains(c));
            if (numeric && TryStrToFloat(text, v))
                row << v;
            else
                row << text;
        }
        rows << row;
    }
    WriteXlsx(fileName, rows);
}

void TStringGridModel::SaveToXML(const QString &fileName, const QString &listDescr, const QString &recordDescr,
                                 const QStringList &fieldDescr) const
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
    QXmlStreamWriter w(&f);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(listDescr);
    for (int r = FFixedRows; r < FRowCount; ++r) {
        // A row whose visible cells are all empty gets no record element.
        bool any = false;
        for (int c = FFixedCols; c < FColCount && !any; ++c)
            any = !FHidden.contains(c) && !Cells(c, r).isEmpty();
        if (!any)
            continue;
        w.writeStartElement(recordDescr);
        for (int c = FFixedCols; c < FColCount; ++c) {
            if (FHidden.contains(c) || Cells(c, r).isEmpty())
                continue;
            // Named by its column, so a hidden column does not shift the names after it.
            const int field = c - FFixedCols;
            // The fallback uses the grid column: with one fixed column and two names, columns 1
            // and 2 take the names and column 3 becomes "field3".
            QString name = field < fieldDescr.size() ? fieldDescr[field] : QStringLiteral("field%1").arg(c);
            // Element names may hold no blanks or punctuation.
            for (QChar &ch : name)
                if (!ch.isLetterOrNumber() && ch != '_' && ch != '-' && ch != '.')
                    ch = '_';
            // XML names may not start with a digit, a hyphen or a dot: "2nd run" has become
            // "2nd_run" and ends as "_2nd_run".
            if (name.isEmpty() || name.at(0).isDigit() || name.at(0) == '-' || name.at(0) == '.')
                name.prepend('_');
            w.writeTextElement(name, Cells(c, r));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    // An earlier failed write also surfaces here, since QSaveFile then refuses to commit.
    if (!f.commit())
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
}

int TStringGridModel::rowCount(const QModelIndex &parent) const
{
    // Cells of a table have no children, so a valid parent must report 0.
    return parent.isValid() ? 0 : FRowCount;
}

int TStringGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FColCount;
}

// Makes the column show pictures numbered 0 to images - 1; a count of 0 or less turns it back into
// text. The signal names no roles, so views refresh both picture and text.
void TStringGridModel::SetImageColumn(int col, int images)
{
    if (images > 0)
        FImageColumns.insert(col, images);
    else
        FImageColumns.remove(col);
    if (RowCount() > 0 && col >= 0 && col < ColCount())
        emit dataChanged(index(0, col), index(RowCount() - 1, col));
}

// With 4 images " 2 " gives 2, while "4", "-1" and "x" give -1. Fixed rows always give -1, so
// headings stay text.
int TStringGridModel::ImageIndex(int col, int row) const
{
    const int images = FImageColumns.value(col, 0);
    if (images <= 0 || row < FFixedRows)
        return -1;
    bool ok = false;
    const int i = Cells(col, row).trimmed().toInt(&ok);
    return ok && i >= 0 && i < images ? i : -1;
}

QVariant TStringGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int c = index.column(), r = index.row();
    switch (role) {
    case Qt::DisplayRole:
        // The number is blanked where a picture stands for it; the edit role still returns it.
        return ImageIndex(c, r) >= 0 ? QString() : Cells(c, r);
    case Qt::EditRole: return Cells(c, r);
    case ImageIndexRole: return ImageIndex(c, r);
    case CellColorRole: return CellColor(c, r);
    case FontColorRole: return FontColor(c, r);
    case FixedCellRole: return r < FFixedRows || c < FFixedCols;
    default: return {};
    }
}

bool TStringGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    SetCells(index.column(), index.row(), value.toString());
    // Called even when the text came out unchanged. SetCells does not call it, so changes made by
    // code do not count as edits.
    if (OnCellEdited)
        OnCellEdited(index.column(), index.row());
    return true;
}

Qt::ItemFlags TStringGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Fixed cells stay read-only even in a column marked editable.
    if (index.isValid() && index.row() >= FFixedRows && index.column() >= FFixedCols && FEditable.contains(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}
