/*
 * Imports documents from a text file of XML-like elements, read line by line with no XML parser:
 * an element counts only if its opening tag starts the line and its closing tag is on that same
 * line. TLettura keeps the state between lines, filling a temporary header and temporary rows. A
 * closing row line completes the row from the article archive, and a closing document line applies
 * the customer's VAT, copies both tables into the current-document tables and stores them. One
 * file may hold several documents, and the result counts them together.
 */
#include "archive/ImportazioneXml.h"

#include <memory>

#include "Support/Messaggi.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/ImportazioneDocumenti.h"
#include "datastore/AggiornaTabelle.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Fields.h"
#include "platform/db/Variant.h"

namespace ImportazioneXml {

namespace {

constexpr const char* kSenzaTipologia =
    "TODO: Mettere anche altri controlli di congruenza e completezza dati senno scassiamo "
    "l'archivio...";

std::vector<std::string> Righe(const std::string& testo) {
    std::vector<std::string> righe;
    std::size_t inizio = 0;
    // Blank lines are kept, but a final line break adds no extra entry: "a\r\n\r\nb\r\n" gives
    // "a", "" and "b".
    while (inizio < testo.size()) {
        std::size_t fine = testo.find('\n', inizio);
        if (fine == std::string::npos) fine = testo.size();
        std::string riga = testo.substr(inizio, fine - inizio);
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        righe.push_back(std::move(riga));
        inizio = fine + 1;
    }
    return righe;
}

// A field of the record by name, without regard to case.
TField* Campo(TDataSet& record, const std::string& nome) {
    for (int i = 0; i < record.FieldCount(); ++i) {
        TField* f = record.Fields()[i];
        if (SameText(f->FieldName(), nome)) return f;
    }
    return nullptr;
}

void ImpostaValore(TField& campo, const std::string& valore) {
    switch (campo.DataType()) {
        case ftBoolean:
            // Only the word true, in upper or lower case, sets the field; other text, including
            // "1" or nothing, gives false.
            campo.SetAsBoolean(UpperCase(valore) == "TRUE");
            break;
        case ftDate:
        case ftTime:
        case ftDateTime:
            // An empty date element leaves the field as it was instead of converting an empty
            // text.
            if (!valore.empty()) campo.SetAsDateTime(StrToDateTime(valore));
            break;
        default:
            campo.SetAsString(valore);
            break;
    }
}

// The state of one file: the document being read, its rows, the record being filled.
class TLettura {
public:
    TLettura(TArchivioDocumenti& archivio) : archivio_(archivio), dc_(archivio.Dc()) {}

    void Riga(const std::string& riga) {
        // Which list holds the name does not decide where the value goes. IVA is in both lists,
        // and corrente_ determines whether it is written to the row or to the header.
        std::string tag = TrovaTag(TagRiga(), riga);
        if (tag.empty()) tag = TrovaTag(TagTestata(), riga);
        if (tag.empty()) {
            // Lines without a known opening tag end up here. Chiusura acts on the two closing
            // lines and ignores the rest.
            Chiusura(UpperCase(Trim(riga)));
            return;
        }
        if (tag == "FATTURA") {
            ApriDocumento();
            return;
        }
        // Elements before the first FATTURA line or after a document's closing line are skipped,
        // as there is no record to fill.
        if (!aperto_) return;
        if (tag == "ARTICOLO") {
            // A row left open by a missing closing line is kept as it stands.
            if (inRiga_) righe_->Post();
            // From here until the row is closed, elements are written to the new row. The Id is
            // cleared so that a row without one does not inherit the previous row's article.
            inRiga_ = true;
            idRiga_.clear();
            righe_->Append();
            corrente_ = righe_.get();
            return;
        }
        TField* campo = Campo(*corrente_, tag);
        // A name the current record has no field for is ignored without a report. ID passes even
        // so, because it is kept aside for the archive lookups.
        if (tag != "ID" && campo == nullptr) return;
        const std::optional<std::string> valore =
            ValoreTag(campo ? campo->FieldName() : std::string("Id"), riga);
        if (!valore) {
            // The field stays unset and the line is reported at the end, while the document itself
            // is still read and stored.
            esito_.SenzaChiusura.push_back(Trim(riga));
            return;
        }
        // The same tag names the article inside a row and the customer outside it.
        if (tag == "ID") (inRiga_ ? idRiga_ : idTestata_) = *valore;
        if (campo) ImpostaValore(*campo, *valore);
    }

    TEsito Fine() { return esito_; }

private:
    void ApriDocumento() {
        // Fresh tables with the structure of the current-document ones are made for each document,
        // so nothing carries over from the one before. The current-document tables are not touched
        // until ChiudiDocumento copies into them.
        righe_ = CreateTableLike(dc_.TabellaArticoliInFattura);
        testata_ = CreateTableLike(dc_.TabellaClienteInFattura);
        righe_->Open();
        testata_->Open();
        testata_->Append();
        // A plain pointer into one of the two owned tables. It has to be set again whenever they
        // are replaced, or it would point to a destroyed table.
        corrente_ = testata_.get();
        inRiga_ = false;
        idTestata_.clear();
        idRiga_.clear();
        aperto_ = true;
    }

