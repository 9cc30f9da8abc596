/*
 * Builds a modal window from a component list and binds its grid to a data set through a
 * TDataSetModel. The constructor makes the controls and connects two handlers, one from the model
 * to the grid and one from the grid to the data set; both share following_, so a move from one
 * side does not echo back. MostraTabella then supplies the hint, the columns and the data set,
 * runs the window modally and schedules its deletion, so a window serves for a single call. The
 * export buttons act on whatever data set the DataSource holds at the time.
 */
#include "Support/VisualizzaTabella.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolBar>

#include "Support/Controlli.h"
#include "Support/DataSetExport.h"
#include "Support/DataSetModel.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/HintBox.h"
#include "Support/UserPlacement.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormVisualizzaTabella;
// The list names each parent before its children. Fields and handlers are given as member
// pointers, so the list itself belongs to no window.
const TComponent<F> kComponents[] = {
    {.name = "Toolbar", .kind = Field<&F::Toolbar>},
    {.name = "BtnEsportaXls",
     .kind = Field<&F::BtnEsportaXls>,
     .parent = "Toolbar",
     .caption = "Esporta XLS",
     .hint = "Esporta la tabella in un foglio XLS",
     .handler = &F::BtnEsportaXlsClick,
     .picture = "BtnEsportaTabella"},
    {.name = "BtnEsportaHtml",
     .kind = Field<&F::BtnEsportaHtml>,
     .parent = "Toolbar",
     .caption = "Esporta HTML",
     .hint = "Esporta la tabella in una pagina HTML",
     .handler = &F::BtnEsportaHtmlClick,
     .picture = "BtnEsportaTabella"},
    {.name = "PnlHint", .kind = Field<&F::PnlHint>, .layout = TLayout::Column},
    {.name = "HintBox", .kind = Field<&F::HintBox>, .parent = "PnlHint"},
    {.name = "Grid", .kind = Field<&F::Grid>, .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Chiudi",
     .handler = &F::BtnConfermaClick},
};

}  // namespace

TFormVisualizzaTabella::TFormVisualizzaTabella(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormVisualizzaTabella");
    setWindowTitle(Q("Visualizza tabella"));
    setSizeGripEnabled(true);
    // The control pointers have no initial value in the class, so none of them may be used before
    // this call has filled them.
    BuildForm(*this, kComponents, TLayout::Column);
    for (TSpeedButton* button : {BtnEsportaXls, BtnEsportaHtml})
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    PnlHint->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Model = new TDataSetModel(this);
    Model->setObjectName("Model");
    // setModel gives the view a new selection model. The connection on Grid->selectionModel()
    // further down must therefore come after it, and a later setModel would leave that connection
    // on the old object.
    Grid->setModel(Model);
    BtnConferma->setDefault(true);
    resize(640, 480);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*FormPlacement, *this);

    // The grid shows the data set's current record, and choosing a row moves the data set.
    QObject::connect(Model, &TDataSetModel::currentRowChanged, this, [this](int row) {
        // True while the move began in the grid: the selection is already where it should be.
        if (following_) return;
        following_ = true;
        if (row >= 0) {
            Grid->selectionModel()->setCurrentIndex(
                Model->index(row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            // Without a current record the grid shows no selection, rather than keeping the last
            // row marked.
            Grid->selectionModel()->clearCurrentIndex();
            Grid->clearSelection();
        }
        following_ = false;
    });
    // Widths are applied after a model reset, once the grid has its new columns. A width of 0
    // leaves the column at the header's own size.
    QObject::connect(Model, &QAbstractItemModel::modelReset, this, [this] {
        for (std::size_t c = 0; c < Model->Columns().size(); ++c) {
            if (Model->Columns()[c].width > 0)
                Grid->setColumnWidth(static_cast<int>(c), Model->Columns()[c].width);
        }
    });
    QObject::connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this](const QModelIndex& current) {
                         // Ignored are echoes of the handler above, current-row changes that the
                         // view makes while the model adds or removes rows, and moments without a
                         // valid row or an open data set.
                         TDataSet* ds = DataSource.DataSet();
                         if (following_ || Model->ChangingRows() || !current.isValid() ||
                             ds == nullptr || !ds->Active())
                             return;
                         following_ = true;
                         // Grid rows count from 0 and records from 1: row 0 selects record 1.
                         ds->SetRecNo(current.row() + 1);
                         following_ = false;
                     });
}

TFormVisualizzaTabella::~TFormVisualizzaTabella() {
    // The DataSource member is destroyed before QObject deletes its children, and Model is one of
    // them. Detaching here keeps the model from holding a source that is already gone.
    Model->SetDataSource(nullptr);
}

// The lists may be shorter than count: with count 3 and widths {80} the columns get widths 80, 0
// and 0, and missing names or titles become empty strings.
int TFormVisualizzaTabella::MostraTabella(std::string_view hint, TDataSet& dataSet,
                                          const std::vector<std::string>& fieldNames,
                                          const std::vector<std::string>& titles,
                                          const std::vector<int>& widths, int count) {
    HintBox->Lines().Add(std::string(hint));
    HintBox->Update();
    // The panel shows only with a text to show.
    if (!hint.empty()) PnlHint->show();
    std::vector<TDataSetModel::Column> columns;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        columns.push_back({at < fieldNames.size() ? fieldNames[at] : std::string(),
                           at < titles.size() ? titles[at] : std::string(),
                           at < widths.size() ? widths[at] : 0});
    }
    // The source gets its data set and the model its columns before the two are joined, so the
    // model is complete when it starts to read.
    DataSource.SetDataSet(&dataSet);
    Model->SetColumns(std::move(columns));
    Model->SetDataSource(&DataSource);
    const int result = ShowModal(*this);
    // The deletion waits for the event loop, so result can still be returned, but the caller must
    // not use the window again.
    deleteLater();
    return result;
}

void TFormVisualizzaTabella::BtnEsportaXlsClick() {
    try {
        if (TDataSet* ds = DataSource.DataSet()) EsportaXLS(*ds);
    } catch (const Exception& e) {
        // A failed export is reported here and the window stays open.
        ReportCaught(e, e.Message(), "BtnEsportaXlsClick", 1);
    }
}

void TFormVisualizzaTabella::BtnEsportaHtmlClick() {
    try {
        if (TDataSet* ds = DataSource.DataSet()) EsportaHTML(*ds);
    } catch (const Exception& e) {
        ReportCaught(e, e.Message(), "BtnEsportaHtmlClick", 1);
    }
}

void TFormVisualizzaTabella::BtnConfermaClick() {
    // Ends the modal run, and mrOk becomes the result that MostraTabella returns.
    done(mrOk);
}

TFormVisualizzaTabella* VisualizzaTabella::Create() {
    return SafeCreateForm<TFormVisualizzaTabella>();
}
