// The RiBa bank file in the CBI layout: one header record "IB", seven records per receipt
// ("14", "20", "30", "40", "50", "51", "70") and one trailer record "EF", each exactly 120
// bytes of the CBI character set (banks refuse any other byte). The writer holds no widget and no
// table: the run data come from the caller, refusals come back as a keyed message for the caller to
// show.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"

class TDataSet;
class TvekMemTable;

// The creditor: the company and its bank.
struct TDatiAziendaCBI {
    TDatiAziendaCBI() = default;
    // From the company row the data set stands on ("Abi", "Cab", "CodiceSIA", "CodiceFiscale",
    // "Conto", "Denominazione"); a code that is not a number is 0.
    explicit TDatiAziendaCBI(TDataSet& ditta);

    int Abi = 0;
    int Cab = 0;
    std::string CodiceSIA;
    std::string CodiceFiscale;
    std::string Conto;
    std::string Denominazione;
};

// The debtor: the customer and its bank, blank when the registry does not know them.
struct TDatiDebitoreCBI {
    TDatiDebitoreCBI() = default;
    // The customer of a listed document, found by the row's "Denominazione" exactly (case
    // included, the first match) in the registry and then in the customers' bank data. Moves
    // the two tables' cursors.
    TDatiDebitoreCBI(TDataSet& riga, TDataSet& clienti, TDataSet& fiscaleClienti);

    int Abi = 0;
    int Cab = 0;
    std::string Conto;
    std::string Banca;
    std::string Filiale;
    std::string ChiaveControllo;
    std::string CodiceCliente;
    std::string CodiceFiscale;
    std::string Denominazione;
    std::string Indirizzo;
    // "town province", as the paper receipt shows it; the file writes town and province
    // apart, so that a long town never pushes the province out of its place.
    std::string Localita;
    std::string Citta;
    std::string Provincia;
    std::string CAP;
    std::string DescrizioneFiliale;
    int TipoCodiceDebitore = 4;
    int TipoDocumento = 0;
};

// One receipt, for one document.
struct TDatiRicevutaCBI {
    TDatiRicevutaCBI() = default;
    // The reference ("12" or "12.A") and the document day follow from the document's data.
    TDatiRicevutaCBI(std::string tipologia, int fattura, std::string modificatore, TDateTime data,
                     TDateTime dataScadenza, double importoPagare);
    // From a listed document: "Tipologia", "Fattura", "Modificatore", "Data", "DataScadenza",
    // "ImportoPagare".
    explicit TDatiRicevutaCBI(TDataSet& riga);

    std::string Tipologia;
    int Fattura = 0;
    std::string Modificatore;
    TDateTime Data = 0;
    int NumeroProgressivo = 0;
    int NumeroRicevuta = 0;
    std::string Riferimento;
    TDateTime GiornoDocumento = 0;
    TDateTime DataScadenza = 0;
    int RichiestaEsito = 0;
    int StampaAvviso = 0;
    double ImportoPagare = 0;
};

struct TDisposizioneCBI {
    TDisposizioneCBI(TDatiDebitoreCBI debitore, TDatiRicevutaCBI ricevuta)
        : Debitore(std::move(debitore)), Ricevuta(std::move(ricevuta)) {}
    TDatiDebitoreCBI Debitore;
    TDatiRicevutaCBI Ricevuta;
};

// The data of one run, counters included.
struct TDatiRibaCBI {
    TDatiRibaCBI() = default;
    TDatiRibaCBI(std::string provinciaFinanza, int numeroAutorizzazione,
                 TDateTime dataAutorizzazione)
        : ProvinciaFinanza(std::move(provinciaFinanza)),
          NumeroAutorizzazione(numeroAutorizzazione),
          DataAutorizzazione(dataAutorizzazione) {}

    int NumeroRecord = 0;
    int NumeroDisposizioni = 0;
    // The sum of the amounts written in the records "14", in cents, so that "EF" always
    // agrees with them.
    long long TotaleCentesimi = 0;
    double TotaleImporti = 0;
    TDateTime DataCreazione = 0;
    std::string NomeSupporto;
    std::string ProvinciaFinanza;
    int NumeroAutorizzazione = 0;
    TDateTime DataAutorizzazione = 0;
    bool Memorizza = false;
};

// The outcome of a run: the lines of the file, or the key and Italian text of the box that
// tells why nothing can be written.
struct TEsitoRiba {
    std::vector<std::string> Righe;
    std::string ChiaveErrore;
    // The text as shown; Testo with its "{0}" places and Parametri are what the keyed box
    // takes, so that a language file can word it.
    std::string Errore;
    std::string Testo;
    std::vector<std::string> Parametri;
    bool Ok() const { return ChiaveErrore.empty(); }
};

class TRibaGenerator {
public:
    // Stores one receipt of the run (the RiBa table); called only once every record is built.
    using TMemorizzaRicevuta = std::function<void(const TDatiRicevutaCBI&, const TDatiRibaCBI&)>;

    TRibaGenerator() = default;
    TRibaGenerator(const TRibaGenerator&) = delete;
    TRibaGenerator& operator=(const TRibaGenerator&) = delete;

    void ImpostaAzienda(std::unique_ptr<TDatiAziendaCBI> azienda);
    void AggiungiDisposizione(std::unique_ptr<TDisposizioneCBI> disposizione);
    const std::vector<std::unique_ptr<TDisposizioneCBI>>& Disposizioni() const {
        return disposizioni_;
    }

    // The lines of the file in file order for the run data given; a refused run returns no
    // line, stores no receipt and leaves the counters as they were.
    TEsitoRiba GeneraTracciato(TDatiRibaCBI& dati, const TMemorizzaRicevuta& memorizza = {});

    // The paper receipts: `debitori` emptied and given one row per receipt, `creditore`
    // emptied and given the one row of the creditor and the run, which the report prints. A
    // refused run (the same amount checks as the file, the message in the outcome) changes
    // neither table and stores nothing. No record is built: the run's record count stays 0.
    TEsitoRiba CompilaStampa(TDatiRibaCBI& dati, TvekMemTable& debitori, TvekMemTable& creditore,
                             const TMemorizzaRicevuta& memorizza = {});

private:
    std::unique_ptr<TDatiAziendaCBI> azienda_;
    std::vector<std::unique_ptr<TDisposizioneCBI>> disposizioni_;
};

// A text in the CBI character set: letters lose their accents ("Società" gives "Societa"),
// digits, blanks and the punctuation / - ? : ( ) . , ' + stay, anything else becomes a blank.
std::string TestoCBI(std::string_view testo);

// Writes or replaces the row of one receipt in the RiBa table: `trovata` says that the table
// already stands on the row of the receipt's document (the archive's lookup by number,
// modifier, type and year of the document day). The row is posted; the table file is saved by
// the caller once per run.
void MemorizzaRicevuta(TDataSet& tabellaRiba, bool trovata, const TDatiRicevutaCBI& ricevuta,
                       const TDatiRibaCBI& dati);

// Writes the lines, each followed by CR LF, through the atomic replace, so a failed write
// leaves any earlier file whole. Returns false with the key and
// Italian text of the failure.
bool ScriviFileRiba(const std::string& percorso, const std::vector<std::string>& righe,
                    std::string& chiaveErrore, std::string& errore);
// The text of a failed write with "{0}" in place of the path.
inline constexpr const char* kRibaErroreScrittura = "Impossibile scrivere il file RI.BA. \"{0}\".";
