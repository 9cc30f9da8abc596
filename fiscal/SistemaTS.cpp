/*
 * Collects the selected documents of a list into two tables, invoices and expenses, turns those
 * tables into the XML or XLS file for SistemaTS, and runs a tool that sends the file, checks the
 * certificate and fetches outcomes. RaccogliDati has to run first: it fills the tables that
 * Esporta reads and remembers the list, type and year that RegistraProtocollo needs to write the
 * protocol back to the archive. An error in one document goes to a log and the collection moves
 * on, whereas a single message of the check pass keeps the XML file from being written.
 * ScriviProperties hands the tool its parameters as "KEY=value" lines, and the answers come back
 * through one exchange file, read by RisultatoStrumento and searched by prefix with ValoreScambio.
 */
#include "fiscal/SistemaTS.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "Support/ArchiviZip.h"
#include "Support/Avanzamento.h"
#include "Support/Binding.h"
#include "Support/Cartelle.h"
#include "Support/ConfermaLista.h"
#include "Support/DataSetExport.h"
#include "Support/DateHelpers.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "Support/StringHelpers.h"
#include "Support/SupportDB.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "documents/CalcolaImporti.h"
#include "documents/DettagliFe.h"
#include "documents/Importi.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "fiscal/ModuliProgramma.h"
#include "fiscal/MotoreTemplate.h"
#include "fiscal/StrumentiFiscali.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/zip/Zip.h"

namespace {

constexpr const char* kArticoli = "Articoli.aft";
// The one return value of EseguiStrumento that its callers take as success. It speaks for the
// tool's run; the service's own answer is a separate outcome number in the exchange file, where 0
// means accepted.
constexpr int kSuccesso = 100;
constexpr const char* kProtocolloVuoto = "Il numero di protocollo non può essere vuoto";
constexpr const char* kErroreColloquio =
    "Si è verificato un errore in fase di colloquio con i servizi per SistemaTS";

// The same path goes to the tool as FILE_SCAMBIO in ScriviProperties. The two must stay equal, or
// the answers would be looked for in a file the tool does not write.
std::string FileScambio() {
    return PercorsoTempSistemaTS(NomeScambioTs);
}

// Holds the replaceable opener, shared by the whole program. Being a function-local static it is
// built at first use, so it can be set from any start-up code; while it is empty,
// ApriFileSistemaTS turns to the shell.
std::function<void(const std::string&)>& Apritore() {
    static std::function<void(const std::string&)> apri;
    return apri;
}

// Goes through ApriFileSistemaTS, so a replaced opener receives the log as well.
void ApriConShell(const std::string& file) {
    ApriFileSistemaTS(file);
}

// The question after a failed run; Yes opens the result file as the log.
void OffriLog(const char* domanda) {
    if (ShowQuestionBox(domanda) == IDYES) ApriConShell(FileScambio());
}

// An outcome code of the service: a whole number, or none.
bool NumeroEsito(const std::string& testo, int& numero) {
    // At most nine digits keeps the value within an int: 999999999 fits, while a ten-digit number
    // could make stoi throw. A sign, a blank inside or a letter is refused. On false the output is
    // left untouched, which is why callers preset it to -1.
    const std::string t = Trim(testo);
    if (t.empty() || t.size() > 9) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    numero = std::stoi(t);
    return true;
}
constexpr const char* kCliente = "Cliente.cft";

void Apri(TDataSet& t) {
    if (!t.Active()) t.Open();
}

// A memory table is emptied in one call; another kind of table has its rows deleted one at a time,
// from the first, until none is left.
void Svuota(TDataSet& t) {
    Apri(t);
    if (auto* memoria = dynamic_cast<TvekMemTable*>(&t)) {
        memoria->EmptyTable();
        return;
    }
    t.First();
    while (!t.IsEmpty()) t.Delete();
}

// Run before Post, so that a stored row has no null boolean: a flag the document lacks reads as
// false. Fields that already have a value keep it.
void BooleaniVuoti(TDataSet& riga) {
    for (int i = 0; i < riga.FieldCount(); ++i) {
        TField* f = riga.Fields()[i];
        if (f->DataType() == ftBoolean && f->IsNull()) f->SetAsBoolean(false);
    }
}

// Meant for catch blocks after a failed Append or Post: a row still in insert state would
// otherwise be pending when the next document appends its own. A failure of Cancel is swallowed
// because the error that led here has already been logged.
void AnnullaRiga(TDataSet& t) {
    try {
        if (t.State() == TDataSetState::dsInsert || t.State() == TDataSetState::dsEdit) t.Cancel();
    } catch (const std::exception&) {
    }
}

// What identifies a document during the collection. Number, modifier, date and type are written to
// both tables and tie expenses to their invoice; the client's name serves only to compose the
// document's path and its name in the log.
struct Chiave {
    int numero = 0;
    std::string modificatore;
    std::string cliente;
    TDateTime data = 0;
    std::string tipologia;
};

// These four fields are the link between the two tables: VerificaSpese rebuilds its comparison key
// from the same four. A field added here must be added there too, or two documents could be taken
// for one.
void ImpostaChiavi(TDataSet& riga, const Chiave& c) {
    riga.FieldByName("Numero")->SetAsInteger(c.numero);
    riga.FieldByName("Modificatore")->SetAsString(c.modificatore);
    riga.FieldByName("Data")->SetAsDateTime(c.data);
    riga.FieldByName("Tipologia")->SetAsString(c.tipologia);
}

// The group of a line's e-invoice references in which a credit note names the documents it
// refers to ("fatture collegate").
constexpr int kGruppoFattureCollegate = 4;

// A number with two decimals and a point, as the file's rate type writes it.
std::string DueDecimali(double x) {
    // 22 becomes "22.00" and 4.5 becomes "4.50". Rates are compared as this text in Gruppo, so two
    // rates that differ only beyond the second decimal fall into the same group.
    char testo[32];
    std::snprintf(testo, sizeof testo, "%.2f", x);
    return testo;
}

// One expense as the file carries it: a line of the document, or the lines of one type and
// VAT netted together.
struct TVoceTS {
    // Position of the line in the document, from 0. A netted group keeps the position of its first
    // line, and the single expense of a totals export keeps 0.
    int indice = 0;
    // IvaVoce fills either the rate or the nature, not both; when both are empty VerificaSpese
    // reports the expense.
    std::string tipo, flag, aliquota, natura;
    double importo = 0;
    // The separator keeps neighbouring fields apart: without it, type "A" with flag "B1" and type
    // "AB" with flag "1" would give the same key and be netted together.
    std::string Gruppo() const {
        return tipo + '\x01' + flag + '\x01' + aliquota + '\x01' + natura;
    }
};

// For fields a table may lack: a missing field and an empty one both give an empty string, so
// callers need a single test before they turn to a default.
std::string Testo(TDataSet& t, const char* campo) {
    TField* f = t.FindField(campo);
    return f ? f->AsString() : std::string();
}

// The VAT of an expense: the rate, or the nature of a line without VAT; neither when a line
// without VAT names no nature (the check pass reports it).
void IvaVoce(double iva, const std::string& natura, TVoceTS& v) {
    // A rate of 22 gives "22.00" and the line's nature is ignored. A rate of 0 with nature " N4 "
    // gives "N4" and no rate.
    if (iva > 0)
        v.aliquota = DueDecimali(iva);
    else
        v.natura = Trim(natura);
}

bool SenzaImporto(double importo) {
    // Rounds to cents before comparing, so 0.004 or the tiny remainder of a floating-point sum
    // counts as no amount.
    return Arrotonda(importo, 2) == 0;
}

// A line without amount (a descriptive line) is no expense. A discount or a return lowers the
// expenses of its own type and VAT: the lines of such a group become one expense, their sum,
// in the place of the group's first line.
std::vector<TVoceTS> NettaVoci(std::vector<TVoceTS> voci) {
    // Lines without amount go first, so that none of them can become the first line of a group and
    // lend it its position.
    std::erase_if(voci, [](const TVoceTS& v) { return SenzaImporto(v.importo); });
    // Only groups with at least one negative line are netted. Lines of 100, 50 and -20 in one
    // group become a single 130, while 100 and 50 alone stay two expenses; finding these groups
    // takes a full pass before the netting one.
    std::set<std::string> conSconto;
    for (const TVoceTS& v : voci)
        if (v.importo < 0) conSconto.insert(v.Gruppo());
    std::vector<TVoceTS> r;
    std::map<std::string, std::size_t> posizione;
    for (const TVoceTS& v : voci) {
        const std::string gruppo = v.Gruppo();
        if (conSconto.count(gruppo) == 0) {
            r.push_back(v);
            continue;
        }
        // The map stores an index into r rather than a pointer, because r grows and may move its
        // elements. r.size() is the place the new expense takes in the push_back that follows.
        const auto [voce, nuova] = posizione.try_emplace(gruppo, r.size());
        if (nuova)
            r.push_back(v);
        else
            r[voce->second].importo += v.importo;
    }
    // A group whose discounts equal or exceed its expenses stays in the result with a zero or
    // negative sum. It is not dropped here, so that VerificaSpese can report it to the user.
    return r;
}

// "SI" for a traced payment, "NO" for cash. The payment code decides; without one, the
// payment's text, and a document that names no traced payment counts as cash, so that a
// traced payment is never declared without a record of it.
std::string PagamentoTracciato(TDataSet& testata) {
    const std::string codice = UpperCase(Trim(Testo(testata, "CodiceModalitaPagamento")));
    // MP01 and MP04 are the cash codes of the e-invoice format; any other non-empty code counts as
    // traced, and the descriptive text is then not looked at.
    if (!codice.empty()) return codice == "MP01" || codice == "MP04" ? "NO" : "SI";
    // Cash is tested before the traced words, so "contanti o bonifico" gives "NO". The stem
    // "contant" covers both "contante" and "contanti".
    const std::string testo = AnsiLowerCase(Testo(testata, "ModalitaPagamento"));
    if (testo.find("contant") != std::string::npos) return "NO";
    // Stems match singular and plural alike, as "bonific" does for "bonifico" and "bonifici". The
    // space at the end of "rid " keeps out words such as "ridotto".
    for (const char* tracciato :
         {"bonific", "assegn", "carta", "bancomat", "riba", "ri.ba", "rid ", "sdd", "sepa",
          "bollettino", "vaglia", "pagopa", "domiciliazione"})
        if (testo.find(tracciato) != std::string::npos) return "SI";
    return "NO";
}

// "F" for the invoices' archive, "D" (a commercial document) for any other type.
std::string TipoDocumentoTS(const std::string& tipologia) {
    // A type that is not found counts as an invoice too; the null test must stay ahead of the
    // access to TipoArchivio.
    const TTipologiaDocumento* t = TrovaTipologia(tipologia);
    return !t || t->TipoArchivio == TIPO_FATTURA ? "F" : "D";
}

// The number as the document prints it: "7", "7/A".
std::string NumeroStampato(int numero, const std::string& modificatore) {
    // This slash form goes into NumeroDocumento, where NumeroAmmesso accepts the slash. The
    // messages of VerificaSpese name the document with a dot instead, as "7.A".
    return IntToStr(numero) + (modificatore.empty() ? std::string() : "/" + modificatore);
}

// A date of a reference as typed: the format settings' form or the XML one.
bool LeggiData(const std::string& testo, TDateTime& data) {
    // The settings' form is tried first; the sscanf below handles only year-month-day.
    const std::string t = Trim(testo);
    if (TryStrToDate(t, data)) return true;
    int a = 0, m = 0, g = 0;
    char resto = 0;
    // The extra %c catches trailing text: "2024-03-05" converts three items and passes,
    // "2024-03-05T10" converts four and is refused. TryEncodeDate then rejects impossible dates
    // such as month 13.
    return std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &a, &m, &g, &resto) == 3 &&
           TryEncodeDate(a, m, g, data);
}

