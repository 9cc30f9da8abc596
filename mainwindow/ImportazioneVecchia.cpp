/*
 * Imports old tables and old documents over the current ones, after a question and a folder
 * choice. A table is read into a separate memory table before it replaces the live one. Documents
 * go through two phases: ImpacchettaDocumento packs each old pair into a work folder, then a
 * journal of file moves swaps them with the documents of the year. Archive lists are rebuilt only
 * after a swap that succeeded. ImportaFatture is the interactive way in, and
 * ImportaDocumentiVecchiaVersione does the work without asking anything.
 */
#include "mainwindow/ImportazioneVecchia.h"

#include <cctype>
#include <memory>
#include <vector>

#include "Support/Cartelle.h"
#include "Support/DateHelpers.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "Support/StandardPrompt.h"
#include "archive/ArchivioDocumenti.h"
#include "datastore/AggiornaTabelle.h"
#include "datastore/DataModule.h"
#include "datastore/VersioneDati.h"
#include "datastore/engine/MemTable.h"
#include "documents/FileDocumento.h"
#include "documents/GiornaleModifiche.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

const char* const kDomanda =
    "L'operazione sovrascriverà i contenuti attuali. Si desidera continuare?";

// Empties a folder of the files a previous run may have left.
void Svuota(const std::string& cartella) {
    // The listed names come without their folder, so `cartella` must end with a separator.
    for (const std::string& f : ListFolder(cartella, "*")) DeleteFile(cartella + f);
}

}  // namespace

// Loads both tables through the data module's format hook and leaves the writing to
// ComprimiTabelleDocumento. An exception is reported and turned into false, so the caller can
// finish its loop and write the error list instead of being unwound.
bool TImportazioneVecchia::ImpacchettaDocumento(const std::string& cft, const std::string& aft,
                                                const std::string& documento,
                                                const std::string& lavoro) {
    try {
        TvekMemTable cliente, articoli;
        cliente.LoadFromFileViaFormat(ResolvePath(cft), &dc_.SaveFormat);
        articoli.LoadFromFileViaFormat(ResolvePath(aft), &dc_.SaveFormat);
        if (!cliente.Active()) cliente.Open();
        if (!articoli.Active()) articoli.Open();
        return ComprimiTabelleDocumento(dc_, articoli, cliente, documento, lavoro);
    } catch (const std::exception& e) {
        ReportCaught(e, "", "ImportaArchivioVecchio", 2);
        return false;
    }
}

// Only the leading letters are replaced. A name that starts with a digit just gains the prefix,
// "12 (3-2-2005)" giving "Doc12 (3-2-2005)", and a name of letters alone becomes "Doc".
std::string NomeDocumentoImportato(std::string_view vecchio) {
    // The cast in the loop matters for accented letters: as a plain char they may be negative,
    // which isalpha does not accept.
    std::size_t i = 0;
    while (i < vecchio.size() && std::isalpha(static_cast<unsigned char>(vecchio[i]))) ++i;
    return "Doc" + std::string(vecchio.substr(i));
}

