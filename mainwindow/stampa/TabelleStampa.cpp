/*
 * Fills the tables and named values a printed document is built from. PreparaRigheStampa copies
 * the item rows with their computed amounts, groups the contributions they give rise to and, when
 * the header asks for it, appends these as extra rows. PreparaTotaliStampa computes the totals and
 * from them fills the calculation detail, the VAT summary and the summary lines. The methods share
 * the tables in t_, the values in ValoriReport and the line counter ContatoreRiepilogo;
 * PreparaTotaliStampa clears the last two, so values set before it runs are lost.
 */
#include "mainwindow/stampa/TabelleStampa.h"

#include <algorithm>
#include <cmath>

#include "Support/ListHelpers.h"
#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "documents/CalcolaImporti.h"
#include "documents/ChiaveDocumento.h"
#include "platform/base/Numbers.h"
#include "platform/db/DataSet.h"
#include "registries/DicitureStampa.h"

namespace {

// Turns a table missing from t_ into an exception that names it, instead of a null dereference
// further on.
TDataSet& Richiesta(TDataSet* tabella, const char* nome) {
    if (tabella == nullptr) throw EDatabaseError(std::string("Missing data set ") + nome);
    return *tabella;
}

// Empties any data set: an in-memory table in one call, another kind row by row.
void Svuota(TDataSet& tabella) {
    if (auto* memoria = dynamic_cast<TvekMemTable*>(&tabella)) {
        memoria->EmptyTable();
        return;
    }
    // Delete moves to the following row by itself, so a Next in the loop would skip every second
    // row.
    tabella.First();
    while (!tabella.Eof()) tabella.Delete();
}

std::string Testo(TDataSet& t, const char* campo) {
    return t.FieldByName(campo)->AsString();
}

void Scrivi(TDataSet& t, const char* campo, const std::string& valore) {
    t.FieldByName(campo)->SetAsString(valore);
}
// Needed for string literals: without it a literal would pick the bool overload, since pointer to
// bool is a built-in conversion and ranks before building a std::string.
void Scrivi(TDataSet& t, const char* campo, const char* valore) {
    t.FieldByName(campo)->SetAsString(valore);
}
void Scrivi(TDataSet& t, const char* campo, double valore) {
    t.FieldByName(campo)->SetAsFloat(valore);
}
void Scrivi(TDataSet& t, const char* campo, bool valore) {
    t.FieldByName(campo)->SetAsBoolean(valore);
}
void Scrivi(TDataSet& t, const char* campo, int valore) {
    t.FieldByName(campo)->SetAsInteger(valore);
}

// A percentage field as the wording shows it: its text, "0" when empty.
std::string Percentuale(TDataSet& testata, const char* campo) {
    TField* f = testata.FieldByName(campo);
    return f->IsNull() ? std::string("0") : f->AsString();
}

}  // namespace