// A date of 0 means the reference had none that could be read. The number is still exported, and
// DataRimborso is not set from it.
struct TRimborsato {
    std::string numero;
    TDateTime data = 0;
};

// The documents the credit notes refund, by document key: the first linked invoice among each
// document's lines' references. One pass over the references for the whole export.
std::map<std::string, TRimborsato> DocumentiRimborsati(TDataSet& dettaglio) {
    // Keyed by IdDoc as the detail table stores it. EsportaDocumenti looks the map up with
    // IdDocFe, so both must give the same text for the same document.
    std::map<std::string, TRimborsato> r;
    if (!dettaglio.Active()) dettaglio.Open();
    for (dettaglio.First(); !dettaglio.Eof(); dettaglio.Next()) {
        if (dettaglio.FieldByName("FeTipoRecord")->AsInteger() != kGruppoFattureCollegate) continue;
        const std::string numero = Trim(dettaglio.FieldByName("FeIdDocumento")->AsString());
        // A reference without a number cannot name a refunded document; skipping it leaves the
        // place to a later reference of the same document.
        if (numero.empty()) continue;
        TRimborsato d{numero, 0};
        if (!LeggiData(dettaglio.FieldByName("FeData")->AsString(), d.data)) d.data = 0;
        // try_emplace keeps the entry already there, which is what makes the first reference win:
        // with two linked invoices "12" and "15" on one credit note, "12" is exported.
        r.try_emplace(dettaglio.FieldByName("IdDoc")->AsString(), std::move(d));
    }
    return r;
}

// In a properties file a backslash starts an escape sequence, so paths are written with forward
// slashes.
std::string Barre(std::string testo) {
    for (char& c : testo)
        if (c == '\\') c = '/';
    return testo;
}

}  // namespace

std::string LeggiSegretoTs(std::string_view memorizzato) {
    // An unset secret stays empty and does not go through the cipher.
    if (memorizzato.empty()) return {};
    // The cipher is deterministic: its own text enciphers back to itself, anything else
    // (a clear password of an earlier file) does not.
    std::string chiaro = DecryptPasswordField(memorizzato);
    // This test depends on the encryption giving the same text each time. With a cipher that
    // varied from call to call, it would fail for stored secrets and the enciphered text itself
    // would be handed on as the password.
    if (EncryptPasswordField(chiaro) == memorizzato) return chiaro;
    return std::string(memorizzato);
}

// The opener set with ImpostaApriFileSistemaTS comes first, and the shell is the fallback. Logs
// are opened through here as well, so replacing the opener redirects them too.
void ApriFileSistemaTS(const std::string& file) {
    if (Apritore()) {
        Apritore()(file);
        return;
    }
    ShellOpenDocument(nullptr, file, "Errore");
}

// Passing an empty function brings back the opening through the shell.
void ImpostaApriFileSistemaTS(std::function<void(const std::string&)> apri) {
    Apritore() = std::move(apri);
}

// Moduli lives in a base class because TTemplaterXML, another base, takes it in its constructor. A
// plain member would be built after all bases, too late to be passed on.
ts_detail::TModuliTs::TModuliTs(TDC& dc) : Moduli(ModuliProgramma(dc)) {}

TSistemaTS::TSistemaTS(TDC& dc, int ambiente)
    : ts_detail::TModuliTs(dc), TTemplaterXML(Moduli), dc_(dc), ambiente_(ambiente) {}

TSistemaTS::~TSistemaTS() = default;

std::string TSistemaTS::FileLog() {
    return UserAppSubDir("logs") + "export.txt";
}

// The path is joined to file names by plain concatenation, so it has to end with a separator.
std::string TSistemaTS::CartellaLavoro() {
    return SharedSubDir("ExportsTemp");
}

std::string TestoXmlTs(const std::vector<std::string>& righe) {
    return TestoXmlUtf8(righe);
}

// ---------------------------------------------------------------------------------------------
// The collection

