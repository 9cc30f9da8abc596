/*
 * Values a document from its header row and lines, writes the totals back to the header, and moves
 * stock for its lines. CalcolaTotali copies the header into a plain struct, feeds each line with
 * its price to a TCalcoloTotali and lets that conclude; ScriviTotali is a separate step that
 * stores the result. In list mode the price comes from the customer's price list instead of the
 * line. The work runs on shared tables through their cursors, so the header must stand on the
 * right document beforehand, and small guard objects undo side effects on the price list and on
 * bound controls.
 */
#include "documents/CalcolaImporti.h"

#include "Support/ListHelpers.h"
#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

namespace {

// Puts the price list back where it stood, whatever happens in between.
class TPosizioneListino {
public:
    // An absent, closed or empty price list leaves the bookmark empty, which tells the destructor
    // that there is nothing to restore.
    explicit TPosizioneListino(TDataSet* listini) : listini_(listini) {
        if (listini_ && listini_->Active() && !listini_->IsEmpty())
            segnalibro_ = listini_->GetBookmark();
    }
    // The destructor may run while another exception is unwinding, and one escaping from here
    // would end the program, so a failed return is swallowed.
    ~TPosizioneListino() {
        if (segnalibro_.empty()) return;
        try {
            listini_->GotoBookmark(segnalibro_);
        } catch (const Exception&) {
            // The row it stood on is gone: nothing to go back to.
        }
    }
    TPosizioneListino(const TPosizioneListino&) = delete;
    TPosizioneListino& operator=(const TPosizioneListino&) = delete;

private:
    TDataSet* listini_;
    TBookmark segnalibro_;
};

// Bound controls hear of the table once, not at every row the computation passes.
class TControlliSospesi {
public:
    explicit TControlliSospesi(TDataSet& tabella) : tabella_(tabella) {
        tabella_.DisableControls();
    }
    // Runs on exceptions too, so a failure halfway through the lines cannot leave the controls
    // disabled.
    ~TControlliSospesi() { tabella_.EnableControls(); }
    TControlliSospesi(const TControlliSospesi&) = delete;
    TControlliSospesi& operator=(const TControlliSospesi&) = delete;

private:
    TDataSet& tabella_;
};

}  // namespace

TCalcolaImporti& TCalcolaImporti::Istanza() {
    static TCalcolaImporti istanza;
    return istanza;
}

// Stops with the table's name instead of dereferencing a null pointer. Only the pointer is
// checked, not whether the table is open.
TDataSet& TCalcolaImporti::Tabella(TDataSet* tabella, const char* nome) const {
    if (!tabella) throw EInvalidOperation(std::string("Tabella non disponibile: ") + nome);
    return *tabella;
}

std::string TCalcolaImporti::RiferimentoNormativo(const std::string& codiceIva) {
    TDataSet& aliquote = Tabella(tabelle_.AliquoteIva, "TabellaAliquoteIva");
    if (!aliquote.Locate("CodiceIva", Variant(codiceIva), 0)) return {};
    return aliquote.FieldByName("RiferimentoNormativo")->AsString();
}

// The leading :: is needed because the member hides the free function of the same name. The lambda
// supplies the legal reference for a VAT code, and an unknown code yields empty text.
void TCalcolaImporti::AggiungiRiepilogoIva(TAggregazioneImporti& totali,
                                           const std::string& codiceIva,
                                           const std::string& dicituraIva, double aliquota,
                                           double imponibile, double scostamento,
                                           const std::string& natura,
                                           const std::string& esigibilitaIva) {
    ::AggiungiRiepilogoIva(
        totali.RiepilogoIva, codiceIva, dicituraIva, aliquota, imponibile, scostamento, natura,
        esigibilitaIva, [this](const std::string& codice) { return RiferimentoNormativo(codice); },
        totali.Segno);
}

double TCalcolaImporti::SommaIva(const TAggregazioneImporti& totali, bool soloSeparata) {
    return ::SommaIva(totali.RiepilogoIva, soloSeparata);
}

double TCalcolaImporti::SommaScostamenti(const TAggregazioneImporti& totali, bool positivi) {
    return ::SommaScostamenti(totali.RiepilogoIva, positivi);
}

