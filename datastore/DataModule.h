// The main data module TDC: nearly every table of the program with its data sources and
// report data sets, the one binary format every table file goes through, where each table file
// lives (shared by all companies or held per company), loading with a safety copy and the
// restore offer, saving, opening a company, the empty sample tables and document file names.
//
// One instance for the run (the program entry makes it right after TDcVantix and sets `DC`);
// tests make their own on a temporary data folder. Everything runs on the main thread.
//
// Folder texts end with "/". Names that come from the data (a company's short name, a
// customer's name) go into paths only through NomeSicuroPerFile and every built path is checked
// to stay inside the shared data folder, so a name cannot lead a load or a save elsewhere.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/ElencoTabelle.h"
#include "datastore/TableDesigns.h"
#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/CsvFormat.h"
#include "datastore/engine/MemTable.h"

struct TImpostazioniGlobali;
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Streams.h"
#include "platform/base/StringList.h"
#include "platform/db/DataSet.h"

class TDcVantix;
class TDC;

// A name from the data that cannot become a file or folder name.
ZV_DECLARE_EXCEPTION(ENomeFileNonValido, Exception);

// The cleaning rule for a name that goes into a path: blanks and control characters at both
// ends are dropped, then each of \ / : * ? " < > | and every control character left becomes
// "_". A name that is then empty or made of dots only ("." or "..") is refused with
// ENomeFileNonValido naming `cosa`. A name without those characters keeps its exact spelling.
std::string NomeSicuroPerFile(std::string_view nome, std::string_view cosa);

#define ZV_SORGENTI_DC(X)                                            \
    X(SourceArticoliInFattura, TabellaArticoliInFattura)             \
    X(SourceClienti, TabellaClienti)                                 \
    X(SourceClienteInFattura, TabellaClienteInFattura)               \
    X(SourceDitta, TabellaDitta)                                     \
    X(SourceFattureReport, TabellaFattureReport)                     \
    X(SourceArticoli, TabellaArticoli)                               \
    X(SourceFatture, TabellaFatture)                                 \
    X(SourceStampaArticoli, TabellaStampaArticoli)                   \
    X(SourceContributi, TabellaContributi)                           \
    X(SourceFattureFiltrate, TabellaFattureFiltrate)                 \
    X(SourceMastrino, TabellaMastrino)                               \
    X(SourceRiepilogo, TabellaRiepilogo)                             \
    X(SourceAppunti, TabellaAppunti)                                 \
    X(SourceRiepilogoIva, TabellaRiepilogoIva)                       \
    X(SourceAliquoteIva, TabellaAliquoteIva)                         \
    X(SourceRiepilogoContributi, TabellaRiepilogoContributi)         \
    X(SourceDettaglioCalcolo, TabellaDettaglioCalcolo)               \
    X(SourceAltroFatture, TabellaAltroFatture)                       \
    X(SourceUnitaMisura, TabellaUnitaMisura)                         \
    X(SourceDiciture, TabellaDiciture)                               \
    X(SourceCommenti, TabellaCommenti)                               \
    X(SourceFiscaleClienti, TabellaFiscaleClienti)                   \
    X(SourceDocumenti, TabellaDocumenti)                             \
    X(SourceDocumentiFiltrati, TabellaDocumentiFiltrati)             \
    X(SourceRiba, TabellaRiba)                                       \
    X(SourceFormati, TabellaFormati)                                 \
    X(SourceTipologieDocumenti, TabellaTipologieDocumenti)           \
    X(SourceRibaCreditore, TabellaRibaCreditore)                     \
    X(SourceClientiFiltrati, TabellaClientiFiltrati)                 \
    X(SourceGruppiClienti, TabellaGruppiClienti)                     \
    X(SourceGruppi, TabellaGruppi)                                   \
    X(SourceTrasporto, TabellaTrasporto)                             \
    X(SourceDocumentiImportati, TabellaDocumentiImportati)           \
    X(SourceVecchiArticoliInFattura, TabellaVecchiArticoliInFattura) \
    X(SourceVecchioClienteInFattura, TabellaVecchioClienteInFattura) \
    X(SrcListini, TabellaListini)                                    \
    X(SourceStampaContributi, TabellaStampaContributi)               \
    X(SourceComunicazioni, TabellaComunicazioni)                     \
    X(SourceScontiCliente, TabellaScontiCliente)

// What the construction takes from the program entry.
struct TOpzioniDC {
    // The program's command-line arguments ("-log" starts the trace log).
    std::vector<std::string> Argomenti;
    // The data version check with the upgrade, run by DCCreate after the sample tables are
    // written; false means backup-only mode (no table is loaded). None: nothing to check.
    std::function<bool(TDC&)> ControlloVersioneDati;
    // The first upgrade stage: every table and document file rewritten into the current
    // designs, ending with the new data version written. None: the stage is skipped.
    std::function<void(TDC&)> AggiornaTabelle;
    // Converts the current company's document files after custom fields were added.
    std::function<void(TDC&)> ConvertiDocumentiAzienda;
};

