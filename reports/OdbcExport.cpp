/*
 * Copies the program's documents and their lines into two tables, Documenti and Articoli, of an
 * ODBC database, and runs named SQL statements on it for the summaries. InizializzaODBC must come
 * first: it registers the data source when needed, refuses one that leads to another database, and
 * puts the connected module in DC_ODBC. An export then passes a DestinazioneOdbc to the document
 * walk, which fills in-memory buffers one row at a time and has each row inserted through a
 * prepared statement. Emptying and refilling share one transaction, confirmed even after a stop or
 * an error. ChiudiODBC ends the connection.
 */
#include "reports/OdbcExport.h"

#include <filesystem>

#include "Support/Avanzamento.h"
#include "Support/Cartelle.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "datastore/TableDesigns.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

// Owned by this unit: null until InizializzaODBC succeeds and again after ChiudiODBC. The export
// checks it before starting.
TDC_ODBC* DC_ODBC = nullptr;

namespace {

// A name between double quotes, an embedded quote doubled: names come from the designs and
// from the driver, never from the data, but the statement stays well formed whatever they are.
std::string Quota(std::string_view nome) {
    std::string out = "\"";
    for (char c : nome) {
        // The name a"b becomes "a""b", which SQL reads back as the original name.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

TFieldType TipoCampo(TOdbcValore::Tipo tipo) {
    using T = TOdbcValore::Tipo;
    switch (tipo) {
        case T::Intero:
            return ftInteger;
        case T::Reale:
            return ftFloat;
        case T::Booleano:
            return ftBoolean;
        case T::Data:
            return ftDate;
        case T::Ora:
            return ftTime;
        case T::DataOra:
            return ftDateTime;
        default:
            return ftString;
    }
}

// Text columns of the buffer hold one character more than the column: a longer text then
// reaches the driver, which refuses it, instead of being cut short silently.
int DimensioneTesto(int dimensione) {
    // A column of 50 characters gets a buffer of 51: a text of 60 is cut to 51, still too long for
    // the column's check, so the row is refused. A column that reports no length gets 8192.
    return dimensione > 0 ? dimensione + 1 : 8192;
}

TOdbcValore Valore(const TField& f, TOdbcValore::Tipo tipo) {
    using T = TOdbcValore::Tipo;
    // Checked before the type, otherwise an empty field would be written as 0 or as an empty text
    // instead of NULL.
    if (f.IsNull()) return TOdbcValore::Nullo();
    switch (tipo) {
        case T::Intero:
            return TOdbcValore::Intero(f.AsLargeInt());
        case T::Reale:
            return TOdbcValore::Reale(f.AsFloat());
        case T::Booleano:
            return TOdbcValore::Booleano(f.AsBoolean());
        case T::Data:
        case T::Ora:
        case T::DataOra:
            // The three date kinds share one value, and the column's type goes with it to tell a
            // date from a time or from both.
            return TOdbcValore::DataOra(f.AsDateTime(), tipo);
        default:
            return TOdbcValore::Testo(f.AsString());
    }
}

// Gives the SQL type of a designed column. SQLite does not enforce the length of a VARCHAR, so
// text columns carry a check of their own: "Modificatore" with 5 characters becomes VARCHAR(5)
// CHECK (length("Modificatore") <= 5).
std::string TipoSql(const TColonnaTabella& c) {
    switch (c.Tipo) {
        case ftString:
        case ftFixedChar:
        case ftWideString: {
            const std::string n = IntToStr(c.Dimensione);
            return "VARCHAR(" + n + ") CHECK (length(" + Quota(c.Nome) + ") <= " + n + ")";
        }
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            return "INTEGER";
        case ftBoolean:
            return "BIT";
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
            return "DOUBLE";
        case ftDate:
            return "DATE";
        case ftTime:
            return "TIME";
        case ftDateTime:
        case ftTimeStamp:
            return "TIMESTAMP";
        default:
            // Types not listed above, such as memos, become text without a length limit.
            return "TEXT";
    }
}

// Builds the designed table just to read its structure, so a column added to the design also
// reaches newly created export tables. Calculated and lookup fields are left out, as they store
// nothing.
std::vector<TColonnaTabella> ColonneDisegno(const char* tabella) {
    std::vector<TColonnaTabella> colonne;
    const auto t = CreateDesignedTable(tabella);
    for (int i = 0; i < t->FieldCount(); ++i) {
        const TField* f = t->Fields()[i];
        if (f->FieldKind() == fkData) colonne.push_back({f->FieldName(), f->DataType(), f->Size()});
    }
    return colonne;
}

void CreaTabella(TOdbcConnessione& c, const std::string& nome,
                 const std::vector<TColonnaTabella>& colonne) {
    std::string sql = "CREATE TABLE " + Quota(nome) + " (";
    for (std::size_t i = 0; i < colonne.size(); ++i)
        sql += (i ? ", " : "") + Quota(colonne[i].Nome) + " " + TipoSql(colonne[i]);
    c.Esegui(sql + ")");
    // The index covers the four columns that tie a line to its document, so both column lists must
    // contain them or the statement fails. For Documenti it is named "IdxDocumenti".
    c.Esegui("CREATE INDEX " + Quota("Idx" + nome) + " ON " + Quota(nome) +
             " (\"Numero\", \"Modificatore\", \"Data\", \"Tipologia\")");
}

// The walk's target: the module's two tables, refilled in one transaction.
class DestinazioneOdbc : public TDestinazioneEsportazione {
public:
    explicit DestinazioneOdbc(TDC_ODBC& modulo) : modulo_(modulo) {}

    bool Prepara(const std::function<bool()>& interrotta) override {
        // The transaction opens before the first deletion, so removing the old rows and adding the
        // new ones belong to the same unit of work.
        modulo_.DbZelvano->IniziaTransazione();
        // The rows must be counted while the tables are open: after Chiudi, NumeroRighe answers 0
        // and the old rows would stay.
        if (modulo_.TblArticoli.NumeroRighe() > 0) modulo_.ZvQuery("delete from Articoli");
        if (interrotta()) return false;
        if (modulo_.TblDocumenti.NumeroRighe() > 0) modulo_.ZvQuery("delete from Documenti");
        TOdbcConnessione& c = *modulo_.DbZelvano;
        // Reopening rebuilds the buffer and the insert statement from the columns the table has
        // now.
        modulo_.TblArticoli.Chiudi();
        modulo_.TblArticoli.Apri(c);
        modulo_.TblDocumenti.Chiudi();
        modulo_.TblDocumenti.Apri(c);
        return true;
    }
    TDataSet& Documenti() override { return modulo_.TblDocumenti.Buffer(); }
    TDataSet& Righe() override { return modulo_.TblArticoli.Buffer(); }
    bool ConIdxArticolo() const override { return true; }
    bool AppiattisceTesti() const override { return false; }
    void Registra(TDataSet& tabella) override {
        // The target is recognised by the buffer's address, so the walk must hand back the very
        // object it received from Documenti() or Righe().
        if (&tabella == &modulo_.TblDocumenti.Buffer())
            modulo_.TblDocumenti.Scrivi();
        else
            modulo_.TblArticoli.Scrivi();
    }

private:
    TDC_ODBC& modulo_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

void TTabellaOdbc::Apri(TOdbcConnessione& connessione) {
    // Starts from a closed state, so opening again is allowed. If a later step fails, the
    // connection pointer stays null and NumeroRighe gives 0.
    Chiudi();
    TOdbcIstruzione descrizione(connessione);
    // The false condition returns no rows, but the driver still describes the columns. The buffer
    // therefore follows the real table, also when that differs from the program's design.
    descrizione.Esegui("SELECT * FROM " + Quota(Nome) + " WHERE 1 = 0");
    colonne_ = descrizione.Colonne();
    buffer_.Close();
    buffer_.FieldDefs().Clear();
    std::string sql = "INSERT INTO " + Quota(Nome) + " (";
    std::string segnaposti;
    for (std::size_t i = 0; i < colonne_.size(); ++i) {
        const TFieldType tipo = TipoCampo(colonne_[i].Tipo);
        buffer_.FieldDefs().Add(colonne_[i].Nome, tipo,
                                tipo == ftString ? DimensioneTesto(colonne_[i].Dimensione) : 0);
        sql += (i ? ", " : "") + Quota(colonne_[i].Nome);
        // One placeholder per column, in the order of colonne_. For columns A and B the statement
        // ends in ("A", "B") VALUES (?, ?), and Scrivi passes its values in that same order.
        segnaposti += i ? ", ?" : "?";
    }
    buffer_.Open();
    inserimento_ = std::make_unique<TOdbcIstruzione>(connessione);
    inserimento_->Prepara(sql + ") VALUES (" + segnaposti + ")");
    connessione_ = &connessione;
}

void TTabellaOdbc::Chiudi() {
    // The prepared statement goes before the connection it was made on. The buffer is emptied but
    // keeps its fields.
    inserimento_.reset();
    connessione_ = nullptr;
    if (buffer_.Active()) buffer_.EmptyTable();
}

int TTabellaOdbc::NumeroRighe() {
    if (!connessione_) return 0;
    TOdbcIstruzione conta(*connessione_);
    conta.Esegui("SELECT count(*) FROM " + Quota(Nome));
    std::vector<TOdbcValore> riga;
    if (!conta.Leggi(riga) || riga.empty()) return 0;
    // A count that the driver does not return as an integer is read from its text, with 0 when
    // that is not a number.
    return riga[0].tipo == TOdbcValore::Tipo::Intero ? static_cast<int>(riga[0].intero)
                                                     : StrToIntDef(riga[0].testo, 0);
}

// Inserts the row the walk has just posted. The local guard empties the buffer on leaving, also
// when the driver refuses the row; a refused row left behind would be the first one at the next
// call and be sent again in place of the new one.
void TTabellaOdbc::Scrivi() {
    struct Svuota {
        TvekMemTable& t;
        ~Svuota() { t.EmptyTable(); }
    } svuota{buffer_};
    std::vector<TOdbcValore> valori;
    valori.reserve(colonne_.size());
    // Just the first row is sent, so the caller must write after each row and not collect several.
    buffer_.First();
    for (std::size_t i = 0; i < colonne_.size(); ++i)
        valori.push_back(Valore(*buffer_.Fields()[static_cast<int>(i)], colonne_[i].Tipo));
    inserimento_->Esegui(valori);
}

void TQueryOdbc::Open() {
    if (!connessione_) throw EDatabaseError("Database ODBC non connesso");
    // Becomes true again only at the end, so a statement that fails halfway does not leave the
    // query marked as open.
    attiva_ = false;
    risultato_.Close();
    risultato_.FieldDefs().Clear();
    TOdbcIstruzione istruzione(*connessione_);
    istruzione.Esegui(SQL);
    // This refers to the statement's own list, so the statement has to live as long as the list is
    // used.
    const std::vector<TOdbcColonna>& colonne = istruzione.Colonne();
    for (const TOdbcColonna& c : colonne) {
        const TFieldType tipo = TipoCampo(c.Tipo);
        risultato_.FieldDefs().Add(c.Nome, tipo,
                                   tipo == ftString ? DimensioneTesto(c.Dimensione) : 0);
    }
    risultato_.Open();
    std::vector<TOdbcValore> riga;
    while (istruzione.Leggi(riga)) {
        risultato_.Append();
        for (std::size_t i = 0; i < riga.size(); ++i) {
            TField* f = risultato_.Fields()[static_cast<int>(i)];
            const TOdbcValore& v = riga[i];
            using T = TOdbcValore::Tipo;
            // The value's own type decides, not the column's: in SQLite a single column can hold
            // values of different types.
            switch (v.tipo) {
                case T::Nullo:
                    f->Clear();
                    break;
                case T::Intero:
                    f->SetAsInteger(v.intero);
                    break;
                case T::Booleano:
                    f->SetAsBoolean(v.intero != 0);
                    break;
                case T::Reale:
                    f->SetAsFloat(v.reale);
                    break;
                case T::Data:
                case T::Ora:
                case T::DataOra:
                    // Dates and times travel as a number in the same member as the reals.
                    f->SetAsDateTime(v.reale);
                    break;
                case T::Testo:
                    f->SetAsString(v.testo);
                    break;
            }
        }
        risultato_.Post();
    }
    // Filling leaves the cursor on the last row; readers start from the first.
    risultato_.First();
    attiva_ = true;
}

// ---------------------------------------------------------------------------------------------

TDC_ODBC::TDC_ODBC() {
    DbZelvano = std::make_unique<TOdbcConnessione>(ZvSession, kSorgenteOdbc);
    // Only a missing table is created. An existing one is left as it is, even when its columns
    // differ from the design, and the check below decides whether it can be used.
    if (!DbZelvano->EsisteTabella("Documenti"))
        CreaTabella(*DbZelvano, "Documenti", ColonneDocumenti());
    if (!DbZelvano->EsisteTabella("Articoli"))
        CreaTabella(*DbZelvano, "Articoli", ColonneArticoli());
    TblArticoli.Apri(*DbZelvano);
    TblDocumenti.Apri(*DbZelvano);
    // The walk joins lines to documents by these columns: without one of them every row
    // would fail alone, so the database is refused once, before anything is deleted.
    std::string mancanti;
    // Collects every missing column as table.column, so the error names them all at once instead
    // of one per attempt.
    const auto verifica = [&mancanti](TTabellaOdbc& t, std::initializer_list<const char*> nomi) {
        for (const char* nome : nomi)
            if (!t.Buffer().FindField(nome))
                mancanti += (mancanti.empty() ? "" : ", ") + t.Nome + "." + nome;
    };
    verifica(TblDocumenti, {"Numero", "Modificatore", "Data", "Tipologia"});
    verifica(TblArticoli, {"IdxArticolo", "Numero", "Modificatore", "Data", "Tipologia"});
    if (!mancanti.empty()) throw EColonneOdbc(mancanti);
    ZvQueryReport.SetConnessione(DbZelvano.get());
}

TDC_ODBC::~TDC_ODBC() {
    // The prepared statements and the query let go of the connection before it is destroyed.
    TblArticoli.Chiudi();
    TblDocumenti.Chiudi();
    ZvQueryReport.SetConnessione(nullptr);
    if (DbZelvano && DbZelvano->InTransazione()) {
        try {
            // Work still open is confirmed, in line with an interrupted export, which keeps what
            // it has written. The exception stops here because one leaving a destructor would end
            // the program.
            DbZelvano->Conferma();
        } catch (const std::exception&) {
        }
    }
}

void TDC_ODBC::ZvQuery(std::string_view sql) {
    DbZelvano->Esegui(sql);
}

std::vector<TColonnaTabella> ColonneDocumenti() {
    return ColonneDisegno("TabellaClienteInFattura");
}

std::vector<TColonnaTabella> ColonneArticoli() {
    // A line's columns are its index, then the designed ones, then the document's four keys. The
    // keys are repeated in each line because they are what joins it to its document, so their
    // types and sizes should stay equal to those of Documenti.
    std::vector<TColonnaTabella> colonne{{"IdxArticolo", ftInteger, 0}};
    for (TColonnaTabella& c : ColonneDisegno("TabellaArticoliInFattura")) colonne.push_back(c);
    for (TColonnaTabella c : std::vector<TColonnaTabella>{{"Numero", ftInteger, 0},
                                                          {"Modificatore", ftString, 5},
                                                          {"Data", ftDate, 0},
                                                          {"Tipologia", ftString, 2}})
        colonne.push_back(c);
    return colonne;
}

std::string FileDatabaseOdbc() {
    return SharedSubDir("ODBC") + "ZvAccess.mdb";
}

bool EsisteSorgenteODBC(std::string_view nome) {
    TOdbcAmbiente ambiente;
    // Source names are compared without regard to case.
    for (const std::string& s : ambiente.SorgentiDati())
        if (SameText(s, nome)) return true;
    return false;
}

int ConfiguraSorgenteODBC(std::string_view nome, std::string_view descrizione,
                          std::string_view database, bool sistema) {
    // Zero means no error, so a missing driver raises no message at this point. InizializzaODBC
    // goes on to open the connection, and the failure there tells the user to install the driver.
    if (!OdbcEsisteDriver(kDriverOdbc)) return 0;
    // The attribute block: keyword=value strings, each ended by NUL, then an empty one.
    std::string attributi;
    for (const std::string& voce : {"DSN=" + std::string(nome), "Database=" + std::string(database),
                                    "Description=" + std::string(descrizione)}) {
        attributi += voce;
        attributi += '\0';
    }
    // The second NUL in a row ends the block: DSN=x NUL Database=y NUL Description=z NUL NUL.
    attributi += '\0';
    const int richiesta = sistema ? kOdbcAggiungiSorgenteSistema : kOdbcAggiungiSorgenteUtente;
    int codice = 0;
    std::string messaggio;
    if (OdbcConfiguraSorgente(richiesta, kDriverOdbc, attributi, codice, messaggio)) return 0;
    // The fallback below writes to the user's own entries, so it cannot stand in for a system
    // source and the installer's error code is returned.
    if (sistema) return codice;
    // A driver without a setup routine: its entries go straight into the user's odbc.ini.
    const std::pair<const char*, std::string> voci[] = {{"Driver", kDriverOdbc},
                                                        {"Database", std::string(database)},
                                                        {"Description", std::string(descrizione)}};
    // Stops at the first entry that cannot be written. An error without a code is returned as 1,
    // since 0 would read as success.
    for (const auto& [chiave, valore] : voci)
        if (!OdbcScriviVoceUtente(nome, chiave, valore, codice, messaggio))
            return codice != 0 ? codice : 1;
    return 0;
}

void RegistraSorgenteODBC(std::string_view nome, std::string_view descrizione,
                          std::string_view database) {
    const int codice = ConfiguraSorgenteODBC(nome, descrizione, database, false);
    if (codice != 0)
        MsgError("MsgErr.RegisterOdbcDns",
                 "Errore nella registrazione della sorgente ODBC (" + IntToStr(codice) + ")");
}

namespace {

bool StessoFile(const std::string& a, const std::string& b) {
    // A missing entry matches nothing, not even another missing one.
    if (a.empty() || b.empty()) return false;
    std::error_code ec1, ec2;
    // Paths are resolved before comparing, so /dati/./x.mdb and /dati/x.mdb are the same file. The
    // weak form also accepts a file that does not exist yet, as before the first connection. If
    // either path cannot be resolved, the plain texts are compared.
    const auto pa = std::filesystem::weakly_canonical(std::filesystem::path(a), ec1);
    const auto pb = std::filesystem::weakly_canonical(std::filesystem::path(b), ec2);
    return !ec1 && !ec2 ? pa == pb : a == b;
}

// The driver opens the UTF-8 spelling of the path its entry holds; the program's own files are
// named in its text. A file that exists under either is not missing.
bool EsisteFileDriver(const std::string& file) {
    return FileExists(file) || FileExists(Cp1252::ToUtf8(file));
}

// The driver's words for the detail line: every diagnostic record, or the message alone.
std::string DettaglioErrore(const std::exception& e) {
    if (const auto* odbc = dynamic_cast<const EOdbcError*>(&e)) {
        // One line per diagnostic record, the state and the text joined by a colon. Without
        // records the exception's own message is used.
        std::string testo;
        for (const TOdbcDiagnostica& d : odbc->Diagnostiche())
            testo += (testo.empty() ? "" : "\n") + d.Stato + ":" + d.Testo;
        if (!testo.empty()) return testo;
    }
    const auto* ex = dynamic_cast<const Exception*>(&e);
    return ex ? ex->Message() : std::string(e.what());
}

}  // namespace

bool SorgenteOdbcNostra(const std::string& database) {
    // Both the driver and the file must match. The entries are read from the user's configuration,
    // so a source defined just for the system does not pass as the program's own.
    return SameText(OdbcLeggiVoceUtente(kSorgenteOdbc, "Driver"), kDriverOdbc) &&
           StessoFile(OdbcLeggiVoceUtente(kSorgenteOdbc, "Database"), database);
}

void InizializzaODBC() {
    const std::string database = FileDatabaseOdbc();
    // Decides whether to register: yes when no source has the name, otherwise only under the
    // conditions below, so that a user's source is not overwritten.
    bool registra = !EsisteSorgenteODBC(kSorgenteOdbc);
    if (!registra && !FileExists(database)) {
        // Registered again only when it is our own registration whose file went missing.
        const std::string driver = OdbcLeggiVoceUtente(kSorgenteOdbc, "Driver");
        const std::string file = OdbcLeggiVoceUtente(kSorgenteOdbc, "Database");
        registra = SameText(driver, kDriverOdbc) && (file.empty() || !EsisteFileDriver(file));
    }
    if (registra) RegistraSorgenteODBC(kSorgenteOdbc, kDescrizioneOdbc, database);
    // The export empties and refills the tables: through a source of our name that reaches
    // another database (a user's own, or a system source) nothing is written at all.
    if (EsisteSorgenteODBC(kSorgenteOdbc) && !SorgenteOdbcNostra(database)) {
        const std::string file = OdbcLeggiVoceUtente(kSorgenteOdbc, "Database");
        MsgErrorParams(
            "MsgErr.OdbcSorgenteAltrui",
            "La sorgente ODBC \"{0}\" non è quella del programma: punta a {1}. Per non "
            "alterare quel database i riepiloghi non vi scrivono nulla.\n\nPer liberare il nome, "
            "rinominare o eliminare la sorgente \"{0}\" nell'amministrazione delle sorgenti ODBC "
            "(il file odbc.ini): al riepilogo successivo il programma registrerà la propria, sul "
            "database {2}.",
            {kSorgenteOdbc,
             file.empty() ? std::string("un database che non è del programma") : "\"" + file + "\"",
             "\"" + database + "\""});
        return;
    }
    try {
        // The new module is complete before the old one is deleted, so a failed connection leaves
        // the previous module usable.
        auto modulo = std::make_unique<TDC_ODBC>();
        delete DC_ODBC;
        DC_ODBC = modulo.release();
    } catch (const std::exception& e) {
        ReportCaught(e, "", "InizializzaODBC", 2);
        // Missing columns get a message of their own, because installing the driver or checking
        // access would not help there.
        if (dynamic_cast<const EColonneOdbc*>(&e)) {
            MsgErrorParams("MsgErr.OdbcColonne",
                           "Il database della sorgente ODBC \"{0}\" non ha le colonne su cui "
                           "lavorano i riepiloghi: {1}. Il database non è stato modificato.",
                           {kSorgenteOdbc, DettaglioErrore(e)});
            return;
        }
        MsgErrorParams("MsgErr.OdbcConnessione",
                       "Impossibile aprire il database dei riepiloghi attraverso la sorgente ODBC "
                       "\"{0}\". Verificare che il driver ODBC di SQLite (pacchetto "
                       "libsqliteodbc) sia installato e che il database sia accessibile.\n\n"
                       "Dettaglio: {1}",
                       {kSorgenteOdbc, DettaglioErrore(e)});
    }
}

void ChiudiODBC() {
    delete DC_ODBC;
    // Cleared so that a later export fails with a plain error instead of using a deleted module.
    DC_ODBC = nullptr;
}

bool EsportaDocumentiODBC(TDateTime prima, TDateTime ultima, const std::string& cliente,
                          const std::string& archivio, TFormAvanzamento* avanzamento,
                          const TOsservaAvanzamento& osserva) {
    // Both ends are needed: DC is the source the documents are read from, DC_ODBC the database
    // they go to.
    if (!DC_ODBC || !DC) throw EDatabaseError("Database ODBC non connesso");
    DestinazioneOdbc destinazione(*DC_ODBC);
    TEsportazioneDocumenti esportazione(*DC, destinazione, avanzamento);
    esportazione.OsservaAvanzamento = osserva;
    bool completata = false;
    try {
        completata = esportazione.Esegui({prima, ultima, cliente, archivio});
    } catch (...) {
        // What was appended stays, as after a stop.
        DC_ODBC->DbZelvano->Conferma();
        throw;
    }
    // Reached also when the walk was stopped and returns false: the rows written up to then are
    // kept, and the result tells the caller that the export is partial.
    DC_ODBC->DbZelvano->Conferma();
    return completata;
}

bool EsportaArchivioODBC(TDateTime prima, TDateTime ultima, const std::string& cliente,
                         const std::string& archivio, const TOsservaAvanzamento& osserva) {
    TFormAvanzamento* avanzamento = Avanzamento::Create();
    if (avanzamento) avanzamento->Avvia("Esporta ODBC", "In attesa", true);
    // Closes the progress window however the function ends, also when the export throws. The
    // window may be null, and the export then runs without one.
    struct Chiudi {
        TFormAvanzamento* f;
        ~Chiudi() {
            if (f) f->close();
        }
    } chiudi{avanzamento};
    const bool esito = EsportaDocumentiODBC(prima, ultima, cliente, archivio, avanzamento, osserva);
    if (avanzamento) avanzamento->Aggiorna("Finalizzazione", 100, 100);
    return esito;
}

void EseguiStatementSQL(std::string_view nome, TQueryOdbc& query) {
    // A statement is named, never a path: a name with folders finds no file.
    if (nome.empty() || nome.find_first_of("/\\") != std::string_view::npos || nome == "..") return;
    const std::string percorso = AppSubDir("Statements") + std::string(nome) + ".sql";
    // A missing statement file is no error: the query keeps its previous text and rows. For the
    // name "Totali" the file is Totali.sql in the "Statements" folder.
    if (!FileExists(percorso)) return;
    query.SQL = ReadFileBytes(percorso);
    // The query must have its connection by now, otherwise Open raises EDatabaseError.
    query.Open();
}
