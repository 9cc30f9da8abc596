/*
 * Checks the plain functions behind the download viewer: resolving links, reading the tab list,
 * turning HTML forms into links and queries, and choosing file names and image types. They work on
 * strings and lists alone, so no window or server is needed. For forms, `PreparaPagina` rewrites
 * the page and fills the list of `TModulo`, and `CostruisciQuery` then turns the fields of one
 * form into the query text. The expected texts include blank handling and empty parts exactly as
 * the functions give them.
 */
#include <gtest/gtest.h>

#include "viewers/trillo/Collegamenti.h"

namespace {

struct CasoUrl {
    const char* pagina;
    const char* collegamento;
    const char* atteso;
};

TEST(BuildAbsoluteUrl, ResolvesByTheStandardRules) {
    const char* p = "http://h/a/b/page.htm";
    const CasoUrl casi[] = {
        {p, "../img/x.png", "http://h/a/img/x.png"},
        {p, "x y.htm", "http://h/a/b/x%20y.htm"},
        {p, "./x.htm", "http://h/a/b/x.htm"},
        {"http://h/a/page.htm", "./x.htm", "http://h/a/x.htm"},
        {p, "/radice.htm", "http://h/radice.htm"},
        {p, "//altro/x.htm", "http://altro/x.htm"},
        {p, "?q=1", "http://h/a/b/page.htm?q=1"},
        {p, "#su", "http://h/a/b/page.htm#su"},
        {p, "", "http://h/a/b/page.htm"},
        {p, "c\\d.htm", "http://h/a/b/c/d.htm"},
        // ".." never climbs above the host.
        {p, "../../../../x.frf", "http://h/x.frf"},
        {p, "..\\..\\..\\x.frf", "http://h/x.frf"},
        {"http://h", "x.htm", "http://h/x.htm"},
        // A scheme makes a link absolute, https too; it keeps its blanks.
        {p, "https://s/x.htm", "https://s/x.htm"},
        {p, "HTTP://S/x y.htm", "HTTP://S/x y.htm"},
        {p, "  http://s/x.htm ", "http://s/x.htm"},
        {p, "mailto:info@esempio.it", "mailto:info@esempio.it"},
        {p, "javascript:alert(1)", "javascript:alert(1)"},
        // Nothing to resolve against.
        {"", "x y.htm", "x%20y.htm"},
    };
    for (const CasoUrl& c : casi)
        EXPECT_EQ(BuildAbsoluteUrl(c.pagina, c.collegamento), c.atteso) << c.collegamento;
    EXPECT_EQ(ExtractUrlPath("http://h/a/b.htm"), "http://h/a/");
    // The cut comes after the last slash or backslash, and a text with neither has no folder part.
    EXPECT_EQ(ExtractUrlPath("c:\\x\\y.htm"), "c:\\x\\");
    EXPECT_EQ(ExtractUrlPath("nulla"), "");
    EXPECT_EQ(SchemaDi(" HTTPS://x"), "https");
    // A slash before the colon means the colon belongs to a path, so there is no scheme.
    EXPECT_EQ(SchemaDi("a/b:c"), "");
}

TEST(LeggiTabList, SkipsEmptyAddressesAndKeepsTheFirstOfATitle) {
    TStringList righe;
    for (const char* r : {"Fatture=http://h/fatture.htm", "Vuota=", "Spazi=   ", "Senza uguale",
                          "Fatture=http://h/altra.htm", "DDT= http://h/ddt.htm"})
        righe.Add(r);
    // Of six lines three remain: those with an empty or blank address or without "=" are dropped.
    // The second "Fatture" keeps its own entry but gets the first one's address, because addresses
    // are looked up by title. The blank before the DDT address is kept.
    const std::vector<TVoceTab> tab = LeggiTabList(righe);
    ASSERT_EQ(tab.size(), 3u);
    EXPECT_EQ(tab[0].titolo, "Fatture");
    EXPECT_EQ(tab[0].url, "http://h/fatture.htm");
    EXPECT_EQ(tab[1].url, "http://h/fatture.htm");
    EXPECT_EQ(tab[2].url, " http://h/ddt.htm");
}

TEST(Moduli, TheQueryHoldsTheSubmittedFormsFieldsPercentEncoded) {
    using T = TCampoModulo::Tipo;
    auto campo = [](T tipo, const char* nome, const char* valore) {
        TCampoModulo c;
        c.tipo = tipo;
        c.nome = nome;
        c.valore = valore;
        return c;
    };
    std::vector<TCampoModulo> campi = {campo(T::Testo, "a", "1"), campo(T::Testo, "b", "2"),
                                       campo(T::Altro, "c", "on")};
    // Fields are joined with "&", and a field of type `Altro` adds an empty piece. Here "a=1",
    // "b=2" and nothing give a trailing "&".
    EXPECT_EQ(CostruisciQuery(campi), "?a=1&b=2&");
    campi[0].valore = "x y&z=\xe8";
    campi[1].tipo = T::Selezione;
    campi[1].valore = "";
    // "&" and "=" inside a value are encoded so that they cannot split the query, and the single
    // byte E8 becomes "%E8". A field with an empty value still sends its name.
    EXPECT_EQ(CostruisciQuery(campi), "?a=x%20y%26z%3D%E8&b=&");
    EXPECT_EQ(CostruisciQuery({}), "?");
}

TEST(Moduli, EachGetFormBecomesALinkAndItsControlsAreGathered) {
    const std::string html =
        "<html><head><META NAME=\"Title\" content=\"Formati &amp; modelli\"></head><body>"
        "<p>prima</p><form action=\"cerca.htm\" method=\"get\">Cerca: "
        "<input type=\"text\" name=\"q\" value=\"fatture\"><input type=password name=pw>"
        "<input type=\"checkbox\" name=\"c\"><textarea name=\"t\">riga &lt;1&gt;</textarea>"
        "<select name=\"s\"><option value=\"1\">Uno<option selected>Due</option></select>"
        "<input type=\"hidden\" name=\"h\" value=\"x\"><input type=\"submit\" value=\"Trova\">"
        "</form><form method=\"post\" action=\"x\"><input name=\"y\"></form>"
        "<form action=\"z\"><input name=\"w\"></form><p>dopo</p></body></html>";
    std::vector<TModulo> moduli;
    std::string titolo;
    const std::string pagina = PreparaPagina(html, moduli, titolo);
    EXPECT_EQ(titolo, "Formati & modelli");
    // Three forms go in. The POST form is removed from the page altogether, and the last one,
    // without a method, counts as GET. The number in each replacing link is the form's index in
    // `moduli`, and "Invia" is the link text where no submit button gives one.
    ASSERT_EQ(moduli.size(), 2u);
    EXPECT_NE(pagina.find("<a href=\"trillo-modulo:0\">Trova</a>"), std::string::npos) << pagina;
    EXPECT_NE(pagina.find("<a href=\"trillo-modulo:1\">Invia</a>"), std::string::npos);
    EXPECT_EQ(pagina.find("<input"), std::string::npos);
    EXPECT_EQ(pagina.find("post"), std::string::npos);
    EXPECT_NE(pagina.find("<p>prima</p>"), std::string::npos);
    EXPECT_NE(pagina.find("<p>dopo</p>"), std::string::npos);

    const TModulo& m = moduli[0];
    EXPECT_EQ(m.azione, "cerca.htm");
    EXPECT_EQ(m.metodo, "GET");
    using T = TCampoModulo::Tipo;
    ASSERT_EQ(m.campi.size(), 7u);
    EXPECT_EQ(m.campi[0].tipo, T::Testo);
    EXPECT_EQ(m.campi[0].valore, "fatture");
    EXPECT_EQ(m.campi[1].tipo, T::Password);
    EXPECT_EQ(m.campi[1].nome, "pw");
    EXPECT_EQ(m.campi[2].tipo, T::Altro);
    EXPECT_EQ(m.campi[3].tipo, T::AreaTesto);
    EXPECT_EQ(m.campi[3].valore, "riga <1>");
    EXPECT_EQ(m.campi[4].tipo, T::Selezione);
    EXPECT_EQ(m.campi[4].testiOpzioni, (std::vector<std::string>{"Uno", "Due"}));
    // An option without a value attribute uses its text as value, so choosing the second option
    // sends "Due".
    EXPECT_EQ(m.campi[4].valoriOpzioni, (std::vector<std::string>{"1", "Due"}));
    EXPECT_EQ(m.campi[4].valore, "Due");
    // Seven controls give seven pieces and six "&". The checkbox, the hidden field and the submit
    // button are the empty ones, which explains the doubled "&" after "pw=" and at the end.
    EXPECT_EQ(CostruisciQuery(m.campi), "?q=fatture&pw=&&t=riga%20%3C1%3E&s=Due&&");
    EXPECT_EQ(CostruisciQuery(moduli[1].campi), "?w=");
}

TEST(NomeDownload, BlanksComeBackAndNoFolderPartStays) {
    EXPECT_EQ(NomeDownload("FT.Nuovo%20formato.frf"), "FT.Nuovo formato.frf");
    // Only a name that is exactly ".." is emptied; one that merely begins with two dots stays an
    // ordinary file name.
    EXPECT_EQ(NomeDownload("..%20x.frf"), ".. x.frf");
    EXPECT_EQ(NomeDownload(".."), "");
    EXPECT_EQ(NomeDownload("a\\..\\b.frf"), "b.frf");
    EXPECT_EQ(NomeDownload("%20"), " ");
}

TEST(TipoImmagine, TheUpperCasedExtensionDecides) {
    // Only the last extension counts, so "a.png.txt" is no image. An unknown or missing extension
    // gives an empty type.
    const std::pair<const char*, const char*> casi[] = {
        {"a.jpeg", "JPEG"}, {"a.JPG", "JPEG"}, {"a.png", "PNG"}, {"a.Gif", "GIF"},
        {"a.bmp", "BMP"},   {"a.tiff", ""},    {"senza", ""},    {"a.png.txt", ""}};
    for (const auto& [nome, tipo] : casi) EXPECT_EQ(TipoImmagine(nome), tipo) << nome;
}

}  // namespace