// The header is only read here. The lines' cursor ends past the last row and is not put back. The
// result is true whenever the method returns; failures leave as exceptions.
bool TCalcolaImporti::CalcolaTotali(TAggregazioneImporti* totali, TStringList* valori,
                                    bool modoListino) {
    TDataSet& testata = Tabella(tabelle_.ClienteInFattura, "TabellaClienteInFattura");
    TDataSet& righe = Tabella(tabelle_.ArticoliInFattura, "TabellaArticoliInFattura");

    TTestataCalcolo t;
    t.CorreggiScorporo = testata.FieldByName("CorreggiScorporo")->AsBoolean();
    t.Tipologia = testata.FieldByName("Tipologia")->AsString();
    t.Aliquota = testata.FieldByName("Aliquota")->AsFloat();
    t.IvaSuContributi = testata.FieldByName("IvaSuContributi")->AsBoolean();
    t.Ritenuta = testata.FieldByName("Ritenuta")->AsFloat();
    t.RitenutaSul = testata.FieldByName("RitenutaSul")->AsFloat();
    t.RitenutaSuContributi = testata.FieldByName("RitenutaSuContributi")->AsBoolean();
    t.RitenutaEnasarco = testata.FieldByName("RitenutaEnasarco")->AsFloat();
    t.RitenutaEnasarcoSul = testata.FieldByName("RitenutaEnasarcoSul")->AsFloat();
    t.RitenutaEnasarcoSuContributi =
        testata.FieldByName("RitenutaEnasarcoSuContributi")->AsBoolean();
    const std::string denominazione = testata.FieldByName("Denominazione")->AsString();

    // Fields are looked up once, not at every line.
    TField* nome = righe.FieldByName("Nome");
    TField* prezzo = righe.FieldByName("Prezzo");
    TField* quantita = righe.FieldByName("Quantita");
    TField* sconto = righe.FieldByName("Sconto");
    TField* iva = righe.FieldByName("IVA");
    TField* percentuale = righe.FieldByName("ScontoPercentuale");
    TField* ivato = righe.FieldByName("Ivato");
    TField* noContributi = righe.FieldByName("NoContributi");
    TField* noRitenuta = righe.FieldByName("NoRitenuta");
    TField* noEnasarco = righe.FieldByName("NoRitenutaEnasarco");
    TField* codiceIva = righe.FieldByName("CodiceIva");
    TField* dicituraIva = righe.FieldByName("DicituraIva");
    TField* natura = righe.FieldByName("Natura");
    TField* esigibilita = righe.FieldByName("EsigibilitaIva");

    // The customer's list is the same for every line; the price list goes back where it
    // stood once the document is valued.
    std::string listino;
    std::unique_ptr<TPosizioneListino> posizione;
    // The customer's list is resolved once, before the loop. The pointer lets the position guard
    // outlive this block while being created only in list mode, the one case that moves the price
    // list.
    if (modoListino) {
        listino = ListinoCliente(denominazione);
        posizione = std::make_unique<TPosizioneListino>(tabelle_.Listini);
    }

    TCalcoloTotali calcolo(t, *totali, modoListino, [this](const std::string& codice) {
        return RiferimentoNormativo(codice);
    });
    {
        TControlliSospesi sospesi(righe);
        // One object serves all the lines, so each member must be assigned on every pass; one set
        // only under a condition would keep the previous line's value.
        TRigaCalcolo r;
        for (righe.First(); !righe.Eof(); righe.Next()) {
            r.Quantita = quantita->AsFloat();
            r.Sconto = sconto->AsFloat();
            r.IVA = iva->AsFloat();
            r.ScontoPercentuale = percentuale->AsBoolean();
            r.Ivato = ivato->AsBoolean();
            r.NoContributi = noContributi->AsBoolean();
            r.NoRitenuta = noRitenuta->AsBoolean();
            r.NoRitenutaEnasarco = noEnasarco->AsBoolean();
            r.CodiceIva = codiceIva->AsString();
            r.DicituraIva = dicituraIva->AsString();
            r.Natura = natura->AsString();
            r.EsigibilitaIva = esigibilita->AsString();
            // In list mode the line's own price is just the fallback for an article that neither
            // list contains.
            const double p = modoListino
                                 ? PrezzoInListino(listino, nome->AsString(), prezzo->AsFloat())
                                 : prezzo->AsFloat();
            calcolo.AggiungiRiga(r, p);
        }
    }
    // The price list returns to its row before the totals are concluded; if the loop throws, the
    // unique_ptr does the same during unwinding.
    posizione.reset();

    TValoriTotali nominati;
    calcolo.Concludi(valori ? &nominati : nullptr);
    // Entries are added to whatever the list already holds. Each value is wrapped in a new object
    // that is not freed here, so its release falls to the list or its holder.
    if (valori)
        for (auto& [chiave, valore] : nominati)
            valori->AddObject(chiave, new TOggettoFloat(valore));
    return true;
}