// Replaces each %s with the next value and %% with a percent sign. "Ritenuta %s%% su %s" with "20"
// and "EUR 100,00" gives "Ritenuta 20% su EUR 100,00". Inserted values are not scanned again, so a
// percent sign inside one stays as it is.
std::string FormattaDicitura(const std::string& dicitura, const std::vector<std::string>& valori) {
    std::string out;
    std::size_t prossimo = 0;
    for (std::size_t i = 0; i < dicitura.size(); ++i) {
        if (dicitura[i] == '%' && i + 1 < dicitura.size()) {
            if (dicitura[i + 1] == 's') {
                // A %s beyond the last value is dropped from the text, and surplus values are
                // ignored.
                if (prossimo < valori.size()) out += valori[prossimo];
                ++prossimo;
                ++i;
                continue;
            }
            if (dicitura[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // Ordinary characters end up here, and so does a % at the end of the text or before any
        // other letter.
        out += dicitura[i];
    }
    return out;
}

// Rebuilds the print rows from scratch, one for each item row in the same order, and collects the
// contributions on the way. It moves the item table's cursor and leaves it at the end, which
// AggiungiRigheContributi relies on for the currency.
void TStampaDocumento::PreparaRigheStampa() {
    TDataSet& testata = Richiesta(t_.ClienteInFattura, "TabellaClienteInFattura");
    TDataSet& righe = Richiesta(t_.ArticoliInFattura, "TabellaArticoliInFattura");
    TDataSet& stampa = Richiesta(t_.StampaArticoli, "TabellaStampaArticoli");
    Svuota(stampa);
    std::vector<TRiepilogoContributo> contributi;
    const double aliquota = testata.FieldByName("Aliquota")->AsFloat();
    const std::string tipoCassa = Testo(testata, "TipoCassa");
    const bool ivaSuContributi = testata.FieldByName("IvaSuContributi")->AsBoolean();
    int numero = 1;
    for (righe.First(); !righe.Eof(); righe.Next(), ++numero) {
        stampa.Append();
        // The fields are grouped by type so that each loop reads with the matching accessor and
        // reaches the right Scrivi overload.
        for (const char* campo : {"Nome", "Descrizione", "Misura", "Valuta", "CodiceIva", "Natura"})
            Scrivi(stampa, campo, Testo(righe, campo));
        for (const char* campo : {"Descrittivo", "ScontoPercentuale", "Ivato"})
            Scrivi(stampa, campo, righe.FieldByName(campo)->AsBoolean());
        for (const char* campo : {"Sconto", "IVA"})
            Scrivi(stampa, campo, righe.FieldByName(campo)->AsFloat());
        Scrivi(stampa, "IdLinea", righe.FieldByName("IdLinea")->AsInteger());
        Scrivi(stampa, "NumeroRiga", numero);
        // Works on the current item row, so the prices written below are computed values and not
        // the raw fields.
        std::unique_ptr<TImportiRiga> importi = CalcolaImportiRiga(righe);
        Scrivi(stampa, "Quantita", importi->Quantita);
        Scrivi(stampa, "Prezzo", importi->Prezzo);
        Scrivi(stampa, "PrezzoScontato", importi->PrezzoScontato);
        Scrivi(stampa, "PrezzoIvato", importi->PrezzoIvato);
        Scrivi(stampa, "ImportoTotale", importi->ImportoTotale);

        // The base is kept unrounded in long double and only the contribution is rounded. A
        // discounted price of 50 with quantity 3 gives a base of 150, and at a rate of 4 a
        // contribution of 150 * 4 * 0.01 = 6.
        const long double base =
            static_cast<long double>(importi->PrezzoScontato) * importi->Quantita;
        const double importo = ArrotondaTotale(base * aliquota * 0.01L);
        // Excluded rows are still printed; they just add nothing to the contributions.
        if (!righe.FieldByName("NoContributi")->AsBoolean()) {
            TRiepilogoContributo c(tipoCassa, aliquota, static_cast<double>(base), importo, "0", 0,
                                   "", Testo(righe, "Natura"));
            // Without VAT on contributions the entry keeps the fixed VAT values given above, so
            // rows with different VAT codes fall into the same group as long as their Natura
            // agrees.
            if (ivaSuContributi) {
                c.CodiceIva = Testo(righe, "CodiceIva");
                c.AliquotaIva = righe.FieldByName("IVA")->AsFloat();
                c.DicituraIva = Testo(righe, "DicituraIva");
            }
            AggiungiRiepilogoContributo(contributi, c);
        }
        // Must run before Post, while the new print row is still being edited.
        if (CopiaCampiAggiuntivi) CopiaCampiAggiuntivi(righe, stampa);
        stampa.Post();
    }
    // Comes after the loop because the groups are complete only then, and so that the contribution
    // rows follow the items.
    AggiungiRigheContributi(contributi);
}

// Merges a contribution into the entry with the same VAT code, rate and Natura, or adds a new one.
// Contributions of 6 on 150 and 4 on 100 with equal keys become one entry of 10 on 250. The
// amounts were rounded row by row before being summed.
void TStampaDocumento::AggiungiRiepilogoContributo(std::vector<TRiepilogoContributo>& elenco,
                                                   const TRiepilogoContributo& contributo) {
    // A zero amount never opens a group, so it cannot produce an empty contribution row.
    if (contributo.Importo == 0) return;
    bool trovato = false;
    for (TRiepilogoContributo& e : elenco) {
        if (e.CodiceIva == contributo.CodiceIva && e.Aliquota == contributo.Aliquota &&
            e.Natura == contributo.Natura) {
            e.Importo += contributo.Importo;
            e.Imponibile += contributo.Imponibile;
            trovato = true;
        }
    }
    if (!trovato) elenco.push_back(contributo);
}

// Writes each group twice: as a row among the printed items and as a record of the contributions
// table.
void TStampaDocumento::AggiungiRigheContributi(const std::vector<TRiepilogoContributo>& elenco) {
    TDataSet& testata = Richiesta(t_.ClienteInFattura, "TabellaClienteInFattura");
    TDataSet& righe = Richiesta(t_.ArticoliInFattura, "TabellaArticoliInFattura");
    TDataSet& stampa = Richiesta(t_.StampaArticoli, "TabellaStampaArticoli");
    TDataSet& contributi = Richiesta(t_.StampaContributi, "TabellaStampaContributi");
    // Emptied before the test below, so a document without contributions in its body does not keep
    // the rows of the previous one.
    Svuota(contributi);
    if (!testata.FieldByName("ContributiCorpoFattura")->AsBoolean()) return;
    // The item rows stand on their last row, whose currency the contribution rows take.
    const std::string valuta = righe.IsEmpty() ? std::string() : Testo(righe, "Valuta");
    const std::string dicitura = Testo(testata, "Dicitura");
    const bool ritenuta = testata.FieldByName("RitenutaSuContributi")->AsBoolean();
    for (const TRiepilogoContributo& e : elenco) {
        stampa.Append();
        Scrivi(stampa, "Nome", "---");
        Scrivi(stampa, "Descrizione", dicitura);
        Scrivi(stampa, "Descrittivo", true);
        Scrivi(stampa, "Quantita", 1.0);
        Scrivi(stampa, "Misura", "");
        Scrivi(stampa, "Prezzo", e.Importo);
        Scrivi(stampa, "PrezzoScontato", e.Importo);
        // The amount plus its VAT rounded to cents: 6 at a rate of 22 gives 1.32 and so 7.32. With
        // a VAT rate of 0 it equals the plain amount.
        Scrivi(stampa, "PrezzoIvato",
               e.Importo +
                   ArrotondaCentesimi(static_cast<long double>(e.Importo) * e.AliquotaIva * 0.01L));
        Scrivi(stampa, "ScontoPercentuale", false);
        Scrivi(stampa, "Sconto", 0.0);
        Scrivi(stampa, "Valuta", valuta);
        Scrivi(stampa, "CodiceIva", e.CodiceIva);
        Scrivi(stampa, "IVA", e.AliquotaIva);
        Scrivi(stampa, "Ivato", false);
        Scrivi(stampa, "ImportoTotale", e.Importo);
        // Marks the row as a contribution; the item loop leaves this field unwritten.
        Scrivi(stampa, "TipoRiga", "CT");
        stampa.Post();

        contributi.Append();
        Scrivi(contributi, "TipoCassa", e.TipoCassa);
        Scrivi(contributi, "Aliquota", e.Aliquota);
        Scrivi(contributi, "Importo", e.Importo);
        Scrivi(contributi, "Imponibile", e.Imponibile);
        Scrivi(contributi, "AliquotaIva", e.AliquotaIva);
        // Left unset when withholding does not apply, not filled with a negative answer.
        if (ritenuta) Scrivi(contributi, "Ritenuta", "SI");
        Scrivi(contributi, "Natura", e.Natura);
        contributi.Post();
    }
}

// Writes one row per VAT entry and repeats it as numbered report values. The list is taken by
// value because it is sorted here; the entries themselves stay with the caller.
void TStampaDocumento::RiempiRiepilogoIva(std::vector<const TRiepilogoIva*> elenco,
                                          double ivaTotale) {
    TDataSet& tabella = Richiesta(t_.RiepilogoIva, "TabellaRiepilogoIva");
    Svuota(tabella);
    // Highest rate first, then by code: rates 10, 22 and 4 print as 22, 10, 4. Entries equal in
    // both keep their order.
    std::stable_sort(elenco.begin(), elenco.end(),
                     [](const TRiepilogoIva* a, const TRiepilogoIva* b) {
                         if (a->GetAliquota() != b->GetAliquota())
                             return a->GetAliquota() > b->GetAliquota();
                         return a->GetCodiceIva() < b->GetCodiceIva();
                     });
    const int totali = Decimali().Totali;
    // Must follow the sort, since the taxes are matched to the entries by position.
    const std::vector<double> imposte = ImposteStampate(elenco, ivaTotale);
    int n = 1;
    for (const TRiepilogoIva* r : elenco) {
        tabella.Append();
        Scrivi(tabella, "CodiceIva", r->GetCodiceIva());
        Scrivi(tabella, "DescrizioneIva", r->GetDescrizioneIva());
        Scrivi(tabella, "Aliquota", r->GetAliquota());
        Scrivi(tabella, "Imponibile", r->GetImponibile());
        Scrivi(tabella, "ImponibileAssoluto", std::fabs(r->GetImponibile()));
        Scrivi(tabella, "Importo", imposte[static_cast<std::size_t>(n - 1)]);
        Scrivi(tabella, "Natura", r->GetNatura());
        Scrivi(tabella, "EsigibilitaIva", r->GetEsigibilitaIva());
        Scrivi(tabella, "RiferimentoNormativo", r->GetRiferimentoNormativo());
        tabella.Post();
        const std::string i = IntToStr(n);
        ValoriReport.SetValue("CodiceIva" + i, r->GetCodiceIva());
        // This value carries the description, while the table's Aliquota field holds the numeric
        // rate.
        ValoriReport.SetValue("AliquotaIva" + i, r->GetDescrizioneIva());
        ValoriReport.SetValue("ImponibileIva" + i,
                              FormattaNumero(tabella.FieldByName("Imponibile")->AsFloat(), totali));
        ValoriReport.SetValue("ImpostaIva" + i,
                              FormattaNumero(tabella.FieldByName("Importo")->AsFloat(), totali));
        ++n;
    }
    // Set outside the loop, so they exist even when there are no VAT entries.
    ValoriReport.SetValue("ZeroStringPrezzi", FormattaNumero(0, Decimali().Prezzi));
    ValoriReport.SetValue("ZeroStringTotali", FormattaNumero(0, totali));
    ValoriReport.SetValue("ZeroStringQuantita", FormattaNumero(0, Decimali().Articoli));
}

// Rebuilds the table's structure for each document: every entry of the list becomes a float column
// and all the values go into a single row. The table is closed before its definitions change, then
// created and opened again with the new ones.
void TStampaDocumento::CompilaDettaglioCalcolo(const TStringList& dettaglio) {
    if (t_.DettaglioCalcolo == nullptr)
        throw EDatabaseError("Missing data set TabellaDettaglioCalcolo");
    TvekMemTable& tabella = *t_.DettaglioCalcolo;
    tabella.Close();
    tabella.Fields().Clear();
    tabella.FieldDefs().Clear();
    for (int i = 0; i < dettaglio.Count(); ++i) tabella.FieldDefs().Add(dettaglio[i], ftFloat);
    tabella.CreateTable();
    tabella.Open();
    tabella.EmptyTable();
    tabella.Append();
    for (int i = 0; i < dettaglio.Count(); ++i) {
        // An entry without a TOggettoFloat attached counts as 0.
        const auto* valore = dynamic_cast<const TOggettoFloat*>(dettaglio.Objects(i));
        tabella.FieldByName(dettaglio[i])->SetAsFloat(valore ? valore->Valore : 0);
    }
    tabella.Post();
}

// Adds a summary line to the table and to the numbered values. A zero amount is skipped unless
// `forza` is set, and a skipped line does not use up a number, so the numbering has no gaps: with
// no discount, the line after the first is number 2.
void TStampaDocumento::AggiungiRigaRiepilogo(const std::string& testo, double importo, bool forza) {
    if (importo == 0 && !forza) return;
    TDataSet& tabella = Richiesta(t_.Riepilogo, "TabellaRiepilogo");
    tabella.Append();
    Scrivi(tabella, "Descrizione", testo);
    Scrivi(tabella, "Importo", importo);
    tabella.Post();
    const std::string n = IntToStr(ContatoreRiepilogo);
    ValoriReport.SetValue("DicituraRiepilogo" + n, testo);
    ValoriReport.SetValue("ImportoRiepilogo" + n, FormattaTotale(importo));
    // "Dicitura8"/"Importo8" stay the total to pay.
    if (ContatoreRiepilogo != 8) {
        ValoriReport.SetValue("Dicitura" + n, testo);
        ValoriReport.SetValue("Importo" + n, FormattaTotale(importo));
    }
    // Advances past 8 too, so a ninth line is numbered 9 and gets both sets of names again.
    ++ContatoreRiepilogo;
}

// Computes the totals once and feeds every summary from them, in an order that matters: the values
// are cleared first, then the VAT summary, then the lines, and the total to pay last.
void TStampaDocumento::PreparaTotaliStampa(TDataSet& testata) {
    TDataSet& righe = Richiesta(t_.ArticoliInFattura, "TabellaArticoliInFattura");
    TDataSet& diciture = Richiesta(t_.Diciture, "TabellaDiciture");
    std::unique_ptr<TChiaveDocumento> chiave = CreaChiaveDocumento(testata);
    TStringList dettaglio(true);
    TAggregazioneImporti totali;
    // Fills both the totals and the detail list, so the table for the latter can only be built
    // afterwards.
    TCalcolaImporti::Istanza().CalcolaTotali(&totali, &dettaglio, false);
    CompilaDettaglioCalcolo(dettaglio);

    // Each amount is rounded before any sum is made, so that the totals agree with the amounts
    // printed beside them.
    const double T = ArrotondaTotale(totali.ImportoTotale);
    const double S = ArrotondaTotale(totali.ScontoTotale);
    const double C = ArrotondaTotale(totali.AliquotaTotale);
    const double I = ArrotondaTotale(totali.IvaTotale);
    const double P = ArrotondaTotale(totali.IvaSeparata);
    const double W = ArrotondaTotale(totali.RitenutaTotale);
    const double E = ArrotondaTotale(totali.RitenutaEnasarcoTotale);
    const double N = ArrotondaTotale(totali.ScostamentoScorporoNegativo);
    // The withholding bases always have two decimals, whatever the setting for totals.
    const double BW = Arrotonda(totali.RitenutaTotaleApplicataSu, 2);
    const double BE = Arrotonda(totali.RitenutaEnasarcoApplicataSu, 2);
    // Sums of amounts already rounded to the totals decimals, rounded again so that no binary
    // remainder reaches the tables.
    auto somma = [](std::initializer_list<double> termini) {
        long double s = 0;
        for (double x : termini) s += x;
        return ArrotondaTotale(s);
    };
    // Withholdings are added with their own sign and only P is subtracted. With T 100, C 4, I
    // 22.88, W -20 and the rest 0, the total to pay is 106.88.
    const double pagare = somma({T, C, I, W, E, N, -P});

    ValoriReport.Clear();
    std::vector<const TRiepilogoIva*> iva;
    // Borrowed pointers, valid as long as `totali` lives, which is until this method returns.
    for (const auto& r : totali.RiepilogoIva) iva.push_back(r.get());
    RiempiRiepilogoIva(std::move(iva), I);
    // Optional step, run when the VAT table is already filled but before the summary lines exist.
    if (CompilaTabellaFe) CompilaTabellaFe();

    // Counter and table restart together, so numbering begins at 1 for each document.
    ContatoreRiepilogo = 1;
    Svuota(Richiesta(t_.Riepilogo, "TabellaRiepilogo"));
    const std::string tipo = Testo(testata, "Tipologia");
    auto dicitura = [&](const char* chiave) { return DicituraRiepilogo(diciture, tipo, chiave); };
    const bool corpo = testata.FieldByName("ContributiCorpoFattura")->AsBoolean();
    const std::string contributo = Testo(testata, "Dicitura");
    // The withholding wordings show the base in the currency of the last item row.
    const std::string valuta = righe.IsEmpty() ? std::string() : Testo(righe, "Valuta") + " ";

    // Forced, so a document worth zero still has its first line. S is added back to show the
    // amount before the discount: T 90 and S 10 give 100, followed by a line of -10. Contributions
    // printed in the body are part of this figure.
    AggiungiRigaRiepilogo(dicitura("Totale"), corpo ? somma({T, S, C}) : somma({T, S}), true);
    AggiungiRigaRiepilogo(dicitura("ScontoTotale"), -S, false);
    if (!corpo) AggiungiRigaRiepilogo(contributo, C, false);
    AggiungiRigaRiepilogo(dicitura("IvaTotale"), I, false);
    AggiungiRigaRiepilogo(dicitura("TotaleFattura"),
                          corpo ? totali.GetTotaleDocumento() : somma({T, I}), false);
    if (!corpo) AggiungiRigaRiepilogo(contributo, C, false);
    // The wording takes the percentage first and the base with its currency second.
    AggiungiRigaRiepilogo(
        FormattaDicitura(dicitura("RitenutaAcconto"),
                         {Percentuale(testata, "Ritenuta"), valuta + FormattaTotale(BW)}),
        W, false);
    AggiungiRigaRiepilogo(
        FormattaDicitura(dicitura("RitenutaEnasarco"),
                         {Percentuale(testata, "RitenutaEnasarco"), valuta + FormattaTotale(BE)}),
        E, false);
    AggiungiRigaRiepilogo("Sconto Cassa art.2 dpr 633/72", N, false);
    // Zero is excluded here as well as negative amounts, so the line and the text below appear
    // under the same condition.
    if (P > 0) AggiungiRigaRiepilogo(dicitura("IvaSeparata"), -P, false);

    ValoriReport.SetValue("DicituraExtra", P > 0 ? dicitura("IvaSeparataDesc") : " ");
    // Written directly and not through AggiungiRigaRiepilogo, so the total to pay keeps number 8
    // however many lines came before it.
    ValoriReport.SetValue("Dicitura8", dicitura("TotalePagare"));
    ValoriReport.SetValue("Importo8", FormattaTotale(pagare));
}
