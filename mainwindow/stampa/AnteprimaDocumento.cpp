/*
 * Works out what the preview needs from the current header (type and rounding alert) and prepares
 * a report the caller owns, for a document or for the blank page. PreparaAnteprima changes the
 * caller's style string when it falls back, so afterwards that string names the style last tried.
 */
#include "mainwindow/stampa/AnteprimaDocumento.h"

#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "mainwindow/stampa/VariabiliReport.h"
#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/report/Report.h"

std::string TipologiaCorrente(TDataSet& testata) {
    // A closed or empty table counts as an empty type, so the caller gets a usable code even with
    // no document.
    const std::string tipo =
        testata.Active() && !testata.IsEmpty() ? testata.FieldByName("Tipologia")->AsString() : "";
    return tipo.empty() ? std::string("FT") : tipo;
}

std::string AvvisoScorporo(TDataSet& testata) {
    if (!testata.Active() || testata.IsEmpty()) return {};
    // The two deviations are tested apart, not summed, so -0.01 and 0.01 still raise the alert.
    if (testata.FieldByName("ScostamentoScorporoNegativo")->AsFloat() != 0 ||
        testata.FieldByName("ScostamentoScorporoPositivo")->AsFloat() != 0)
        return "ATTENZIONE: Importi fattura rettificati per scorporo e arrotondamenti!";
    return {};
}

bool PreparaAnteprima(TfrReport& report, const TFormatiStampa& formati, std::string& stile,
                      const std::string& tipo) {
    // Runs at most twice: a failing style "Blu" becomes the default on Yes, and a failing default
    // returns false without asking.
    while (true) {
        try {
            report.LoadFromFile(formati.FileFormatoStampa(stile, tipo));
            // Has to come between the two calls: loading brings in the fields to adjust, and
            // preparing makes the pages from them.
            ImpostaDecimaliReport(report);
            report.PrepareReport();
            return true;
        } catch (const EFOpenError& e) {
            ReportCaught(e, "Errore nella generazione dell'anteprima.\n" + e.Message(),
                         "AggiornaAnteprima", 1);
            if (stile == StilePredefinito) return false;
            if (MsgQuestionTitled("MsgQst.TryDefaultReport",
                                  "Si desidera provare a generare l'anteprima con il modulo "
                                  "predefinito?",
                                  "Errore in generazione anteprima") != 6)
                return false;
            stile = StilePredefinito;
        }
    }
}

void PreparaModelloVuoto(TfrReport& report, const std::string& cartellaCondivisa) {
    std::string cartella = cartellaCondivisa;
    // "/dati" and "/dati/" both give "/dati/Default/".
    if (!cartella.empty() && cartella.back() != '/') cartella += '/';
    cartella += "Default/";
    ForceDirectories(cartella);
    report.LoadFromFile(cartella + "Empty.frf");
    report.PrepareReport();
}