// Writes to the header's current row, which must still be the document the totals were computed
// from. If a field or the Post fails, Cancel drops the partial edit, so the row is not left in
// edit mode, and the caller still gets the exception. Edit stays outside the try because there is
// nothing to cancel if it fails.
void TCalcolaImporti::ScriviTotali(const TAggregazioneImporti& totali) {
    TDataSet& testata = Tabella(tabelle_.ClienteInFattura, "TabellaClienteInFattura");
    testata.Edit();
    try {
        testata.FieldByName("ImportoTotale")->SetAsFloat(totali.ImportoTotale);
        testata.FieldByName("ScontoTotale")->SetAsFloat(totali.ScontoTotale);
        testata.FieldByName("AliquotaTotale")->SetAsFloat(totali.AliquotaTotale);
        testata.FieldByName("IvaTotale")->SetAsFloat(totali.IvaTotale);
        testata.FieldByName("IvaSeparata")->SetAsFloat(totali.IvaSeparata);
        testata.FieldByName("RitenutaTotale")->SetAsFloat(totali.RitenutaTotale);
        testata.FieldByName("ImportoComplessivo")->SetAsFloat(totali.ImportoComplessivo);
        testata.FieldByName("ImportoPagare")
            ->SetAsFloat(static_cast<double>(totali.GetImportoPagare()));
        testata.FieldByName("RitenutaEnasarcoTotale")->SetAsFloat(totali.RitenutaEnasarcoTotale);
        testata.FieldByName("ScostamentoScorporoPositivo")
            ->SetAsFloat(totali.ScostamentoScorporoPositivo);
        testata.FieldByName("ScostamentoScorporoNegativo")
            ->SetAsFloat(totali.ScostamentoScorporoNegativo);
        testata.Post();
    } catch (...) {
        testata.Cancel();
        throw;
    }
}

// The customer's own list wins, then the list of the customer's group, then the standard one. A
// customer with no list whose group has list "B" gets "B"; an unknown customer goes straight to
// the standard list. The group tables are required only when the customer's own list is empty.
std::string TCalcolaImporti::ListinoCliente(const std::string& denominazione) {
    std::string listino;
    TDataSet& clienti = Tabella(tabelle_.Clienti, "TabellaClienti");
    if (clienti.Locate("Denominazione", Variant(denominazione), 0)) {
        listino = clienti.FieldByName("Listino")->AsString();
        if (listino.empty()) {
            TDataSet& gruppiClienti = Tabella(tabelle_.GruppiClienti, "TabellaGruppiClienti");
            TDataSet& gruppi = Tabella(tabelle_.Gruppi, "TabellaGruppi");
            if (gruppiClienti.Locate("Denominazione", Variant(denominazione), 0)) {
                const std::string gruppo = gruppiClienti.FieldByName("Gruppo")->AsString();
                if (gruppi.Locate("Gruppo", Variant(gruppo), 0))
                    listino = gruppi.FieldByName("Listino")->AsString();
            }
        }
    }
    return listino.empty() ? LISTINO_STANDARD : listino;
}

bool TCalcolaImporti::PosizionaListino(const std::string& listino) {
    TDataSet& listini = Tabella(tabelle_.Listini, "TabellaListini");
    // This runs for each line in list mode, so a price list already on the right row skips the
    // search. The IsEmpty test comes first because an empty table has no row to read.
    if (!listini.IsEmpty() && listini.FieldByName("Listino")->AsString() == listino) return true;
    return listini.Locate("Listino", Variant(listino), 0);
}