    void Chiusura(const std::string& riga) {
        if (!aperto_) return;
        if (riga == "</ARTICOLO>" && inRiga_) {
            ChiudiRiga();
        } else if (riga == "</FATTURA>") {
            // A row still open is posted with the values from the file, without the article lookup
            // that ChiudiRiga makes.
            if (inRiga_) righe_->Post();
            ChiudiDocumento();
        }
    }

    void ChiudiRiga() {
        TDataSet& articoli = dc_.TabellaArticoli;
        // With a known article, the archive's VAT data replace those in the file, and a discount
        // agreed with the customer replaces the file's discount. Without an Id or a match the row
        // keeps its own values. All this happens before Post, while the appended row can still be
        // written.
        if (!idRiga_.empty() && articoli.Active() && articoli.Locate("Id", Variant(idRiga_), 0)) {
            const std::string nome = articoli.FieldByName("Nome")->AsString();
            // The customer name is taken from the header as read so far, so DENOMINAZIONE has to
            // precede the rows for the discount to be found.
            ApplicaScontoCliente(dc_.TabellaScontiCliente, *righe_, nome,
                                 testata_->FieldByName("Denominazione")->AsString());
            righe_->FieldByName("IVA")->SetAsFloat(articoli.FieldByName("IVA")->AsFloat());
            for (const char* nomeCampo : {"CodiceIva", "DicituraIva"})
                righe_->FieldByName(nomeCampo)->SetAsString(
                    articoli.FieldByName(nomeCampo)->AsString());
            righe_->FieldByName("Ivato")->SetAsBoolean(articoli.FieldByName("Ivato")->AsBoolean());
        }
        righe_->Post();
        inRiga_ = false;
        // Elements after a row belong to the header again.
        corrente_ = testata_.get();
    }

    void ChiudiDocumento() {
        aperto_ = false;
        corrente_ = testata_.get();
        TDataSet& clienti = dc_.TabellaClienti;
        TDataSet& aliquote = dc_.TabellaAliquoteIva;
        // A customer found by Id passes on the VAT code, even an empty one, to the header. If the
        // code is not empty and is in the rates table, its rate, code and wording are written to
        // every row, over those ChiudiRiga took from the article. A row at 22 thus becomes 4 for a
        // customer whose code has rate 4.
        if (!idTestata_.empty() && clienti.Active() &&
            clienti.Locate("Id", Variant(idTestata_), 0)) {
            const std::string codice = clienti.FieldByName("CodiceIva")->AsString();
            testata_->FieldByName("CodiceIva")->SetAsString(codice);
            if (!codice.empty() && aliquote.Active() &&
                aliquote.Locate("CodiceIva", Variant(codice), 0)) {
                for (righe_->First(); !righe_->Eof(); righe_->Next()) {
                    righe_->Edit();
                    righe_->FieldByName("IVA")->SetAsFloat(aliquote.FieldByName("IVA")->AsFloat());
                    for (const char* nomeCampo : {"CodiceIva", "DicituraIva"})
                        righe_->FieldByName(nomeCampo)->SetAsString(
                            aliquote.FieldByName(nomeCampo)->AsString());
                    righe_->Post();
                }
            }
        }
        testata_->Post();
        // A document without a type is announced, counted and left out before the current-document
        // tables are changed. Reading goes on with the next document.
        if (Trim(testata_->FieldByName("Tipologia")->AsString()).empty()) {
            ShowMessageBox(kSenzaTipologia, ApplicationTitle(), MB_OK);
            ++esito_.SenzaTipologia;
            return;
        }
        for (TvekMemTable* t : {&dc_.TabellaClienteInFattura, &dc_.TabellaArticoliInFattura})
            if (!t->Active()) t->Open();
        CopyTable(*testata_, dc_.TabellaClienteInFattura, true);
        CopyTable(*righe_, dc_.TabellaArticoliInFattura, true);
        // A new document: no line of another one is given back to the stock.
        SvuotaCopieCaricate(dc_);
        // The chronology check is requested here, so a document may be refused; it is then not
        // counted as stored.
        if (SalvaDocumentoImportato(archivio_, true)) ++esito_.Salvati;
    }

