// The main window's mail queue of documents: "Invia Documento" exports the shown document as a
// PDF, the compose form completes the mail, the queue sends one mail at a time through the mail
// thread and the status bar counts what is left with its light.
//
// Only the main thread touches the queue. A mail's PDF is its own file (a name another queued
// mail holds gets a number). The queue is kept on disk beside the PDFs (mail/CodaMail.h): a
// record is written before the PDF and after every change of state, so a restart shows what
// was waiting or failed; a mail leaves the queue, PDF and record, once sent or once its failure
// was seen in the list of mail errors.
#include <algorithm>

#include <QFileInfo>

#include "Support/Configurazione.h"
#include "Support/ErrorReport.h"
#include "Support/Log.h"
#include "Support/LogViewer.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/StandardPrompt.h"
#include "datastore/DataModule.h"
#include "mail/CodaMail.h"
#include "mail/MailTo.h"
#include "mail/ZipThread.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/stampa/EsportaDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/report/Report.h"

#define ZV_TRACCIA() TraceLog("AnteprimaFattura", __LINE__, "", 1)

namespace {

std::string LeggiEMail(const char* chiave) {
    TConfigurazione* cfg = GetConfigurazione();
    return cfg ? cfg->ReadString("EMail", chiave, "") : std::string();
}

}  // namespace

void TFormAnteprimaFattura::PopupInviaDocumentoClick() {
    ZV_TRACCIA();
    if (!DocumentoAperto() || NomeFileDocumento.empty() || !DC) {
        MsgError("MsgErr.NeedADoc", "E' necessario creare o caricare una fattura");
        return;
    }
    if (Trim(LeggiEMail("ServerSMTP")).empty()) {
        if (MsgQuestionTitled("MsgQst.SetEmailParameters",
                              "Prima di poter inviare mail è necessario impostare i dati del "
                              "server SMTP.\nSi desidera impostare ora tali parametri?",
                              "Impostare SMTP?") != IDYES)
            return;
        ApriImpostazioni("EMail");
    }
    std::unique_ptr<TFormMailTo> form(MailTo::Create(this));
    if (!form) return;
    std::unique_ptr<TStrutturaMail> mail = PreparaMailDocumento();
    try {
        // The record comes first: a PDF of the folder always has one, whenever the program
        // stops.
        codamail::Salva(*mail, true);
        EsportaDocumento(Report().Prepared(), TTipoEsportazione::PdfStandard, mail->FileAllegato);
    } catch (const std::exception& e) {
        codamail::Elimina(*mail);
        ReportCaught(e, "Impossibile esportare il documento.", "PopupInviaDocumentoClick", 1);
        return;
    }
    if (form->ComponiMail(*mail)) {
        AccodaMail(std::move(mail));
    } else {
        codamail::Elimina(*mail);
    }
}

std::unique_ptr<TStrutturaMail> TFormAnteprimaFattura::PreparaMailDocumento() {
    auto mail = std::make_unique<TStrutturaMail>();
    TDataSet& testata = DC->TabellaClienteInFattura;
    mail->Denominazione = testata.FieldByName("Denominazione")->AsString();
    mail->Destinatario = testata.FieldByName("IndirizzoMail")->AsString();
    mail->Numero = testata.FieldByName("Numero")->AsInteger();
    mail->Modificatore = testata.FieldByName("Modificatore")->AsString();
    mail->Tipologia = testata.FieldByName("Tipologia")->AsString();
    mail->Data = testata.FieldByName("Data")->AsDateTime();
    mail->Documento = NomeFileDocumento;
    mail->Stato = mail->Documento + ": Mail in attesa di invio";
    // The customer name is left out of the file name; two queued mails of one number and
    // date (an invoice and a quote, or one document twice) must not share one file.
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(mail->Data, anno, mese, giorno);
    std::string nome = TDC::PrefissoDocumento + IntToStr(mail->Numero);
    if (!mail->Modificatore.empty())
        nome += "." + NomeSicuroPerFile(mail->Modificatore, "modificatore del documento");
    nome += " -  (" + IntToStr(giorno) + "-" + IntToStr(mese) + "-" + IntToStr(anno) + ")";
    const std::string radice = SharedSubDir("MailSend") + "Exp" + nome;
    // Another workstation sharing the folder may have queued one of that name.
    auto occupato = [this](const std::string& percorso) {
        for (const auto& m : codaMail_)
            if (m->FileAllegato == percorso) return true;
        return FileExists(percorso) || FileExists(codamail::FileRecord(percorso));
    };
    mail->FileAllegato = radice + ".pdf";
    for (int n = 2; occupato(mail->FileAllegato); ++n)
        mail->FileAllegato = radice + " (" + IntToStr(n) + ").pdf";
    const std::string preset = SharedSubDir("Presets") + "MailText.txt";
    if (FileExists(preset)) {
        mail->Mittente = LeggiEMail("Mittente");
        mail->CC = LeggiEMail("CC");
        mail->BCC = LeggiEMail("BCC");
        mail->Testo = std::make_unique<TStringList>();
        try {
            mail->Testo->LoadFromFile(preset);
        } catch (const std::exception& e) {
            ReportCaught(e, "", "PreparaMailDocumento", 1);
        }
    } else if (DC->TabellaDitta.Active() && !DC->TabellaDitta.IsEmpty()) {
        mail->Mittente = DC->TabellaDitta.FieldByName("IndirizzoMail")->AsString();
    }
    return mail;
}

