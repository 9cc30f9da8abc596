// The rules of the download viewer that need no window: links made absolute, the tab list,
// the query of a page's form, the names downloads are saved under and the image kind of a
// document name. All texts are the program's 8-bit text.
//
// Links resolve by the standard URL rules (RFC 3986): a link with a scheme ("http:",
// "https:", "mailto:", ...) is absolute and stays as written; a relative one is joined to the
// current page's URL with its blanks as "%20" and its "\" as "/", and ".." never climbs above
// the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/StringList.h"

// True when the link, blanks trimmed, starts with a scheme ("x:" with x letters, digits, "+",
// "-", "." after a first letter).
bool HaSchema(std::string_view link);
// The scheme of a link in lower case, "" without one.
std::string SchemaDi(std::string_view link);
// The URL up to and including its last "/" or "\"; "" when it has neither.
std::string ExtractUrlPath(std::string_view url);
// The link made absolute against `paginaCorrente`.
std::string BuildAbsoluteUrl(std::string_view paginaCorrente, std::string_view link);

// One tab of the tab list.
struct TVoceTab {
    std::string titolo;
    std::string url;
};
// Lines "title=URL": a line whose URL is empty or blank is skipped; a title met again takes
// the URL of its first line; the URL is kept exactly as written.
std::vector<TVoceTab> LeggiTabList(const TStringList& righe);

// A control of a page's form, in page order.
struct TCampoModulo {
    enum class Tipo { Testo, Password, AreaTesto, Selezione, Altro };
    Tipo tipo = Tipo::Altro;
    std::string nome;
    // The text of an edit, the value of the selected option.
    std::string valore;
    // A selection's options: values and captions; `selezionata` is -1 when none.
    std::vector<std::string> valoriOpzioni, testiOpzioni;
    int selezionata = -1;
};
struct TModulo {
    std::string azione;
    std::string metodo;
    std::string etichetta;
    std::vector<TCampoModulo> campi;
};
// Percent-encodes everything but the unreserved characters (blank as "%20").
std::string CodificaComponente(std::string_view testo);
// "?" then, for each control, its "name=value" (edits and selections only) and "&" after
// every control but the last, whether it added anything or not.
std::string CostruisciQuery(const std::vector<TCampoModulo>& campi);

// The page with each form replaced by a link "trillo-modulo:<n>" captioned with its submit
// button (else "Invia"); a form whose method is not GET becomes its caption alone. The forms
// found go to `moduli` in page order. The meta title (name "title", any case) goes to
// `titolo` ("" without one).
std::string PreparaPagina(const std::string& html, std::vector<TModulo>& moduli,
                          std::string& titolo);
// The prefix of the links the forms became.
inline constexpr const char* PrefissoModulo = "trillo-modulo:";

// The name a downloaded document is saved under: the cache name with every "%20" as a blank,
// then without folder part, ".." and control characters; "" when nothing is left.
std::string NomeDownload(std::string_view nomeCache);

// The image kind of a document name by its upper-cased extension: "BMP", "GIF", "JPEG",
// "PNG", or "" for any other (no image).
std::string TipoImmagine(std::string_view nomeDocumento);
