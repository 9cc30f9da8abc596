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

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/MotoreTemplate.h"
#include "fiscal/TemplaterXML.h"

class IArchivioDocumenti;
class TChiaveDocumento;
class TDC;
class TFatturaElettronicaDao;

namespace fe_detail {
// Holds the module list so that it exists before the templater base that refers to it.
struct TModuliFe {
    explicit TModuliFe(TDC& dc);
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

    TFatturaElettronicaDao& Dao() { return *dao_; }
    // The folder of "FatturaElettronica.xml" and "Hints.txt"; the program's "Templates"
    // folder unless set.
    std::string CartellaTemplate;

private:
    std::string Scrivi(const std::string& percorso, const std::vector<std::string>& righe);
    TServiziTemplate Servizi();
    std::vector<std::string> Cammina(const std::vector<std::string>& righe,
                                     const TStringList& hints, std::vector<std::string>& messaggi,
                                     bool tronca);
    void VerificaNature(std::vector<std::string>& messaggi);
    void CompilaContributi();

    TDC& dc_;
    IArchivioDocumenti& archivio_;
    std::unique_ptr<TFatturaElettronicaDao> dao_;
    // The year of the index in which GeneraXML found the document: the index is saved there.
    int annoElenco_ = 0;
};

// The names and the identifier the writer builds, without any table.
std::string NomeFileXmlFe(std::string_view codiceFiscale, int progressivoFile);
std::string NomeArchivioFe(std::string_view codiceFiscale, int progressivoArchivio);
std::string IdentificativoFe(int numero, std::string_view modificatore, int anno, int progressivo);
// The output lines joined by CR LF as UTF-8 bytes, without signature and terminating zero.
std::string TestoXmlFe(const std::vector<std::string>& righe);
// The VAT natures the exchange system no longer accepts without a sub-code.
bool NaturaNonPiuAccettata(std::string_view natura);
