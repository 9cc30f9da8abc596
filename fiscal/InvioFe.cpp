// The sending tables of the electronic invoices and the reading of the exchange system's
// outcomes. The changes of one command are recorded together (TLottoFe), so a failure later in
// a sending keeps what was already recorded.
#include <QPointer>
#include <algorithm>
#include <filesystem>

#include "Support/Binding.h"
#include "Support/ConfermaLista.h"
#include "Support/DateHelpers.h"
#include "Support/Memo.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/StandardPrompt.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/engine/MemTable.h"
#include "documents/ChiaveDocumento.h"
#include "documents/ServizioArchivio.h"
#include "fiscal/FatturaElettronica.h"
#include "fiscal/LottoFe.h"
#include "fiscal/StrumentiFiscali.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/ui/UiRequests.h"
#include "platform/ui/UiService.h"

namespace {

// Any of the table methods below can be the first to use its table in a command, so they pass
// through here before reading or changing it; an open table is left as it stands.
void ApriTabella(TDataSet& t) {
    if (!t.Active()) t.Open();
}

// Both separators count, so "C:/tmp/a.zip" and "C:\tmp\a.zip" both give "a.zip". A name without a
// folder comes back unchanged.
std::string NomeSenzaCartella(const std::string& percorso) {
    const auto pos = percorso.find_last_of("/\\");
    return pos == std::string::npos ? percorso : percorso.substr(pos + 1);
}

std::string Testo(TDataSet& t, const char* campo) {
    return t.FieldByName(campo)->AsString();
}

// The value of a result line for a prefix: only when the line begins with it and the rest is
// not empty.
bool Valore(const std::string& riga, std::string_view prefisso, std::string& valore) {
    // A line that is just the prefix, with nothing after it, is refused as well, and `valore` is
    // then left untouched. Callers therefore keep what they had read before.
    if (riga.size() <= prefisso.size() || riga.compare(0, prefisso.size(), prefisso) != 0)
        return false;
    valore = riga.substr(prefisso.size());
    return true;
}

}  // namespace

// The empty result for other codes is also a signal: RegistraInvio then records the sending and
// its files but adds no outcome for them.
std::string DescrizioneEsitoFe(std::string_view codice) {
    if (codice == "II") return "Invio a SDI impostato";
    if (codice == "IE") return "Invio a SDI effettuato";
    if (codice == "MN") return "File prodotto per invio manuale";
    return {};
}

// Example: "IT01234567890_00042.xml" has its last "_" before "00042", which gives 42. Characters
// after the fifth are not looked at, so the extension does not matter.
int ProgressivoFileFe(std::string_view nomeFile) {
    const auto pos = nomeFile.rfind('_');
    if (pos == std::string_view::npos) return -1;
    // substr stops at the end of the name, so "a_12" yields two characters and "a_" none; the
    // length test turns both into -1 before any conversion.
    const std::string_view cifre = nomeFile.substr(pos + 1, 5);
    int n = 0;
    if (cifre.size() != 5 || !TryStrToInt(cifre, n)) return -1;
    return n;
}

void TFatturaElettronica::RegistraInvio(const std::string& archivio, const std::string& idInvio,
                                        const std::string& codice,
                                        const std::vector<TChiaveDocumento>& chiavi,
                                        const std::vector<std::string>& nomiFile) {
    // The methods called in the loop open a TLottoProprio too. With this one already open they
    // join it, so the sending, its files and their outcomes are recorded as one change.
    TLottoProprio lotto(*this);
    TDataSet& invio = dc_.DcVantix().TabellaFeInvio;
    ApriTabella(invio);
    // EseguiInvio calls this twice with one identifier when it mails the archive, first with "II"
    // and then with "IE". Looking the row up keeps a single row per sending, and editing it
    // preserves the columns not written here, such as IdInvioMail.
    if (invio.Locate("IdInvio", Variant(idInvio), 0))
        invio.Edit();
    else
        invio.Append();
    invio.FieldByName("IdInvio")->SetAsString(idInvio);
    invio.FieldByName("NomeFile")->SetAsString(NomeSenzaCartella(archivio));
    invio.FieldByName("DataOperazione")->SetAsDateTime(Date());
    // DescrizioneEsito is not written here. It reaches this row through RegistraEsito, when the
    // loop below records the outcome of a file.
    invio.FieldByName("Esito")->SetAsString(codice);
    invio.Post();
    // The sending tables are the company's own, loaded from its data folder: they are saved
    // there, never where a table without a sharing flag would go (the shared folder).
    TabellaCambiata(invio, "FeInvio", true);

    const std::string descrizione = DescrizioneEsitoFe(codice);
    // Keys and names are paired by position, so both lists must be in the same order; entries
    // beyond the shorter one are passed over. The file's row must be written before its outcome,
    // because RegistraEsito finds the sending and the document through that row.
    for (std::size_t i = 0; i < chiavi.size() && i < nomiFile.size(); ++i) {
        RegistraFatturaInviata(idInvio, chiavi[i], nomiFile[i]);
        if (!descrizione.empty())
            RegistraEsitoFile(nomiFile[i], codice, descrizione, "", descrizione, "");
    }
    lotto.Conferma();
}

