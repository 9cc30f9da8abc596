#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"
#include "fiscal/RibaCBI.h"
#include "platform/base/DateTime.h"
#include "platform/base/FormatSettings.h"
#include "tests/testkit/TempDir.h"

namespace {

// A record built from the bank's layout: each piece at its 1-based position over 120 blanks.
std::string Record(std::initializer_list<std::pair<int, std::string>> pezzi) {
    std::string r(120, ' ');
    for (const auto& [pos, testo] : pezzi) r.replace(pos - 1, testo.size(), testo);
    return r;
}

TDatiAziendaCBI Azienda() {
    TDatiAziendaCBI a;
    a.Abi = 3069;
    a.Cab = 1234;
    a.CodiceSIA = "A1B2C";
    a.CodiceFiscale = "01234567890";
    a.Conto = "12345";
    a.Denominazione = "Ditta Rossi Forniture Elettriche S.r.l.";
    return a;
}

TDatiDebitoreCBI Debitore(std::string nome) {
    TDatiDebitoreCBI d;
    d.Abi = 5034;
    d.Cab = 11701;
    d.Conto = "CC0012345678";
    d.Banca = "Banca Uno";
    d.Filiale = "Agenzia 3";
    d.DescrizioneFiliale = "Agenzia 3";
    d.CodiceCliente = nome;
    d.Denominazione = nome;
    d.CodiceFiscale = "BNCLRA80A01H501X";
    d.Indirizzo = "Via Roma 1";
    d.CAP = "20100";
    d.Localita = "Milano MI";
    return d;
}

std::unique_ptr<TDisposizioneCBI> Disposizione(std::string nome, int numero, std::string mod,
                                               TDateTime data, TDateTime scadenza, double importo) {
    return std::make_unique<TDisposizioneCBI>(
        Debitore(std::move(nome)),
        TDatiRicevutaCBI("FT", numero, std::move(mod), data, scadenza, importo));
}

TDatiRibaCBI DatiRun(int autorizzazione = 778899) {
    TDatiRibaCBI dati("MI", autorizzazione, EncodeDate(2017, 1, 10));
    dati.DataCreazione = EncodeDate(2018, 4, 2);
    dati.NomeSupporto = "INVIO DEL 02/04/2018";
    return dati;
}

class RibaCBI : public ::testing::Test {
protected:
    TRibaGenerator g;
    void SetUp() override { g.ImpostaAzienda(std::make_unique<TDatiAziendaCBI>(Azienda())); }
};

const std::string IB = Record({{2, "IB"},
                               {4, "A1B2C"},
                               {9, "03069"},
                               {14, "020418"},
                               {20, "INVIO DEL 02/04/2018"},
                               {114, "E"}});

TEST_F(RibaCBI, TwoReceiptsMakeTheWholeFileByteForByte) {
    g.AggiungiDisposizione(Disposizione("Società Città", 12, "A", EncodeDate(2018, 3, 5) + 0.5,
                                        EncodeDate(2018, 5, 31), 1234.5));
    g.AggiungiDisposizione(Disposizione(std::string(70, 'N'), 13, "", EncodeDate(2018, 3, 6),
                                        EncodeDate(2018, 6, 30), 0.125));
    TDatiRibaCBI dati = DatiRun();
    std::vector<std::pair<const TDatiRicevutaCBI*, int>> memorizzate;
    dati.Memorizza = true;
    const TEsitoRiba esito =
        g.GeneraTracciato(dati, [&](const TDatiRicevutaCBI& r, const TDatiRibaCBI& d) {
            memorizzate.emplace_back(&r, d.NumeroAutorizzazione);
        });
    ASSERT_TRUE(esito.Ok()) << esito.Errore;

    const std::string ditta = "Ditta Rossi Forniture Elettriche S.r.l.";
    auto disposizione = [&](const std::string& prog, const std::string& scadenza,
                            const std::string& cents, const std::string& nome,
                            const std::string& rif, const std::string& ricevuta) {
        return std::vector<std::string>{
            Record({{2, "14"},
                    {4, prog},
                    {23, scadenza},
                    {29, "30000"},
                    {34, cents},
                    {47, "-"},
                    {48, "03069"},
                    {53, "01234"},
                    {58, "000000012345"},
                    {70, "05034"},
                    {75, "11701"},
                    {80, "CC0012345678"},
                    {92, "A1B2C"},
                    {97, "4"},
                    {98, nome.substr(0, 16)},
                    {120, "E"}}),
            Record({{2, "20"}, {4, prog}, {11, ditta}}),
            Record({{2, "30"}, {4, prog}, {11, nome.substr(0, 60)}, {71, "BNCLRA80A01H501X"}}),
            Record({{2, "40"},
                    {4, prog},
                    {11, "Via Roma 1"},
                    {41, "20100"},
                    {46, "Milano MI"},
                    {71, "Agenzia 3"}}),
            Record({{2, "50"}, {4, prog}, {11, rif}, {101, "01234567890"}}),
            Record({{2, "51"},
                    {4, prog},
                    {11, ricevuta},
                    {21, ditta.substr(0, 20)},
                    {41, "MI"},
                    {56, "0000778899"},
                    {66, "100117"}}),
            Record({{2, "70"}, {4, prog}, {101, "000"}}),
        };
    };
    std::vector<std::string> atteso{IB};
    // The accented letters lose their accents: the CBI set has none.
    for (auto& r : disposizione("0000001", "310518", "0000000123450", "Societa Citta",
                                "Documento 12.A Del 05/03/2018", "0000000000"))
        atteso.push_back(r);
    for (auto& r : disposizione("0000002", "300618", "0000000000013", std::string(70, 'N'),
                                "Documento 13 Del 06/03/2018", "0000000001"))
        atteso.push_back(r);
    atteso.push_back(Record({{2, "EF"},
                             {4, "A1B2C"},
                             {9, "03069"},
                             {14, "020418"},
                             {20, "INVIO DEL 02/04/2018"},
                             {46, "0000002"},
                             {53, "000000000123463"},
                             {68, std::string(15, '0')},
                             {83, "0000016"},
                             {114, "E"}}));
    ASSERT_EQ(esito.Righe.size(), atteso.size());
    for (std::size_t i = 0; i < atteso.size(); ++i) {
        EXPECT_EQ(esito.Righe[i].size(), 120u) << "line " << i;
        EXPECT_EQ(esito.Righe[i], atteso[i]) << "line " << i;
    }
    EXPECT_EQ(dati.NumeroRecord, 16);
    EXPECT_EQ(dati.NumeroDisposizioni, 2);
    EXPECT_EQ(dati.TotaleCentesimi, 123463);
    ASSERT_EQ(memorizzate.size(), 2u);
    EXPECT_EQ(memorizzate[0].first->Riferimento, "12.A");
    EXPECT_EQ(memorizzate[1].first->NumeroRicevuta, 1);
    EXPECT_EQ(memorizzate[1].second, 778899);

    TempDir dir;
    std::string chiave, errore;
    ASSERT_TRUE(ScriviFileRiba(dir.File("riba.txt"), esito.Righe, chiave, errore)) << errore;
    std::ifstream in(dir.File("riba.txt"), std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    std::string attesoFile;
    for (const auto& r : atteso) attesoFile += r + "\r\n";
    EXPECT_EQ(file, attesoFile);
    EXPECT_EQ(file.size(), 16u * 122u);
}

TEST_F(RibaCBI, NoReceiptGivesHeaderAndTrailerOnly) {
    TDatiRibaCBI dati = DatiRun(0);
    const TEsitoRiba esito = g.GeneraTracciato(dati);
    ASSERT_TRUE(esito.Ok());
    ASSERT_EQ(esito.Righe.size(), 2u);
    EXPECT_EQ(esito.Righe[0], IB);
    EXPECT_EQ(esito.Righe[1], Record({{2, "EF"},
                                      {4, "A1B2C"},
                                      {9, "03069"},
                                      {14, "020418"},
                                      {20, "INVIO DEL 02/04/2018"},
                                      {46, "0000000"},
                                      {53, std::string(15, '0')},
                                      {68, std::string(15, '0')},
                                      {83, "0000002"},
                                      {114, "E"}}));
}

TEST_F(RibaCBI, ThreeReceiptsCountSevenRecordsEachAndSumTheirRoundedCents) {
    for (int i = 0; i < 3; ++i)
        g.AggiungiDisposizione(Disposizione("Cliente", 20 + i, "", EncodeDate(2018, 3, 5),
                                            EncodeDate(2018, 4, 30), 0.125));
    TDatiRibaCBI dati = DatiRun(0);
    const TEsitoRiba esito = g.GeneraTracciato(dati);
    ASSERT_TRUE(esito.Ok());
    ASSERT_EQ(esito.Righe.size(), 23u);
    for (int i = 0; i < 3; ++i) {
        const std::string& r14 = esito.Righe[1 + 7 * i];
        const std::string& r51 = esito.Righe[6 + 7 * i];
        EXPECT_EQ(r14.substr(3, 7), "000000" + std::to_string(i + 1));
        EXPECT_EQ(r14.substr(33, 13), "0000000000013");
        EXPECT_EQ(r51.substr(10, 10), "000000000" + std::to_string(i));
        // No authorisation number: ten blanks, and its date still written.
        EXPECT_EQ(r51.substr(55, 10), std::string(10, ' '));
    }
    EXPECT_EQ(esito.Righe.back().substr(45, 7), "0000003");
    EXPECT_EQ(esito.Righe.back().substr(52, 15), "000000000000039");
    EXPECT_EQ(esito.Righe.back().substr(82, 7), "0000023");
    for (const auto& r : esito.Righe) EXPECT_EQ(r.size(), 120u);
}

struct Rifiuto {
    const char* nome;
    void (*guasta)(TDatiAziendaCBI&, TDisposizioneCBI&);
    const char* chiave;
    const char* testo;
    // The document named, for a fault of the debtor or the amount; the company's own are
    // refused before any document.
    bool nominaDocumento;
};

const Rifiuto Rifiuti[] = {
    {"NegativeAmount",
     [](TDatiAziendaCBI&, TDisposizioneCBI& d) { d.Ricevuta.ImportoPagare = -10; },
     "MsgErr.RibaImportoNegativo", "negativo", true},
    {"AmountWiderThanItsField",
     [](TDatiAziendaCBI&, TDisposizioneCBI& d) { d.Ricevuta.ImportoPagare = 1e11; },
     "MsgErr.RibaImportoTroppoGrande", "troppo grande", true},
    {"HugeAmountIsTooLargeNotNegative",
     [](TDatiAziendaCBI&, TDisposizioneCBI& d) { d.Ricevuta.ImportoPagare = 1e300; },
     "MsgErr.RibaImportoTroppoGrande", "troppo grande", true},
    {"HugeNegativeAmount",
     [](TDatiAziendaCBI&, TDisposizioneCBI& d) { d.Ricevuta.ImportoPagare = -1e300; },
     "MsgErr.RibaImportoNegativo", "negativo", true},
    {"SiaCodeTooLong", [](TDatiAziendaCBI& a, TDisposizioneCBI&) { a.CodiceSIA = "A1B2C3"; },
     "MsgErr.RibaCampoTroppoLungo", "Codice SIA dell'azienda", false},
    {"CreditorAccountTooLong",
     [](TDatiAziendaCBI& a, TDisposizioneCBI&) { a.Conto = "1234567890123"; },
     "MsgErr.RibaCampoTroppoLungo", "Conto dell'azienda", false},
    {"DebtorIbanAsAccount",
     [](TDatiAziendaCBI&, TDisposizioneCBI& d) {
         d.Debitore.Conto = "IT60X0542811101000000123456";
     },
     "MsgErr.RibaCampoTroppoLungo", "Conto del cliente", true},
    {"DebtorAbiTooLong", [](TDatiAziendaCBI&, TDisposizioneCBI& d) { d.Debitore.Abi = 123456; },
     "MsgErr.RibaCampoTroppoLungo", "ABI del cliente", true},
};

class RibaCBIRifiuto : public ::testing::TestWithParam<Rifiuto> {};

TEST_P(RibaCBIRifiuto, RefusesTheRunNamingTheDocumentAndStoresNothing) {
    TDatiAziendaCBI azienda = Azienda();
    auto buona = Disposizione("Primo", 1, "", EncodeDate(2018, 3, 1), EncodeDate(2018, 4, 1), 10);
    auto guasta =
        Disposizione("Secondo", 7, "B", EncodeDate(2018, 3, 5), EncodeDate(2018, 4, 5), 20);
    GetParam().guasta(azienda, *guasta);
    TRibaGenerator g;
    g.ImpostaAzienda(std::make_unique<TDatiAziendaCBI>(azienda));
    g.AggiungiDisposizione(std::move(buona));
    g.AggiungiDisposizione(std::move(guasta));
    TDatiRibaCBI dati = DatiRun();
    dati.Memorizza = true;
    int memorizzate = 0;
    const TEsitoRiba esito = g.GeneraTracciato(
        dati, [&](const TDatiRicevutaCBI&, const TDatiRibaCBI&) { ++memorizzate; });
    EXPECT_FALSE(esito.Ok());
    EXPECT_TRUE(esito.Righe.empty());
    EXPECT_EQ(esito.ChiaveErrore, GetParam().chiave);
    EXPECT_NE(esito.Errore.find(GetParam().testo), std::string::npos) << esito.Errore;
    // The first document is fine: the one named is the one at fault.
    EXPECT_EQ(esito.Errore.find("FT 7.B del 05/03/2018") != std::string::npos,
              GetParam().nominaDocumento)
        << esito.Errore;
    EXPECT_EQ(esito.Errore.find("FT 1 del"), std::string::npos) << esito.Errore;
    EXPECT_EQ(memorizzate, 0);
    EXPECT_EQ(dati.NumeroRecord, 0);
    EXPECT_EQ(dati.TotaleCentesimi, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RibaCBIRifiuto, ::testing::ValuesIn(Rifiuti),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(RibaCBITesto, EveryTextIsWrittenInTheCbiCharacterSet) {
    const std::pair<const char*, const char*> casi[] = {
        {"Società Caffè Perù", "Societa Caffe Peru"},
        {"ÀÈÌÒÙ àéìòù ÂÊÎÔÛ äëïöü ç Ñ", "AEIOU aeiou AEIOU aeiou c N"},
        {"Dell’Orto & Figli", "Dell'Orto   Figli"},
        {"Sant´Anna – Forlì", "Sant'Anna - Forli"},
        {"Via Nazario Sauro n° 5 €", "Via Nazario Sauro n  5  "},
        {"Straße Œuvre", "Strasse OEuvre"},
        {"a#b;c@d\"e*f_g", "a b c d e f g"},
        {"tab\there\r\n", "tab here  "},
        {"/-?:().,'+ 0123456789", "/-?:().,'+ 0123456789"},
    };
    for (const auto& [testo, atteso] : casi) EXPECT_EQ(TestoCBI(testo), atteso) << testo;
}

TEST_F(RibaCBI, ALongTownIsCutSoThatTheProvinceKeepsItsPlace) {
    struct Caso {
        const char* citta;
        const char* provincia;
        const char* atteso;
    };
    const Caso casi[] = {
        {"Castelnuovo di Garfagnana", "LU", "Castelnuovo di Garfagn LU"},
        {"San Giorgio di Piano", "BO", "San Giorgio di Piano BO  "},
        {"Forlì", "FC", "Forli FC                 "},
        // 22 characters fit exactly, with the province at 69-70.
        {"Abcdefghijklmnopqrstuv", "MI", "Abcdefghijklmnopqrstuv MI"},
        {"Città senza provincia lunghissima", "", "Citta senza provincia lun"},
    };
    for (const Caso& c : casi) {
        auto d = Disposizione("Cliente", 1, "", EncodeDate(2018, 3, 5), EncodeDate(2018, 4, 5), 10);
        d->Debitore.Citta = c.citta;
        d->Debitore.Provincia = c.provincia;
        TRibaGenerator gen;
        gen.ImpostaAzienda(std::make_unique<TDatiAziendaCBI>(Azienda()));
        gen.AggiungiDisposizione(std::move(d));
        TDatiRibaCBI dati = DatiRun();
        const TEsitoRiba esito = gen.GeneraTracciato(dati);
        ASSERT_TRUE(esito.Ok()) << esito.Errore;
        const std::string& r40 = esito.Righe[4];
        ASSERT_EQ(r40.substr(1, 2), "40");
        EXPECT_EQ(r40.substr(45, 25), c.atteso) << c.citta;
        EXPECT_EQ(r40.size(), 120u);
    }
}

TEST(RibaCBIMancanti, OneRefusalNamesEveryReceiptAndWhatItLacks) {
    TDatiAziendaCBI azienda = Azienda();
    azienda.CodiceSIA = "";
    azienda.Abi = 0;
    azienda.Cab = 0;
    TRibaGenerator g;
    g.ImpostaAzienda(std::make_unique<TDatiAziendaCBI>(azienda));
    const TDateTime giorno = EncodeDate(2018, 3, 5), scadenza = EncodeDate(2018, 4, 30);
    g.AggiungiDisposizione(Disposizione("Completo", 1, "", giorno, scadenza, 10));
    auto senzaBanca = Disposizione("Senza banca", 2, "", giorno, scadenza, 10);
    senzaBanca->Debitore.Abi = 0;
    senzaBanca->Debitore.Cab = 0;
    g.AggiungiDisposizione(std::move(senzaBanca));
    auto sconosciuto = Disposizione("", 3, "A", giorno, scadenza, 10);
    sconosciuto->Debitore = TDatiDebitoreCBI();
    g.AggiungiDisposizione(std::move(sconosciuto));
    g.AggiungiDisposizione(Disposizione("Senza scadenza", 4, "", giorno, 0, 10));
    g.AggiungiDisposizione(Disposizione("Senza importo", 5, "", giorno, scadenza, 0.004));
    auto senzaDati = Disposizione("Senza dati", 6, "", giorno, scadenza, 10);
    senzaDati->Debitore.CodiceFiscale = "";
    senzaDati->Debitore.CAP = "";
    g.AggiungiDisposizione(std::move(senzaDati));
    TDatiRibaCBI dati = DatiRun();
    dati.Memorizza = true;
    int memorizzate = 0;
    const TEsitoRiba esito = g.GeneraTracciato(
        dati, [&](const TDatiRicevutaCBI&, const TDatiRibaCBI&) { ++memorizzate; });
    ASSERT_FALSE(esito.Ok());
    EXPECT_TRUE(esito.Righe.empty());
    EXPECT_EQ(esito.ChiaveErrore, "MsgErr.RibaDatiMancanti");
    EXPECT_EQ(esito.Errore,
              "Mancano dati che la banca richiede: il file RI.BA. non è stato scritto.\n\n"
              "Azienda: codice SIA, ABI, CAB\n"
              "FT 2 del 05/03/2018: ABI della banca del cliente, CAB della banca del cliente\n"
              "FT 3.A del 05/03/2018: cliente non trovato in anagrafica\n"
              "FT 4 del 05/03/2018: data di scadenza\n"
              "FT 5 del 05/03/2018: importo da pagare\n"
              "FT 6 del 05/03/2018: codice fiscale del cliente, CAP del cliente");
    EXPECT_EQ(memorizzate, 0);
    EXPECT_EQ(dati.NumeroRecord, 0);
    EXPECT_EQ(dati.NumeroDisposizioni, 0);
}

TEST(RibaCBIFile, AFailedWriteIsReportedAndLeavesTheOldFile) {
    TempDir dir;
    const std::string percorso = dir.File("riba.txt");
    std::string chiave, errore;
    ASSERT_TRUE(ScriviFileRiba(percorso, {"vecchio"}, chiave, errore));
    // A folder in place of the target makes the rename fail.
    EXPECT_FALSE(ScriviFileRiba(dir.Path(), {"nuovo"}, chiave, errore));
    EXPECT_EQ(chiave, "MsgErr.RibaScrittura");
    EXPECT_NE(errore.find("Impossibile scrivere"), std::string::npos);
    std::ifstream in(percorso, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "vecchio\r\n");
}

// --- the callers' halves: the data from the tables, the paper receipts, the stored rows

std::unique_ptr<TvekMemTable> Tabella(const char* nome) {
    auto t = CreateDesignedTable(nome);
    if (!t->Active()) t->Open();
    return t;
}

void Riga(TDataSet& t, std::initializer_list<std::pair<const char*, Variant>> campi) {
    t.Append();
    for (const auto& [campo, valore] : campi) t.FieldByName(campo)->SetAsVariant(valore);
    t.Post();
}

class RibaTabelle : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings = TFormatSettings::Italian();
        Riga(*clienti, {{"Denominazione", "alfa"}, {"CodiceFiscale", "MINUSCOLO"}});
        Riga(*clienti, {{"Denominazione", "Alfa"},
                        {"CodiceFiscale", "RSSMRA80A01F205X"},
                        {"Indirizzo", "Via Roma 1"},
                        {"CAP", "20100"},
                        {"Citta", "Milano"},
                        {"Provincia", "MI"}});
        Riga(*clienti, {{"Denominazione", "Beta"}, {"Citta", "Roma"}, {"Provincia", "RM"}});
        Riga(*fiscali, {{"Denominazione", "Alfa"},
                        {"Abi", "05034"},
                        {"Cab", "1170X"},
                        {"Conto", "CC0012345678"},
                        {"Banca", "Banca Uno"},
                        {"Filiale", "Agenzia 3"}});
    }
    // A listed document of `cliente`.
    std::unique_ptr<TvekMemTable> Elenco(const char* cliente) {
        auto e = Tabella("TabellaDocumentiFiltrati");
        Riga(*e, {{"Denominazione", cliente},
                  {"Tipologia", "FT"},
                  {"Fattura", 12},
                  {"Modificatore", "A"},
                  {"Data", EncodeDate(2018, 3, 5) + 0.25},
                  {"DataScadenza", EncodeDate(2018, 5, 31)},
                  {"ImportoPagare", 1234.5}});
        return e;
    }
    std::unique_ptr<TvekMemTable> clienti = Tabella("TabellaClienti");
    std::unique_ptr<TvekMemTable> fiscali = Tabella("TabellaFiscaleClienti");
};

TEST_F(RibaTabelle, TheDebtorIsTheCustomerOfTheExactNameWithItsBankData) {
    auto e = Elenco("Alfa");
    const TDatiDebitoreCBI d(*e, *clienti, *fiscali);
    EXPECT_EQ(d.CodiceCliente, "Alfa");
    EXPECT_EQ(d.Denominazione, "Alfa");
    EXPECT_EQ(d.CodiceFiscale, "RSSMRA80A01F205X");
    EXPECT_EQ(d.Indirizzo, "Via Roma 1");
    EXPECT_EQ(d.CAP, "20100");
    EXPECT_EQ(d.Localita, "Milano MI");
    EXPECT_EQ(d.Abi, 5034);
    // A code that is not a number is 0, not the digits before the letter.
    EXPECT_EQ(d.Cab, 0);
    EXPECT_EQ(d.Conto, "CC0012345678");
    EXPECT_EQ(d.Banca, "Banca Uno");
    EXPECT_EQ(d.Filiale, "Agenzia 3");
    EXPECT_EQ(d.DescrizioneFiliale, "Agenzia 3");
    EXPECT_EQ(d.ChiaveControllo, "");
    EXPECT_EQ(d.TipoCodiceDebitore, 4);
    EXPECT_EQ(d.TipoDocumento, 0);
}

TEST_F(RibaTabelle, AnUnknownCustomerOrOneWithoutBankDataGivesBlanks) {
    struct Caso {
        const char* cliente;
        const char* nome;
        const char* localita;
    };
    // "ALFA" differs from "Alfa" and "alfa" only by case: the lookup is exact.
    for (const Caso& c :
         {Caso{"ALFA", "", ""}, Caso{"Gamma", "", ""}, Caso{"Beta", "Beta", "Roma RM"}}) {
        auto e = Elenco(c.cliente);
        const TDatiDebitoreCBI d(*e, *clienti, *fiscali);
        EXPECT_EQ(d.Denominazione, c.nome) << c.cliente;
        EXPECT_EQ(d.Localita, c.localita) << c.cliente;
        EXPECT_EQ(d.Abi, 0) << c.cliente;
        EXPECT_EQ(d.Cab, 0) << c.cliente;
        EXPECT_EQ(d.Conto + d.Banca + d.Filiale + d.DescrizioneFiliale, "") << c.cliente;
    }
}

TEST_F(RibaTabelle, TheReceiptAndTheCreditorComeFromTheirRows) {
    auto e = Elenco("Alfa");
    const TDatiRicevutaCBI r(*e);
    EXPECT_EQ(r.Tipologia, "FT");
    EXPECT_EQ(r.Fattura, 12);
    EXPECT_EQ(r.Modificatore, "A");
    EXPECT_EQ(r.Riferimento, "12.A");
    // The list's "Data" is a date field: the day alone.
    EXPECT_DOUBLE_EQ(r.Data, EncodeDate(2018, 3, 5));
    EXPECT_DOUBLE_EQ(r.GiornoDocumento, EncodeDate(2018, 3, 5));
    EXPECT_DOUBLE_EQ(r.DataScadenza, EncodeDate(2018, 5, 31));
    EXPECT_DOUBLE_EQ(r.ImportoPagare, 1234.5);

    auto ditte = Tabella("TabellaDitta");
    Riga(*ditte, {{"Denominazione", "Alfa S.r.l."},
                  {"CodiceFiscale", "01234567890"},
                  {"Abi", "3069"},
                  {"Cab", "abc"},
                  {"Conto", "12345"},
                  {"CodiceSIA", "A1B2C"}});
    const TDatiAziendaCBI a(*ditte);
    EXPECT_EQ(a.Abi, 3069);
    EXPECT_EQ(a.Cab, 0);
    EXPECT_EQ(a.CodiceSIA, "A1B2C");
    EXPECT_EQ(a.CodiceFiscale, "01234567890");
    EXPECT_EQ(a.Conto, "12345");
    EXPECT_EQ(a.Denominazione, "Alfa S.r.l.");
}

class RibaCarta : public RibaCBI {
protected:
    std::unique_ptr<TvekMemTable> debitori = Tabella("TabellaRibaDebitore");
    std::unique_ptr<TvekMemTable> creditore = Tabella("TabellaRibaCreditore");
    void SetUp() override {
        RibaCBI::SetUp();
        FormatSettings = TFormatSettings::Italian();
    }
};

TEST_F(RibaCarta, ThreeReceiptsGiveThreeNumberedRowsAndOneCreditorRowOfTheirTotal) {
    // An earlier run's rows, which neither table may keep.
    Riga(*debitori, {{"ProgressivoDisposizione", 9}});
    Riga(*creditore, {{"DescrizioneAzienda", "Vecchia"}, {"NumeroDisposizioni", 9}});
    g.AggiungiDisposizione(Disposizione("Società Città", 12, "A", EncodeDate(2018, 3, 5) + 0.5,
                                        EncodeDate(2018, 5, 31), 1234.5));
    g.AggiungiDisposizione(Disposizione("Beta", 13, "", EncodeDate(2018, 3, 6), 0, 0.125));
    g.AggiungiDisposizione(Disposizione("Gamma", 14, "", EncodeDate(2018, 3, 7), 0, 10));
    TDatiRibaCBI dati = DatiRun();
    dati.Memorizza = true;
    std::vector<int> memorizzate;
    const TEsitoRiba esito = g.CompilaStampa(dati, *debitori, *creditore,
                                             [&](const TDatiRicevutaCBI& r, const TDatiRibaCBI&) {
                                                 memorizzate.push_back(r.NumeroProgressivo);
                                             });
    ASSERT_TRUE(esito.Ok()) << esito.Errore;
    EXPECT_TRUE(esito.Righe.empty());
    EXPECT_EQ(memorizzate, (std::vector<int>{1, 2, 3}));

    ASSERT_EQ(debitori->RecordCount(), 3);
    std::vector<std::string> righe;
    for (debitori->First(); !debitori->Eof(); debitori->Next()) {
        std::string r;
        for (const char* campo : {"ProgressivoDisposizione",
                                  "DataScadenza",
                                  "Importo",
                                  "NumeroDocumento",
                                  "DataDocumento",
                                  "RiferimentoDebito",
                                  "AbiDebitore",
                                  "CabDebitore",
                                  "ContoDebitore",
                                  "BancaDebitore",
                                  "FilialeDebitore",
                                  "CodiceDebitore",
                                  "DescrizioneDebitore",
                                  "CodiceFiscaleDebitore",
                                  "IndirizzoDebitore",
                                  "CapDebitore",
                                  "LocalitaDebitore",
                                  "SportelloDebitore",
                                  "TipoDocDebitore",
                                  "RichiestaEsito",
                                  "StampaAvviso",
                                  "ChiaveControllo"})
            r += debitori->FieldByName(campo)->AsString() + "|";
        righe.push_back(r);
    }
    EXPECT_EQ(righe[0],
              "1|31/05/2018|1234,5|12.A|05/03/2018|Documento 12.A del 05/03/2018|5034|11701|"
              "CC0012345678|Banca Uno|Agenzia 3|Società Città|Società Città|BNCLRA80A01H501X|"
              "Via Roma 1|20100|Milano MI|Agenzia 3|0||||");
    // The receipt shows the cents the bank is asked for.
    EXPECT_EQ(righe[1].substr(0, 60),
              "2|30/12/1899|0,13|13|06/03/2018|Documento 13 del 06/03/2018|");
    EXPECT_EQ(righe[2].substr(0, 2), "3|");

    ASSERT_EQ(creditore->RecordCount(), 1);
    creditore->First();
    auto campo = [&](const char* nome) { return creditore->FieldByName(nome)->AsString(); };
    EXPECT_EQ(campo("DescrizioneAzienda"), "Ditta Rossi Forniture Elettriche S.r.l.");
    EXPECT_EQ(campo("AbiAzienda") + " " + campo("CabAzienda") + " " + campo("ContoAzienda") + " " +
                  campo("CodiceSia"),
              "3069 1234 12345 A1B2C");
    EXPECT_EQ(campo("NumeroAutorizzazione") + " " + campo("DataAutorizzazione") + " " +
                  campo("ProvinciaFinanza"),
              "778899 10/01/2017 MI");
    EXPECT_EQ(campo("DataCreazione") + " " + campo("NomeSupporto"),
              "02/04/2018 INVIO DEL 02/04/2018");
    EXPECT_EQ(campo("NumeroRecord"), "0");
    EXPECT_EQ(campo("NumeroDisposizioni"), "3");
    EXPECT_DOUBLE_EQ(creditore->FieldByName("ImportoDisposizioni")->AsFloat(), 1244.63);
}

TEST_F(RibaCarta, ANegativeAmountRefusesThePaperRunAndLeavesTheTablesAlone) {
    Riga(*debitori, {{"ProgressivoDisposizione", 9}});
    g.AggiungiDisposizione(Disposizione("Beta", 13, "", EncodeDate(2018, 3, 6), 0, 10));
    g.AggiungiDisposizione(Disposizione("Nota", 14, "", EncodeDate(2018, 3, 7), 0, -10));
    TDatiRibaCBI dati = DatiRun();
    dati.Memorizza = true;
    int memorizzate = 0;
    const TEsitoRiba esito =
        g.CompilaStampa(dati, *debitori, *creditore,
                        [&](const TDatiRicevutaCBI&, const TDatiRibaCBI&) { ++memorizzate; });
    EXPECT_EQ(esito.ChiaveErrore, "MsgErr.RibaImportoNegativo");
    EXPECT_EQ(esito.Parametri, std::vector<std::string>{"FT 14 del 07/03/2018"});
    EXPECT_NE(esito.Testo.find("{0}"), std::string::npos);
    EXPECT_EQ(memorizzate, 0);
    EXPECT_EQ(debitori->RecordCount(), 1);
    EXPECT_EQ(creditore->RecordCount(), 0);
}

TEST(RibaTabellaRiba, AStoredReceiptIsWrittenOrReplaced) {
    FormatSettings = TFormatSettings::Italian();
    auto riba = Tabella("TabellaRiba");
    TDatiRicevutaCBI r("FT", 12, "A", EncodeDate(2018, 12, 31) + 0.5, 0, 10);
    TDatiRibaCBI prima("MI", 11, 0);
    prima.DataCreazione = EncodeDate(2019, 1, 2);
    MemorizzaRicevuta(*riba, false, r, prima);
    TDatiRibaCBI dopo("MI", 22, 0);
    dopo.DataCreazione = EncodeDate(2019, 2, 3);
    // The archive's lookup left the cursor on that row.
    riba->First();
    MemorizzaRicevuta(*riba, true, r, dopo);
    ASSERT_EQ(riba->RecordCount(), 1);
    riba->First();
    std::string riga;
    for (const char* campo :
         {"NumeroAutorizzazione", "Fattura", "Modificatore", "Tipologia", "DataRiba", "Anno"})
        riga += riba->FieldByName(campo)->AsString() + "|";
    EXPECT_EQ(riga, "22|12|A|FT|03/02/2019|2018|");
    EXPECT_DOUBLE_EQ(riba->FieldByName("Data")->AsDateTime(), EncodeDate(2018, 12, 31));
}

}  // namespace
