// The data grid as the print engine reads it: its columns (field, title caption, alignment,
// width in pixels and the sample text's width in the grid's font) and its data set. A grid
// shows a data set through the one table model; a grid without it has nothing to print.
#pragma once

#include <string>
#include <vector>

#include "reports/PrintEngine.h"

class TDBGrid;

std::vector<TPrintGridColumn> PrintGridColumns(const TDBGrid& grid);
// The grid's data set, or nullptr.
TDataSet* PrintGridDataSet(const TDBGrid& grid);
// PrintDBGrid with the grid's columns and data set; a grid without a data set raises.
int PrintDBGrid(TPrintEngine& engine, const TDBGrid& grid, const std::string& caption);
