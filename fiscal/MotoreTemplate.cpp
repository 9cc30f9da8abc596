/*
 * Turns template lines into output lines in one walk that can jump back. For each line Motore
 * first closes omissions and repetitions, then starts or continues a repetition, reads the
 * options, fills the placeholders and at last decides whether the line is written. Repetitions
 * move the cursors of the real tables, so a placeholder simply reads the current record. An
 * omission is begun by a check function and hides lines up to a closing tag. The two dialects
 * share the walk and differ in commands, text rules and messages.
 */
#include "fiscal/MotoreTemplate.h"

#include <map>
#include <optional>

#include "Support/Messaggi.h"
#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "platform/base/DateTime.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

namespace {

// Stands in for a whole line that must not be written; the last step of the walk drops it by
// comparing the full text.
const std::string kBogus = "[@Bogus@]";

// Works left to right and does not look again into inserted text, so a replacement that contains
// the searched text cannot loop.
void SostituisciTutto(std::string& s, std::string_view da, std::string_view a) {
    if (da.empty()) return;
    std::string r;
    size_t inizio = 0;
    for (size_t p = s.find(da); p != std::string::npos; p = s.find(da, inizio)) {
        r.append(s, inizio, p - inizio);
        r += a;
        inizio = p + da.size();
    }
    if (inizio == 0) return;
    r.append(s, inizio, std::string::npos);
    s = std::move(r);
}

std::string Chiusura(std::string apertura) {
    // "<Riga" gives "</Riga". A repetition keeps both without the ">", so the closing one is
    // matched as the start of a line.
    SostituisciTutto(apertura, "<", "</");
    return apertura;
}

// The text between `attributo="` and the next double quote; empty without the closing quote.
std::string ValoreAttributo(const std::string& riga, std::string_view attributo) {
    const std::string cerca = std::string(attributo) + "=\"";
    const size_t p = riga.find(cerca);
    if (p == std::string::npos) return {};
    const size_t inizio = p + cerca.size();
    const size_t fine = riga.find('"', inizio);
    if (fine == std::string::npos) return {};
    return riga.substr(inizio, fine - inizio);
}

// The template line before its first blank, leading tabs included.
std::string TestoApertura(const std::string& riga) {
    return riga.substr(0, riga.find(' '));
}

std::optional<std::string> ValoreOpzione(const std::string& testo, std::string_view nome) {
    // "@MaxSize=20@" read with "@MaxSize=" gives "20"; without a closing "@" the value runs to the
    // end of the line. No value means that the option is absent, which differs from an empty one.
    const size_t p = testo.find(nome);
    if (p == std::string::npos) return std::nullopt;
    const size_t inizio = p + nome.size();
    const size_t fine = testo.find('@', inizio);
    return testo.substr(inizio, fine == std::string::npos ? std::string::npos : fine - inizio);
}

// A whole number of zero or more written with digits only; -1 otherwise.
int NumeroOpzione(const std::string& valore) {
    // Nine digits at most, 999999999, stay within an int, so stoi cannot overflow.
    if (valore.empty() || valore.size() > 9) return -1;
    for (char c : valore)
        if (c < '0' || c > '9') return -1;
    return std::stoi(valore);
}

// Reads a numeric option; an active one is removed by its number written back in plain
// decimal, so one written with leading zeros stays in the line.
int LeggiOpzioneNumerica(std::string& testo, std::string_view nome) {
    const auto v = ValoreOpzione(testo, nome);
    if (!v) return -1;
    const int n = NumeroOpzione(*v);
    if (n >= 0) SostituisciTutto(testo, std::string(nome) + IntToStr(n) + "@", "");
    return n;
}

std::string LeggiOpzioneTesto(std::string& testo, std::string_view nome) {
    const auto v = ValoreOpzione(testo, nome);
    if (!v) return {};
    SostituisciTutto(testo, std::string(nome) + *v + "@", "");
    return *v;
}

// Control characters would break the line structure or the XML: each becomes one blank.
std::string SenzaControlli(std::string v) {
    // The cast matters: where char is signed, the bytes of accented letters are negative and would
    // become blanks too.
    for (char& c : v)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return v;
}

// The first `n` characters, but never half of a character reference: a reference that does
// not fit whole is left out.
std::string TagliaIntero(const std::string& v, size_t n) {
    if (v.size() <= n) return v;
    if (n == 0) return {};
    // Only the last "&" before the cut can be split. For "AB&amp;C" cut at 5, the ";" is at 6 and
    // the result is "AB"; cut at 7, the reference fits and "AB&amp;" stays.
    const size_t amp = v.rfind('&', n - 1);
    if (amp != std::string::npos) {
        const size_t pv = v.find(';', amp);
        if (pv == std::string::npos || pv >= n) return v.substr(0, amp);
    }
    return v.substr(0, n);
}

// "Nr [DC.T.C]/A" gives "Nr ", "[DC.T.C]" and "/A". A piece before a bracket may be empty; the
// caller uses just those that start with "[".
std::vector<std::string> Pezzi(const std::string& contenuto) {
    std::vector<std::string> pezzi;
    std::string corrente;
    for (char c : contenuto) {
        if (c == '[') {
            pezzi.push_back(corrente);
            corrente = "[";
        } else if (c == ']') {
            corrente += c;
            pezzi.push_back(corrente);
            corrente.clear();
        } else {
            corrente += c;
        }
    }
    if (!corrente.empty()) pezzi.push_back(corrente);
    return pezzi;
}

// Gives at least one part, even for empty text, which is why ComandoInterno tests for a blank list
// first. "A; B" gives "A" and "B".
std::vector<std::string> Dividi(const std::string& s, char sep) {
    std::vector<std::string> r;
    size_t inizio = 0;
    while (true) {
        const size_t p = s.find(sep, inizio);
        r.push_back(
            Trim(s.substr(inizio, p == std::string::npos ? std::string::npos : p - inizio)));
        if (p == std::string::npos) break;
        inizio = p + 1;
    }
    return r;
}

// One object serves one walk: the bookmarks, a running omission and the descriptive flag last
// until its end. Lines, hints, services and messages are held by reference and must outlive it,
// and the table list in the services must be set.
class Motore {
public:
    Motore(TDialettoTemplate dialetto, const std::vector<std::string>& righe,
           const TStringList& hints, const TServiziTemplate& servizi, bool tronca,
           std::vector<std::string>& messaggi)
        : fe_(dialetto == TDialettoTemplate::FatturaElettronica),
          righe_(righe),
          hints_(hints),
          servizi_(servizi),
          tronca_(tronca),
          messaggi_(messaggi),
          base_(*servizi.tabelle) {
        // The separators the program's number formatting produces here.
        const std::string prova = FloatToStr(123.45);
        const size_t punto = prova.find('.');
        if (punto != std::string::npos && punto > 0) {
            migliaia_ = ",";
            decimali_ = ".";
        } else {
            migliaia_ = ".";
            decimali_ = ",";
        }
    }

