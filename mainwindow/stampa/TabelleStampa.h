// The print tables of the current document: before a template is prepared, the main window
// fills them from the document's header row and item rows, and the templates read nothing
// else (besides the company row and the named values below).
//
//   StampaArticoli    one row per item row with its computed amounts, then one "CT" row per
//                     contribution summary when the contributions go in the body;
//   StampaContributi  one row per contribution summary, in that case only;
//   RiepilogoIva      the VAT summary, highest rate first;
//   DettaglioCalcolo  one row, one float field per computed detail;
//   Riepilogo         the summary lines under the body (Descrizione, Importo).
//
// ValoriReport holds the name=value texts that the report variables answer: the VAT rows
// ("CodiceIva1", "AliquotaIva1", "ImponibileIva1", "ImpostaIva1", ...), the zero texts, the
// summary lines ("Dicitura1"/"Importo1", ... and "DicituraRiepilogo1"/"ImportoRiepilogo1", ...),
// "DicituraExtra", and the total to pay as "Dicitura8"/"Importo8", which templates rely on;
// summary line 8 is therefore published only as "DicituraRiepilogo8"/"ImportoRiepilogo8".
//
// No widget: the main window owns one TTabelleStampa over its data module's tables (tests over
// their own tables with the same fields). Main thread only; nothing is caught here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "documents/Importi.h"
#include "platform/base/StringList.h"

class TDataSet;
class TvekMemTable;

struct TTabelleStampa {
    TDataSet* ClienteInFattura = nullptr;   // the header, one row
    TDataSet* ArticoliInFattura = nullptr;  // the item rows
    TDataSet* StampaArticoli = nullptr;
    TDataSet* StampaContributi = nullptr;
    TDataSet* RiepilogoIva = nullptr;
    TvekMemTable* DettaglioCalcolo = nullptr;  // remade with the details' fields
    TDataSet* Riepilogo = nullptr;
    TDataSet* Diciture = nullptr;  // the print wordings table
};

class TStampaDocumento {
public:
    explicit TStampaDocumento(const TTabelleStampa& tabelle) : t_(tabelle) {}

    // Copies the custom fields of an item row into its print row (the data module's copy);
    // nothing is copied when unset.
    std::function<void(TDataSet& riga, TDataSet& stampa)> CopiaCampiAggiuntivi;
    // Fills the electronic-invoice header table of the document; not called when unset.
    std::function<void()> CompilaTabellaFe;

    // The item side: StampaArticoli and StampaContributi. Leaves the item rows at their end.
    void PreparaRigheStampa();
    // The totals side from the header row: computation details, VAT summary, summary lines
    // and ValoriReport. Runs after PreparaRigheStampa for the same document.
    void PreparaTotaliStampa(TDataSet& testata);

    // Merges one row's contribution: a zero amount adds nothing; the entries with the same
    // VAT code, rate and Natura take the amount and base, else a new entry is appended.
    static void AggiungiRiepilogoContributo(std::vector<TRiepilogoContributo>& elenco,
                                            const TRiepilogoContributo& contributo);
    void AggiungiRigheContributi(const std::vector<TRiepilogoContributo>& elenco);
    // Sorts by rate, highest first, by the exact difference (ties by code). The rows' VAT is
    // printed as ImposteStampate gives it, adding up to `ivaTotale`, the printed "Iva Totale".
    void RiempiRiepilogoIva(std::vector<const TRiepilogoIva*> elenco, double ivaTotale);
    // `dettaglio`: names with TOggettoFloat objects, as the totals computation reports them.
    void CompilaDettaglioCalcolo(const TStringList& dettaglio);
    void AggiungiRigaRiepilogo(const std::string& testo, double importo, bool forza);

    TStringList ValoriReport;
    int ContatoreRiepilogo = 1;

private:
    TTabelleStampa t_;
};

// A wording with its "%s" replaced by `valori` in order and "%%" by "%"; every other character,
// "%" included, stands as written, since wordings are the user's text. A "%s" past the values
// becomes empty.
std::string FormattaDicitura(const std::string& dicitura, const std::vector<std::string>& valori);
