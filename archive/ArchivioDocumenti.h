// The archive of issued documents without any widget: the current document type and year, the
// yearly index of each archive (one table file per company, archive and year, loaded into the
// data module's TabellaFatture), the lookups by document key, and loading, saving, deleting and
// renumbering the document files. The archive window and every other subsystem reach the
// archive through the one instance the program entry makes and registers.
//
// Rules:
// - An operation that changes several things (a deletion, a renumbering, a rebuilt index)
//   makes its files as one change on disk under the archive's lock (TScritturaArchivio): a
//   kill or a failure leaves the archive wholly before or wholly after it, and a failure
//   before it stands gives the stock, movement and index tables their earlier rows back in
//   memory. A second workstation's changes are read again under the lock first.
// - Files and folders are found without regard to case; every name from the data that goes
//   into a path passes the data module's cleaning rule and stays inside the shared data folder.
// - Main thread only. Nothing stays open or locked between operations; readers never lock.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/NomiCartella.h"
#include "documents/ServizioArchivio.h"
#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"
#include "platform/db/Variant.h"

class TAggregazioneImporti;
class TChiaveDocumento;
class TDataSet;
class TDC;
class TGiornaleModifiche;
class TvekMemTable;

class TArchivioDocumenti : public IArchivioDocumenti {
public:
    explicit TArchivioDocumenti(TDC& dc);
    ~TArchivioDocumenti() override;
    TArchivioDocumenti(const TArchivioDocumenti&) = delete;
    TArchivioDocumenti& operator=(const TArchivioDocumenti&) = delete;

    // The current type as one of its descriptions (any of the three, case ignored) and year.
    std::string TipoCorrente;
    int AnnoCorrente = 0;

    // Supplied by the main window: show a loaded document, close the shown one.
    std::function<void(int numero, const std::string& modificatore,
                       const std::string& denominazione, TDateTime data)>
        VisualizzaDocumento;
    std::function<void()> ChiudiDocumento;
    // Supplied by the main window: fills the print tables from the current-document tables
    // (the electronic-invoice writer reads them), and shows its own document again after a
    // command that loaded other documents into those tables.
    std::function<void()> PreparaTabelleStampa;
    std::function<void()> RipristinaDocumentoMostrato;
    // Asks the application to end once the current event is handled (an index mismatch).
    std::function<void()> TerminaApplicazione;

    TDC& Dc() { return dc_; }
    TDataSet& Elenco() override;

    // --- index per archive and year
    std::string NomeFileElenco(int anno, std::string_view archivio);
    std::string NomeFileElencoTipologia(int anno, std::string_view descrizione);
    void CaricaElencoDocumenti(int anno) override;
    int AnnoElenco() const override { return annoElenco_; }
    void ImpostaTipologiaAnno(std::string_view descrizione, int anno);
    int ProssimoNumero(int anno) override;
    std::string VerificaTipologiaElenco(TDataSet& tabella, std::string_view chiave) override;
    void SalvaElencoDocumenti(TDataSet& tabella, int anno) override;
    void PreparaElencoDocumenti(TDataSet& tabella, int anno, TScritturaArchivio& scrittura,
                                bool tiene) override;
    bool RileggiElencoSeCambiato(int anno) override;
    bool ModificaElenco(int anno,
                        const std::function<bool(TDataSet&, TScritturaArchivio&)>& cambia) override;
    // The loaded index's row of a document (its note) changed by `cambia` as one such change;
    // false, nothing written, when the index no longer holds the document.
    bool ModificaRigaDocumento(int numero, const std::string& modificatore,
                               const std::function<void(TDataSet& riga)>& cambia);
    void SalvaElencoCorrente(int anno) override;
    std::string ArchivioTipologia(std::string_view descrizione);
    std::string ImpostaTipologia(std::string_view codice) override;
    std::string PercorsoElenco(std::string_view codice, int anno) override;
    std::string CartellaArchivio(std::string_view descrizione);
    // The box, the end of the program and the exception of an index of another archive.
    [[noreturn]] void SegnalaDisallineamento(std::string_view funzione,
                                             std::string_view esito) override;

    // --- lookup
    bool TrovaDocumento(int numero, std::string_view modificatore) override;
    bool TrovaDocumentoTipologia(TDataSet& tabella, const std::vector<std::string>& campi,
                                 int numero, std::string_view modificatore,
                                 std::string_view tipologia);
    bool TrovaDocumentoTipologia(TDataSet& tabella, int numero, std::string_view modificatore,
                                 std::string_view tipologia);
    bool TrovaDocumentoAnno(TDataSet& tabella, int numero, std::string_view modificatore,
                            std::string_view tipologia, int anno);
    bool TrovaAltroFattura(int numero, std::string_view modificatore, std::string_view tipologia,
                           int anno);
    bool TrovaRiba(int numero, std::string_view modificatore, std::string_view tipologia, int anno);
    bool EsisteDocumento(const TChiaveDocumento& chiave) override;
    void TerminaProgramma() override {
        if (TerminaApplicazione) TerminaApplicazione();
    }
    void LeggiImportiElenco(TDataSet& tabella, TAggregazioneImporti& importi);