    std::vector<std::string> Esegui();

private:
    // State of one repetition. A non-empty opening text marks it as running, and `inizio` is where
    // the walk jumps back to for the next record.
    struct Ripetizione {
        TDataSet* dataset = nullptr;
        // The line before the opening line; empty: not started (a first line may open one).
        std::optional<int> inizio;
        std::string apertura, chiusura;
        bool scrivi = false;
        // True for one line: the closing line of a written instance, which still has to come out
        // after `scrivi` has been cleared for the next one.
        bool tornato = false;
        bool inCorso() const { return !apertura.empty(); }
        // The line belongs to a written instance or to none.
        bool scritta() const { return !inCorso() || scrivi || tornato; }
    };

    void Comando(int indice, std::string& testo);
    void ComandoInterno(int indice, std::string& testo, TDataSet* ds, const std::string& fePar);
    bool Corrisponde();
    void CercaPrimoInterno();
    std::string Formatta(const std::string& funzione, const std::string& valore) const;
    std::string NumeroXml(double x, int decimali) const;
    void AvviaOmissione(const std::string& testo, bool intera);
    void Messaggio(const std::string& testo) { messaggi_.push_back(testo + hint_); }
    bool RigaScritta() const { return esterna_.scritta() && (fe_ || interna_.scritta()); }

