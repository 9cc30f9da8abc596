// Electronic invoices of a seeded random corpus: every document is composed, computed and saved
// through the archive's own save, shown again from its file in the main window and exported
// with the window's XML button; every file must pass the official schema (xmllint) and an
// independent checker of the exchange system's rules that reads only the file.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include <cstdio>
#include <random>

#include "documents/Arrotonda.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/archive/Archivio.h"
#include "tests/fiscal/ControlliSdi.h"
#include "tests/mainwindow/FinestraArchivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// A seeded generator builds 300 invoices one after another, all in the same archive and window.
// For each, Esporta fills the customer and line tables, computes and writes the totals, saves the
// document, adds it to the year's list, shows it from its file and clicks the XML button. The
// order matters, since each step reads what the one before it left in the shared data module. The
// test then runs the rules checker on each file and the schema check once on the whole set.
std::string FileCondiviso(const std::string& relativo) {
    return std::string(ZV_SHARED_DIR) + "/" + relativo;
}

// The 21 entries must match the bound in the draw caso(21) below; a code added here is not picked
// until that bound grows too.
constexpr const char* kNature[] = {"N1",   "N2.1", "N2.2", "N3.1", "N3.2", "N3.3", "N3.4",
                                   "N3.5", "N3.6", "N4",   "N5",   "N6.1", "N6.2", "N6.3",
                                   "N6.4", "N6.5", "N6.6", "N6.7", "N6.8", "N6.9", "N7"};

// The archive's show hook does nothing in this variant, so the tests show documents by calling the
// window directly.
class FattureElettroniche : public FinestraSuArchivio<ArchivioTest, false> {
protected:
    void SetUp() override {
        // The base set-up comes first because dir_ and dc are used right below.
        FinestraSuArchivio::SetUp();
        for (const char* file : {"FatturaElettronica.xml", "Hints.txt"})
            WriteFileAtomically(dir_.File(std::string("app/Templates/") + file),
                                ReadFileBytes(std::string(ZV_PROGRAM_DIR "/Templates/") + file));
        TvekMemTable& ditta = dc->TabellaDitta;
        ditta.Edit();
        // The first element is spelt std::pair because the plain braces after it take their type
        // from it.
        for (auto [campo, valore] : {std::pair{"Denominazione", "Società Caffè S.r.l."},
                                     {"CodiceFiscale", "01234567890"},
                                     {"PartitaIVA", "01234567890"},
                                     {"Indirizzo", "Via Roma 1"},
                                     {"Citta", "Città di Castello"},
                                     {"CAP", "06012"},
                                     {"Provincia", "PG"},
                                     {"IBAN", "IT60X0542811101000000123456"}})
            ditta.FieldByName(campo)->SetAsString(valore);
        ditta.Post();
        TvekMemTable& fe = dc->DcVantix().TabellaFeDitta;
        // The table may already be open here, so it is opened only when needed before the record
        // is added.
        if (!fe.Active()) fe.Open();
        fe.Append();
        fe.FieldByName("DenominazioneBreve")->SetAsString("DITTA1");
        fe.FieldByName("RegimeFiscale")->SetAsString("RF01");
        fe.Post();
    }