class TDC {
public:
    // Builds the tables from their designs, takes the designed field lists, starts the
    // settings and the shared data folder, registers the window messages, starts the trace log
    // when asked, links `vantix` and runs DCCreate.
    TDC(TDcVantix& vantix, TOpzioniDC opzioni = {});
    ~TDC();
    TDC(const TDC&) = delete;
    TDC& operator=(const TDC&) = delete;

#define ZV_DICHIARA_TABELLA(nome) TvekMemTable nome;
    ZV_TABELLE_DC(ZV_DICHIARA_TABELLA)
#undef ZV_DICHIARA_TABELLA
#define ZV_DICHIARA_SORGENTE(nome, tabella) TDataSource nome;
    ZV_SORGENTI_DC(ZV_DICHIARA_SORGENTE)
#undef ZV_DICHIARA_SORGENTE

    // The format of every table file; the two delimited-text formats no operation uses.
    TvekBinaryStreamFormat SaveFormat;
    TvekCSVStreamFormat SaveCsvFormat;
    TvekCSVStreamFormat CsvSaveFormat;

    // The numbers of "ZELVANO_OPEN_THIS_FATTURA" and "ZELVANO_UPDATE_TABLE".
    unsigned MsgOpenThisFattura = 0;
    unsigned MsgUpdateTable = 0;
    // The designed field names of the document tables, taken before any custom field exists.
    TStringList CampiArticoliInFattura;
    TStringList CampiClienteInFattura;
    // The unit-of-measure texts, rebuilt after each company open.
    TStringList ElencoUnitaMisura;
    // The user refused the data upgrade: no table is loaded for the rest of the run.
    bool ModalitaSoloBackup = false;
    // The shared data folder cannot be written (a read-only share or mount): documents are
    // viewed and printed, never saved, deleted or renumbered.
    bool SolaLettura = false;
    static constexpr const char* TestoSolaLettura =
        "L'archivio è in sola lettura: i documenti si possono consultare e stampare, ma non "
        "salvare, eliminare o rinumerare.";

    static constexpr const char* VersioneDati = "3.8.9";
    static constexpr const char* PrefissoDocumento = "Doc";
    static constexpr const char* PrefissoCampoAggiuntivo = "CstZv_";
    // The customers' bank-data row the archive stands on for a customer without bank data;
    // saves of TabellaFiscaleClienti leave it out.
    static constexpr const char* SegnapostoDatiBancari = "$Bogus$";

    // The second data module; raises once it is gone.
    TDcVantix& DcVantix();
    // Called by the second data module when it goes before this one.
    void ScollegaDcVantix() {
        vantix_ = nullptr;
    }
    // A table, data source or report data set of this module by its design name; null when
    // there is none.
    TvekMemTable* Tabella(std::string_view nome);
    TDataSource* Sorgente(std::string_view nome);
    TDataSet* ReportDataSet(std::string_view nome);

    // Reload hooks of "ZELVANO_UPDATE_TABLE"; they do nothing.
    void LoadTabellaArticoli() {}
    void LoadTabellaClienti() {}

    // --- folders and paths
    // True (shared) when the companies table has no field "Cnd" + nome or the open company's
    // flag is off.
    bool VerificaTabellaCondivisa(std::string_view nome);
    // SharedDir + cartella + "/" when shared, else with the open company's folder below it
    // (created). Raises ENomeFileNonValido when the company's short name cannot be a folder.
    std::string ComponiCartellaDati(bool condivisa, std::string_view cartella);
    // The open company's folder of "Data" + sub + "/", created.
    std::string ComponiCartellaAzienda(std::string_view sub);
    // The table file of the shared or company "Data" folder; `nome` may be a mask.
    std::string ComponiPercorsoTabella(bool condivisa, std::string_view nome);
    // prefisso + numero [+ "." + modificatore] + " - " + nome + " (d-m-yyyy)"; the name is
    // cleaned by NomeSicuroPerFile.
    static std::string ComponiNomeDocumento(std::string_view prefisso, int numero,
                                            std::string_view modificatore, std::string_view nome,
                                            TDateTime data);
    static std::string ComponiNomeFileDocumento(int numero, std::string_view modificatore,
                                                std::string_view nome, TDateTime data);
    std::string ComponiPercorsoDocumento(std::string_view cartellaArchivio, int numero,
                                         std::string_view modificatore, std::string_view nome,
                                         TDateTime data);

