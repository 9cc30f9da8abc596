/*
 * Turns links into absolute URLs, tab lines into titles and addresses, and pages with forms into
 * plain HTML plus a description of each GET form. Everything works on the texts passed in and
 * keeps no state between calls, so the functions can be used in any order. A relative link is
 * split by Scomponi, merged with the page's parts, cleared of dots by TogliPunti and joined again
 * by Ricomponi. A page goes once through PreparaPagina, which reads each tag with LeggiTag. The
 * controls it gathers are what CostruisciQuery later takes to build a query.
 */
#include "viewers/trillo/Collegamenti.h"

#include <cctype>

#include "platform/http/Http.h"

namespace {

bool Lettera(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Changes ASCII letters alone; accented letters of the 8-bit text pass unchanged, whatever the
// locale.
char Minuscola(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string Minuscole(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = Minuscola(c);
    return r;
}
std::string Maiuscole(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}
// The casts to unsigned matter: where char is signed, bytes from 128 up would be negative and be
// trimmed as blanks. The result is a view into the caller's text and must not outlive it.
std::string_view Rifila(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}
// The search goes on after the inserted text, so a replacement that contains `da` is not replaced
// again. `da` must not be empty, or the loop would never end.
void SostituisciTutto(std::string& s, std::string_view da, std::string_view a) {
    for (std::size_t p = s.find(da); p != std::string::npos; p = s.find(da, p + a.size()))
        s.replace(p, da.size(), a);
}

// The five parts of a URL (RFC 3986, appendix B).
struct TParti {
    // The flags tell a part that is present but empty from one that is absent: "page?" has an
    // empty query and gets its "?" back in Ricomponi, "page" does not.
    std::string schema, autorita, percorso, query, frammento;
    bool haSchema = false, haAutorita = false, haQuery = false, haFrammento = false;
};

TParti Scomponi(std::string_view u) {
    TParti p;
    if (HaSchema(u)) {
        const std::size_t c = u.find(':');
        p.schema = std::string(u.substr(0, c));
        p.haSchema = true;
        u.remove_prefix(c + 1);
    }
    const std::size_t f = u.find('#');
    if (f != std::string_view::npos) {
        p.frammento = std::string(u.substr(f + 1));
        p.haFrammento = true;
        u = u.substr(0, f);
    }
    const std::size_t q = u.find('?');
    if (q != std::string_view::npos) {
        p.query = std::string(u.substr(q + 1));
        p.haQuery = true;
        u = u.substr(0, q);
    }
    if (u.substr(0, 2) == "//") {
        u.remove_prefix(2);
        const std::size_t b = u.find('/');
        p.autorita = std::string(u.substr(0, b));
        p.haAutorita = true;
        // A host with no slash after it leaves the path empty; BuildAbsoluteUrl has a case for
        // this.
        u = b == std::string_view::npos ? std::string_view{} : u.substr(b);
    }
    p.percorso = std::string(u);
    return p;
}

std::string Ricomponi(const TParti& p) {
    std::string r;
    if (p.haSchema) r += p.schema + ":";
    if (p.haAutorita) r += "//" + p.autorita;
    r += p.percorso;
    if (p.haQuery) r += "?" + p.query;
    if (p.haFrammento) r += "#" + p.frammento;
    return r;
}

// RFC 3986, 5.2.4: "." and ".." segments resolved; ".." at the top stays at the top.
std::string TogliPunti(std::string in) {
    // Segments move from `in` to `out` with their leading slash, and ".." takes the last one back.
    // For "/a/b/../c", `out` grows to "/a/b", the ".." cuts it to "/a" and leaves "/c" in `in`,
    // and the result is "/a/c".
    std::string out;
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0)
            in.erase(0, 3);
        else if (in.rfind("./", 0) == 0)
            in.erase(0, 2);
        else if (in.rfind("/./", 0) == 0)
            in.replace(0, 3, "/");
        else if (in == "/.")
            in = "/";
        else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in.size() == 3 ? "/" : in.substr(3);
            const std::size_t b = out.rfind('/');
            // With no slash left in `out` it is simply emptied, so extra ".." segments have no
            // effect.
            out.erase(b == std::string::npos ? 0 : b);
        } else if (in == "." || in == "..")
            in.clear();
        else {
            // The search starts at 1 to pass over the segment's own leading slash; from 0 it would
            // find that slash, move nothing and loop forever.
            const std::size_t b = in.find('/', 1);
            const std::size_t n = b == std::string::npos ? in.size() : b;
            out += in.substr(0, n);
            in.erase(0, n);
        }
    }
    return out;
}