void TFatturaElettronica::RegistraFatturaInviata(const std::string& idInvio,
                                                 const TChiaveDocumento& chiave,
                                                 const std::string& nomeFile) {
    // The number is checked before the batch is opened and the table touched, so a name without
    // one raises the exception with nothing changed by this call.
    const int n = ProgressivoFileFe(nomeFile);
    if (n < 0)
        throw EConvertError("'" + nomeFile +
                            "' non contiene il progressivo di un file di fattura elettronica");
    TLottoProprio lotto(*this);
    TDataSet& fatture = dc_.DcVantix().TabellaFeInvioFatture;
    ApriTabella(fatture);
    // The file number is the key, not the document. Recording the same file again updates its row,
    // while a document sent again under a new file number gets a further row; ImpostaEsitoManuale
    // relies on this to find the latest file.
    if (fatture.Locate("ProgressivoFile", Variant(n), 0))
        fatture.Edit();
    else
        fatture.Append();
    fatture.FieldByName("IdInvio")->SetAsString(idInvio);
    fatture.FieldByName("Numero")->SetAsInteger(chiave.Numero);
    fatture.FieldByName("Modificatore")->SetAsString(chiave.Modificatore);
    fatture.FieldByName("Data")->SetAsDateTime(chiave.Data);
    fatture.FieldByName("Tipologia")->SetAsString(chiave.Tipologia);
    // This identifier is what ImpostaEsitoManuale compares to find a document's files. The
    // separate number, modifier, date and type are what RegistraEsito needs to rebuild the
    // document's key.
    fatture.FieldByName("IdFattura")->SetAsString(chiave.GetIdFattura());
    fatture.FieldByName("ProgressivoFile")->SetAsInteger(n);
    fatture.Post();
    TabellaCambiata(fatture, "FeInvioFatture", true);
    lotto.Conferma();
}

void TFatturaElettronica::RegistraEsitoFile(const std::string& nomeFile, const std::string& esito,
                                            const std::string& descrizioneEsito,
                                            const std::string& codice,
                                            const std::string& descrizione,
                                            const std::string& suggerimento) {
    // A name without a file number becomes -1 here and RegistraEsito drops it quietly, whereas
    // RegistraFatturaInviata raises an exception for the same name.
    RegistraEsito(ProgressivoFileFe(nomeFile), esito, descrizioneEsito, codice, descrizione,
                  suggerimento);
}

