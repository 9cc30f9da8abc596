/*
 * Packs a folder into a ZIP archive on a worker thread and reports progress and outcome through
 * queued calls. Imposta and AggiungiCartella prepare the object, Start launches Execute, and Join
 * or the destructor waits for it. The worker reads the prepared fields without a lock, so they
 * must not change once it runs. Only the two outcome flags are atomic and may be polled meanwhile.
 */
#include "mail/ZipThread.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "mail/Salvoria.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/ZipBuilder.h"

TZipThread::TZipThread(std::string_view cartellaLibreria, std::string_view archivio,
                       std::string_view cartellaRadice, const TStringList& inclusioni,
                       const TStringList& esclusioni, std::string_view commento)
    : cartellaLibreria_(cartellaLibreria),
      archivio_(archivio),
      radice_(cartellaRadice),
      commento_(commento) {
    inclusioni_.Assign(inclusioni);
    esclusioni_.Assign(esclusioni);
}

TZipThread::~TZipThread() {
    Join();
}

void TZipThread::Imposta(QObject* contesto, TMostraStato mostraStato,
                         TConfigurazione* configurazione) {
    contesto_ = contesto;
    mostraStato_ = std::move(mostraStato);
    configurazione_ = configurazione;
}

void TZipThread::AggiungiCartella(std::string_view cartella, std::string_view prefisso) {
    cartelle_.emplace_back(std::string(prefisso), std::string(cartella));
}

void TZipThread::Start() {
    // A thread that has ended still counts as joinable, so a new run needs a Join first.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Execute(); });
}

void TZipThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TZipThread::AggiornaStato(const std::string& testo, unsigned colore) {
    if (!contesto_ || !mostraStato_) return;
    // The queued call carries its own copy of the function, as it may run after this object is
    // destroyed.
    TMostraStato mostra = mostraStato_;
    QMetaObject::invokeMethod(
        contesto_, [mostra, testo, colore] { mostra(testo, colore); }, Qt::QueuedConnection);
}

void TZipThread::Execute() {
    AggiornaStato("Backup automatico in corso", ColoreStatoGiallo);
    try {
        TZipBuilder zip;
        zip.RootDir = radice_;
        zip.ZipFileName = archivio_;
        for (int i = 0; i < inclusioni_.Count(); ++i) zip.FSpecArgs.push_back(inclusioni_[i]);
        for (int i = 0; i < esclusioni_.Count(); ++i) zip.FSpecArgsExcl.push_back(esclusioni_[i]);
        // The pairs hold the prefix first, the reverse of AggiungiCartella's arguments.
        for (const auto& [prefisso, cartella] : cartelle_)
            zip.ExtraFolders.push_back({prefisso, cartella});
        zip.ZipComment = commento_;
        ForceDirectories(ExtractFilePath(archivio_));
        zip.Add();
        riuscito_ = true;
        if (contesto_ && configurazione_) {
            TConfigurazione* cfg = configurazione_;
            // The day is taken when the archive is complete, so a call handled after midnight
            // still records the right one. The settings are captured as a bare pointer and must
            // live as long as the context can receive the call.
            const TDateTime oggi = Date();
            QMetaObject::invokeMethod(
                contesto_,
                [cfg, oggi] { cfg->WriteDate(SezioneBackup, "UltimoBackupBackground", oggi); },
                Qt::QueuedConnection);
        }
        AggiornaStato("Backup automatico concluso con successo", ColoreStatoVerde);
    } catch (...) {
        AggiornaStato("Backup automatico fallito!", ColoreStatoRosso);
    }
    // Set last on both paths: whoever sees Finito true can already rely on Riuscito.
    finito_ = true;
}

// For 5 March 2024 the name is "Bkg_2024_3_5.bkp"; a second backup on the same day gets the same
// name.
std::string NomeBackupBackground(std::string_view cartella, double data) {
    return IncludeTrailingPathDelimiter(cartella) + "Bkg_" + DateToFileNameText(data) + ".bkp";
}
