// The e-invoice files of one command (a sending of many documents, one export) and the
// numbers they use, made durable as one change: the files first (written under temporary
// names, flushed together through a SyncGroup, renamed to their own names, their folders
// synced), then the counters ("FeCount"), the company's count ("Ditta"), the sending tables and
// the documents' sending numbers and outcomes in their indexes, in one change of the archive
// (TScritturaArchivio). A kill before that change leaves no number used (the files it wrote
// are removed by the next batch of the folder); a kill after it leaves every file of the
// numbers used.
//
// Made at the start of the command, it holds the archive's lock until it goes, and reads
// again what another workstation wrote since: the counters, the companies and the sending
// tables (the indexes are read again when the change is made). Between, the tables change in
// memory only; the documents' indexes, which the command loads one after the other, take
// their changes when the change is made.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/SafeFile.h"

class IArchivioDocumenti;
class TChiaveDocumento;
class TDC;
class TDataSet;
class TScritturaArchivio;

class TLottoFe {
public:
    // `cartella`: the folder the batch writes its files into ("" none); the files there that
    // carry a number the counters never handed out are a killed batch's and go. Raises
    // "Archivio in uso da <host>: riprovare" when the lock cannot be taken.
    TLottoFe(TDC& dc, IArchivioDocumenti& archivio, const std::string& cartella);
    ~TLottoFe();
    TLottoFe(const TLottoFe&) = delete;
    TLottoFe& operator=(const TLottoFe&) = delete;

    // The file's new bytes; they replace it, durable, just before the change is made.
    void ScriviFile(const std::string& percorso, std::string_view byte);
    // A table of the data modules changed in memory, saved with the change under its name
    // ("FeCount", "Ditta", "FeInvio", ...); `azienda`: in the company's folder whatever the
    // sharing rule.
    void TabellaCambiata(TDataSet& tabella, const std::string& nome, bool azienda);
    // The document of the index row one more file (FeProgressivo + 1); the loaded index is the
    // row's (type current in the archive, `anno`).
    void AvanzaProgressivo(const std::string& tipologia, int anno, int numero,
                           const std::string& modificatore);
    // How many files of the document this batch counted and has not yet recorded.
    int ProgressiviInSospeso(const std::string& tipologia, int anno, int numero,
                             const std::string& modificatore) const;
    // The document's latest outcome (Avanzamento), when its index holds it.
    void ImpostaAvanzamento(const TChiaveDocumento& chiave, const std::string& esito);
    // Puts the archive's index on the document, loading it only when another index is loaded
    // or its file changed (under the lock, only this batch could have changed it, and does
    // so at the change); false when the loaded index does not hold the document.
    bool TrovaDocumento(const TChiaveDocumento& chiave);
    // Makes the change; afterwards the batch holds nothing (a second call does nothing).
    void Conferma();

private:
    struct Documento {
        std::string tipologia;
        int anno = 0;
        int numero = 0;
        std::string modificatore;
        int progressivi = 0;
        std::optional<std::string> avanzamento;
    };
    struct Tabella {
        TDataSet* tabella;
        std::string nome;
        bool azienda;
    };
    Documento& Voce(const std::string& tipologia, int anno, int numero,
                    const std::string& modificatore);
    void RileggiSeCambiata(TDataSet& tabella, bool condivisa, const char* nome, const char* ordine);
    void RimuoviFileNonRegistrati(const std::string& cartella);
    void RendiDurevoliFile();
    void RimuoviProvvisori();
    // False when no index changed.
    bool PreparaElenchi(TScritturaArchivio& scrittura);

    TDC& dc_;
    IArchivioDocumenti& archivio_;
    std::unique_ptr<TScritturaArchivio> scrittura_;
    // Each file written under its temporary name, then its own; their flushes.
    std::vector<std::pair<std::string, std::string>> file_;
    SyncGroup gruppo_;
    std::vector<Tabella> tabelle_;
    // By index file (in the order first seen), then by document.
    std::vector<std::string> elenchi_;
    std::map<std::string, std::vector<Documento>> documenti_;
    std::map<std::string, std::pair<std::string, std::size_t>> posizioni_;
};