// Starts from the file number and follows it to the file's row, then to the sending and the
// document. A number with no row still gets its outcome appended, with an empty IdInvio, but
// neither a sending nor an index is changed.
void TFatturaElettronica::RegistraEsito(int n, const std::string& esito,
                                        const std::string& descrizioneEsito,
                                        const std::string& codice, const std::string& descrizione,
                                        const std::string& suggerimento) {
    if (n < 0) return;
    // Opened before the first change, because the document's outcome is handed to the batch
    // through `lotto_` at the end and needs one to be there.
    TLottoProprio lotto(*this);
    TDataSet& fatture = dc_.DcVantix().TabellaFeInvioFatture;
    ApriTabella(fatture);
    std::string idInvio;
    bool conChiave = false;
    TChiaveDocumento chiave;
    // The key is copied into a local object, so the later steps do not depend on the current row
    // of this table.
    if (fatture.Locate("ProgressivoFile", Variant(n), 0)) {
        idInvio = Testo(fatture, "IdInvio");
        chiave.Numero = static_cast<int>(fatture.FieldByName("Numero")->AsInteger());
        chiave.Modificatore = Testo(fatture, "Modificatore");
        chiave.Data = fatture.FieldByName("Data")->AsDateTime();
        chiave.Tipologia = Testo(fatture, "Tipologia");
        conChiave = true;
    }

    TDataSet& invio = dc_.DcVantix().TabellaFeInvio;
    ApriTabella(invio);
    // A sending has one row for all its files, so the outcome recorded last is the one it shows:
    // "KO" for file 41 followed by another outcome for file 42 leaves the latter on the row.
    if (!idInvio.empty() && invio.Locate("IdInvio", Variant(idInvio), 0)) {
        invio.Edit();
        invio.FieldByName("Esito")->SetAsString(esito);
        invio.FieldByName("DescrizioneEsito")->SetAsString(descrizioneEsito);
        invio.Post();
        TabellaCambiata(invio, "FeInvio", true);
    }

    TDataSet& esiti = dc_.DcVantix().TabellaFeEsito;
    ApriTabella(esiti);
    // Rows are added and not looked up, so this table keeps the history: a file recorded with
    // "II", "IE" and then one "KO" has three rows. `esito` and its description are not stored
    // here; they go to the sending's row, and `esito` to the document's index.
    esiti.Append();
    esiti.FieldByName("Codice")->SetAsString(codice);
    esiti.FieldByName("Descrizione")->SetAsString(descrizione);
    esiti.FieldByName("Suggerimento")->SetAsString(suggerimento);
    esiti.FieldByName("ProgressivoFile")->SetAsInteger(n);
    esiti.FieldByName("IdInvio")->SetAsString(idInvio);
    esiti.Post();
    TabellaCambiata(esiti, "FeEsito", true);

    // Recorded under the document's own type and year: the documents of one sending can
    // belong to several years. The index is read again when the batch records it, and a
    // document it no longer holds takes nothing.
    if (conChiave) lotto_->ImpostaAvanzamento(chiave, esito);
    lotto.Conferma();
}

std::vector<std::string> TFatturaElettronica::RigheMailFe() {
    TDataSet& invio = dc_.DcVantix().TabellaFeInvio;
    ApriTabella(invio);
    std::vector<std::string> righe;
    for (invio.First(); !invio.Eof(); invio.Next()) {
        const std::string id = Testo(invio, "IdInvioMail");
        // A sending without a mail identifier is left out, and an identifier "abc" becomes the
        // line "abc=OK". The walk moves the table's current row, so a caller must not count on its
        // old position.
        if (!id.empty()) righe.push_back(id + "=OK");
    }
    return righe;
}

// Reads the result file line by line with two flags, one for being inside a report and one for
// being inside an error of it. A report naming "IT01234567890_00042.xml" with two closed errors
// makes two "KO" outcomes for file 42; a report without errors records nothing.
void TFatturaElettronica::RegistraRisultatoEsiti(const std::vector<std::string>& righe) {
    TLottoProprio lotto(*this);
    bool inEsito = false, inErrore = false;
    std::string riferimento, descrizione, errore, descrizioneErrore, suggerimento, v;
    for (const std::string& riga : righe) {
        if (Valore(riga, "OK: Inizio Verifica Esito: ", v) && v == "BEGIN") {
            inEsito = true;
            // Clearing the file name keeps a report that names no file from being charged to the
            // previous one. The empty name gives -1 and its errors are then dropped.
            riferimento.clear();
            continue;
        }
        if (!inEsito) continue;
        if (Valore(riga, "OK: Riferimento File: ", v)) riferimento = v;
        if (Valore(riga, "OK: Descrizione: ", v)) descrizione = v;
        if (Valore(riga, "OK: Inizio Errore: ", v) && v == "BEGIN") {
            inErrore = true;
            // Each error starts blank, so a code, description or hint it does not carry is
            // recorded as empty and not taken from the error before.
            errore.clear();
            descrizioneErrore.clear();
            suggerimento.clear();
        } else if (inErrore) {
            if (Valore(riga, "OK: Errore: ", v)) errore = v;
            if (Valore(riga, "OK: Descrizione: ", v)) descrizioneErrore = v;
            if (Valore(riga, "OK: Suggerimento: ", v)) suggerimento = v;
        }
        // The outcome is recorded at the closing line, when all the fields of the error have been
        // read. An error cut off by the end of the file is therefore not recorded.
        if (Valore(riga, "OK: Fine Errore: ", v) && v == "END") {
            RegistraEsitoFile(riferimento, "KO", descrizione, errore, descrizioneErrore,
                              suggerimento);
            inErrore = false;
        }
        // From here on lines are skipped until the next report begins.
        if (Valore(riga, "OK: Fine Verifica Esito: ", v) && v == "END") inEsito = false;
    }
    lotto.Conferma();
}

