// The main window's company work besides opening: the downloaded report templates installed
// into the opened company with their status file, the report backup taken first, and the
// restore of the user data from a backup, which ends the program.
#include <memory>

#include "Support/Cartelle.h"
#include "Support/ConfermaLista.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "mail/Salvoria.h"
#include "mainwindow/AggiornamentiReport.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/ui/UiService.h"
#include "platform/zip/Zip.h"

// Every operation of the window leaves its trace under the window's source name.
#define ZV_TRACCIA() TraceLog("AnteprimaFattura", __LINE__, "", 1)

namespace {

// The opened company's report folder; "" without an opened company.
std::string CartellaReportAzienda() {
    // The field may be read only from an open table with a record. The empty result is what the
    // callers test to know that there is no folder to work on.
    if (!DC || !DC->TabellaDitta.Active() || DC->TabellaDitta.IsEmpty()) return {};
    const std::string nome = DC->TabellaDitta.FieldByName("DenominazioneBreve")->AsString();
    return TFormatiStampa(SharedDir(), NomeSicuroPerFile(nome, "azienda"))
        .CartellaFormatiStampa(false);
}

// These masks keep earlier archives out of the report backup, which would otherwise contain its
// own predecessors and grow each time.
TStringList EsclusioniBackup() {
    TStringList esclusioni;
    esclusioni.Add("*.bkp");
    esclusioni.Add("BkgBackups\\*");
    return esclusioni;
}

// The background backup's comment: the application title, "_" and the data version.
std::string CommentiBackupBackground() {
    // The asterisk matches any data version. SalvoriaDatiUtente and CommentoBackupDati both take
    // the mask from here, so the backup manager and the import check accept the same background
    // backups.
    return ApplicationTitle() + "_*";
}

}  // namespace

// Builds a new binding for the user data at each call; the restore and the backup manager both
// start from it, so they share the same paths, exclusions and accepted comments.
std::unique_ptr<TSalvoria> SalvoriaDatiUtente() {
    auto salvoria = std::make_unique<TSalvoria>(
        TFormAnteprimaFattura::NomeProgramma, ProgramLibsFolder(), DocumentsDir(), UserDataDir(),
        TFormAnteprimaFattura::NomeProgramma, "bkp", EsclusioniBackupDati());
    salvoria->AddPath(".\\");
    // The shared folder is added under its own prefix only when the function returns a path; an
    // empty result means there is nothing more to add.
    if (const std::string condivisa = CartellaCondivisaEsterna(); !condivisa.empty())
        salvoria->AddFolder(condivisa, PrefissoCondivisa);
    salvoria->AcceptComment(CommentiBackupBackground());
    salvoria->AddBackupFolder(UserDataSubDir("BkgBackups"));
    return salvoria;
}

// Two forms pass: the program name twice with an underscore between, compared exactly, and the
// background comment, compared by mask. With a program name of "Abc" the first form is "Abc_Abc".
bool CommentoBackupDati(const std::string& commento) {
    return commento == std::string(TFormAnteprimaFattura::NomeProgramma) + "_" +
                           TFormAnteprimaFattura::NomeProgramma ||
           MatchesMask(commento, CommentiBackupBackground());
}

TDateTime TFormAnteprimaFattura::DataFile(const std::string& percorso) const {
    // The leading colons select the free function; without them the method would call itself
    // without end.
    return ::DataFile(percorso);
}

// Finds the templates that can be updated, lets the user choose, backs up the current ones, copies
// the chosen ones and records the outcome in the status file. Each early return leaves that file
// as it was.
void TFormAnteprimaFattura::InstallaAggiornamentiReport() {
    ZV_TRACCIA();
    std::string report;
    try {
        report = CartellaReportAzienda();
    } catch (const ENomeFileNonValido&) {
        // A company name that cannot become a folder name leaves no place to install into, so the
        // method ends without a message.
        return;
    }
    if (report.empty()) return;
    const std::string aggiornamenti = SharedSubDir("ReportUpdates");
    const std::string fileStato = PathJoin(report, FileStatoAggiornamenti);
    TStringList stato;
    // On the first run there is no status file, and the candidates are worked out against an empty
    // list.
    if (FileExists(fileStato)) stato.LoadFromFile(fileStato);
    const std::vector<std::string> candidati = CandidatiAggiornamento(stato, aggiornamenti, report);
    if (candidati.empty()) return;

    TStringList elenco;
    for (const std::string& c : candidati) elenco.Add(c);
    std::vector<std::string> scelti;
    // Stays true when the dialog is cancelled or cannot be created. Confirming with nothing ticked
    // sets it to false but still leaves the choice empty.
    bool annullato = true;
    if (TFormConfermaLista* lista = ConfermaLista::Create()) {
        std::unique_ptr<TStringList> spuntati = lista->Execute(
            "Rilevati formati di stampa più recenti",
            "Sono stati rilevati report più aggiornati. I report selezionati verranno "
            "sovrascritti agli attuali. Premere <b>Conferma</b> per procedere o "
            "<b>Annulla</b> per annullare l'aggiornamento.",
            elenco, true, true, false, 320, 460, 90);
        if (spuntati) {
            annullato = false;
            for (int i = 0; i < spuntati->Count(); ++i) scelti.push_back((*spuntati)[i]);
        }
    }
    if (!scelti.empty()) {
        // The backup has to come before the loop, which overwrites the templates in place.
        BackupReport();
        ForceDirectories(report);
        // From the last chosen to the first; a template that cannot be copied is not recorded.
        std::vector<std::string> copiati;
        for (auto it = scelti.rbegin(); it != scelti.rend(); ++it) {
            const std::string destinazione = PathJoin(report, *it);
            // Checked again: the file may have changed since it was offered.
            if (FormatoDiStampaValido(PathJoin(aggiornamenti, *it)) &&
                CopyFile(PathJoin(aggiornamenti, *it), destinazione, false)) {
                // The loop runs backwards, so inserting at the front restores the order of choice:
                // A, B, C are copied as C, B, A and listed again as A, B, C.
                copiati.insert(copiati.begin(), *it);
                continue;
            }
            MsgErrorParams("MsgErr.CannotUpdateReport",
                           "Impossibile aggiornare il report '{0}'. Impossibile copiare nel "
                           "percorso '{1}'",
                           {*it, destinazione});
        }
        // From here on the list holds only what was really copied. With three candidates all
        // chosen and one failed copy, two are fewer than three and the question below is asked.
        scelti = std::move(copiati);
    }
    if (annullato || scelti.size() < candidati.size()) {
        // A yes replaces the list with all the candidates, so those left unticked or not copied
        // are registered too. A no keeps just the copied ones.
        if (ShowMessageBox("Si desidera che questa notifica non venga più proposta fino al "
                           "prossimo aggiornamento?",
                           "Aggiornamento formati di stampa", MB_YESNO | MB_ICONWARNING) == IDYES)
            scelti = candidati;
    }
    if (scelti.empty()) return;
    RegistraAggiornamenti(stato, scelti, aggiornamenti);
    // Repeated because the copy branch may have been skipped: the user can decline every template
    // and still silence the notice, and the status file needs its folder.
    ForceDirectories(report);
    stato.SaveToFile(fileStato);
}

