/*
 * Turns a batch of receipts into the fixed-width RI.BA. file, or into two memory tables for the
 * printed version. TRibaGenerator owns the company and the receipts. GeneraTracciato checks them,
 * has TScrittore build the opening record, seven records per receipt and the closing one, and
 * returns the lines, which ScriviFileRiba then saves. CompilaStampa walks the same receipts with
 * the sign check alone. Both add their counts and totals to the caller's TDatiRibaCBI, so the
 * figures it arrives with carry on into the run. A refusal comes back as a key, an Italian text
 * with numbered places and the values for them, not as an exception.
 */
#include "fiscal/RibaCBI.h"

#include <cmath>
#include <exception>

#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

namespace {

// What each Windows-1252 byte from 0x80 up becomes in the CBI set: the letter without its
// accent, the typographic apostrophes and dashes their plain forms, anything else a blank.
constexpr const char* kTraslitterazione[128] = {
    // 0x80
    " ", " ", "'", " ", " ", " ", " ", " ", " ", " ", "S", " ", "OE", " ", "Z", " ",
    // 0x90
    " ", "'", "'", " ", " ", " ", "-", "-", " ", " ", "s", " ", "oe", " ", "z", "Y",
    // 0xA0
    " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", "-", " ", " ",
    // 0xB0
    " ", " ", " ", " ", "'", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ",
    // 0xC0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    // 0xD0
    "D", "N", "O", "O", "O", "O", "O", " ", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    // 0xE0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    // 0xF0
    "d", "n", "o", "o", "o", "o", "o", " ", "o", "u", "u", "u", "u", "y", "th", "y"};

bool AmmessoCBI(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    constexpr std::string_view punteggiatura = " /-?:().,'+";
    return punteggiatura.find(c) != std::string_view::npos;
}

// The widths passed to Testo, Numero and Vuoti in each record must add up to this. A field that is
// widened has to take its columns from a blank filler, or GeneraTracciato refuses the whole file.
constexpr std::size_t LunghezzaRecord = 120;
constexpr const char* kLunghezzaRecord =
    "Il record {0} ({1}) non è lungo 120 caratteri: il file RI.BA. non è stato scritto.";

// Left-aligned text field, cut or filled with blanks to the exact width. The conversion comes
// before the resize because one byte can become two letters, as the sharp s does with "ss";
// measuring first would shift the columns that follow.
std::string Testo(std::string_view testo, std::size_t larghezza) {
    std::string risultato = TestoCBI(testo);
    risultato.resize(larghezza, ' ');
    return risultato;
}

// Right-aligned field filled with zeros: "12" in five places gives "00012", and an empty text
// gives all zeros. A longer text keeps its leftmost characters, so 123456 would become 12345, a
// different code; the TroppoLungo checks have to run before the codes get here.
std::string Numero(std::string_view testo, std::size_t larghezza) {
    const std::string cifre = TestoCBI(testo);
    if (cifre.size() >= larghezza) return cifre.substr(0, larghezza);
    return std::string(larghezza - cifre.size(), '0') + cifre;
}

std::string Numero(long long valore, std::size_t larghezza) {
    return Numero(std::to_string(valore), larghezza);
}

// Day, month and two-digit year, so 5 March 2024 gives "050324". Only the whole part of the value
// is the day: a zero date, even one carrying a time, becomes six blanks and keeps the field's
// width.
std::string Data(TDateTime data) {
    if (std::trunc(data) == 0) return std::string(6, ' ');
    return FormatDateTime("ddmmyy", data);
}

std::string Vuoti(std::size_t n) {
    return std::string(n, ' ');
}

// Whole cents, so that totals add up without drift. The final rounding is needed because the
// product may land just under the integer: 0.29 * 100.0 is slightly less than 29, and a plain cast
// would give 28. The amount must be small enough for a long long, which the callers' 1e11 tests
// look after.
long long Centesimi(double importo) {
    return std::llround(Arrotonda(importo, 2) * 100.0);
}

// The name by which messages call a document. Without a Tipologia the leading blank is left out
// too.
std::string NomeDocumento(const TDatiRicevutaCBI& r) {
    std::string nome = r.Tipologia.empty() ? r.Riferimento : r.Tipologia + " " + r.Riferimento;
    return nome + " del " + DateToStr(r.GiornoDocumento);
}

// The key, the Italian text with its "{0}" places and what goes in them.
struct TRifiuto {
    std::string Chiave;
    std::string Testo;
    std::vector<std::string> Parametri;
};

// Puts each parameter in every place that carries its index. The search resumes after the inserted
// value, so a value that itself contains its own placeholder is not expanded again and the loop
// ends.
std::string Componi(std::string testo, const std::vector<std::string>& parametri) {
    for (std::size_t i = 0; i < parametri.size(); ++i) {
        const std::string segnaposto = "{" + std::to_string(i) + "}";
        for (std::size_t at = testo.find(segnaposto); at != std::string::npos;
             at = testo.find(segnaposto, at + parametri[i].size()))
            testo.replace(at, segnaposto.size(), parametri[i]);
    }
    return testo;
}

// Positions 46-70 of record "40": the town cut so that the province keeps 69-70.
std::string Localita(const TDatiDebitoreCBI& d) {
    constexpr std::size_t larghezza = 25;
    // With neither town nor province, the ready-made Localita is used as it stands.
    if (d.Citta.empty() && d.Provincia.empty()) return Testo(d.Localita, larghezza);
    const std::string provincia = Trim(TestoCBI(d.Provincia)).substr(0, 2);
    std::string citta = Trim(TestoCBI(d.Citta));
    if (provincia.empty()) return Testo(citta, larghezza);
    // One column is kept for the blank and up to two for the province. A 30-letter town with a
    // two-letter province is cut to 25 - 1 - 2 = 22, and the three parts fill the field exactly. A
    // shorter town is followed at once by its province, with the filling at the end. The trim
    // avoids a double blank when the cut falls after a space.
    citta = TrimRight(citta.substr(0, larghezza - 1 - provincia.size()));
    return Testo(citta + " " + provincia, larghezza);
}

// Builds the records and keeps the counters of the shared TDatiRibaCBI in step with them. The
// order of calls matters: IB first, then Disposizione for each receipt, then EF, which prints what
// the others have counted. It holds references only, so the company and the data must outlive it.
class TScrittore {
public:
    TScrittore(const TDatiAziendaCBI& azienda, TDatiRibaCBI& dati) : a_(azienda), dati_(dati) {}