namespace {

// "MsgErr.ErroreBrixel"; Yes shows the tool's error detail.
void MostraErroreStrumento() {
    // Any answer other than Yes leaves without reading the error file.
    if (MsgQuestion("MsgErr.ErroreBrixel",
                    "Si è verificato un errore nell'esecuzione dell'operazione. Si desidera "
                    "visualizzare il dettaglio di errore?") != IDYES)
        return;
    std::string testo = "Nessun dettaglio errore disponibile";
    const std::string percorso = PercorsoTempFatturaFe(NomeErroreFe);
    // The tool may have stopped without leaving an error file; the user then sees the fixed text
    // above.
    if (FileExists(percorso)) {
        TStringList righe;
        righe.LoadFromFile(percorso);
        testo = righe.Text();
    }
    // A QPointer becomes null by itself if the form is destroyed, and the test below also covers a
    // form that was not created.
    QPointer<TFormMemo> form = Memo::Create();
    if (form.isNull()) return;
    form->SetText(testo);
    ShowModal(*form);
}

}  // namespace

// Expects the company table to be open already: VerificaEsiti gets that from
// VerificaConfigurazione, and this method reads the POP3 settings without opening it.
bool TFatturaElettronica::LeggiEsiti() {
    TStringList mail;
    for (std::string& r : RigheMailFe()) mail.Add(std::move(r));
    // The tool is told of this file by path in FILE_MAIL below, so the name must stay the same in
    // both places and the file must be written before the run.
    mail.SaveToFile(PercorsoTempFatturaFe("FatturaFe_Mail.txt"));

    TRichiestaFe richiesta;
    richiesta.Funzione = 3;
    richiesta.Test = true;
    TDataSet& ditta = dc_.DcVantix().TabellaFeDitta;
    richiesta.Password = DecryptPasswordField(Testo(ditta, "Pop3Password"));
    std::string esiti = PercorsoTempFatturaFe("Esiti");
    // Created before the run, so that the folder passed as DIR_ESITI exists when the tool starts.
    ForceDirectories(esiti);
    richiesta.RigheAggiuntive = {"FILE_MAIL=" + PercorsoTempFatturaFe("FatturaFe_Mail.txt"),
                                 "DIR_ESITI=" + esiti,
                                 "SENDERS=" + MittentiPecSdi(),
                                 "SERVER=" + Testo(ditta, "Pop3Server"),
                                 "PORT=" + Testo(ditta, "Pop3Port"),
                                 "USERNAME=" + Testo(ditta, "Pop3User")};
    const int codice = EseguiStrumentoFe(richiesta);

    const std::string risultato = PercorsoTempFatturaFe(NomeScambioFe);
    // Both conditions are needed. Code 100 without a result file counts as a failure; another code
    // with a result file shows the error, still records the reports and returns false.
    const bool riuscito = codice == 100 && FileExists(risultato);
    if (!riuscito) MostraErroreStrumento();
    if (FileExists(risultato)) {
        TStringList righe;
        righe.LoadFromFile(risultato);
        std::vector<std::string> v;
        v.reserve(static_cast<std::size_t>(righe.Count()));
        for (int i = 0; i < righe.Count(); ++i) v.push_back(righe[i]);
        RegistraRisultatoEsiti(v);
    }
    return riuscito;
}

bool TFatturaElettronica::VerificaEsiti() {
    // Besides checking, this call opens the company table that LeggiEsiti reads. On missing
    // settings it has already listed them to the user.
    if (!VerificaConfigurazione(3)) return false;
    return LeggiEsiti();
}