std::string DecodificaEntita(std::string s) {
    // "&amp;" must stay last: "&amp;lt;" has to become the text "&lt;", and decoding the ampersand
    // first would turn it into "<". Entities not in the table stay as written.
    static const std::pair<const char*, const char*> kEntita[] = {
        {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""}, {"&#39;", "'"},
        {"&apos;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
    for (const auto& [da, a] : kEntita) SostituisciTutto(s, da, a);
    return s;
}

// One tag of a page: its lower-case name ("/form" for an end tag) and attributes.
struct TTag {
    std::string nome;
    std::vector<std::pair<std::string, std::string>> attributi;
    // The first of repeated attributes counts. `assente` is returned only when the attribute is
    // missing, not when it is empty. Names are compared exactly, so `n` must be in lower case, as
    // LeggiTag stores them.
    std::string Attributo(std::string_view n, const char* assente = "") const {
        for (const auto& [k, v] : attributi)
            if (k == n) return v;
        return assente;
    }
    bool Ha(std::string_view n) const {
        for (const auto& a : attributi)
            if (a.first == n) return true;
        return false;
    }
};

// `t` is the text between "<" and ">". Names are lowered and values have their entities decoded,
// so callers must not decode them again.
TTag LeggiTag(std::string_view t) {
    TTag tag;
    std::size_t i = 0;
    while (i < t.size() && !std::isspace(static_cast<unsigned char>(t[i])) && t[i] != '/') ++i;
    // A slash ends a name, so "br/" reads as "br", but a slash in first place marks an end tag and
    // stays in the name.
    if (i == 0 && !t.empty() && t[0] == '/') {
        i = 1;
        while (i < t.size() && !std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    }
    tag.nome = Minuscole(t.substr(0, i));
    while (i < t.size()) {
        while (i < t.size() && (std::isspace(static_cast<unsigned char>(t[i])) || t[i] == '/')) ++i;
        const std::size_t inizio = i;
        while (i < t.size() && t[i] != '=' && !std::isspace(static_cast<unsigned char>(t[i])) &&
               t[i] != '/')
            ++i;
        // Here `i` stands on a "=" with no name before it, or at the end of the text. Stepping on
        // is what keeps the loop from standing still.
        if (i == inizio) {
            ++i;
            continue;
        }
        std::string nome = Minuscole(t.substr(inizio, i - inizio));
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
        std::string valore;
        // An attribute without "=" is still stored, with an empty value, so that Ha can find a
        // bare "selected".
        if (i < t.size() && t[i] == '=') {
            ++i;
            while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
            if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
                const char q = t[i++];
                // Without a closing quote the value runs to the end of the tag.
                const std::size_t fine = t.find(q, i);
                valore =
                    std::string(t.substr(i, fine == std::string_view::npos ? t.npos : fine - i));
                i = fine == std::string_view::npos ? t.size() : fine + 1;
            } else {
                // An unquoted value ends only at a blank, so the slashes of action=/cgi/find stay
                // in it.
                const std::size_t v = i;
                while (i < t.size() && !std::isspace(static_cast<unsigned char>(t[i]))) ++i;
                valore = std::string(t.substr(v, i - v));
            }
        }
        tag.attributi.emplace_back(std::move(nome), DecodificaEntita(std::move(valore)));
    }
    return tag;
}

// Captions reach this with their entities decoded by LeggiTag, so the markup characters must be
// escaped again before they go back into the page.
std::string EscapeHtml(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (c == '<')
            r += "&lt;";
        else if (c == '>')
            r += "&gt;";
        else if (c == '&')
            r += "&amp;";
        else if (c == '"')
            r += "&quot;";
        else
            r += c;
    }
    return r;
}

}  // namespace

