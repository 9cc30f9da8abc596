// The line chart component: numbered series of (x, y) points, a title, a caption under the
// horizontal axis, an optional legend and a fixed scale (horizontal extent from 0, vertical
// minimum, maximum and step between grid lines). The points and settings are kept here and
// handed to the drawing (Qt Charts) only by Redraw, so adding hundreds of points costs nothing
// until the chart is drawn once.
//
// Texts are the program's CP1252 text. A vertical range with no height (minimum equal to the
// maximum, as an empty period gives) is drawn from the minimum to the minimum plus one, since
// an axis needs a range.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <QPointF>
#include <QWidget>

class QChart;
class QChartView;

class TGrafico : public QWidget {
    Q_OBJECT
public:
    explicit TGrafico(QWidget* parent = nullptr);
    ~TGrafico() override;

    // The settings, as the chart component has them.
    struct Scala {
        double EstensioneX = 0;
        double PassoY = 1;
        double MassimoY = 0;
        double MinimoY = 0;
    };

    void ClearSeries();
    void SetTitle(const std::string& titolo);
    void SetXAxisCaption(const std::string& didascalia);
    void SetShowLegend(bool mostra);
    void SetLegendWidth(int larghezza);
    // Series are numbered from 1; a series exists from its first point or name.
    void AddPoint(int serie, double x, double y);
    void SetSeriesName(int serie, const std::string& nome);
    void SetScale(double estensioneX, double passoY, double massimoY, double minimoY);
    // Makes the drawing fill the component's window.
    void FitToWindow();
    // Draws the series and settings given since the last ClearSeries.
    void Redraw();

    // What was given, for callers that check the drawing.
    const std::string& Title() const { return titolo_; }
    const std::string& XAxisCaption() const { return didascaliaX_; }
    bool ShowLegend() const { return legenda_; }
    int LegendWidth() const { return larghezzaLegenda_; }
    std::vector<int> SeriesNumbers() const;
    const std::vector<QPointF>& Points(int serie) const;
    std::string SeriesName(int serie) const;
    const Scala& Scale() const { return scala_; }
    // The drawing (the chart of Qt Charts) as last redrawn.
    QChart* Chart() const;

private:
    struct Serie {
        std::string nome;
        std::vector<QPointF> punti;
    };
    QChartView* vista_ = nullptr;
    std::map<int, Serie> serie_;
    std::string titolo_;
    std::string didascaliaX_;
    bool legenda_ = true;
    int larghezzaLegenda_ = -1;
    Scala scala_;
};