    // --- loading and saving
    // Empties the table and loads the file when it exists (a missing file leaves the table
    // empty), then sorts on the trimmed sort fields. A failure is reported in an error box
    // naming the table and raised again. The extension is matched without regard to case.
    void CaricaTabella(bool condivisa, TDataSet* tabella, std::string_view cartella,
                       std::string_view nome, std::string_view campiOrdinamento,
                       std::string_view estensione = "DAT");
    void CaricaTabella(bool condivisa, TDataSet* tabella, std::string_view cartella,
                       std::string_view nome) {
        CaricaTabella(condivisa, tabella, cartella, nome, "", "DAT");
    }
    void CaricaTabellaAuto(TDataSet* tabella, std::string_view cartella, std::string_view nome);
    // The guarded load: a good load refreshes the safety copy in "TableBkps"; a failed one
    // offers the copy once ("MsgQst.RestoreTable"), and raises "La tabella ... risulta essere
    // corrotta" when refused, missing or bad too. True after a good load.
    bool CaricaTabellaConBackup(TDataSet* tabella, const std::string& file,
                                TvekStreamFormatInterface* formato);
    // True once after `file` was restored from its safety copy by a load, with the copy's
    // modification time: what was written after it may be missing from the file.
    bool RipristinataDaBackup(const std::string& file, timespec& eta);
    // The safety copy's path: SharedDir + "TableBkps/" + the file's folders below SharedDir.
    std::string PercorsoBackup(const std::string& file);
    // Saves through SaveFormat to ComponiCartellaDati + nome + ".DAT" when the flag is 1
    // (atomically: the old file stays until the new one is complete). Failures raise.
    void SalvaTabella(bool condivisa, TDataSet* tabella, std::string_view cartella,
                      std::string_view nome, int salva);
    void SalvaTabellaAuto(TDataSet* tabella, std::string_view cartella, std::string_view nome,
                          int salva);
    // The file SalvaTabella writes: the existing one whatever the case of its name.
    std::string PercorsoSalvataggio(bool condivisa, std::string_view cartella,
                                    std::string_view nome);
    // The bytes SalvaTabella writes for a table.
    std::string ByteTabella(TDataSet& tabella);
    // The same bytes in room the data module keeps, valid until the next call: a year's index
    // is megabytes, and fresh memory for them at every save costs more than making them.
    std::string_view ByteTabellaInPosto(TDataSet& tabella);

    // --- the archive's changes (documents, index, stock, agent movements)
    // Their lock file's name and folder: the company's folder, or the shared data folder when
    // the company shares its stock or agent tables with others.
    static constexpr const char* FileBloccoArchivio = "Archivio.lck";
    std::string CartellaBloccoArchivio();
    // At a company open: completes a change a killed program left half made and removes what
    // it staged, when no other program is changing the archive now. True when one was
    // completed.
    bool CompletaModificheArchivio();

    // --- files another workstation may change
    // What a table's file looked like when it was last loaded or written here, so that a
    // writer holding the archive's lock reads again only what another program changed.
    static std::string FirmaFile(const std::string& file);
    void RegistraFirma(const TDataSet& tabella, const std::string& file, const std::string& firma);
    void RegistraFirma(const TDataSet& tabella, const std::string& file) {
        RegistraFirma(tabella, file, FirmaFile(file));
    }
    // True when the table was never tied to `file` or the file changed since.
    bool FileCambiato(const TDataSet& tabella, const std::string& file) const;

    // --- the company
    // Loads the current company's tables (TabellaDitta positioned on it by the caller).
    void CaricaTabelleAzienda();
    void CaricaTabellaListini();
    void CompletaFormatiStampa();
    void AggiornaElencoUnitaMisura();
    void ScriviTabelleCampione();

    // --- custom fields
    void CopiaCampiAggiuntivi(TDataSet& sorgente, TDataSet& destinazione);
    void AggiungiCampiArticoli();
    void AggiungiCampiClienti();

    // The first upgrade stage when installed; a failure is reported and ends the stage. False
    // after a failure.
    bool AggiornaTabelle();
    // The archive codes of the document types, distinct, in the types table's order.
    std::vector<std::string> CodiciArchivio();

    void DCCreate();
    void DCDestroy();

    // The display format of the filtered lists' six amount fields: the totals' decimals.
    void FormatoImporti(const TImpostazioniGlobali& impostazioni);

    // Carries the custom fields named in `campi` ("CstZv_" + name in the source) into the
    // target: a field of the same type and size is kept and takes the source's required flag
    // and precision, any other is made anew; the target is then opened empty. The registries
    // use it to bring the user's custom fields into the document tables.
    void CopiaDefinizioniAggiuntive(TvekMemTable& sorgente, TvekMemTable& destinazione,
                                    const TStringList& campi);

private:
    // Checks that a path built from the data stays inside the shared data folder.
    std::string Contenuto(std::string percorso);

    TDcVantix* vantix_;
    TOpzioniDC opzioni_;
    struct Voce {
        const char* nome;
        TvekMemTable* tabella;
    };
    std::vector<Voce> tabelle_;
    std::vector<std::pair<std::string, TDataSource*>> sorgenti_;
    std::map<const TDataSet*, std::pair<std::string, std::string>> firme_;
    std::map<std::string, timespec> ripristini_;
    bool distrutto_ = false;
    TMemoryStream byteInPosto_;
    // The settings handler that gives the amount fields their display format (-1: none).
    int gestoreImpostazioni_ = -1;
};

// The program's instance, set by the constructor (cleared by the destructor).
extern TDC* DC;