    std::string IB() { return Apertura("IB"); }
    std::string EF() {
        std::string r = " EF" + Numero(a_.CodiceSIA, 5) + Numero(a_.Abi, 5) +
                        Data(dati_.DataCreazione) + Testo(dati_.NomeSupporto, 20) + Vuoti(6) +
                        Numero(dati_.NumeroDisposizioni, 7) + Numero(dati_.TotaleCentesimi, 15) +
                        std::string(15, '0');
        // The closing record counts itself before printing the number. With counters that start at
        // zero, one receipt gives 1 + 7 + 1 = 9.
        ++dati_.NumeroRecord;
        return r + Numero(dati_.NumeroRecord, 7) + Vuoti(24) + "E" + Vuoti(6);
    }

    // Appends the seven records of one receipt, tied together by the same progressive number in
    // columns 4 to 10. The caller must have set NumeroProgressivo to the current count plus one,
    // since the count is raised here and the two have to agree.
    void Disposizione(const TDisposizioneCBI& d, std::vector<std::string>& righe) {
        const TDatiDebitoreCBI& deb = d.Debitore;
        const TDatiRicevutaCBI& ric = d.Ricevuta;
        const std::string prog = Numero(ric.NumeroProgressivo, 7);
        const long long centesimi = Centesimi(ric.ImportoPagare);
        ++dati_.NumeroDisposizioni;
        // Two totals are kept: the plain sum of the amounts and the sum of the rounded cents. The
        // closing record prints the cents, so it matches the sum of the "14" records even where
        // the plain sum would round differently.
        dati_.TotaleImporti += ric.ImportoPagare;
        dati_.TotaleCentesimi += centesimi;
        righe.push_back(" 14" + prog + Vuoti(12) + Data(ric.DataScadenza) + "30000" +
                        Numero(centesimi, 13) + "-" + Numero(a_.Abi, 5) + Numero(a_.Cab, 5) +
                        Numero(a_.Conto, 12) + Numero(deb.Abi, 5) + Numero(deb.Cab, 5) +
                        Testo(deb.Conto, 12) + Numero(a_.CodiceSIA, 5) +
                        Numero(deb.TipoCodiceDebitore, 1) + Testo(deb.CodiceCliente, 16) +
                        Vuoti(6) + "E");
        righe.push_back(" 20" + prog + Testo(a_.Denominazione, 96) + Vuoti(14));
        righe.push_back(" 30" + prog + Testo(deb.Denominazione, 60) + Testo(deb.CodiceFiscale, 16) +
                        Vuoti(34));
        righe.push_back(" 40" + prog + Testo(deb.Indirizzo, 30) + Testo(deb.CAP, 5) +
                        Localita(deb) + Testo(deb.DescrizioneFiliale, 50));
        righe.push_back(
            " 50" + prog +
            Testo("Documento " + ric.Riferimento + " Del " + DateToStr(ric.GiornoDocumento), 80) +
            Vuoti(10) + Testo(a_.CodiceFiscale, 16) + Vuoti(4));
        // Without an authorisation number its ten columns stay blank; Numero would have filled
        // them with zeros.
        righe.push_back(
            " 51" + prog + Numero(ric.NumeroRicevuta, 10) + Testo(a_.Denominazione, 20) +
            Testo(dati_.ProvinciaFinanza, 15) +
            (dati_.NumeroAutorizzazione > 0 ? Numero(dati_.NumeroAutorizzazione, 10) : Vuoti(10)) +
            Data(dati_.DataAutorizzazione) + Vuoti(49));
        righe.push_back(" 70" + prog + Vuoti(90) + Numero(deb.TipoDocumento, 1) +
                        Numero(ric.RichiestaEsito, 1) + Numero(ric.StampaAvviso, 1) +
                        Testo(deb.ChiaveControllo, 17));
        // Must equal the number of records pushed above, because the closing record states the
        // count.
        dati_.NumeroRecord += 7;
    }

private:
    // Opening record; it counts itself in NumeroRecord like the closing one.
    std::string Apertura(const char* tipo) {
        ++dati_.NumeroRecord;
        return std::string(" ") + tipo + Numero(a_.CodiceSIA, 5) + Numero(a_.Abi, 5) +
               Data(dati_.DataCreazione) + Testo(dati_.NomeSupporto, 20) + Vuoti(74) + "E" +
               Vuoti(6);
    }