bool TFatturaElettronica::ImpostaEsitoManuale(
    const TChiaveDocumento& chiave, const std::string& esito, const std::string& descrizioneEsito,
    const std::string& codice, const std::string& descrizione, const std::string& suggerimento) {
    TDataSet& fatture = dc_.DcVantix().TabellaFeInvioFatture;
    ApriTabella(fatture);
    const std::string id = chiave.GetIdFattura();
    // The latest sending is the document's file with the highest number, whatever the order
    // the table is walked in.
    int ultimo = -1;
    // The whole table is walked and the maximum kept, so files 12 and 7 give 12 in either order.
    // The initial -1 remains when no row matches, which is how a document never sent is
    // recognised.
    for (fatture.First(); !fatture.Eof(); fatture.Next())
        if (Testo(fatture, "IdFattura") == id)
            ultimo = std::max(
                ultimo, static_cast<int>(fatture.FieldByName("ProgressivoFile")->AsInteger()));
    if (ultimo < 0) {
        MsgError("MsgErr.NeverSendedSDI",
                 "Non sembra essere stata prodotta nessuna fattura elettronica per il documento "
                 "selezionato. Impossibile esitare manualmente.");
        return false;
    }
    // The walk leaves the table past its last row, which does no harm because RegistraEsito
    // locates the file again by its number.
    RegistraEsito(ultimo, esito, descrizioneEsito, codice, descrizione, suggerimento);
    return true;
}

namespace {

// Kept in memory only, from the first signed sending that asks for it; never written.
std::string& PinRicordato() {
    // One PIN for the whole program, not one per writer object, so it outlives the writer that
    // asked for it. The reference returned lets EseguiInvio store and clear it in place.
    static std::string pin;
    return pin;
}

std::string NomeDocumento(const TChiaveDocumento& k) {
    return k.Tipologia + " " + k.GetNumeroCompleto() + " del " + DateToStr(k.Data);
}

// Creates the folder if needed and removes the regular files directly in it; subfolders stay.
// Creation and removal errors go into `ec` and are not reported to the caller.
void SvuotaCartella(const std::string& cartella) {
    std::error_code ec;
    const std::string nativa = SystemPath(cartella);
    std::filesystem::create_directories(nativa, ec);
    for (const auto& voce : std::filesystem::directory_iterator(nativa, ec))
        if (voce.is_regular_file()) std::filesystem::remove(voce.path(), ec);
}

}  // namespace

void TFatturaElettronica::DimenticaPin() {
    // The next sending with function 4 or 5 finds it empty and asks again.
    PinRicordato().clear();
}

bool TFatturaElettronica::InviaFatture(const std::vector<TChiaveDocumento>& chiavi,
                                       const std::string& destinazione, bool firma) {
    // With `firma` false the destination plays no part in the choice, yet it must be given:
    // EseguiInvio copies the archive there for function 6 as it does for 5.
    const int funzione = !firma ? 6 : destinazione.empty() ? 4 : 5;
    if (!VerificaConfigurazione(funzione)) return false;
    return EseguiInvio(chiavi, destinazione, funzione);
}