bool TSistemaTS::RaccogliDati(TDataSet& elenco, TDateTime primaData, TDateTime ultimaData,
                              const std::string& cliente, const std::string& tipologia,
                              const std::string& tipoOperazione) {
    // The local pointer owns the window and avanzamento_ only borrows it. The member must be
    // cleared on every way out, the exception included, or a later Interrotto would use a
    // destroyed window. Create may give no window, and the methods using the member test for that.
    std::unique_ptr<TFormAvanzamento> finestra(Avanzamento::Create());
    avanzamento_ = finestra.get();
    if (avanzamento_) avanzamento_->Avvia("Esportazione tabelle", "In attesa", true);
    bool esito = false;
    try {
        esito = EsportaTabelle(elenco, tipologia, cliente, primaData, ultimaData, tipoOperazione);
    } catch (...) {
        avanzamento_ = nullptr;
        throw;
    }
    // Also reached after an interruption, when esito is false: the window is closed in both cases.
    Avanza("Finalizzazione", 100, 100);
    avanzamento_ = nullptr;
    if (finestra) finestra->close();
    return esito;
}

bool TSistemaTS::EsportaTabelle(TDataSet& elenco, const std::string& tipologia,
                                const std::string& /*cliente*/, TDateTime primaData,
                                TDateTime /*ultimaData*/, const std::string& tipoOperazione) {
    // Remembered for after the sending, when RegistraProtocollo walks the same list again. The
    // list is not owned, so it must outlive that call. The year of the first date serves for
    // documents without a date and as the index loaded at the end.
    elenco_ = &elenco;
    anno_ = YearOf(primaData);
    tipologia_ = tipologia;
    ForceDirectories(CartellaLavoro());
    const int totale = ContaDocumenti(elenco);
    // Stopping here comes before the two export tables are emptied, so they keep their earlier
    // rows.
    if (Interrotto()) return false;
    // A negative count stands for an interruption. A run that collected nothing still returns
    // true, and EsportaXML then tells the user that there is no document.
    return EsportaDocumenti(elenco, totale, tipoOperazione) >= 0;
}

int TSistemaTS::ContaDocumenti(TDataSet& elenco) {
    Apri(elenco);
    int n = 0;
    // The list may be on the user's screen: the bookmark brings the cursor back to the row it
    // stood on. The count itself serves only the progress shown.
    const TBookmark posizione = elenco.GetBookmark();
    TField* selezione = elenco.FieldByName("Selezione");
    for (elenco.First(); !elenco.Eof(); elenco.Next())
        if (selezione->AsBoolean()) ++n;
    elenco.GotoBookmark(posizione);
    return n;
}

// Besides answering the question, it lets the interface work: the loop runs on the thread that
// handles events, and without processEvents the click that stops it would not be delivered. Other
// event handlers can therefore run during the call.
bool TSistemaTS::Interrotto() {
    if (avanzamento_ && OsservaAvanzamento) OsservaAvanzamento(*avanzamento_);
    QCoreApplication::processEvents();
    return avanzamento_ != nullptr && avanzamento_->Interrotto();
}

void TSistemaTS::Avanza(const std::string& stato, int posizione, int massimo) {
    // Without a window this does nothing. A negative maximum is raised to 0 before it reaches the
    // window.
    if (avanzamento_) avanzamento_->Aggiorna(stato, posizione, std::max(massimo, 0));
}

void TSistemaTS::AggiungiErrore(TStringList& errori, int numero, std::string_view modificatore,
                                std::string_view cliente, TDateTime data, std::string_view testo) {
    // The log names a document by its file name, so the user can find it in the archive; the
    // message follows after a colon.
    std::string nome;
    try {
        nome = TDC::ComponiNomeFileDocumento(numero, modificatore, cliente, data);
    } catch (const std::exception&) {
        // A name that cannot be a file name still identifies its document in the log.
        nome =
            std::string(TDC::PrefissoDocumento) + IntToStr(numero) + " - " + std::string(cliente);
    }
    errori.Add(nome + ": " + std::string(testo));
}

