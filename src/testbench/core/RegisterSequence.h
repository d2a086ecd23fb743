#pragma once
// Register sequence files of the generic tester: the read table goes to a ".rmr" file and the
// write table to the ".rmv" file beside it.  Each file is a small JSON document holding one
// whole table (every cell of every row, the header row included) and its column widths:
//
//   {"format": "Regtrix register sequence", "version": 1, "table": "read",
//    "columns": 7, "rows": 20, "columnWidths": [110, 60, ...],
//    "cells": [["TYPE", "Address", ...], ["Holding Register", "1", ...], ...]}
//
// "table" is "read" or "write"; "rows" counts the header row.  A file is accepted only whole:
// the right format and version, the expected table, its exact shape and header row, texts in
// every cell.  Reading never touches a grid; the caller applies a table once both files of a
// sequence have been read.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class TStringGridModel;

struct TSequenceTable
{
    QVector<QStringList> Cells; // [row][column], header row first
    QList<int> ColWidths;       // empty when the file had none
};

namespace RegisterSequence {
inline constexpr const char *Format = "Regtrix register sequence";
inline constexpr int Version = 1;
// Files larger than this are not register sequences (a full write table is a few kB).
inline constexpr qint64 MaxFileSize = 1 << 20;
} // namespace RegisterSequence

// The document for a grid ("read" or "write").
QByteArray SequenceDocument(const QString &table, const TStringGridModel &grid);
// Writes the document atomically; EInOutError when the file cannot be written.
void SaveSequenceTable(const QString &fileName, const QString &table, const TStringGridModel &grid);
// Reads a document for a grid shaped like shape (its column and row counts and its header row).
// False with the reason in error when the file cannot be read or is not such a table.
bool ParseSequenceDocument(const QByteArray &data, const QString &table, const TStringGridModel &shape,
                           TSequenceTable &out, QString &error);
bool ReadSequenceTable(const QString &fileName, const QString &table, const TStringGridModel &shape,
                       TSequenceTable &out, QString &error);
// Puts every cell and the column widths into grid (shaped as when it was read).
void ApplySequenceTable(const TSequenceTable &table, TStringGridModel &grid);
// The ".rmv" file that goes with a ".rmr" file: the name with its extension replaced (or, with
// none, added).
QString SequenceValuesFileName(const QString &rmrFileName);
