// The health-expense export over a company with an archive: the collection of the selected
// documents in totals and detail mode, the log of the documents that cannot be read, the XML
// file written as exact bytes and checked against the official schema with xmllint, the
// check pass's refusal and the properties of the tool's runs.
#include "fiscal/SistemaTS.h"

#include <sys/stat.h>

#include <QListWidget>
#include <QProcess>
#include <QXmlStreamReader>
#include <map>
#include <random>
#include <set>

#include "Support/Avanzamento.h"
#include "Support/Binding.h"
#include "Support/ConfermaLista.h"
#include "Support/HintBox.h"
#include "Support/SupportDB.h"
#include "documents/DettagliFe.h"
#include "fiscal/StrumentiFiscali.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// Only builds the path and doesn't look whether the file is there; tests that need the schema ask
// ZV_SALTA_SENZA_SCHEMA first.
std::string FileCondiviso(const std::string& relativo) {
    return std::string(ZV_SHARED_DIR) + "/" + relativo;
}
constexpr const char* kSchema = "formats/sistemats/730_precompilata.xsd";

// Turns a list into one text that can be searched with find and printed when a check fails. Each
// entry, the last one too, ends with a line break.
std::string JoinLines(const std::vector<std::string>& v) {
    std::string r;
    for (const std::string& s : v) r += s + "\n";
    return r;
}

// One expense line of a composed document.
struct Voce {
    // The defaults give one piece at 10 with 22 per cent VAT and no expense type of its own. The
    // order of the arguments matters at the call: Voce{1, 20, "SP", 0} is a line of 20 with rate
    // zero and no nature, while Voce{0, 0, "SP", 22, "", true} is a descriptive line.
    Voce(double q = 1, double p = 10, std::string tipo = {}, double aliquota = 22,
         std::string nat = {}, bool descr = false)
        : quantita(q),
          prezzo(p),
          tipoSpesa(std::move(tipo)),
          iva(aliquota),
          natura(std::move(nat)),
          descrittiva(descr) {}
    double quantita;
    double prezzo;
    std::string tipoSpesa;
    double iva;
    std::string natura;
    bool descrittiva;
};

// One document as a test describes it, before Salva stores it. The defaults make a document that
// the export accepts in detail mode, so a test states only what it wants different.
struct Doc {
    int numero = 1;
    std::string modificatore;
    TDateTime data = EncodeDate(2024, 3, 15);
    TDateTime pagamento = EncodeDate(2024, 3, 15);
    std::string codiceFiscale = "RSSMRA80A01F205X";
    std::vector<Voce> voci = {Voce{}};
    // These go into the index row as they are and are not computed from the lines: the default
    // line is worth 10 while the total says 100. Only the totals mode takes its amount from them.
    double totale = 100, iva = 22, contributi = 4;
    bool selezionato = true;
    std::string cliente;
    std::string codicePagamento;
    std::string tipologia = "FT";
};

// Fixture for the collection and the XML file, without the tool. The usual path is Impostazioni to
// choose the settings, Salva for each document, Raccogli to fill TabellaFattureTS and
// TabellaSpeseTS, then Scrivi for a file that should be written or Errori for one that should be
// refused.
class SistemaTSTest : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        TvekMemTable& ditta = dc->TabellaDitta;
        ditta.Edit();
        ditta.FieldByName("CodiceFiscale")->SetAsString("RSSMRA70A01F205Z");
        ditta.FieldByName("PartitaIVA")->SetAsString("01234567890");
        ditta.Post();
        // Unless a test chooses otherwise, the export is in detail mode with SP as the default
        // expense type and no type flag.
        Impostazioni(false, false, false, "SP", "");
        dc->TabellaFatture.Open();
        dc->TabellaFatture.EmptyTable();
        // The installed template and hints, as the program finds them.
        cartellaTemplate = std::string(ZV_SOURCE_DIR) + "/fiscal/templates";
    }

    // The settings row, written when the export starts (saving a document reloads the tables).
    void Impostazioni(bool totali, bool iva, bool contributi, const std::string& tipo,
                      const std::string& flag) {
        // Nothing is written yet: the values are copied into a function that Raccogli calls later.
        // Tests that need a row of another shape assign their own function to impostazioni_.
        impostazioni_ = [=, this] { ScriviImpostazioni(totali, iva, contributi, tipo, flag); };
    }
    void ScriviImpostazioni(bool totali, bool iva, bool contributi, const std::string& tipo,
                            const std::string& flag) {
        TvekMemTable& t = dc->DcVantix().TabellaSistemaTS;
        if (!t.Active()) t.Open();
        // Emptying first keeps a single row however often this is called. The row belongs to a
        // structure with its three codes; tests for a professional blank them afterwards.
        t.EmptyTable();
        t.Append();
        t.FieldByName("CodiceRegione")->SetAsString("030");
        t.FieldByName("CodiceAsl")->SetAsString("308");
        t.FieldByName("CodiceSsa")->SetAsString("123456");
        t.FieldByName("TipoSpesa")->SetAsString(tipo);
        t.FieldByName("FlagTipoSpesa")->SetAsString(flag);
        t.FieldByName("EsportaTotale")->SetAsBoolean(totali);
        t.FieldByName("IncludiIva")->SetAsBoolean(iva);
        t.FieldByName("IncludiContributi")->SetAsBoolean(contributi);
        t.FieldByName("Utente")->SetAsString("UTENTE1");
        // The three secrets are stored encrypted and must reappear in clear in the tool's
        // properties, which the properties tests compare. The equals sign inside the password
        // checks that a value may contain the separator.
        t.FieldByName("Password")->SetAsString(EncryptPasswordField("pa=ss"));
        t.FieldByName("Pincode")->SetAsString(EncryptPasswordField("1234567890"));
        t.FieldByName("CertPassphrase")->SetAsString(EncryptPasswordField("frase"));
        t.FieldByName("Ambiente")->SetAsInteger(0);
        t.Post();
    }

    // A stored document with its index row, selected or not.
    void Salva(const Doc& d) {
        const std::string cliente =
            d.cliente.empty() ? "Cliente " + std::to_string(d.numero) : d.cliente;
        archivio->ImpostaTipologia("FT");
        std::vector<Linea> linee;
        // Componi takes only name, quantity and price. Type, VAT, nature and the descriptive mark
        // are added below, in a second pass over the composed rows.
        for (const Voce& v : d.voci) linee.push_back({"A", v.quantita, false, v.prezzo});
        Componi(d.numero, d.modificatore, cliente, d.data, linee, d.tipologia.c_str());
        TvekMemTable& t = dc->TabellaClienteInFattura;
        t.Edit();
        // A payment date of 0 stands for no date: the field is left untouched, which is how the
        // missing dataPagamento is provoked.
        if (d.pagamento != 0) t.FieldByName("DataPagamento")->SetAsDateTime(d.pagamento);
        t.FieldByName("CodiceFiscale")->SetAsString(d.codiceFiscale);
        t.FieldByName("CodiceModalitaPagamento")->SetAsString(d.codicePagamento);
        t.Post();
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        r.First();
        // Rows and lines are matched by position alone, so this loop must run in the order in
        // which the lines were given to Componi.
        for (const Voce& v : d.voci) {
            r.Edit();
            r.FieldByName("TipoSpesa")->SetAsString(v.tipoSpesa);
            r.FieldByName("IVA")->SetAsFloat(v.iva);
            r.FieldByName("Natura")->SetAsString(v.natura);
            r.FieldByName("Descrittivo")->SetAsBoolean(v.descrittiva);
            // A descriptive line carries no amount, whatever quantity and price the test gave it.
            if (v.descrittiva) {
                r.FieldByName("Quantita")->SetAsFloat(0);
                r.FieldByName("Prezzo")->SetAsFloat(0);
            }
            r.Post();
            r.Next();
        }
        // The document is saved from the tables filled above, so the changes to customer and lines
        // have to be posted before this point. The index row follows the file.
        ASSERT_TRUE(archivio->SalvaFileDocumentoData(d.data, d.numero, d.modificatore, cliente));
        RigaElenco(d.numero, d.modificatore, cliente, d.data, d.tipologia.c_str());
        TvekMemTable& e = dc->TabellaFatture;
        // The current row is the one RigaElenco has just added. Selection and totals are index
        // fields, so they are set here and not in the document.
        e.Edit();
        e.FieldByName("Selezione")->SetAsBoolean(d.selezionato);
        e.FieldByName("ImportoTotale")->SetAsFloat(d.totale);
        e.FieldByName("IVATotale")->SetAsFloat(d.iva);
        e.FieldByName("AliquotaTotale")->SetAsFloat(d.contributi);
        e.Post();
    }

    // A linked invoice among the e-invoice references of the document's first line, as the
    // credit note's item page stores it.
    void CollegaDocumento(const std::string& tipologia, int numero, const std::string& mod,
                          TDateTime data, const std::string& collegato, const std::string& quando) {
        // The reference is tied to its document by the key built from type, number, modifier and
        // date, so these must repeat the saved document's values exactly. The tests call this
        // after Salva, because saving a document reloads the tables. The date is kept as text, and
        // both 30/06/2024 and 2024-02-10 are used.
        TvekMemTable& t = dc->DcVantix().TabellaFeDettaglio;
        if (!t.Active()) t.Open();
        t.Append();
        t.FieldByName("IdDoc")->SetAsString(IdDocFe(tipologia, numero, mod, data));
        t.FieldByName("IdLinea")->SetAsString("1");
        t.FieldByName("FeTipoRecord")->SetAsInteger(4);
        t.FieldByName("FeIdDocumento")->SetAsString(collegato);
        t.FieldByName("FeData")->SetAsString(quando);
        t.Post();
    }

    // The settings are written at the last moment, after the documents were saved. The index table
    // itself is passed as the list, so the rows that count are those whose Selezione was set by
    // Salva, over the whole of 2024.
    bool Raccogli(TSistemaTS& ts, const std::string& operazione = "I") {
        impostazioni_();
        return ts.RaccogliDati(dc->TabellaFatture, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31),
                               "", "FT", operazione);
    }

    // (IdxArticolo, TipoSpesa, Importo) of every expense row.
    std::vector<std::string> Spese() {
        // A row reads like "1/0 SP 80": document number, index of the line, type, amount. Amounts
        // use the decimal comma, as in "0,99", and an empty type leaves two blanks in a row, as in
        // "1/0  10".
        std::vector<std::string> r;
        TDataSet& s = dc->DcVantix().TabellaSpeseTS;
        for (s.First(); !s.Eof(); s.Next())
            r.push_back(s.FieldByName("Numero")->AsString() + "/" +
                        s.FieldByName("IdxArticolo")->AsString() + " " +
                        s.FieldByName("TipoSpesa")->AsString() + " " +
                        FloatToStr(s.FieldByName("Importo")->AsFloat()));
        return r;
    }

    // Returns an empty string for a valid file and xmllint's own report otherwise, so a failed
    // comparison prints the reason. The two output channels are merged because the report comes on
    // the error channel. If the program can't be started, waitForFinished also returns false and
    // the first text comes back.
    static std::string Valida(const std::string& percorso) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("xmllint",
                {"--noout", "--nonet", "--schema", QString::fromStdString(FileCondiviso(kSchema)),
                 QString::fromStdString(percorso)});
        if (!p.waitForFinished(60000)) return "xmllint did not finish";
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return "";
        return p.readAll().toStdString();
    }

    // Mode 0 writes the XML and runs no tool. The path comes back even when the export refused to
    // write, so a caller that expects a refusal has to test the file's existence.
    std::string Scrivi(TSistemaTS& ts, const std::string& nome = "spese.xml") {
        const std::string file = Shared() + nome;
        ts.CartellaTemplate = cartellaTemplate;
        ts.Esporta(file, true, 0);
        return file;
    }

    // The saved index of 2024 and the list the main window passes, its filtered copy, with
    // the export's own choices that `scelte` makes on each row.
    void Filtrati(const std::function<void(TDataSet&)>& scelte = {}) {
        // The index is saved before it is copied, so tests that later reload the year find the
        // same rows.
        archivio->SalvaElencoCorrente(2024);
        TvekMemTable& f = dc->TabellaDocumentiFiltrati;
        if (!f.Active()) f.Open();
        f.EmptyTable();
        TvekMemTable& e = dc->TabellaFatture;
        for (e.First(); !e.Eof(); e.Next()) {
            f.Append();
            CopyFieldsByName(e, f);
            // Runs between the copy and the Post, so what it sets replaces the values brought over
            // from the index row.
            if (scelte) scelte(f);
            f.Post();
        }
    }

    // The export of mode 0 that the check list stops: the list's items.
    std::vector<std::string> Errori(TSistemaTS& ts, std::string& file) {
        std::vector<std::string> voci;
        // The handler is queued before the export starts, because the list opens inside Scrivi. It
        // presses the confirm button: callers then check that even a confirmed list leaves no
        // file.
        ui.AnswerModal([&voci, this](QDialog& dlg) {
            auto& lista = dynamic_cast<TFormConfermaLista&>(dlg);
            for (int i = 0; i < lista.Lista->count(); ++i)
                voci.push_back(S(lista.Lista->item(i)->text()));
            testoLista = S(lista.windowTitle()) + "|" + lista.HintBox->Lines().Text();
            lista.BtnConfermaClick();
            return dlg.result();
        });
        file = Scrivi(ts);
        return voci;
    }

    // The texts of every element `nome` in the file, in order.
    static std::vector<std::string> Valori(const std::string& xml, const std::string& nome) {
        // Returns the values in file order, so a test can compare one entry per document or per
        // expense. A name used in two blocks is found in both, as numDocumento in idSpesa and in
        // idRimborso.
        std::vector<std::string> v;
        const std::string a = "<" + nome + ">", b = "</" + nome + ">";
        for (std::size_t i = xml.find(a); i != std::string::npos; i = xml.find(a, i + 1))
            v.push_back(xml.substr(i + a.size(), xml.find(b, i) - i - a.size()));
        return v;
    }

    ScriptedUi ui;
    std::string cartellaTemplate;
    // Writes the settings row when called. SetUp gives it a default, so it is never empty when
    // Raccogli runs.
    std::function<void()> impostazioni_;
    // The caption and text of the last check list.
    std::string testoLista;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test itself. Used at the end of a test it leaves out only the schema check: the checks