    const TDatiAziendaCBI& a_;
    TDatiRibaCBI& dati_;
};

// A code a cut would change is refused rather than written as another code.
bool TroppoLungo(std::string_view campo, std::size_t larghezza) {
    return campo.size() > larghezza;
}

// A negative code is refused as well, since its minus sign would end up among the filling zeros:
// -5 in five places would read "000-5".
bool TroppoLungo(int valore, std::size_t larghezza) {
    return valore < 0 || std::to_string(valore).size() > larghezza;
}

TRifiuto CampoTroppoLungo(std::string_view campo, std::string_view documento) {
    return {"MsgErr.RibaCampoTroppoLungo",
            "Il campo \"{0}\" ({1}) è più lungo di quanto ammette il tracciato RI.BA.: "
            "correggerlo prima di generare il file.",
            {std::string(campo),
             documento.empty() ? std::string("dati dell'azienda") : std::string(documento)}};
}

// One entry of a check list: the outcome, already worked out by the caller, and the field's name
// for the message.
struct TCampo {
    bool lungo;
    const char* nome;
};

// Reports the first field that is too long and leaves the rest unmentioned; `rifiuto` is untouched
// when all fit. An empty `documento` makes the message speak of the company's data.
bool ControllaCampi(std::initializer_list<TCampo> campi, std::string_view documento,
                    TRifiuto& rifiuto) {
    for (const auto& c : campi) {
        if (c.lungo) {
            rifiuto = CampoTroppoLungo(c.nome, documento);
            return false;
        }
    }
    return true;
}

// The company's codes go in the opening and closing records too: they are checked once,
// before any document.
bool ControllaAzienda(const TDatiAziendaCBI& a, TRifiuto& rifiuto) {
    return ControllaCampi({{TroppoLungo(a.CodiceSIA, 5), "Codice SIA dell'azienda"},
                           {TroppoLungo(a.Abi, 5), "ABI dell'azienda"},
                           {TroppoLungo(a.Cab, 5), "CAB dell'azienda"},
                           {TroppoLungo(a.Conto, 12), "Conto dell'azienda"}},
                          {}, rifiuto);
}

// A credit note asks nothing of the customer: a negative amount is no receipt, on paper either.
bool ControllaSegno(const TDisposizioneCBI& d, TRifiuto& rifiuto) {
    const double importo = d.Ricevuta.ImportoPagare;
    // The size is judged on the amount itself: cents of a huge amount do not fit a whole number.
    const bool troppoGrande = importo >= 1e11;
    // The order of the tests keeps Centesimi away from values it cannot convert: NaN and anything
    // from -1e11 down are refused first, and huge positive amounts skip the conversion. Those pass
    // here and are refused in Controlla with their own message. The sign is judged on the cents,
    // so a tiny negative amount that rounds to zero is not negative.
    if (std::isnan(importo) || (!troppoGrande && (importo <= -1e11 || Centesimi(importo) < 0))) {
        rifiuto = {"MsgErr.RibaImportoNegativo",
                   "L'importo da pagare del documento {0} è negativo: non può essere "
                   "presentato con una RI.BA.",
                   {NomeDocumento(d.Ricevuta)}};
        return false;
    }
    return true;
}

std::string Elenco(const std::vector<std::string>& voci) {
    std::string r;
    for (const std::string& v : voci) r += (r.empty() ? "" : ", ") + v;
    return r;
}

// What no bank takes: a code, a date or an amount the record would fill with zeros or blanks.
// Every receipt is looked at, so that one refusal names all of them.
bool ControllaDatiMancanti(const TDatiAziendaCBI& a,
                           const std::vector<std::unique_ptr<TDisposizioneCBI>>& disposizioni,
                           TRifiuto& rifiuto) {
    std::string righe;
    std::vector<std::string> voci;
    // The company's gaps make one line of their own, ahead of the lines for the receipts.
    if (Trim(a.CodiceSIA).empty()) voci.emplace_back("codice SIA");
    if (a.Abi == 0) voci.emplace_back("ABI");
    if (a.Cab == 0) voci.emplace_back("CAB");
    if (Trim(a.Conto).empty()) voci.emplace_back("conto corrente");
    if (!voci.empty()) righe += "Azienda: " + Elenco(voci) + "\n";
    for (const auto& d : disposizioni) {
        const TDatiDebitoreCBI& deb = d->Debitore;
        const TDatiRicevutaCBI& ric = d->Ricevuta;
        voci.clear();
        // An empty name is how TDatiDebitoreCBI shows that the customer was not found. The other
        // customer fields were then never read, so listing them too would only repeat the same
        // cause.
        if (Trim(deb.Denominazione).empty()) {
            voci.emplace_back("cliente non trovato in anagrafica");
        } else {
            if (deb.Abi == 0) voci.emplace_back("ABI della banca del cliente");
            if (deb.Cab == 0) voci.emplace_back("CAB della banca del cliente");
            if (Trim(deb.CodiceFiscale).empty()) voci.emplace_back("codice fiscale del cliente");
            if (Trim(deb.CAP).empty()) voci.emplace_back("CAP del cliente");
        }
        if (std::trunc(ric.DataScadenza) == 0) voci.emplace_back("data di scadenza");
        const double importo = ric.ImportoPagare;
        // Only an amount of zero cents counts as missing. NaN and amounts of 1e11 or more in
        // either direction are kept out of the conversion and left to Controlla, which runs later.
        if (!std::isnan(importo) && std::fabs(importo) < 1e11 && Centesimi(importo) == 0)
            voci.emplace_back("importo da pagare");
        if (!voci.empty()) righe += NomeDocumento(ric) + ": " + Elenco(voci) + "\n";
    }
    if (righe.empty()) return true;
    // Drops the last line break; the early return above guarantees that there is a character to
    // drop.
    righe.pop_back();
    rifiuto = {"MsgErr.RibaDatiMancanti",
               "Mancano dati che la banca richiede: il file RI.BA. non è stato scritto.\n\n{0}",
               {righe}};
    return false;
}

// The checks that name a single document, made just before its records are written. The sign check
// has to come first, because it stops NaN and huge negative amounts before Centesimi is called on
// them here.
bool Controlla(const TDisposizioneCBI& d, TRifiuto& rifiuto) {
    const std::string documento = NomeDocumento(d.Ricevuta);
    const double importo = d.Ricevuta.ImportoPagare;
    const bool troppoGrande = importo >= 1e11;
    if (!ControllaSegno(d, rifiuto)) return false;
    // The amount field has 13 digits, so the highest value is 99,999,999,999.99. The 1e11 test
    // alone is not enough: 99,999,999,999.996 is below it, yet rounds to 10,000,000,000,000 cents,
    // which has 14 digits and would lose its last one in Numero.
    if (troppoGrande || Centesimi(importo) > 9999999999999LL) {
        rifiuto = {"MsgErr.RibaImportoTroppoGrande",
                   "L'importo da pagare del documento {0} è troppo grande per il tracciato "
                   "RI.BA.",
                   {documento}};
        return false;
    }
    return ControllaCampi({{TroppoLungo(d.Debitore.Abi, 5), "ABI del cliente"},
                           {TroppoLungo(d.Debitore.Cab, 5), "CAB del cliente"},
                           {TroppoLungo(d.Debitore.Conto, 12), "Conto del cliente"}},
                          documento, rifiuto);
}

}  // namespace

