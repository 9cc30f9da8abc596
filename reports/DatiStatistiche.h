// The day-by-day amounts of the statistics chart and its scale, apart from the window: which
// index rows count (customer, month, year), the 367 day buckets of the period and the vertical
// range and steps the chart is drawn with.
//
// Rules: bucket 0 stays 0; a document dated d falls into bucket (d - first day + 1) truncated,
// so 1 January (or the 1st of the chosen month) is bucket 1. The points drawn are 0 to the
// period's days (365 or 366 for a year, the month's days for a month). Minimum and maximum start
// at 0 and are truncated to whole numbers; the step is (maximum - minimum) / 10 in whole
// numbers when the range is 10 or more, else 1, and the axis step is the step times 1.5
// truncated.
#pragma once

#include <array>
#include <string>

#include "platform/base/DateTime.h"

class TDataSet;

inline constexpr int kSecchiStatistiche = 367;
using TSecchiStatistiche = std::array<double, kSecchiStatistiche>;

// What the window's lists choose: the year, the month (0 = the whole year), the customer
// ("" = every customer).
struct TFiltroStatistiche {
    int Anno = 1900;
    int Mese = 0;
    std::string Cliente;
};

// The range and steps of one drawing.
struct TScalaStatistiche {
    int Giorni = 0;
    int Minimo = 0;
    int Massimo = 0;
    int Passo = 1;
    int PassoAsse = 1;
};

bool CondizioniFiltraggio(const TFiltroStatistiche& filtro, const std::string& denominazione,
                          TDateTime data);
int CalculateDays(const TFiltroStatistiche& filtro);
TDateTime PrimoGiornoStatistiche(const TFiltroStatistiche& filtro);
void SettaArray(TSecchiStatistiche& secchi, int ultimo, double valore);
// Adds the `campo` amount of every row of the index that the filter takes to its day bucket
// (the buckets are cleared first). The index is left after its last row.
void RiempiSecchi(TDataSet& elenco, const std::string& campo, const TFiltroStatistiche& filtro,
                  TSecchiStatistiche& secchi);
// Minimum, maximum and steps over the points 0 to `giorni`.
TScalaStatistiche ScalaStatistiche(const TSecchiStatistiche& secchi, int giorni);