// before it have already run.
#define ZV_SALTA_SENZA_SCHEMA()                                                          \
    do {                                                                                 \
        if (!FileExists(FileCondiviso(kSchema)))                                         \
            GTEST_SKIP() << "the shared folder beside the repository is absent ("        \
                         << FileCondiviso(kSchema) << " not found): this test needs it"; \
    } while (false)

// --- collection --------------------------------------------------------------------------------

struct CasoTotali {
    // One choice of inclusions with the amount it must give, for an index row of 100 net, 22 of
    // VAT and 4 of contributions.
    const char* nome;
    bool iva, contributi;
    double atteso;
};

class Totali : public SistemaTSTest, public ::testing::WithParamInterface<CasoTotali> {};

// In totals mode a document becomes one expense, whatever its number of lines. The amount starts
// from the index row's 100 and adds what the settings include: 100 + 22 = 122 with VAT, 100 + 22 +
// 4 = 126 with contributions too. The two lines, 2 × 30 and 40, appear only as "1/0".
TEST_P(Totali, ImportoDellaRigaDiElencoConLeInclusioniScelte) {
    const CasoTotali& c = GetParam();
    Impostazioni(true, c.iva, c.contributi, "SP", "1");
    Doc d;
    d.voci = {Voce{2, 30, ""}, Voce{1, 40, ""}};
    Salva(d);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    EXPECT_EQ(Spese(), std::vector<std::string>{"1/0 SP " + FloatToStr(c.atteso)});
    TDataSet& s = dc->DcVantix().TabellaSpeseTS;
    s.First();
    // The flag comes from the settings row and must reach the expense row.
    EXPECT_EQ(s.FieldByName("FlagTipoSpesa")->AsString(), "1");
}

INSTANTIATE_TEST_SUITE_P(Modi, Totali,
                         ::testing::Values(CasoTotali{"ConIvaEContributi", true, true, 126},
                                           CasoTotali{"SoloImponibile", false, false, 100},
                                           CasoTotali{"ConIva", true, false, 122}),
                         [](const auto& info) { return std::string(info.param.nome); });

// One expense per line: 2 × 12.5 = 25 under its own type, 30 under the default SP because the line
// has none, and 3 × 0.333 = 0.999, which comes out as 0,99 with the third decimal dropped and not
// rounded up. Document 2 is saved but not selected, so it must not appear.
TEST_F(SistemaTSTest, DettaglioUnaVocePerRigaConIlTipoPropriOQuelloPredefinito) {
    Doc d;
    d.voci = {Voce{2, 12.5, "FC"}, Voce{1, 30, ""}, Voce{3, 0.333, "AD"}};
    Salva(d);
    Doc escluso;
    escluso.numero = 2;
    escluso.selezionato = false;
    Salva(escluso);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts, "V"));
    EXPECT_EQ(Spese(), (std::vector<std::string>{"1/0 FC 25", "1/1 SP 30", "1/2 AD 0,99"}));
    TDataSet& f = dc->DcVantix().TabellaFattureTS;
    ASSERT_EQ(f.RecordCount(), 1);
    f.First();
    // The operation letter passed to the collection is stored on the document row and written from
    // there later.
    EXPECT_EQ(f.FieldByName("FlagOperazione")->AsString(), "V");
    EXPECT_EQ(f.FieldByName("CodiceFiscale")->AsString(), "RSSMRA80A01F205X");
    EXPECT_EQ(ts.Anno(), 2024);
    EXPECT_EQ(ts.Tipologia(), "FT");
    // The log exists after each collection and is empty when no document failed.
    EXPECT_EQ(Byte(TSistemaTS::FileLog()), "");
}

// With no type on the line and none in the settings, the collection goes on and leaves the type
// blank; it neither fails nor invents one.
TEST_F(SistemaTSTest, DettaglioSenzaTipoPredefinitoLasciaIlTipoVuoto) {
    Impostazioni(false, false, false, "", "");
    Salva(Doc{});
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    EXPECT_EQ(Spese(), std::vector<std::string>{"1/0  10"});
}

// The documents are dated 15 March. Only a payment strictly before that day sets the flag: 1 March
// gives "1", while the same day, a later day and no date at all give an empty flag.
TEST_F(SistemaTSTest, PagamentoAnticipatoSoloConUnaDataPrecedente) {
    struct Caso {
        TDateTime pagamento;
        const char* flag;
    };
    const Caso casi[] = {{EncodeDate(2024, 3, 1), "1"},
                         {EncodeDate(2024, 3, 15), ""},
                         {EncodeDate(2024, 4, 1), ""},
                         {0, ""}};
    int n = 1;
    for (const Caso& c : casi) {
        Doc d;
        d.numero = n++;
        d.pagamento = c.pagamento;
        Salva(d);
    }
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    TDataSet& f = dc->DcVantix().TabellaFattureTS;
    ASSERT_EQ(f.RecordCount(), 4);
    int i = 0;
    // Reads the collected rows in step with the cases, so it relies on the collection keeping the
    // order in which the documents were saved.
    for (f.First(); !f.Eof(); f.Next(), ++i)
        EXPECT_EQ(f.FieldByName("FlagPagamentoAnticipato")->AsString(), casi[i].flag) << i;
}

// With nothing selected the collection still succeeds and leaves both tables empty. The old log
// text is planted first to show that the log is rewritten on each run and keeps nothing from an
// earlier one.
TEST_F(SistemaTSTest, NessunaSelezioneTabelleVuoteELogRiscrittoVuoto) {
    Doc d;
    d.selezionato = false;
    Salva(d);
    WriteFileAtomically(TSistemaTS::FileLog(), "vecchio\r\n");
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    EXPECT_EQ(TSistemaTS::ContaDocumenti(dc->TabellaFatture), 0);
    EXPECT_EQ(dc->DcVantix().TabellaFattureTS.RecordCount(), 0);
    EXPECT_EQ(dc->DcVantix().TabellaSpeseTS.RecordCount(), 0);
    EXPECT_EQ(Byte(TSistemaTS::FileLog()), "");
}

TEST_F(SistemaTSTest, DocumentoMancanteNelLogESaltato) {
    Salva(Doc{});
    // Only the index row is added for number 9: no document file is saved, so opening it must fail
    // during the collection.
    RigaElenco(9, "", "Assente", EncodeDate(2024, 5, 2));
    dc->TabellaFatture.Edit();
    dc->TabellaFatture.FieldByName("Selezione")->SetAsBoolean(true);
    dc->TabellaFatture.Post();
    // Declines the question that follows a collection with errors.
    ui.AnswerMessage(IDNO);
    TSistemaTS ts(*dc, 0);
    // An unreadable document doesn't stop the collection: it is logged with number, customer and
    // date, and the other document is still collected.
    ASSERT_TRUE(Raccogli(ts));
    EXPECT_EQ(dc->DcVantix().TabellaFattureTS.RecordCount(), 1);
    const std::string log = Byte(TSistemaTS::FileLog());
    EXPECT_NE(log.find("Doc9 - Assente (2-5-2024): Impossibile aprire il file '"),
              std::string::npos)
        << log;
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.History()[0].text.find("Sono stati rilevati errori"), std::string::npos);
}

// Stopping halfway gives false but keeps what was already collected, here one document of two. A
// caller has to look at the result and not at the tables to know whether the collection is
// complete.
TEST_F(SistemaTSTest, InterruzioneRestituisceFalso) {
    Salva(Doc{});
    Doc d2;
    d2.numero = 2;
    Salva(d2);
    TSistemaTS ts(*dc, 0);
    int passi = 0;
    ts.OsservaAvanzamento = [&](TFormAvanzamento& f) {
        // Presses the stop button once, at the third progress step. The question it raises is
        // answered by the IDYES queued below, which must be in place before the collection starts.
        if (++passi == 3) f.BtnInterrompiClick();
    };
    ui.AnswerMessage(IDYES);
    EXPECT_FALSE(Raccogli(ts));
    EXPECT_EQ(dc->DcVantix().TabellaFattureTS.RecordCount(), 1);
}

// --- XML file ------------------------------------------------------------------------------------

TEST_F(SistemaTSTest, FileXmlByteEsatti) {
    // Two lines that take opposite branches: the first has a rate and its own type, 2 × 12.5 =
    // 25.00; the second has rate zero with nature N4 and takes the default type SP, so it writes
    // naturaIVA in place of aliquotaIVA.
    Doc d;
    d.voci = {Voce{2, 12.5, "FC"}, Voce{1, 30, "", 0, "N4"}};
    d.codicePagamento = "MP08";
    Salva(d);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    const std::string file = Scrivi(ts);
    // Compared byte for byte: CRLF line ends, tabs for the levels, a decimal point with two
    // digits, and no line break after the last tag. A change in the template or the writer shows
    // up here first.
    const std::string atteso =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<precompilata>\r\n"
        "\t<proprietario>\r\n"
        "\t\t<codiceRegione>030</codiceRegione>\r\n"
        "\t\t<codiceAsl>308</codiceAsl>\r\n"
        "\t\t<codiceSSA>123456</codiceSSA>\r\n"
        "\t\t<cfProprietario>RSSMRA70A01F205Z</cfProprietario>\r\n"
        "\t</proprietario>\r\n"
        "\t<documentoSpesa>\r\n"
        "\t\t<idSpesa>\r\n"
        "\t\t\t<pIva>01234567890</pIva>\r\n"
        "\t\t\t<dataEmissione>2024-03-15</dataEmissione>\r\n"
        "\t\t\t<numDocumentoFiscale>\r\n"
        "\t\t\t\t<dispositivo>1</dispositivo>\r\n"
        "\t\t\t\t<numDocumento>1</numDocumento>\r\n"
        "\t\t\t</numDocumentoFiscale>\r\n"
        "\t\t</idSpesa>\r\n"
        "\t\t<dataPagamento>2024-03-15</dataPagamento>\r\n"
        "\t\t<flagOperazione>I</flagOperazione>\r\n"
        "\t\t<cfCittadino>RSSMRA80A01F205X</cfCittadino>\r\n"
        "\t\t<pagamentoTracciato>SI</pagamentoTracciato>\r\n"
        "\t\t<tipoDocumento>F</tipoDocumento>\r\n"
        "\t\t<flagOpposizione>0</flagOpposizione>\r\n"
        "\t\t<voceSpesa>\r\n"
        "\t\t\t<tipoSpesa>FC</tipoSpesa>\r\n"
        "\t\t\t<importo>25.00</importo>\r\n"
        "\t\t\t<aliquotaIVA>22.00</aliquotaIVA>\r\n"
        "\t\t</voceSpesa>\r\n"
        "\t\t<voceSpesa>\r\n"
        "\t\t\t<tipoSpesa>SP</tipoSpesa>\r\n"
        "\t\t\t<importo>30.00</importo>\r\n"
        "\t\t\t<naturaIVA>N4</naturaIVA>\r\n"
        "\t\t</voceSpesa>\r\n"
        "\t</documentoSpesa>\r\n"
        "</precompilata>";
    EXPECT_EQ(Byte(file), atteso);
    // A file that passes the checks is written without any dialog.
    EXPECT_TRUE(ui.History().empty());
}

// One document set with the operation to export it under and a fragment the file must contain. The
// function that prepares it takes the base fixture, because FileXml is declared later and itself
// needs this type.
struct CasoXml {
    const char* nome;
    std::function<void(SistemaTSTest&)> prepara;
    const char* operazione;
    bool totali;
    // Filled in after the collection (the refund of an operation R).
    bool rimborso;
    const char* contiene;
};