// Works byte by byte on Windows-1252 text, so the result may be longer than the input. Tabs and
// line breaks become blanks like other characters outside the set, which keeps a field from
// splitting its record.
std::string TestoCBI(std::string_view testo) {
    std::string r;
    r.reserve(testo.size());
    for (const char c : testo) {
        // Where char is signed, an accented letter is negative and would index before the table.
        // As unsigned, 0xE8 gives place 104, the plain "e".
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            r += kTraslitterazione[byte - 0x80];
        else if (c == '`')
            r += '\'';
        else
            r += AmmessoCBI(c) ? c : ' ';
    }
    return r;
}

// Data keeps the time it came with, for the stored row, while GiornoDocumento holds the day alone,
// for texts and the year. The reference joins number and modifier with a dot: 12 and "B" give
// "12.B".
TDatiRicevutaCBI::TDatiRicevutaCBI(std::string tipologia, int fattura, std::string modificatore,
                                   TDateTime data, TDateTime dataScadenza, double importoPagare)
    : Tipologia(std::move(tipologia)),
      Fattura(fattura),
      Modificatore(std::move(modificatore)),
      Data(data),
      Riferimento(std::to_string(fattura)),
      GiornoDocumento(DateOf(data)),
      DataScadenza(dataScadenza),
      ImportoPagare(importoPagare) {
    // The member is read here, not the parameter, whose text has already been moved away.
    if (!Modificatore.empty()) Riferimento += "." + Modificatore;
}

