/*
 * Turns the rows of a document index into one amount per day and derives the chart's scale from
 * them. RiempiSecchi clears the buckets, walks the index, drops the rows CondizioniFiltraggio
 * refuses and adds the others by their distance from PrimoGiornoStatistiche. ScalaStatistiche then
 * reads the filled buckets, so it must run after that walk, with the day count of the same period.
 */
#include "reports/DatiStatistiche.h"

#include <algorithm>
#include <cmath>

#include "platform/db/DataSet.h"

namespace {

// Re-enables the index's controls however the walk ends.
struct ControlliSospesi {
    TDataSet& ds;
    explicit ControlliSospesi(TDataSet& d) : ds(d) { ds.DisableControls(); }
    ~ControlliSospesi() { ds.EnableControls(); }
};

// A whole number of the amount, kept inside the range of the chart's integers.
int Intero(double valore) {
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined.
    return static_cast<int>(std::clamp(std::trunc(valore), -2147483647.0, 2147483647.0));
}

}  // namespace

bool CondizioniFiltraggio(const TFiltroStatistiche& filtro, const std::string& denominazione,
                          TDateTime data) {
    if (!filtro.Cliente.empty() && denominazione != filtro.Cliente) return false;
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(data, anno, mese, giorno);
    if (filtro.Mese != 0 && mese != filtro.Mese) return false;
    return anno == filtro.Anno;
}

int CalculateDays(const TFiltroStatistiche& filtro) {
    if (filtro.Mese == 0) return IsLeapYear(filtro.Anno) ? 366 : 365;
    return DaysInAMonth(filtro.Anno, filtro.Mese);
}

TDateTime PrimoGiornoStatistiche(const TFiltroStatistiche& filtro) {
    return EncodeDate(filtro.Anno, filtro.Mese == 0 ? 1 : filtro.Mese, 1);
}

void SettaArray(TSecchiStatistiche& secchi, int ultimo, double valore) {
    const int fine = std::min(ultimo, kSecchiStatistiche - 1);
    // `ultimo` is included and capped at 366, the last bucket; a negative one writes nothing.
    for (int i = 0; i <= fine; ++i) secchi[static_cast<std::size_t>(i)] = valore;
}

void RiempiSecchi(TDataSet& elenco, const std::string& campo, const TFiltroStatistiche& filtro,
                  TSecchiStatistiche& secchi) {
    SettaArray(secchi, kSecchiStatistiche - 1, 0);
    if (!elenco.Active()) return;
    const TDateTime primo = PrimoGiornoStatistiche(filtro);
    TField* importo = elenco.FieldByName(campo);
    TField* denominazione = elenco.FieldByName("Denominazione");
    TField* data = elenco.FieldByName("Data");
    const ControlliSospesi sospesi(elenco);
    for (elenco.First(); !elenco.Eof(); elenco.Next()) {
        const TDateTime giorno = data->AsDateTime();
        if (!CondizioniFiltraggio(filtro, denominazione->AsString(), giorno)) continue;
        // Dates differ in days and the time of day is the fraction that trunc drops: with a
        // whole-year filter 3 February at noon is 33.5 + 1, so bucket 34.
        const double indice = std::trunc(giorno - primo + 1);
        // A row the filter takes lies in the period; the bounds only guard the array.
        if (indice < 1 || indice >= kSecchiStatistiche) continue;
        secchi[static_cast<std::size_t>(indice)] += importo->AsFloat();
    }
}

TScalaStatistiche ScalaStatistiche(const TSecchiStatistiche& secchi, int giorni) {
    TScalaStatistiche s;
    s.Giorni = giorni;
    double minimo = 0, massimo = 0;
    const int fine = std::min(giorni, kSecchiStatistiche - 1);
    for (int x = 0; x <= fine; ++x) {
        minimo = std::min(minimo, secchi[static_cast<std::size_t>(x)]);
        massimo = std::max(massimo, secchi[static_cast<std::size_t>(x)]);
    }
    s.Minimo = Intero(minimo);
    s.Massimo = Intero(massimo);
    // Widened because the difference of two ints can reach 4294967294; a tenth of that fits an int
    // again.
    const long long ampiezza = static_cast<long long>(s.Massimo) - s.Minimo;
    s.Passo = ampiezza >= 10 ? static_cast<int>(ampiezza / 10) : 1;
    // From -200 to 1000 the range is 1200, the step 120 and the axis step 180; with a step of 1
    // the axis step is 1 as well.
    s.PassoAsse = static_cast<int>(std::trunc(s.Passo * 1.5));
    return s;
}