// Reads each selected document from its own archive file and appends one invoice row and its
// expense rows. Returns how many documents were read, or -1 when interrupted; in that case the
// tables hold what was collected so far and the log is not rewritten.
int TSistemaTS::EsportaDocumenti(TDataSet& elenco, int totale, const std::string& tipoOperazione) {
    TDcVantix& v = dc_.DcVantix();
    TDataSet& fatture = v.TabellaFattureTS;
    TDataSet& spese = v.TabellaSpeseTS;
    Svuota(fatture);
    Svuota(spese);
    TDataSet& impostazioni = v.TabellaSistemaTS;
    Apri(impostazioni);
    // Without a settings row the booleans read as false and the texts as empty: the export then
    // goes line by line, with no default expense type.
    const bool conRiga = !impostazioni.IsEmpty();
    auto booleano = [&](const char* campo) {
        return conRiga && impostazioni.FieldByName(campo)->AsBoolean();
    };
    auto testo = [&](const char* campo) {
        return conRiga ? impostazioni.FieldByName(campo)->AsString() : std::string();
    };
    const bool totali = booleano("EsportaTotale");
    const bool includiIva = booleano("IncludiIva");
    const bool includiContributi = booleano("IncludiContributi");
    const std::string tipoSpesa = testo("TipoSpesa");
    const std::string flagTipoSpesa = testo("FlagTipoSpesa");

    // The reference table is walked only for refunds ("R"); the other operations do not use it and
    // get an empty map.
    const std::map<std::string, TRimborsato> rimborsati =
        tipoOperazione == "R" ? DocumentiRimborsati(v.TabellaFeDettaglio)
                              : std::map<std::string, TRimborsato>();
    TStringList errori;
    const std::string cartella = CartellaLavoro();
    TStringList lavoro;
    lavoro.Add(cartella + kArticoli);
    lavoro.Add(cartella + kCliente);
    // The two tables are read from the document file in memory: writing them out for every
    // document would cost two synchronised writes each. The work folder gets the last
    // document's, as an unpacking into it would have left them.
    std::string ultimoArticoli, ultimoCliente;
    // Files of an earlier run go first, so that a run that collects nothing does not leave them
    // looking like its own result.
    for (int i = 0; i < lavoro.Count(); ++i) DeleteFile(lavoro[i]);
    int raccolti = 0;
    Apri(elenco);
    for (elenco.First(); !elenco.Eof(); elenco.Next()) {
        // Asked for unselected rows too, so a long list with few selections can still be stopped
        // promptly.
        if (Interrotto()) return -1;
        Avanza("Esportazione documento " + IntToStr(raccolti) + " di " + IntToStr(totale), raccolti,
               totale);
        Chiave c;
        c.numero = static_cast<int>(elenco.FieldByName("Fattura")->AsInteger());
        c.modificatore = elenco.FieldByName("Modificatore")->AsString();
        c.cliente = elenco.FieldByName("Denominazione")->AsString();
        c.data = elenco.FieldByName("Data")->AsDateTime();
        c.tipologia = elenco.FieldByName("Tipologia")->AsString();
        if (!elenco.FieldByName("Selezione")->AsBoolean()) continue;
        // Bound to the key of the current row, so that each message below names its document
        // without repeating the arguments.
        auto errore = [&](const std::string& t) {
            AggiungiErrore(errori, c.numero, c.modificatore, c.cliente, c.data, t);
        };
        std::string documento;
        try {
            // The path uses the type the collection was started with, while c.tipologia comes from
            // the row and goes into the tables.
            documento = dc_.ComponiPercorsoDocumento(tipologia_, c.numero, c.modificatore,
                                                     c.cliente, c.data);
        } catch (const std::exception& e) {
            errore(ExceptionMessage(e));
            continue;
        }
        std::string byteArticoli, byteCliente;
        bool conArticoli = false, conCliente = false;
        try {
            // Thrown inside the try so that a missing file and an unreadable archive end in the
            // same message.
            if (!FileExists(documento)) throw EFOpenError(documento);
            TUnZip unzip;
            unzip.Open(documento);
            // Only the plain member names, as the unpacking into the folder takes them.
            for (const TZipEntry& voce : unzip.Entries()) {
                if (voce.Name.find_first_of("/\\") != std::string::npos) continue;
                // The first entry of each name is taken and later ones are ignored; upper and
                // lower case make no difference.
                if (!conArticoli && SameText(voce.Name, kArticoli)) {
                    byteArticoli = unzip.ExtractBytes(voce.Name);
                    conArticoli = true;
                } else if (!conCliente && SameText(voce.Name, kCliente)) {
                    byteCliente = unzip.ExtractBytes(voce.Name);
                    conCliente = true;
                }
            }
        } catch (const std::exception&) {
            errore("Impossibile aprire il file '" + documento + "'.");
            continue;
        }
        // Both tables are required before any row is appended, so a document refused here leaves
        // no trace in the export tables and is not counted.
        if (!conArticoli) {
            errore("Impossibile aprire il file '" + lavoro[0] + "'.");
            continue;
        }
        if (!conCliente) {
            errore("Impossibile aprire il file '" + lavoro[1] + "'.");
            continue;
        }

        try {
            // Two try blocks for two situations: the inner one has a row pending and must cancel
            // it, the outer one covers the loading of the client table, when no row has been
            // appended yet.
            TvekMemTable testata;
            TMemoryStream flusso(byteCliente);
            testata.LoadFromStreamViaFormat(flusso, &dc_.SaveFormat);
            Apri(testata);
            testata.First();
            try {
                fatture.Append();
                // The copy has to come before the assignments below: the document's table may hold
                // fields of the same names, and the list's keys and the computed values must win
                // over them.
                CopyFieldsByName(testata, fatture);
                BooleaniVuoti(fatture);
                ImpostaChiavi(fatture, c);
                for (const char* campo :
                     {"ScostamentoScorporoNegativo", "ScostamentoScorporoPositivo"})
                    if (TField* s = testata.FindField(campo))
                        fatture.FieldByName(campo)->SetAsFloat(s->AsFloat());
                TField* pagamento = fatture.FieldByName("DataPagamento");
                // A null date and a zero date both mean no payment date. Paid on 3 March for a
                // document of 5 March gives "1"; paid on the same day or later leaves the flag
                // alone.
                if (!pagamento->IsNull() && pagamento->AsDateTime() != 0 &&
                    pagamento->AsDateTime() < c.data)
                    fatture.FieldByName("FlagPagamentoAnticipato")->SetAsString("1");
                fatture.FieldByName("FlagOperazione")->SetAsString(tipoOperazione);
                // The list's choices of the export, when it offers them, win over the document.
                TField* opposizione = elenco.FindField("OpposizioneTS");
                // A list without the OpposizioneTS column counts as no opposition.
                const bool opposto = opposizione && opposizione->AsBoolean();
                fatture.FieldByName("FlagOpposizione")->SetAsString(opposto ? "1" : "0");
                // A citizen who opposes is not named, as the service's rules say.
                TField* cf = fatture.FieldByName("CodiceFiscale");
                // Trimmed and put in upper case for the file. With an opposition the field is
                // blanked explicitly, because the copy above has already brought in the document's
                // tax code.
                cf->SetAsString(opposto ? std::string() : AnsiUpperCase(Trim(cf->AsString())));
                const std::string tracciato =
                    UpperCase(Trim(Testo(elenco, "PagamentoTracciatoTS")));
                // Only "SI" and "NO" are taken as a choice of the list. An empty or different
                // value falls back to what the document's payment says.
                fatture.FieldByName("PagamentoTracciato")
                    ->SetAsString(tracciato == "SI" || tracciato == "NO"
                                      ? tracciato
                                      : PagamentoTracciato(testata));
                fatture.FieldByName("TipoDocumento")->SetAsString(TipoDocumentoTS(c.tipologia));
                fatture.FieldByName("NumeroDocumento")
                    ->SetAsString(NumeroStampato(c.numero, c.modificatore));
                if (tipoOperazione == "R") {
                    const auto d =
                        rimborsati.find(IdDocFe(c.tipologia, c.numero, c.modificatore, c.data));
                    // When no reference is found the field is not set here, and VerificaSpese
                    // reports a refund that names no document.
                    if (d != rimborsati.end()) {
                        fatture.FieldByName("DocumentoRimborso")->SetAsString(d->second.numero);
                        if (d->second.data != 0)
                            fatture.FieldByName("DataRimborso")->SetAsDateTime(d->second.data);
                    }
                }
                fatture.Post();
            } catch (const std::exception& e) {
                errore(ExceptionMessage(e));
                AnnullaRiga(fatture);
            }
        } catch (const std::exception& e) {
            errore(ExceptionMessage(e));
        }

        // Each expense is posted on its own: one that fails is logged and cancelled while the
        // others of the document remain.
        auto aggiungi = [&](const TVoceTS& voce) {
            try {
                spese.Append();
                spese.FieldByName("IdxArticolo")->SetAsInteger(voce.indice);
                ImpostaChiavi(spese, c);
                spese.FieldByName("Importo")->SetAsFloat(voce.importo);
                spese.FieldByName("TipoSpesa")->SetAsString(voce.tipo);
                spese.FieldByName("FlagTipoSpesa")->SetAsString(voce.flag);
                spese.FieldByName("AliquotaIVA")->SetAsString(voce.aliquota);
                spese.FieldByName("NaturaIVA")->SetAsString(voce.natura);
                BooleaniVuoti(spese);
                spese.Post();
            } catch (const std::exception& e) {
                errore(ExceptionMessage(e));
                AnnullaRiga(spese);
            }
        };
        // The document's lines as expenses of their own type and VAT.
        std::vector<TVoceTS> voci;
        try {
            TvekMemTable articoli;
            TMemoryStream flusso(byteArticoli);
            articoli.LoadFromStreamViaFormat(flusso, &dc_.SaveFormat);
            Apri(articoli);
            int p = 0;
            // p advances together with the row, even when a line fails, so the index stays the
            // line's true position in the document.
            for (articoli.First(); !articoli.Eof(); articoli.Next(), ++p) {
                try {
                    const std::unique_ptr<TImportiRiga> importi = CalcolaImportiRiga(articoli);
                    TVoceTS voce;
                    voce.indice = p;
                    voce.tipo = AnsiUpperCase(Testo(articoli, "TipoSpesa"));
                    // Type and flag fall back to the settings separately: a line with its own type
                    // but no flag keeps the type and takes the default flag. Types are put in
                    // upper case so that lines differing only in case share a group.
                    if (voce.tipo.empty()) voce.tipo = AnsiUpperCase(tipoSpesa);
                    voce.flag = Testo(articoli, "FlagTipoSpesa");
                    if (voce.flag.empty()) voce.flag = flagTipoSpesa;
                    voce.importo = importi->ImportoTotale;
                    IvaVoce(importi->IVA, Testo(articoli, "Natura"), voce);
                    voci.push_back(std::move(voce));
                } catch (const std::exception& e) {
                    errore(ExceptionMessage(e));
                }
            }
        } catch (const std::exception& e) {
            errore(ExceptionMessage(e));
        }
        if (totali) {
            TVoceTS voce;
            voce.tipo = AnsiUpperCase(tipoSpesa);
            voce.flag = flagTipoSpesa;
            // The total comes from the list, not from adding up the lines. With 100 of amount, 22
            // of VAT and 4 of contributions, the expense is 126 with both options on, 122 with VAT
            // only and 100 with neither.
            voce.importo = elenco.FieldByName("ImportoTotale")->AsFloat();
            if (includiIva) voce.importo += elenco.FieldByName("IVATotale")->AsFloat();
            if (includiContributi) voce.importo += elenco.FieldByName("AliquotaTotale")->AsFloat();
            // The total carries the VAT its lines share; lines of two VATs leave it without
            // one, which the check pass reports.
            std::set<std::pair<std::string, std::string>> iva;
            // Lines without amount do not count, so a descriptive line cannot bring in a second
            // VAT.
            for (const TVoceTS& riga : voci)
                if (!SenzaImporto(riga.importo)) iva.emplace(riga.aliquota, riga.natura);
            // Two lines at "22.00" make one pair and the total takes that rate; a line at "22.00"
            // and one of nature "N4" make two, and both fields stay empty. They stay empty also
            // when no line has an amount.
            if (iva.size() == 1) {
                voce.aliquota = iva.begin()->first;
                voce.natura = iva.begin()->second;
            }
            aggiungi(voce);
        } else {
            for (const TVoceTS& voce : NettaVoci(std::move(voci))) aggiungi(voce);
        }
        // Moved only here, once both tables have been read: the streams above were built from
        // these bytes.
        ultimoArticoli = std::move(byteArticoli);
        ultimoCliente = std::move(byteCliente);
        // Counts the documents whose tables could be extracted, even if one of their rows was then
        // refused and logged.
        ++raccolti;
    }
    // With nothing collected the work files stay deleted. A failure to write them is reported but
    // does not undo the collection, since the export reads the tables in memory.
    if (raccolti > 0) {
        try {
            WriteFileAtomically(lavoro[0], ultimoArticoli);
            WriteFileAtomically(lavoro[1], ultimoCliente);
        } catch (const std::exception& e) {
            ReportCaught(e, ExceptionMessage(e), "EsportaDocumenti", 2);
        }
    }

    // Written even without errors: an empty log replaces the one of the run before, so old
    // messages are not mistaken for new ones.
    WriteFileAtomically(FileLog(), errori.Count() == 0 ? std::string() : errori.Text());
    if (errori.Count() > 0 &&
        MsgBox("MsgErr.ExportODBC",
               "Sono stati rilevati errori nell'esportazione dei documenti. Si desidera "
               "visualizzare il log degli errori?",
               "Rilevati errori in esportazione", MB_ICONERROR | MB_YESNO) == IDYES) {
        ApriFileSistemaTS(FileLog());
    }
    return raccolti;
}