    // --- document files
    // The document file of a key in the archive folder of the current type.
    std::string PercorsoDocumento(int numero, std::string_view modificatore,
                                  std::string_view denominazione, TDateTime data) override;
    bool CaricaFattura(std::string_view nome);
    bool LeggiDocumento(int numero, std::string_view modificatore, std::string_view denominazione,
                        TDateTime data);
    bool ApriDocumento(int numero, std::string_view modificatore, std::string_view denominazione,
                       TDateTime data) override;
    bool CaricaDocumento(const TChiaveDocumento& chiave);
    // False after a reported failure of the pack (the old file, if any, stays as it was).
    bool SalvaFileDocumento(int anno, int mese, int giorno, int numero,
                            std::string_view modificatore, std::string_view denominazione);
    bool SalvaFileDocumentoData(TDateTime data, int numero, std::string_view modificatore,
                                std::string_view denominazione) override;
    void EliminaFileDocumento(int numero, std::string_view modificatore);
    void EliminaRigheVuote() override;

    // Gives back to the stock, in memory, the flagged lines of the document on the current row
    // of the index. True when stock rows changed. A document file that cannot be read raises
    // (the unpack has shown its own error).
    bool StornaMagazzino();
    // Deletes a stored document of the current archive (see the header comment for the order
    // and the undo). True when the document is gone.
    bool EliminaFattura(int numero, std::string_view modificatore, bool rinumera,
                        bool magazzino) override;
    // The archive window's delete of the listed document, with its questions.
    bool EliminaDocumentoConferma(int numero, std::string_view modificatore);

    // --- renumbering
    // Shifts the numbers of the loaded index; on a refusal or a failed move nothing stays
    // changed. The caller saves the index (and the movements when `movimentiAgente`); the
    // documents' line references that follow the new numbers are saved here.
    bool RinumeraDocumenti(int da, int a, std::string_view modificatore, int delta,
                           bool& movimentiAgente);
    // The renumbering dialog's confirmation: RinumeraDocumenti, then the movements (when they
    // changed) and the index of AnnoCorrente saved, all undone when a save fails.
    bool RinumeraDocumentiESalva(int da, int a, std::string_view modificatore, int delta);

    // Rebuilds the index of an archive code and year from the names and headers of the
    // archive folder's document files, on a table of its own; the index is replaced only when
    // the user confirms. True when the new index was confirmed and saved.
    bool RicostruisciElencoDocumenti(std::string_view archivio, int anno);
    // The archive window's rebuild of the shown archive and year, after its question.
    bool RicostruisciConConferma(int anno);
    // Reports a rebuild's outcome; true keeps the new index.
    bool EsitoRicostruzione(const TStringList& errori);

    // --- chronology (on the loaded index)
    // The number of the first document with the modifier, a lower number and a later date;
    // -1 when none (the cursor then stays where it was).
    int TrovaDocumentoPosteriore(int numero, std::string_view modificatore, TDateTime data);
    bool VerificaCronologia(int numero, std::string_view modificatore, TDateTime data) override;
    // Walks the loaded index in its order, one series per modifier: the first row dated before
    // the previous row of its series, as (number, modifier); number -1 when none.
    std::pair<int, std::string> PrimaRigaFuoriCronologia();
    // Shows the warning and gives its text (the window shows it in its information line).
    std::string SegnalaCronologia(int numero, std::string_view modificatore);

private:
    // What a renumbering changed besides the index (the caller saves those tables).
    struct TCambiRinumerazione {
        bool movimentiAgente = false;
        bool riferimentiFe = false;
    };
    // Appends the index row a document file's name and header give; the failure's text for
    // the rebuild's list (empty on success).
    std::string RigaDaDocumento(const std::string& cartella, const std::string& nome, int anno,
                                std::string_view archivio, TDataSet& tabella, TvekMemTable& testata,
                                const std::string& lavoro);
    // An index just restored from its safety copy of time `eta` takes the rows of the
    // documents written since, from their files, and is saved.
    void CompletaElencoRipristinato(int anno, const timespec& eta);
    // The files move at once through `giornale`, or, with `scrittura`, as steps of its change.
    bool RinumeraInterno(int da, int a, const std::string& modificatore, int delta,
                         TCambiRinumerazione& cambi, TGiornaleModifiche& giornale,
                         TScritturaArchivio* scrittura = nullptr);
    bool TrovaConModificatoreVuoto(TDataSet& tabella, const std::vector<std::string>& campi,
                                   const std::vector<Variant>& valori);

    TDC& dc_;
    int annoElenco_ = 0;
    TNomiCartella nomiCartella_;  // of the document folder a save last looked in
};

// Positions the customers' bank-data table on the customer's row, or on the placeholder row
// "$Bogus$" (appended in memory when missing) and answers false. The data module never writes
// the placeholder to the file.
bool PosizionaDatiBancariCliente(TDataSet& fiscale, std::string_view denominazione);
// The parts of a document file name "Doc12.A - Rossi (3-2-2018).zvt": number, modifier, the
// customer and the date. Raises EConvertError for a number or date that cannot be read; the
// year defaults to `anno` when it is not a number, day and month to 1.
struct TNomeDocumento {
    int Numero = -1;
    std::string Modificatore;
    std::string Denominazione;
    TDateTime Data = 0;
};
TNomeDocumento LeggiNomeFileDocumento(std::string_view nome, int anno);

// A new key from the current row of a table in the index layout; owned by the caller.
std::unique_ptr<TChiaveDocumento> CreaChiaveDocumentoElenco(TDataSet& tabella);