// Salva and Impostazioni are protected in the fixture, and the preparing functions are lambdas
// outside the class. These two public methods open the way for them after a cast to FileXml.
class FileXml : public SistemaTSTest, public ::testing::WithParamInterface<CasoXml> {
public:
    void SalvaDoc(const Doc& d) { Salva(d); }
    void Imposta(bool t, bool i, bool c) { Impostazioni(t, i, c, "SP", "1"); }
};

TEST_P(FileXml, ValidoPerLoSchema) {
    ZV_SALTA_SENZA_SCHEMA();
    const CasoXml& c = GetParam();
    c.prepara(*this);
    TSistemaTS ts(*dc, 0);
    // The linked document needs the saved document's key, so the values here repeat the defaults
    // of Doc: FT, number 1, no modifier, 15 March 2024. It must be in place before the collection,
    // which reads it.
    if (c.rimborso) CollegaDocumento("FT", 1, "", EncodeDate(2024, 3, 15), "44/B", "30/06/2024");
    ASSERT_TRUE(Raccogli(ts, c.operazione));
    const std::string file = Scrivi(ts);
    EXPECT_TRUE(ui.History().empty());
    const std::string testo = Byte(file);
    EXPECT_NE(testo.find(c.contiene), std::string::npos) << testo;
    // The file must open with the XML declaration itself, with no byte order mark in front.
    EXPECT_EQ(testo.substr(0, 3), "<?x");
    EXPECT_EQ(Valida(file), "");
}

INSTANTIATE_TEST_SUITE_P(
    Casi, FileXml,
    ::testing::Values(
        CasoXml{"TotaliConInclusioni",
                [](SistemaTSTest& t) {
                    // Both inclusions are on, so the amount is 100 + 22 + 4 = 126.00.
                    static_cast<FileXml&>(t).Imposta(true, true, true);
                    static_cast<FileXml&>(t).SalvaDoc(Doc{});
                },
                "I", true, false, "<importo>126.00</importo>\r\n"},
        CasoXml{"DettaglioTreRighe",
                [](SistemaTSTest& t) {
                    Doc d;
                    // The second line gives 2 × 5.5 = 11.00. The third, 99999.99, is the largest
                    // amount the 8 characters of importo can hold.
                    d.voci = {Voce{1, 10, "TK"}, Voce{2, 5.5, "FC"}, Voce{1, 99999.99, "AS"}};
                    static_cast<FileXml&>(t).SalvaDoc(d);
                },
                "I", false, false,
                "<importo>10.00</importo>\r\n\t\t\t<aliquotaIVA>22.00</aliquotaIVA>\r\n"
                "\t\t</voceSpesa>\r\n\t\t<voceSpesa>\r\n"
                "\t\t\t<tipoSpesa>FC</tipoSpesa>\r\n\t\t\t<importo>11.00</importo>"},
        CasoXml{"PagamentoAnticipato",
                [](SistemaTSTest& t) {
                    Doc d;
                    // Earlier than the document's 15 March, so the flag must follow the payment
                    // date directly.
                    d.pagamento = EncodeDate(2024, 2, 1);
                    static_cast<FileXml&>(t).SalvaDoc(d);
                },
                "I", false, false,
                "<dataPagamento>2024-02-01</dataPagamento>\r\n\t\t<flagPagamentoAnticipato>1<"},
        CasoXml{"Variazione", [](SistemaTSTest& t) { static_cast<FileXml&>(t).SalvaDoc(Doc{}); },
                "V", false, false, "<flagOperazione>V</flagOperazione>"},
        CasoXml{"RimborsoConDocumento",
                [](SistemaTSTest& t) { static_cast<FileXml&>(t).SalvaDoc(Doc{}); }, "R", false,
                true,
                "<idRimborso>\r\n\t\t\t<pIva>01234567890</pIva>\r\n\t\t\t<dataEmissione>2024-06-"
                "30</dataEmissione>\r\n\t\t\t<numDocumentoFiscale>\r\n\t\t\t\t<dispositivo>1"
                "</dispositivo>\r\n\t\t\t\t<numDocumento>44/B</numDocumento>"},
        CasoXml{"Cancellazione", [](SistemaTSTest& t) { static_cast<FileXml&>(t).SalvaDoc(Doc{}); },
                "C", false, false, "<flagOperazione>C</flagOperazione>"},
        CasoXml{"DueDocumentiConDueEUnaVoce",
                [](SistemaTSTest& t) {
                    // Two expenses and then one: the expected fragment closes the first document
                    // right after its second expense, which shows that the expenses are grouped
                    // under their own document.
                    Doc a;
                    a.voci = {Voce{1, 1, "TK"}, Voce{1, 2, "FC"}};
                    Doc b;
                    b.numero = 2;
                    b.voci = {Voce{1, 3, "AD"}};
                    static_cast<FileXml&>(t).SalvaDoc(a);
                    static_cast<FileXml&>(t).SalvaDoc(b);
                },
                "I", false, false,
                "<importo>2.00</importo>\r\n\t\t\t<aliquotaIVA>22.00</aliquotaIVA>\r\n"
                "\t\t</voceSpesa>\r\n\t</documentoSpesa>\r\n\t<documentoSpesa>"}),
    [](const auto& info) { return std::string(info.param.nome); });

// Neither tax code nor payment date is given, yet the list has a single entry, for the payment
// date: a missing tax code is not an error by itself.
TEST_F(SistemaTSTest, ErroriDiValidazioneRifiutatiNessunFile) {
    Doc d;
    d.codiceFiscale = "";
    d.pagamento = 0;
    Salva(d);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    std::vector<std::string> voci;
    // This time the list is cancelled. The refusal must be the same as when it is confirmed, and
    // no file may appear.
    ui.AnswerModal([&voci](QDialog& dlg) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(dlg);
        EXPECT_EQ(S(lista.windowTitle()), "Errori validazione");
        for (int i = 0; i < lista.Lista->count(); ++i)
            voci.push_back(S(lista.Lista->item(i)->text()));
        lista.BtnAnnullaClick();
        return dlg.result();
    });
    const std::string file = Scrivi(ts);
    EXPECT_FALSE(FileExists(file));
    const std::string tutte = JoinLines(voci);
    EXPECT_EQ(voci.size(), 1u) << tutte;
    // The message begins with the element's name and ends with the document it belongs to, so the
    // user can find the entry to correct.
    EXPECT_EQ(tutte.find("<dataPagamento> "), 0u) << tutte;
    EXPECT_NE(tutte.find(" obbligatorio.  (Doc. 1) "), std::string::npos) << tutte;
}

TEST_F(SistemaTSTest, DocumentoSenzaVociSegnalatoENessunFile) {
    Salva(Doc{});
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    // Emptied between collection and export, which leaves a document row without expenses. The
    // export has to notice it by itself and can't rely on the collection.
    dc->DcVantix().TabellaSpeseTS.EmptyTable();
    std::vector<std::string> voci;
    ui.AnswerModal([&voci](QDialog& dlg) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(dlg);
        for (int i = 0; i < lista.Lista->count(); ++i)
            voci.push_back(S(lista.Lista->item(i)->text()));
        lista.BtnConfermaClick();
        return dlg.result();
    });
    const std::string file = Scrivi(ts);
    EXPECT_NE(std::find(voci.begin(), voci.end(), "Il documento 1 non contiene voci di spesa."),
              voci.end());
    // Confirming the list writes nothing either: the service would refuse the file.
    EXPECT_FALSE(FileExists(file));
}

// --- what the service requires ------------------------------------------------------------------

struct CasoVoci {
    // The lines of one document and the expense rows they must become, in the notation of Spese.
    const char* nome;
    std::vector<Voce> voci;
    std::vector<std::string> spese;
};

class VociDelDocumento : public SistemaTSTest, public ::testing::WithParamInterface<CasoVoci> {};

// A line without an amount is dropped. A negative line is taken off an expense of the same
// document with the same type and the same VAT: 100 and −20 of type SP give 80, and the FC line of
// 30 keeps its amount. With another VAT, 10 against 22, the −10 stays a row of its own. Two
// positive lines of one type are not merged. The type is compared and written in capitals: "sp" 10
// and "SP" −4 give "SP" 6.
TEST_P(VociDelDocumento, SenzaRigheSenzaImportoEConGliScontiNettatiNelleSpeseDelloStessoTipo) {
    Doc d;
    d.voci = GetParam().voci;
    Salva(d);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    EXPECT_EQ(Spese(), GetParam().spese);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, VociDelDocumento,
    ::testing::Values(
        CasoVoci{
            "RigaDescrittiva", {Voce{1, 10, "SP"}, Voce{0, 0, "SP", 22, "", true}}, {"1/0 SP 10"}},
        CasoVoci{"ScontoDelloStessoTipo",
                 {Voce{1, 100, "SP"}, Voce{1, 30, "FC"}, Voce{1, -20, "SP"}},
                 {"1/0 SP 80", "1/1 FC 30"}},
        CasoVoci{"ScontoDiUnAltroTipoNonToccaLeAltre",
                 {Voce{1, 100, "SP"}, Voce{1, 30, "FC"}, Voce{1, -10, "FC"}},
                 {"1/0 SP 100", "1/1 FC 20"}},
        CasoVoci{"ScontoConUnAltraIvaResta",
                 {Voce{1, 100, "SP"}, Voce{1, -10, "SP", 10}},
                 {"1/0 SP 100", "1/1 SP -10"}},
        CasoVoci{"PiuRigheDellaStessaSpesaSenzaScontoRestanoRighe",
                 {Voce{1, 10, "TK"}, Voce{1, 12, "TK"}},
                 {"1/0 TK 10", "1/1 TK 12"}},
        CasoVoci{"TipoMinuscoloMaiuscolo", {Voce{1, 10, "sp"}, Voce{1, -4, "SP"}}, {"1/0 SP 6"}}),
    [](const auto& info) { return std::string(info.param.nome); });

// A change that spoils a default document, and a piece of the message the check list must then
// show.
struct CasoRifiuto {
    const char* nome;
    std::function<void(Doc&)> guasta;
    const char* messaggio;
};

class Rifiuti : public SistemaTSTest, public ::testing::WithParamInterface<CasoRifiuto> {};

// Document 1 is in order and only document 2 is spoiled: one refused value keeps the whole file
// from being written, so no partial export can reach the service.
TEST_P(Rifiuti, UnValoreCheIlFileNonPuoContenereFermaTuttoEDiceQuale) {
    Doc buono;
    buono.numero = 1;
    Doc guasto;
    guasto.numero = 2;
    GetParam().guasta(guasto);
    Salva(buono);
    Salva(guasto);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    std::string file;
    const std::vector<std::string> voci = Errori(ts, file);
    EXPECT_FALSE(FileExists(file));
    const std::string tutte = JoinLines(voci);
    EXPECT_NE(tutte.find(GetParam().messaggio), std::string::npos) << tutte;
    // The list says that no file was made.
    EXPECT_NE(testoLista.find("Errori validazione|"), std::string::npos) << testoLista;
    // The text of the list must say plainly that nothing was produced, because confirming it looks
    // like accepting the errors.
    EXPECT_NE(testoLista.find("Il file non è stato prodotto"), std::string::npos) << testoLista;
}