// ---------------------------------------------------------------------------------------------
// The files

std::string TSistemaTS::Esporta(const std::string& file, bool verifica, int modo) {
    // Mode 3 gives the spreadsheet, any other mode the XML file; EsportaXML passes the file on to
    // the tool for modes 1 and 2. The returned string is always empty: outcomes reach the user
    // through messages.
    if (modo == 3)
        EsportaXLS(file);
    else
        EsportaXML(file, verifica, modo);
    return {};
}

void TSistemaTS::EsportaXLS(const std::string& file) {
    // Exports the invoice table alone, without expenses and without the check pass.
    EsportaXLSSuFile(dc_.DcVantix().TabellaFattureTS, file);
}

std::vector<std::string> TSistemaTS::ElaboraTemplate(std::vector<std::string>& righeTemplate,
                                                     std::vector<std::string>& messaggi,
                                                     bool tronca) {
    TServiziTemplate servizi;
    // The engine works on the object's own tables through a pointer; they must stay alive during
    // the call.
    servizi.tabelle = &Tabelle();
    servizi.avviso = [](const std::string& testo) { ShowMessageBox(testo, "", MB_OK); };
    return ElaboraTemplateDaCartella(TDialettoTemplate::SistemaTS, CartellaDeiTemplate(), servizi,
                                     righeTemplate, messaggi, tronca);
}

std::string TSistemaTS::CartellaDeiTemplate() const {
    // A folder set on the object takes precedence over the program's own. VerificaSpese looks for
    // the hints file in the same place.
    return CartellaTemplate.empty() ? AppSubDir("Templates") : CartellaTemplate;
}

namespace {

// The characters of a document number the service takes, 1 to 20 of them.
bool NumeroAmmesso(const std::string& numero) {
    // "7/A" passes and "7 A" fails because of the blank. Length is counted in bytes, and an
    // accented letter is refused since its bytes lie outside the listed ranges.
    if (numero.empty() || numero.size() > 20) return false;
    for (const char c : numero)
        if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') &&
            std::string_view("_./\\-").find(c) == std::string_view::npos)
            return false;
    return true;
}

bool CodiceAmmesso(const std::string& codice, std::size_t minimo, std::size_t massimo) {
    // Lower case is refused, so the caller puts the value in upper case first; a blank anywhere
    // makes the code invalid.
    if (codice.size() < minimo || codice.size() > massimo) return false;
    for (const char c : codice)
        if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return false;
    return true;
}

std::string Messaggio(const char* testo, const TMessageParams& parametri) {
    return ReplaceMessageParams(testo, &parametri);
}

}  // namespace

// Adds its messages to those already in the list and changes no row. Both tables are walked in
// full and their cursors put back, so the caller finds them where they were.
void TSistemaTS::VerificaSpese(std::vector<std::string>& messaggi) {
    TDcVantix& v = dc_.DcVantix();
    // A structure (pharmacy, accredited or authorised structure) is known by its codes: it
    // gives all three, a health professional none.
    TDataSet& impostazioni = v.TabellaSistemaTS;
    Apri(impostazioni);
    if (!impostazioni.IsEmpty()) {
        struct Codice {
            const char* campo;
            const char* nome;
            std::size_t minimo, massimo;
            const char* hint;
        };
        // For each code: the field, its name in the message, the least and greatest length, and
        // the key of its hint in the hints file.
        const Codice codici[] = {{"CodiceRegione", "Codice regione", 3, 3, "1"},
                                 {"CodiceAsl", "Codice ASL", 3, 3, "2"},
                                 {"CodiceSsa", "Codice SSA", 5, 6, "3"}};
        // One filled code is enough to be treated as a structure, and then all three are checked:
        // with only the region given, the ASL and SSA codes are both reported.
        bool struttura = false;
        for (const Codice& c : codici)
            struttura = struttura || !Trim(impostazioni.FieldByName(c.campo)->AsString()).empty();
        TStringList hints;
        if (struttura) {
            // The hints only enrich the messages. If their file cannot be read the check goes on
            // and the messages come without them.
            try {
                for (std::string& r : LeggiRighe(PathJoin(
                         CartellaDeiTemplate(), NomeFileHints(TDialettoTemplate::SistemaTS))))
                    hints.Add(std::move(r));
            } catch (const std::exception&) {
            }
        }
        for (const Codice& c : codici) {
            if (!struttura) break;
            const std::string valore = AnsiUpperCase(impostazioni.FieldByName(c.campo)->AsString());
            if (!CodiceAmmesso(valore, c.minimo, c.massimo))
                messaggi.push_back(Messaggio("Il campo '{0}' dei parametri SistemaTS manca o non "
                                             "è valido: una struttura sanitaria indica tutti e "
                                             "tre i codici.",
                                             TMessageParams{c.nome}) +
                                   hints.Values(c.hint));
        }
    }

    // The schema wants at least one expense per document: a document without any would be
    // written with the values of whatever expense row the walk stands on.
    TDataSet& fatture = v.TabellaFattureTS;
    TDataSet& spese = v.TabellaSpeseTS;
    Apri(fatture);
    Apri(spese);
    // The same four fields that ImpostaChiavi writes, so an expense and its invoice give the same
    // text.
    auto chiave = [](TDataSet& t) {
        return t.FieldByName("Tipologia")->AsString() + "|" + t.FieldByName("Numero")->AsString() +
               "|" + t.FieldByName("Modificatore")->AsString() + "|" +
               t.FieldByName("Data")->AsString();
    };
    auto nome = [](TDataSet& t) {
        std::string doc = t.FieldByName("Numero")->AsString();
        const std::string mod = t.FieldByName("Modificatore")->AsString();
        if (!mod.empty()) doc += "." + mod;
        return doc;
    };
    std::set<std::string> conSpese;
    const TBookmark ps = spese.GetBookmark();
    // Collects the keys of the documents that have expenses while checking each expense; the walk
    // over the invoices below then finds those that have none, which is why it comes second.
    for (spese.First(); !spese.Eof(); spese.Next()) {
        conSpese.insert(chiave(spese));
        const std::string tipo = spese.FieldByName("TipoSpesa")->AsString();
        // Rounded before comparing, so less than half a cent counts as zero. An expense of 20 with
        // a discount of 30 on the same type and VAT arrives here as -10 and is reported.
        if (Arrotonda(spese.FieldByName("Importo")->AsFloat(), 2) <= 0)
            messaggi.push_back(Messaggio(
                "Il documento {0} ha un importo non positivo per le spese di tipo {1}: sconti e "
                "resi non possono superare le spese dello stesso tipo e IVA.",
                TMessageParams{nome(spese), tipo}));
        // Catches both a line without VAT that names no nature and a total whose lines have
        // different VATs, which EsportaDocumenti leaves blank on purpose.
        if (spese.FieldByName("AliquotaIVA")->AsString().empty() &&
            spese.FieldByName("NaturaIVA")->AsString().empty())
            messaggi.push_back(
                Messaggio("Il documento {0} ha una spesa di tipo {1} senza aliquota né natura IVA: "
                          "indicare la natura IVA delle righe senza IVA (esportando i totali, un "
                          "documento con più aliquote va esportato in dettaglio).",
                          TMessageParams{nome(spese), tipo}));
    }
    spese.GotoBookmark(ps);
    const TBookmark pf = fatture.GetBookmark();
    for (fatture.First(); !fatture.Eof(); fatture.Next()) {
        const std::string doc = nome(fatture);
        if (conSpese.count(chiave(fatture)) == 0)
            messaggi.push_back(
                Messaggio("Il documento {0} non contiene voci di spesa.", TMessageParams{doc}));
        if (!NumeroAmmesso(fatture.FieldByName("NumeroDocumento")->AsString()))
            messaggi.push_back(Messaggio(
                "Il numero del documento {0} non è accettato dal Sistema TS: al più 20 tra "
                "lettere, cifre e i segni _ . / \\ -.",
                TMessageParams{doc}));
        // The checks below concern the refunded document, which other operations do not have.
        if (fatture.FieldByName("FlagOperazione")->AsString() != "R") continue;
        const std::string rimborsato = fatture.FieldByName("DocumentoRimborso")->AsString();
        if (rimborsato.empty())
            messaggi.push_back(Messaggio(
                "Il rimborso {0} non indica il documento rimborsato: indicarne numero e data "
                "tra le fatture collegate della nota di accredito.",
                TMessageParams{doc}));
        else if (!NumeroAmmesso(rimborsato))
            messaggi.push_back(
                Messaggio("Il numero del documento rimborsato dal rimborso {0} non è accettato dal "
                          "Sistema TS: al più 20 tra lettere, cifre e i segni _ . / \\ -.",
                          TMessageParams{doc}));
    }
    fatture.GotoBookmark(pf);
}