namespace {

std::string Campo(TDataSet& t, const char* nome) {
    return t.FieldByName(nome)->AsString();
}

// A bank code kept as text: 0 when it is not a number.
int Codice(TDataSet& t, const char* nome) {
    return StrToIntDef(Campo(t, nome), 0);
}

// Moves the table to the row with this name, and the Campo calls that follow read from that row. A
// closed or empty table counts as not found.
bool TrovaNome(TDataSet& t, const std::string& nome) {
    if (!t.Active() || t.IsEmpty()) return false;
    return t.Locate("Denominazione", Variant(nome), 0);
}

}  // namespace

TDatiAziendaCBI::TDatiAziendaCBI(TDataSet& ditta)
    : Abi(Codice(ditta, "Abi")),
      Cab(Codice(ditta, "Cab")),
      CodiceSIA(Campo(ditta, "CodiceSIA")),
      CodiceFiscale(Campo(ditta, "CodiceFiscale")),
      Conto(Campo(ditta, "Conto")),
      Denominazione(Campo(ditta, "Denominazione")) {}

// Reads the customer from two tables, both searched by the name in `riga`, and moves their
// cursors. Each failed search ends the reading there: no customer leaves every field at its
// default, no fiscal row leaves just the bank's fields so. Neither raises an error; the checks
// before the file is written find the gaps.
TDatiDebitoreCBI::TDatiDebitoreCBI(TDataSet& riga, TDataSet& clienti, TDataSet& fiscaleClienti) {
    const std::string nome = Campo(riga, "Denominazione");
    if (!TrovaNome(clienti, nome)) return;
    CodiceCliente = Campo(clienti, "Denominazione");
    Denominazione = CodiceCliente;
    CodiceFiscale = Campo(clienti, "CodiceFiscale");
    // The bank's field takes the tax code or the VAT number: a company known only by its VAT
    // number is still a debtor the bank can name.
    if (TField* iva = clienti.FindField("PartitaIVA"); CodiceFiscale.empty() && iva)
        CodiceFiscale = iva->AsString();
    Indirizzo = Campo(clienti, "Indirizzo");
    CAP = Campo(clienti, "CAP");
    Citta = Campo(clienti, "Citta");
    Provincia = Campo(clienti, "Provincia");
    Localita = Citta + " " + Provincia;
    if (!TrovaNome(fiscaleClienti, nome)) return;
    Abi = Codice(fiscaleClienti, "Abi");
    Cab = Codice(fiscaleClienti, "Cab");
    Conto = Campo(fiscaleClienti, "Conto");
    Banca = Campo(fiscaleClienti, "Banca");
    Filiale = Campo(fiscaleClienti, "Filiale");
    DescrizioneFiliale = Filiale;
}