void TFormAnteprimaFattura::AccodaMail(std::unique_ptr<TStrutturaMail> mail) {
    SalvaMailInCoda(*mail);
    codaMail_.push_back(std::move(mail));
    ElaboraCodaMail();
}

void TFormAnteprimaFattura::SalvaMailInCoda(const TStrutturaMail& mail) {
    try {
        codamail::Salva(mail);
    } catch (const std::exception& e) {
        // The mail stays queued in memory; only a restart would not show it.
        ReportCaught(e, "Impossibile registrare la mail nella coda di invio.", "SalvaMailInCoda",
                     1);
    }
}

void TFormAnteprimaFattura::RiprendiCodaMail() {
    ZV_TRACCIA();
    try {
        for (auto& mail : codamail::Riprendi(SharedSubDir("MailSend")))
            codaMail_.push_back(std::move(mail));
    } catch (const std::exception& e) {
        ReportCaught(e, "", "RiprendiCodaMail", 1);
    }
    if (!codaMail_.empty()) ElaboraCodaMail();
}

int TFormAnteprimaFattura::MailFallite() const {
    return static_cast<int>(std::count_if(codaMail_.begin(), codaMail_.end(), [](const auto& m) {
        return m->StatoInvio == MailFallita;
    }));
}

void TFormAnteprimaFattura::ElaboraCodaMail() {
    ZV_TRACCIA();
    int inAttesa = 0, inInvio = 0, fallite = 0;
    TStrutturaMail* primaInAttesa = nullptr;
    for (std::size_t i = 0; i < codaMail_.size();) {
        TStrutturaMail& m = *codaMail_[i];
        if (m.StatoInvio == MailInviata) {
            if (mailInAvvio_ == &m) mailInAvvio_ = nullptr;
            codamail::Elimina(m);
            codaMail_.erase(codaMail_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (m.StatoInvio == MailInAttesa) {
            if (!primaInAttesa) primaInAttesa = &m;
            ++inAttesa;
        } else if (m.StatoInvio == MailInInvio) {
            ++inInvio;
        } else if (m.StatoInvio == MailFallita) {
            ++fallite;
        }
        ++i;
    }
    // A send that ended no longer counts as started, so the next start shows its prefix.
    if (mailInAvvio_ && mailInAvvio_->StatoInvio != MailInInvio) mailInAvvio_ = nullptr;
    std::string testo;
    if ((inAttesa > 0 && !mailInAvvio_) || inInvio > 0) testo += "Invio mail in corso. ";
    testo += "Restano " + IntToStr(inAttesa + inInvio) + " mail da inviare. ";
    if (fallite > 0) testo += "L'invio di " + IntToStr(fallite) + " mail è fallito";
    SetCaption(StatusMessage, testo);
    if (inAttesa > 0 && inInvio == 0) {
        if (AvviaInvioMail(*primaInAttesa)) MostraLed(ColoreStatoGiallo);
    } else if (fallite > 0) {
        MostraLed(ColoreStatoRosso);
    } else if (inAttesa + inInvio == 0) {
        MostraLed(ColoreStatoVerde);
    }
    AdattaBarraStato();
}

bool TFormAnteprimaFattura::AvviaInvioMail(TStrutturaMail& mail, const std::string& password) {
    ZV_TRACCIA();
    if (mailThread_ && mailThread_->isRunning()) return false;
    mailInAvvio_ = &mail;
    // On disk as being sent before anything goes out: after a kill it is shown as interrupted,
    // never sent a second time on its own.
    mail.StatoInvio = MailInInvio;
    SalvaMailInCoda(mail);
    std::string chiave = password;
    if (chiave.empty() && ImpostazioniGlobali().Password.empty()) {
        // Asked once per run; a cancelled prompt is asked again at the next mail.
        if (passwordMail_.empty())
            if (TFormStandardPrompt* prompt = StandardPrompt::Create())
                passwordMail_ = prompt->PromptPassword("Autenticazione", "Password", 0, '*');
        chiave = passwordMail_;
    }
    mailThread_ = TMailThread::Avvia(this, &mail, TParametriMail::DaImpostazioni(chiave));
    return true;
}

void TFormAnteprimaFattura::LasciaCodaMail() {
    ZV_TRACCIA();
    mailInAvvio_ = nullptr;
    codaMail_.clear();
}

TStringList TFormAnteprimaFattura::RigheCodaMail() const {
    TStringList righe;
    for (const auto& m : codaMail_) {
        const int icona = m->StatoInvio == MailFallita ? 2 : m->StatoInvio == MailInviata ? 0 : 1;
        righe.Add(m->Stato + "=" + IntToStr(icona));
    }
    return righe;
}

void TFormAnteprimaFattura::LedDblClick() {
    ZV_TRACCIA();
    ShowLogViewer("Errori invio mail", RigheCodaMail(), 620, 410);
    // Seen: the failed mails leave the queue with their files.
    if (MailFallite() == 0) return;
    for (std::size_t i = 0; i < codaMail_.size();) {
        if (codaMail_[i]->StatoInvio != MailFallita) {
            ++i;
            continue;
        }
        codamail::Elimina(*codaMail_[i]);
        codaMail_.erase(codaMail_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    ElaboraCodaMail();
}

void TFormAnteprimaFattura::RicaricaImpostazioni() {
    LoadSettings();
    // The stored password is the one in force again; a typed one is asked anew when needed.
    passwordMail_.clear();
    ImpostaVisibilitaTray();
}