void TSistemaTS::EsportaXML(const std::string& file, bool /*verifica*/, int modo) {
    TDataSet& fatture = dc_.DcVantix().TabellaFattureTS;
    Apri(fatture);
    if (fatture.IsEmpty()) {
        // The file needs at least one document: an empty one would not be valid.
        MsgError("MsgErr.SistemaTSNessunDocumento",
                 "Nessun documento selezionato da esportare: il file non è stato prodotto.");
        return;
    }
    std::vector<std::string> righeTemplate;
    std::vector<std::string> messaggi;
    // One walk that alters nothing: a value the file cannot hold is refused, never cut, and a
    // file the service would refuse is not written, whether or not the caller asked to check.
    const std::vector<std::string> uscita = ElaboraTemplate(righeTemplate, messaggi, false);
    // Run after the template, whose messages are already in the list, so the user sees all
    // problems at once instead of one kind per attempt.
    VerificaSpese(messaggi);
    if (!messaggi.empty()) {
        TStringList voci;
        for (const std::string& m : messaggi) voci.Add(m);
        // Without a dialog the list cannot be shown, but the export still ends here and no file is
        // written.
        std::unique_ptr<TFormConfermaLista> lista(ConfermaLista::Create());
        if (lista)
            lista->Execute("Errori validazione",
                           "Durante la generazione del file XML sono stati riscontrati i seguenti "
                           "errori.<br><br>Il file non è stato prodotto: il Sistema TS lo "
                           "rifiuterebbe. Correggere i dati indicati e ripetere l'esportazione.",
                           voci, true, true, true, 560, 460, 90);
        return;
    }
    try {
        // The file must be on disk before the tool runs, since the tool is given its path; a
        // failed write therefore ends the export.
        WriteFileAtomically(file, TestoXmlTs(uscita));
    } catch (const std::exception& e) {
        const TMessageParams p{file, ExceptionMessage(e)};
        MsgErrorParams("MsgErr.CannotWriteXmlTs",
                       "Non è stato possibile scrivere il file {0}.\n\n{1}", p);
        return;
    }
    // In the other modes the written file is the whole result.
    if (modo != 1 && modo != 2) return;
    const int codice = EseguiStrumento(file, modo, AmbienteTest(), {});
    // Read at once, before any other run can replace the exchange file: DopoInvio then works on
    // this copy.
    const TStringList risultato = RisultatoStrumento();
    if (codice == kSuccesso) {
        MsgInfo("MsgInfo.EsportazioneSistemaTS", "Esportazione avvenuta con successo!");
    } else {
        MsgErrorParams("MsgErr.EsportazioneSistemaTS", "Errore durante l'esportazione ({0})",
                       TMessageParams{IntToStr(codice)});
        OffriLog("Si desidera visualizzare il log dell'esportazione?");
    }
    // Called whatever code the tool returned, since the exchange file may hold the service's
    // outcome even then; without an outcome line DopoInvio does nothing.
    if (modo == 2) DopoInvio(risultato);
}

// ---------------------------------------------------------------------------------------------
// The tool's properties

std::vector<std::string> TSistemaTS::ScriviProperties(const std::string& ingresso, int funzione,
                                                      const std::vector<std::string>& aggiuntive) {
    TDcVantix& v = dc_.DcVantix();
    TDataSet& imp = v.TabellaSistemaTS;
    Apri(imp);
    // Without a settings row the keys are still written, with empty values.
    const bool conRiga = !imp.IsEmpty();
    auto campo = [&](const char* nome) {
        return conRiga ? imp.FieldByName(nome)->AsString() : std::string();
    };
    auto segreto = [&](const char* nome) { return LeggiSegretoTs(campo(nome)); };
    // An input "spese.xml" gives "spese_ENC.xml" in the same folder. Runs without an input file,
    // such as the certificate check, pass the bare "_ENC".
    std::string uscita = "_ENC";
    if (!ingresso.empty())
        uscita = ExtractFilePath(ingresso) + ChangeFileExt(ExtractFileName(ingresso), "") + "_ENC" +
                 ExtractFileExt(ingresso);
    TDataSet& ditta = dc_.TabellaDitta;
    // The company's table is read only if it is open and stands on a row; otherwise the tax code
    // is left empty.
    const std::string cf = ditta.Active() && !ditta.IsEmpty() && !ditta.Eof()
                               ? ditta.FieldByName("CodiceFiscale")->AsString()
                               : std::string();
    std::vector<std::string> righe{"TIPO_FUNZIONE=" + IntToStr(funzione),
                                   AmbienteTest() ? "AMBIENTE=TEST" : "AMBIENTE=PRODUZIONE",
                                   "VERBOSE=TRUE",
                                   "FILE_SCAMBIO=" + Barre(PercorsoTempSistemaTS(NomeScambioTs)),
                                   "XML_PATH_INPUT=" + Barre(ingresso),
                                   "XML_PATH_OUTPUT=" + Barre(uscita),
                                   "ZIP_PATH=" + Barre(PercorsoTempSistemaTS("SistemaTS.zip")),
                                   "CERT_PATH=" + Barre(PercorsoSistemaTS("SanitelCF.cer")),
                                   "SISTEMATS_UTENTE=" + campo("Utente"),
                                   "SISTEMATS_PASSWORD=" + segreto("Password"),
                                   "SISTEMATS_PINCODE=" + segreto("Pincode"),
                                   "CERT_PASSPHRASE=" + segreto("CertPassphrase"),
                                   "CF_PROPRIETARIO=" + cf,
                                   "CODICE_REGIONE=" + campo("CodiceRegione"),
                                   "CODICE_ASL=" + campo("CodiceAsl"),
                                   "CODICE_SSA=" + campo("CodiceSsa")};
    // Appended last: these are the keys of a single function, such as PROTOCOLLO and OUTPUT_PATH
    // for the downloads.
    for (const std::string& r : aggiuntive) righe.push_back(r);
    return righe;
}

// ---------------------------------------------------------------------------------------------
// The tool's runs

