// The electronic-invoice writer: one saved document becomes one XML file of the Italian
// exchange system. The writer fills the one-row header table the template reads, walks the
// installed template twice (a check, then the writing), asks the user whether to go on when
// the check found errors, writes the file as UTF-8 and advances the document's and the
// company's counters. It also hands out the names of the e-invoice files and of the sending
// archives from the per-company counters of "FeCount".
//
// Created for one command over the program's data modules and the registered archive, freed
// at its end; main thread only. The caller has loaded the document and prepared its print
// tables (TabellaStampaArticoli, TabellaRiepilogoIva, TabellaStampaContributi) before the
// walk. Every result of GeneraXML other than "" stops the caller: "ABORT" (the user refused
// after the check) and "ERRORE" (the document is not in its index, the file could not be
// written, or a counter did not advance; the error has been shown).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/engine/MemTable.h"
#include "fiscal/DatiFe.h"
#include "fiscal/MotoreTemplate.h"
#include "fiscal/TemplaterXML.h"

class IArchivioDocumenti;
class TChiaveDocumento;
class TDC;
class TFatturaElettronicaDao;
class TLottoFe;

namespace fe_detail {
// Holds the module list so that it exists before the templater base that refers to it, and
// the writer's own tables of the file's figures, which the template reads as module "Fe": one
// row of document totals, the lines, the contributions and the VAT summary, each value the
// text the file writes.
struct TModuliFe {
    explicit TModuliFe(TDC& dc);
    TvekMemTable TabellaDocumento;
    TvekMemTable TabellaLinee;
    TvekMemTable TabellaCassa;
    TvekMemTable TabellaRiepilogo;
    TElencoModuli Moduli;
};
}  // namespace fe_detail

class TFatturaElettronica : private fe_detail::TModuliFe, public TTemplaterXML {
public:
    static constexpr const char* EsitoAbort = "ABORT";
    static constexpr const char* EsitoErrore = "ERRORE";

    TFatturaElettronica(TDC& dc, IArchivioDocumenti& archivio);
    ~TFatturaElettronica();
    TFatturaElettronica(const TFatturaElettronica&) = delete;
    TFatturaElettronica& operator=(const TFatturaElettronica&) = delete;

    // Empties TabellaFe and appends the document's header row; the index row of the document
    // is the loaded index's current row.
    void CompilaTabellaFe(const TChiaveDocumento& chiave);
    // "IT" + fiscal code + "_" + the next file number of five digits + ".xml"; "" after a
    // keyed error when the counter cannot be advanced.
    std::string CreaNomeFileXML(const TChiaveDocumento& chiave);
    // The same for the next sending archive (".zip").
    std::string CreaNomeArchivio();
    bool IncrementaContatori(int passoArchivio, int passoFile);
    // "", "ABORT" or "ERRORE" (see above). `verifica`: the check pass first.
    std::string GeneraXML(const TChiaveDocumento& chiave, const std::string& percorso,
                          bool verifica);
    // The document's FeProgressivo and the company's FeProgressivoGlobale, each saved.
    bool IncrementaProgressivo();
    // One walk of the installed template; fills `righeTemplate`, appends to `messaggi`.
    std::vector<std::string> ElaboraTemplate(std::vector<std::string>& righeTemplate,
                                             std::vector<std::string>& messaggi, bool tronca);

    // --- the sending: function 6 without signing, else 4 without a destination (mailed to
    // the exchange system), else 5 (the signed archive copied to `destinazione`). False when
    // nothing was sent or produced.
    bool InviaFatture(const std::vector<TChiaveDocumento>& chiavi, const std::string& destinazione,
                      bool firma);
    // The settings a tool function needs; the list of what is missing, or the warning that
    // the feature is experimental and true.
    bool VerificaConfigurazione(int funzione);
    bool EseguiInvio(const std::vector<TChiaveDocumento>& chiavi, const std::string& destinazione,
                     int funzione);
    // Loads a document and prepares its print tables for the walk; set by the caller.
    std::function<bool(const TChiaveDocumento&)> CaricaDocumento;
    // Forgets the PIN kept since the first signed sending.
    static void DimenticaPin();

    // --- the sending tables ("FeInvio", "FeInvioFatture", "FeEsito"), each saved after its
    // change. The codes "II", "IE" and "MN" record their fixed description as an outcome of
    // every document's file.
    void RegistraInvio(const std::string& archivio, const std::string& idInvio,
                       const std::string& codice, const std::vector<TChiaveDocumento>& chiavi,
                       const std::vector<std::string>& nomiFile);
    // Raises EConvertError when the file name carries no file number: a document without its
    // file is never recorded as sent.
    void RegistraFatturaInviata(const std::string& idInvio, const TChiaveDocumento& chiave,
                                const std::string& nomeFile);
    void RegistraEsitoFile(const std::string& nomeFile, const std::string& esito,
                           const std::string& descrizioneEsito, const std::string& codice,
                           const std::string& descrizione, const std::string& suggerimento);
    // Nothing for n < 0. The document's index, when it holds the document, gets the outcome in
    // Avanzamento and is saved at once under its own type and year.
    void RegistraEsito(int n, const std::string& esito, const std::string& descrizioneEsito,
                       const std::string& codice, const std::string& descrizione,
                       const std::string& suggerimento);

