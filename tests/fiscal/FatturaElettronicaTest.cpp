// The electronic-invoice writer over a company with an archive: names and counters, the header
// table, the two passes with the check-list, the written bytes, the counters saved where the
// document lives, and every written file checked against the official schema with xmllint.
#include "fiscal/FatturaElettronica.h"

#include <QListWidget>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>

#include "Support/ConfermaLista.h"
#include "Support/Controlli.h"
#include "Support/Settings.h"
#include "Support/StandardPrompt.h"
#include "documents/Arrotonda.h"
#include "documents/ChiaveDocumento.h"
#include "documents/DettagliFe.h"
#include "fiscal/StrumentiFiscali.h"
#include "mainwindow/stampa/TabelleStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "tests/archive/Archivio.h"
#include "tests/fiscal/ControlliSdi.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/Uccisione.h"

namespace {

// The shared folder beside the repository; its testkit header is not included here, since its
// inline SharedDir() would stand in for the program's own in the data module.
std::string FileCondiviso(const std::string& relativo) {
    // ZV_SHARED_DIR is a string literal given at build time. The slash is added here, so callers
    // pass a relative path that does not begin with one.
    return std::string(ZV_SHARED_DIR) + "/" + relativo;
}
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test body go on. The do/while makes it one statement, usable
// after an unbraced if. It fits functions returning void, and belongs before the expensive
// preparation.
#define ZV_SALTA_SENZA_CONDIVISI(relativo)                                                \
    do {                                                                                  \
        if (!FileExists(FileCondiviso(relativo)))                                         \
            GTEST_SKIP() << "the shared folder beside the repository is absent ("         \
                         << FileCondiviso(relativo) << " not found): this test needs it"; \
    } while (false)

// Used for the presence check that decides whether a schema test can run. The path is relative to
// the shared folder and is resolved by FileCondiviso.
constexpr const char* kSchema = "formats/fatturapa/Schema_del_file_xml_FatturaPA_v1.2.2.xsd";

// The defaults form one complete row, 1 x 100.00 at 22%, so a document left untouched gives a
// taxable amount of 100.00, a tax of 22.00 and a total of 122.00. Many expected figures below rest
// on these values, so changing a default changes those cases too.
struct RigaFe {
    std::string descrizione = "Consulenza";
    double quantita = 1;
    double prezzo = 100;
    double iva = 22;
    std::string codiceIva = "22";
    std::string natura;
    // The value "S" stands for split payment; the tests expect it to come out as EsigibilitaIVA S,
    // and to be refused together with nature N6.1.
    std::string esigibilita;
    std::string nome = "ART1";
    double sconto = 0;
    // With this set, sconto is a percentage: 10 turns a price of 100.00 into 90.00.
    bool scontoPercentuale = false;
    // The price already contains the VAT, so the writer has to take the tax out of it, which is
    // where rounding differences arise (see the ivaInclusa cases).
    bool ivato = false;
    // Keeps the row out of the base of the withholding tax, while its amount still counts in the
    // taxable total and in the document's total.
    bool noRitenuta = false;
};

// The arguments cover the fields that vary most from case to case. Discount, VAT-included and
// withholding flags keep their defaults and are set on the returned row by the case that needs
// them; the article stays ART1, which the expected lines of Linea contain.
RigaFe R(std::string descrizione, double quantita = 1, double prezzo = 100, double iva = 22,
         std::string codiceIva = "22", std::string natura = "", std::string esigibilita = "") {
    RigaFe r;
    r.descrizione = std::move(descrizione);
    r.quantita = quantita;
    r.prezzo = prezzo;
    r.iva = iva;
    r.codiceIva = std::move(codiceIva);
    r.natura = std::move(natura);
    r.esigibilita = std::move(esigibilita);
    return r;
}

// One reference from an invoice row to another document. Cases fill it by position as {row, area,
// identifier}, so the order of the fields matters.
struct RiferimentoFe {
    int riga = 1;  // 1-based row
    // Stored as FeTipoRecord and deciding which block of the file receives the reference. The
    // CinqueRiferimenti case runs through 0 to 4 and expects five different blocks.
    int area = 0;
    std::string idDocumento = "ORD-7";
};

// One document as a test composes it.
struct DocumentoFe {
    // FT is expected to give TD01 and NA to give TD04. AC makes Prepara fill the transport fields
    // as well.
    std::string tipo = "FT";
    int numero = 7;
    std::string modificatore;
    TDateTime data = EncodeDate(2024, 3, 15);
    std::string cliente = "Cliente Prova Srl";
    std::string codiceDestinatario = "ABC1234";
    // One default row, so that DocumentoFe{} can be exported as it stands. A case that assigns
    // this list replaces the row; it does not add to it.
    std::vector<RigaFe> righe = {RigaFe{}};
    double ritenuta = 0;    // percent
    double contributo = 0;  // percent
    bool contributiCorpo = false;
    bool ivaSuContributi = true;
    bool correggiScorporo = false;
    std::string tipoFe;  // the customer's "Tipo fattura elettronica"
    std::string partitaIva = "09876543210";
    std::string codiceFiscale;
    std::string codiceStato;
    std::string cap = "10100";
    std::vector<RiferimentoFe> riferimenti;
};

// A company with complete fiscal data, ready to export. A test normally describes a document,
// stores it with Prepara, and passes the returned key to Esporta; answers to dialogs are queued in
// ui beforehand, because the dialogs open inside those calls. The results are then read from the
// written file and, through FeProgressivoSuFile, from the index on disk.
class FatturaElettronicaTest : public ArchivioTest {
protected:
    void SetUp() override {
        // The base fixture goes first: the lines below work on its dc and archivio.
        ArchivioTest::SetUp();
        TvekMemTable& ditta = dc->TabellaDitta;
        ditta.Edit();
        ditta.FieldByName("Denominazione")->SetAsString("Zelvano Prove S.r.l.");
        ditta.FieldByName("CodiceFiscale")->SetAsString("01234567890");
        ditta.FieldByName("PartitaIVA")->SetAsString("01234567890");
        ditta.FieldByName("Indirizzo")->SetAsString("Via Roma 1");
        ditta.FieldByName("Citta")->SetAsString("Milano");
        ditta.FieldByName("CAP")->SetAsString("20100");
        ditta.FieldByName("Provincia")->SetAsString("MI");
        ditta.Post();
        TvekMemTable& fe = dc->DcVantix().TabellaFeDitta;
        if (!fe.Active()) fe.Open();
        // An existing row of the company is edited instead of adding a second one, so a later
        // Locate by company name cannot stop at a row without the tax regime.
        if (!fe.Locate("DenominazioneBreve", Variant(std::string("DITTA1")), 0)) {
            fe.Append();
            fe.FieldByName("DenominazioneBreve")->SetAsString("DITTA1");
        } else {
            fe.Edit();
        }
        fe.FieldByName("RegimeFiscale")->SetAsString("RF01");
        fe.Post();
        TvekMemTable& aliquote = dc->TabellaAliquoteIva;
        if (!aliquote.Active()) aliquote.Open();
        // A VAT code whose nature and legal reference come from the table of rates. The
        // NaturaN21ConRiferimento case uses the same code N21 and expects this text in the file.
        aliquote.Append();
        aliquote.FieldByName("CodiceIva")->SetAsString("N21");
        aliquote.FieldByName("Natura")->SetAsString("N2.1");
        aliquote.FieldByName("RiferimentoNormativo")->SetAsString("Art. 7-ter DPR 633/72");
        aliquote.Post();
        writer = std::make_unique<TFatturaElettronica>(*dc, *archivio);
        // The templates are taken from the source tree, so the tests run against the current ones
        // without installing them in the temporary folders.
        writer->CartellaTemplate = ZV_SOURCE_DIR "/fiscal/templates";
    }
    void TearDown() override {
        // The writer was built on dc and archivio, so it goes before the base fixture takes those
        // down.
        writer.reset();
        ArchivioTest::TearDown();
    }