// Gathers everything that is missing before showing it, so the user can complete the settings in
// one go. The Java and smartcard library checks apply to each function; the mail settings depend
// on the function, and 5 and 6 need none.
bool TFatturaElettronica::VerificaConfigurazione(int funzione) {
    TStringList messaggi;
    if (!CercaJava(PercorsoJava()).Trovato)
        messaggi.Add(
            "Il percorso per la JVM non è stato definito oppure è errato. Accedere a "
            "Impostazioni->Fatture ellettronica->Percorso JAVA");
    if (GetConfigurazione()->ReadString("FatturaElettronica", "LibreriaFirma", "").empty())
        messaggi.Add(
            "La libreria del lettore smartcard non è stato definita. Accedere a "
            "Impostazioni->Fatture ellettronica->Libreria Firma");
    TDataSet& ditta = dc_.DcVantix().TabellaFeDitta;
    // Stays open afterwards, and LeggiEsiti depends on that.
    ApriTabella(ditta);
    auto vuoto = [&](const char* campo) { return Testo(ditta, campo).empty(); };
    if ((funzione == 3 || funzione == 4) && vuoto("MailPec"))
        messaggi.Add(
            "L'indirizzo mail PEC non è stato indicato. Accedere a Ditta->PEC->Indirizzo "
            "mail");
    if (funzione == 4) {
        if (vuoto("SmtpServer"))
            messaggi.Add(
                "L'indirizzo del server SMTP per l'invio delle mail non è stato "
                "indicato. Accedere a Ditta->PEC->Server SMTP");
        if (vuoto("SmtpPort"))
            messaggi.Add(
                "La porta del server SMTP non è stata indicata. Accedere a "
                "Ditta->PEC->Porta SMTP");
        if (vuoto("SmtpUser"))
            messaggi.Add(
                "L'utente del server SMTP non è stato indicato. Accedere a "
                "Ditta->PEC->Utente");
        if (vuoto("SmtpPassword"))
            messaggi.Add(
                "La password del server SMTP non è stata indicata. Accedere a "
                "Ditta->PEC->Password");
        // Without the exchange system's address the archive would be mailed nowhere.
        if (IndirizzoPecSdi().empty())
            messaggi.Add(
                "L'indirizzo PEC del Sistema di Interscambio non è stato indicato. "
                "Accedere a Impostazioni->Fatture ellettronica->Indirizzo PEC SDI");
    }
    if (funzione == 3) {
        if (vuoto("Pop3Server"))
            messaggi.Add(
                "L'indirizzo del server POP3 per la ricezione delle mail non è stato "
                "indicato. Accedere a Ditta->PEC->Server POP3");
        if (vuoto("Pop3Port"))
            messaggi.Add(
                "La porta del server POP3 non è stata indicata. Accedere a "
                "Ditta->PEC->Porta POP3");
        if (vuoto("Pop3User"))
            messaggi.Add(
                "L'utente del server POP3 non è stato indicato. Accedere a "
                "Ditta->PEC->Utente");
        if (vuoto("Pop3Password"))
            messaggi.Add(
                "La password del server POP3 non è stata indicata. Accedere a "
                "Ditta->PEC->Password");
        // Without the senders every answer of the exchange system would be passed over.
        if (MittentiPecSdi().empty())
            messaggi.Add(
                "Gli indirizzi PEC dai quali il Sistema di Interscambio invia gli esiti non "
                "sono stati indicati. Accedere a Impostazioni->Fatture ellettronica->Mittenti "
                "PEC SDI");
    }
    // An empty list is the sole way to true; the warning shown here does not stop the function.
    if (messaggi.Count() == 0) {
        MsgWarning("MsgWng.WarningFeBeta",
                   "ATTENZIONE: Le funzionalita' di fatturazione elettronica sono tuttora "
                   "sperimentali.Usare con attenzione e verificare sempre l'esito sul sito SDI.");
        return true;
    }
    // If the list form cannot be created nothing is shown, but the result is still false.
    if (TFormConfermaLista* lista = ConfermaLista::Create())
        lista->Execute("Configurazione insufficiente",
                       "Per poter accedere a questa funzione e' necessario completare alcuni dati "
                       "di configurazione.<br><br><b>ATTENZIONE: Le funzionalita' di "
                       "fatturazione elettronica sono tuttora sperimentali.<br>Usare con "
                       "attenzione e verificare sempre l'esito sul sito SDI.</b>",
                       messaggi, true, true, false, 560, 460, 90);
    return false;
}