    // One random document: composed, computed, saved, shown from its file and exported through
    // the window; the path of the file.
    std::string Esporta(std::mt19937& g, int numero, std::string& descrizione) {
        // caso(n) gives 0 to n-1, so caso(4) == 0 holds about once in four. Each call advances the
        // generator: adding, removing or moving one changes every later value of the corpus.
        auto caso = [&g](int n) { return std::uniform_int_distribution<int>(0, n - 1)(g); };
        auto tra = [&g](double a, double b) { return std::uniform_real_distribution<>(a, b)(g); };
        const char* tipi[] = {"FT", "NA", "AC"};
        const char* tipo = tipi[caso(3)];
        // Days stop at 28 so that the date exists in every month, February included. The year is
        // fixed, because the document list below is loaded and saved for 2024.
        const TDateTime data = EncodeDate(2024, 1 + caso(12), 1 + caso(28));
        const int cliente = caso(4);  // business, public administration, private, foreign
        const std::string nome =
            std::string("Cliente ") + "àèìòù"[caso(5)] + " " + IntToStr(numero);
        // Filled early so that the caller can name the document's kind in a failure message.
        descrizione = std::string(tipo) + " cliente " + IntToStr(cliente);

        // Display settings of any kind: the file's figures must not follow them.
        const int totali = 1 + caso(3);
        // The object lives until the method ends, so these settings cover the calculation, the
        // save and the export alike. The draws give 1 to 3 for the totals, 1 to 5 and 0 to 3 for
        // the two middle values.
        TDecimaliTemporanei decimali(totali, 1 + caso(5), caso(4), totali);

        archivio->ImpostaTipologia(tipo);
        // The document is composed without lines; they are appended further down, once the
        // customer record is posted.
        Componi(numero, "", nome, data, {}, tipo);
        TvekMemTable& t = dc->TabellaClienteInFattura;
        t.Edit();
        auto testo = [&t](const char* campo, const std::string& v) {
            t.FieldByName(campo)->SetAsString(v);
        };
        testo("Indirizzo", "Corso Italia 10");
        testo("Citta", "Torino");
        testo("CAP", "10100");
        testo("CodiceModalitaPagamento", "MP05");
        testo("CodiceCondizioniPagamento", "TP02");
        // Dates count in days, so a document of 15 January 2024 falls due on 14 February.
        t.FieldByName("DataScadenza")->SetAsDateTime(data + 30);
        switch (cliente) {
            case 0:
                testo("PartitaIVA", "09876543210");
                testo("CodiceDestinatario", "ABC1234");
                testo("Provincia", "TO");
                break;
            // A public office has a recipient code of six characters, where the other codes here
            // have seven, and needs the FPA12 format.
            case 1:
                testo("CodiceFiscale", "80012345678");
                testo("CodiceDestinatario", "UF9XZ2");
                testo("TipoFatturaElettronica", "FPA12 - Fattura verso PA");
                testo("Provincia", "TO");
                break;
            // A private customer has a tax code but no VAT number, and is reached by certified
            // mail instead of a recipient code.
            case 2:
                testo("CodiceFiscale", "RSSMRA80A01L219X");
                testo("PecDestinatario", "mario.rossi@pec.example.invalid");
                testo("Provincia", "TO");
                break;
            // The foreign customer overwrites the Italian postcode and city set above, and gets no
            // province.
            default:
                testo("PartitaIVA", "123456789");
                testo("CodiceStato", "GB");
                testo("CodiceDestinatario", "XXXXXXX");
                testo("CAP", "SW1A 1AA");
                testo("Citta", "London");
                break;
        }
        // Kept in a variable because the contribution flags below depend on it.
        const bool ritenuta = caso(4) == 0;
        if (ritenuta) {
            t.FieldByName("Ritenuta")->SetAsFloat(caso(2) ? 20 : 23);
            t.FieldByName("RitenutaSul")->SetAsFloat(caso(2) ? 100 : 50);
            testo("TipoRitenuta", caso(2) ? "RT01" : "RT02");
            testo("CausalePagamento", "A");
        }
        // Independent of the withholding above, so a document may have both, either or neither.
        // Both blocks write the same CausalePagamento, so it doesn't matter which runs last.
        const bool enasarco = caso(6) == 0;
        if (enasarco) {
            t.FieldByName("RitenutaEnasarco")->SetAsFloat(8.5);
            t.FieldByName("RitenutaEnasarcoSul")->SetAsFloat(50);
            testo("CausalePagamento", "A");
        }
        const bool contributo = caso(4) == 0;
        if (contributo) {
            t.FieldByName("Aliquota")->SetAsFloat(caso(2) ? 4 : 2);
            testo("TipoCassa", caso(2) ? "TC22" : "TC04");
            testo("Dicitura", "Rivalsa INPS");
            t.FieldByName("IvaSuContributi")->SetAsBoolean(caso(2));
            // The flag can be true only when the document has a withholding. Without one the &&
            // stops early and no number is drawn, which shifts the draws that follow.
            t.FieldByName("RitenutaSuContributi")->SetAsBoolean(ritenuta && caso(2));
            t.FieldByName("RitenutaEnasarcoSuContributi")->SetAsBoolean(enasarco && caso(2));
            t.FieldByName("ContributiCorpoFattura")->SetAsBoolean(caso(2));
        }
        if (caso(5) == 0) {
            testo("BolloVirtuale", "S");
            t.FieldByName("ImportoBollo")->SetAsFloat(2);
        }
        t.FieldByName("CorreggiScorporo")->SetAsBoolean(caso(2));
        // The conversion to std::string makes this compare the text; two char pointers would
        // compare addresses.
        if (std::string(tipo) == "AC") {
            t.FieldByName("Accompagnatoria")->SetAsBoolean(true);
            t.FieldByName("NumeroColli")->SetAsInteger(1 + caso(9));
            testo("CausaleTrasporto", "Vendita");
            t.FieldByName("DataTrasporto")->SetAsDateTime(data);
        }
        // The customer record is posted before the lines are added and the totals are computed
        // from both tables.
        t.Post();

        TvekMemTable& r = dc->TabellaArticoliInFattura;
        // About one document in twenty gets 200 lines, to exercise long invoices; the others get 1
        // to 6.
        const int righe = caso(20) == 0 ? 200 : 1 + caso(6);
        for (int i = 1; i <= righe; ++i) {
            r.Append();
            auto campo = [&r](const char* c, const std::string& v) {
                r.FieldByName(c)->SetAsString(v);
            };
            campo("Nome", caso(3) ? "ART" + IntToStr(i) : "");
            // About one line in ten has a description of 1000 characters, the longest the invoice
            // format accepts; the others carry accents and quotation marks that need correct
            // encoding.
            campo("Descrizione",
                  caso(10) ? "Prestazione «città» n. " + IntToStr(i) : std::string(1000, 'x'));
            campo("Misura", caso(2) ? "pz" : "");
            // A return now and then: a negative quantity.
            double quantita = caso(3) ? 1 + caso(5) : Arrotonda(tra(0.1, 40), caso(4));
            // Credit notes are left out of the returns. The draw stands before the type test, so
            // it is made for every type and the sequence doesn't depend on it.
            if (caso(15) == 0 && std::string(tipo) != "NA") quantita = -1;
            r.FieldByName("Quantita")->SetAsFloat(quantita);
            // Prices have 1 to 4 decimals, so line amounts often need rounding.
            const double prezzo = Arrotonda(tra(0.01, 900), 1 + caso(4));
            r.FieldByName("Prezzo")->SetAsFloat(prezzo);
            r.FieldByName("Ivato")->SetAsBoolean(caso(4) == 0);
            // One line in four has a percentage discount of 5 to 30, one in four a discount as an
            // amount, and the remaining half none.
            switch (caso(4)) {
                case 0:
                    r.FieldByName("Sconto")->SetAsFloat(5 * (1 + caso(6)));
                    r.FieldByName("ScontoPercentuale")->SetAsBoolean(true);
                    break;
                case 1:
                    // The amount stays within 30% of the price, at most 30 on a price of 100, so
                    // the discount can't turn the line negative.
                    r.FieldByName("Sconto")->SetAsFloat(Arrotonda(prezzo * tra(0, 0.3), 2));
                    break;
                default:
                    break;
            }
            const double aliquote[] = {22, 10, 5, 4, 0};
            const double iva = aliquote[caso(5)];
            r.FieldByName("IVA")->SetAsFloat(iva);
            campo("CodiceIva", iva == 0 ? "E" + IntToStr(i) : IntToStr(static_cast<int>(iva)));
            std::string natura;
            // A line with a rate above zero keeps Natura empty, as the two exclude each other in
            // an electronic invoice.
            if (iva == 0) natura = kNature[caso(21)];
            campo("Natura", natura);
            const char* esigibilita[] = {"", "I", "D", "S"};
            std::string e = esigibilita[caso(4)];
            // Split payment can't go with the N6 reverse-charge codes, and the exchange system
            // rejects the pair, so the line falls back to immediate payment.
            if (e == "S" && natura.starts_with("N6")) e = "I";
            campo("EsigibilitaIva", e);
            r.FieldByName("NoRitenuta")->SetAsBoolean(caso(4) == 0);
            r.FieldByName("NoRitenutaEnasarco")->SetAsBoolean(caso(4) == 0);
            r.FieldByName("NoContributi")->SetAsBoolean(caso(5) == 0);
            r.FieldByName("IdLinea")->SetAsInteger(i);
            r.Post();
        }
        TAggregazioneImporti importi;
        TStringList valori(true);
        // The totals are computed only once all lines are posted, and are written to the document
        // before it is saved.
        TCalcolaImporti::Istanza().CalcolaTotali(&importi, &valori, false);
        TCalcolaImporti::Istanza().ScriviTotali(importi);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns a string.
        EXPECT_TRUE(archivio->SalvaFileDocumentoData(data, numero, "", nome));
        // The year's list is loaded, extended by this document and saved again, so that the
        // archive lists it before the window shows it.
        archivio->CaricaElencoDocumenti(2024);
        RigaElenco(numero, "", nome, data, tipo);
        archivio->SalvaElencoCorrente(2024);

        // The window loads the saved file again and prepares its print tables.
        finestra->VisualizzaDocumento(numero, "", nome, data);
        // The number makes each name unique: document 7 goes to export/f7.xml.
        const std::string percorso = dir_.File("export/f" + IntToStr(numero) + ".xml");
        // Queued before the click, which asks for the file name at once.
        ui.AnswerFile(percorso);
        finestra->BtnFatturaPA->click();
        return percorso;
    }