    // --- the outcomes
    // The lines of "FatturaFe_Mail.txt": the mail identifier of every sending that has one.
    std::vector<std::string> RigheMailFe();
    // Writes the mail file, runs the tool's outcome reading and records the reports of its
    // result file. A failed run is shown with its error detail and the reports the run wrote
    // are still recorded (the tool hands out each mail once); a missing result file is shown
    // the same way. False when the run failed.
    bool LeggiEsiti();
    // Records one "KO" outcome per closed error of every report of a result file.
    void RegistraRisultatoEsiti(const std::vector<std::string>& righe);
    // The settings check of the reading, then LeggiEsiti; false when nothing was read.
    bool VerificaEsiti();
    // On the document's latest file; "MsgErr.NeverSendedSDI" for a document never sent (false).
    bool ImpostaEsitoManuale(const TChiaveDocumento& chiave, const std::string& esito,
                             const std::string& descrizioneEsito, const std::string& codice,
                             const std::string& descrizione, const std::string& suggerimento);

    TFatturaElettronicaDao& Dao() { return *dao_; }
    // The folder of "FatturaElettronica.xml" and "Hints.txt"; the program's "Templates"
    // folder unless set.
    std::string CartellaTemplate;
    // The figures of the last document GeneraXML prepared.
    const TDatiFe& Dati() const { return dati_; }

    // --- a batch (TLottoFe) under the archive's lock: until ConfermaLotto the counters, the
    // company's count, the sending tables and the documents' indexes change in memory and the
    // files are written; then the files are made durable and the rest is recorded as one
    // change. Outside a batch every change is a batch of its own. `cartella`: where the batch
    // writes its files. IniziaLotto raises "Archivio in uso da <host>: riprovare" when another
    // workstation holds the archive; within a batch it does nothing.
    void IniziaLotto(const std::string& cartella = "");
    void ConfermaLotto();

private:
    // The caller's batch, or one of its own made at Conferma (or, after an exception, when it
    // goes: what was changed before it stays recorded, as every change always was).
    class TLottoProprio {
    public:
        explicit TLottoProprio(TFatturaElettronica& fe, const std::string& cartella = "");
        ~TLottoProprio();
        TLottoProprio(const TLottoProprio&) = delete;
        TLottoProprio& operator=(const TLottoProprio&) = delete;
        void Conferma();

    private:
        TFatturaElettronica& fe_;
        bool proprio_;
    };
    void TabellaCambiata(TDataSet& tabella, const char* nome, bool azienda);
    // The loaded index's row: its type, year, number and modifier, as the batch keys them.
    struct TRigaElenco {
        std::string Tipologia;
        int Anno;
        int Numero;
        std::string Modificatore;
    };
    TRigaElenco RigaElenco(const std::string& tipologia);
    std::string Scrivi(const std::string& percorso, const std::vector<std::string>& righe);
    TServiziTemplate Servizi();
    std::vector<std::string> Cammina(const std::vector<std::string>& righe,
                                     const TStringList& hints, std::vector<std::string>& messaggi,
                                     bool tronca);
    void VerificaNature(std::vector<std::string>& messaggi);
    // The figures of the loaded document, from its header, item rows and print summary.
    TDatiFe DatiDocumento();
    void CompilaTabelleDati(const TDatiFe& dati);

    TDC& dc_;
    IArchivioDocumenti& archivio_;
    std::unique_ptr<TFatturaElettronicaDao> dao_;
    // The type of the document GeneraXML writes, for an index row that does not name it.
    std::string tipologia_;
    TTestataDocumentoFe testata_;
    TDatiFe dati_;
    std::unique_ptr<TLottoFe> lotto_;
};

// The names and the identifier the writer builds, without any table.
std::string NomeFileXmlFe(std::string_view codiceFiscale, int progressivoFile);
std::string NomeArchivioFe(std::string_view codiceFiscale, int progressivoArchivio);
std::string IdentificativoFe(int numero, std::string_view modificatore, int anno, int progressivo);
// The outcome codes of a sending and their fixed descriptions ("" for another code).
std::string DescrizioneEsitoFe(std::string_view codice);
// The integer of the 5 characters after the last "_" of an e-invoice file name; -1 when they
// are not a number.
int ProgressivoFileFe(std::string_view nomeFile);
// The output lines joined by CR LF as UTF-8 bytes, without signature and terminating zero.
std::string TestoXmlFe(const std::vector<std::string>& righe);
// The VAT natures the exchange system no longer accepts without a sub-code.
bool NaturaNonPiuAccettata(std::string_view natura);
// Whether the document stands in its own year's index (loading that index); when it does not,
// says so with "MsgErr.FeDocumentoNonTrovato" and no file may be written.
bool DocumentoInElencoFe(IArchivioDocumenti& archivio, const TChiaveDocumento& chiave);