INSTANTIATE_TEST_SUITE_P(
    Casi, Rifiuti,
    ::testing::Values(
        CasoRifiuto{"ImportoOltre99999",
                    [](Doc& d) {
                        // Written with two decimals this is 123456.70, nine characters against the
                        // eight allowed.
                        d.voci = {Voce{1, 123456.7, "SP"}};
                    },
                    "<importo> eccede la dimensione massima consentita (8)."},
        CasoRifiuto{"ScontoMaggioreDelleSpese",
                    [](Doc& d) {
                        // The discount is netted first: 20 − 30 = −10, and an expense must be
                        // greater than zero.
                        d.voci = {Voce{1, 20, "SP"}, Voce{1, -30, "SP"}};
                    },
                    "Il documento 2 ha un importo non positivo per le spese di tipo SP"},
        CasoRifiuto{"SoloRigheDescrittive",
                    [](Doc& d) {
                        // The only line is descriptive and is dropped by the collection, which
                        // leaves the document with no expense.
                        d.voci = {Voce{0, 0, "SP", 22, "", true}};
                    },
                    "Il documento 2 non contiene voci di spesa."},
        CasoRifiuto{"IvaZeroSenzaNatura",
                    [](Doc& d) {
                        // Rate zero needs a VAT nature to explain it, and this line has none.
                        d.voci = {Voce{1, 20, "SP", 0}};
                    },
                    "Il documento 2 ha una spesa di tipo SP senza aliquota né natura IVA"},
        CasoRifiuto{"ModificatoreNonAmmesso", [](Doc& d) { d.modificatore = "bis+"; },
                    "Il numero del documento 2.bis+ non è accettato dal Sistema TS"},
        CasoRifiuto{"CodiceFiscaleTroppoLungo",
                    [](Doc& d) { d.codiceFiscale = "RSSMRA80A01F205XY"; },
                    "<cfCittadino> eccede la dimensione massima consentita (16)."}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(SistemaTSTest, UnRifiutoNonTagliaNulla) {
    // Refused with the warning, then nothing else: no second walk cuts the value to fit.
    Doc d;
    d.voci = {Voce{1, 123456.7, "SP"}};
    Salva(d);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    std::string file;
    const std::vector<std::string> voci = Errori(ts, file);
    // Exactly one message: the value is reported once, and the other checks find nothing more to
    // say about it.
    ASSERT_EQ(voci.size(), 1u) << JoinLines(voci);
    EXPECT_EQ(voci[0],
              "Il campo <importo> eccede la dimensione massima consentita (8). L'importo "
              "di una voce di spesa non può superare 99999,99.");
    EXPECT_FALSE(FileExists(file));
    // The list itself is the one dialog recorded, so no success or failure message follows the
    // refusal.
    EXPECT_EQ(ui.History().size(), 1u);
}

// Both documents have number 7 and the same date. Without the modifier in the printed number the
// service would see the same document twice, so the second must be written as 7/A.
TEST_F(SistemaTSTest, IlNumeroConIlModificatoreDistingueDueDocumentiDelloStessoGiorno) {
    Doc a;
    a.numero = 7;
    Doc b;
    b.numero = 7;
    b.modificatore = "A";
    Salva(a);
    Salva(b);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    const std::string testo = Byte(Scrivi(ts));
    EXPECT_EQ(Valori(testo, "numDocumento"), (std::vector<std::string>{"7", "7/A"}));
    EXPECT_EQ(Valori(testo, "dataEmissione"),
              (std::vector<std::string>{"2024-03-15", "2024-03-15"}));
}

// The code is stored in small letters with a blank in front; the file must hold it trimmed and in
// capitals, and no dialog may complain about it.
TEST_F(SistemaTSTest, IlCodiceFiscaleMinuscoloEScrittoMaiuscolo) {
    Doc d;
    d.codiceFiscale = " rssmra80a01f205x";
    Salva(d);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    const std::string testo = Byte(Scrivi(ts));
    EXPECT_EQ(Valori(testo, "cfCittadino"), std::vector<std::string>{"RSSMRA80A01F205X"});
    EXPECT_TRUE(ui.History().empty());
}

TEST_F(SistemaTSTest, PagamentoTracciatoTipoDocumentoEIvaPerVoce) {
    struct Caso {
        const char* codice;
        const char* tracciato;
    };
    // Payment codes and the answer each must give: MP01, MP04 and an empty code count as not
    // traced, MP05 and MP08 as traced.
    const Caso casi[] = {
        {"MP01", "NO"}, {"MP04", "NO"}, {"MP05", "SI"}, {"MP08", "SI"}, {"", "NO"}};
    int numero = 0;
    for (const Caso& c : casi) {
        Doc d;
        d.numero = ++numero;
        d.codicePagamento = c.codice;
        d.voci = {Voce{1, 10, "SP", 22}, Voce{1, 5, "SP", 0, "N4"}};
        Salva(d);
    }
    // A document of another type and without a payment code. It adds a sixth NO and must still be
    // written with document type F.
    Doc nota;
    nota.numero = ++numero;
    nota.tipologia = "NA";
    Salva(nota);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    const std::string testo = Byte(Scrivi(ts));
    EXPECT_EQ(Valori(testo, "pagamentoTracciato"),
              (std::vector<std::string>{"NO", "NO", "SI", "SI", "NO", "NO"}));
    EXPECT_EQ(Valori(testo, "tipoDocumento"), std::vector<std::string>(6, "F"));
    EXPECT_EQ(Valori(testo, "flagOpposizione"), std::vector<std::string>(6, "0"));
    // The five cases have two lines each, one at 22 per cent and one with N4, and the note has one
    // line at 22: that makes six rates and five natures. The VAT is therefore written for each
    // expense and not for the document.
    EXPECT_EQ(Valori(testo, "aliquotaIVA"), std::vector<std::string>(6, "22.00"));
    EXPECT_EQ(Valori(testo, "naturaIVA"), std::vector<std::string>(5, "N4"));
    ZV_SALTA_SENZA_SCHEMA();
    EXPECT_EQ(Valida(Shared() + "spese.xml"), "");
}

// A total has one expense and so room for one VAT only. When the lines share it, it is written;
// when they differ, the total can't be described and the document is refused.
TEST_F(SistemaTSTest, ITotaliPortanoLIvaComuneDelleRigheOppureSonoRifiutati) {
    Impostazioni(true, false, false, "SP", "");
    Doc comune;
    comune.voci = {Voce{1, 10, "", 0, "N4"}, Voce{2, 5, "", 0, "N4"}};
    Salva(comune);
    {
        // The block ends the first export object before another document is saved and a second
        // object is built.
        TSistemaTS ts(*dc, 0);
        ASSERT_TRUE(Raccogli(ts));
        const std::string testo = Byte(Scrivi(ts));
        EXPECT_EQ(Valori(testo, "naturaIVA"), std::vector<std::string>{"N4"});
        EXPECT_TRUE(Valori(testo, "aliquotaIVA").empty());
    }
    Doc misto;
    misto.numero = 2;
    misto.voci = {Voce{1, 10, "", 22}, Voce{1, 5, "", 0, "N4"}};
    Salva(misto);
    // The first export left this file behind. Without the deletion the check that the refused
    // export writes nothing would look at the old one.
    DeleteFile(Shared() + "spese.xml");
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    std::string file;
    const std::string tutte = JoinLines(Errori(ts, file));
    EXPECT_NE(tutte.find("Il documento 2 ha una spesa di tipo SP senza aliquota né natura IVA"),
              std::string::npos)
        << tutte;
    EXPECT_FALSE(FileExists(file));
}

TEST_F(SistemaTSTest, UnRimborsoPortaIlDocumentoRimborsatoOppureERifiutato) {
    Doc nota;
    nota.tipologia = "NA";
    nota.numero = 3;
    Salva(nota);
    Doc senza;
    senza.tipologia = "NA";
    senza.numero = 4;
    Salva(senza);
    // Only note 3 gets a linked invoice; note 4 stays without one. Added after both saves, since a
    // save reloads the tables.
    CollegaDocumento("NA", 3, "", nota.data, "12/A", "2024-02-10");
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts, "R"));
    TDataSet& f = dc->DcVantix().TabellaFattureTS;
    // The first row is note 3: the collection has already copied the linked number and turned the
    // date text into a date.
    f.First();
    EXPECT_EQ(f.FieldByName("DocumentoRimborso")->AsString(), "12/A");
    EXPECT_DOUBLE_EQ(f.FieldByName("DataRimborso")->AsDateTime(), EncodeDate(2024, 2, 10));
    std::string file;
    const std::string tutte = JoinLines(Errori(ts, file));
    EXPECT_NE(tutte.find("Il rimborso 4 non indica il documento rimborsato"), std::string::npos)
        << tutte;
    // The refusal must name note 4 and leave note 3 out, so the user isn't sent to a document that
    // is in order.
    EXPECT_EQ(tutte.find("Il rimborso 3 "), std::string::npos) << tutte;
    EXPECT_FALSE(FileExists(file));
    // Without the one that names nothing, the file goes.
    f.Last();
    // Removes note 4 from the collected rows, where it is the last. The export works on these
    // rows, so the same object can write the file without a new collection.
    f.Delete();
    const std::string testo = Byte(Scrivi(ts));
    // The note's own number comes first and the refunded document's second; the dates follow the
    // same order.
    EXPECT_EQ(Valori(testo, "numDocumento"), (std::vector<std::string>{"3", "12/A"}));
    EXPECT_EQ(Valori(testo, "dataEmissione"),
              (std::vector<std::string>{"2024-03-15", "2024-02-10"}));
    ZV_SALTA_SENZA_SCHEMA();
    EXPECT_EQ(Valida(Shared() + "spese.xml"), "");
}

TEST_F(SistemaTSTest, LeSceltePerDocumentoDellElencoVinconoSulDocumento) {
    Doc opposto;
    opposto.codicePagamento = "MP05";
    Doc contanti;
    contanti.numero = 2;
    contanti.codicePagamento = "MP05";
    for (const Doc& d : {opposto, contanti}) Salva(d);
    // Both documents are stored with MP05, which alone would give a traced payment. The first gets
    // the opposition and an empty choice, the second a NO, so each setting is seen on one document
    // with the other as comparison.
    Filtrati([](TDataSet& f) {
        const bool primo = f.FieldByName("Fattura")->AsInteger() == 1;
        f.FieldByName("OpposizioneTS")->SetAsBoolean(primo);
        f.FieldByName("PagamentoTracciatoTS")->SetAsString(primo ? "" : "NO");
    });
    TvekMemTable& f = dc->TabellaDocumentiFiltrati;
    // Raccogli would pass the index table, which doesn't carry these choices. The settings are
    // written by hand here and the filtered list is passed instead.
    impostazioni_();
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(
        ts.RaccogliDati(f, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31), "", "FT", "I"));
    const std::string testo = Byte(Scrivi(ts));
    EXPECT_EQ(Valori(testo, "flagOpposizione"), (std::vector<std::string>{"1", "0"}));
    // The opposing citizen is not named.
    EXPECT_EQ(Valori(testo, "cfCittadino"), std::vector<std::string>{"RSSMRA80A01F205X"});
    const std::size_t secondo = testo.find("<documentoSpesa>", testo.find("<documentoSpesa>") + 1);
    // The single tax code must lie after the start of the second document, which shows that it is
    // the first, opposing one that has none.
    EXPECT_GT(testo.find("<cfCittadino>"), secondo);
    // An empty choice leaves the decision to the payment code, SI for MP05; an explicit NO wins
    // over the same code.
    EXPECT_EQ(Valori(testo, "pagamentoTracciato"), (std::vector<std::string>{"SI", "NO"}));
    ZV_SALTA_SENZA_SCHEMA();
    EXPECT_EQ(Valida(Shared() + "spese.xml"), "");
}

TEST_F(SistemaTSTest, UnProfessionistaNonScriveICodiciDellaStruttura) {
    // A health professional leaves the three codes empty: none is written or asked.
    Salva(Doc{});
    // Writes the usual row and then blanks the three codes, so the professional differs from the
    // structure in nothing else.
    impostazioni_ = [this] {
        ScriviImpostazioni(false, false, false, "SP", "");
        TvekMemTable& t = dc->DcVantix().TabellaSistemaTS;
        t.Edit();
        for (const char* campo : {"CodiceRegione", "CodiceAsl", "CodiceSsa"})
            t.FieldByName(campo)->SetAsString("");
        t.Post();
    };
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    const std::string testo = Byte(Scrivi(ts));
    // The owner's block holds the tax code alone: the elements of empty codes are left out
    // altogether and not written empty.
    EXPECT_NE(testo.find("\t<proprietario>\r\n\t\t<cfProprietario>RSSMRA70A01F205Z</cfProprietario>"
                         "\r\n\t</proprietario>"),
              std::string::npos)
        << testo;
    EXPECT_TRUE(ui.History().empty());
    ZV_SALTA_SENZA_SCHEMA();
    EXPECT_EQ(Valida(Shared() + "spese.xml"), "");
}

TEST_F(SistemaTSTest, UnaStrutturaDaTuttiETreICodici) {
    struct Caso {
        const char* regione;
        const char* asl;
        const char* ssa;
        const char* manca;
    };
    // The first two cases leave one code blank beside two filled ones; the last two have a code of
    // the wrong length, 4 characters for 6 and 2 for 3. Each must be reported by the name of its
    // own field.
    const Caso casi[] = {{"030", "", "123456", "'Codice ASL'"},
                         {"", "308", "123456", "'Codice regione'"},
                         {"030", "308", "1234", "'Codice SSA'"},
                         {"03", "308", "123456", "'Codice regione'"}};
    // Saved once for the four cases: the settings are written at each collection, so the document
    // needs no change.
    Salva(Doc{});
    for (const Caso& c : casi) {
        impostazioni_ = [this, c] {
            ScriviImpostazioni(false, false, false, "SP", "");
            TvekMemTable& t = dc->DcVantix().TabellaSistemaTS;
            t.Edit();
            t.FieldByName("CodiceRegione")->SetAsString(c.regione);
            t.FieldByName("CodiceAsl")->SetAsString(c.asl);
            t.FieldByName("CodiceSsa")->SetAsString(c.ssa);
            t.Post();
        };
        TSistemaTS ts(*dc, 0);
        ASSERT_TRUE(Raccogli(ts));
        std::string file;
        const std::vector<std::string> voci = Errori(ts, file);
        // One message per case: the two correct codes must not be reported along with the wrong
        // one.
        ASSERT_EQ(voci.size(), 1u) << JoinLines(voci);
        EXPECT_NE(voci[0].find(c.manca), std::string::npos) << voci[0];
        EXPECT_NE(voci[0].find("Solo per farmacie e strutture sanitarie"), std::string::npos)
            << voci[0];
        EXPECT_FALSE(FileExists(file));
    }
}