    // Composes, computes, stores (unless `salva` is off: the document is stored already) and
    // prints the document; its index row is current.
    TChiaveDocumento Prepara(const DocumentoFe& d, bool salva = true) {
        // The document type is chosen before anything is loaded or stored, since the index read
        // and saved further down is that of the current type.
        archivio->ImpostaTipologia(d.tipo);
        TvekMemTable& t = dc->TabellaClienteInFattura;
        if (!t.Active()) t.Open();
        // Prepara is called several times within some tests, so the table is emptied to leave
        // exactly one customer row, that of the document being composed.
        t.EmptyTable();
        t.Append();
        auto testo = [&](const char* campo, const std::string& v) {
            t.FieldByName(campo)->SetAsString(v);
        };
        t.FieldByName("Numero")->SetAsInteger(d.numero);
        testo("Modificatore", d.modificatore);
        testo("Denominazione", d.cliente);
        t.FieldByName("Data")->SetAsDateTime(d.data);
        testo("Tipologia", d.tipo);
        testo("Indirizzo", "Corso Italia 10");
        testo("Citta", "Torino");
        testo("CAP", d.cap);
        testo("CodiceStato", d.codiceStato);
        testo("Provincia", "TO");
        testo("PartitaIVA", d.partitaIva);
        testo("CodiceFiscale", d.codiceFiscale);
        testo("TipoFatturaElettronica", d.tipoFe);
        t.FieldByName("CorreggiScorporo")->SetAsBoolean(d.correggiScorporo);
        testo("CodiceDestinatario", d.codiceDestinatario);
        testo("CodiceModalitaPagamento", "MP05");
        testo("CodiceCondizioniPagamento", "TP02");
        // A TDateTime counts days, so this is thirty days on: 15/03/2024 gives 14/04/2024.
        t.FieldByName("DataScadenza")->SetAsDateTime(d.data + 30);
        // Without a withholding the four fields stay unset, so the document carries no trace of
        // one. With 20 here and RitenutaSul at 100, a base of 1000.00 gives 200.00.
        if (d.ritenuta != 0) {
            t.FieldByName("Ritenuta")->SetAsFloat(d.ritenuta);
            t.FieldByName("RitenutaSul")->SetAsFloat(100);
            testo("TipoRitenuta", "RT01");
            testo("CausalePagamento", "A");
        }
        // A contribution of 4 on 1000.00 gives 40.00. The two flags decide whether VAT is due on
        // it and whether it is also shown among the body rows; they are written just for documents
        // that have a contribution.
        if (d.contributo != 0) {
            t.FieldByName("Aliquota")->SetAsFloat(d.contributo);
            testo("TipoCassa", "TC22");
            testo("Dicitura", "Rivalsa INPS");
            t.FieldByName("IvaSuContributi")->SetAsBoolean(d.ivaSuContributi);
            t.FieldByName("ContributiCorpoFattura")->SetAsBoolean(d.contributiCorpo);
        }
        // Transport data belongs to the accompanying invoice alone. The weight of 12.5 is expected
        // in the file as 12.50, with two decimals.
        if (d.tipo == "AC") {
            t.FieldByName("Accompagnatoria")->SetAsBoolean(true);
            t.FieldByName("NumeroColli")->SetAsInteger(3);
            t.FieldByName("Peso")->SetAsFloat(12.5);
            testo("UnitaPeso", "kg");
            testo("AspettoEsteriore", "Scatole");
            testo("CausaleTrasporto", "Vendita");
            testo("CuratoreTrasporto", "Mittente");
            t.FieldByName("DataTrasporto")->SetAsDateTime(d.data);
        }
        t.Post();
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        if (!r.Active()) r.Open();
        r.EmptyTable();
        // Row identifiers run from 1 in the order of the list. RiferimentoFe::riga names a row by
        // this number, so both must keep counting from 1.
        int id = 0;
        for (const RigaFe& l : d.righe) {
            r.Append();
            r.FieldByName("Nome")->SetAsString(l.nome);
            r.FieldByName("Descrizione")->SetAsString(l.descrizione);
            r.FieldByName("Quantita")->SetAsFloat(l.quantita);
            r.FieldByName("Prezzo")->SetAsFloat(l.prezzo);
            r.FieldByName("IVA")->SetAsFloat(l.iva);
            r.FieldByName("CodiceIva")->SetAsString(l.codiceIva);
            r.FieldByName("Natura")->SetAsString(l.natura);
            r.FieldByName("EsigibilitaIva")->SetAsString(l.esigibilita);
            r.FieldByName("Sconto")->SetAsFloat(l.sconto);
            r.FieldByName("ScontoPercentuale")->SetAsBoolean(l.scontoPercentuale);
            r.FieldByName("Ivato")->SetAsBoolean(l.ivato);
            r.FieldByName("NoRitenuta")->SetAsBoolean(l.noRitenuta);
            r.FieldByName("IdLinea")->SetAsInteger(++id);
            r.Post();
        }
        // Unlike the two tables above, this one is appended to and not emptied. Preparing a
        // document with references a second time in the same test would therefore add its
        // references again.
        TvekMemTable& dettaglio = dc->DcVantix().TabellaFeDettaglio;
        if (!dettaglio.Active()) dettaglio.Open();
        for (const RiferimentoFe& rif : d.riferimenti) {
            dettaglio.Append();
            // The references are tied to their invoice by an identifier built from type, number,
            // modifier and date. It has to be made from the same values as the key returned below.
            dettaglio.FieldByName("IdDoc")->SetAsString(
                IdDocFe(d.tipo, d.numero, d.modificatore, d.data));
            dettaglio.FieldByName("IdLinea")->SetAsString(IntToStr(rif.riga));
            dettaglio.FieldByName("FeTipoRecord")->SetAsInteger(rif.area);
            dettaglio.FieldByName("FeIdDocumento")->SetAsString(rif.idDocumento);
            // Entered as day/month/year text; the file is expected to show it in ISO form,
            // 2024-02-01.
            dettaglio.FieldByName("FeData")->SetAsString("01/02/2024");
            dettaglio.FieldByName("FeCodiceCUP")->SetAsString("CUP123");
            dettaglio.Post();
        }
        // The totals are worked out from the customer and article rows, so both tables must be
        // posted by now. ScriviTotali then puts them where the storing and the print preparation
        // below can use them.
        TAggregazioneImporti totali;
        TStringList valori(true);
        TCalcolaImporti::Istanza().CalcolaTotali(&totali, &valori, false);
        TCalcolaImporti::Istanza().ScriviTotali(totali);
        archivio->CaricaElencoDocumenti(Anno(d.data));
        // With `salva` off the document tables are filled again while the archive and its index
        // stay untouched. CaricaDocumento in the batch fixture depends on this: rewriting the
        // index during a sending would disturb what the test measures.
        if (salva) {
            EXPECT_TRUE(
                archivio->SalvaFileDocumentoData(d.data, d.numero, d.modificatore, d.cliente));
            // The index is loaded again after the document was stored, then the row is entered and
            // the index saved, so that a later reload from disk finds the document.
            archivio->CaricaElencoDocumenti(Anno(d.data));
            RigaElenco(d.numero, d.modificatore, d.cliente, d.data, d.tipo.c_str());
            archivio->SalvaElencoCorrente(Anno(d.data));
        }
        // The print tables are filled as for a printed copy, rows first and totals after, from the
        // document tables completed above.
        TStampaDocumento stampa(TTabelleStampa{
            &dc->TabellaClienteInFattura, &dc->TabellaArticoliInFattura, &dc->TabellaStampaArticoli,
            &dc->TabellaStampaContributi, &dc->TabellaRiepilogoIva, &dc->TabellaDettaglioCalcolo,
            &dc->TabellaRiepilogo, &dc->TabellaDiciture});
        stampa.PreparaRigheStampa();
        stampa.PreparaTotaliStampa(dc->TabellaClienteInFattura);
        TChiaveDocumento chiave;
        chiave.Tipologia = d.tipo;
        chiave.Numero = d.numero;
        chiave.Modificatore = d.modificatore;
        chiave.Denominazione = d.cliente;
        chiave.Data = d.data;
        // Beyond checking that the document is listed, this leaves the index positioned on it for
        // the export that follows.
        EXPECT_TRUE(archivio->TrovaDocumento(d.numero, d.modificatore));
        return chiave;
    }

    // Indexes are kept by year, so most archive calls need this part of the date; month and day
    // are discarded.
    static int Anno(TDateTime data) {
        int a = 0, m = 0, g = 0;
        DecodeDate(data, a, m, g);
        return a;
    }

    // Header table, file name, both passes; the path of the written file.
    std::string Esporta(const TChiaveDocumento& chiave, std::string* esito = nullptr) {
        // The header table is compiled before the name is taken, and each call to CreaNomeFileXML
        // uses up a file number, so two exports of one document give ..._00001.xml and
        // ..._00002.xml. The path is returned even when the export is refused, which lets a test
        // check that no file stands there. An empty `esito` means success.
        writer->CompilaTabellaFe(chiave);
        const std::string nome = writer->CreaNomeFileXML(chiave);
        const std::string percorso = dir_.File("export/" + nome);
        const std::string r = writer->GeneraXML(chiave, percorso, true);
        if (esito) *esito = r;
        return percorso;
    }

    // xmllint's verdict on a file: "" when valid, else its output.
    static std::string Valida(const std::string& percorso) { return ValidaSchemaFe({percorso}); }

    // Answers the check-list: confirms (true) or cancels, and keeps its items.
    void RispondiLista(bool conferma, std::vector<std::string>* voci = nullptr) {
        // The answer runs later, when the dialog opens during the export and this function has
        // already returned. The flag and the pointer are therefore captured by value, and the
        // vector behind `voci` must live until the export is over.
        ui.AnswerModal([conferma, voci](QDialog& d) {
            auto& lista = dynamic_cast<TFormConfermaLista&>(d);
            // The title is checked because other questions use the same list dialog, for instance
            // the one about incomplete settings. A dialog of another class makes the reference
            // cast throw.
            EXPECT_EQ(S(lista.windowTitle()), "Errori validazione");
            if (voci)
                for (int i = 0; i < lista.Lista->count(); ++i)
                    voci->push_back(S(lista.Lista->item(i)->text()));
            if (conferma)
                lista.BtnConfermaClick();
            else
                lista.BtnAnnullaClick();
            return d.result();
        });
    }

    int FeProgressivoSuFile(int anno) {
        // The index is read again from disk, so the result is what was really saved and not what
        // the export left in memory. It looks for document 7 without a modifier; -1 tells a
        // missing document from a counter still at 0.
        archivio->CaricaElencoDocumenti(anno);
        if (!archivio->TrovaDocumento(7, "")) return -1;
        return static_cast<int>(dc->TabellaFatture.FieldByName("FeProgressivo")->AsInteger());
    }