TDatiRicevutaCBI::TDatiRicevutaCBI(TDataSet& riga)
    : TDatiRicevutaCBI(Campo(riga, "Tipologia"), riga.FieldByName("Fattura")->AsInteger(),
                       Campo(riga, "Modificatore"), riga.FieldByName("Data")->AsDateTime(),
                       riga.FieldByName("DataScadenza")->AsDateTime(),
                       riga.FieldByName("ImportoPagare")->AsFloat()) {}

void TRibaGenerator::ImpostaAzienda(std::unique_ptr<TDatiAziendaCBI> azienda) {
    azienda_ = std::move(azienda);
}

// Takes ownership. The pointer must not be null, since both walks dereference it, and the order of
// adding is the order of the records, the rows and the progressive numbers.
void TRibaGenerator::AggiungiDisposizione(std::unique_ptr<TDisposizioneCBI> disposizione) {
    disposizioni_.push_back(std::move(disposizione));
}

// All or nothing: either every record is returned and `dati` holds the new totals, or the rows are
// empty, `dati` is as it was on entry and the error fields are filled. The numbers given to the
// receipts on the way are not taken back.
TEsitoRiba TRibaGenerator::GeneraTracciato(TDatiRibaCBI& dati,
                                           const TMemorizzaRicevuta& memorizza) {
    TEsitoRiba esito;
    // Stands in when no company was set, so that the checks read default values instead of a null
    // pointer. It must live as long as the writer that refers to it.
    const TDatiAziendaCBI nessunaAzienda;
    const TDatiAziendaCBI& azienda = azienda_ ? *azienda_ : nessunaAzienda;
    const TDatiRibaCBI prima = dati;
    auto rifiuta = [&](TRifiuto rifiuto) {
        dati = prima;
        esito.Righe.clear();
        esito.ChiaveErrore = std::move(rifiuto.Chiave);
        // Composed before the next lines move the text and the parameters away.
        esito.Errore = Componi(rifiuto.Testo, rifiuto.Parametri);
        esito.Testo = std::move(rifiuto.Testo);
        esito.Parametri = std::move(rifiuto.Parametri);
        return esito;
    };

    TRifiuto rifiutoAzienda;
    // Lengths, then missing data, both before the writer exists: the opening record already prints
    // the company's codes.
    if (!ControllaAzienda(azienda, rifiutoAzienda)) return rifiuta(std::move(rifiutoAzienda));
    if (!ControllaDatiMancanti(azienda, disposizioni_, rifiutoAzienda))
        return rifiuta(std::move(rifiutoAzienda));
    TScrittore scrittore(azienda, dati);
    esito.Righe.reserve(disposizioni_.size() * 7 + 2);
    esito.Righe.push_back(scrittore.IB());
    for (std::size_t i = 0; i < disposizioni_.size(); ++i) {
        TDisposizioneCBI& d = *disposizioni_[i];
        // NumeroRicevuta is the position in the list, starting from zero. NumeroProgressivo
        // continues the caller's count: if 10 receipts are already counted, the first one here is
        // 11.
        d.Ricevuta.NumeroRicevuta = static_cast<int>(i);
        d.Ricevuta.NumeroProgressivo = dati.NumeroDisposizioni + 1;
        TRifiuto rifiuto;
        if (!Controlla(d, rifiuto)) return rifiuta(std::move(rifiuto));
        const std::size_t inizio = esito.Righe.size();
        scrittore.Disposizione(d, esito.Righe);
        for (std::size_t r = inizio; r < esito.Righe.size(); ++r) {
            // A last guard on the columns, made on each receipt's own rows so that the message can
            // name the document. The record type is taken from the second and third characters,
            // "14" out of " 14".
            if (esito.Righe[r].size() != LunghezzaRecord) {
                return rifiuta({"MsgErr.RibaLunghezzaRecord",
                                kLunghezzaRecord,
                                {esito.Righe[r].substr(1, 2), NomeDocumento(d.Ricevuta)}});
            }
        }
    }
    esito.Righe.push_back(scrittore.EF());
    // The opening and closing records belong to no document, so they are checked together once
    // both exist.
    if (esito.Righe.front().size() != LunghezzaRecord ||
        esito.Righe.back().size() != LunghezzaRecord) {
        return rifiuta({"MsgErr.RibaLunghezzaRecord",
                        kLunghezzaRecord,
                        {"IB / EF", "apertura e chiusura del file"}});
    }
    // Receipts are stored only after every record has been accepted, so a refused batch leaves
    // none of them marked as presented.
    if (dati.Memorizza && memorizza) {
        for (const auto& d : disposizioni_) memorizza(d->Ricevuta, dati);
    }
    return esito;
}