void TFormAnteprimaFattura::BackupReport() {
    ZV_TRACCIA();
    // The folder is worked out again here, so the method can also be called on its own; without an
    // opened company it does nothing.
    const std::string report = CartellaReportAzienda();
    if (report.empty()) return;
    const std::string backup = SharedSubDir("ReportBackups");
    TSalvoria salvoria("Zelvano", ProgramLibsFolder(), backup, report, "ZvReports", "bkp",
                       EsclusioniBackup());
    salvoria.AddPath(".\\");
    salvoria.ComprimiBackup(PathJoin(backup, NomeBackupReport(Now())), 1);
}

// Accepts an archive only if it opens, carries a known backup comment, has at least one entry and
// every entry name passes IsSafeMemberName. Any failure gives the same message and false.
bool TFormAnteprimaFattura::VerificaArchivioBackup(const std::string& percorso) {
    bool valido = false;
    try {
        TUnZip archivio;
        archivio.AcceptDeflate = true;
        archivio.Open(percorso);
        valido = CommentoBackupDati(archivio.Comment()) && archivio.Count() > 0;
        // The result can only go from true to false: one refused name rejects the whole archive,
        // and later names are no longer examined.
        for (const TZipEntry& e : archivio.Entries()) valido = valido && IsSafeMemberName(e.Name);
    } catch (const std::exception&) {
        valido = false;
    }
    if (!valido)
        MsgErrorTitled("MsgErr.InvalidBackup",
                       "Si sta cercando di importare un archivio non valido. L'archivio potrebbe "
                       "essere un file non valido, danneggiato o potrebbe essere stato creato da "
                       "una versione differente dell'applicazione.",
                       "Errore importazione");
    return valido;
}

void TFormAnteprimaFattura::RipristinaBackup() {
    ZV_TRACCIA();
    // The pointer owns the object that the reference below uses, so it has to live until the
    // method ends.
    const std::unique_ptr<TSalvoria> binding = SalvoriaDatiUtente();
    TSalvoria& salvoria = *binding;
    if (!salvoria.Caricata()) {
        salvoria.EstraiBackup("", 1);
        return;
    }
    FileDialogRequest richiesta;
    richiesta.filter = "File di backup (*.bkp)|*.BKP|Tutti i file (*.*)|*.*";
    richiesta.initialDir = salvoria.GetBackupPath();
    // Without a backup path of its own the dialog opens in the documents folder.
    if (richiesta.initialDir.empty()) richiesta.initialDir = DocumentsDir();
    const std::optional<std::string> file = Ui().OpenFile(richiesta);
    // A cancelled dialog and an empty path end quietly; the check comes last because it shows a
    // message when it refuses the file.
    if (!file || file->empty() || !VerificaArchivioBackup(*file)) return;
    // A failed extraction leaves the program running; only a completed one goes on to close it.
    if (!salvoria.EstraiBackup(*file, 1)) return;
    ChiudiDopoRipristino();
}

void TFormAnteprimaFattura::GestioneBackup() {
    ZV_TRACCIA();
    // The program closes only when the manager returns true. The temporary object is already
    // destroyed by then, as it lives only as long as the condition.
    if (SalvoriaDatiUtente()->ShowModal()) ChiudiDopoRipristino();
}

void TFormAnteprimaFattura::ChiudiDopoRipristino() {
    MsgInfo("MsgInfo.BackupImprtoOk",
            "L'importazione del backup si è conclusa con successo. I dati saranno "
            "disponibili al riavvio dell'applicazione.");
    // Must be set before close(), which delivers the close event at once.
    UscitaForzata = true;
    close();
}