// `cartella` is written only when the result is true, and it then ends with a separator, so
// callers append names to it directly.
bool TImportazioneVecchia::ScegliCartella(std::string& cartella) {
    if (ShowMessageBox(kDomanda, "Conferma importazione", MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    TFolderBrowse scelta;
    scelta.Title = "Seleziona la cartella contenente la vecchia versione";
    if (!scelta.Execute()) return false;
    cartella = ConSeparatore(scelta.Directory);
    return true;
}

// Reading and copying are guarded apart because they fail differently: a file that does not read
// leaves `tabella` untouched, while a failed copy may have changed it and needs the reload from
// its own file.
bool TImportazioneVecchia::ImportaTabellaVecchiaVersione(TDataSet& tabella,
                                                         const std::string& cartella,
                                                         const std::string& nome) {
    std::string vecchia;
    if (!ScegliCartella(vecchia)) return false;
    const std::string file = vecchia + cartella + "/" + nome + ".dat";
    if (!FileExists(file)) {
        ShowErrorBoxTitled("Errore accedendo il file " + file + ".", "Errore lettura");
        return false;
    }
    TvekMemTable origine;
    try {
        origine.LoadFromFileViaFormat(ResolvePath(file), &dc_.SaveFormat);
        if (!origine.Active()) origine.Open();
    } catch (const std::exception& e) {
        ShowErrorBoxTitled("Errore accedendo il file " + file + ". " + e.what(), "Errore lettura");
        return false;
    }
    try {
        // An old table without rows stays without rows.
        CopyTable(origine, tabella, true);
    } catch (const std::exception& e) {
        ReportCaught(e, "", "ImportaTabellaVecchiaVersione", 2);
        MsgErrorTitled("MsgErr.CantImportTable",
                       "Si è verificato un errore nell'importazione della tabella. La tabella "
                       "non è stata modificata.",
                       "Importazione fallita");
        // Half a copy must not stay in memory, where a later save would write it.
        dc_.CaricaTabellaAuto(&tabella, cartella, nome);
        return false;
    }
    MsgInfoTitled("MsgInfo.TableImportOk", "Importazione tabella avvenuta con successo",
                  "Importazione conclusa");
    dc_.SalvaTabellaAuto(&tabella, cartella, nome, 1);
    return true;
}

// The folder is asked for once; the year is asked for again until it is valid or left empty, which
// cancels the import.
bool TImportazioneVecchia::ImportaFatture() {
    std::string vecchia;
    if (!ScegliCartella(vecchia)) return false;
    for (;;) {
        std::unique_ptr<TFormStandardPrompt> richiesta(StandardPrompt::Create());
        if (!richiesta) return false;
        const std::string anno = richiesta->Prompt("Specificare anno da importare", "Anno");
        if (anno.empty()) {
            MsgInfoTitled("MsgInfo.CancelledOpOk", "Operazione annullata su richiesta dell'utente",
                          "Importazione annullata");
            return false;
        }
        // Text that is not a number becomes -1. The length test turns away "05" and "12005", the
        // sign test turns away "-123", and "2005" passes both.
        const int valore = StrToIntDef(anno, -1);
        if (anno.size() != 4 || valore < 0) {
            MsgErrorTitled("MsgErr.InvalidYear",
                           "L'anno indicato non sembra essere nel formato corretto. L'anno deve "
                           "essere composto da 4 cifre.",
                           "Errore formato");
            continue;
        }
        return ImportaDocumentiVecchiaVersione(vecchia, valore);
    }
}

// `riuscito` carries the outcome through the phases: once it is false, the swap and the rebuilding
// of the lists are skipped, and only the error message and the error file remain.
bool TImportazioneVecchia::ImportaDocumentiVecchiaVersione(const std::string& vecchiaCartella,
                                                           int anno) {
    const std::string vecchia = ConSeparatore(vecchiaCartella);
    const std::string testoAnno = IntToStr(anno);
    const std::string lavoro = UserDataTempSubDir("ImportsTemp");
    const std::string nuovi = lavoro + "Nuovi/";
    TStringList errori;
    std::unique_ptr<TStringList> codici = ElencoTipiArchivio();

    // 1. Every old pair packed into the work folder; nothing of the company is touched yet.
    bool riuscito = true;
    for (int c = 0; c < codici->Count() && riuscito; ++c) {
        const std::string codice = (*codici)[c];
        const std::string origine = vecchia + codice + "/";
        const std::string destinazione = nuovi + codice + "/";
        ForceDirectories(destinazione);
        // Phase 2 moves every .zvt it finds here into the archive, so a file left by an
        // interrupted run would end up among the company's documents.
        Svuota(destinazione);
        // Old names end with the date in brackets, so for 2005 the pattern "*2005).cft" finds
        // "Fattura12 - Rossi (3-2-2005).cft".
        for (const std::string& cft : ListFolder(origine, "*" + testoAnno + ").cft")) {
            // Cuts the four characters of ".cft", leaving the name that the two files of the pair
            // share.
            const std::string nome = cft.substr(0, cft.size() - 4);
            const std::string aft = origine + nome + ".aft";
            if (!FileExists(aft)) {
                // A header without its lines would only fail later, when opened.
                errori.Add("Documento incompleto, non importato: '" + origine + cft + "'.");
                continue;
            }
            if (!ImpacchettaDocumento(origine + cft, aft,
                                      destinazione + NomeDocumentoImportato(nome) + ".zvt",
                                      lavoro)) {
                // An incomplete pair is only noted, but a failed packing stops the import. The
                // inner loop still tries the other documents of this code, so the list can name
                // several failures; the later codes are not visited.
                errori.Add("Impossibile chiudere il file '" + origine + cft + "'.");
                riuscito = false;
            }
        }
    }

    // 2. The year's documents go to the backup folder and the packed ones take their place,
    // all or nothing.
    if (riuscito) {
        // The time in the name keeps this run's backup apart from those of earlier imports of the
        // same year.
        const std::string backup =
            lavoro + "Backup " + testoAnno + " " + TimestampText(Now()) + "/";
        // One journal covers all the archive codes, so a move that fails in the last folder also
        // takes back the swaps made in the earlier ones.
        TGiornaleModifiche giornale;
        for (int c = 0; c < codici->Count() && riuscito; ++c) {
            const std::string codice = (*codici)[c];
            const std::string archivio = dc_.ComponiCartellaAzienda(codice);
            const std::string conservati = backup + codice + "/";
            ForceDirectories(conservati);
            // The current documents must leave first, because an imported one may have the same
            // name and needs the place free. After a failed move the `&&` keeps any further move
            // from being tried.
            for (const std::string& f : ListFolder(archivio, "*" + testoAnno + ").zvt"))
                riuscito = riuscito && giornale.Sposta(archivio + f, conservati + f);
            for (const std::string& f : ListFolder(nuovi + codice + "/", "*.zvt"))
                riuscito = riuscito && giornale.Sposta(nuovi + codice + "/" + f, archivio + f);
        }
        // `backup_` is set only once the moves are confirmed, so CartellaBackup does not point to
        // the folder of an import that was taken back.
        if (riuscito) {
            giornale.Conferma();
            backup_ = backup;
        } else {
            giornale.Annulla();
            errori.Add("Impossibile sostituire i documenti dell'anno " + testoAnno + ".");
        }
    }

    if (riuscito) {
        // The conversion comes first, so the lists are rebuilt from documents already converted.
        VersioneDati::ConvertiDocumentiAzienda(dc_);
        for (int c = 0; c < codici->Count(); ++c)
            archivio_.RicostruisciElencoDocumenti((*codici)[c], anno);
    } else {
        MsgErrorTitled("MsgErr.ImportFailed",
                       "Non è stato possibile importare i documenti: i documenti dell'anno sono "
                       "rimasti come erano. L'elenco degli errori è nel file import.err.",
                       "Importazione fallita");
    }
    // The file is written after a success too. It then lists the incomplete pairs or is empty,
    // which clears the errors of the previous run.
    std::string testo;
    for (int i = 0; i < errori.Count(); ++i) testo += errori[i] + "\r\n";
    WriteFileAtomically(UserAppSubDir("logs") + "import.err", testo);
    return riuscito;
}
