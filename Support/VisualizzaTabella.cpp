#include "Support/VisualizzaTabella.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "Support/Controlli.h"
#include "Support/DataSetExport.h"
#include "Support/DataSetModel.h"
#include "Support/ErrorReport.h"
#include "Support/HintBox.h"
#include "Support/UserPlacement.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"

QPointer<TFormVisualizzaTabella> FormVisualizzaTabella;

TFormVisualizzaTabella::TFormVisualizzaTabella(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormVisualizzaTabella");
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName("Toolbar");
    BtnEsportaXls = new TSpeedButton(Toolbar);
    BtnEsportaXls->setObjectName("BtnEsportaXls");
    BtnEsportaXls->setText(Q("Esporta XLS"));
    BtnEsportaHtml = new TSpeedButton(Toolbar);
    BtnEsportaHtml->setObjectName("BtnEsportaHtml");
    BtnEsportaHtml->setText(Q("Esporta HTML"));
    Toolbar->addWidget(BtnEsportaXls);
    Toolbar->addWidget(BtnEsportaHtml);
    PnlHint = new TPanel(this);
    PnlHint->setObjectName("PnlHint");
    auto* hintLayout = new QVBoxLayout(PnlHint);
    HintBox = new THintBox(PnlHint);
    HintBox->setObjectName("HintBox");
    hintLayout->addWidget(HintBox);
    Grid = new QTableView(this);
    Grid->setObjectName("Grid");
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Model = new TDataSetModel(this);
    Model->setObjectName("Model");
    Grid->setModel(Model);
    BtnConferma = new TBitBtn(Q("Chiudi"), this);
    BtnConferma->setObjectName("BtnConferma");
    BtnConferma->setDefault(true);
    layout->addWidget(Toolbar);
    layout->addWidget(PnlHint);
    layout->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnConferma);
    layout->addLayout(buttons);
    resize(640, 480);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*FormPlacement, *this);

    QObject::connect(BtnEsportaXls, &QToolButton::clicked, this, [this] { BtnEsportaXlsClick(); });
    QObject::connect(BtnEsportaHtml, &QToolButton::clicked, this,
                     [this] { BtnEsportaHtmlClick(); });
    QObject::connect(BtnConferma, &QPushButton::clicked, this, [this] { BtnConfermaClick(); });
    // The grid shows the data set's current record, and choosing a row moves the data set.
    QObject::connect(Model, &TDataSetModel::currentRowChanged, this, [this](int row) {
        if (following_) return;
        following_ = true;
        if (row >= 0) {
            Grid->selectionModel()->setCurrentIndex(
                Model->index(row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            Grid->selectionModel()->clearCurrentIndex();
            Grid->clearSelection();
        }
        following_ = false;
    });
    QObject::connect(Model, &QAbstractItemModel::modelReset, this, [this] {
        for (std::size_t c = 0; c < Model->Columns().size(); ++c) {
            if (Model->Columns()[c].width > 0)
                Grid->setColumnWidth(static_cast<int>(c), Model->Columns()[c].width);
        }
    });
    QObject::connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this](const QModelIndex& current) {
                         TDataSet* ds = DataSource.DataSet();
                         if (following_ || !current.isValid() || ds == nullptr || !ds->Active())
                             return;
                         following_ = true;
                         ds->SetRecNo(current.row() + 1);
                         following_ = false;
                     });
}

TFormVisualizzaTabella::~TFormVisualizzaTabella() {
    Model->SetDataSource(nullptr);
}

int TFormVisualizzaTabella::MostraTabella(std::string_view hint, TDataSet& dataSet,
                                          const std::vector<std::string>& fieldNames,
                                          const std::vector<std::string>& titles,
                                          const std::vector<int>& widths, int count) {
    HintBox->Lines().Add(std::string(hint));
    HintBox->Update();
    std::vector<TDataSetModel::Column> columns;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        columns.push_back({at < fieldNames.size() ? fieldNames[at] : std::string(),
                           at < titles.size() ? titles[at] : std::string(),
                           at < widths.size() ? widths[at] : 0});
    }
    DataSource.SetDataSet(&dataSet);
    Model->SetColumns(std::move(columns));
    Model->SetDataSource(&DataSource);
    const int result = ShowModal(*this);
    deleteLater();
    return result;
}

void TFormVisualizzaTabella::BtnEsportaXlsClick() {
    try {
        if (TDataSet* ds = DataSource.DataSet()) EsportaXLS(*ds);
    } catch (const Exception& e) {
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
    done(mrOk);
}

TFormVisualizzaTabella* VisualizzaTabella::Create() {
    try {
        FormVisualizzaTabella = new TFormVisualizzaTabella();
        return FormVisualizzaTabella;
    } catch (const Exception& e) {
        ReportCaught(e, "Errore nella creazione della finestra.", "Create", 1);
        return nullptr;
    }
}
