/*
 * Holds the series and settings as plain values and turns them into a Qt chart in one step,
 * Redraw. ClearSeries drops points and names but keeps the title, caption, legend settings and
 * scale, and the old drawing stays visible until the next Redraw. The view exists from the
 * constructor on, with an empty chart in it.
 */
#include "platform/chart/Grafico.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include "platform/base/Codec.h"

TGrafico::TGrafico(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    vista_ = new QChartView(new QChart(), this);
    vista_->setObjectName("VistaGrafico");
    vista_->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(vista_);
}

TGrafico::~TGrafico() = default;

void TGrafico::ClearSeries() {
    serie_.clear();
}

void TGrafico::SetTitle(const std::string& titolo) {
    titolo_ = titolo;
}

void TGrafico::SetXAxisCaption(const std::string& didascalia) {
    didascaliaX_ = didascalia;
}

void TGrafico::SetShowLegend(bool mostra) {
    legenda_ = mostra;
}

void TGrafico::SetLegendWidth(int larghezza) {
    larghezzaLegenda_ = larghezza;
}

void TGrafico::AddPoint(int serie, double x, double y) {
    // The map creates the series on first use and keeps them sorted by number, which is the order
    // of drawing and of SeriesNumbers.
    serie_[serie].punti.emplace_back(x, y);
}

void TGrafico::SetSeriesName(int serie, const std::string& nome) {
    serie_[serie].nome = nome;
}

void TGrafico::SetScale(double estensioneX, double passoY, double massimoY, double minimoY) {
    scala_ = {estensioneX, passoY, massimoY, minimoY};
}

void TGrafico::FitToWindow() {
    vista_->setGeometry(rect());
}

std::vector<int> TGrafico::SeriesNumbers() const {
    std::vector<int> numeri;
    for (const auto& [numero, serie] : serie_) numeri.push_back(numero);
    return numeri;
}

// Returns a reference, so an unknown series needs an empty list that outlives the call. The
// reference to a known series ends with ClearSeries.
const std::vector<QPointF>& TGrafico::Points(int serie) const {
    static const std::vector<QPointF> nessuno;
    const auto it = serie_.find(serie);
    return it == serie_.end() ? nessuno : it->second.punti;
}

std::string TGrafico::SeriesName(int serie) const {
    const auto it = serie_.find(serie);
    return it == serie_.end() ? std::string() : it->second.nome;
}

// The pointer holds until the next Redraw, which deletes this chart.
QChart* TGrafico::Chart() const {
    return vista_->chart();
}

void TGrafico::Redraw() {
    // A new chart each time: removing series and axes one by one costs more than this.
    auto* chart = new QChart();
    chart->setTitle(Q(titolo_));
    // A width of 0 hides the legend; the initial -1 leaves it to SetShowLegend.
    chart->legend()->setVisible(legenda_ && larghezzaLegenda_ != 0);
    auto* asseX = new QValueAxis(chart);
    asseX->setTitleText(Q(didascaliaX_));
    asseX->setLabelFormat("%d");
    asseX->setRange(0, scala_.EstensioneX > 0 ? scala_.EstensioneX : 1);
    asseX->setTickType(QValueAxis::TicksDynamic);
    asseX->setTickAnchor(0);
    // Up to an extent of 62 there is a mark every 5, beyond it every 30: an extent of 90 is marked
    // at 0, 30, 60 and 90.
    asseX->setTickInterval(scala_.EstensioneX > 62 ? 30 : 5);
    auto* asseY = new QValueAxis(chart);
    asseY->setLabelFormat("%d");
    const double massimo = scala_.MassimoY > scala_.MinimoY ? scala_.MassimoY : scala_.MinimoY + 1;
    asseY->setRange(scala_.MinimoY, massimo);
    asseY->setTickType(QValueAxis::TicksDynamic);
    // Grid lines count from the minimum: with minimum 3 and step 5 they lie at 3, 8, 13.
    asseY->setTickAnchor(scala_.MinimoY);
    asseY->setTickInterval(scala_.PassoY > 0 ? scala_.PassoY : 1);
    chart->addAxis(asseX, Qt::AlignBottom);
    chart->addAxis(asseY, Qt::AlignLeft);
    for (const auto& [numero, serie] : serie_) {
        auto* linea = new QLineSeries(chart);
        linea->setName(Q(serie.nome));
        linea->replace(QList<QPointF>(serie.punti.begin(), serie.punti.end()));
        // Series and axes must both belong to the chart before attachAxis can join them.
        chart->addSeries(linea);
        linea->attachAxis(asseX);
        linea->attachAxis(asseY);
    }
    QChart* vecchio = vista_->chart();
    vista_->setChart(chart);
    // setChart takes over the new chart but hands the old one back to the caller. It is deleted
    // after the exchange, since until then the view still shows it.
    delete vecchio;
}