bool TFatturaElettronica::EseguiInvio(const std::vector<TChiaveDocumento>& chiavi,
                                      const std::string& destinazione, int funzione) {
    // No keys: nothing recorded, no number used, nothing run.
    if (chiavi.empty()) return false;
    // Taken once and used for both calls of RegistraInvio, so that the second finds the row
    // written by the first.
    const std::string idInvio = TimestampText(Now());
    std::string nomeArchivio, archivio;
    std::vector<std::string> nomi;
    // The final "/" is needed because the file names are appended directly to this text below.
    const std::string cartella = PercorsoTempFatturaFe("FattureExport") + "/";
    // The files, the numbers they use and the sending's record reach the disk together,
    // before the PIN is asked and the tool runs (neither under the archive's lock).
    {
        TLottoProprio lotto(*this, cartella);
        // The tool gets this folder as its input, so files of an earlier sending must go before
        // new ones are written.
        SvuotaCartella(cartella);
        nomeArchivio = CreaNomeArchivio();
        if (nomeArchivio.empty()) return false;
        archivio = PercorsoTempFatturaFe(nomeArchivio);

        // Every document must have its file before anything is recorded or sent.
        nomi.reserve(chiavi.size());
        for (const TChiaveDocumento& k : chiavi) {
            // A callback that was not set is treated like a document that could not be loaded.
            // Loading comes first because the steps below work on the loaded document and its
            // index row.
            if (!CaricaDocumento || !CaricaDocumento(k)) {
                MsgErrorParams("MsgErr.FeDocumentoNonCaricato",
                               "Non è stato possibile caricare il documento {0}: l'invio è stato "
                               "annullato.",
                               TMessageParams{NomeDocumento(k)});
                return false;
            }
            std::string nome = CreaNomeFileXML(k);
            if (nome.empty()) return false;
            CompilaTabellaFe(k);
            // The header table filled just above is read by the template during this call. Any
            // result other than "" ends the sending: if the third of five documents is refused,
            // RegistraInvio is not reached for the first two either.
            if (!GeneraXML(k, cartella + nome, true).empty()) return false;
            nomi.push_back(std::move(nome));
        }

        // Function 4 starts as "II" and becomes "IE" once the tool has succeeded; the others get
        // "MN" straight away. A failure after this block does not change the code recorded here.
        RegistraInvio(archivio, idInvio, funzione == 4 ? "II" : "MN", chiavi, nomi);
        lotto.Conferma();
    }

    // A reference, so the PIN typed below is remembered for later sendings and the clear after a
    // failed run forgets it.
    std::string& pin = PinRicordato();
    if ((funzione == 4 || funzione == 5) && pin.empty()) {
        if (TFormStandardPrompt* prompt = StandardPrompt::Create())
            pin = prompt->PromptPassword("Inserire il PIN", "PIN", 0, '*');
    }
    // A prompt that is cancelled or left empty ends here, with the files written and the sending
    // already recorded.
    if (funzione != 6 && pin.empty()) return false;

    TRichiestaFe richiesta;
    richiesta.Funzione = funzione;
    richiesta.Ingresso = cartella;
    richiesta.Uscita = archivio;
    TDataSet& ditta = dc_.DcVantix().TabellaFeDitta;
    ApriTabella(ditta);
    richiesta.Password = DecryptPasswordField(Testo(ditta, "SmtpPassword"));
    // Function 6 does not sign, so it passes the constant PinSegnaposto and leaves the remembered
    // PIN unused.
    richiesta.Pin = funzione == 6 ? std::string(PinSegnaposto) : pin;
    richiesta.Test = true;
    const std::string pec = Testo(ditta, "MailPec");
    // The mail lines are filled for each function, although VerificaConfigurazione requires their
    // values for function 4 alone; for 5 and 6 some can be empty. The company's own PEC address is
    // both sender and copy recipient.
    richiesta.RigheAggiuntive = {"SERVER=" + Testo(ditta, "SmtpServer"),
                                 "PORT=" + Testo(ditta, "SmtpPort"),
                                 "USERNAME=" + Testo(ditta, "SmtpUser"),
                                 "FROM=" + pec,
                                 "TO=" + IndirizzoPecSdi(),
                                 "CC=" + pec,
                                 "SUBJECT=Invio Archivio Fatture " + nomeArchivio,
                                 "BODY=Invio Archivio Fatture " + nomeArchivio,
                                 "ATTACHMENTS=" + archivio};
    const int codice = EseguiStrumentoFe(richiesta);
    bool riuscito = codice == 100;
    if (riuscito) {
        if (funzione == 4) {
            // Updates the rows written under "II" and appends a second outcome per file: two
            // documents end with two file rows and four outcome rows.
            RegistraInvio(archivio, idInvio, "IE", chiavi, nomi);
        } else if (!CopyFile(archivio, destinazione, false)) {
            MsgErrorParams("MsgErr.FeCopiaArchivio",
                           "Non è stato possibile copiare l'archivio {0} in {1}.",
                           TMessageParams{nomeArchivio, destinazione});
            // The tool succeeded but the user did not get the archive, so the sending is reported
            // as failed.
            riuscito = false;
        }
    } else {
        // A wrong PIN must be asked again, not reused until the program ends.
        if (funzione != 6) pin.clear();
        MostraErroreStrumento();
    }
    // The temporary archive goes after success and failure alike. The XML files stay in their
    // folder until the next sending empties it.
    DeleteFile(archivio);
    return riuscito;
}