// Joins the lines, each ended by CR LF including the last, and writes them in one go. On failure
// it returns false and fills the key and the message; on success both strings keep what they held.
bool ScriviFileRiba(const std::string& percorso, const std::vector<std::string>& righe,
                    std::string& chiaveErrore, std::string& errore) {
    std::string byte;
    byte.reserve(righe.size() * (LunghezzaRecord + 2));
    for (const std::string& riga : righe) byte.append(riga).append("\r\n");
    try {
        WriteFileAtomically(percorso, byte);
    } catch (const std::exception&) {
        chiaveErrore = "MsgErr.RibaScrittura";
        errore = Componi(kRibaErroreScrittura, {percorso});
        return false;
    }
    return true;
}

// Fills the print tables: one row per receipt in `debitori`, a single row in `creditore`. Codes
// that are missing or too long do not stop it, since only the sign is checked. All receipts pass
// that check before a table or a total is touched, so a refusal changes nothing.
TEsitoRiba TRibaGenerator::CompilaStampa(TDatiRibaCBI& dati, TvekMemTable& debitori,
                                         TvekMemTable& creditore,
                                         const TMemorizzaRicevuta& memorizza) {
    TEsitoRiba esito;
    for (const auto& d : disposizioni_) {
        TRifiuto rifiuto;
        if (!ControllaSegno(*d, rifiuto)) {
            esito.ChiaveErrore = std::move(rifiuto.Chiave);
            esito.Errore = Componi(rifiuto.Testo, rifiuto.Parametri);
            esito.Testo = std::move(rifiuto.Testo);
            esito.Parametri = std::move(rifiuto.Parametri);
            return esito;
        }
    }
    const TDatiAziendaCBI nessunaAzienda;
    const TDatiAziendaCBI& a = azienda_ ? *azienda_ : nessunaAzienda;
    if (!debitori.Active()) debitori.Open();
    if (!creditore.Active()) creditore.Open();
    // Keeps attached controls from following every added row; the matching EnableControls comes
    // after the table is back on its first row.
    debitori.DisableControls();
    debitori.EmptyTable();
    for (std::size_t i = 0; i < disposizioni_.size(); ++i) {
        const TDatiDebitoreCBI& deb = disposizioni_[i]->Debitore;
        TDatiRicevutaCBI& ric = disposizioni_[i]->Ricevuta;
        ric.NumeroRicevuta = static_cast<int>(i);
        // The cents the receipt shows, so that the total printed is the sum of the rows.
        const long long centesimi = Centesimi(ric.ImportoPagare);
        ++dati.NumeroDisposizioni;
        dati.TotaleImporti += ric.ImportoPagare;
        // Two amounts of 10.004 print as 10.00 each and give 2000 cents, a total of 20.00; their
        // plain sum, 20.008, would print as 20.01.
        dati.TotaleCentesimi += centesimi;
        // The count is raised first and then used, which gives the same numbers as the count plus
        // one in GeneraTracciato.
        ric.NumeroProgressivo = dati.NumeroDisposizioni;
        debitori.Append();
        auto testo = [&](const char* campo, const std::string& valore) {
            debitori.FieldByName(campo)->SetAsString(valore);
        };
        debitori.FieldByName("ProgressivoDisposizione")->SetAsInteger(ric.NumeroProgressivo);
        debitori.FieldByName("DataScadenza")->SetAsDateTime(ric.DataScadenza);
        debitori.FieldByName("Importo")->SetAsFloat(static_cast<double>(centesimi) / 100.0);
        testo("NumeroDocumento", ric.Riferimento);
        debitori.FieldByName("DataDocumento")->SetAsDateTime(ric.GiornoDocumento);
        testo("RiferimentoDebito",
              "Documento " + ric.Riferimento + " del " + DateToStr(ric.GiornoDocumento));
        debitori.FieldByName("AbiDebitore")->SetAsInteger(deb.Abi);
        debitori.FieldByName("CabDebitore")->SetAsInteger(deb.Cab);
        testo("ContoDebitore", deb.Conto);
        testo("BancaDebitore", deb.Banca);
        testo("FilialeDebitore", deb.Filiale);
        testo("CodiceDebitore", deb.CodiceCliente);
        testo("DescrizioneDebitore", deb.Denominazione);
        testo("CodiceFiscaleDebitore", deb.CodiceFiscale);
        testo("IndirizzoDebitore", deb.Indirizzo);
        testo("CapDebitore", deb.CAP);
        testo("LocalitaDebitore", deb.Localita);
        testo("SportelloDebitore", deb.DescrizioneFiliale);
        testo("TipoDocDebitore", std::to_string(deb.TipoDocumento));
        testo("RichiestaEsito", "");
        testo("StampaAvviso", "");
        testo("ChiaveControllo", deb.ChiaveControllo);
        debitori.Post();
        // Called row by row, after the number is set and the row posted; the sign check above has
        // already cleared the whole batch.
        if (dati.Memorizza && memorizza) memorizza(ric, dati);
    }
    debitori.First();
    debitori.EnableControls();

    // Only this run's creditor: a row of an earlier run would print the old company and totals.
    creditore.EmptyTable();
    // Written after the loop because it prints the final count and total. NumeroRecord is shown as
    // the caller passed it, since no file records are counted here.
    creditore.Append();
    creditore.FieldByName("AbiAzienda")->SetAsInteger(a.Abi);
    creditore.FieldByName("CabAzienda")->SetAsInteger(a.Cab);
    creditore.FieldByName("ContoAzienda")->SetAsString(a.Conto);
    creditore.FieldByName("CodiceSia")->SetAsString(a.CodiceSIA);
    creditore.FieldByName("DescrizioneAzienda")->SetAsString(a.Denominazione);
    creditore.FieldByName("NumeroAutorizzazione")->SetAsInteger(dati.NumeroAutorizzazione);
    creditore.FieldByName("DataAutorizzazione")->SetAsDateTime(dati.DataAutorizzazione);
    creditore.FieldByName("ProvinciaFinanza")->SetAsString(dati.ProvinciaFinanza);
    creditore.FieldByName("DataCreazione")->SetAsDateTime(dati.DataCreazione);
    creditore.FieldByName("NomeSupporto")->SetAsString(dati.NomeSupporto);
    creditore.FieldByName("NumeroRecord")->SetAsInteger(dati.NumeroRecord);
    creditore.FieldByName("NumeroDisposizioni")->SetAsInteger(dati.NumeroDisposizioni);
    creditore.FieldByName("ImportoDisposizioni")
        ->SetAsFloat(static_cast<double>(dati.TotaleCentesimi) / 100.0);
    creditore.Post();
    return esito;
}