int TSistemaTS::EseguiStrumento(const std::string& ingresso, int funzione, bool /*test*/,
                                const std::vector<std::string>& aggiuntive) {
    // The environment line comes from the object itself, which is what the flag says.
    std::vector<std::string> righe = ScriviProperties(ingresso, funzione, aggiuntive);
    // The function numbers in use are 1 and 2 for an exported file, 3 and 4 to check and register
    // the certificate, 5 for the outcome of a protocol, 6 for the PDF receipt and 7 for the CSV
    // detail.
    return EseguiStrumentoTs(righe);
}

// To be called right after EseguiStrumento, as the file holds one run's answers. A missing or
// unreadable file gives an empty list, so ValoreScambio finds nothing and callers handle it like a
// missing answer.
TStringList TSistemaTS::RisultatoStrumento() {
    TStringList righe;
    const std::string file = FileScambio();
    if (!FileExists(file)) return righe;
    try {
        righe.LoadFromFile(file);
    } catch (const std::exception&) {
        righe.Clear();
    }
    return righe;
}

std::string TSistemaTS::ValoreScambio(const TStringList& righe, std::string_view prefisso) {
    // The first line that begins with the prefix wins: for "OK: Protocollo:" the line "OK:
    // Protocollo: 123" gives "123". A missing line and one without a value both give an empty
    // string.
    for (int i = 0; i < righe.Count(); ++i)
        if (std::string_view(righe[i]).starts_with(prefisso))
            return Trim(std::string_view(righe[i]).substr(prefisso.size()));
    return {};
}

bool TSistemaTS::LeggiDataAccoglienza(std::string_view testo, TDateTime& data) {
    // Zero until the whole text proves valid; RegistraProtocollo takes zero as "no date".
    data = 0;
    const std::string t = Trim(testo);
    // dd-mm-yyyy hh:nn:ss
    static constexpr std::string_view kForma = "00-00-0000 00:00:00";
    if (t.size() != kForma.size()) return false;
    // In the pattern a 0 stands for any digit and other characters for themselves. This check must
    // come before the conversions below, because it guarantees that stoi receives digits only.
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool cifra = t[i] >= '0' && t[i] <= '9';
        if (kForma[i] == '0' ? !cifra : t[i] != kForma[i]) return false;
    }
    auto n = [&](std::size_t da, std::size_t lunghezza) {
        return std::stoi(t.substr(da, lunghezza));
    };
    TDateTime giorno = 0, ora = 0;
    // For "05-03-2024 10:20:30" the pieces are year 2024 from position 6, month 3 from 3 and day 5
    // from 0. A date of the right shape that does not exist, such as 31-02, fails here.
    if (!TryEncodeDate(n(6, 4), n(3, 2), n(0, 2), giorno)) return false;
    if (!TryEncodeTime(n(11, 2), n(14, 2), n(17, 2), 0, ora)) return false;
    data = ComposeDateTime(giorno, ora);
    return true;
}

void TSistemaTS::DopoInvio(const TStringList& risultato) {
    const std::string esito = ValoreScambio(risultato, "OK: Esito Webservice:");
    int numero = -1;
    // An outcome that is not a number is treated like a refusal and shown as it came, together
    // with its description and error id.
    if (!NumeroEsito(esito, numero) || numero != 0) {
        // Without an outcome line there is nothing to add: EsportaXML has already shown the result
        // of the run.
        if (esito.empty()) return;
        MsgError("MsgInfo.WebServiceSistemaTS",
                 "Errore invio SistemaTS: " + esito + " - " +
                     ValoreScambio(risultato, "OK: Descrizione esito webservice:") + " (" +
                     ValoreScambio(risultato, "OK: IdErrore:") + ")");
        return;
    }
    const std::string protocollo = ValoreScambio(risultato, "OK: Protocollo:");
    const std::string testoData = ValoreScambio(risultato, "OK: Data accoglienza:");
    if (protocollo.empty()) {
        // Accepted, but nothing to store: the log holds what the service answered.
        MsgError("MsgErr.ProtocolloSistemaTSMancante",
                 "Invio a SistemaTS avvenuto, ma la risposta non contiene il protocollo. "
                 "Consultare il log del colloquio.");
        OffriLog("Si desidera visualizzare il log del colloquio?");
        return;
    }
    TDateTime data = 0;
    // An unreadable date does not stop the storing: data stays 0, the documents get the protocol
    // without a date, and the final message quotes the text received.
    const bool dataLetta = LeggiDataAccoglienza(testoData, data);
    // The protocol is the only proof of the sending: it is stored whatever else fails.
    try {
        RegistraProtocollo(protocollo, data);
    } catch (const std::exception& e) {
        MsgErrorParams("MsgErr.ProtocolloSistemaTSNonSalvato",
                       "Non è stato possibile salvare il protocollo {0} nei documenti: {1}\n\n"
                       "Annotare il protocollo per le verifiche successive.",
                       TMessageParams{protocollo, ExceptionMessage(e)});
    }
    const std::string testoAccoglienza =
        dataLetta ? DateTimeToStr(data)
                  : "non leggibile (\"" + testoData + "\"), non registrata nei documenti";
    MsgInfo("MsgInfo.WebServiceSistemaTS",
            "Invio a SistemaTS avvenuto con successo!\n\n"
            "Data accoglienza: " +
                testoAccoglienza + "\n\nProtocollo:" + protocollo);
}

bool TSistemaTS::RegistraProtocollo(const std::string& protocollo, TDateTime dataAccoglienza) {
    // An archive set on the object goes before the registered one. Without an archive, or before
    // any collection has set the list, nothing is stored and the result is false.
    IArchivioDocumenti* archivio = Archivio ? Archivio : ArchivioRegistrato();
    if (!archivio || !elenco_) return false;
    // The selection is read first: loading an index may replace the rows of the list itself.
    struct Selezionato {
        int numero;
        std::string modificatore;
    };
    // Grouped by year because the archive keeps one index per year: a selection with documents of
    // December 2023 and January 2024 updates two indexes. A document without a date goes under the
    // year of the collection.
    std::map<int, std::vector<Selezionato>> perAnno;
    TDataSet& elenco = *elenco_;
    Apri(elenco);
    for (elenco.First(); !elenco.Eof(); elenco.Next()) {
        if (!elenco.FieldByName("Selezione")->AsBoolean()) continue;
        const TDateTime data = elenco.FieldByName("Data")->AsDateTime();
        perAnno[data != 0 ? YearOf(data) : anno_].push_back(
            {static_cast<int>(elenco.FieldByName("Fattura")->AsInteger()),
             elenco.FieldByName("Modificatore")->AsString()});
    }
    std::string mancanti;
    for (const auto& [anno, documenti] : perAnno) {
        archivio->ImpostaTipologia(tipologia_);
        // Under the archive's lock, on the index as it is on disk: another workstation's rows
        // written since stay.
        std::string mancantiAnno;
        archivio->ModificaElenco(anno, [&](TDataSet& indice, TScritturaArchivio&) {
            // Cleared on entry, so that if the callback runs more than once for a year the missing
            // documents are not listed twice.
            mancantiAnno.clear();
            bool cambiato = false;
            for (const Selezionato& d : documenti) {
                // The search also places the index on the row that Edit changes below, so nothing
                // may move the cursor in between.
                if (!archivio->TrovaDocumento(d.numero, d.modificatore)) {
                    mancantiAnno +=
                        "\n" + IntToStr(d.numero) +
                        (d.modificatore.empty() ? std::string() : "." + d.modificatore) + " (" +
                        IntToStr(anno) + ")";
                    continue;
                }
                indice.Edit();
                indice.FieldByName("Protocollo")->SetAsString(protocollo);
                // With no date the field is cleared rather than left, or the date of an earlier
                // sending would stand beside the new protocol.
                if (dataAccoglienza != 0)
                    indice.FieldByName("DataAccoglienza")->SetAsDateTime(dataAccoglienza);
                else
                    indice.FieldByName("DataAccoglienza")->Clear();
                indice.Post();
                cambiato = true;
            }
            // Tells the archive whether any row of this year was changed; it is false when none of
            // the documents was found.
            return cambiato;
        });
        mancanti += mancantiAnno;
    }
    // The loop may end on another year, so the index of the collection's year is loaded again.
    archivio->ImpostaTipologia(tipologia_);
    archivio->CaricaElencoDocumenti(anno_);
    // False means that some documents were not found; the others have their protocol all the same.
    if (mancanti.empty()) return true;
    MsgErrorParams("MsgError.DocNotFoundProtocollo",
                   "Il protocollo {0} è stato registrato sugli altri documenti; non è stato "
                   "possibile trovare questi documenti:{1}",
                   TMessageParams{protocollo, mancanti});
    return false;
}

