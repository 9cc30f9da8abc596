/*
 * Supplies the pieces for writing invoice XML: a lookup of tables by module and name, the checks
 * and replacements for single values, and the joining of finished lines. Text is handled as
 * Windows-1252, one byte for each character, which is why the functions can test single bytes.
 * TestoXmlUtf8 makes the change to UTF-8 and must come last: run on its result, the byte tests
 * would hit parts of longer characters.
 */
#include "fiscal/TemplaterXML.h"

#include "platform/base/Codec.h"

#include "documents/ChiaveDocumento.h"
#include "platform/base/SysUtils.h"

namespace {
// The names compare without regard to the case of the letters A to Z.
std::string Chiave(std::string_view testo) {
    std::string k(testo);
    for (char& c : k)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return k;
}
}  // namespace

// The byte 1 between the two names keeps pairs apart: "AB" with "C" and "A" with "BC" would
// otherwise share the key "ABC". A pair registered twice keeps its first dataset, because
// try_emplace does not overwrite.
void TElencoModuli::AggiungiTabella(std::string modulo, std::string tabella, TDataSet* dataset) {
    moduli_.insert(Chiave(modulo));
    tabelle_.try_emplace(Chiave(modulo) + '\x01' + Chiave(tabella), dataset);
}

bool TElencoModuli::EsisteModulo(std::string_view modulo) const {
    return moduli_.count(Chiave(modulo)) > 0;
}

// Answers null for an unknown pair. A null dataset that was registered looks the same to the
// caller, while EsisteModulo still knows its module.
TDataSet* TElencoModuli::Tabella(std::string_view modulo, std::string_view tabella) const {
    const auto t = tabelle_.find(Chiave(modulo) + '\x01' + Chiave(tabella));
    return t == tabelle_.end() ? nullptr : t->second;
}

TTemplaterXML::TTemplaterXML(const TAccessoTabelle& tabelle)
    : ListaFunzioni{"@TestoFromDb@:",          "@CheckNotNullFromDb@:", "@TestoNotNullFromDb@:",
                    "@QuantitaFromDb@:",       "@QuantitaMin2FromDb@:", "@TotaleFromDb@:",
                    "@NumeroFromDb@:",         "@Numero3FromDb@:",      "@PrezzoFromDb@:",
                    "@TotaleRigaFromDb@:",     "@DataFromDb@:",         "@DataNotNullFromDb@:",
                    "@DataOraNotNullFromDb@:", "@CheckNotZeroFromDb@:", "@TotaleNegatoFromDb@:",
                    "@CheckValueFromDb@:"},
      tabelle_(tabelle) {}

TDataSet* TTemplaterXML::TrovaTabella(std::string_view modulo, std::string_view tabella) const {
    return tabelle_.Tabella(modulo, tabella);
}

std::string TTemplaterXML::EscapeXML(std::string_view testo) {
    // One pass gives the same result as the replacements made one after the other with the
    // ampersand first: no reference made is escaped again.
    std::string r;
    r.reserve(testo.size() + testo.size() / 4);
    for (char c : testo) {
        // Plain char may be signed, which would make 224 negative and miss its case.
        const unsigned char u = static_cast<unsigned char>(c);
        switch (u) {
            case '&':
                r += "&amp;";
                break;
            case '"':
                r += "&quot;";
                break;
            case '\'':
                r += "&apos;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case 224:
            case 225:
            case 232:
            case 233:
            case 236:
            case 237:
            case 242:
            case 243:
            case 249:
            case 250:
            case 192:
            case 193:
            case 200:
            case 201:
            case 204:
            case 205:
            case 210:
            case 211:
            case 217:
            case 218:
                // In this range the Windows-1252 byte equals the Unicode code point, so its number
                // can serve as the reference: byte 224 becomes "&#224;".
                r += "&#" + std::to_string(u) + ";";
                break;
            default:
                r += c;
        }
    }
    return r;
}

namespace {
bool Lettera(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool Cifra(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

// Like the two checks below, it accepts an empty text, so a required value needs a check of its
// own. Accented letters do not count as letters.
bool TTemplaterXML::IsAlfabetico(std::string_view testo) {
    for (char c : testo)
        if (!Lettera(c)) return false;
    return true;
}

bool TTemplaterXML::IsAlfanumerico(std::string_view testo) {
    for (char c : testo)
        if (!Lettera(c) && !Cifra(c)) return false;
    return true;
}

bool TTemplaterXML::IsNumerico(std::string_view testo) {
    for (char c : testo)
        if (!Cifra(c)) return false;
    return true;
}

// An empty answer means that the value fits. A type other than "A", "X" and "9" is not checked at
// all: "12B" fails as "9" but passes as "X".
std::string TTemplaterXML::VerificaTipo(std::string_view tipo, std::string_view valore,
                                        std::string_view nomeCampo) {
    const std::string nome(nomeCampo);
    if (tipo == "A" && !IsAlfabetico(valore)) return "Il campo " + nome + " deve essere alfabetico";
    if (tipo == "X" && !IsAlfanumerico(valore))
        return "Il campo " + nome + " deve essere alfanumerico";
    if (tipo == "9" && !IsNumerico(valore)) return "Il campo " + nome + " deve essere numerico";
    return {};
}

std::string TTemplaterXML::SostituisciBarre(std::string_view testo) {
    std::string r(testo);
    for (char& c : r)
        if (c == '/' || c == '\\') c = '-';
    return r;
}

// Replaces the bytes 0x80 to 0x9F, which are printable in Windows-1252 but control codes in
// Latin-1. Byte 0x80 gives "EUR", so the text can grow beyond a field's maximum length. The flag
// is only ever set, never cleared, so one variable can collect the outcome of several calls and
// the caller must start it at false. A result can contain "<" or quotes, so for XML the escaping
// has to follow.
std::string TTemplaterXML::TestoLatino1(std::string_view testo, bool& senzaEquivalente) {
    // Index: byte - 0x80; nullptr: no equivalent.
    static const char* const kEquivalenti[32] = {
        "EUR", nullptr, "'",     "f",  "\"",    "...",   nullptr, nullptr, "^",  nullptr, "S",
        "<",   "OE",    nullptr, "Z",  nullptr, nullptr, "'",     "'",     "\"", "\"",    "-",
        "-",   "-",     "~",     "TM", "s",     ">",     "oe",    nullptr, "z",  "Y"};
    std::string r;
    r.reserve(testo.size());
    for (char c : testo) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 || u > 0x9F) {
            r += c;
        } else if (const char* e = kEquivalenti[u - 0x80]) {
            r += e;
        } else {
            r += '?';
            senzaEquivalente = true;
        }
    }
    return r;
}

// Codes of the Italian electronic-invoice format: TD04 is a credit note, TD01 an invoice. Every
// type other than "NA" counts as an invoice.
std::string TipoDocumentoFe(const TChiaveDocumento& chiave) {
    return chiave.Tipologia == "NA" ? "TD04" : "TD01";
}

// The line end goes between lines and not after the last: "a" and "b" give "a", CR LF, "b", and no
// lines give an empty text. The reserve counts two bytes for each line, two more than needed, and
// so spares reallocations while joining.
std::string TestoXmlUtf8(const std::vector<std::string>& righe) {
    std::string testo;
    size_t n = 0;
    for (const std::string& r : righe) n += r.size() + 2;
    testo.reserve(n);
    for (size_t i = 0; i < righe.size(); ++i) {
        if (i > 0) testo += "\r\n";
        testo += righe[i];
    }
    return Cp1252::ToUtf8(testo);
}
