// The data version check and the upgrade stages. See VersioneDati.h.
#include "datastore/VersioneDati.h"

#include "Support/Cartelle.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Versioni.h"
#include "datastore/AggiornaTabelle.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "platform/base/DateTime.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"

namespace VersioneDati {

namespace {

// Prefix of the start argument that forces an upgrade; what follows it is the value, so
// "FORCE_DATA_UPDATE:1" turns it on.
constexpr std::string_view kForza = "FORCE_DATA_UPDATE:";

// A field the row lacks counts as 0, so the totals below can be summed over tables that do not
// have every column. FindField is used for this reason: a missing field comes back as null and is
// tested here.
double Campo(TDataSet& riga, const char* nome) {
    TField* f = riga.FindField(nome);
    return f ? f->AsFloat() : 0.0;
}

// Loads the file into a scratch table, lets `cambia` edit each row, and saves it back over the
// file (always, as the stage does, even when nothing changed).
template <typename Cambia>
void RiscriviTabella(TDC& dc, const std::string& percorso, Cambia cambia) {
    const std::string file = ResolvePath(percorso);
    // A missing file is skipped without an error, so callers can pass the path of a table that a
    // company does not have.
    if (!FileExists(file)) return;
    TvekMemTable t;
    t.LoadFromFileViaFormat(file, &dc.SaveFormat);
    t.First();
    while (!t.Eof()) {
        t.Edit();
        cambia(t);
        t.Post();
        t.Next();
    }
    // The save comes after the last row, so an exception thrown while a row is edited leaves the
    // file on disk as it was.
    t.SaveToFileViaFormat(file, &dc.SaveFormat);
}

void NormalizzaClienti(TDC& dc, const std::string& percorso) {
    RiscriviTabella(dc, percorso, [](TvekMemTable& t) {
        // Only where it is empty: a payment mode the user set stays, and a second run (an
        // upgrade repeated after an interruption) changes nothing.
        TField* modalita = t.FieldByName("ModalitaPagamento");
        if (modalita->AsString().empty())
            modalita->SetAsString(t.FieldByName("BancaAppoggio")->AsString());
    });
}

void NormalizzaArticoli(TDC& dc, const std::string& percorso) {
    RiscriviTabella(dc, percorso, [](TvekMemTable& t) {
        TField* listino = t.FieldByName("Listino");
        // Only a null price list is filled in. An existing value stays, so repeating the step
        // gives the same file.
        if (listino->IsNull()) listino->SetAsString("Standard");
    });
}

// Visits every company of the companies table in order, each made current.
template <typename Visita>
void PerOgniAzienda(TDC& dc, Visita visita) {
    // The walk moves the cursor of the shared companies table, and the visits depend on it:
    // ConvertiDocumentiAzienda reads the company name from the current row. A visit must therefore
    // leave the cursor where it is. A closed table gives no visits and no error, so callers have
    // to load it first.
    TvekMemTable& ditte = dc.TabellaDitta;
    if (!ditte.Active()) return;
    ditte.First();
    while (!ditte.Eof()) {
        visita();
        ditte.Next();
    }
}

}  // namespace

bool VerificaVersioneDati() {
    TConfigurazione* cfg = GetConfigurazione();
    // The in-progress flag is tested before the version, so an upgrade that was cut short is due
    // again whatever version is stored.
    if (cfg->ReadBool(Sezione, ChiaveInCorso, false)) return true;
    // With no stored version the data counts as "1.0.0".
    const std::string memorizzata = cfg->ReadString(Sezione, ChiaveVersione, "1.0.0");
    // Group by group: "3.10" is newer than "3.8.8", which the single number would miss.
    return CompareVersions(memorizzata, TDC::VersioneDati) < 0;
}

// The first argument with the prefix decides and later ones are not read: "FORCE_DATA_UPDATE:0"
// followed by "FORCE_DATA_UPDATE:1" gives false. Blanks around the argument and its value are
// trimmed, but the prefix must match in case.
bool ForzaAggiornamentoDati(const std::vector<std::string>& argomenti) {
    for (const std::string& a : argomenti) {
        const std::string t = Trim(a);
        if (t.compare(0, kForza.size(), kForza) != 0) continue;
        return Trim(t.substr(kForza.size())) == "1";
    }
    return false;
}

// Both questions must be answered with 6; any other answer to the first ends the exchange before
// the second is shown.
bool ConfermaAggiornamento() {
    if (MsgQuestionTitled("MsgQst.ConfirmDbUpdate",
                          "E' stata installata una versione più aggiornata di Zelvano. Prima di "
                          "poter utilizzare Zelvano è necessario importare le tabelle. Procedere "
                          "con l'importazione delle tabelle?",
                          "Aggiornamento tabelle") != 6)
        return false;
    return MsgQuestion("MsgQst.ContinueDbUpdate",
                       "Il processo di aggiornamento potrebbe richiedere diversi minuti. Durante "
                       "questo periodo è indispensabile evitare l'interruzione forzata del "
                       "processo fino all'avvio di Zelvano. Continuare con il processo di "
                       "aggiornamento?") == 6;
}

// Walks the tree with a list of folders still to visit and stops at the first file found. Folders
// alone do not count: a data folder holding nothing but empty subfolders is still empty.
bool CartellaDatiVuota() {
    std::vector<std::string> pendenti{SharedSubDir("Data")};
    while (!pendenti.empty()) {
        const std::string cartella = pendenti.back();
        pendenti.pop_back();
        if (!ListFolder(cartella, "*", true, false).empty()) return false;
        // Names are appended directly, so each path on the list has to end with a separator.
        for (const std::string& nome : ListFolder(cartella, "*", false, true))
            pendenti.push_back(cartella + nome + "/");
    }
    return true;
}

// Returns true when the data is ready for use, and false when the user declines, the backup fails
// or a stage fails. The order matters: the backup is made and its path stored before the
// in-progress flag is set, the flag is set before any table is converted, and the new version is
// written only after every stage has succeeded.
bool ControllaVersioneDati(TDC& dc, const std::vector<std::string>& argomenti) {
    if (!VerificaVersioneDati() && !ForzaAggiornamentoDati(argomenti)) return true;
    TConfigurazione* cfg = GetConfigurazione();
    // With no files there is nothing to convert, so the current version is recorded without
    // questions or a backup.
    if (CartellaDatiVuota()) {
        cfg->WriteString(Sezione, ChiaveVersione, TDC::VersioneDati);
        cfg->WriteBool(Sezione, ChiaveInCorso, false);
        return true;
    }
    // A refusal leaves the stored version and the flag untouched, so the upgrade stays due.
    if (!ConfermaAggiornamento()) return false;
    // An upgrade cut short keeps the backup made before it began: a second one would hold
    // the half-upgraded files.
    TConfigurazione* impostazioni = GetConfigurazione();
    std::string backup = impostazioni->ReadBool(Sezione, ChiaveInCorso, false)
                             ? impostazioni->ReadString(Sezione, ChiaveBackup, "")
                             : std::string();
    try {
        // A remembered backup is reused only while its file still exists; otherwise a new one is
        // made.
        if (backup.empty() || !FileExists(backup)) {
            backup = BackupDati();
            // Stored before the flag goes up. If the program stops between the two writes, the
            // flag is still down, no table has been touched, and the next run simply makes a new
            // backup.
            impostazioni->WriteString(Sezione, ChiaveBackup, backup);
        }
    } catch (const std::exception& e) {
        ReportCaught(e,
                     "Non è stato possibile creare la copia di sicurezza dei dati: "
                     "l'aggiornamento non è stato eseguito.\n\nEccezione: '" +
                         std::string(e.what()) + "'",
                     "ControllaVersioneDati", 1);
        return false;
    }
    MsgInfo("MsgInfo.BackupAggiornamento",
            "Prima dell'aggiornamento è stata salvata una copia dei dati in:\n" + backup);
    cfg->WriteBool(Sezione, ChiaveInCorso, true);
    // Without the document types no archive would be converted: the upgrade is not done.
    bool riuscito = !dc.CodiciArchivio().empty() && dc.AggiornaTabelle();
    if (riuscito) {
        try {
            NormalizzaAnagrafiche(dc);
            RicalcolaTotaliElenchi(dc);
        } catch (const std::exception& e) {
            ReportCaught(e,
                         "Si è verificato un errore nell'aggiornamento dei dati.\n\nEccezione: '" +
                             std::string(e.what()) + "'",
                         "ControllaVersioneDati", 1);
            // An exception here ends in the same exit as a failed table conversion, with the flag
            // still set.
            riuscito = false;
        }
    }
    if (!riuscito) {
        // The flag stays set: the next start runs the whole upgrade again.
        MsgErrorParams("MsgErr.AggiornamentoInterrotto",
                       "L'aggiornamento dei dati non è stato completato e verrà ripetuto al "
                       "prossimo avvio. La copia dei dati precedente all'aggiornamento si trova "
                       "in:\n{0}",
                       {backup});
        return false;
    }
    // The version is written before the flag is cleared. A stop between the two leaves the flag
    // and the backup path in place, so the repeated run keeps the original backup. The path is
    // cleared last because it is read only while the flag is set.
    cfg->WriteString(Sezione, ChiaveVersione, TDC::VersioneDati);
    cfg->WriteBool(Sezione, ChiaveInCorso, false);
    cfg->WriteString(Sezione, ChiaveBackup, "");
    return true;
}

// Packs the whole shared folder except the earlier upgrade backups, and returns the path of the
// new zip. Errors pass to the caller, which then refuses to upgrade.
std::string BackupDati() {
    const std::string radice = SharedDir();
    const std::string cartella = SharedSubDir("UpgradeBackups");
    TZip zip;
    zip.Compression = TZipCompression::zcDeflateOrStore;
    // The empty entry stands for the shared folder itself; all other entries are paths relative to
    // it.
    std::vector<std::string> pendenti{""};
    while (!pendenti.empty()) {
        const std::string relativa = pendenti.back();
        pendenti.pop_back();
        const std::string assoluta = radice + relativa;
        for (const std::string& nome : ListFolder(assoluta, "*", false, true)) {
            // Skipped at the top level only and in any letter case. Otherwise each backup would
            // contain all the earlier ones.
            if (relativa.empty() && UpperCase(nome) == "UPGRADEBACKUPS") continue;
            pendenti.push_back(relativa + nome + "/");
        }
        for (const std::string& nome : ListFolder(assoluta, "*", true, false))
            zip.AddFile(assoluta + nome, relativa + nome);
    }
    // Named to the second, and never over an earlier backup.
    const std::string nome = cartella + "Dati." + FormatDateTime("yyyymmdd.hhnnss", Now());
    zip.FileName = nome + ".zip";
    // If the plain name is taken, "-2" is tried, then "-3", until a free name is found.
    for (int n = 2; FileExists(zip.FileName); ++n) zip.FileName = nome + "-" + IntToStr(n) + ".zip";
    zip.Overwrite = false;
    zip.Save();
    return zip.FileName;
}

// Brings one set of table files to the structure of the modules' own tables: the shared set when
// `condivisa` is true, otherwise the company set.
void AggiornaTabelleDitta(TDC& dc, bool condivisa) {
    TDcVantix& vantix = dc.DcVantix();
    auto aggiorna = [&](const char* file, TvekMemTable* tabella) {
        // A name in the lists without a matching table stops the upgrade instead of leaving its
        // file unconverted unnoticed.
        if (!tabella) throw Exception(std::string("Tabella non disponibile: ") + file);
        UpgradeTableFiles(dc.ComponiPercorsoTabella(condivisa, file), *tabella, dc.SaveFormat);
    };
    // Each name serves twice: "Clienti" is the file name and, with the prefix, the table
    // "TabellaClienti".
    for (const char* nome :
         {"Appunti", "Clienti", "Articoli", "Contributi", "AliquoteIva", "UnitaMisura",
          "AltroFatture", "Commenti", "Diciture", "FiscaleClienti", "DocumentiImportati"})
        aggiorna(nome, dc.Tabella(std::string("Tabella") + nome));
    // The wildcard takes in every file whose name begins with the archive code; all of them get
    // the structure of TabellaFatture.
    for (const std::string& codice : dc.CodiciArchivio())
        UpgradeTableFiles(dc.ComponiPercorsoTabella(condivisa, codice + "*"), dc.TabellaFatture,
                          dc.SaveFormat);
    for (const char* nome :
         {"Agenti", "MovimentiAgente", "CondizioniAgente", "Magazzino", "Carichi", "SistemaTS",
          "SpeseTS", "FattureTS", "FeDitta", "FeInvio", "FeEsito", "FeInvioFatture"})
        aggiorna(nome, vantix.Tabella(std::string("Tabella") + nome));
}

// Converts the document archives of the company that is current in TabellaDitta, one folder per
// archive code.
void ConvertiDocumentiAzienda(TDC& dc) {
    const std::string lavoro = SharedSubDir("ImportsTemp");
    const std::string campioni = SharedSubDir("TableSamples");
    // Pairs each table file with the table that gives its target structure.
    const std::vector<TArchiveTable> tabelle = {
        {lavoro + "Articoli.aft", &dc.TabellaArticoliInFattura},
        {lavoro + "Cliente.cft", &dc.TabellaClienteInFattura}};
    const std::string azienda = NomeSicuroPerFile(
        dc.TabellaDitta.FieldByName("DenominazioneBreve")->AsString(), "cartella dell'azienda");
    bool primo = true;
    for (const std::string& codice : dc.CodiciArchivio()) {
        const std::string cartella = ResolvePath(
            SharedSubDir("Data/" + azienda + "/" + NomeSicuroPerFile(codice, "archivio")));
        ForceDirectories(cartella);
        // The samples folder is passed with the first archive code only, so it is handed over once
        // per company.
        UpgradeArchiveTables(PathJoin(cartella, "*.zvt"), lavoro, tabelle, dc.SaveFormat, false,
                             primo ? campioni : std::string());
        primo = false;
    }
}

void AggiornaTabelle(TDC& dc) {
    // The companies file has to be converted before it is loaded below, because the loaded rows
    // drive the walk over the companies.
    UpgradeTableFiles(dc.ComponiPercorsoTabella(true, "Ditta"), dc.TabellaDitta, dc.SaveFormat);
    UpgradeTableFiles(dc.ComponiPercorsoTabella(true, "FeDitta"), dc.DcVantix().TabellaFeDitta,
                      dc.SaveFormat);
    dc.CaricaTabella(true, &dc.TabellaDitta, "Data", "Ditta", "Ordine");
    PerOgniAzienda(dc, [&] {
        AggiornaTabelleDitta(dc, false);
        ConvertiDocumentiAzienda(dc);
        UpgradeTableFiles(SharedSubDir("TableSamples") + "StampaArticoli.dat",
                          dc.TabellaStampaArticoli, dc.SaveFormat);
    });
    AggiornaTabelleDitta(dc, true);
}

void InstallaAggiornamento(TOpzioniDC& opzioni) {
    std::vector<std::string> argomenti = opzioni.Argomenti;
    // The arguments are captured by copy, since the callback runs after this function has
    // returned.
    opzioni.ControlloVersioneDati = [argomenti](TDC& dc) {
        return ControllaVersioneDati(dc, argomenti);
    };
    opzioni.AggiornaTabelle = [](TDC& dc) { AggiornaTabelle(dc); };
    opzioni.ConvertiDocumentiAzienda = [](TDC& dc) { ConvertiDocumentiAzienda(dc); };
}

void NormalizzaAnagrafiche(TDC& dc) {
    // The walk below does nothing on a closed or empty companies table, so it is loaded here when
    // needed.
    if (!dc.TabellaDitta.Active() || dc.TabellaDitta.IsEmpty())
        dc.CaricaTabella(true, &dc.TabellaDitta, "Data", "Ditta", "Ordine");
    NormalizzaArticoli(dc, dc.ComponiPercorsoTabella(true, "Articoli"));
    NormalizzaClienti(dc, dc.ComponiPercorsoTabella(true, "Clienti"));
    PerOgniAzienda(dc, [&] {
        NormalizzaClienti(dc, dc.ComponiPercorsoTabella(false, "Clienti"));
        NormalizzaArticoli(dc, dc.ComponiPercorsoTabella(false, "Articoli"));
    });
}

void RicalcolaTotaliElenchi(TDC& dc) {
    const std::vector<std::string> archivi = dc.CodiciArchivio();
    PerOgniAzienda(dc, [&] {
        for (const std::string& codice : archivi) {
            const std::string maschera = dc.ComponiPercorsoTabella(false, codice + "*");
            // The listing gives bare file names, so the folder is put back in front of each one
            // below.
            for (const std::string& nome :
                 ListFolder(ExtractFilePath(maschera), ExtractFileName(maschera))) {
                // Neither total is an input of the other's formula, so their order is free and a
                // repeated run gives the same values.
                RiscriviTabella(dc, ExtractFilePath(maschera) + nome, [](TvekMemTable& t) {
                    t.FieldByName("ImportoComplessivo")->SetAsFloat(CalcolaImportoComplessivo(t));
                    t.FieldByName("ImportoPagare")->SetAsFloat(CalcolaImportoPagare(t));
                });
            }
        }
    });
}

// Each amount is added with the sign it has in the row, so a deduction lowers the total only if it
// is stored as negative. With ImportoTotale 100, ScontoTotale 10, IVATotale 22, RitenutaTotale -20
// and the rest 0, the result is 112.
double CalcolaImportoComplessivo(TDataSet& riga) {
    return Campo(riga, "ImportoTotale") + Campo(riga, "ScontoTotale") +
           Campo(riga, "AliquotaTotale") + Campo(riga, "IVATotale") +
           Campo(riga, "RitenutaTotale") + Campo(riga, "RitenutaEnasarcoTotale") +
           Campo(riga, "ScostamentoScorporoNegativo");
}

// Differs from CalcolaImportoComplessivo in two ways: ScontoTotale is left out and IvaSeparata is
// subtracted. The same row with IvaSeparata 22 gives 100 + 22 - 20 - 22 = 80.
double CalcolaImportoPagare(TDataSet& riga) {
    return Campo(riga, "ImportoTotale") + Campo(riga, "AliquotaTotale") + Campo(riga, "IVATotale") +
           Campo(riga, "RitenutaTotale") + Campo(riga, "RitenutaEnasarcoTotale") +
           Campo(riga, "ScostamentoScorporoNegativo") - Campo(riga, "IvaSeparata");
}

}  // namespace VersioneDati