// The result says whether the tool ran, not whether the certificate is good: the state reaches the
// user only through the messages. registra chooses between function 4, which registers, and 3,
// which checks.
bool TSistemaTS::VerificaCertificato(bool registra) {
    const int codice = EseguiStrumento("", registra ? 4 : 3, AmbienteTest(), {});
    const TStringList risultato = RisultatoStrumento();
    if (codice != kSuccesso) return false;
    const std::string v = ValoreScambio(risultato, "OK: EsitoCert:");
    const std::size_t trattino = v.find(" - ");
    int stato = -1;
    // The answer has the form "0 - text" and the number before the dash is the state. Without a
    // dash, or with something else before it, the state counts as unknown.
    if (v.empty() || trattino == std::string::npos || !NumeroEsito(v.substr(0, trattino), stato)) {
        ShowInfoBox("Non è stato possibile verificare lo stato del certificato per SistemaTS.");
        return true;
    }
    switch (stato) {
        case 0:
            ShowInfoBox("Il certificato per SistemaTS risulta essere correttamente installato.");
            break;
        case 1:
            ShowInfoBox(
                "Non è stato possibile determinare lo stato del certificato per SistemaTS.");
            break;
        case 2:
            // The question is put only after a plain check. The call it leads to has registra set,
            // takes the other branch and cannot ask again, so the recursion stops after one step.
            if (registra)
                ShowInfoBox(
                    "Non è stato possibile registrare lo stato del certificato per SistemaTS.");
            else if (ShowQuestionBox("Il certificato per SistemaTS sembra non essere registrato. "
                                     "Si desidera registrare?") == IDYES)
                VerificaCertificato(true);
            break;
        default:
            break;
    }
    return true;
}

std::string TSistemaTS::TestoEsitiPositivi(const TStringList& righe) {
    int n = 0;
    // An absent or unreadable count becomes 0, which gives an empty text.
    if (!NumeroEsito(ValoreScambio(righe, "OK: Esiti Positivi:"), n)) n = 0;
    // "OK: Esito Positivo 1" must not open block 10 as well.
    auto inizia = [](const std::string& riga, const std::string& prefisso) {
        if (!riga.starts_with(prefisso)) return false;
        return riga.size() == prefisso.size() || riga[prefisso.size()] < '0' ||
               riga[prefisso.size()] > '9';
    };
    std::string testo;
    // Blocks are numbered from 0: a count of 2 reads blocks 0 and 1.
    for (int i = 0; i < n; ++i) {
        const std::string apre = "OK: Esito Positivo " + IntToStr(i);
        const std::string chiude = "OK: Fine Esito Positivo " + IntToStr(i);
        for (int r = 0; r < righe.Count(); ++r) {
            if (!inizia(righe[r], apre)) continue;
            // The inner loop advances the same index as the outer one and stops on the closing
            // line, so the outer loop resumes after the block. If the closing line is missing, the
            // block runs to the end of the list.
            for (++r; r < righe.Count() && !inizia(righe[r], chiude); ++r) {
                const std::size_t ok = righe[r].find("OK: ");
                // Drops the tool's "OK: " marker, with whatever precedes it, and keeps a line
                // without the marker whole.
                testo += (ok == std::string::npos ? righe[r] : righe[r].substr(ok + 4)) + "\n";
            }
        }
    }
    return testo;
}

bool TSistemaTS::VerificaEsito(const std::string& protocollo) {
    if (protocollo.empty()) {
        ShowErrorBox(kProtocolloVuoto);
        return false;
    }
    // Function 5 needs no input file; the protocol travels as an additional property.
    const int codice = EseguiStrumento("", 5, AmbienteTest(), {"PROTOCOLLO=" + protocollo});
    const TStringList risultato = RisultatoStrumento();
    if (codice != kSuccesso) {
        OffriLog("Si desidera visualizzare il log del colloquio?");
        return false;
    }
    const std::string esito = ValoreScambio(risultato, "OK: Esito Webservice:");
    int numero = -1;
    if (esito.empty())
        ShowInfoBox(std::string(kErroreColloquio) + ".");
    else if (!NumeroEsito(esito, numero) || numero != 0)
        ShowInfoBox(std::string(kErroreColloquio) + " (EsitoWS: " + esito + ").");
    else
        ShowInfoBox(TestoEsitiPositivi(risultato));
    // True once the tool has run, even if the service answered with an error: the message shown
    // carries the difference.
    return true;
}

bool TSistemaTS::Scarica(int funzione, const std::string& protocollo, const std::string& uscita) {
    // Function 6 fetches the PDF receipt; any other value is handled as the CSV detail. The flag
    // decides the wording of the messages and the cleaning of the extraction folder.
    const bool pdf = funzione == 6;
    if (protocollo.empty()) {
        ShowErrorBox(kProtocolloVuoto);
        return false;
    }
    // The folder named after the CSV with ".unzip" added is removed, so that files of an earlier
    // download do not mix with the new ones. Errors go into the error_code and do not stop the
    // download.
    if (!pdf) {
        std::error_code errore;
        const std::filesystem::path estratti = SystemPath(uscita + ".unzip");
        if (std::filesystem::is_directory(estratti, errore))
            std::filesystem::remove_all(estratti, errore);
    }
    // The old file must be gone before the run: success is later judged by the file's existence,
    // and a leftover would pass for the new download.
    if (FileExists(uscita) || DirectoryExists(uscita)) {
        const std::string vero = ResolvePath(uscita);
        // unlink removes a file, not a folder's contents, so a directory standing at that path
        // normally ends with the error message.
        if (::unlink(EncodeSystemPath(vero).c_str()) != 0) {
            ShowErrorBox(pdf ? "Non è stato possibile eliminare la ricevuta PDF temporanea. "
                               "Chiudere eventuali ricevute già aperte."
                             : "Non è stato possibile eliminare il file CSV temporaneo. Chiudere "
                               "eventuali file già aperti.");
            return false;
        }
    }
    const int codice = EseguiStrumento("", funzione, AmbienteTest(),
                                       {"PROTOCOLLO=" + protocollo, "OUTPUT_PATH=" + uscita});
    if (!FileExists(FileScambio())) return false;
    const TStringList risultato = RisultatoStrumento();
    bool fatto = false;
    if (codice == kSuccesso) {
        const std::string esito = ValoreScambio(risultato, "OK: Esito Webservice:");
        // Three things make a download good: the tool's success code, the service's outcome "0"
        // and the file on disk.
        if (esito == "0" && FileExists(uscita))
            fatto = true;
        else if (esito == "0")
            // A success without the file would open nothing.
            ShowErrorBox(pdf ? "Non è stato possibile recuperare la ricevuta PDF."
                             : "Non è stato possibile recuperare il dettaglio CSV.");
        else
            ShowInfoBox(std::string(kErroreColloquio) +
                        " (EsitoWS: " + (esito.empty() ? std::string("UNKNOWN") : esito) + ").");
    } else {
        ShowErrorBox(pdf ? "Non è stato possibile recuperare la ricevuta PDF."
                         : "Non è stato possibile recuperare il dettaglio CSV.");
    }
    // Offered after any of the failures above, once the specific message has been shown.
    if (!fatto)
        OffriLog(pdf ? "Si desidera visualizzare il log dell'esportazione?"
                     : "Si desidera visualizzare il log del colloquio?");
    return fatto;
}

bool TSistemaTS::ScaricaRicevutaPDF(const std::string& protocollo, const std::string& uscita) {
    return Scarica(6, protocollo, uscita);
}

bool TSistemaTS::ScaricaDettaglioErrori(const std::string& protocollo, const std::string& uscita) {
    return Scarica(7, protocollo, uscita);
}