    ScriptedUi ui;
    std::unique_ptr<TFatturaElettronica> writer;
};

// ---------------------------------------------------------------------------------------------
// Names

struct CasoIdentificativo {
    // The inputs of IdentificativoFe with the expected text; `nome` becomes the name of the single
    // test.
    const char* nome;
    int numero;
    const char* modificatore;
    int anno;
    int progressivo;
    const char* atteso;
};

class IdentificativoFeTest : public testing::TestWithParam<CasoIdentificativo> {};

TEST_P(IdentificativoFeTest, PadsAndReplacesSlashes) {
    const CasoIdentificativo& c = GetParam();
    // The identifier is the number padded to five digits, the modifier, the year without its
    // century and a two-digit counter. An empty modifier gives a space and either slash a hyphen:
    // 12, "\", 2024 and 3 give "00012-2403". The year is not padded, so 2005 gives "500" at the
    // end, and a six-digit number is kept whole.
    EXPECT_EQ(IdentificativoFe(c.numero, c.modificatore, c.anno, c.progressivo), c.atteso);
}

// GoogleTest wants the names of the generated tests to be unique and made of letters, digits or
// underscores, so a new case needs a `nome` of that kind. The same holds for the other suites
// here.
INSTANTIATE_TEST_SUITE_P(
    Casi, IdentificativoFeTest,
    testing::Values(CasoIdentificativo{"PrimoInvio2018", 7, "", 2018, 0, "00007 1800"},
                    CasoIdentificativo{"Anno2005UnaCifra", 7, "", 2005, 0, "00007 500"},
                    CasoIdentificativo{"ModificatoreBarra", 7, "/", 2018, 0, "00007-1800"},
                    CasoIdentificativo{"BarraRovescia", 12, "\\", 2024, 3, "00012-2403"},
                    CasoIdentificativo{"ModificatoreLungo", 123456, "bis", 2024, 12,
                                       "123456bis2412"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(NomiFe, FileAndArchiveNamesPadTheCounterToFiveDigits) {
    // XML files and archives share one pattern and differ in the extension. Five digits are a
    // minimum width: 123456 comes out whole, not cut.
    EXPECT_EQ(NomeFileXmlFe("01234567890", 1), "IT01234567890_00001.xml");
    EXPECT_EQ(NomeArchivioFe("01234567890", 42), "IT01234567890_00042.zip");
    EXPECT_EQ(NomeFileXmlFe("X", 123456), "ITX_123456.xml");
}

TEST(NomiFe, BareNaturesAreNoLongerAccepted) {
    // Case and surrounding spaces do not matter, as "n3" and " N6 " show. Only codes that have
    // been split into subcodes are refused; N1 and N7 stand alone, N2.1 already has its subcode,
    // and an empty nature is no error here.
    for (const char* n : {"N2", "n3", " N6 "}) EXPECT_TRUE(NaturaNonPiuAccettata(n)) << n;
    for (const char* n : {"N1", "N2.1", "N6.9", "N7", ""})
        EXPECT_FALSE(NaturaNonPiuAccettata(n)) << n;
}

TEST(TestoXmlFe, JoinsWithCrLfAsUtf8WithoutSignatureOrZero) {
    // The byte E8 is è in code page 1252 and becomes the two bytes C3 A8 in UTF-8. The comparison
    // covers the whole text, so it also shows that no line end follows the last line.
    const std::string t = TestoXmlFe({"<?xml version=\"1.0\"?>", "<a>\xE8</a>"});
    EXPECT_EQ(t, "<?xml version=\"1.0\"?>\r\n<a>\xC3\xA8</a>");
}

// ---------------------------------------------------------------------------------------------
// Counters and header table

TEST_F(FatturaElettronicaTest, FirstNamesOfACompanyStartAtOneAndAreSavedToFeCount) {
    TChiaveDocumento chiave;
    // The key is left empty on purpose: the name comes from the company's VAT number and a
    // counter, not from the document. Files and archives count separately, so the first archive is
    // 1 after two files.
    EXPECT_EQ(writer->CreaNomeFileXML(chiave), "IT01234567890_00001.xml");
    EXPECT_EQ(writer->CreaNomeFileXML(chiave), "IT01234567890_00002.xml");
    EXPECT_EQ(writer->CreaNomeArchivio(), "IT01234567890_00001.zip");
    TvekMemTable& contatori = dc->DcVantix().TabellaFeCount;
    // The table is emptied and loaded from disk, so the figures below prove that the counters were
    // saved and not just raised in memory.
    contatori.EmptyTable();
    dc->CaricaTabella(true, &contatori, "Data", "FeCount", "");
    ASSERT_TRUE(contatori.Locate("DenominazioneBreve", Variant(std::string("DITTA1")), 0));
    EXPECT_EQ(contatori.FieldByName("ProgressivoFile")->AsInteger(), 2);
    EXPECT_EQ(contatori.FieldByName("ProgressivoArchivio")->AsInteger(), 1);
}

TEST_F(FatturaElettronicaTest, CounterThatCannotAdvanceGivesNoNameAndAKeyedError) {
    // With the company table closed the counter cannot be advanced. The caller gets an empty name,
    // which is why callers test the name before generating, and the user gets a message.
    dc->TabellaDitta.Close();
    ui.AnswerMessage(IDOK);
    EXPECT_EQ(writer->CreaNomeFileXML(TChiaveDocumento{}), "");
    EXPECT_NE(ui.Last().text.find("numero del file"), std::string::npos) << ui.Last().text;
}

TEST_F(FatturaElettronicaTest, HeaderTableOfInvoiceAndCreditNote) {
    for (const char* tipo : {"FT", "NA"}) {
        SCOPED_TRACE(tipo);
        DocumentoFe d;
        d.tipo = tipo;
        // A date in 2018 makes the expected identifier "00007 1800": number, a space for the empty
        // modifier, year 18, counter 00.
        d.data = EncodeDate(2018, 5, 2);
        const TChiaveDocumento chiave = Prepara(d);
        writer->CompilaTabellaFe(chiave);
        TvekMemTable& fe = dc->DcVantix().TabellaFe;
        // Still one row on the second turn of the loop, so compiling the header replaces the
        // previous document's row instead of adding to it.
        ASSERT_EQ(fe.RecordCount(), 1);
        fe.First();
        EXPECT_EQ(fe.FieldByName("TipoDocumento")->AsString(),
                  std::string(tipo) == "NA" ? "TD04" : "TD01");
        EXPECT_EQ(fe.FieldByName("Divisa")->AsString(), "EUR");
        EXPECT_EQ(fe.FieldByName("Anno")->AsInteger(), 2018);
        EXPECT_EQ(fe.FieldByName("Progressivo")->AsInteger(), 0);
        EXPECT_EQ(fe.FieldByName("Identificativo")->AsString(), "00007 1800");
    }
}

// ---------------------------------------------------------------------------------------------
// Written files against the schema

struct CasoDocumento {
    // One document and some fragments its file must contain. The fragments are a sample; the whole
    // file is judged by the two validators in the test.
    const char* nome;
    DocumentoFe documento;
    // Texts the file must hold (UTF-8).
    std::vector<std::string> attesi;
    // The check pass reports something the user confirms.
    bool conferma = false;
};

// Starts from the default document and applies the changes, so a case states only what makes it
// different and can still be written inside an initializer.
DocumentoFe Con(std::function<void(DocumentoFe&)> f) {
    DocumentoFe d;
    f(d);
    return d;
}

std::vector<CasoDocumento> CasiDocumento() {
    std::vector<CasoDocumento> casi;
    // Two rates must give two summaries: 100.00 at 22% and 2 x 15 = 30.00 at 4%.
    casi.push_back({"DueAliquote",
                    Con([](DocumentoFe& d) {
                        d.righe = {RigaFe{}, R("Libro", 2, 15, 4, "4")};
                    }),
                    {"<AliquotaIVA>22.00</AliquotaIVA>", "<AliquotaIVA>4.00</AliquotaIVA>",
                     "<ImponibileImporto>30.00</ImponibileImporto>"}});
    casi.push_back({"NotaDiCredito",
                    Con([](DocumentoFe& d) { d.tipo = "NA"; }),
                    {"<TipoDocumento>TD04</TipoDocumento>"}});
    casi.push_back(
        {"NaturaN21ConRiferimento",
         Con([](DocumentoFe& d) { d.righe = {R("Servizio estero", 1, 200, 0, "N21", "N2.1")}; }),
         {"<Natura>N2.1</Natura>",
          "<RiferimentoNormativo>Art. 7-ter DPR 633/72</RiferimentoNormativo>"}});
    // Both amounts are taken on the row's 100.00: 20% gives 20.00 and 4% gives 4.00. If the
    // withholding also covered the contribution it would be 20.80.
    casi.push_back(
        {"RitenutaEContributo",
         Con([](DocumentoFe& d) {
             d.ritenuta = 20;
             d.contributo = 4;
         }),
         {"<TipoRitenuta>RT01</TipoRitenuta>", "<ImportoRitenuta>20.00</ImportoRitenuta>",
          "<TipoCassa>TC22</TipoCassa>", "<ImportoContributoCassa>4.00</ImportoContributoCassa>"}});
    casi.push_back({"ContributoNelCorpo",
                    Con([](DocumentoFe& d) {
                        d.contributo = 4;
                        d.contributiCorpo = true;
                    }),
                    // The contribution rows of the body are no descriptive rows of the file.
                    {"<TipoCassa>TC22</TipoCassa>"}});
    casi.push_back(
        {"ScissionePagamenti",
         Con([](DocumentoFe& d) { d.righe = {R("Fornitura", 1, 100, 22, "22", "", "S")}; }),
         {"<EsigibilitaIVA>S</EsigibilitaIVA>"}});
    // The five areas are spread over two rows by area % 2 + 1: areas 0, 2 and 4 refer to row 1,
    // areas 1 and 3 to row 2. This also checks that the line number in the file follows the
    // reference and not the area.
    casi.push_back(
        {"CinqueRiferimenti",
         Con([](DocumentoFe& d) {
             d.righe = {RigaFe{}, R("Seconda")};
             for (int area = 0; area < 5; ++area)
                 d.riferimenti.push_back({area % 2 + 1, area, "DOC" + IntToStr(area)});
         }),
         {"<DatiOrdineAcquisto>", "<DatiContratto>", "<DatiConvenzione>", "<DatiRicezione>",
          "<DatiFattureCollegate>", "<RiferimentoNumeroLinea>2</RiferimentoNumeroLinea>",
          "<IdDocumento>DOC4</IdDocumento>", "<Data>2024-02-01</Data>"}});
    // The expected start of transport stops after the date, without the closing tag, so whatever
    // follows the date in that element does not matter here.
    casi.push_back({"AccompagnatoriaConTrasporto",
                    Con([](DocumentoFe& d) { d.tipo = "AC"; }),
                    {"<DatiTrasporto>", "<NumeroColli>3</NumeroColli>",
                     "<PesoLordo>12.50</PesoLordo>", "<DataInizioTrasporto>2024-03-15"}});
    // Markup characters become entities, and the accented letter a numeric reference: è has the
    // code 232, E8 in hexadecimal.
    casi.push_back({"ClienteConSimboliEAccenti",
                    Con([](DocumentoFe& d) { d.cliente = "Rossi & Figli <srl> caffè"; }),
                    {"Rossi &amp; Figli &lt;srl&gt; caff&#232;"}});
    // These bytes are code page 1252 signs without a Latin-1 equivalent: the euro sign, curly
    // quotes, the dash and the ellipsis. They are replaced by plain text, which can be longer than
    // the original: one byte becomes EUR or three dots. The quotes are then escaped like ordinary
    // ones.
    casi.push_back({"EuroEVirgolette",
                    Con([](DocumentoFe& d) {
                        d.righe = {R("Prezzo in \x80 \x93speciale\x94 \x96 \x91ok\x92\x85")};
                    }),
                    {"Prezzo in EUR &quot;speciale&quot; - &apos;ok&apos;..."}});
    // A hundred rows take the line number to three digits. Row i costs i, so the rows differ from
    // each other in text and in amount.
    casi.push_back({"CentoRighe",
                    Con([](DocumentoFe& d) {
                        d.righe.clear();
                        for (int i = 1; i <= 100; ++i)
                            d.righe.push_back(R("Riga " + IntToStr(i), 1, double(i)));
                    }),
                    {"<NumeroLinea>100</NumeroLinea>"}});
    // A foreign postcode such as "SW1A 1AA" does not fit the five digits of the CAP element, so
    // the file carries 00000 and the country code GB.
    casi.push_back({"ClienteEstero",
                    Con([](DocumentoFe& d) {
                        d.codiceStato = "GB";
                        d.cap = "SW1A 1AA";
                        d.partitaIva = "123456789";
                        d.codiceDestinatario = "XXXXXXX";
                    }),
                    {"<IdPaese>GB</IdPaese>", "<CAP>00000</CAP>", "<Nazione>GB</Nazione>"}});
    // An empty recipient code is written as seven zeros, the value the format provides when the
    // invoice is not addressed by a code.
    casi.push_back({"SoloPec",
                    Con([](DocumentoFe& d) { d.codiceDestinatario = ""; }),
                    {"<CodiceDestinatario>0000000</CodiceDestinatario>"}});
    return casi;
}

class DocumentiFe : public FatturaElettronicaTest,
                    public testing::WithParamInterface<CasoDocumento> {};

TEST_P(DocumentiFe, WritesASchemaValidFile) {
    ZV_SALTA_SENZA_CONDIVISI(kSchema);
    const CasoDocumento& caso = GetParam();
    const TChiaveDocumento chiave = Prepara(caso.documento);
    if (caso.conferma) RispondiLista(true);
    std::string esito;
    const std::string percorso = Esporta(chiave, &esito);
    // An outcome other than the empty string means refusal or failure, and then there is no file
    // to examine, so the test stops here.
    ASSERT_EQ(esito, "");
    ASSERT_TRUE(FileExists(percorso));
    const std::string byte = ReadFileBytes(percorso);
    // The declaration must be the very first bytes of the file, which also excludes a UTF-8
    // signature before it.
    EXPECT_TRUE(byte.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_EQ(byte.find('\0'), std::string::npos);
    // Each line feed must follow a carriage return. The check on i keeps the look at the previous
    // byte inside the text when a line feed comes first.
    for (size_t i = 0; i < byte.size(); ++i) {
        if (byte[i] == '\n') {
            ASSERT_TRUE(i > 0 && byte[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    for (const std::string& atteso : caso.attesi)
        EXPECT_NE(byte.find(Cp1252::ToUtf8(atteso)), std::string::npos) << atteso;
    // The two checks complement each other: xmllint judges the structure against the schema, and
    // ControllaFileSdi gives the reasons for rejection as a list, described by an empty text when
    // there are none.
    EXPECT_EQ(Valida(percorso), "") << byte;
    EXPECT_EQ(DescriviScarti(ControllaFileSdi(byte)), "");
}

INSTANTIATE_TEST_SUITE_P(Casi, DocumentiFe, testing::ValuesIn(CasiDocumento()),
                         [](const auto& info) { return std::string(info.param.nome); });

// ---------------------------------------------------------------------------------------------
// The exact bytes of the figures, one document of each kind

// The lines joined as the file joins them.
std::string Righe(std::initializer_list<const char*> righe) {
    // The last line gets its line end too, unlike in TestoXmlFe, so that blocks can be put one
    // after the other by simple concatenation.
    std::string t;
    for (const char* r : righe) t += std::string(r) + "\r\n";
    return t;
}

// From the start of the line holding `inizio` to the end of the line holding `fine`.
std::string Sezione(const std::string& byte, const std::string& inizio, const std::string& fine) {
    const size_t a = byte.find(inizio);
    // The closing text is looked for from the opening one onwards, so an earlier occurrence is not
    // taken. When either is absent the result is a text that cannot match any expected block and
    // that names the missing tag in the failure output.
    const size_t b = byte.find(fine, a == std::string::npos ? 0 : a);
    if (a == std::string::npos || b == std::string::npos) return "<" + inizio + " absent>";
    // The search goes back to the line end before the opening text, so the tabs that indent the
    // first line are part of the result and are compared as well.
    const size_t riga = byte.rfind('\n', a);
    // The cut runs from the start of that line to just past the next line end. When no line end
    // follows and the start is not 0, npos + 1 becomes 0 and the unsigned difference a huge count,
    // which substr limits to the end of the text.
    return byte.substr(riga == std::string::npos ? 0 : riga + 1,
                       byte.find('\n', b) + 1 - (riga == std::string::npos ? 0 : riga + 1));
}

// Cases fill this by position, so a new field goes at the end, or each case has to be adjusted.
// The three blocks at the bottom are compared with the file byte by byte, tabs and line ends
// included.
struct CasoEsatto {
    const char* nome;
    DocumentoFe documento;
    // The decimals set in the program for totals, prices and quantities while the case runs. The
    // figures in the file are expected with two decimals whatever these are.
    int decimaliTotali = 2, decimaliPrezzi = 2, decimaliQuantita = 2;
    const char* formato = "FPR12";   // FormatoTrasmissione and the root's version
    const char* codice = "ABC1234";  // CodiceDestinatario
    std::string generali;            // DatiGeneraliDocumento
    std::string beni;                // DatiBeniServizi
    std::string pagamento;           // ImportoPagamento
};

// The article block common to the expected lines. ART1 is the default name in RigaFe, and the tabs
// are part of the comparison.
const char* const kLineaArt1[] = {
    "\t\t\t\t<CodiceArticolo>", "\t\t\t\t\t<CodiceTipo>INTERNO</CodiceTipo>",
    "\t\t\t\t\t<CodiceValore>ART1</CodiceValore>", "\t\t\t\t</CodiceArticolo>"};

// `dopo`: the lines after the total.
std::string Generali(const char* tipo, const std::string& dentro, const char* totale,
                     const std::string& dopo = "") {
    // Type, total and the optional blocks vary; date and number are the defaults of DocumentoFe,
    // so an exact case must not change those. `dentro` stands between the number and the total,
    // where withholding and pension fund go, since the schema fixes the order of the elements.
    return Righe({"\t\t\t<DatiGeneraliDocumento>"}) + "\t\t\t\t<TipoDocumento>" + tipo +
           "</TipoDocumento>\r\n" +
           Righe({"\t\t\t\t<Divisa>EUR</Divisa>", "\t\t\t\t<Data>2024-03-15</Data>",
                  "\t\t\t\t<Numero>7</Numero>"}) +
           dentro + "\t\t\t\t<ImportoTotaleDocumento>" + totale + "</ImportoTotaleDocumento>\r\n" +
           dopo + Righe({"\t\t\t</DatiGeneraliDocumento>"});
}

// One line "Consulenza" ART1 without unit: quantity, unit price, total, rate and what follows.
std::string Linea(int numero, const char* descrizione, const char* quantita, const char* prezzo,
                  const char* totale, const char* aliquota, const std::string& dopo = "") {
    // `dopo` is placed after the rate, the position of the elements that some rows have and others
    // lack: the withholding mark and the nature.
    std::string t = Righe({"\t\t\t<DettaglioLinee>"}) + "\t\t\t\t<NumeroLinea>" +
                    std::to_string(numero) + "</NumeroLinea>\r\n";
    for (const char* r : kLineaArt1) t += std::string(r) + "\r\n";
    t += std::string("\t\t\t\t<Descrizione>") + descrizione + "</Descrizione>\r\n" +
         "\t\t\t\t<Quantita>" + quantita + "</Quantita>\r\n" + "\t\t\t\t<PrezzoUnitario>" + prezzo +
         "</PrezzoUnitario>\r\n" + "\t\t\t\t<PrezzoTotale>" + totale + "</PrezzoTotale>\r\n" +
         "\t\t\t\t<AliquotaIVA>" + aliquota + "</AliquotaIVA>\r\n" + dopo +
         Righe({"\t\t\t</DettaglioLinee>"});
    return t;
}

std::string Riepilogo(const char* aliquota, const char* natura, const char* imponibile,
                      const char* imposta) {
    std::string t = Righe({"\t\t\t<DatiRiepilogo>"}) + "\t\t\t\t<AliquotaIVA>" + aliquota +
                    "</AliquotaIVA>\r\n";
    // An empty nature leaves the element out altogether, as a rate above zero requires. The test
    // reads the first character, so the argument must be a string and not a null pointer.
    if (*natura) t += std::string("\t\t\t\t<Natura>") + natura + "</Natura>\r\n";
    return t + "\t\t\t\t<ImponibileImporto>" + imponibile + "</ImponibileImporto>\r\n" +
           "\t\t\t\t<Imposta>" + imposta + "</Imposta>\r\n" + Righe({"\t\t\t</DatiRiepilogo>"});
}

std::string Beni(const std::string& dentro) {
    return Righe({"\t\t<DatiBeniServizi>"}) + dentro + Righe({"\t\t</DatiBeniServizi>"});
}

std::string Pagamento(const char* importo) {
    return std::string("\t\t\t\t<ImportoPagamento>") + importo + "</ImportoPagamento>\r\n";
}

std::string Cassa(const char* aliquotaIva, const char* natura, const char* importo,
                  const char* imponibile) {
    // Fund TC22 and the rate 4.00 are fixed, which suits the cases using this block: both set
    // contributo to 4. The amount is 4% of the base, 40.00 on 1000.00.
    std::string t =
        Righe({"\t\t\t\t<DatiCassaPrevidenziale>", "\t\t\t\t\t<TipoCassa>TC22</TipoCassa>",
               "\t\t\t\t\t<AlCassa>4.00</AlCassa>"}) +
        "\t\t\t\t\t<ImportoContributoCassa>" + importo + "</ImportoContributoCassa>\r\n" +
        "\t\t\t\t\t<ImponibileCassa>" + imponibile + "</ImponibileCassa>\r\n" +
        "\t\t\t\t\t<AliquotaIVA>" + aliquotaIva + "</AliquotaIVA>\r\n";
    if (*natura) t += std::string("\t\t\t\t\t<Natura>") + natura + "</Natura>\r\n";
    return t + Righe({"\t\t\t\t</DatiCassaPrevidenziale>"});
}

std::vector<CasoEsatto> CasiEsatti() {
    std::vector<CasoEsatto> c;
    const char* const business = "FPR12";
    // The expected line of the default document, shared by the cases that change the header and
    // leave the row alone.
    const std::string cento = Linea(1, "Consulenza", "1.00", "100.00", "100.00", "22.00");

    // A credit note differs by its type TD04; its figures stay positive, 100.00 + 22.00 = 122.00.
    c.push_back({"NotaDiCreditoInCifrePositive", Con([](DocumentoFe& d) { d.tipo = "NA"; }), 2, 2,
                 2, business, "ABC1234", Generali("TD04", "", "122.00"),
                 Beni(cento + Riepilogo("22.00", "", "100.00", "22.00")), Pagamento("122.00")});

    // A public body takes the format FPA12, has an office code of six characters instead of seven,
    // and is identified here by its fiscal code alone.
    c.push_back({"PubblicaAmministrazione", Con([](DocumentoFe& d) {
                     d.tipoFe = "FPA12 - Fattura verso PA";
                     d.codiceDestinatario = "UF9XZ2";
                     d.partitaIva = "";
                     d.codiceFiscale = "80012345678";
                 }),
                 2, 2, 2, "FPA12", "UF9XZ2", Generali("TD01", "", "122.00"),
                 Beni(cento + Riepilogo("22.00", "", "100.00", "22.00")), Pagamento("122.00")});

    // The contribution carries no VAT, so it gets a summary of its own at 0% with nature N2.2. The
    // total is 1000.00 + 220.00 + 40.00 = 1260.00.
    c.push_back({"ContributoSenzaIva", Con([](DocumentoFe& d) {
                     d.righe = {R("Consulenza", 1, 1000)};
                     d.contributo = 4;
                     d.ivaSuContributi = false;
                 }),
                 2, 2, 2, business, "ABC1234",
                 Generali("TD01", Cassa("0.00", "N2.2", "40.00", "1000.00"), "1260.00"),
                 Beni(Linea(1, "Consulenza", "1.00", "1000.00", "1000.00", "22.00") +
                      Riepilogo("22.00", "", "1000.00", "220.00") +
                      Riepilogo("0.00", "N2.2", "40.00", "0.00")),
                 Pagamento("1260.00")});

    // VAT on contributions stays on here, but the only row is at 0% with nature N2.2, and the
    // contribution follows it. Both fall under one summary: 1000.00 + 40.00 = 1040.00 taxable and
    // no tax.
    c.push_back({"ContributoSuRigaForfettaria", Con([](DocumentoFe& d) {
                     d.righe = {R("Consulenza", 1, 1000, 0, "N22", "N2.2")};
                     d.contributo = 4;
                 }),
                 2, 2, 2, business, "ABC1234",
                 Generali("TD01", Cassa("0.00", "N2.2", "40.00", "1000.00"), "1040.00"),
                 Beni(Linea(1, "Consulenza", "1.00", "1000.00", "1000.00", "0.00",
                            "\t\t\t\t<Natura>N2.2</Natura>\r\n") +
                      Riepilogo("0.00", "N2.2", "1040.00", "0.00")),
                 Pagamento("1040.00")});

    c.push_back(
        {"RitenutaSulleRigheCheLaPortano", Con([](DocumentoFe& d) {
             // The expense row stays out of the withholding: 20% is taken on 1000.00 and gives
             // 200.00, not 210.00. VAT still covers both rows, 1050.00 at 22% being 231.00. The
             // document's total is 1281.00, while the payment is net of the withholding, 1081.00;
             // only the first line carries the mark Ritenuta.
             RigaFe spese = R("Spese", 1, 50);
             spese.noRitenuta = true;
             d.righe = {R("Consulenza", 1, 1000), spese};
             d.ritenuta = 20;
         }),
         2, 2, 2, business, "ABC1234",
         Generali(
             "TD01",
             Righe({"\t\t\t\t<DatiRitenuta>", "\t\t\t\t\t<TipoRitenuta>RT01</TipoRitenuta>",
                    "\t\t\t\t\t<ImportoRitenuta>200.00</ImportoRitenuta>",
                    "\t\t\t\t\t<AliquotaRitenuta>20.00</AliquotaRitenuta>",
                    "\t\t\t\t\t<CausalePagamento>A</CausalePagamento>", "\t\t\t\t</DatiRitenuta>"}),
             "1281.00"),
         Beni(Linea(1, "Consulenza", "1.00", "1000.00", "1000.00", "22.00",
                    "\t\t\t\t<Ritenuta>SI</Ritenuta>\r\n") +
              Linea(2, "Spese", "1.00", "50.00", "50.00", "22.00") +
              Riepilogo("22.00", "", "1050.00", "231.00")),
         Pagamento("1081.00")});

    // A hundred pieces at 1.20 with VAT included make 120.00 for the customer. Without VAT the
    // price is 1.20 / 1.22 = 0.9836, rounded to 0.98, so the file shows 98.00 taxable and 21.56
    // tax, that is 119.56. The flag decides what happens to the missing 0.44.
    auto ivaInclusa = [](bool correzione) {
        return Con([correzione](DocumentoFe& d) {
            RigaFe r = R("Consulenza", 100, 1.20);
            r.ivato = true;
            d.righe = {r};
            d.correggiScorporo = correzione;
        });
    };
    // Rows and summary are the same with and without the correction, which acts just on the
    // document's total and on the payment.
    const std::string scorporo = Beni(Linea(1, "Consulenza", "100.00", "0.98", "98.00", "22.00") +
                                      Riepilogo("22.00", "", "98.00", "21.56"));
    // The difference of 0.44 is declared as a rounding after the total, and total and payment
    // return to 120.00.
    c.push_back(
        {"IvaInclusaConCorrezione", ivaInclusa(true), 2, 2, 2, business, "ABC1234",
         Generali("TD01", "", "120.00", Righe({"\t\t\t\t<Arrotondamento>0.44</Arrotondamento>"})),
         scorporo, Pagamento("120.00")});
    // Without the correction there is no rounding element, and the document is worth the sum of
    // its parts, 98.00 + 21.56 = 119.56.
    c.push_back({"IvaInclusaSenzaCorrezione", ivaInclusa(false), 2, 2, 2, business, "ABC1234",
                 Generali("TD01", "", "119.56"), scorporo, Pagamento("119.56")});

    // The discount is already inside the unit price, 90.00 instead of 100.00, with no separate
    // discount element. Tax is 19.80 and the total 109.80.
    c.push_back({"ScontoDiRigaFuoriDalTotale", Con([](DocumentoFe& d) {
                     RigaFe r = R("Consulenza");
                     r.sconto = 10;
                     r.scontoPercentuale = true;
                     d.righe = {r};
                 }),
                 2, 2, 2, business, "ABC1234", Generali("TD01", "", "109.80"),
                 Beni(Linea(1, "Consulenza", "1.00", "90.00", "90.00", "22.00") +
                      Riepilogo("22.00", "", "90.00", "19.80")),
                 Pagamento("109.80")});

    // The program is set to 3, 1 and 0 decimals, yet the file keeps two. A returned item with
    // quantity -1 is written with quantity 1.00 and price -10.00. The sum is 40.40 - 10.00 =
    // 30.40, the tax 6.688 becomes 6.69, and the total is 37.09.
    c.push_back({"ResoEDecimaliDelloSchema", Con([](DocumentoFe& d) {
                     d.righe = {R("Vite", 4, 10.1), R("Reso", -1, 10)};
                 }),
                 3, 1, 0, business, "ABC1234", Generali("TD01", "", "37.09"),
                 Beni(Linea(1, "Vite", "4.00", "10.10", "40.40", "22.00") +
                      Linea(2, "Reso", "1.00", "-10.00", "-10.00", "22.00") +
                      Riepilogo("22.00", "", "30.40", "6.69")),
                 Pagamento("37.09")});
    return c;
}

class DocumentiFeEsatti : public FatturaElettronicaTest,
                          public testing::WithParamInterface<CasoEsatto> {};

TEST_P(DocumentiFeEsatti, WritesTheExactFiguresTheExchangeSystemAccepts) {
    ZV_SALTA_SENZA_CONDIVISI(kSchema);
    const CasoEsatto& caso = GetParam();
    // The decimals are set before Prepara, which computes the amounts, and the object lives to the
    // end of the test so that the export runs under the same settings.
    TDecimaliTemporanei decimali(caso.decimaliTotali, caso.decimaliPrezzi, caso.decimaliQuantita);
    const TChiaveDocumento chiave = Prepara(caso.documento);
    std::string esito;
    const std::string percorso = Esporta(chiave, &esito);
    ASSERT_EQ(esito, "");
    const std::string byte = ReadFileBytes(percorso);
    const std::string formato = caso.formato;
    // The text searched starts at a line end and goes on to the next attribute, so it fixes the
    // place of the version in the root element as well as its value.
    EXPECT_NE(byte.find("\r\n<p:FatturaElettronica versione=\"" + formato + "\" xmlns:ds="),
              std::string::npos);
    // Transmission format and recipient code must be on consecutive lines: anything written
    // between them would appear in the section and fail the comparison.
    EXPECT_EQ(Sezione(byte, "<FormatoTrasmissione>", "</CodiceDestinatario>"),
              "\t\t\t<FormatoTrasmissione>" + formato + "</FormatoTrasmissione>\r\n" +
                  "\t\t\t<CodiceDestinatario>" + caso.codice + "</CodiceDestinatario>\r\n");
    // Whole blocks are compared, not fragments, so an extra element, a changed order or a
    // different indentation fails as surely as a wrong amount.
    EXPECT_EQ(Sezione(byte, "<DatiGeneraliDocumento>", "</DatiGeneraliDocumento>"), caso.generali);
    EXPECT_EQ(Sezione(byte, "<DatiBeniServizi>", "</DatiBeniServizi>"), caso.beni);
    EXPECT_EQ(Sezione(byte, "<ImportoPagamento>", "</ImportoPagamento>"), caso.pagamento);
    EXPECT_EQ(Valida(percorso), "") << byte;
    EXPECT_EQ(DescriviScarti(ControllaFileSdi(byte)), "");
}

INSTANTIATE_TEST_SUITE_P(Casi, DocumentiFeEsatti, testing::ValuesIn(CasiEsatti()),
                         [](const auto& info) { return std::string(info.param.nome); });

// ---------------------------------------------------------------------------------------------
// The check pass refuses what the exchange system would reject

struct CasoScarto {
    // A document with a single defect and the sentence the user must read about it. The document
    // must have no other defect, because the test compares the complete message and a second
    // reason would change it.
    const char* nome;
    DocumentoFe documento;
    const char* messaggio;  // the message of the refusal, whole
};

std::vector<CasoScarto> CasiScarto() {
    // The rules under test: a 0% rate needs a nature, a nature needs a 0% rate, split payment
    // excludes reverse charge, a customer needs a VAT number or a fiscal code, and FPA12 needs an
    // office code of six characters.
    return {
        {"AliquotaZeroSenzaNatura",
         Con([](DocumentoFe& d) { d.righe = {R("Esente", 1, 50, 0, "E0")}; }),
         "Riga 1: l'aliquota IVA è 0% ma manca la natura dell'operazione. Indicare la natura nel "
         "codice IVA \"E0\" (archivio Aliquote IVA, campo Natura)."},
        {"NaturaConAliquota", Con([](DocumentoFe& d) {
             // The defect is in the second row behind a correct one, so the message must say "Riga
             // 2": rows are numbered from 1 as the user sees them.
             d.righe = {RigaFe{}, R("Altro", 1, 50, 10, "10", "N4")};
         }),
         "Riga 2: la natura N4 vale solo per l'aliquota 0%, non per il 10.00%. Togliere la natura "
         "dal codice IVA \"10\" o usare un codice a 0% (archivio Aliquote IVA, campo Natura)."},
        {"ScissioneConInversioneContabile",
         Con([](DocumentoFe& d) { d.righe = {R("Rottami", 1, 50, 0, "N61", "N6.1", "S")}; }),
         "Riga 1: la scissione dei pagamenti (esigibilità S) non è ammessa con l'inversione "
         "contabile (N6.1). Correggere l'esigibilità del codice IVA \"N61\" (archivio Aliquote "
         "IVA, campo Esigibilità IVA)."},
        {"ClienteSenzaIdentificativi", Con([](DocumentoFe& d) { d.partitaIva = ""; }),
         "Il cliente non ha né la partita IVA né il codice fiscale: indicarne almeno uno "
         "nell'anagrafica del cliente (campi Partita IVA e Codice fiscale)."},
        {"PubblicaAmministrazioneSenzaCodiceUfficio",
         Con([](DocumentoFe& d) { d.tipoFe = "FPA12 - Fattura verso PA"; }),
         "Il cliente è una pubblica amministrazione (FPA12) ma il codice destinatario \"ABC1234\" "
         "non è il codice univoco ufficio di 6 caratteri: indicarlo nell'anagrafica del cliente "
         "(campo Codice destinatario)."},
    };
}

class DocumentiFeScartati : public FatturaElettronicaTest,
                            public testing::WithParamInterface<CasoScarto> {};

TEST_P(DocumentiFeScartati, AreNotWrittenAndTheUserIsToldWhatToFix) {
    const CasoScarto& caso = GetParam();
    const TChiaveDocumento chiave = Prepara(caso.documento);
    // Queued before the export, since the message box opens inside it and waits for an answer.
    ui.AnswerMessage(IDOK);
    std::string esito;
    const std::string percorso = Esporta(chiave, &esito);
    EXPECT_EQ(esito, TFatturaElettronica::EsitoAbort);
    EXPECT_FALSE(FileExists(percorso));
    // A refused document keeps its sending number at 0, so the next attempt starts from the same
    // identifier. The file number, by contrast, was already taken when Esporta asked for the name.
    EXPECT_EQ(FeProgressivoSuFile(2024), 0);
    EXPECT_EQ(ui.Last().text,
              std::string("Il file XML della fattura 7 non è stato prodotto: il "
                          "Sistema di Interscambio lo scarterebbe. Correggere:\n\n- ") +
                  caso.messaggio);
}

INSTANTIATE_TEST_SUITE_P(Casi, DocumentiFeScartati, testing::ValuesIn(CasiScarto()),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(NumeroFe, RoundsHalfAwayAndWritesAPointWithoutGrouping) {
    EXPECT_EQ(NumeroFe(1234.5, 2), "1234.50");
    EXPECT_EQ(NumeroFe(-3, 2), "-3.00");
    // A negative value that rounds to zero must lose its sign, or the file would contain "-0.00".
    EXPECT_EQ(NumeroFe(-0.004, 2), "0.00");
    // In binary 2.675 is stored slightly below its decimal value, so rounding the stored number
    // directly would give 2.67. The expected 2.68 is the decimal rounding an accountant would do.
    EXPECT_EQ(NumeroFe(2.675, 2), "2.68");
    EXPECT_EQ(NumeroFe(0.123456789, 8), "0.12345679");
    EXPECT_EQ(NumeroFe(1234567890.12, 2), "1234567890.12");
}

// ---------------------------------------------------------------------------------------------
// The two passes

TEST_F(FatturaElettronicaTest, BareNatureIsReportedAndRefusingWritesNothing) {
    DocumentoFe d;
    d.righe = {R("Esente", 1, 50, 0, "N3", "N3")};
    const TChiaveDocumento chiave = Prepara(d);
    std::vector<std::string> voci;
    // Written out here instead of using RispondiLista because this test also looks at the dialog
    // itself: its width, the check marks and the rendering. The parameter d hides the document of
    // the same name.
    ui.AnswerModal([&voci](QDialog& d) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(d);
        EXPECT_EQ(S(lista.windowTitle()), "Errori validazione");
        EXPECT_EQ(lista.width(), 560);
        for (int i = 0; i < lista.Lista->count(); ++i) {
            voci.push_back(S(lista.Lista->item(i)->text()));
            // The messages arrive already ticked, before the user has touched the list.
            EXPECT_EQ(lista.Lista->item(i)->checkState(), Qt::Checked);
        }
        EXPECT_EQ(RenderProblems(lista, lista.size(), "FeErroriValidazione"),
                  std::vector<std::string>{});
        lista.BtnAnnullaClick();
        return d.result();
    });
    std::string esito;
    const std::string percorso = Esporta(chiave, &esito);
    EXPECT_EQ(esito, TFatturaElettronica::EsitoAbort);
    EXPECT_FALSE(FileExists(percorso));
    EXPECT_EQ(FeProgressivoSuFile(2024), 0);
    // The message is searched for among the entries instead of comparing the whole list, so other
    // warnings about the same document do not disturb the test.
    EXPECT_NE(std::find(voci.begin(), voci.end(),
                        "La natura N3 non è più accettata dallo SDI: indicare un sottocodice."),
              voci.end());
}

TEST_F(FatturaElettronicaTest, ConfirmedMessagesWriteTheFileCutToSize) {
    ZV_SALTA_SENZA_CONDIVISI(kSchema);
    DocumentoFe d;
    d.modificatore = "bis";  // the sending identifier grows past ten characters
    const TChiaveDocumento chiave = Prepara(d);
    std::vector<std::string> voci;
    RispondiLista(true, &voci);
    std::string esito;
    const std::string percorso = Esporta(chiave, &esito);
    EXPECT_EQ(esito, "");
    ASSERT_EQ(voci.size(), 1u);
    // The full identifier would be "00007bis2400", twelve characters where the element takes ten.
    // Once the user confirms, the file carries the first ten, "00007bis24", so the counter at the
    // end is what gets lost.
    EXPECT_TRUE(voci[0].starts_with("Il campo <ProgressivoInvio> eccede")) << voci[0];
    const std::string byte = ReadFileBytes(percorso);
    EXPECT_NE(byte.find("<ProgressivoInvio>00007bis24</ProgressivoInvio>"), std::string::npos);
    EXPECT_EQ(Valida(percorso), "");
}

TEST_F(FatturaElettronicaTest, CharacterWithoutLatinEquivalentIsReported) {
    DocumentoFe d;
    // Byte 86 is the dagger in code page 1252. It has no plain replacement like the curly quotes
    // have, so the user is warned and, after confirming, the file shows a question mark.
    d.righe = {R("Croce \x86")};
    const TChiaveDocumento chiave = Prepara(d);
    std::vector<std::string> voci;
    RispondiLista(true, &voci);
    const std::string percorso = Esporta(chiave);
    ASSERT_EQ(voci.size(), 1u);
    EXPECT_NE(voci[0].find("<Descrizione>"), std::string::npos) << voci[0];
    EXPECT_NE(ReadFileBytes(percorso).find("<Descrizione>Croce ?</Descrizione>"),
              std::string::npos);
}

TEST_F(FatturaElettronicaTest, TwoExportsRaiseTheSendingNumber) {
    const TChiaveDocumento chiave = Prepara(DocumentoFe{});
    const std::string primo = Esporta(chiave);
    // The number in the file is the one from before the export and the index holds the next one:
    // the first file says 00 while the index goes to 1, the second says 01 while it goes to 2.
    EXPECT_EQ(FeProgressivoSuFile(2024), 1);
    // FeProgressivoSuFile has just loaded the index again, so the position on document 7 is made
    // certain before the second export.
    ASSERT_TRUE(archivio->TrovaDocumento(7, ""));
    const std::string secondo = Esporta(chiave);
    EXPECT_EQ(FeProgressivoSuFile(2024), 2);
    EXPECT_NE(ReadFileBytes(primo).find("<ProgressivoInvio>00007 2400<"), std::string::npos);
    EXPECT_NE(ReadFileBytes(secondo).find("<ProgressivoInvio>00007 2401<"), std::string::npos);
    EXPECT_EQ(ExtractFileName(secondo), "IT01234567890_00002.xml");
    // Closed and loaded from disk, so that the company's count is checked as stored and not as the
    // exports left it in memory.
    dc->TabellaDitta.Close();
    dc->CaricaTabella(true, &dc->TabellaDitta, "Data", "Ditta", "Ordine");
    ASSERT_TRUE(dc->TabellaDitta.Locate("DenominazioneBreve", Variant(std::string("DITTA1")), 0));
    EXPECT_EQ(dc->TabellaDitta.FieldByName("FeProgressivoGlobale")->AsInteger(), 2);
}

TEST_F(FatturaElettronicaTest, CounterIsSavedInTheDocumentsOwnYear) {
    DocumentoFe d;
    d.data = EncodeDate(2023, 11, 30);
    const TChiaveDocumento chiave = Prepara(d);
    // The archive shows 2024, with an index of its own.
    archivio->AnnoCorrente = 2024;
    // A 2024 index is created with a document of its own. Its bytes are kept in `prima`; if the
    // export saved the 2023 counter into the year on display, those bytes would change.
    archivio->CaricaElencoDocumenti(2024);
    RigaElenco(1, "", "Altro", EncodeDate(2024, 1, 5));
    archivio->SalvaElencoCorrente(2024);
    const std::string file2024 = archivio->NomeFileElencoTipologia(2024, archivio->TipoCorrente);
    const std::string prima = ReadFileBytes(file2024);
    // The index of the document's own year is loaded again and positioned on it, while the year
    // shown by the archive remains 2024.
    archivio->CaricaElencoDocumenti(2023);
    ASSERT_TRUE(archivio->TrovaDocumento(7, ""));
    std::string esito;
    Esporta(chiave, &esito);
    EXPECT_EQ(esito, "");
    EXPECT_EQ(ReadFileBytes(file2024), prima);
    EXPECT_EQ(FeProgressivoSuFile(2023), 1);
}

TEST_F(FatturaElettronicaTest, DocumentMissingFromItsIndexIsReported) {
    const TChiaveDocumento chiave = Prepara(DocumentoFe{});
    TChiaveDocumento altro = chiave;
    altro.Numero = 99;
    ui.AnswerMessage(IDOK);
    const std::string percorso = dir_.File("export/x.xml");
    // Key 99 is in no index, so there is nowhere to record a sending number. This is reported as
    // an error, EsitoErrore, and not as the EsitoAbort returned when a check refuses the document
    // or the user cancels.
    EXPECT_EQ(writer->GeneraXML(altro, percorso, true), TFatturaElettronica::EsitoErrore);
    EXPECT_NE(ui.Last().text.find("99"), std::string::npos) << ui.Last().text;
    EXPECT_FALSE(FileExists(percorso));
}

TEST_F(FatturaElettronicaTest, FailedWriteKeepsTheOldFileAndAdvancesNoCounter) {
    const TChiaveDocumento chiave = Prepara(DocumentoFe{});
    writer->CompilaTabellaFe(chiave);
    const std::string percorso = dir_.File("export/IT01234567890_00001.xml");
    // An earlier file at the same path makes it visible whether a failed write damages what was
    // there.
    WriteFileAtomically(percorso, "vecchio");
    // Only the invoice's own write fails; the index's safety copies go through.
    struct GuastoXml : FileLayer {
        bool WriteNew(const std::string& path, std::string_view bytes,
                      std::string& error) override {
            // The search covers the whole path, so a temporary name that still contains .xml fails
            // as well. Other files go through the ordinary layer, which keeps the failure limited
            // to the invoice.
            if (path.find(".xml") != std::string::npos) {
                error = "disco pieno";
                return false;
            }
            return FileLayer::WriteNew(path, bytes, error);
        }
    } guasto;
    {
        // The failing layer is in force just within this block. The checks that follow, which load
        // the index again, work on the normal files.
        ScopedFileLayer strato(guasto);
        ui.AnswerMessage(IDOK);
        EXPECT_EQ(writer->GeneraXML(chiave, percorso, true), TFatturaElettronica::EsitoErrore);
    }
    EXPECT_EQ(ReadFileBytes(percorso), "vecchio");
    EXPECT_NE(ui.Last().text.find(percorso), std::string::npos) << ui.Last().text;
    EXPECT_EQ(FeProgressivoSuFile(2024), 0);
}

TEST_F(FatturaElettronicaTest, SendingNumberNotSavedIsReportedAndStopsTheCaller) {
    const TChiaveDocumento chiave = Prepara(DocumentoFe{});
    writer->CompilaTabellaFe(chiave);
    const std::string percorso = dir_.File("export/IT01234567890_00001.xml");
    // The invoice is written; the change that would record its sending number cannot be.
    struct GuastoElenco : FileLayer {
        bool WriteNew(const std::string& path, std::string_view bytes,
                      std::string& error) override {
            // Archivio.int holds the record of a pending change to the archive. Making that write
            // fail stops the index update after the invoice itself has been written.
            if (path.find("Archivio.int") != std::string::npos) {
                error = "disco pieno";
                return false;
            }
            return FileLayer::WriteNew(path, bytes, error);
        }
    } guasto;
    {
        ScopedFileLayer strato(guasto);
        ui.AnswerMessage(IDOK);
        EXPECT_EQ(writer->GeneraXML(chiave, percorso, true), TFatturaElettronica::EsitoErrore);
    }
    EXPECT_EQ(ui.Last().text,
              "Non è stato possibile salvare il progressivo di invio. Si consiglia di provare "
              "nuovamente l'esportazione.");
    // The invoice stays on disk although the call reports an error, and the number on disk is
    // still 0, so repeating the export as the message suggests uses the same sending number.
    EXPECT_TRUE(FileExists(percorso));
    EXPECT_EQ(FeProgressivoSuFile(2024), 0);
}

// --- the sending ------------------------------------------------------------------------------

// A prepared document sent through a launcher that records its arguments, keeps the properties
// file, writes the archive it is asked for and ends with a chosen code.
class InvioFatture : public FatturaElettronicaTest {
protected:
    void SetUp() override {
        FatturaElettronicaTest::SetUp();
        // The PIN is held by the class and not by a writer, so it would outlive the fixture. It is
        // dropped before and after each test; otherwise a test could find the PIN of the previous
        // one and get no prompt.
        TFatturaElettronica::DimenticaPin();
        TvekMemTable& fe = dc->DcVantix().TabellaFeDitta;
        fe.Edit();
        fe.FieldByName("MailPec")->SetAsString("ditta@pec.example.invalid");
        fe.FieldByName("SmtpServer")->SetAsString("smtp.example.invalid");
        fe.FieldByName("SmtpPort")->SetAsString("465");
        fe.FieldByName("SmtpUser")->SetAsString("ditta");
        fe.Post();
        GetConfigurazione()->WriteString("FatturaElettronica", "IndirizzoPecSdi",
                                         "sdi@pec.example.invalid");
        chiave = Prepara(DocumentoFe{});
        // Prepara has already filled the document tables, so loading has nothing to do and simply
        // reports success. Tests replace this function to simulate a document that does not load.
        writer->CaricaDocumento = [](const TChiaveDocumento&) { return true; };
    }
    void TearDown() override {
        TFatturaElettronica::DimenticaPin();
        FatturaElettronicaTest::TearDown();
    }
    void Java(int codice) {
        const std::string java = dir_.File("java");
        // The script writes its arguments one per line, copies the properties file given as third
        // argument, and reads FILE_OUTPUT from it to know where to create the archive. The
        // properties use CRLF, so tr removes the carriage return, which would otherwise end up in
        // the file name. The exit code is the one passed in; the tests below use 100 for a run
        // that succeeds and 1 for one that fails.
        WriteFileAtomically(java, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir_.File("argomenti") +
                                      "'\ncp \"$3\" '" + dir_.File("proprieta") +
                                      "'\nout=$(grep '^FILE_OUTPUT=' \"$3\" | cut -d= -f2- | tr -d "
                                      "'\\r')\nprintf archivio > \"$out\"\nexit " +
                                      std::to_string(codice) + "\n");
        // The program starts this file directly, so it needs the execute permission.
        chmod(java.c_str(), 0755);
        GetConfigurazione()->WriteString("FatturaElettronica", "PercorsoJava", java);
    }
    std::vector<std::string> Argomenti() {
        std::vector<std::string> v;
        std::string riga;
        for (char c : ReadFileBytes(dir_.File("argomenti"))) {
            if (c == '\n') {
                v.push_back(riga);
                riga.clear();
            } else {
                riga += c;
            }
        }
        // The record is deleted once read, so a later look at the file tells whether the launcher
        // ran again.
        DeleteFile(dir_.File("argomenti"));
        return v;
    }
    void RispondiPin(const char* pin) {
        // The pointer is captured and not the text, so the PIN passed in must outlive the dialog;
        // the tests pass string literals.
        ui.AnswerModal([pin](QDialog& d) {
            auto& p = dynamic_cast<TFormStandardPrompt&>(d);
            EXPECT_EQ(S(p.windowTitle()), "Inserire il PIN");
            p.EditCampo->setText(QString::fromUtf8(pin));
            p.BtnConfermaClick();
            return d.result();
        });
    }
    std::string Avanzamento() {
        // Read from disk like the counter. "<assente>" keeps a missing document distinct from one
        // whose progress is still empty.
        archivio->CaricaElencoDocumenti(2024);
        if (!archivio->TrovaDocumento(7, "")) return "<assente>";
        return dc->TabellaFatture.FieldByName("Avanzamento")->AsString();
    }
    std::vector<std::string> Descrizioni() {
        std::vector<std::string> v = Colonna(dc->DcVantix().TabellaFeEsito, "Descrizione");
        // Sorted, so that the expected lists do not depend on the order in which the outcomes were
        // recorded.
        std::sort(v.begin(), v.end());
        return v;
    }
    TChiaveDocumento chiave;
};

TEST_F(InvioFatture, TheUnsignedArchiveIsCopiedWithThePlaceholderPin) {
    Java(100);
    const std::string destinazione = dir_.File("fuori/archivio.zip");
    ForceDirectories(dir_.File("fuori"));
    EXPECT_TRUE(writer->EseguiInvio({chiave}, destinazione, 6));
    const std::vector<std::string> a = Argomenti();
    ASSERT_EQ(a.size(), 5u);
    // No PIN answer is queued in this test: the unsigned archive needs none, and the launcher
    // receives the placeholder as its fifth argument.
    EXPECT_EQ(a[4], PinSegnaposto);
    EXPECT_EQ(ReadFileBytes(destinazione), "archivio");
    EXPECT_EQ(Avanzamento(), "MN");
    EXPECT_EQ(Descrizioni(), (std::vector<std::string>{"File prodotto per invio manuale"}));
    const std::string proprieta = ReadFileBytes(dir_.File("proprieta"));
    // Position 0 means that the properties begin with exactly these three lines; the function
    // number is the last argument of EseguiInvio.
    EXPECT_EQ(proprieta.find("TIPO_FUNZIONE=6\r\nAMBIENTE=TEST\r\nVERBOSE=TRUE\r\n"), 0u);
    EXPECT_NE(proprieta.find("\r\nSERVER=smtp.example.invalid\r\nPORT=465\r\nUSERNAME=ditta\r\n"
                             "FROM=ditta@pec.example.invalid\r\nTO=sdi@pec.example.invalid\r\n"
                             "CC=ditta@pec.example.invalid\r\nSUBJECT=Invio Archivio Fatture "
                             "IT01234567890_00001.zip\r\n"),
              std::string::npos);
    // The archive of the work folder is gone, the XML file stays in the export folder.
    EXPECT_FALSE(FileExists(PercorsoTempFatturaFe("IT01234567890_00001.zip")));
    EXPECT_TRUE(FileExists(PercorsoTempFatturaFe("FattureExport/IT01234567890_00001.xml")));
}

TEST_F(InvioFatture, ThePinIsAskedOnceAndAgainAfterAFailedRun) {
    Java(100);
    // One answer serves two runs. The second call gets "1234" without a prompt, and since that run
    // fails the PIN is forgotten, which is why a new answer has to be queued before the third.
    RispondiPin("1234");
    EXPECT_TRUE(writer->EseguiInvio({chiave}, "", 4));
    EXPECT_EQ(Argomenti().back(), "1234");
    EXPECT_EQ(Avanzamento(), "IE");
    // The sending leaves two outcomes for the document: one when it is set up and one when the
    // launcher has ended well.
    EXPECT_EQ(Descrizioni(),
              (std::vector<std::string>{"Invio a SDI effettuato", "Invio a SDI impostato"}));

    // No prompt the second time; a failure forgets the PIN.
    Java(1);
    ui.AnswerMessage(IDNO);
    EXPECT_FALSE(writer->EseguiInvio({chiave}, "", 4));
    EXPECT_EQ(Argomenti().back(), "1234");
    EXPECT_EQ(ui.Last().text,
              "Si è verificato un errore nell'esecuzione dell'operazione. Si desidera "
              "visualizzare il dettaglio di errore?");
    // After the failed run the document stands at II, not at the IE of the successful one, so the
    // index distinguishes a sending that was set up from one that was carried out.
    EXPECT_EQ(Avanzamento(), "II");

    Java(100);
    RispondiPin("5678");
    EXPECT_TRUE(writer->EseguiInvio({chiave}, "", 4));
    EXPECT_EQ(Argomenti().back(), "5678");
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(InvioFatture, ACancelledPinRecordsTheSendingAndRunsNothing) {
    Java(100);
    ui.AnswerModal([](QDialog& d) {
        dynamic_cast<TFormStandardPrompt&>(d).BtnAnnullaClick();
        return d.result();
    });
    EXPECT_FALSE(writer->EseguiInvio({chiave}, dir_.File("a.zip"), 5));
    EXPECT_FALSE(FileExists(dir_.File("argomenti")));
    EXPECT_FALSE(FileExists(dir_.File("a.zip")));
    // The progress is recorded before the PIN is asked, so cancelling leaves MN in the index
    // although the launcher never ran and no archive was copied.
    EXPECT_EQ(Avanzamento(), "MN");
}

TEST_F(InvioFatture, NoKeysOrADocumentThatDoesNotLoadRecordNothing) {
    Java(100);
    // An empty list ends at once and in silence: no answer is queued, so no message is expected.
    EXPECT_FALSE(writer->EseguiInvio({}, "", 6));
    writer->CaricaDocumento = [](const TChiaveDocumento&) { return false; };
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(writer->EseguiInvio({chiave}, dir_.File("a.zip"), 6));
    EXPECT_NE(ui.Last().text.find("FT 7 del 15/03/2024"), std::string::npos) << ui.Last().text;
    EXPECT_FALSE(FileExists(dir_.File("argomenti")));
    EXPECT_EQ(Avanzamento(), "");
    TvekMemTable& invio = dc->DcVantix().TabellaFeInvio;
    // The table may not have been opened at all when nothing was sent, so a closed table counts as
    // no rows.
    EXPECT_EQ(invio.Active() ? invio.RecordCount() : 0, 0);
}

TEST_F(InvioFatture, IncompleteSettingsAreListedAndNothingRuns) {
    Java(100);
    std::vector<std::string> voci;
    ui.AnswerModal([&voci](QDialog& d) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(d);
        EXPECT_EQ(S(lista.windowTitle()), "Configurazione insufficiente");
        for (int i = 0; i < lista.Lista->count(); ++i)
            voci.push_back(S(lista.Lista->item(i)->text()));
        lista.BtnConfermaClick();
        return d.result();
    });
    // Confirming the list does not let the sending go on: the result is false and the launcher is
    // not started. The two entries correspond to what SetUp leaves out, the smartcard library and
    // the SMTP password.
    EXPECT_FALSE(writer->InviaFatture({chiave}, "", true));
    EXPECT_EQ(voci, (std::vector<std::string>{
                        "La libreria del lettore smartcard non è stato definita. Accedere a "
                        "Impostazioni->Fatture ellettronica->Libreria Firma",
                        "La password del server SMTP non è stata indicata. Accedere a "
                        "Ditta->PEC->Password"}));
    EXPECT_FALSE(FileExists(dir_.File("argomenti")));
}

// --- the batch ------------------------------------------------------------------------------

namespace fs = std::filesystem;

// Three documents of two years, two customers with accented names; the company's data stored
// as a start finds them. The sending loads each document again through CaricaDocumento.
class LottoFeSicuro : public InvioFatture {
protected:
    // The documents are 7 and 8 of 2024 and 3 of 2023, so a sending touches two yearly indexes.
    // After they are stored, the shared folder is copied aside, and that copy is the state from
    // which each round of the kill tests starts.
    void SetUp() override {
        InvioFatture::SetUp();
        Java(100);
        DocumentoFe otto;
        otto.numero = 8;
        otto.cliente = "Società Caffè";
        DocumentoFe tre;
        tre.numero = 3;
        tre.cliente = "Città Bianchi";
        tre.data = EncodeDate(2023, 12, 28);
        // The same order as chiavi_ below: the first document gets file number 1, the second 2 and
        // the third 3, and the kill test relies on that.
        documenti_ = {DocumentoFe{}, otto, tre};
        chiavi_ = {chiave, Prepara(otto), Prepara(tre)};
        // Both company tables are saved, because Riavvia reads them from disk and would otherwise
        // lose the fiscal data set in memory.
        dc->SalvaTabellaAuto(&dc->TabellaDitta, "Data", "Ditta", 1);
        dc->SalvaTabella(true, &dc->DcVantix().TabellaFeDitta, "Data", "FeDitta", 1);
        Collega();
        cartella_ = PercorsoTempFatturaFe("FattureExport") + "/";
        // Taken last, when documents, indexes and company tables are all on disk, so that the copy
        // is complete.
        fs::copy(fs::path(SystemPath(Shared())), fs::path(SystemPath(dir_.File("copia"))),
                 fs::copy_options::recursive);
    }

    void Collega() {
        // Documents are found by number alone, which is enough as the three numbers differ. They
        // are prepared without storing, so loading one leaves the disk as it is. The function
        // belongs to the writer, so each newly created writer needs this call again.
        writer->CaricaDocumento = [this](const TChiaveDocumento& k) {
            for (const DocumentoFe& d : documenti_)
                if (d.numero == k.Numero) {
                    Prepara(d, false);
                    return true;
                }
            return false;
        };
    }
    // The shared folder back as the fixture made it, and the program started on it again.
    void Ripristina() {
        // The folder is removed before copying, since copying over it would leave behind files
        // that the previous round had added. Memory still holds the old tables at that point,
        // hence the restart.
        fs::remove_all(fs::path(SystemPath(Shared())));
        fs::copy(fs::path(SystemPath(dir_.File("copia"))), fs::path(SystemPath(Shared())),
                 fs::copy_options::recursive);
        Riavvia();
    }
    // A start of the program on what the disk holds.
    void Riavvia() {
        // The objects go in the reverse order of their dependence: the writer works on the archive
        // and the data module, the archive on the data module. They are then built again in the
        // opposite order.
        writer.reset();
        archivio.reset();
        dc.reset();
        vantix.reset();
        Crea();
        Apri("DITTA1");
        CollegaModuloDati(*dc);
        archivio = std::make_unique<TArchivioDocumenti>(*dc);
        RegistraArchivio(archivio.get());
        writer = std::make_unique<TFatturaElettronica>(*dc, *archivio);
        writer->CartellaTemplate = ZV_SOURCE_DIR "/fiscal/templates";
        Collega();
    }

    // One export of every document outside the sending, as one batch into `cartella`.
    bool EsportaLotto(const std::string& cartella) {
        // The names and files taken between IniziaLotto and ConfermaLotto form one batch.
        // `cartella` must end with a slash because the file name is appended directly to it.
        writer->IniziaLotto(cartella);
        bool scritti = true;
        for (const TChiaveDocumento& k : chiavi_) {
            writer->CaricaDocumento(k);
            writer->CompilaTabellaFe(k);
            const std::string nome = writer->CreaNomeFileXML(k);
            // An empty name stops the export of that document, but the loop goes on with the
            // others and the result remembers the failure. An empty text from GeneraXML means
            // success.
            scritti &= !nome.empty() && writer->GeneraXML(k, cartella + nome, true).empty();
        }
        writer->ConfermaLotto();
        return scritti;
    }

    int Contatore(const char* campo) {
        TvekMemTable& c = dc->DcVantix().TabellaFeCount;
        // A company that has not yet taken a number has no row, which counts as 0.
        return c.Locate("DenominazioneBreve", Variant(std::string("DITTA1")), 0)
                   ? static_cast<int>(c.FieldByName(campo)->AsInteger())
                   : 0;
    }
    // The company's count, as the started program holds it and as its file does.
    int Globale() {
        auto conta = [](TDataSet& ditta) {
            return static_cast<int>(ditta.FieldByName("FeProgressivoGlobale")->AsInteger());
        };
        // The value in memory is read before the reload replaces it; the comparison below then
        // shows that the started program and the file agree.
        const int caricato = conta(dc->TabellaDitta);
        TvekMemTable& ditta = dc->TabellaDitta;
        dc->CaricaTabella(true, &ditta, "Data", "Ditta", "Ordine");
        if (!ditta.Locate("DenominazioneBreve", Variant(std::string("DITTA1")), 0)) return -1;
        EXPECT_EQ(caricato, conta(ditta));
        return conta(ditta);
    }
    // The document's FeProgressivo and Avanzamento in its index on disk.
    std::pair<int, std::string> Riga(const TChiaveDocumento& k) {
        // The document is looked up by its complete key, so this works for either year, and the
        // row is then read from the index table.
        if (!archivio->EsisteDocumento(k)) return {-1, "<assente>"};
        TDataSet& e = dc->TabellaFatture;
        return {static_cast<int>(e.FieldByName("FeProgressivo")->AsInteger()),
                e.FieldByName("Avanzamento")->AsString()};
    }
    static std::set<std::string> Xml(const std::string& cartella) {
        std::set<std::string> nomi;
        std::error_code ec;
        // The form with an error code leaves the set empty when the folder does not exist, instead
        // of throwing. That is the normal state after a kill that came before the first file.
        for (const auto& e : fs::directory_iterator(fs::path(SystemPath(cartella)), ec))
            nomi.insert(ProgramPath(e.path().filename().string()));
        return nomi;
    }
    static std::set<std::string> Nomi(int primo, int ultimo) {
        std::set<std::string> nomi;
        // Both ends are included: Nomi(1, 3) gives the names from _00001 to _00003.
        for (int n = primo; n <= ultimo; ++n) nomi.insert(NomeFileXmlFe("01234567890", n));
        return nomi;
    }
    // What a finished change never leaves under the data folder.
    std::vector<std::string> Residui() {
        std::vector<std::string> trovati;
        for (const auto& e :
             fs::recursive_directory_iterator(fs::path(SystemPath(Shared() + "Data")))) {
            const std::string nome = ProgramPath(e.path().filename().string());
            // Names with ".~" are temporary files, and the two others are the record and the lock
            // of a change. Any of them left after a restart means that the recovery did not
            // finish.
            if (nome.find(".~") != std::string::npos || nome == "Archivio.int" ||
                nome == "Archivio.lck")
                trovati.push_back(nome);
        }
        return trovati;
    }

    std::vector<DocumentoFe> documenti_;
    std::vector<TChiaveDocumento> chiavi_;
    std::string cartella_;
};

// A kill before or after every file step of a sending of three documents (the unsigned
// archive), then a start from disk and the next batch of the export folder: either no number
// is used and no file stands, or every number has its file, its sending row and its outcome,
// and the counters, the company's count and both years' indexes agree.
TEST_F(LottoFeSicuro, AKillAtAnyStepOfASendingLeavesNoNumberOrEveryFile) {
    const std::string destinazione = dir_.File("fuori/archivio.zip");
    ForceDirectories(dir_.File("fuori"));
    int uccisioni = 0, complete = 0;
    for (bool dopo : {false, true}) {
        // There is no upper limit: the step is moved forward until a run ends without being
        // killed, which means that all its file steps have been tried.
        for (int passo = 1;; ++passo) {
            SCOPED_TRACE(std::string(dopo ? "after" : "before") + " step " + IntToStr(passo));
            // Each round begins from the same disk contents, so the step number means the same
            // thing in every round.
            Ripristina();
            const bool ucciso =
                UccisoAlPasso(passo, dopo, [&] { writer->EseguiInvio(chiavi_, destinazione, 6); });
            // The recovery under test happens in this restart, which has nothing but the disk to
            // go by.
            Riavvia();
            // The next sending's batch finds the folder as a killed one left it.
            writer->IniziaLotto(cartella_);
            writer->ConfermaLotto();
            const int file = Contatore("ProgressivoFile");
            const bool tutto = file == 3;
            // The counter is the witness for the whole batch: 0 or 3 are the acceptable values,
            // and 1 or 2 would mean that part of the sending was recorded. The checks that follow
            // demand that everything else agrees with it.
            ASSERT_TRUE(file == 0 || tutto) << file;
            complete += tutto;
            EXPECT_EQ(Contatore("ProgressivoArchivio"), tutto ? 1 : 0);
            EXPECT_EQ(Globale(), file);
            EXPECT_EQ(Xml(cartella_), tutto ? Nomi(1, 3) : std::set<std::string>{});
            TDcVantix& v = dc->DcVantix();
            EXPECT_EQ(v.TabellaFeInvio.RecordCount(), tutto ? 1 : 0);
            EXPECT_EQ(v.TabellaFeInvioFatture.RecordCount(), file);
            EXPECT_EQ(v.TabellaFeEsito.RecordCount(), file);
            for (std::size_t i = 0; i < chiavi_.size(); ++i) {
                const auto [progressivo, avanzamento] = Riga(chiavi_[i]);
                // Each document is sent once per round, so its own counter is 1 when the batch
                // stands and 0 otherwise, whatever its file number is.
                EXPECT_EQ(progressivo, tutto ? 1 : 0) << chiavi_[i].Numero;
                EXPECT_EQ(avanzamento, tutto ? "MN" : "") << chiavi_[i].Numero;
                if (!tutto) continue;
                // Each number's file is its document's, as the sending row says.
                const int n = static_cast<int>(i) + 1;
                const std::string byte = ReadFileBytes(cartella_ + NomeFileXmlFe("01234567890", n));
                EXPECT_NE(byte.find("<Numero>" + IntToStr(chiavi_[i].Numero) + "</Numero>"),
                          std::string::npos);
                EXPECT_EQ(DescriviScarti(ControllaFileSdi(byte)), "");
                // The sending row is found by file number and must name the same document that was
                // read in the file, so the two cannot be swapped between documents.
                ASSERT_TRUE(v.TabellaFeInvioFatture.Locate("ProgressivoFile", Variant(n), 0));
                EXPECT_EQ(v.TabellaFeInvioFatture.FieldByName("Numero")->AsInteger(),
                          chiavi_[i].Numero);
            }
            EXPECT_EQ(Residui(), std::vector<std::string>{});
            // The run that reached its end must have produced everything; without this, a sending
            // that does nothing would pass all the checks above.
            if (!ucciso) {
                EXPECT_TRUE(tutto);
                break;
            }
            ++uccisioni;
        }
    }
    // The files, the folder sync, every staged table, the record's write, rename and sync,
    // the renames; some kills come after the change.
    EXPECT_GE(uccisioni, 20);
    // Two complete rounds come from the runs without a kill, one for each value of `dopo`. Four
    // therefore requires at least two kills that fell after the change was recorded and were
    // carried through by the restart.
    EXPECT_GE(complete, 4);
}

// One document exported alone, as the main window does: its file number is taken first (and
// stays used when the user then cancels), then the file is made durable at the path the user
// chose and its sending number recorded after it. No sending number is ever recorded without
// its file; the index and the company's count always agree.
TEST_F(LottoFeSicuro, AKillDuringASingleExportNeverRecordsASendingNumberWithoutItsFile) {
    const std::string percorso = dir_.File("fuori/uno.xml");
    int uccisioni = 0;
    for (bool dopo : {false, true}) {
        for (int passo = 1;; ++passo) {
            SCOPED_TRACE(std::string(dopo ? "after" : "before") + " step " + IntToStr(passo));
            Ripristina();
            // Ripristina puts back the shared folder alone. This file lies elsewhere, and one left
            // by the previous round would look like a success.
            DeleteFile(percorso);
            const bool ucciso = UccisoAlPasso(passo, dopo, [&] {
                writer->CaricaDocumento(chiavi_[1]);
                writer->CompilaTabellaFe(chiavi_[1]);
                // No batch is opened here, so the name, the file and the sending number are
                // recorded one after the other and a kill can fall between them.
                if (!writer->CreaNomeFileXML(chiavi_[1]).empty())
                    writer->GeneraXML(chiavi_[1], percorso, true);
            });
            Riavvia();
            const bool scritto = FileExists(percorso);
            const int progressivo = Riga(chiavi_[1]).first;
            ASSERT_TRUE(progressivo == 0 || progressivo == 1) << progressivo;
            // The implication holds in one direction: a recorded sending number requires the file,
            // while a file without its number is allowed, because the file is written first.
            if (progressivo == 1) {
                EXPECT_TRUE(scritto);
            }
            EXPECT_EQ(Globale(), progressivo);
            // The file number may be used without a file (a cancelled dialog uses it too).
            EXPECT_LE(Contatore("ProgressivoFile"), 1);
            if (scritto) {
                // The name is taken before the file is written, so an existing file implies that
                // its number has been used.
                EXPECT_EQ(Contatore("ProgressivoFile"), 1);
            }
            EXPECT_EQ(Residui(), std::vector<std::string>{});
            if (!ucciso) {
                EXPECT_TRUE(scritto);
                break;
            }
            ++uccisioni;
        }
    }
    // Guards against a run that ends after very few steps, which would leave the loop green
    // without having tested anything.
    EXPECT_GE(uccisioni, 8);
}

// Two workstations exporting batches into one company at once: every number is handed out
// once, each file stands, and the counters, the company's count and the indexes add up.
TEST_F(LottoFeSicuro, TwoProcessesExportingAtOnceShareNoNumberAndLoseNoCount) {
    constexpr int kLotti = 4;
    // Each process writes into a folder of its own, but both draw their numbers from the same
    // company, so the shared counters are the only point of contention.
    EXPECT_TRUE(InProcessiParalleli(2, [&](int p) {
        bool riuscito = true;
        for (int i = 0; i < kLotti; ++i)
            riuscito &= EsportaLotto(dir_.File("postazione" + IntToStr(p) + "/"));
        return riuscito;
    }));
    // The work was done by other processes, so the tables in this one are out of date and have to
    // be read again.
    Riavvia();
    // Two processes, four batches and three documents make 24 files.
    const int totale = 2 * kLotti * static_cast<int>(chiavi_.size());
    std::set<std::string> tutti;
    std::size_t contati = 0;
    // Each document's files carry distinct sending numbers, whichever workstation wrote them.
    std::map<std::string, std::set<std::string>> invii;
    auto valore = [](const std::string& byte, const std::string& tag) {
        const std::size_t i = byte.find("<" + tag + ">");
        if (i == std::string::npos) return std::string();
        // Skips the tag and its two angle brackets: for Numero that is 6 + 2 = 8 characters, so
        // "<Numero>7</Numero>" gives "7". A missing tag gives an empty text.
        const std::size_t inizio = i + tag.size() + 2;
        return byte.substr(inizio, byte.find('<', inizio) - inizio);
    };
    for (int p = 0; p < 2; ++p) {
        const std::string cartella = dir_.File("postazione" + IntToStr(p) + "/");
        const std::set<std::string> nomi = Xml(cartella);
        contati += nomi.size();
        tutti.insert(nomi.begin(), nomi.end());
        for (const std::string& n : nomi) {
            const std::string byte = ReadFileBytes(cartella + n);
            // Sending numbers are gathered by document number over both folders. A repeated one
            // disappears in the set, and the size checked below then falls short of 8.
            invii[valore(byte, "Numero")].insert(valore(byte, "ProgressivoInvio"));
        }
    }
    ASSERT_EQ(invii.size(), chiavi_.size());
    for (const auto& [numero, progressivi] : invii)
        EXPECT_EQ(progressivi.size(), static_cast<std::size_t>(2 * kLotti)) << numero;
    // `contati` adds up the files of the two folders and `tutti` keeps distinct names, so they are
    // equal only if no name was given to both workstations. The comparison with Nomi then excludes
    // gaps between 1 and 24.
    EXPECT_EQ(contati, tutti.size());
    EXPECT_EQ(tutti, Nomi(1, totale));
    EXPECT_EQ(Contatore("ProgressivoFile"), totale);
    EXPECT_EQ(Globale(), totale);
    // Each document was exported once per batch, so its counter must reach 8. A lower value would
    // mean that one workstation had overwritten the other's increment.
    for (const TChiaveDocumento& k : chiavi_) EXPECT_EQ(Riga(k).first, 2 * kLotti);
    EXPECT_EQ(Residui(), std::vector<std::string>{});
}

// Another workstation holding the company's archive: the sending says so in Italian after a
// few seconds and takes no number, writes no file and records nothing.
TEST_F(LottoFeSicuro, ASendingWhileAnotherWorkstationHoldsTheArchiveUsesNoNumber) {
    const std::string blocco = dc->CartellaBloccoArchivio() + TDC::FileBloccoArchivio;
    // The lock is written by hand in the form another workstation would leave it. Its first line
    // is the name that the message must repeat, and the current time marks the lock as recent.
    WriteFileAtomically(
        blocco, "postazione-2\n1\n" + IntToStr(static_cast<int>(std::time(nullptr))) + "\n");
    try {
        writer->EseguiInvio(chiavi_, dir_.File("fuori/archivio.zip"), 6);
        // Reached only if the sending did not throw, which would mean that it had ignored the
        // lock.
        ADD_FAILURE() << "the sending went on";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Archivio in uso da postazione-2: riprovare");
    }
    // The lock is removed before the restart, so that the checks below read the archive without
    // it.
    DeleteFile(blocco);
    Riavvia();
    EXPECT_EQ(Contatore("ProgressivoFile"), 0);
    EXPECT_EQ(Contatore("ProgressivoArchivio"), 0);
    EXPECT_EQ(Xml(cartella_), std::set<std::string>{});
    EXPECT_EQ(dc->DcVantix().TabellaFeInvio.RecordCount(), 0);
    // The launcher was not started either: the sending stopped before it, while waiting for the
    // archive.
    EXPECT_FALSE(FileExists(dir_.File("argomenti")));
}

}  // namespace