// --- a seeded corpus read back by the service's rules
// ---------------------------------------------

// What the service checks in a file, written from its schema and its rules, reading only the
// file: each fault found, as text.
std::vector<std::string> RegoleDelServizio(const std::string& xml) {
    std::vector<std::string> errori;
    // Reads the file with a parser of its own, in two passes: first it gathers the owner's fields
    // and the documents, then it applies the rules to them. It shares no code with the export, so
    // an error there isn't repeated here.
    QXmlStreamReader r(QByteArray::fromStdString(xml));
    // The leaf texts of the current block, by path below it.
    std::map<std::string, std::string> proprietario;
    std::set<std::string> documenti;
    // Fields are kept as lists under their path, so that a missing one and a repeated one can both
    // be seen. Expenses are kept apart, one map for each voceSpesa in file order.
    struct Documento {
        std::map<std::string, std::vector<std::string>> campi;
        std::vector<std::map<std::string, std::string>> voci;
    };
    std::vector<Documento> letti;
    // The names of the open elements from the root down: position 0 is the root, position 1 tells
    // the owner's block from a document, and the rest is the path inside it.
    std::vector<std::string> percorso;
    std::string testo;
    auto digits = [](const std::string& s, std::size_t n) {
        return s.size() == n && s.find_first_not_of("0123456789") == std::string::npos;
    };
    // Accepts digits, a point and exactly two more digits, with 1 to `interi` digits in front:
    // "25.00" has its point at 2 and a length of 2 + 3 = 5. A minus sign is not a digit, so a
    // negative amount fails here.
    auto decimale = [](const std::string& s, int interi) {
        const std::size_t p = s.find('.');
        return p != std::string::npos && p >= 1 && static_cast<int>(p) <= interi &&
               s.size() == p + 3 &&
               s.substr(0, p).find_first_not_of("0123456789") == std::string::npos &&
               s.substr(p + 1).find_first_not_of("0123456789") == std::string::npos;
    };
    while (!r.atEnd()) {
        const auto t = r.readNext();
        // The text is cleared at each start and each end, so a leaf is stored with its own
        // characters only. Documents and expenses are opened here, before their first field
        // arrives.
        if (t == QXmlStreamReader::StartElement) {
            percorso.push_back(r.name().toString().toStdString());
            testo.clear();
            if (percorso.back() == "documentoSpesa") letti.emplace_back();
            if (percorso.back() == "voceSpesa") letti.back().voci.emplace_back();
        } else if (t == QXmlStreamReader::Characters) {
            testo += r.text().toString().toStdString();
        } else if (t == QXmlStreamReader::EndElement) {
            const std::string nome = percorso.back();
            if (percorso.size() == 3 && percorso[1] == "proprietario") proprietario[nome] = testo;
            // Closing a container passes through here too and stores an entry with just the blanks
            // between its children; none of the rules below reads those entries.
            if (percorso.size() >= 3 && percorso[1] == "documentoSpesa") {
                if (percorso.size() >= 4 && percorso[2] == "voceSpesa")
                    letti.back().voci.back()[nome] = testo;
                else {
                    std::string chiave;
                    // Joins the names below the document, for example
                    // idSpesa/numDocumentoFiscale/numDocumento. The full path is needed because
                    // idRimborso holds elements with the same names.
                    for (std::size_t i = 2; i < percorso.size(); ++i)
                        chiave += (i > 2 ? "/" : "") + percorso[i];
                    letti.back().campi[chiave].push_back(testo);
                }
            }
            percorso.pop_back();
            testo.clear();
        }
    }
    // A file that can't be parsed was read only in part, so this single fault is returned and no
    // rule is applied to the rest.
    if (r.hasError()) return {"not well formed: " + r.errorString().toStdString()};
    const int codici =
        static_cast<int>(proprietario.count("codiceRegione") + proprietario.count("codiceAsl") +
                         proprietario.count("codiceSSA"));
    // A structure has the three codes and a professional none; one or two are a fault.
    if (codici != 0 && codici != 3) errori.push_back("structure codes incomplete");
    if (proprietario.count("cfProprietario") == 0) errori.push_back("no cfProprietario");
    const std::set<std::string> tipi = {"TK", "FC", "FV", "AS", "AD", "SR",
                                        "CT", "PI", "IC", "AA", "SV", "SP"};
    for (std::size_t d = 0; d < letti.size(); ++d) {
        const Documento& doc = letti[d];
        const std::string n = "document " + std::to_string(d + 1) + ": ";
        // Fetches a field that must occur exactly once. Otherwise it records the fault and gives
        // an empty string, so the rules after it can go on and may add a fault of their own.
        auto uno = [&](const std::string& campo) -> std::string {
            const auto i = doc.campi.find(campo);
            if (i == doc.campi.end() || i->second.size() != 1) {
                errori.push_back(n + "needs one " + campo);
                return {};
            }
            return i->second[0];
        };
        const std::string iva = uno("idSpesa/pIva");
        if (!digits(iva, 11)) errori.push_back(n + "pIva");
        const std::string numero = uno("idSpesa/numDocumentoFiscale/numDocumento");
        if (numero.empty() || numero.size() > 20 ||
            numero.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                     "0123456789_./\\-") != std::string::npos)
            errori.push_back(n + "numDocumento '" + numero + "'");
        // Together these four values identify a document, for example
        // 01234567890|2024-03-15|1|7/A. The set keeps those already seen, and a refused insert
        // means a duplicate.
        const std::string chiave = iva + "|" + uno("idSpesa/dataEmissione") + "|" +
                                   uno("idSpesa/numDocumentoFiscale/dispositivo") + "|" + numero;
        if (!documenti.insert(chiave).second) errori.push_back(n + "duplicate of " + chiave);
        const std::string operazione = uno("flagOperazione");
        // The length has to be checked as well: find reports an empty string, or two neighbouring
        // letters such as "IV", as found.
        if (std::string("IVRC").find(operazione) == std::string::npos || operazione.size() != 1)
            errori.push_back(n + "flagOperazione");
        // Both directions in one comparison: a refund without its document is a fault, and so is a
        // refunded document under another operation.
        if ((operazione == "R") != (doc.campi.count("idRimborso/pIva") == 1))
            errori.push_back(n + "idRimborso must come with a refund, and only then");
        const std::string tracciato = uno("pagamentoTracciato");
        if (tracciato != "SI" && tracciato != "NO") errori.push_back(n + "pagamentoTracciato");
        const std::string tipo = uno("tipoDocumento");
        if (tipo != "F" && tipo != "D") errori.push_back(n + "tipoDocumento");
        const std::string opposizione = uno("flagOpposizione");
        if (opposizione != "0" && opposizione != "1") errori.push_back(n + "flagOpposizione");
        const bool conCf = doc.campi.count("cfCittadino") > 0;
        if (opposizione == "1" && conCf) errori.push_back(n + "an opposing citizen is named");
        if (conCf) {
            const std::string cf = doc.campi.at("cfCittadino")[0];
            if (cf.size() != 16 ||
                cf.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string::npos)
                errori.push_back(n + "cfCittadino '" + cf + "'");
        }
        if (doc.voci.empty()) errori.push_back(n + "no voceSpesa");
        for (const auto& v : doc.voci) {
            const auto get = [&](const char* k) {
                const auto i = v.find(k);
                return i == v.end() ? std::string() : i->second;
            };
            if (tipi.count(get("tipoSpesa")) == 0) errori.push_back(n + "tipoSpesa");
            const std::string importo = get("importo");
            // Zero has the right form, so it must be excluded by its text.
            if (!decimale(importo, 5) || importo == "0.00")
                errori.push_back(n + "importo '" + importo + "'");
            const bool aliquota = v.count("aliquotaIVA") > 0, natura = v.count("naturaIVA") > 0;
            // True when both are present and when both are missing; exactly one of the two is
            // allowed.
            if (aliquota == natura) errori.push_back(n + "needs aliquotaIVA or naturaIVA");
            if (aliquota && !decimale(get("aliquotaIVA"), 3)) errori.push_back(n + "aliquotaIVA");
            if (natura && (get("naturaIVA").size() < 2 || get("naturaIVA").size() > 10))
                errori.push_back(n + "naturaIVA");
        }
    }
    return errori;
}

// Ten runs of random documents. A run with nothing wrong must give a file that passes the schema,
// the rules above and a comparison with the numbers and amounts that were put in; a run with one
// faulty document must give no file.
TEST_F(SistemaTSTest, UnCorpusCasualeDiDocumentiDaFileCheIlServizioAccetta) {
    ZV_SALTA_SENZA_SCHEMA();
    // The fixed seed makes a failing run repeatable. The draws share one generator, so adding or
    // moving a call to tra changes all the documents that follow.
    std::mt19937 caso(20240315u);
    auto tra = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(caso); };
    // The empty modifier is listed twice, so two draws in five leave the number plain.
    const char* const modificatori[] = {"", "", "A", "B", "bis"};
    const char* const pagamenti[] = {"", "MP01", "MP02", "MP05", "MP08", "MP12"};
    // A rate above zero comes with no nature and rate zero always with one, so no line drawn from
    // here is refused.
    const std::pair<double, const char*> ive[] = {{22, ""}, {10, ""}, {0, "N4"}, {0, "N2.2"}};
    const char* const tipi[] = {"SP", "FC", "TK", "", "sp"};
    int scritti = 0, rifiutati = 0;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Salva appends to the index table, so without this the documents of earlier runs would be
        // exported again.
        dc->TabellaFatture.EmptyTable();
        const bool struttura = tra(0, 1) == 1;
        impostazioni_ = [this, struttura] {
            ScriviImpostazioni(false, false, false, "SP", "");
            if (struttura) return;
            TvekMemTable& t = dc->DcVantix().TabellaSistemaTS;
            t.Edit();
            for (const char* campo : {"CodiceRegione", "CodiceAsl", "CodiceSsa"})
                t.FieldByName(campo)->SetAsString("");
            t.Post();
        };
        // A run in three holds one document the service would refuse.
        const bool guasto = tra(0, 2) == 0;
        const int n = tra(1, 6);
        std::vector<std::string> numeri;
        std::vector<long long> totali;
        std::set<std::string> usati;
        for (int i = 0; i < n; ++i) {
            Doc d;
            d.numero = tra(1, 4);
            d.modificatore = modificatori[tra(0, 4)];
            // A number and modifier already used in this run is skipped, so a run may hold fewer
            // than n documents. The first one is never skipped, which is why the faulty line below
            // can count on i being 0.
            if (!usati.insert(IntToStr(d.numero) + "/" + d.modificatore).second) continue;
            // Days stop at 28 so that the date exists in each month.
            d.data = EncodeDate(2024, tra(1, 12), tra(1, 28));
            d.pagamento = d.data;
            d.codicePagamento = pagamenti[tra(0, 5)];
            d.codiceFiscale = tra(0, 1) ? "RSSMRA80A01F205X" : "rssmra80a01f205x";
            d.cliente = "Società Caffè " + std::to_string(i);
            d.voci.clear();
            // The expected total is kept in whole cents; adding prices as floating point could
            // drift by a cent and fail without cause.
            long long centesimi = 0;
            for (int l = tra(1, 4); l > 0; --l) {
                const auto& [aliquota, natura] = ive[tra(0, 3)];
                // Prices go from 1.00 to 500.00 and quantities up to 3, so a line stays at or
                // below 1500.00, far from the limit of importo.
                const int prezzo = tra(100, 50000);
                const int quantita = tra(1, 3);
                d.voci.emplace_back(quantita, prezzo / 100.0, tipi[tra(0, 4)], aliquota, natura);
                centesimi += static_cast<long long>(prezzo) * quantita;
                if (tra(0, 3) == 0) {
                    // A discount on that line, of the same type and VAT.
                    const int sconto = tra(1, prezzo * quantita - 1);
                    // The discount starts as a copy of the line, so type and VAT are equal and the
                    // two can be netted. It is at least one cent smaller than the line: on a line
                    // of 1.00 it goes up to 0.99, which leaves a positive amount.
                    Voce v = d.voci.back();
                    v.quantita = 1;
                    v.prezzo = -sconto / 100.0;
                    d.voci.push_back(v);
                    centesimi -= sconto;
                }
                // A descriptive line now and then, with nothing added to the cents: it must vanish
                // without changing the total.
                if (tra(0, 4) == 0) d.voci.emplace_back(0, 0, "SP", 22, "", true);
            }
            // Rate zero without a nature, which the export refuses. Its amount isn't added to the
            // cents because a faulty run never reaches the comparison of the totals.
            if (guasto && i == 0) d.voci.emplace_back(1, 5, "SP", 0, "");
            Salva(d);
            numeri.push_back(IntToStr(d.numero) +
                             (d.modificatore.empty() ? "" : "/" + d.modificatore));
            totali.push_back(centesimi);
        }
        archivio->SalvaElencoCorrente(2024);
        TSistemaTS ts(*dc, 0);
        ASSERT_TRUE(Raccogli(ts));
        const std::string file = Shared() + "spese.xml";
        // The file name is the same in each run, so the previous file must go before its existence
        // can prove anything.
        DeleteFile(file);
        if (guasto) {
            std::string scritto;
            const std::vector<std::string> voci = Errori(ts, scritto);
            EXPECT_FALSE(voci.empty());
            EXPECT_FALSE(FileExists(file));
            ++rifiutati;
            continue;
        }
        // No dialog answer is queued here, since a valid set is expected to be written without a
        // question.
        Scrivi(ts);
        ASSERT_TRUE(FileExists(file));
        ++scritti;
        const std::string testo = Byte(file);
        EXPECT_EQ(Valida(file), "");
        for (const std::string& e : RegoleDelServizio(testo)) ADD_FAILURE() << e;
        EXPECT_EQ(Valori(testo, "codiceSSA").size(), struttura ? 1u : 0u);
        // Every document once, by its printed number, with the sum of its lines: netting
        // moves amounts between expenses, never changes a document's total.
        std::vector<std::string> scrittiNumeri = Valori(testo, "numDocumento");
        // A multiset ignores the order but counts repetitions, so a document written twice or left
        // out is noticed.
        std::multiset<std::string> attesi(numeri.begin(), numeri.end());
        EXPECT_EQ(std::multiset<std::string>(scrittiNumeri.begin(), scrittiNumeri.end()), attesi);
        long long atteso = 0, letto = 0;
        for (long long t : totali) atteso += t;
        // Each amount is turned back into cents and rounded, because a decimal text such as 0.29
        // times 100 need not give a whole number exactly.
        for (const std::string& i : Valori(testo, "importo"))
            letto += std::llround(std::stod(i) * 100);
        EXPECT_EQ(letto, atteso);
    }
    // Guards the test itself: if the draws gave hardly any valid runs, or no refused one, the
    // checks above would prove little.
    EXPECT_GT(scritti, 3);
    EXPECT_GT(rifiutati, 0);
}

