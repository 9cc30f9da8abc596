// The document export walk shared by the summaries' database export and the web-edition
// export: the documents of a period (optionally of one customer and one archive) are picked
// from the company's yearly indexes, each document file's two tables are read (in memory; the
// last document's are left in the work files of "ExportsTemp"), and one row per document and
// one per document line reach the target's two tables, the key columns taken from the index
// row. Failures of single documents become lines of the error log
// "exportODBC.txt" of the per-user "logs" folder; the run shows its progress in the shared
// progress window and stops when the user asks.
//
// Rules:
// - Nothing is recomputed: values are copied by column name (typed where both sides hold the
//   same kind of value, else as text that the target field converts), empty booleans become
//   false, the keys and the two rounding corrections are set last.
// - The log starts empty with each run and holds every error line of the run: it is rewritten
//   at the end of each archive and year that has an index, and when the run stops. The
//   question "MsgErr.ExportODBC" comes at the end of each archive and year that logged lines.
// - Only the bare members "Cliente.cft" and "Articoli.aft" of a document file are ever read.
// - Main thread only; the message loop runs once per index row so that the stop button works.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"

class TDC;
class TDataSet;
class TFormAvanzamento;
class TvekMemTable;

// The documents the run picks.
struct TRichiestaEsportazione {
    TDateTime PrimaData = 0;
    TDateTime UltimaData = 0;
    // Empty: every customer; else the index's Denominazione exactly.
    std::string Cliente;
    // Empty: every archive; else that archive code exactly.
    std::string Archivio;
};

// Where the rows go. The walk appends to Documenti() and Righe() as to any data set, posts,
// then calls Registra; a failure of either is the row's refusal (the walk cancels and logs it).
class TDestinazioneEsportazione {
public:
    virtual ~TDestinazioneEsportazione() = default;
    // Step 4 of the run: empty or make the two tables. `interrotta` asks the progress window;
    // false when the run was stopped meanwhile.
    virtual bool Prepara(const std::function<bool()>& interrotta) = 0;
    virtual TDataSet& Documenti() = 0;
    virtual TDataSet& Righe() = 0;
    // Lines rows get IdxArticolo, the line's position from 0.
    virtual bool ConIdxArticolo() const = 0;
    // Text columns have their CR LF pairs joined by "§".
    virtual bool AppiattisceTesti() const = 0;
    // The row just posted into `tabella` is stored; raises when the store refuses it.
    virtual void Registra(TDataSet& tabella) { (void)tabella; }
};

// What a test or a caller watches: each status the progress window shows, and each stop check
// (numbered from 1 in the run) just before it asks the window.
struct TOsservaAvanzamento {
    std::function<void(TFormAvanzamento& finestra, std::string_view stato)> Stato;
    std::function<void(TFormAvanzamento& finestra, int controllo)> Controllo;
};

// The two tables of a document file, read in memory: only the bare members "Articoli.aft" and
// "Cliente.cft" are looked at, so nothing else of the archive can reach the disk. Reading
// them in memory spares the walk two durable writes per document; the last document read is
// left in the work files at the end of a run (TMembriDocumento::ScriviFileLavoro).
struct TMembriDocumento {
    bool Letto = false;  // the archive could be read
    bool HaArticoli = false;
    bool HaCliente = false;
    std::string Articoli;
    std::string Cliente;

    // False when the archive is missing or damaged.
    bool Leggi(const std::string& documento);
    // The two tables into the work files (those missing are deleted).
    void ScriviFileLavoro() const;
};

class TEsportazioneDocumenti {
public:
    TEsportazioneDocumenti(TDC& dc, TDestinazioneEsportazione& destinazione,
                           TFormAvanzamento* avanzamento);

    // The run (the drivers' steps 1-10): true when completed, false when stopped.
    bool Esegui(const TRichiestaEsportazione& richiesta);

    // Lets the message loop run once, then whether the user stopped the run.
    bool EsportazioneInterrotta();
    // The count pass: index rows that pass the filters (the document files are not looked at).
    int ContaDocumentiDaEsportare(const TRichiestaEsportazione& richiesta,
                                  const std::string& cartellaDati);
    // Each year of the period for one archive; negative when stopped.
    int EsportaPeriodo(const TRichiestaEsportazione& richiesta, const std::string& cartellaDati,
                       const std::string& archivio, int totale);
    // One archive and year; -1 when stopped, else the documents processed.
    int EsportaAnno(int anno, const std::string& archivio, const TRichiestaEsportazione& richiesta,
                    const std::string& cartellaDati, int totale);

    // The document's file name without extension, ": " and the text.
    static void AggiungiErroreEsportazione(TStringList& errori, int numero,
                                           std::string_view modificatore, std::string_view cliente,
                                           TDateTime data, std::string_view testo);
    // "exportODBC.txt" in the per-user "logs" folder.
    static std::string FileLog();
    // The work folder and its two work files, items first.
    static std::string CartellaLavoro();
    static TStringList FileLavoro();

    TOsservaAvanzamento OsservaAvanzamento;
    // The error lines of the run so far (what the log holds).
    const TStringList& Errori() const { return erroriRun_; }

private:
    void Avanza(const std::string& stato, int posizione, int massimo);
    void ScriviLog();
    void RigaDocumento(TDataSet& testata, TDataSet& indice, TStringList& errori);
    void RigaArticolo(TDataSet& articoli, int posizione, TDataSet& indice, TStringList& errori);
    void Rifiutata(TDataSet& tabella, const std::exception& e, const std::string& prefisso,
                   TDataSet& indice, TStringList& errori);
    std::string IndiceAnno(const std::string& cartellaDati, const std::string& archivio,
                           int anno) const;
    std::vector<std::string> Archivi(const TRichiestaEsportazione& richiesta) const;

    TDC& dc_;
    TDestinazioneEsportazione& destinazione_;
    TFormAvanzamento* avanzamento_;
    TStringList erroriRun_;
    int controlli_ = 0;
    TMembriDocumento ultimo_;
    bool letto_ = false;
};

// Line breaks of a text column: each CR LF pair becomes "§", a final one is dropped.
std::string AppiattisciTesto(std::string_view testo);