    TArchivioDocumenti& archivio_;
    TDC& dc_;
    std::unique_ptr<TvekMemTable> testata_;
    std::unique_ptr<TvekMemTable> righe_;
    TDataSet* corrente_ = nullptr;
    bool inRiga_ = false;
    bool aperto_ = false;
    std::string idTestata_;
    std::string idRiga_;
    TEsito esito_;
};

}  // namespace

// Names must be in upper case, because TrovaTag converts the line but not the list. A new name
// takes effect only if the header table has a field so called, in whatever case; FATTURA and ID
// are handled apart.
const std::vector<std::string>& TagTestata() {
    static const std::vector<std::string> tag = {"ID",
                                                 "FATTURA",
                                                 "DENOMINAZIONE",
                                                 "CODICEFISCALE",
                                                 "PARTITAIVA",
                                                 "INDIRIZZO",
                                                 "CITTA",
                                                 "CAP",
                                                 "PROVINCIA",
                                                 "STATO",
                                                 "INDIRIZZOMAIL",
                                                 "TELEFONO",
                                                 "TELEFONOALTERNATIVO",
                                                 "FAX",
                                                 "BANCAAPPOGGIO",
                                                 "DESTINAZIONE",
                                                 "IVA",
                                                 "IVASUCONTRIBUTI",
                                                 "ALIQUOTA",
                                                 "RITENUTA",
                                                 "RITENUTASUL",
                                                 "RITENUTASUCONTRIBUTI",
                                                 "RITENUTAENASARCO",
                                                 "RITENUTAENASARCOSUL",
                                                 "RITENUTAENASARCOSUCONTRIBUTI",
                                                 "TIPOLOGIA",
                                                 "NUMERO",
                                                 "MODIFICATORE",
                                                 "DATA",
                                                 "COMMENTI",
                                                 "MODALITAPAGAMENTO",
                                                 "DATASCADENZA"};
    return tag;
}

// ARTICOLO opens a row, and the other names except ID are looked up as fields of the record being
// filled. A name missing from both lists is never read.
const std::vector<std::string>& TagRiga() {
    static const std::vector<std::string> tag = {
        "ID",          "ARTICOLO",           "NOME",        "DESCRIZIONE",
        "DESCRITTIVO", "QUANTITA",           "MISURA",      "VALUTA",
        "PREZZO",      "SCONTOPERCENTUALE",  "SCONTO",      "IVA",
        "IVATO",       "CODICEIVA",          "DICITURAIVA", "NOCONTRIBUTI",
        "NORITENUTA",  "NORITENUTAENASARCO", "NATURA",      "ESIGIBILITAIVA",
        "TIPOSPESA",   "FLAGTIPOSPESA"};
    return tag;
}

std::string TrovaTag(const std::vector<std::string>& lista, std::string_view riga) {
    const std::string testo = UpperCase(Trim(riga));
    for (const std::string& nome : lista)
        if (testo.compare(0, nome.size() + 2, "<" + nome + ">") == 0) return nome;
    return {};
}

std::optional<std::string> ValoreTag(std::string_view nome, std::string_view riga) {
    const std::string testo = Trim(riga);
    // Tags are searched in the upper-case copy but the value is cut from the original, so its case
    // is kept. This relies on both texts having the same length.
    const std::string maiuscolo = UpperCase(testo);
    const std::string nomeMaiuscolo = UpperCase(nome);
    const std::string apertura = "<" + nomeMaiuscolo + ">";
    if (maiuscolo.compare(0, apertura.size(), apertura) != 0) return std::nullopt;
    const auto chiusura = maiuscolo.find("</" + nomeMaiuscolo + ">", apertura.size());
    if (chiusura == std::string::npos) return std::nullopt;
    // For "<Nome>Vite</Nome>" the opening tag takes 6 characters and the closing one is at 10, so
    // 4 characters from position 6 give "Vite". An element with nothing inside gives an empty
    // value, which differs from the nullopt of a missing closing tag.
    return testo.substr(apertura.size(), chiusura - apertura.size());
}

void ApplicaScontoCliente(TDataSet& sconti, TDataSet& riga, const std::string& articolo,
                          const std::string& cliente) {
    if (!sconti.Active()) return;
    // The values must follow the order of the field names, customer first and article second.
    // Without such a pair the row keeps the discount it has.
    if (!sconti.Locate("DenominazioneCliente;NomeArticolo",
                       Variant::Array({Variant(cliente), Variant(articolo)}), 0))
        return;
    // Amount and percentage flag are copied together, since the number has no meaning without the
    // flag. The row must already be in edit or append state.
    riga.FieldByName("Sconto")->SetAsFloat(sconti.FieldByName("Sconto")->AsFloat());
    riga.FieldByName("ScontoPercentuale")
        ->SetAsBoolean(sconti.FieldByName("ScontoPercentuale")->AsBoolean());
}

TEsito ImportaDocumentoXML(TArchivioDocumenti& archivio, const std::string& percorso) {
    TLettura lettura(archivio);
    for (const std::string& riga : Righe(ReadFileBytes(percorso))) lettura.Riga(riga);
    TEsito esito = lettura.Fine();
    // The warning comes once, after the whole file has been read and its documents handled. Each
    // line in the list starts with a line break, which is why {1} directly follows the colon in
    // the message.
    if (!esito.SenzaChiusura.empty()) {
        std::string elenco;
        for (const std::string& r : esito.SenzaChiusura) elenco += "\n" + r;
        const TMessageParams parametri{percorso, elenco};
        MsgWarningFull("MsgWarn.XmlSenzaChiusura",
                       "Alcune righe del file {0} non hanno il tag di chiusura e sono state "
                       "ignorate:{1}",
                       "Importazione documenti", &parametri);
    }
    return esito;
}

}  // namespace ImportazioneXml