// --- properties ----------------------------------------------------------------------------------

TEST_F(SistemaTSTest, PropertiesNellOrdineDelloStrumento) {
    // The inputs of one call and the two values that depend on them: the environment's name and
    // the output path.
    struct Caso {
        int ambiente;
        std::string ingresso;
        int funzione;
        std::vector<std::string> aggiuntive;
        const char* ambienteAtteso;
        std::string uscitaAttesa;
    };
    const std::string tmp = PercorsoTempSistemaTS("");
    const std::string cert = PercorsoSistemaTS("SanitelCF.cer");
    // Environment 0 gives TEST and 1 gives PRODUZIONE. The output name puts _ENC before the
    // extension, and an empty input gives just "_ENC". Extra lines must come after the fixed ones,
    // in the order given.
    const Caso casi[] = {
        {0, "/dati/spese 2024.xml", 1, {}, "AMBIENTE=TEST", "/dati/spese 2024_ENC.xml"},
        {1, "", 5, {"PROTOCOLLO=24010112345678"}, "AMBIENTE=PRODUZIONE", "_ENC"},
        {0, "", 7, {"PROTOCOLLO=1", "OUTPUT_PATH=/t/DettaglioCsv.csv"}, "AMBIENTE=TEST", "_ENC"}};
    // No document is collected here: the properties depend on the settings, the company and the
    // arguments, so writing the settings row is enough.
    impostazioni_();
    for (const Caso& c : casi) {
        TSistemaTS ts(*dc, c.ambiente);
        std::vector<std::string> atteso{"TIPO_FUNZIONE=" + std::to_string(c.funzione),
                                        c.ambienteAtteso,
                                        "VERBOSE=TRUE",
                                        "FILE_SCAMBIO=" + tmp + "SistemaTS_Scambio.txt",
                                        "XML_PATH_INPUT=" + c.ingresso,
                                        "XML_PATH_OUTPUT=" + c.uscitaAttesa,
                                        "ZIP_PATH=" + tmp + "SistemaTS.zip",
                                        "CERT_PATH=" + cert,
                                        "SISTEMATS_UTENTE=UTENTE1",
                                        "SISTEMATS_PASSWORD=pa=ss",
                                        "SISTEMATS_PINCODE=1234567890",
                                        "CERT_PASSPHRASE=frase",
                                        "CF_PROPRIETARIO=RSSMRA70A01F205Z",
                                        "CODICE_REGIONE=030",
                                        "CODICE_ASL=308",
                                        "CODICE_SSA=123456"};
        for (const std::string& r : c.aggiuntive) atteso.push_back(r);
        EXPECT_EQ(ts.ScriviProperties(c.ingresso, c.funzione, c.aggiuntive), atteso) << c.funzione;
    }
}

// --- the tool's runs --------------------------------------------------------------------------

// A stand-in for the tool: a launcher script that keeps the properties it was given (and their
// mode), counts its runs, copies the scripted answer to the result file, writes a file at
// OUTPUT_PATH when asked and ends with the scripted code.
class StrumentoTS : public SistemaTSTest {
protected:
    // Adds a recorder for the files the program would open on the desktop. The callback points
    // into this object and must be taken away in TearDown before it dies.
    void SetUp() override {
        SistemaTSTest::SetUp();
        ImpostaApriFileSistemaTS([this](const std::string& t) { aperti.push_back(t); });
    }
    void TearDown() override {
        ImpostaApriFileSistemaTS(nullptr);
        SistemaTSTest::TearDown();
    }

    // Writes the script that plays the tool and sets it as the Java launcher. Its third argument
    // is the properties file. The exit code and the answer are fixed when the script is written,
    // so a test that loops over cases calls this again for each one; 100 is the code the program
    // takes as success.
    void Finto(int codice, const std::string& risposta, bool scriviUscita = true) {
        const std::string fixture = Shared() + "risposta.txt";
        ::unlink(fixture.c_str());
        // The old answer is removed first. With an empty answer the script finds nothing to copy,
        // which plays a tool that ends without a result.
        if (!risposta.empty()) WriteFileAtomically(fixture, risposta);
        const std::string java = Shared() + "java";
        const std::string s = Shared();
        // The properties are copied together with their mode while the script runs, because the
        // program deletes the original afterwards. The lines end in CRLF, so the script strips the
        // carriage return from OUTPUT_PATH; left in, it would become part of the file name.
        WriteFileAtomically(
            java,
            "#!/bin/sh\n"
            "cp \"$3\" '" +
                s +
                "proprieta.copia'\n"
                "stat -c %a \"$3\" > '" +
                s +
                "proprieta.modo'\n"
                "echo \"$2\" >> '" +
                s +
                "esecuzioni'\n"
                "[ -f '" +
                fixture + "' ] && cp '" + fixture + "' '" + PercorsoTempSistemaTS(NomeScambioTs) +
                "'\n" +
                (scriviUscita ? "out=$(sed -n 's/^OUTPUT_PATH=//p' \"$3\" | tr -d '\\r')\n"
                                "[ -n \"$out\" ] && printf 'ricevuta' > \"$out\"\n"
                              : "") +
                "exit " + std::to_string(codice) + "\n");
        // Without the execute permission the script could not be started as a program.
        chmod(java.c_str(), 0755);
        GetConfigurazione()->WriteString("FatturaElettronica", "PercorsoJava", java);
    }
    // The script adds one line per run, so the lines are the runs. No file means that the tool was
    // never started. Tests that loop delete the file between cases to count each one from zero.
    int Esecuzioni() {
        const std::string f = Shared() + "esecuzioni";
        if (!FileExists(f)) return 0;
        const std::string t = Byte(f);
        return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
    }
    // Gives the copy the script made, or "<assente>" when it never ran, which can't be confused
    // with empty properties.
    std::string Proprieta() {
        const std::string f = Shared() + "proprieta.copia";
        return FileExists(f) ? Byte(f) : std::string("<assente>");
    }

    // Documents 1 and 2 selected, 3 not, in the saved index of 2024; the list the main window
    // passes is the filtered copy of that index.
    void TreDocumenti() {
        // Document 2 carries a modifier, so storing its protocol works only if number and modifier
        // are both used to find it.
        Doc a;
        Doc b;
        b.numero = 2;
        b.modificatore = "bis";
        Doc c;
        c.numero = 3;
        c.selezionato = false;
        for (const Doc& d : {a, b, c}) Salva(d);
        Filtrati();
    }
    // Unlike Raccogli it passes the filtered list, as the main window does, while the protocol
    // goes to the saved index.
    bool RaccogliFiltrati(TSistemaTS& ts) {
        impostazioni_();
        return ts.RaccogliDati(dc->TabellaDocumentiFiltrati, EncodeDate(2024, 1, 1),
                               EncodeDate(2024, 12, 31), "", "FT", "I");
    }
    // "protocol|acceptance" of a document as its index file on disk holds it.
    std::string ProtocolloSalvato(int numero, const std::string& modificatore = "") {
        // Reloads the year so that the answer comes from what was saved. "P77|" means a protocol
        // without a date, and "|" a document found with neither.
        archivio->ImpostaTipologia("FT");
        archivio->CaricaElencoDocumenti(2024);
        if (!archivio->TrovaDocumento(numero, modificatore)) return "<assente>";
        TDataSet& e = dc->TabellaFatture;
        return e.FieldByName("Protocollo")->AsString() + "|" +
               (e.FieldByName("DataAccoglienza")->IsNull()
                    ? std::string()
                    : FormatDateTime("dd/mm/yyyy hh:nn:ss",
                                     e.FieldByName("DataAccoglienza")->AsDateTime()));
    }
    // The history grows over the whole test; those that loop over cases remember its size first
    // and compare only the tail.
    std::vector<std::string> Testi() {
        std::vector<std::string> t;
        for (const auto& a : ui.History()) t.push_back(a.text);
        return t;
    }

    std::vector<std::string> aperti;
};

// The answer of an accepted sending, in the form the program reads: one "OK: key:value" per line,
// with an error identifier that is empty on success.
constexpr const char* kInvioRiuscito =
    "OK: Esito Webservice:0\r\n"
    "OK: Descrizione esito webservice:Invio accolto\r\n"
    "OK: IdErrore:\r\n"
    "OK: Protocollo:24031512345678901\r\n"
    "OK: Data accoglienza:15-03-2024 10:20:30\r\n";

// What each function writes into the properties, byte for byte, and the mode the tool sees.
struct CasoFunzione {
    // One function of the tool: the public call that triggers it, the lines it adds to the common
    // ones and whether it works on a file.
    const char* nome;
    int funzione;
    std::function<void(StrumentoTS&, TSistemaTS&, const std::string& xml)> esegui;
    // Lines after CODICE_SSA.
    std::vector<std::string> aggiuntive;
    bool conFile;
};

// The dialog queue is protected in the fixture; this opens it to the lambdas of the cases.
class Funzioni : public StrumentoTS, public ::testing::WithParamInterface<CasoFunzione> {
public:
    ScriptedUi& Ui() { return ui; }
};