// The colon must come before any character a scheme cannot hold: "mailto:x" has a scheme, "a/b:c"
// has none because the slash comes first, and ":x" has none for want of a first letter.
bool HaSchema(std::string_view link) {
    link = Rifila(link);
    if (link.empty() || !Lettera(link[0])) return false;
    for (std::size_t i = 1; i < link.size(); ++i) {
        const char c = link[i];
        if (c == ':') return true;
        if (!Lettera(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

std::string SchemaDi(std::string_view link) {
    if (!HaSchema(link)) return {};
    // HaSchema trims only its own view, so the blanks must be cut here too or they would end up in
    // the scheme.
    link = Rifila(link);
    return Minuscole(link.substr(0, link.find(':')));
}

std::string ExtractUrlPath(std::string_view url) {
    const std::size_t p = url.find_last_of("/\\");
    return p == std::string_view::npos ? std::string() : std::string(url.substr(0, p + 1));
}

std::string BuildAbsoluteUrl(std::string_view paginaCorrente, std::string_view link) {
    if (HaSchema(link)) return std::string(Rifila(link));
    std::string relativo(link);
    SostituisciTutto(relativo, " ", "%20");
    for (char& c : relativo)
        if (c == '\\') c = '/';
    const TParti base = Scomponi(paginaCorrente);
    // A page without a scheme offers nothing to join to, so the link comes back with just its
    // blanks and backslashes changed.
    if (!base.haSchema) return relativo;
    const TParti rif = Scomponi(relativo);
    TParti r;
    r.schema = base.schema;
    r.haSchema = true;
    // A link such as "//host/x" takes nothing but the scheme from the page.
    if (rif.haAutorita) {
        r.autorita = rif.autorita;
        r.haAutorita = true;
        r.percorso = TogliPunti(rif.percorso);
        r.query = rif.query;
        r.haQuery = rif.haQuery;
    } else {
        r.autorita = base.autorita;
        r.haAutorita = base.haAutorita;
        // A link with no path stays on the same page: "?y" replaces the query, while "#z" keeps
        // the page's own.
        if (rif.percorso.empty()) {
            r.percorso = base.percorso;
            r.query = rif.haQuery ? rif.query : base.query;
            r.haQuery = rif.haQuery || base.haQuery;
        } else {
            if (rif.percorso.front() == '/') {
                r.percorso = TogliPunti(rif.percorso);
            } else {
                std::string unito;
                if (base.haAutorita && base.percorso.empty())
                    unito = "/" + rif.percorso;
                else
                    unito = base.percorso.substr(0, base.percorso.rfind('/') + 1) + rif.percorso;
                r.percorso = TogliPunti(unito);
            }
            r.query = rif.query;
            r.haQuery = rif.haQuery;
        }
    }
    // The page's own fragment is never carried over to the link.
    r.frammento = rif.frammento;
    r.haFrammento = rif.haFrammento;
    return Ricomponi(r);
}

std::vector<TVoceTab> LeggiTabList(const TStringList& righe) {
    std::vector<TVoceTab> tab;
    for (int i = 0; i < righe.Count(); ++i) {
        const std::string& riga = righe[i];
        const std::size_t uguale = riga.find('=');
        // A line without "=" is all title; its URL is empty, so it gets skipped below.
        const std::string titolo = riga.substr(0, uguale);
        // The value of the title: its first line's.
        std::string url;
        // The search ends at line `i` itself at the latest, so it always finds a match. Lines
        // "A=u1", "B=u2", "A=u3" give A with u1, B with u2 and A with u1 again. If a title's first
        // line has a blank URL, its later lines are skipped too.
        for (int j = 0; j <= i; ++j) {
            const std::size_t u = righe[j].find('=');
            if (righe[j].substr(0, u) == titolo) {
                url = u == std::string::npos ? std::string() : righe[j].substr(u + 1);
                break;
            }
        }
        if (Rifila(url).empty()) continue;
        tab.push_back({titolo, url});
    }
    return tab;
}

std::string CodificaComponente(std::string_view testo) {
    static const char kCifre[] = "0123456789ABCDEF";
    std::string r;
    for (char c : testo) {
        // The byte must be unsigned: a negative char shifted right would index outside the digits.
        // Byte 233 gives 14 and 9, hence "%E9".
        const auto b = static_cast<unsigned char>(c);
        if (Lettera(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            r += c;
        } else {
            r += '%';
            r += kCifre[b >> 4];
            r += kCifre[b & 15];
        }
    }
    return r;
}

// A text "q" with "a b", a submit button and a selection "s" with "1" give "?q=a%20b&&s=1": the
// button adds no name, yet its "&" stays. No controls at all give "?".
std::string CostruisciQuery(const std::vector<TCampoModulo>& campi) {
    std::string q = "?";
    for (std::size_t i = 0; i < campi.size(); ++i) {
        const TCampoModulo& c = campi[i];
        if (c.tipo != TCampoModulo::Tipo::Altro)
            q += CodificaComponente(c.nome) + "=" + CodificaComponente(c.valore);
        if (i + 1 < campi.size()) q += "&";
    }
    return q;
}

// One pass over the page with two states. Outside a form, text and tags are copied to `out`
// unchanged; inside one nothing is copied, text gathers in `testo` and controls in `modulo`, until
// the end tag writes the link or caption.
std::string PreparaPagina(const std::string& html, std::vector<TModulo>& moduli,
                          std::string& titolo) {
    moduli.clear();
    titolo.clear();
    std::string out;
    out.reserve(html.size());
    bool inModulo = false;
    TModulo modulo;
    std::string etichettaInvio;
    // Collecting the text of a text area, a selection's option or a button.
    enum class Raccolta { Niente, AreaTesto, Opzione } raccolta = Raccolta::Niente;
    std::string testo;
    // The open selection's index among the form's controls, -1 when none.
    int aperta = -1;
    // Closes the option being read, if there is one. An option with a value attribute has already
    // stored it at its opening tag; one without takes its caption as value, which keeps the two
    // lists the same length.
    auto chiudiOpzione = [&] {
        if (raccolta == Raccolta::Opzione && aperta >= 0) {
            TCampoModulo* selezione = &modulo.campi[aperta];
            std::string t(Rifila(DecodificaEntita(testo)));
            selezione->testiOpzioni.push_back(t);
            if (selezione->valoriOpzioni.size() < selezione->testiOpzioni.size())
                selezione->valoriOpzioni.push_back(t);
        }
        raccolta = Raccolta::Niente;
        testo.clear();
    };
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            if (inModulo)
                testo += html[i];
            else
                out += html[i];
            ++i;
            continue;
        }
        // Comments are passed over whole, so tags written inside them are not acted on. One that
        // is never closed takes the rest of the page.
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t fine = html.find("-->", i + 4);
            const std::size_t dopo = fine == std::string::npos ? html.size() : fine + 3;
            if (!inModulo) out.append(html, i, dopo - i);
            i = dopo;
            continue;
        }
        const std::size_t chiusa = html.find('>', i);
        // A "<" with no ">" after it cannot be read as a tag; outside a form the rest is copied as
        // it stands.
        if (chiusa == std::string::npos) {
            if (!inModulo) out.append(html, i, std::string::npos);
            break;
        }
        const std::string_view corpo(html.data() + i + 1, chiusa - i - 1);
        const TTag tag = LeggiTag(corpo);
        const std::string_view grezzo(html.data() + i, chiusa - i + 1);
        i = chiusa + 1;
        // Tested before the form state, so a title inside a form counts as well; with several, the
        // last one stands.
        if (tag.nome == "meta" && Minuscole(tag.Attributo("name")) == "title")
            titolo = tag.Attributo("content");
        if (!inModulo) {
            if (tag.nome == "form") {
                inModulo = true;
                modulo = TModulo{};
                modulo.azione = tag.Attributo("action");
                modulo.metodo = Maiuscole(tag.Attributo("method", "GET"));
                etichettaInvio.clear();
                testo.clear();
                continue;
            }
            out.append(grezzo);
            continue;
        }
        // Inside a form: its controls are gathered, the rest of it is dropped.
        if (raccolta == Raccolta::AreaTesto) {
            // In a text area markup is plain text, so every tag but the end tag is put back as
            // written. No control is added meanwhile, so back() is still the text area.
            if (tag.nome == "/textarea") {
                modulo.campi.back().valore = DecodificaEntita(testo);
                raccolta = Raccolta::Niente;
                testo.clear();
            } else {
                testo.append(grezzo);
            }
            continue;
        }
        // Must run before `testo` is cleared, since the caption of the option being closed is
        // still in it. An option left without its end tag is closed by the next option or by the
        // end of the selection.
        if (tag.nome == "option" || tag.nome == "/select" || tag.nome == "/option") chiudiOpzione();
        testo.clear();
        if (tag.nome == "input") {
            TCampoModulo c;
            const std::string tipo = Minuscole(tag.Attributo("type", "text"));
            c.nome = tag.Attributo("name");
            c.valore = tag.Attributo("value");
            // Other types, such as hidden or checkbox, stay Altro: they are kept for their place
            // in the order but put no name or value in the query. The first submit or image with a
            // non-empty value gives the caption.
            if (tipo == "text" || tipo == "search" || tipo == "email" || tipo == "url" ||
                tipo == "tel" || tipo == "number")
                c.tipo = TCampoModulo::Tipo::Testo;
            else if (tipo == "password")
                c.tipo = TCampoModulo::Tipo::Password;
            else if ((tipo == "submit" || tipo == "image") && etichettaInvio.empty())
                etichettaInvio = tag.Attributo("value");
            modulo.campi.push_back(std::move(c));
        } else if (tag.nome == "textarea") {
            TCampoModulo c;
            c.tipo = TCampoModulo::Tipo::AreaTesto;
            c.nome = tag.Attributo("name");
            modulo.campi.push_back(std::move(c));
            raccolta = Raccolta::AreaTesto;
        } else if (tag.nome == "select") {
            TCampoModulo c;
            c.tipo = TCampoModulo::Tipo::Selezione;
            c.nome = tag.Attributo("name");
            modulo.campi.push_back(std::move(c));
            // Kept as an index because adding further controls may move the vector's elements and
            // leave a pointer dangling.
            aperta = static_cast<int>(modulo.campi.size()) - 1;
        } else if (tag.nome == "option" && aperta >= 0) {
            TCampoModulo* selezione = &modulo.campi[aperta];
            if (tag.Ha("value")) selezione->valoriOpzioni.push_back(tag.Attributo("value"));
            // The caption is added only when the option closes, so the count of captions is this
            // option's own index: with two already stored, the third option gets 2. If several are
            // marked, the last wins.
            if (tag.Ha("selected")) selezione->selezionata = int(selezione->testiOpzioni.size());
            raccolta = Raccolta::Opzione;
        } else if (tag.nome == "/select") {
            if (aperta >= 0) {
                TCampoModulo& selezione = modulo.campi[aperta];
                // The last option was closed above, so both lists are complete here. With no
                // option marked, the index is -1 and the value stays empty.
                if (selezione.selezionata >= 0 &&
                    selezione.selezionata < int(selezione.valoriOpzioni.size()))
                    selezione.valore = selezione.valoriOpzioni[selezione.selezionata];
            }
            aperta = -1;
        } else if (tag.nome == "button") {
            modulo.campi.push_back(TCampoModulo{});
        } else if (tag.nome == "/form") {
            chiudiOpzione();
            inModulo = false;
            modulo.etichetta = etichettaInvio.empty() ? "Invia" : etichettaInvio;
            if (modulo.metodo == "GET") {
                // A form is a block of its page: its link stands in a paragraph of its own.
                out += "<p><a href=\"" + std::string(PrefissoModulo) +
                       std::to_string(moduli.size()) + "\">" + EscapeHtml(modulo.etichetta) +
                       "</a></p>";
                // Stored only after the link is written, so the number in the link is the form's
                // index in `moduli`. `modulo` is set afresh at the next form tag.
                moduli.push_back(std::move(modulo));
            } else {
                // Takes no number and is not stored, so the numbers of later links still match
                // their positions.
                out += "<p>" + EscapeHtml(modulo.etichetta) + "</p>";
            }
        }
    }
    return out;
}

std::string NomeDownload(std::string_view nomeCache) {
    std::string nome(nomeCache);
    // Only "%20" is decoded; other escapes go to SafeLocalName as they are written.
    SostituisciTutto(nome, "%20", " ");
    return SafeLocalName(nome, "");
}

std::string TipoImmagine(std::string_view nomeDocumento) {
    // The extension runs from the last dot to the end, so "a.b.gif" is a GIF, while "x.png?y"
    // gives ".PNG?Y" and no kind.
    const std::size_t punto = nomeDocumento.rfind('.');
    if (punto == std::string_view::npos) return {};
    const std::string e = Maiuscole(nomeDocumento.substr(punto));
    if (e == ".BMP") return "BMP";
    if (e == ".GIF") return "GIF";
    if (e == ".JPG" || e == ".JPEG") return "JPEG";
    if (e == ".PNG") return "PNG";
    return {};
}