    const bool fe_;
    const std::vector<std::string>& righe_;
    const TStringList& hints_;
    const TServiziTemplate& servizi_;
    const bool tronca_;
    std::vector<std::string>& messaggi_;
    TTemplaterXML base_;
    std::string migliaia_, decimali_;

    Ripetizione esterna_, interna_;
    std::string nomeTabellaEsterna_;
    TDataSet* datasetEsterno_ = nullptr;
    std::vector<std::string> campiLegame_;
    // Per walk: the first record of each run of link values, after one sort of the inner table.
    std::map<std::pair<TDataSet*, std::string>, std::map<std::string, TBookmark>> indici_;
    std::string omApertura_, omChiusura_;
    bool descrittiva_ = false;
    std::string hint_;
};

std::string Motore::NumeroXml(double x, int decimali) const {
    std::string s = FormattaNumero(x, decimali);
    // Thousands go first: "1.234,50" becomes "1234,50" and then "1234.50". The other way round the
    // new decimal point would be removed as well.
    SostituisciTutto(s, migliaia_, "");
    SostituisciTutto(s, decimali_, ".");
    return s;
}

std::string Motore::Formatta(const std::string& f, const std::string& valore) const {
    const TDecimali& d = Decimali();
    auto numero = [&] { return StrToFloat(valore); };
    if (f == "@QuantitaFromDb@:") return NumeroXml(numero(), d.Articoli);
    if (f == "@QuantitaMin2FromDb@:") return NumeroXml(numero(), d.Articoli >= 2 ? d.Articoli : 2);
    if (f == "@TotaleFromDb@:") return NumeroXml(numero(), d.Totali);
    if (f == "@NumeroFromDb@:") return NumeroXml(numero(), 2);
    if (f == "@Numero3FromDb@:") return NumeroXml(numero(), 3);
    if (f == "@PrezzoFromDb@:") return NumeroXml(numero(), d.Prezzi);
    // Rounded as a total, then written with the decimals of a row: with 2 and 4, 10.126 becomes
    // 10.13 and comes out as "10.1300".
    if (f == "@TotaleRigaFromDb@:") return NumeroXml(Arrotonda(numero(), d.Totali), d.TotaliRiga);
    if (f == "@TotaleNegatoFromDb@:") return NumeroXml(-numero(), d.Totali);
    if (f == "@DataFromDb@:" || f == "@DataNotNullFromDb@:") {
        TDateTime data;
        // Text that is not a date gives an empty value instead of an exception.
        if (!TryStrToDate(valore, data)) return {};
        return FormatDateTime("yyyy-mm-dd", data);
    }
    if (f == "@DataOraNotNullFromDb@:") {
        // xs:dateTime, from a date with or without its time of day.
        TDateTime data;
        if (!TryStrToDate(valore, data) && !TryStrToDateTime(valore, data)) return {};
        return FormatDateTime("yyyy-mm-dd", data) + "T" + FormatDateTime("hh:nn:ss", data);
    }
    return valore;
}

void Motore::AvviaOmissione(const std::string& testo, bool intera) {
    std::string t = Trim(testo);
    if (!intera) {
        // Just the opening tag is kept, so that a line with content after it still gives a usable
        // closing tag: "<Sede>Roma" leads to "</Sede>".
        const size_t p = t.find('>');
        if (p != std::string::npos) t = t.substr(0, p + 1);
    }
    omApertura_ = t;
    omChiusura_ = Chiusura(t);
}

bool Motore::Corrisponde() {
    TDataSet* interno = interna_.dataset;
    if (interno->Eof()) return false;
    // Without an outer record only an empty link list matches.
    if (datasetEsterno_ == nullptr) return campiLegame_.empty();
    for (const std::string& campo : campiLegame_)
        if (interno->FieldByName(campo)->AsString() !=
            datasetEsterno_->FieldByName(campo)->AsString())
            return false;
    return true;
}

// Puts the inner table on the first record linked to the current outer one. The first call for a
// table and its link fields walks it once and stores a bookmark per link value; later calls, one
// per outer record, just look it up.
void Motore::CercaPrimoInterno() {
    TDataSet* interno = interna_.dataset;
    std::string elenco;
    for (const std::string& c : campiLegame_) elenco += c + ";";
    auto chiave = [&](TDataSet* ds) {
        // The separator after each value keeps "1" and "23" apart from "12" and "3".
        std::string k;
        for (const std::string& c : campiLegame_) k += ds->FieldByName(c)->AsString() + '\x01';
        return k;
    };
    auto [voce, nuova] = indici_.try_emplace({interno, elenco});
    if (nuova) {
        interno->First();
        while (!interno->Eof()) {
            // An insertion for a value already there does nothing, so the bookmark of the first
            // record of a run stays.
            voce->second.try_emplace(chiave(interno), interno->GetBookmark());
            interno->Next();
        }
    }
    if (datasetEsterno_ == nullptr || datasetEsterno_->Eof()) {
        // Last and then Next leave the table at its end, where Corrisponde answers false and no
        // instance is written.
        interno->Last();
        interno->Next();
        return;
    }
    const auto trovato = voce->second.find(chiave(datasetEsterno_));
    if (trovato == voce->second.end()) {
        interno->Last();
        interno->Next();
    } else {
        interno->GotoBookmark(trovato->second);
    }
}

// Runs on the opening line of each instance. The first time it sets up the repetition and looks
// for the first record; after a jump back it only rebuilds the tag and tests the record that the
// closing line has moved to.
void Motore::ComandoInterno(int indice, std::string& testo, TDataSet* ds,
                            const std::string& fePar) {
    interna_.dataset = ds;
    if (!interna_.inizio) {
        interna_.scrivi = false;
        interna_.inizio = indice - 1;
        interna_.apertura = TestoApertura(righe_[indice]);
        interna_.chiusura = Chiusura(interna_.apertura);
        if (!Trim(fePar).empty()) {
            // Sorted once per walk: the runs of equal link values lie together.
            auto* mt = dynamic_cast<TvekMemTable*>(ds);
            // The key is the one CercaPrimoInterno builds: "A;B" gives "A;B;" in both. The sort
            // must come before that call, whose bookmarks mark the start of each run.
            const bool giaOrdinata = indici_.count({ds, fePar + ";"}) > 0;
            if (mt != nullptr && !giaOrdinata) mt->SortOn(fePar, mt->SortOptions);
            campiLegame_ = Dividi(fePar, ';');
        }
        CercaPrimoInterno();
    }
    testo = interna_.apertura + ">";
    // Only a record of this outer record makes an instance.
    interna_.scrivi = Corrisponde();
}

// Reads the command of a line and starts or continues its repetition: "RepeatOn_DC.TabellaDitta"
// means table TabellaDitta of module DC. A command without the underscore or the point leaves the
// line as it is.
void Motore::Comando(int indice, std::string& testo) {
    const std::string& riga = righe_[indice];
    const std::string comando = ValoreAttributo(riga, "fe_cmd");
    // The electronic invoice takes a command that begins with "RepeatOn" as an outer one; the
    // other dialect needs the underscore to tell it from "RepeatOnInner_".
    const bool esterno = fe_ ? comando.starts_with("RepeatOn") : comando.starts_with("RepeatOn_");
    const bool interno = !fe_ && comando.starts_with("RepeatOnInner_");
    if (!esterno && !interno) return;
    const size_t trattino = comando.find('_');
    if (trattino == std::string::npos) return;
    const size_t punto = comando.find('.', trattino + 1);
    if (punto == std::string::npos) return;
    const std::string modulo = comando.substr(trattino + 1, punto - trattino - 1);
    const std::string tabella = comando.substr(punto + 1);
    TDataSet* ds = base_.TrovaTabella(modulo, tabella);
    // Not found: a plain line, and a running repetition keeps its dataset.
    if (ds == nullptr) return;
    const std::string fePar = ValoreAttributo(riga, "fe_par");
    if (interno) {
        ComandoInterno(indice, testo, ds, fePar);
        return;
    }
    esterna_.dataset = ds;
    datasetEsterno_ = ds;
    nomeTabellaEsterna_ = tabella;
    // Only the start goes to the first record. After a jump back the closing line has already
    // moved the table on, and returning to the first would repeat it without end.
    if (!esterna_.inizio) {
        esterna_.scrivi = false;
        esterna_.inizio = indice - 1;
        esterna_.apertura = TestoApertura(riga);
        esterna_.chiusura = Chiusura(esterna_.apertura);
        ds->First();
    }
    if (!fe_) {
        testo = esterna_.apertura + ">";
        // With an empty table the lines are still walked once, unwritten, up to the closing line
        // that ends the repetition.
        esterna_.scrivi = ds->RecordCount() > 0;
        return;
    }
    const std::string par = Trim(fePar);
    TDataSet* stampa = base_.TrovaTabella("DC", "TabellaStampaArticoli");
    if (par.empty()) {
        testo = esterna_.apertura + ">";
        esterna_.scrivi = ds->RecordCount() > 0;
    } else if (par.starts_with("TipoArea=")) {
        esterna_.scrivi = false;
        if (stampa == nullptr) return;
        const int idLinea = stampa->FieldByName("IdLinea")->AsInteger();
        const std::string tipoRiga = stampa->FieldByName("TipoRiga")->AsString();
        // Skips the nine characters of "TipoArea=": "TipoArea=3" gives area 3.
        const int area = StrToInt(Trim(par.substr(9)));
        if (tipoRiga != "CT" && servizi_.trovaDettaglio && servizi_.trovaDettaglio(idLinea, area)) {
            testo = esterna_.apertura + ">";
            esterna_.scrivi = true;
        }
    } else if (par.starts_with("Escludi=")) {
        if (stampa == nullptr) return;
        // A row of the excluded type leaves `scrivi` as it is, false since the start or since the
        // last closing line, so its instance is not written.
        if (stampa->RecordCount() > 0 &&
            stampa->FieldByName("TipoRiga")->AsString() != Trim(par.substr(8))) {
            testo = esterna_.apertura + ">";
            esterna_.scrivi = true;
            // A row left out (the contribution rows of the body) is no descriptive line of the
            // file.
            if (stampa->FieldByName("Descrittivo")->AsBoolean()) descrittiva_ = true;
        }
    } else {
        esterna_.scrivi = false;
    }
}

std::vector<std::string> Motore::Esegui() {
    std::vector<std::string> uscita;
    const int n = static_cast<int>(righe_.size());
    for (int indice = 0; indice < n; ++indice) {
        // A copy, since a repetition reads the same template line again for each record.
        std::string testo = righe_[indice];
        esterna_.tornato = false;
        interna_.tornato = false;

        // 1. End of an omission.
        if (!omChiusura_.empty() && Trim(testo).starts_with(omChiusura_)) {
            omApertura_.clear();
            omChiusura_.clear();
            testo = kBogus;
        }
        // 2. End of a repetition instance.
        auto fineIstanza = [&](Ripetizione& r, bool interna) {
            if (!r.inCorso() || !Trim(testo).starts_with(Trim(r.chiusura))) return;
            r.dataset->Next();
            // An inner repetition also ends when the next record belongs to another outer record,
            // which relies on equal link values lying together.
            const bool finita = r.dataset->Eof() || (interna && !Corrisponde());
            if (finita) {
                // Once the opening is cleared, the line counts as outside this repetition and
                // could be written; the closing line of an unwritten instance is therefore blanked
                // here.
                if (!r.scrivi) testo = kBogus;
                r.inizio.reset();
                r.apertura.clear();
            } else {
                indice = *r.inizio;
                r.tornato = r.scrivi;
                r.scrivi = false;
            }
        };
        // Kept because the closing tests can change `indice`, while the command must read the
        // attributes of the line in hand.
        const int corrente = indice;
        fineIstanza(esterna_, false);
        if (!fe_) fineIstanza(interna_, true);

        // 3. Command.
        if (testo.find("fe_cmd") != std::string::npos && testo.find("fe_par") != std::string::npos)
            Comando(corrente, testo);

        // 4. Field name for messages.
        const size_t chiudi = testo.find('>');
        const std::string nomeCampo =
            chiudi == std::string::npos ? std::string(">") : Trim(testo.substr(0, chiudi + 1));

        // 5. Options. A line without any "@" has neither options nor a value function: most
        // lines of a long document are looked through once only.
        const bool segnata = testo.find('@') != std::string::npos;
        hint_.clear();
        int idHint = -1, maxSize = -1, size = -1;
        std::string maiuscolo, tipo;
        bool obbligatorio = false;
        if (segnata) {
            // Each option is cut out of the line as it is read:
            // "<Cap>@Size=5@@TestoNotNullFromDb@:" becomes "<Cap>@TestoNotNullFromDb@:", so the
            // steps below see only the function and its placeholders.
            idHint = LeggiOpzioneNumerica(testo, "@HintId=");
            if (idHint >= 0) hint_ = hints_.Values(IntToStr(idHint));
            maxSize = LeggiOpzioneNumerica(testo, "@MaxSize=");
            size = LeggiOpzioneNumerica(testo, "@Size=");
            maiuscolo = UpperCase(LeggiOpzioneTesto(testo, "@Case="));
            obbligatorio = UpperCase(LeggiOpzioneTesto(testo, "@Mandatory=")) == "TRUE";
            tipo = LeggiOpzioneTesto(testo, "@Type=");
        }

        // 6. Value function.
        std::string funzione;
        if (segnata)
            for (const std::string& tag : base_.ListaFunzioni)
                if (testo.find(tag) != std::string::npos) {
                    funzione = tag;
                    break;
                }

        // 7-10. Placeholders.
        bool scritto = false;
        if (!funzione.empty()) {
            const size_t inizio = testo.find(funzione) + funzione.size();
            const size_t fine = testo.find('<', inizio);
            const std::string contenuto =
                testo.substr(inizio, fine == std::string::npos ? std::string::npos : fine - inizio);
            // The tag goes before the loop, because a check builds its omission from what is left
            // of the line.
            SostituisciTutto(testo, funzione, "");
            for (const std::string& pezzo : Pezzi(contenuto)) {
                if (!pezzo.starts_with("[")) continue;
                // "[DC.TabellaDitta.CodiceFiscale]" splits into "DC", "TabellaDitta" and
                // "CodiceFiscale]", whose bracket is cut off last.
                const size_t p1 = pezzo.find('.', 1);
                const std::string modulo =
                    pezzo.substr(1, p1 == std::string::npos ? std::string::npos : p1 - 1);
                const std::string resto = p1 == std::string::npos ? "" : pezzo.substr(p1 + 1);
                const size_t p2 = resto.find('.');
                const std::string tabella = resto.substr(0, p2);
                std::string campo = p2 == std::string::npos ? "" : resto.substr(p2 + 1);
                campo = campo.substr(0, campo.find(']'));
                if (!base_.Tabelle().EsisteModulo(modulo)) {
                    if (servizi_.avviso) servizi_.avviso("Modulo '" + modulo + "' non trovato");
                    continue;
                }
                TDataSet* ds = base_.TrovaTabella(modulo, tabella);
                if (ds == nullptr) {
                    if (servizi_.avviso) servizi_.avviso("Tabella '" + tabella + "' non trovata");
                    continue;
                }
                TField* f = ds->FindField(campo);
                if (f == nullptr) {
                    if (servizi_.avviso) servizi_.avviso("Campo '" + campo + "' non trovato");
                    continue;
                }
                std::string valore = SenzaControlli(f->AsString());

                // 8. The value function on the value.
                const bool controllo = funzione == "@CheckNotNullFromDb@:" ||
                                       funzione == "@CheckNotZeroFromDb@:" ||
                                       (fe_ && funzione == "@CheckValueFromDb@:");
                if (funzione == "@CheckNotNullFromDb@:" || funzione == "@CheckNotZeroFromDb@:") {
                    // A check shows no value: its placeholder is removed, so the replacement at
                    // step 10 finds nothing.
                    SostituisciTutto(testo, pezzo, "");
                    const bool vuoto = valore.empty() || (funzione == "@CheckNotZeroFromDb@:" &&
                                                          StrToFloat(valore) == 0.0);
                    // An omission already running is kept: its own closing tag must end it,
                    // whatever the lines inside it test.
                    if (vuoto && omApertura_.empty()) AvviaOmissione(testo, !fe_);
                } else if (controllo) {
                    const std::string atteso = LeggiOpzioneTesto(testo, "@Value=");
                    SostituisciTutto(testo, pezzo, "");
                    if (valore != atteso && omApertura_.empty()) AvviaOmissione(testo, true);
                } else if (valore.empty()) {
                    // Just these functions drop the line on an empty value; with the other text,
                    // number and date functions the placeholder becomes empty text.
                    if (funzione == "@TestoNotNullFromDb@:" || funzione == "@DataNotNullFromDb@:" ||
                        funzione == "@DataOraNotNullFromDb@:")
                        testo = kBogus;
                } else {
                    valore = Formatta(funzione, valore);
                }

                // 9. Escape and check. The electronic invoice takes Latin-1 text only.
                if (fe_) {
                    bool senzaEquivalente = false;
                    valore = TTemplaterXML::TestoLatino1(valore, senzaEquivalente);
                    if (senzaEquivalente) {
                        const TMessageParams p{nomeCampo};
                        Messaggio(ReplaceMessageParams(
                            "Il campo {0} contiene caratteri non ammessi nella fattura "
                            "elettronica, scritti come \"?\".",
                            &p));
                    }
                }
                // The health-expense file writes its codes in capitals rather than warn about
                // a code typed in lower case.
                if (!fe_ && maiuscolo == "UPPER") valore = AnsiUpperCase(valore);
                // Escaped after the change to capitals, which would turn "&amp;" into "&AMP;", and
                // before the size checks, which therefore count the escaped form: "A&B" counts as
                // 7.
                valore = TTemplaterXML::EscapeXML(valore);
                if (maxSize >= 0 && static_cast<int>(valore.size()) > maxSize) {
                    const TMessageParams p{nomeCampo, IntToStr(maxSize)};
                    // The health-expense file is never written with a cut value.
                    Messaggio(ReplaceMessageParams(
                        fe_ ? "Il campo {0} eccede la dimensione massima consentita ({1}).\n\nLa "
                              "stringa verrà troncata."
                            : "Il campo {0} eccede la dimensione massima consentita ({1}).",
                        &p));
                    if (tronca_) valore = TagliaIntero(valore, static_cast<size_t>(maxSize));
                }
                if (size >= 0 && static_cast<int>(valore.size()) != size) {
                    const TMessageParams p{nomeCampo, IntToStr(size)};
                    Messaggio(
                        ReplaceMessageParams("Il campo {0} deve contenere {1} caratteri.", &p));
                }
                if ((maiuscolo == "UPPER" && valore != AnsiUpperCase(valore)) ||
                    (maiuscolo == "LOWER" && valore != AnsiLowerCase(valore))) {
                    const TMessageParams p{nomeCampo,
                                           maiuscolo == "UPPER" ? "maiuscoli" : "minuscoli"};
                    Messaggio(ReplaceMessageParams(
                        "Il campo {0} deve contenere solo caratteri {1}.", &p));
                }
                if (!valore.empty()) scritto = true;
                const std::string errTipo = TTemplaterXML::VerificaTipo(tipo, valore, nomeCampo);
                if (!errTipo.empty()) Messaggio(errTipo);

                // 10. The value in place of the placeholder.
                SostituisciTutto(testo, pezzo, valore);
            }
        }

        // 11. Mandatory.
        if (obbligatorio && omApertura_.empty() && !scritto && RigaScritta()) {
            // Reported only for a line outside omissions and unwritten instances, whose values may
            // rightly be empty.
            std::string m = nomeCampo + " è obbligatorio. ";
            if (!fe_ && datasetEsterno_ != nullptr &&
                SameText(nomeTabellaEsterna_, "TabellaFattureTS")) {
                m += " (Doc. " + datasetEsterno_->FieldByName("Numero")->AsString();
                const std::string mod = datasetEsterno_->FieldByName("Modificatore")->AsString();
                if (!mod.empty()) m += "." + mod;
                m += ") ";
            }
            Messaggio(m);
        }

        // 12. Writing.
        const std::string rifilato = Trim(testo);
        if (RigaScritta() && testo != kBogus && omApertura_.empty() &&
            !(fe_ && (rifilato == "<TestCondizione>" || rifilato == "</TestCondizione>")))
            uscita.push_back(testo);
    }
    // Reported once, after the walk, however many rows set the flag, and without the hint of the
    // last line.
    if (fe_ && descrittiva_)
        messaggi_.push_back(
            "La fattura contiene una riga descrittiva. Le righe descrittive non sono supportate "
            "nella fattura elettronica.");
    return uscita;
}

}  // namespace