TEST_P(Funzioni, PropertiesByteEsattiModo0600EFileEliminato) {
    const CasoFunzione& c = GetParam();
    Salva(Doc{});
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    ts.CartellaTemplate = cartellaTemplate;
    // The tool succeeds but the service's outcome is negative and the certificate status unknown.
    // Each call therefore stops after its first run, and a single answer serves the seven
    // functions.
    Finto(100, "OK: Esito Webservice:1\r\nOK: EsitoCert:9 - ignoto\r\n");
    const std::string xml = Shared() + "spese 2024.xml";
    c.esegui(*this, ts, xml);
    const std::string tmp = PercorsoTempSistemaTS("");
    // The lines before the extra ones are the same for each function. Only the function number and
    // the two paths vary: without a file the input is empty and the output is "_ENC".
    std::string atteso = "TIPO_FUNZIONE=" + std::to_string(c.funzione) +
                         "\r\nAMBIENTE=TEST\r\nVERBOSE=TRUE\r\nFILE_SCAMBIO=" + tmp +
                         "SistemaTS_Scambio.txt\r\nXML_PATH_INPUT=" + (c.conFile ? xml : "") +
                         "\r\nXML_PATH_OUTPUT=" +
                         (c.conFile ? Shared() + "spese 2024_ENC.xml" : std::string("_ENC")) +
                         "\r\nZIP_PATH=" + tmp +
                         "SistemaTS.zip\r\nCERT_PATH=" + PercorsoSistemaTS("SanitelCF.cer") +
                         "\r\nSISTEMATS_UTENTE=UTENTE1\r\nSISTEMATS_PASSWORD=pa=ss\r\n"
                         "SISTEMATS_PINCODE=1234567890\r\nCERT_PASSPHRASE=frase\r\n"
                         "CF_PROPRIETARIO=RSSMRA70A01F205Z\r\nCODICE_REGIONE=030\r\n"
                         "CODICE_ASL=308\r\nCODICE_SSA=123456\r\n";
    for (const std::string& r : c.aggiuntive) atteso += r + "\r\n";
    EXPECT_EQ(Proprieta(), atteso);
    // The mode is read while the script runs: the file holds password and pincode in clear, so no
    // other user may read it even during the run.
    EXPECT_EQ(Byte(Shared() + "proprieta.modo"), "600\n");
    // Once the call returns the properties must be gone, whatever the outcome was.
    EXPECT_FALSE(FileExists(PercorsoPrivatoSistemaTS(NomeProprietaTs)));
    EXPECT_EQ(Esecuzioni(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    DaUnoASette, Funzioni,
    ::testing::Values(
        CasoFunzione{"Cifratura",
                     1,
                     [](StrumentoTS& t, TSistemaTS& ts, const std::string& xml) {
                         // Encrypting alone ends with one message.
                         static_cast<Funzioni&>(t).Ui().AnswerMessage(IDOK);
                         ts.Esporta(xml, true, 1);
                     },
                     {},
                     true},
        CasoFunzione{"Invio",
                     2,
                     [](StrumentoTS& t, TSistemaTS& ts, const std::string& xml) {
                         // Two answers: one for the export, which succeeded, and one for the
                         // sending, which the service refused.
                         static_cast<Funzioni&>(t).Ui().AnswerMessage(IDOK).AnswerMessage(IDOK);
                         ts.Esporta(xml, true, 2);
                     },
                     {},
                     true},
        CasoFunzione{"VerificaCertificato",
                     3,
                     [](StrumentoTS&, TSistemaTS& ts, const std::string&) {
                         EXPECT_TRUE(ts.VerificaCertificato(false));
                     },
                     {},
                     false},
        CasoFunzione{"RegistraCertificato",
                     4,
                     [](StrumentoTS&, TSistemaTS& ts, const std::string&) {
                         EXPECT_TRUE(ts.VerificaCertificato(true));
                     },
                     {},
                     false},
        CasoFunzione{"Esito",
                     5,
                     [](StrumentoTS& t, TSistemaTS& ts, const std::string&) {
                         static_cast<Funzioni&>(t).Ui().AnswerMessage(IDOK);
                         EXPECT_TRUE(ts.VerificaEsito("P1"));
                     },
                     {"PROTOCOLLO=P1"},
                     false},
        CasoFunzione{"RicevutaPDF",
                     6,
                     [](StrumentoTS& t, TSistemaTS& ts, const std::string&) {
                         // The first answer closes the error message, the second declines to open
                         // the log. The result is false because the outcome was not zero.
                         static_cast<Funzioni&>(t).Ui().AnswerMessage(IDOK).AnswerMessage(IDNO);
                         EXPECT_FALSE(ts.ScaricaRicevutaPDF("P1", "/t/RicevutaPDF.pdf"));
                     },
                     {"PROTOCOLLO=P1", "OUTPUT_PATH=/t/RicevutaPDF.pdf"},
                     false},
        CasoFunzione{"DettaglioCSV",
                     7,
                     [](StrumentoTS& t, TSistemaTS& ts, const std::string&) {
                         static_cast<Funzioni&>(t).Ui().AnswerMessage(IDOK).AnswerMessage(IDNO);
                         EXPECT_FALSE(ts.ScaricaDettaglioErrori("P1", "/t/DettaglioCsv.csv"));
                     },
                     {"PROTOCOLLO=P1", "OUTPUT_PATH=/t/DettaglioCsv.csv"},
                     false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(StrumentoTS, UnaCifraturaFallitaLoDiceEOffreIlLog) {
    Salva(Doc{});
    TSistemaTS ts(*dc, 1);
    ASSERT_TRUE(Raccogli(ts));
    ts.CartellaTemplate = cartellaTemplate;
    // Any exit code other than 100 is a failure; this one must appear in brackets in the message.
    Finto(3, "OK: Funzione: 1\r\n");
    // Closes the error and then accepts the offer of the log, which must open the tool's result
    // file through the recorded callback.
    ui.AnswerMessage(IDOK).AnswerMessage(IDYES);
    ts.Esporta(Shared() + "spese.xml", true, 1);
    EXPECT_EQ(Testi(), (std::vector<std::string>{"Errore durante l'esportazione (3)",
                                                 "Si desidera visualizzare il log "
                                                 "dell'esportazione?"}));
    EXPECT_EQ(aperti, std::vector<std::string>{PercorsoTempSistemaTS(NomeScambioTs)});
    EXPECT_NE(Proprieta().find("AMBIENTE=PRODUZIONE\r\n"), std::string::npos);
    EXPECT_FALSE(FileExists(PercorsoPrivatoSistemaTS(NomeProprietaTs)));
}

TEST_F(StrumentoTS, UnLauncherCheNonPartePerdeComunqueLeProprieta) {
    Salva(Doc{});
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    // This path names no file, so the run can't even start.
    GetConfigurazione()->WriteString("FatturaElettronica", "PercorsoJava", Shared() + "manca");
    // The launcher warning, then the start failure.
    ui.AnswerMessage(IDOK).AnswerMessage(IDOK);
    // A launcher that doesn't start gives −1. The properties were written before the attempt, and
    // they must be deleted on this path as well.
    EXPECT_EQ(ts.EseguiStrumento("", 3, true, {}), -1);
    EXPECT_EQ(ui.History().size(), 2u);
    EXPECT_FALSE(FileExists(PercorsoPrivatoSistemaTS(NomeProprietaTs)));
    // One left by a crash goes at the next start.
    WriteFileAtomically(PercorsoPrivatoSistemaTS(NomeProprietaTs), "SISTEMATS_PASSWORD=x\r\n");
    // Covers a program that ended before it could clean up: the leftover is planted by hand, and
    // the call made at the start removes it.
    EliminaProprietaTsResidue();
    EXPECT_FALSE(FileExists(PercorsoPrivatoSistemaTS(NomeProprietaTs)));
}

TEST_F(StrumentoTS, UnInvioRiuscitoRegistraIlProtocolloSuOgniDocumentoSelezionato) {
    TreDocumenti();
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(RaccogliFiltrati(ts));
    ts.CartellaTemplate = cartellaTemplate;
    Finto(100, kInvioRiuscito);
    // One answer for the export and one for the sending. The protocol must be stored by the time
    // Esporta returns.
    ui.AnswerMessage(IDOK).AnswerMessage(IDOK);
    ts.Esporta(Shared() + "spese.xml", true, 2);
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(ui.History()[0].text, "Esportazione avvenuta con successo!");
    EXPECT_EQ(ui.History()[1].text,
              "Invio a SistemaTS avvenuto con successo!\n\nData accoglienza: " +
                  DateTimeToStr(EncodeDate(2024, 3, 15) + EncodeTime(10, 20, 30, 0)) +
                  "\n\nProtocollo:24031512345678901");
    // The message shows the acceptance with its time, 10:20:30, while the index keeps only the
    // day, so the stored value reads midnight.
    EXPECT_EQ(ProtocolloSalvato(1), "24031512345678901|15/03/2024 00:00:00");
    EXPECT_EQ(ProtocolloSalvato(2, "bis"), "24031512345678901|15/03/2024 00:00:00");
    // Document 3 was not selected: it is found, with neither protocol nor date.
    EXPECT_EQ(ProtocolloSalvato(3), "|");
}

TEST_F(StrumentoTS, UnaDataIlleggibileRegistraComunqueIlProtocollo) {
    TreDocumenti();
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(RaccogliFiltrati(ts));
    ts.CartellaTemplate = cartellaTemplate;
    // The sending was accepted, but its date is in another form and has no time.
    Finto(100,
          "OK: Esito Webservice:0\r\nOK: Protocollo:P77\r\nOK: Data accoglienza:2024-03-15\r\n");
    ui.AnswerMessage(IDOK).AnswerMessage(IDOK);
    ts.Esporta(Shared() + "spese.xml", true, 2);
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_NE(ui.History()[1].text.find("non leggibile (\"2024-03-15\")"), std::string::npos)
        << ui.History()[1].text;
    // The protocol is stored although the date could not be read, and the date stays empty. Losing
    // the protocol would leave the sending without its reference.
    EXPECT_EQ(ProtocolloSalvato(1), "P77|");
    EXPECT_EQ(ProtocolloSalvato(2, "bis"), "P77|");
}

TEST_F(StrumentoTS, UnDocumentoScomparsoNonFaPerdereIlProtocolloAgliAltri) {
    TreDocumenti();
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(RaccogliFiltrati(ts));
    // Document 1 leaves the index after the collection.
    archivio->ImpostaTipologia("FT");
    // The row is deleted from a freshly loaded index, which is then saved, so the collected data
    // still lists a document that the archive no longer has.
    archivio->CaricaElencoDocumenti(2024);
    ASSERT_TRUE(archivio->TrovaDocumento(1, ""));
    dc->TabellaFatture.Delete();
    archivio->SalvaElencoCorrente(2024);
    ui.AnswerMessage(IDOK);
    // RegistraProtocollo is called directly, without a sending. It returns false and names the
    // missing document with its year, but goes on with the others.
    EXPECT_FALSE(ts.RegistraProtocollo("P9", EncodeDate(2024, 4, 1)));
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.History()[0].text.find("documenti:\n1 (2024)"), std::string::npos)
        << ui.History()[0].text;
    EXPECT_EQ(ProtocolloSalvato(2, "bis"), "P9|01/04/2024 00:00:00");
}

TEST_F(StrumentoTS, UnInvioRifiutatoMostraEsitoDescrizioneEIdentificativo) {
    struct Caso {
        const char* risposta;
        std::vector<std::string> testi;
    };
    // Three refusals. The first has outcome, description and identifier, and the message joins
    // them; the second has only a textual outcome, so the other two places stay empty; the third
    // has no outcome at all and adds no message after the export's.
    const Caso casi[] = {
        {"OK: Esito Webservice:12\r\nOK: Descrizione esito webservice:Credenziali errate\r\n"
         "OK: IdErrore:E7\r\n",
         {"Esportazione avvenuta con successo!",
          "Errore invio SistemaTS: 12 - Credenziali errate (E7)"}},
        {"OK: Esito Webservice:KO\r\n",
         {"Esportazione avvenuta con successo!", "Errore invio SistemaTS: KO -  ()"}},
        {"OK: Funzione: 2\r\n", {"Esportazione avvenuta con successo!"}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.risposta);
        // The cases share one data module, so the collected table is closed before the next set of
        // documents is made.
        dc->DcVantix().TabellaFattureTS.Close();
        TreDocumenti();
        TSistemaTS ts(*dc, 0);
        ASSERT_TRUE(RaccogliFiltrati(ts));
        ts.CartellaTemplate = cartellaTemplate;
        Finto(100, c.risposta);
        const auto prima = ui.History().size();
        for (std::size_t i = 0; i < c.testi.size(); ++i) ui.AnswerMessage(IDOK);
        ts.Esporta(Shared() + "spese.xml", true, 2);
        const std::vector<std::string> tutti = Testi();
        std::vector<std::string> t(tutti.begin() + static_cast<long>(prima), tutti.end());
        EXPECT_EQ(t, c.testi);
        // A refused sending must leave the index as it was, with no protocol on a document that
        // was selected.
        EXPECT_EQ(ProtocolloSalvato(1), "|");
        // TreDocumenti appends its three rows again in the next case, so the index is emptied
        // here.
        dc->TabellaFatture.EmptyTable();
    }
}

TEST_F(StrumentoTS, LoStatoDelCertificatoDaOgniRisposta) {
    struct Caso {
        const char* nome;
        int codice;
        const char* risposta;
        bool registra;
        // The answers to give, in order, and then the texts expected. An empty pair means that no
        // dialog may appear.
        std::vector<int> risposte;
        std::vector<std::string> testi;
        bool esito;
        int esecuzioni;
    };
    // The status is the number between the colon and the dash of "EsitoCert:0 - OK". 0 is
    // installed, 1 undetermined and 2 not registered, which leads to a question. Without the dash,
    // or without the line, the status can't be verified; another number shows nothing. The result
    // is false only when the tool itself fails.
    const Caso casi[] = {
        {"Installato",
         100,
         "OK: EsitoCert:0 - OK",
         false,
         {IDOK},
         {"Il certificato per SistemaTS risulta essere correttamente installato."},
         true,
         1},
        {"Indeterminato",
         100,
         "OK: EsitoCert:1 - ?",
         false,
         {IDOK},
         {"Non è stato possibile determinare lo stato del certificato per SistemaTS."},
         true,
         1},
        {"NonRegistratoRifiuta",
         100,
         "OK: EsitoCert:2 - no",
         false,
         {IDNO},
         {"Il certificato per SistemaTS sembra non essere registrato. Si desidera registrare?"},
         true,
         1},
        {"NonRegistratoRegistraMaFallisce",
         100,
         "OK: EsitoCert:2 - no",
         false,
         {IDYES, IDOK},
         {"Il certificato per SistemaTS sembra non essere registrato. Si desidera registrare?",
          "Non è stato possibile registrare lo stato del certificato per SistemaTS."},
         true,
         2},
        {"SenzaTrattino",
         100,
         "OK: EsitoCert:0",
         false,
         {IDOK},
         {"Non è stato possibile verificare lo stato del certificato per SistemaTS."},
         true,
         1},
        {"Vuoto",
         100,
         "OK: Funzione: 3",
         false,
         {IDOK},
         {"Non è stato possibile verificare lo stato del certificato per SistemaTS."},
         true,
         1},
        {"CodiceIgnoto", 100, "OK: EsitoCert:7 - x", false, {}, {}, true, 1},
        {"StrumentoFallito", 4, "OK: EsitoCert:0 - OK", false, {}, {}, false, 1},
    };
    // One settings row serves the whole loop; no documents are needed to ask about the
    // certificate.
    impostazioni_();
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ::unlink((Shared() + "esecuzioni").c_str());
        Finto(c.codice, c.risposta);
        const auto prima = ui.History().size();
        for (int r : c.risposte) ui.AnswerMessage(r);
        TSistemaTS ts(*dc, 0);
        EXPECT_EQ(ts.VerificaCertificato(c.registra), c.esito);
        const std::vector<std::string> tutti = Testi();
        std::vector<std::string> t(tutti.begin() + static_cast<long>(prima), tutti.end());
        EXPECT_EQ(t, c.testi);
        // Accepting the registration starts the tool a second time, so that case counts two runs
        // and the others one.
        EXPECT_EQ(Esecuzioni(), c.esecuzioni);
    }
}

TEST_F(StrumentoTS, LEsitoMostraIBlocchiPositiviSenzaPrefisso) {
    impostazioni_();
    // Two positive blocks are announced, 0 and 1. Block 10 is there as a trap: its name begins
    // like that of block 1, so a search by prefix would also show "Estraneo".
    Finto(100,
          "OK: Esito Webservice:0\r\n"
          "OK: Esiti Positivi:2\r\n"
          "OK: Esito Positivo 0\r\n"
          "OK: Protocollo: 24031512345678901\r\n"
          "OK: Documenti accolti: 2\r\n"
          "OK: Fine Esito Positivo 0\r\n"
          "OK: Esito Positivo 1\r\n"
          "OK: Documenti scartati: 0\r\n"
          "OK: Fine Esito Positivo 1\r\n"
          "OK: Esito Positivo 10\r\n"
          "OK: Estraneo\r\n"
          "OK: Fine Esito Positivo 10\r\n");
    ui.AnswerMessage(IDOK);
    TSistemaTS ts(*dc, 0);
    EXPECT_TRUE(ts.VerificaEsito("24031512345678901"));
    // Only the lines inside the two blocks are shown, one after the other, without "OK: " and
    // without the lines that open and close them.
    EXPECT_EQ(Testi(), std::vector<std::string>{"Protocollo: 24031512345678901\n"
                                                "Documenti accolti: 2\n"
                                                "Documenti scartati: 0\n"});
}

TEST_F(StrumentoTS, LEsitoNeiCasiDiErrore) {
    struct Caso {
        const char* nome;
        const char* protocollo;
        int codice;
        const char* risposta;
        std::vector<int> risposte;
        std::vector<std::string> testi;
        bool esito;
        int esecuzioni;
    };
    const std::string c =
        "Si è verificato un errore in fase di colloquio con i servizi per SistemaTS";
    // An empty protocol is refused before the tool starts, hence zero runs. When the tool ran, the
    // result is true even if the service reported an error, which is shown with its outcome when
    // there is one. A tool that failed gives false and offers the log.
    const Caso casi[] = {
        {"ProtocolloVuoto",
         "",
         100,
         "",
         {IDOK},
         {"Il numero di protocollo non può essere vuoto"},
         false,
         0},
        {"EsitoVuoto", "P", 100, "OK: Funzione: 5", {IDOK}, {c + "."}, true, 1},
        {"EsitoNumerico",
         "P",
         100,
         "OK: Esito Webservice:3",
         {IDOK},
         {c + " (EsitoWS: 3)."},
         true,
         1},
        {"EsitoTestuale",
         "P",
         100,
         "OK: Esito Webservice:X",
         {IDOK},
         {c + " (EsitoWS: X)."},
         true,
         1},
        {"StrumentoFallito",
         "P",
         5,
         "",
         {IDNO},
         {"Si desidera visualizzare il log del colloquio?"},
         false,
         1},
    };
    impostazioni_();
    // Each case resets the run counter and gets its own script, and its texts are taken from the
    // history after the position noted in `prima`.
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        ::unlink((Shared() + "esecuzioni").c_str());
        Finto(k.codice, k.risposta);
        const auto prima = ui.History().size();
        for (int r : k.risposte) ui.AnswerMessage(r);
        TSistemaTS ts(*dc, 0);
        EXPECT_EQ(ts.VerificaEsito(k.protocollo), k.esito);
        const std::vector<std::string> tutti = Testi();
        std::vector<std::string> t(tutti.begin() + static_cast<long>(prima), tutti.end());
        EXPECT_EQ(t, k.testi);
        EXPECT_EQ(Esecuzioni(), k.esecuzioni);
    }
}

TEST_F(StrumentoTS, RicevutaEDettaglioDaOgniRisposta) {
    struct Caso {
        const char* nome;
        bool pdf;
        int codice;
        const char* risposta;
        // False plays a tool that reports success without writing the file it was asked for.
        bool scriviUscita;
        std::vector<int> risposte;
        std::vector<std::string> testi;
        bool esito;
    };
    const std::string c =
        "Si è verificato un errore in fase di colloquio con i servizi per SistemaTS";
    // A download counts only if the tool ended well, the outcome is zero and the file is there;
    // blanks around the zero are ignored. A negative or missing outcome is shown, the latter as
    // UNKNOWN. Receipt and detail differ in the texts. When the tool fails and leaves no result,
    // false comes back with no dialog.
    const Caso casi[] = {
        {"PdfScaricato", true, 100, "OK: Esito Webservice: 0 ", true, {}, {}, true},
        {"CsvScaricato", false, 100, "OK: Esito Webservice:0", true, {}, {}, true},
        {"PdfEsitoNegativo",
         true,
         100,
         "OK: Esito Webservice:5",
         true,
         {IDOK, IDNO},
         {c + " (EsitoWS: 5).", "Si desidera visualizzare il log dell'esportazione?"},
         false},
        {"CsvEsitoAssente",
         false,
         100,
         "OK: Funzione: 7",
         true,
         {IDOK, IDNO},
         {c + " (EsitoWS: UNKNOWN).", "Si desidera visualizzare il log del colloquio?"},
         false},
        {"PdfStrumentoFallito",
         true,
         4,
         "OK: Funzione: 6",
         true,
         {IDOK, IDNO},
         {"Non è stato possibile recuperare la ricevuta PDF.",
          "Si desidera visualizzare il log dell'esportazione?"},
         false},
        {"CsvStrumentoFallito",
         false,
         4,
         "OK: Funzione: 7",
         true,
         {IDOK, IDNO},
         {"Non è stato possibile recuperare il dettaglio CSV.",
          "Si desidera visualizzare il log del colloquio?"},
         false},
        {"SuccessoSenzaFile",
         true,
         100,
         "OK: Esito Webservice:0",
         false,
         {IDOK, IDNO},
         {"Non è stato possibile recuperare la ricevuta PDF.",
          "Si desidera visualizzare il log dell'esportazione?"},
         false},
        {"NessunRisultato", true, 4, "", true, {}, {}, false},
    };
    impostazioni_();
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        Finto(k.codice, k.risposta, k.scriviUscita);
        const std::string uscita =
            PercorsoTempSistemaTS(k.pdf ? "RicevutaPDF.pdf" : "DettaglioCsv.csv");
        // A file from an earlier download is planted in the same place, so each case also tests
        // that it can't be taken for the new one.
        WriteFileAtomically(uscita, "vecchia");
        const auto prima = ui.History().size();
        for (int r : k.risposte) ui.AnswerMessage(r);
        TSistemaTS ts(*dc, 0);
        EXPECT_EQ(
            k.pdf ? ts.ScaricaRicevutaPDF("P1", uscita) : ts.ScaricaDettaglioErrori("P1", uscita),
            k.esito);
        const std::vector<std::string> tutti = Testi();
        std::vector<std::string> t(tutti.begin() + static_cast<long>(prima), tutti.end());
        EXPECT_EQ(t, k.testi);
        // The old file never passes for the new one.
        if (FileExists(uscita)) {
            // If a file remains after the call it must hold what the script wrote in this run;
            // none at all is also accepted, since some cases fail before or without writing one.
            EXPECT_EQ(Byte(uscita), "ricevuta");
        }
    }
}

TEST_F(StrumentoTS, UnFileCheNonSiPuoEliminareFermaTuttoPrimaDellEsecuzione) {
    impostazioni_();
    Finto(100, "OK: Esito Webservice:0");
    for (bool pdf : {true, false}) {
        // A folder where the file should be cannot be deleted as a file.
        const std::string uscita = PercorsoTempSistemaTS(pdf ? "Bloccato.pdf" : "Bloccato.csv");
        // The folder also has something in it, so it can't be removed as an empty one either.
        ForceDirectories(uscita + "/dentro");
        ui.AnswerMessage(IDOK);
        TSistemaTS ts(*dc, 0);
        EXPECT_FALSE(pdf ? ts.ScaricaRicevutaPDF("P1", uscita)
                         : ts.ScaricaDettaglioErrori("P1", uscita));
        EXPECT_EQ(ui.Last().text, pdf ? "Non è stato possibile eliminare la ricevuta PDF "
                                        "temporanea. Chiudere eventuali ricevute già aperte."
                                      : "Non è stato possibile eliminare il file CSV temporaneo. "
                                        "Chiudere eventuali file già aperti.");
    }
    // The refusal comes before the start of the tool, in both turns of the loop: running it first
    // could let an old file be shown as the new one.
    EXPECT_EQ(Esecuzioni(), 0);
}

TEST_F(StrumentoTS, IlDettaglioTogliePrimaLaCartellaEstrattaPrecedente) {
    impostazioni_();
    Finto(100, "OK: Esito Webservice:0");
    const std::string uscita = PercorsoTempSistemaTS("DettaglioCsv.csv");
    ForceDirectories(uscita + ".unzip/sotto");
    // The old extraction has a file in a subfolder, so deleting it takes a removal of the whole
    // tree. Left in place, its CSV could be mixed up with the one just fetched.
    WriteFileAtomically(uscita + ".unzip/sotto/vecchio.csv", "x");
    TSistemaTS ts(*dc, 0);
    EXPECT_TRUE(ts.ScaricaDettaglioErrori("P1", uscita));
    EXPECT_FALSE(DirectoryExists(uscita + ".unzip"));
}

// The accepted form is day-month-year with dashes, a blank, then hours, minutes and seconds;
// blanks around it are allowed. Another order, slashes, a missing time, a day that doesn't exist
// such as 31-02, and hour 25 are each refused.
TEST(DataAccoglienza, SoloNellaFormaDelServizio) {
    struct Caso {
        const char* testo;
        bool letta;
    };
    const Caso casi[] = {{"15-03-2024 10:20:30", true},  {" 15-03-2024 10:20:30 ", true},
                         {"2024-03-15 10:20:30", false}, {"15-03-2024", false},
                         {"31-02-2024 10:20:30", false}, {"15-03-2024 25:00:00", false},
                         {"15/03/2024 10:20:30", false}, {"", false}};
    for (const Caso& c : casi) {
        // Starts at −1, a value the function doesn't produce here, so the checks below show that
        // it writes the result in both cases: the date when it can be read, and 0 when it can't.
        TDateTime d = -1;
        EXPECT_EQ(TSistemaTS::LeggiDataAccoglienza(c.testo, d), c.letta) << c.testo;
        if (c.letta)
            EXPECT_EQ(d, EncodeDate(2024, 3, 15) + EncodeTime(10, 20, 30, 0));
        else
            EXPECT_EQ(d, 0);
    }
}

}  // namespace