    // Built with the fixture, before SetUp makes the window, and shared by all documents of the
    // corpus.
    ScriptedUi ui;
};

TEST_F(FattureElettroniche, ARandomCorpusPassesTheSchemaAndTheExchangeSystemsChecks) {
    if (!FileExists(FileCondiviso("formats/fatturapa/CHECKS.md")))
        GTEST_SKIP() << "the shared folder beside the repository is absent";
    // The fixed seed repeats the same corpus on every run. Another standard library may give a
    // different one, because the distributions, unlike the generator, are not specified to the
    // bit.
    std::mt19937 g(20240315);
    constexpr int kDocumenti = 300;
    std::vector<std::string> file;
    int puliti = 0;
    for (int n = 1; n <= kDocumenti; ++n) {
        std::string descrizione;
        const std::string percorso = Esporta(g, n, descrizione);
        // A missing file ends the test here, with the last text the program showed as the likely
        // reason.
        ASSERT_TRUE(FileExists(percorso))
            << "document " << n << " (" << descrizione << ") was not written: " << ui.Last().text;
        const std::vector<TScartoSdi> scarti = ControllaFileSdi(ReadFileBytes(percorso));
        // Rejections are reported without stopping, so one run lists every bad document and not
        // just the first.
        if (scarti.empty())
            ++puliti;
        else
            ADD_FAILURE() << "document " << n << " (" << descrizione << ")\n"
                          << DescriviScarti(scarti);
        file.push_back(percorso);
    }
    // Each document queued one file answer, so none left over means that every click asked for its
    // file.
    EXPECT_EQ(ui.Pending(), 0);
    std::printf("[ corpus   ] %d electronic invoices, %d pass the exchange system's checks\n",
                kDocumenti, puliti);
    EXPECT_EQ(puliti, kDocumenti);
    // An empty result means the schema check had nothing to report on any file.
    EXPECT_EQ(ValidaSchemaFe(file), "");
}

}  // namespace
