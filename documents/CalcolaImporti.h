// The amounts of the document being composed or shown, computed from the current document's
// tables: the header row and its lines, with the VAT codes for the legal references and the
// customers, groups and price lists for the list value of a document. One instance for the
// whole run.
//
// Tables are the data module's; it hands them over at start-up (tests hand over their own with
// the same fields). Only ScriviTotali changes a table. CalcolaTotali leaves the line table at
// its end; in list-price mode the customer lookups move the customers and groups tables, while
// the price list goes back to the row it stood on (and the items with it, as its detail).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "documents/CalcoloTotali.h"
#include "documents/Importi.h"
#include "platform/base/StringList.h"
#include "platform/db/Variant.h"

class TDataSet;

struct TTabelleDocumento {
    TDataSet* ClienteInFattura = nullptr;   // the header, one row
    TDataSet* ArticoliInFattura = nullptr;  // the lines
    TDataSet* AliquoteIva = nullptr;        // "CodiceIva", "RiferimentoNormativo"
    TDataSet* Clienti = nullptr;            // "Denominazione", "Listino"
    TDataSet* GruppiClienti = nullptr;      // "Denominazione", "Gruppo"
    TDataSet* Gruppi = nullptr;             // "Gruppo", "Listino"
    TDataSet* Listini = nullptr;            // "Listino"
    // Item prices per list ("Listino", "Nome", "Prezzo"), a detail of Listini on "Listino".
    TDataSet* Articoli = nullptr;
    // The lines as the document had them when it was loaded (empty for a new one).
    TDataSet* VecchiArticoliInFattura = nullptr;
    // The stock ("Nome", "Quantita") and how it is saved.
    TDataSet* Magazzino = nullptr;
    std::function<void()> SalvaMagazzino;
};

inline constexpr const char* LISTINO_STANDARD = "Standard";

// Index values of a document carried over to its new row when it is saved again: every index
// field the save does not write from the header (name, value as stored).
using TValoriMantenuti = std::vector<std::pair<std::string, Variant>>;

class TCalcolaImporti {
public:
    static TCalcolaImporti& Istanza();

    void ImpostaTabelle(const TTabelleDocumento& tabelle) { tabelle_ = tabelle; }
    const TTabelleDocumento& Tabelle() const { return tabelle_; }

    virtual ~TCalcolaImporti() = default;

    // Computes the document into `totali` (a new holder) and appends the 18 named values to
    // `valori` (objects TOggettoFloat, freed with the list) when given. In list-price mode
    // every line is valued at its item's price in the customer's list, discounts ignored.
    virtual bool CalcolaTotali(TAggregazioneImporti* totali, TStringList* valori, bool modoListino);
    virtual double SommaIva(const TAggregazioneImporti& totali, bool soloSeparata);
    virtual double SommaScostamenti(const TAggregazioneImporti& totali, bool positivi);
    // Writes the totals into the header row; on a failed post the row is left as it was.
    virtual void ScriviTotali(const TAggregazioneImporti& totali);
    virtual void AggiungiRiepilogoIva(TAggregazioneImporti& totali, const std::string& codiceIva,
                                      const std::string& dicituraIva, double aliquota,
                                      double imponibile, double scostamento,
                                      const std::string& natura, const std::string& esigibilitaIva);

    // Posts the stock of every line with "ScaricaMagazzino" set: its quantity (as stored) goes
    // back to the item's stock row when `restituisci`, else is taken from it; a missing row is
    // appended at 0 first. True when a line was flagged; nothing is saved.
    bool MuoviMagazzino(TDataSet& righe, bool restituisci);
    // MuoviMagazzino, then the stock table is saved once when a line was flagged.
    void AggiornaMagazzino(TDataSet& righe, bool restituisci);

    // Saves the document of the current-document tables into the archive registered at
    // start-up: totals into the header, document file, stock, agent movement and index row,
    // then (with `mostra`) has it loaded again and shown. `vecchioNumero` is the number the
    // document had when it was loaded, -1 for a new one. Nothing is changed when another
    // document of the archive and year holds the number, or when a step fails (the steps done
    // are undone and the index is written last); false then, after the failure was reported.
    bool SalvaDocumento(int vecchioNumero, const std::string& vecchioModificatore, bool proteggi,
                        bool mostra);
    // Writes the index row of the header into `elenco` (positioned on the row to overwrite, or
    // appending); the kept values (name=value) are written first. Gives the document number.
    int SalvaDatiInArchivio(TDataSet& elenco, const TAggregazioneImporti& totali, bool proteggi,
                            const TValoriMantenuti& valoriMantenuti, bool sovrascrivi);

    // The customer's own list, else its group's, else "Standard".
    std::string ListinoCliente(const std::string& denominazione);
    // The unit price of the current line: its own, or in list-price mode its item's price in
    // the customer's list, else in "Standard", else its own.
    double PrezzoArticolo(const std::string& denominazione, bool modoListino);

    // The legal reference of a VAT code, "" when the code is unknown.
    std::string RiferimentoNormativo(const std::string& codiceIva);

private:
    TCalcolaImporti() = default;
    // The price of item `nome` in list `listino`, else in "Standard", else `prezzoRiga`;
    // leaves the price list on `listino`.
    double PrezzoInListino(const std::string& listino, const std::string& nome, double prezzoRiga);
    bool PosizionaListino(const std::string& listino);
    TDataSet& Tabella(TDataSet* tabella, const char* nome) const;

    TTabelleDocumento tabelle_;
};

// The amounts of the current record of any table with the fields "Quantita", "Prezzo",
// "Sconto", "IVA", "ScontoPercentuale" and "Ivato".
std::unique_ptr<TImportiRiga> CalcolaImportiRiga(TDataSet& dataset);
