/*
 * Reads a grid's model to build the column list and the data set that the print engine loads. Both
 * come through the same model cast, so a grid with no model of that kind gives no columns and a
 * null data set, and printing it raises before the engine is called.
 */
#include "reports/PrintGrid.h"

#include <QFontMetrics>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"

namespace {
const TDataSetModel* ModelOf(const TDBGrid& grid) {
    return qobject_cast<const TDataSetModel*>(grid.model());
}
}  // namespace

TDataSet* PrintGridDataSet(const TDBGrid& grid) {
    const TDataSetModel* model = ModelOf(grid);
    return model ? model->DataSet() : nullptr;
}

std::vector<TPrintGridColumn> PrintGridColumns(const TDBGrid& grid) {
    std::vector<TPrintGridColumn> columns;
    const TDataSetModel* model = ModelOf(grid);
    TDataSet* ds = PrintGridDataSet(grid);
    if (model == nullptr || ds == nullptr) return columns;
    const int sample = QFontMetrics(grid.font()).horizontalAdvance(Q(PrintSampleText));
    const auto& defs = model->Columns();
    for (int i = 0; i < model->columnCount(); ++i) {
        TPrintGridColumn c;
        if (i < static_cast<int>(defs.size())) c.field = ds->FindField(defs[i].fieldName);
        c.caption = S(model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
        if (c.field) c.alignment = c.field->Alignment;
        // A hidden column stays in the list with width 0, under the 2-pixel minimum at which the
        // engine keeps a column, so it is not printed.
        c.width = grid.isColumnHidden(i) ? 0 : grid.columnWidth(i);
        c.sampleWidth = sample;
        columns.push_back(std::move(c));
    }
    return columns;
}

int PrintDBGrid(TPrintEngine& engine, const TDBGrid& grid, const std::string& caption) {
    TDataSet* ds = PrintGridDataSet(grid);
    if (ds == nullptr) throw Exception("La griglia non mostra alcuna tabella");
    return engine.PrintDBGrid(*ds, PrintGridColumns(grid), caption);
}