// Tries the given list, then the standard list, then keeps the line's price. With a line price of
// 10, an article missing from "B" but at 12 in the standard list costs 12; missing from both, it
// costs 10. A row that is found counts even when its price is 0.
double TCalcolaImporti::PrezzoInListino(const std::string& listino, const std::string& nome,
                                        double prezzoRiga) {
    TDataSet& articoli = Tabella(tabelle_.Articoli, "TabellaArticoli");
    const Variant chiave = Variant::Array({Variant(listino), Variant(nome)});
    PosizionaListino(listino);
    if (articoli.Locate("Listino;Nome", chiave, 0))
        return articoli.FieldByName("Prezzo")->AsFloat();
    // The standard list has just been searched, so a second search could not find more.
    if (listino == LISTINO_STANDARD) return prezzoRiga;
    double prezzo = prezzoRiga;
    PosizionaListino(LISTINO_STANDARD);
    if (articoli.Locate("Listino;Nome", Variant::Array({Variant(LISTINO_STANDARD), Variant(nome)}),
                        0))
        prezzo = articoli.FieldByName("Prezzo")->AsFloat();
    // Returning to the customer's list lets the next line find the price list already in place.
    PosizionaListino(listino);
    return prezzo;
}

double TCalcolaImporti::PrezzoArticolo(const std::string& denominazione, bool modoListino) {
    TDataSet& righe = Tabella(tabelle_.ArticoliInFattura, "TabellaArticoliInFattura");
    const double prezzo = righe.FieldByName("Prezzo")->AsFloat();
    if (!modoListino) return prezzo;
    const std::string listino = ListinoCliente(denominazione);
    // The guard covers only the price search. The return value is computed before the guard's
    // destructor moves the price list back.
    TPosizioneListino posizione(tabelle_.Listini);
    return PrezzoInListino(listino, righe.FieldByName("Nome")->AsString(), prezzo);
}

// Hands the current row to the overload that takes plain values. The order of arguments matters:
// swapping the two booleans, or two of the numbers, would still compile.
std::unique_ptr<TImportiRiga> CalcolaImportiRiga(TDataSet& dataset) {
    return CalcolaImportiRiga(
        dataset.FieldByName("Quantita")->AsFloat(), dataset.FieldByName("Prezzo")->AsFloat(),
        dataset.FieldByName("Sconto")->AsFloat(), dataset.FieldByName("IVA")->AsFloat(),
        dataset.FieldByName("ScontoPercentuale")->AsBoolean(),
        dataset.FieldByName("Ivato")->AsBoolean());
}

// Applies the flagged lines to stock and tells whether at least one was applied. Each change is
// posted before the next line is read, so repeated articles add up: a stock of 10 with lines of 4
// and 3 goes to 6 and then 3. The lines' cursor is left at the end.
bool TCalcolaImporti::MuoviMagazzino(TDataSet& righe, bool restituisci) {
    TDataSet& magazzino = Tabella(tabelle_.Magazzino, "Magazzino");
    if (!magazzino.Active()) magazzino.Open();
    bool mosso = false;
    righe.First();
    while (!righe.Eof()) {
        // FindField with the null test lets line tables without this field pass through with no
        // stock movement.
        TField* flag = righe.FindField("ScaricaMagazzino");
        if (flag && flag->AsBoolean()) {
            const std::string nome = righe.FieldByName("Nome")->AsString();
            const double q = righe.FieldByName("Quantita")->AsFloat();
            double attuale = 0;
            if (magazzino.Locate("Nome", Variant(nome), 0)) {
                magazzino.Edit();
                attuale = magazzino.FieldByName("Quantita")->AsFloat();
            } else {
                // An article not yet in stock gets a row starting from 0, so taking out 3 records
                // -3 and giving back 3 records 3.
                magazzino.Append();
                magazzino.FieldByName("Nome")->SetAsString(nome);
            }
            magazzino.FieldByName("Quantita")->SetAsFloat(restituisci ? attuale + q : attuale - q);
            magazzino.Post();
            mosso = true;
        }
        righe.Next();
    }
    return mosso;
}

void TCalcolaImporti::AggiornaMagazzino(TDataSet& righe, bool restituisci) {
    // The movement must stay on the left of &&, since it has to happen even when no save callback
    // is set. The callback runs only if some line changed the stock.
    if (MuoviMagazzino(righe, restituisci) && tabelle_.SalvaMagazzino) tabelle_.SalvaMagazzino();
}