// Saves one presented receipt. With `trovata` true the table must already stand on that receipt's
// row, which is overwritten; otherwise a new row is added. No search is made here, so a wrong flag
// would duplicate a receipt or overwrite another one.
void MemorizzaRicevuta(TDataSet& tabellaRiba, bool trovata, const TDatiRicevutaCBI& r,
                       const TDatiRibaCBI& dati) {
    if (!tabellaRiba.Active()) tabellaRiba.Open();
    if (trovata)
        tabellaRiba.Edit();
    else
        tabellaRiba.Append();
    int anno = 0, mese = 0, giorno = 0;
    // The year is that of the document, not of the presentation: an invoice of 31 December 2023
    // presented in January 2024 is stored under 2023.
    DecodeDate(r.GiornoDocumento, anno, mese, giorno);
    tabellaRiba.FieldByName("NumeroAutorizzazione")->SetAsInteger(dati.NumeroAutorizzazione);
    tabellaRiba.FieldByName("Fattura")->SetAsInteger(r.Fattura);
    tabellaRiba.FieldByName("Modificatore")->SetAsString(r.Modificatore);
    tabellaRiba.FieldByName("Tipologia")->SetAsString(r.Tipologia);
    tabellaRiba.FieldByName("Data")->SetAsDateTime(r.Data);
    tabellaRiba.FieldByName("DataRiba")->SetAsDateTime(dati.DataCreazione);
    tabellaRiba.FieldByName("Anno")->SetAsInteger(anno);
    tabellaRiba.Post();
}