// Messages are added to those already in the list. The tables are left where the walk stopped, and
// an inner table sorted for its links keeps that order.
std::vector<std::string> ElaboraRigheTemplate(TDialettoTemplate dialetto,
                                              const std::vector<std::string>& righe,
                                              const TStringList& hints,
                                              const TServiziTemplate& servizi, bool tronca,
                                              std::vector<std::string>& messaggi) {
    Motore m(dialetto, righe, hints, servizi, tronca, messaggi);
    return m.Esegui();
}

const char* NomeFileTemplate(TDialettoTemplate dialetto) {
    return dialetto == TDialettoTemplate::FatturaElettronica ? "FatturaElettronica.xml"
                                                             : "SistemaTS.xml";
}

const char* NomeFileHints(TDialettoTemplate dialetto) {
    return dialetto == TDialettoTemplate::FatturaElettronica ? "Hints.txt" : "HintsSistemaTS.txt";
}

// Ends a line at CR, LF or the pair. Text after the last line end still counts as a line, while a
// line end at the close of the file adds no empty one.
std::vector<std::string> LeggiRighe(const std::string& percorso) {
    const std::string testo = ReadFileBytes(percorso);
    std::vector<std::string> righe;
    std::string riga;
    for (size_t i = 0; i < testo.size(); ++i) {
        const char c = testo[i];
        if (c == '\r' || c == '\n') {
            righe.push_back(std::move(riga));
            riga.clear();
            if (c == '\r' && i + 1 < testo.size() && testo[i + 1] == '\n') ++i;
        } else {
            riga += c;
        }
    }
    if (!riga.empty()) righe.push_back(std::move(riga));
    return righe;
}

// Reads the template and the hints of the dialect from the folder and runs the walk.
// `righeTemplate` is output for the caller, but the walk also reads it by reference, so it is
// filled first.
std::vector<std::string> ElaboraTemplateDaCartella(
    TDialettoTemplate dialetto, const std::string& cartella, const TServiziTemplate& servizi,
    std::vector<std::string>& righeTemplate, std::vector<std::string>& messaggi, bool tronca) {
    righeTemplate = LeggiRighe(PathJoin(cartella, NomeFileTemplate(dialetto)));
    TStringList hints;
    for (std::string& r : LeggiRighe(PathJoin(cartella, NomeFileHints(dialetto))))
        hints.Add(std::move(r));
    return ElaboraRigheTemplate(dialetto, righeTemplate, hints, servizi, tronca, messaggi);
}
