/*
 * Answers the variables a report template asks for and sets the number formats of its tagged
 * fields. The two entry points share no state: ReportGetValue reads only the rows and texts passed
 * in, while ImpostaDecimaliReport changes the template held by the report, so it has to run before
 * those fields are formatted.
 */
#include "mainwindow/stampa/VariabiliReport.h"

#include "documents/Arrotonda.h"
#include "platform/db/DataSet.h"
#include "platform/report/Report.h"

namespace {

// Tests the raw text without trimming it here, and hands the template a 1 or 0 instead of the code
// itself.
TfrValue Presente(TDataSet& tabella, const char* campo) {
    return TfrValue::Integer(tabella.FieldByName(campo)->AsString().empty() ? 0 : 1);
}

}  // namespace

void ReportGetValue(const std::string& nome, TfrValue& valore, TDataSet& ditta, TDataSet& testata,
                    const TStringList& valori) {
    if (nome == "CFDitta") {
        valore = Presente(ditta, "CodiceFiscale");
    } else if (nome == "PIVADitta") {
        valore = Presente(ditta, "PartitaIVA");
    } else if (nome == "PIVACliente") {
        valore = Presente(testata, "PartitaIVA");
    } else if (nome == "CFCliente") {
        valore = Presente(testata, "CodiceFiscale");
    } else {
        // An empty text counts as no value, so `valore` then keeps what the caller put in it.
        const std::string testo = valori.Values(nome);
        if (!testo.empty()) valore = TfrValue::Text(testo);
    }
}

void ImpostaDecimaliReport(TfrReport& report) {
    if (report.Template().pages.empty()) return;
    const TDecimali& d = Decimali();
    for (const auto& band : report.Template().pages.front()->Bands()) {
        for (const auto& oggetto : band->Objects()) {
            auto* memo = dynamic_cast<TfrMemoView*>(oggetto.get());
            if (memo == nullptr || memo->format.code != frFormatNumberUser) continue;
            // A name shorter than three letters is compared whole, matches no tag and gets the
            // totals' decimals.
            const std::string inizio = memo->name.substr(0, 3);
            int decimali = d.Totali;
            char cifra = '0';
            if (inizio == "Prz") {
                decimali = d.Prezzi;
            } else if (inizio == "Sco") {
                decimali = d.Sconti;
            } else if (inizio == "Qta") {
                decimali = d.Articoli;
                cifra = '#';
            } else if (inizio == "Tot") {
                decimali = d.TotaliRiga;
            }
            memo->format.userFormat = ComponiFormatoNumero(decimali, cifra);
        }
    }
}
