/*
 * Runs the template engine on small in-memory tables and compares the lines it returns, the
 * messages it collects and the notices it raises. The base fixture registers its tables under
 * module and table names, a template line names them in its placeholders, and one helper sends the
 * lines through the engine in either dialect. Single value lines are covered by a table of cases;
 * repetitions, omissions and conditions have tests of their own, and the health dialect adds a
 * nested repetition. The last tests check a whole invoice body and the reading of template and
 * hints from a folder. Records must be posted before the engine runs, since it reads the tables as
 * they stand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "fiscal/MotoreTemplate.h"
#include "platform/base/FormatSettings.h"
#include "platform/db/Fields.h"
#include "tests/testkit/TempDir.h"

namespace {

using Righe = std::vector<std::string>;

// Builds an open, empty table that the caller owns. The fields are defined before CreateTable and
// the table is opened last; strings get 200 characters, other types no size.
std::unique_ptr<TvekMemTable> Tabella(
    std::initializer_list<std::pair<const char*, TFieldType>> campi) {
    auto t = std::make_unique<TvekMemTable>();
    for (const auto& [nome, tipo] : campi)
        t->FieldDefs().Add(nome, tipo, tipo == ftString ? 200 : 0);
    t->CreateTable();
    t->Open();
    return t;
}

// Appends one record. Fields that are not listed are never assigned, which the omission test uses
// to get a null Valore.
void Aggiungi(TDataSet& t, std::initializer_list<std::pair<const char*, Variant>> valori) {
    t.Append();
    for (const auto& [nome, valore] : valori) t.FieldByName(nome)->SetAsVariant(valore);
    t.Post();
}

// Small tables of both dialects, Italian number settings, and a prompter that records.
class Motore : public testing::Test {
protected:
    void SetUp() override {
        FormatSettings = TFormatSettings::Italian();
        righe = Tabella({{"Testo", ftString}, {"Valore", ftString}});
        stampa = Tabella({{"IdLinea", ftInteger},
                          {"TipoRiga", ftString},
                          {"Descrittivo", ftBoolean},
                          {"Descrizione", ftString}});
        fatture = Tabella({{"Numero", ftString}, {"Modificatore", ftString}, {"Cf", ftString}});
        spese = Tabella({{"Numero", ftString}, {"Importo", ftString}});
        // The list is given raw pointers while the fixture keeps ownership, so a table must not be
        // replaced after this point without registering it again.
        moduli.AggiungiTabella("DC", "Righe", righe.get());
        moduli.AggiungiTabella("DC", "TabellaStampaArticoli", stampa.get());
        moduli.AggiungiTabella("DcVantix", "TabellaFattureTS", fatture.get());
        moduli.AggiungiTabella("DcVantix", "TabellaSpeseTS", spese.get());
        servizi.tabelle = &moduli;
        servizi.avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // Stands in for the reference lookup: a line has a reference of an area only when the test
        // put that pair in dettagli. It reads the set at each call, so a test may fill it after
        // SetUp.
        servizi.trovaDettaglio = [this](int idLinea, int area) {
            return dettagli.count({idLinea, area}) > 0;
        };
    }

    // Clears messaggi first, so a test sees the messages of its last run only. avvisi and hints
    // are not cleared and carry over between runs of one test.
    Righe Esegui(const Righe& tpl, bool tronca = true,
                 TDialettoTemplate d = TDialettoTemplate::FatturaElettronica) {
        messaggi.clear();
        return ElaboraRigheTemplate(d, tpl, hints, servizi, tronca, messaggi);
    }
    Righe EseguiTS(const Righe& tpl) { return Esegui(tpl, true, TDialettoTemplate::SistemaTS); }
    void UnValore(const std::string& v) { Aggiungi(*righe, {{"Testo", v}}); }

    // As a member it covers the whole test. Under these settings a total of 1234,5 is written
    // 1234.50 and a price of 1,5 is written 1.500.
    TDecimaliTemporanei decimali{2, 3, 2};
    // Declared before moduli and servizi, hence destroyed after them: the pointers held there do
    // not outlive the tables.
    std::unique_ptr<TvekMemTable> righe, stampa, fatture, spese;
    TElencoModuli moduli;
    TStringList hints;
    TServiziTemplate servizi;
    // Pairs of line and area, in the order the lookup receives them.
    std::set<std::pair<int, int>> dettagli;
    Righe messaggi, avvisi;
};

// Value lines over one record holding the value.
struct CasoValore {
    // Becomes the suffix of the test name, so it must be unique in the list and hold only letters,
    // digits and underscores, as googletest demands.
    const char* nome;
    // Stored as text in DC.Righe.Testo. Numbers and dates are therefore in Italian form: 1234,5
    // has a decimal comma and 05/03/2026 is the fifth of March, written out as 2026-03-05.
    std::string valore;
    std::string riga;
    // An empty list means that the line is dropped altogether, which differs from a list holding
    // an empty element such as <A></A>.
    Righe uscita;
    Righe messaggi;
};

class MotoreValori : public Motore, public testing::WithParamInterface<CasoValore> {};

// Each case runs one line in the invoice dialect with cutting on. Output and messages are both
// compared, so a case with no messages also proves that nothing was reported.
TEST_P(MotoreValori, RigaEMessaggi) {
    UnValore(GetParam().valore);
    EXPECT_EQ(Esegui({GetParam().riga}), GetParam().uscita);
    EXPECT_EQ(messaggi, GetParam().messaggi);
}

// Shared by the cases with a limit of 10, so the number in the text must follow theirs. The limit
// applies to the escaped text: ABCDEFGH&Z becomes ABCDEFGH&amp;Z, 14 characters, and a plain cut
// at 10 would leave the broken ABCDEFGH&a. The cut moves back to before the ampersand and leaves
// ABCDEFGH.
const std::string kEccede =
    "Il campo <A> eccede la dimensione massima consentita (10).\n\nLa stringa verrà troncata.";

// Size and case checks also see escaped text: A&B counts seven characters and its "amp" is lower
// case, hence two messages. A carriage return and a line feed each become a blank, so one line
// break gives two. The total -2,675 must give -2.68, though the nearest binary double lies just
// short of the half. 12.5 is not numeric because the Italian decimal sign is the comma. A
// mandatory check reacts to "true" in either case but not to 1. A line with fe_cmd but no fe_par
// is copied as plain text.
INSTANTIATE_TEST_SUITE_P(
    Casi, MotoreValori,
    testing::Values(
        CasoValore{
            "Testo", "Rossi", "\t<A>@TestoFromDb@:[DC.Righe.Testo]</A>", {"\t<A>Rossi</A>"}, {}},
        CasoValore{"TestoVuoto", "", "<A>@TestoFromDb@:[DC.Righe.Testo]</A>", {"<A></A>"}, {}},
        CasoValore{
            "NotNullVuotoLascia", "", "<A>@TestoNotNullFromDb@:[DC.Righe.Testo]</A>", {}, {}},
        CasoValore{"MaxSizeTronca",
                   "ABCDEFGHIJKL",
                   "<A>@MaxSize=10@@TestoFromDb@:[DC.Righe.Testo]</A>",
                   {"<A>ABCDEFGHIJ</A>"},
                   {kEccede}},
        CasoValore{"TaglioNonSpezzaRiferimento",
                   "ABCDEFGH&Z",
                   "<A>@MaxSize=10@@TestoFromDb@:[DC.Righe.Testo]</A>",
                   {"<A>ABCDEFGH</A>"},
                   {kEccede}},
        CasoValore{"MaxSizeConZeroRestaNellaRiga",
                   "ABCDEFGHIJKL",
                   "<A>@MaxSize=010@@TestoFromDb@:[DC.Righe.Testo]</A>",
                   {"<A>@MaxSize=010@ABCDEFGHIJ</A>"},
                   {kEccede}},
        CasoValore{"EcommercialeContaSette",
                   "A&B",
                   "<A>@Size=3@@Case=upper@@TestoFromDb@:[DC.Righe.Testo]</A>",
                   {"<A>A&amp;B</A>"},
                   {"Il campo <A> deve contenere 3 caratteri.",
                    "Il campo <A> deve contenere solo caratteri maiuscoli."}},
        CasoValore{"ObbligatorioMinuscolo",
                   "",
                   "<A>@Mandatory=true@@TestoFromDb@:[DC.Righe.Testo]</A>",
                   {"<A></A>"},
                   {"<A> è obbligatorio. "}},
        CasoValore{"ObbligatorioUnoInattivo",
                   "",
                   "<A>@Mandatory=1@@TestoFromDb@:[DC.Righe.Testo]</A>",
                   {"<A></A>"},
                   {}},
        CasoValore{"HintMancanteRimosso",
                   "12.5",
                   "<A>@HintId=7@@Type=9@@TestoFromDb@:[DC.Righe.Testo]</A>",
                   {"<A>12.5</A>"},
                   {"Il campo <A> deve essere numerico"}},
        CasoValore{"AcapoDiventaBlank",
                   "riga1\r\nriga2\tx",
                   "<A>@TestoFromDb@:[DC.Righe.Testo]</A>",
                   {"<A>riga1  riga2 x</A>"},
                   {}},
        CasoValore{
            "Totale", "1234,5", "<A>@TotaleFromDb@:[DC.Righe.Testo]</A>", {"<A>1234.50</A>"}, {}},
        CasoValore{"TotaleMetaLontanoDaZero",
                   "-2,675",
                   "<A>@TotaleFromDb@:[DC.Righe.Testo]</A>",
                   {"<A>-2.68</A>"},
                   {}},
        CasoValore{
            "Negato", "3", "<A>@TotaleNegatoFromDb@:[DC.Righe.Testo]</A>", {"<A>-3.00</A>"}, {}},
        CasoValore{"Prezzo", "1,5", "<A>@PrezzoFromDb@:[DC.Righe.Testo]</A>", {"<A>1.500</A>"}, {}},
        CasoValore{"Numero3",
                   "1000000",
                   "<A>@Numero3FromDb@:[DC.Righe.Testo]</A>",
                   {"<A>1000000.000</A>"},
                   {}},
        CasoValore{"Data",
                   "05/03/2026",
                   "<A>@DataFromDb@:[DC.Righe.Testo]</A>",
                   {"<A>2026-03-05</A>"},
                   {}},
        CasoValore{"DataIllegibileVuota",
                   "ieri",
                   "<A>@DataNotNullFromDb@:[DC.Righe.Testo]</A>",
                   {"<A></A>"},
                   {}},
        CasoValore{"DataOraConOra",
                   "05/03/2026 10:20:30",
                   "<A>@DataOraNotNullFromDb@:[DC.Righe.Testo]</A>",
                   {"<A>2026-03-05T10:20:30</A>"},
                   {}},
        CasoValore{"DataOraSenzaOra",
                   "05/03/2026",
                   "<A>@DataOraNotNullFromDb@:[DC.Righe.Testo]</A>",
                   {"<A>2026-03-05T00:00:00</A>"},
                   {}},
        CasoValore{"Bogus", "x", "[@Bogus@]", {}, {}},
        CasoValore{"ComandoSenzaFePar",
                   "x",
                   "<B fe_cmd=\"RepeatOn_DC.Righe\">",
                   {"<B fe_cmd=\"RepeatOn_DC.Righe\">"},
                   {}}),
    [](const auto& info) { return std::string(info.param.nome); });

// The text after "3=" is joined to the message with no separator, so a hint needs its own leading
// blank if one is wanted.
TEST_F(Motore, HintAccodatoAiMessaggi) {
    hints.Add("3=Vedi il manuale.");
    UnValore("ab");
    Esegui({"<A>@HintId=3@@Case=UPPER@@TestoFromDb@:[DC.Righe.Testo]</A>"});
    EXPECT_EQ(messaggi,
              Righe{"Il campo <A> deve contenere solo caratteri maiuscoli.Vedi il manuale."});
}

// With cutting off, the excess is still reported but the value goes out whole, so this pass serves
// to collect messages.
TEST_F(Motore, PassoDiControlloNonTronca) {
    UnValore("ABCDEFGHIJKL");
    EXPECT_EQ(Esegui({"<A>@MaxSize=10@@TestoFromDb@:[DC.Righe.Testo]</A>"}, false),
              Righe{"<A>ABCDEFGHIJKL</A>"});
    EXPECT_EQ(messaggi.size(), 1u);
}

// An unreadable number throws out of the whole run, whereas an unreadable date gives an empty
// element and the run goes on.
TEST_F(Motore, NumeroIllegibileFermaIlGiro) {
    UnValore("abc");
    EXPECT_ANY_THROW(Esegui({"<A>@TotaleFromDb@:[DC.Righe.Testo]</A>"}));
}

// Each of the three placeholders fails at a different level: module, table, field. Each stays in
// the line as written and raises one notice, in the order of the line; a failure does not stop the
// placeholders after it.
TEST_F(Motore, SegnapostoNonTrovatoRestaEdAvvisa) {
    UnValore("x");
    EXPECT_EQ(Esegui({"<A>@TestoFromDb@:[Xx.Righe.Testo][DC.Nulla.Testo][DC.Righe.Nulla]</A>"}),
              Righe{"<A>[Xx.Righe.Testo][DC.Nulla.Testo][DC.Righe.Nulla]</A>"});
    EXPECT_EQ(avvisi, (Righe{"Modulo 'Xx' non trovato", "Tabella 'Nulla' non trovata",
                             "Campo 'Nulla' non trovato"}));
}

// The block runs from the line with the command to its closing tag, and both tags are written for
// each record. Appending leaves the table on "c", so the output starting with "a" shows that the
// repetition goes back to the first record.
TEST_F(Motore, RipetizioneSuTreRecord) {
    for (const char* v : {"a", "b", "c"}) UnValore(v);
    const Righe tpl{"<R>", "\t<B fe_cmd=\"RepeatOn_DC.Righe\" fe_par=\"\">",
                    "\t\t<T>@TestoFromDb@:[DC.Righe.Testo]</T>", "\t</B>", "</R>"};
    EXPECT_EQ(Esegui(tpl), (Righe{"<R>", "\t<B>", "\t\t<T>a</T>", "\t</B>", "\t<B>", "\t\t<T>b</T>",
                                  "\t</B>", "\t<B>", "\t\t<T>c</T>", "\t</B>", "</R>"}));
}

// With no records the tags of the block vanish too, and the mandatory check inside it is not made,
// so an empty table cannot cause a message.
TEST_F(Motore, RipetizioneSuTabellaVuotaNonScriveNulla) {
    const Righe tpl{"<R>", "<B fe_cmd=\"RepeatOn_DC.Righe\" fe_par=\"\">",
                    "<T>@Mandatory=TRUE@@TestoFromDb@:[DC.Righe.Testo]</T>", "</B>", "</R>"};
    EXPECT_EQ(Esegui(tpl), (Righe{"<R>", "</R>"}));
    EXPECT_TRUE(messaggi.empty());
}

// The block starts at the first template line, with nothing before it, and must repeat as it does
// further down.
TEST_F(Motore, ComandoSullaPrimaRigaRipete) {
    for (const char* v : {"a", "b"}) UnValore(v);
    const Righe tpl{"<B fe_cmd=\"RepeatOn_DC.Righe\" fe_par=\"\">",
                    "<T>@TestoFromDb@:[DC.Righe.Testo]</T>", "</B>"};
    EXPECT_EQ(Esegui(tpl), (Righe{"<B>", "<T>a</T>", "</B>", "<B>", "<T>b</T>", "</B>"}));
}

// An unknown table in the inner command leaves that line as it is, attributes included, and must
// not end the outer repetition: both "a" and "b" are still written.
TEST_F(Motore, ComandoNonTrovatoDentroUnaRipetizioneLaLasciaStare) {
    for (const char* v : {"a", "b"}) UnValore(v);
    const Righe tpl{"<R>",
                    "<B fe_cmd=\"RepeatOn_DC.Righe\" fe_par=\"\">",
                    "<C fe_cmd=\"RepeatOn_DC.Nulla\" fe_par=\"\"/>",
                    "<T>@TestoFromDb@:[DC.Righe.Testo]</T>",
                    "</B>",
                    "</R>"};
    EXPECT_EQ(Esegui(tpl),
              (Righe{"<R>", "<B>", "<C fe_cmd=\"RepeatOn_DC.Nulla\" fe_par=\"\"/>", "<T>a</T>",
                     "</B>", "<B>", "<C fe_cmd=\"RepeatOn_DC.Nulla\" fe_par=\"\"/>", "<T>b</T>",
                     "</B>", "</R>"}));
}

// The text "0" fails the not-zero check, so all lines from <Sconto> to </Sconto> go. The inner <X>
// condition would fail too, as Valore is null, but its </X> must not end the outer omission. The
// mandatory check on <T> stays silent because its line is left out.
TEST_F(Motore, OmissioneFinoAllaChiusura) {
    UnValore("0");
    const Righe tpl{"<R>",
                    "<Sconto>@CheckNotZeroFromDb@:[DC.Righe.Testo]",
                    "<X>@CheckNotNullFromDb@:[DC.Righe.Valore]",
                    "</X>",
                    "<T>@Mandatory=TRUE@@TestoFromDb@:[DC.Righe.Valore]</T>",
                    "</Sconto>",
                    "</R>"};
    EXPECT_EQ(Esegui(tpl), (Righe{"<R>", "</R>"}));
    EXPECT_TRUE(messaggi.empty());
}

// The value is "SI", so the first block keeps its content and the second loses it. The condition
// tags themselves are written in neither case.
TEST_F(Motore, CheckValueScriveSoloConIlValoreAtteso) {
    UnValore("SI");
    const Righe tpl{"<TestCondizione>@Value=SI@@CheckValueFromDb@:[DC.Righe.Testo]",
                    "<A>1</A>",
                    "</TestCondizione>",
                    "<TestCondizione>@Value=NO@@CheckValueFromDb@:[DC.Righe.Testo]",
                    "<B>2</B>",
                    "</TestCondizione>"};
    EXPECT_EQ(Esegui(tpl), Righe{"<A>1</A>"});
}

// Row 1 is left out by type, row 2 is descriptive and written, row 3 is both descriptive and left
// out.
TEST_F(Motore, EscludiEDescrittive) {
    Aggiungi(*stampa,
             {{"IdLinea", 1}, {"TipoRiga", "CT"}, {"Descrittivo", false}, {"Descrizione", "a"}});
    Aggiungi(*stampa,
             {{"IdLinea", 2}, {"TipoRiga", "AR"}, {"Descrittivo", true}, {"Descrizione", "b"}});
    Aggiungi(*stampa,
             {{"IdLinea", 3}, {"TipoRiga", "CT"}, {"Descrittivo", true}, {"Descrizione", "c"}});
    const Righe tpl{
        "<B fe_cmd=\"RepeatOn_DC.TabellaStampaArticoli\" fe_par=\"Escludi=CT\">",
        "<D>@MaxSize=0@@Mandatory=TRUE@@TestoFromDb@:[DC.TabellaStampaArticoli.Descrizione]</D>",
        "</B>"};
    // Checking pass: every row's excess is reported, the mandatory check of the left-out rows
    // is not made, the descriptive rows are reported once.
    EXPECT_EQ(Esegui(tpl, false), (Righe{"<B>", "<D>b</D>", "</B>"}));
    // Three excesses over a limit of 0, one for each row, plus one descriptive message, which
    // comes last. The assertion stops the test here if the count is wrong, so back() is not called
    // on an empty list.
    ASSERT_EQ(messaggi.size(), 4u);
    EXPECT_EQ(messaggi.back(),
              "La fattura contiene una riga descrittiva. Le righe descrittive non sono supportate "
              "nella fattura elettronica.");
}

// The counterpart of the test above: the only descriptive row is of the excluded type, so no
// descriptive message may appear.
TEST_F(Motore, LeRigheEscluseNonSonoDescrittive) {
    Aggiungi(*stampa,
             {{"IdLinea", 1}, {"TipoRiga", "AR"}, {"Descrittivo", false}, {"Descrizione", "a"}});
    Aggiungi(*stampa,
             {{"IdLinea", 2}, {"TipoRiga", "CT"}, {"Descrittivo", true}, {"Descrizione", "c"}});
    const Righe tpl{"<B fe_cmd=\"RepeatOn_DC.TabellaStampaArticoli\" fe_par=\"Escludi=CT\">",
                    "<D>@TestoFromDb@:[DC.TabellaStampaArticoli.Descrizione]</D>", "</B>"};
    EXPECT_EQ(Esegui(tpl, false), (Righe{"<B>", "<D>a</D>", "</B>"}));
    EXPECT_EQ(messaggi, std::vector<std::string>{});
}

// Both rows have a reference of area 1, so the row type alone keeps row 1 out. The blank in
// "TipoArea= 1" does not hinder reading the number.
TEST_F(Motore, TipoAreaSaltaLeRigheCT) {
    Aggiungi(*stampa, {{"IdLinea", 1}, {"TipoRiga", "CT"}, {"Descrittivo", false}});
    Aggiungi(*stampa, {{"IdLinea", 2}, {"TipoRiga", "AR"}, {"Descrittivo", false}});
    dettagli = {{1, 1}, {2, 1}};
    const Righe tpl{"<B fe_cmd=\"RepeatOn_DC.TabellaStampaArticoli\" fe_par=\"TipoArea= 1\">",
                    "<N>@TestoFromDb@:[DC.TabellaStampaArticoli.IdLinea]</N>", "</B>"};
    EXPECT_EQ(Esegui(tpl), (Righe{"<B>", "<N>2</N>", "</B>"}));
}

// In the invoice dialect the condition tags are dropped even when indented and without any check
// on the line. The health dialect treats the same tag as ordinary text.
TEST_F(Motore, CondizioneMaiScrittaInFatturaScrittaInSistemaTS) {
    EXPECT_EQ(Esegui({"\t<TestCondizione>", "<A/>", "</TestCondizione>"}), Righe{"<A/>"});
    EXPECT_EQ(EseguiTS({"<TestCondizione>"}), Righe{"<TestCondizione>"});
}

// Health dialect: documents with their expense rows.
class MotoreTS : public Motore {
protected:
    // The inner fe_par names the field that ties expenses to the current document; both tables
    // have a Numero. The fourth line, index 3, is replaced by one of the tests, so inserting lines
    // above it would break that test.
    const Righe tpl{"<P>",
                    "<Doc fe_cmd=\"RepeatOn_DcVantix.TabellaFattureTS\" fe_par=\"x\">",
                    "<N>@Mandatory=TRUE@@TestoFromDb@:[DcVantix.TabellaFattureTS.Cf]</N>",
                    "<Spesa fe_cmd=\"RepeatOnInner_DcVantix.TabellaSpeseTS\" fe_par=\"Numero\">",
                    "<I>@TestoFromDb@:[DcVantix.TabellaSpeseTS.Importo]</I>",
                    "</Spesa>",
                    "</Doc>",
                    "</P>"};
    // Cf is left empty on purpose: each document then fails the mandatory check on <N> and yields
    // one message.
    void Documento(const char* n, const char* m) {
        Aggiungi(*fatture, {{"Numero", n}, {"Modificatore", m}, {"Cf", ""}});
    }
};

// The expense of document 2 is stored first, so the expected output shows that rows are picked by
// Numero and not by position. Within document 1 they keep their stored order, 10 then 20.
TEST_F(MotoreTS, OgniDocumentoConLeSueSpese) {
    Documento("1", "");
    Documento("2", "bis");
    Aggiungi(*spese, {{"Numero", "2"}, {"Importo", "30"}});
    Aggiungi(*spese, {{"Numero", "1"}, {"Importo", "10"}});
    Aggiungi(*spese, {{"Numero", "1"}, {"Importo", "20"}});
    EXPECT_EQ(EseguiTS(tpl),
              (Righe{"<P>", "<Doc>", "<N></N>", "<Spesa>", "<I>10</I>", "</Spesa>", "<Spesa>",
                     "<I>20</I>", "</Spesa>", "</Doc>", "<Doc>", "<N></N>", "<Spesa>", "<I>30</I>",
                     "</Spesa>", "</Doc>", "</P>"}));
    // In this dialect a message ends with the document it arose in: the number alone when the
    // modifier is empty, otherwise number, dot and modifier, as in 2.bis.
    EXPECT_EQ(messaggi,
              (Righe{"<N> è obbligatorio.  (Doc. 1) ", "<N> è obbligatorio.  (Doc. 2.bis) "}));
}

// With no linking field every expense belongs to the document, although 7 and 8 do not match
// number 1.
TEST_F(MotoreTS, ElencoVuotoLegaOgniRiga) {
    Documento("1", "");
    Aggiungi(*spese, {{"Numero", "7"}, {"Importo", "10"}});
    Aggiungi(*spese, {{"Numero", "8"}, {"Importo", "20"}});
    Righe t = tpl;
    t[3] = "<Spesa fe_cmd=\"RepeatOnInner_DcVantix.TabellaSpeseTS\" fe_par=\"\">";
    EXPECT_EQ(EseguiTS(t), (Righe{"<P>", "<Doc>", "<N></N>", "<Spesa>", "<I>10</I>", "</Spesa>",
                                  "<Spesa>", "<I>20</I>", "</Spesa>", "</Doc>", "</P>"}));
}

// Document 1 matches no expense and gets no <Spesa> tags. The search must start afresh for
// document 2, whose expense is still found.
TEST_F(MotoreTS, DocumentoSenzaSpeseNonScriveSpese) {
    Documento("1", "");
    Documento("2", "");
    Aggiungi(*spese, {{"Numero", "2"}, {"Importo", "30"}});
    EXPECT_EQ(EseguiTS(tpl), (Righe{"<P>", "<Doc>", "<N></N>", "</Doc>", "<Doc>", "<N></N>",
                                    "<Spesa>", "<I>30</I>", "</Spesa>", "</Doc>", "</P>"}));
}

// Without documents the nested expense block goes with the outer one, and the mandatory check on
// <N> is not made.
TEST_F(MotoreTS, TabellaEsternaVuotaNonScriveNulla) {
    EXPECT_EQ(EseguiTS(tpl), (Righe{"<P>", "</P>"}));
    EXPECT_TRUE(messaggi.empty());
}

// Here the value check is no condition: the command gives the field's text, "1", although x was
// asked for, and the @Value=x@ marker stays in the line. The not-null check still works, and an
// empty string counts as null: <Opz> is dropped up to its closing tag and <B/> follows.
TEST_F(MotoreTS, CheckValueComeTestoEOmissioneSullaRigaIntera) {
    Documento("1", "");
    const Righe t{"<A>@Value=x@@CheckValueFromDb@:[DcVantix.TabellaFattureTS.Numero]</A>",
                  "<Opz>@CheckNotNullFromDb@:[DcVantix.TabellaFattureTS.Cf]", "<Z/>", "</Opz>",
                  "<B/>"};
    EXPECT_EQ(EseguiTS(t), (Righe{"<A>@Value=x@1</A>", "<B/>"}));
}

// A body skeleton: three print rows (one "CT"), one descriptive, a reference of kind 1 on
// row 2; compared line by line and checked by xmllint.
TEST_F(Motore, CorpoFatturaDiEsempio) {
    Aggiungi(*stampa, {{"IdLinea", 1},
                       {"TipoRiga", "AR"},
                       {"Descrittivo", false},
                       {"Descrizione", "Viti & bulloni"}});
    // The accented letter is one single byte, E8, and is written as a character reference.
    Aggiungi(
        *stampa,
        {{"IdLinea", 2}, {"TipoRiga", "AR"}, {"Descrittivo", false}, {"Descrizione", "Caff\xE8"}});
    Aggiungi(*stampa,
             {{"IdLinea", 3}, {"TipoRiga", "CT"}, {"Descrittivo", true}, {"Descrizione", "Nota"}});
    dettagli = {{2, 1}};
    // Two blocks repeat over the same table, one after the other, so the second must begin again
    // at the first row whatever the first did. The first selects by reference, the second by row
    // type.
    const Righe tpl{
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<Body>",
        "\t<DatiOrdine fe_cmd=\"RepeatOn_DC.TabellaStampaArticoli\" fe_par=\"TipoArea=1\">",
        "\t\t<RiferimentoNumeroLinea>@TestoFromDb@:[DC.TabellaStampaArticoli.IdLinea]</"
        "RiferimentoNumeroLinea>",
        "\t</DatiOrdine>",
        "\t<DettaglioLinee fe_cmd=\"RepeatOn_DC.TabellaStampaArticoli\" fe_par=\"Escludi=CT\">",
        "\t\t<NumeroLinea>@TestoFromDb@:[DC.TabellaStampaArticoli.IdLinea]</NumeroLinea>",
        "\t\t<Descrizione>@MaxSize=7@@TestoFromDb@:[DC.TabellaStampaArticoli.Descrizione]</"
        "Descrizione>",
        "\t</DettaglioLinee>",
        "</Body>"};
    // With a limit of 7, "Viti &amp; bulloni" would be cut inside the reference, so the cut falls
    // after "Viti " and keeps the trailing blank. "Caff" loses its last letter because the
    // reference for it does not fit in the three characters left.
    const Righe atteso{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                       "<Body>",
                       "\t<DatiOrdine>",
                       "\t\t<RiferimentoNumeroLinea>2</RiferimentoNumeroLinea>",
                       "\t</DatiOrdine>",
                       "\t<DettaglioLinee>",
                       "\t\t<NumeroLinea>1</NumeroLinea>",
                       "\t\t<Descrizione>Viti </Descrizione>",
                       "\t</DettaglioLinee>",
                       "\t<DettaglioLinee>",
                       "\t\t<NumeroLinea>2</NumeroLinea>",
                       "\t\t<Descrizione>Caff</Descrizione>",
                       "\t</DettaglioLinee>",
                       "</Body>"};
    const Righe uscita = Esegui(tpl);
    EXPECT_EQ(uscita, atteso);
    // Two excesses (cut before their references); the contribution row left out is no
    // descriptive line.
    EXPECT_EQ(messaggi.size(), 2u);

    TempDir dir;
    const std::string file = dir.File("corpo.xml");
    {
        // Binary mode keeps the written "\r\n" as it is on each platform. The block closes the
        // stream, so the file is complete before xmllint opens it.
        std::ofstream out(file, std::ios::binary);
        for (const std::string& r : uscita) out << r << "\r\n";
    }
    // The comparisons above have already run, so a machine without xmllint skips only the check on
    // the file.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint missing";
    // No schema is given, so this proves well-formed XML and not a valid invoice.
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);
}

TEST_F(Motore, LeggeDallaCartellaAOgniChiamata) {
    TempDir dir;
    UnValore("a");
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // the engine reads it. Writing the same name again replaces the content.
    auto scrivi = [&](const char* nome, const std::string& testo) {
        std::ofstream(dir.File(nome), std::ios::binary) << testo;
    };
    // The ends of line are mixed: CRLF, then a lone CR, then none. All must split alike, giving
    // the three lines checked through tpl.
    scrivi("FatturaElettronica.xml",
           "<R>\r\n<T>@HintId=1@@Size=3@@TestoFromDb@:[DC.Righe.Testo]</T>\r</R>");
    scrivi("Hints.txt", "1=Prima.\n");
    Righe tpl, msg;
    EXPECT_EQ(ElaboraTemplateDaCartella(TDialettoTemplate::FatturaElettronica, dir.Path(), servizi,
                                        tpl, msg, true),
              (Righe{"<R>", "<T>a</T>", "</R>"}));
    EXPECT_EQ(tpl.size(), 3u);
    EXPECT_EQ(msg, Righe{"Il campo <T> deve contenere 3 caratteri.Prima."});
    // Only the hint text changes. The second run must report "Seconda.", which it could not do if
    // hints were kept from the first call.
    scrivi("Hints.txt", "1=Seconda.\n");
    // Empties the list, so the comparison below sees the second run alone.
    msg.clear();
    ElaboraTemplateDaCartella(TDialettoTemplate::FatturaElettronica, dir.Path(), servizi, tpl, msg,
                              true);
    EXPECT_EQ(msg, Righe{"Il campo <T> deve contenere 3 caratteri.Seconda."});
    // The folder holds no template for the health dialect, and a missing template must throw
    // rather than give an empty result.
    EXPECT_ANY_THROW(ElaboraTemplateDaCartella(TDialettoTemplate::SistemaTS, dir.Path(), servizi,
                                               tpl, msg, true));
}

}  // namespace
