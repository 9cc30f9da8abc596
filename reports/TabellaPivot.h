// The pivot table of a custom summary: one row per distinct value of a row column, one column
// per distinct value of a column column, and in each cell the aggregate of a cell column over
// the source rows with that row and column value.
//
// Rules the summaries' exports rely on:
// - Fields in order: "Row" (text of 255), then one field per column value in order of first
//   appearance; column values are compared without regard to case (the first spelling seen names
//   the column), row values exactly.
// - A cell column of a floating-point, currency or BCD type is summed as an amount (ftFloat
//   cells), one of a small-integer, integer or word type as an integer (ftInteger), one of a
//   large-integer type as a whole number (in ftFloat
//   cells, the data layer having no large-integer field); any other type counts its rows
//   (ftInteger). Every cell starts at 0.
// - A column is named after its value; an empty value gives " ". A name already taken, "Row"
//   included (letter case aside), gets "_" appended until it is free, so "Row" becomes "Row_".
// - The source's controls are disabled while it is walked; it is left after its last row. A
//   closed source or a missing column raises the data layer's error before a table exists.
#pragma once

#include <memory>
#include <string>

#include "datastore/engine/MemTable.h"

std::unique_ptr<TvekMemTable> CreaTabellaPivot(TDataSet& sorgente, const std::string& campoRiga,
                                               const std::string& campoColonna,
                                               const std::string& campoCella);
