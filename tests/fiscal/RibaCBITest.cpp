#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fiscal/RibaCBI.h"
#include "platform/base/DateTime.h"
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
    g.AggiungiDisposizione(
        Disposizione(std::string(70, 'N'), 13, "", EncodeDate(2018, 3, 6), 0, 0.125));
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
    for (auto& r : disposizione("0000001", "310518", "0000000123450", "Società Città",
                                "Documento 12.A Del 05/03/2018", "0000000000"))
        atteso.push_back(r);
    for (auto& r : disposizione("0000002", "      ", "0000000000013", std::string(70, 'N'),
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
    // One byte per accented letter: the debtor's name holds 0xE0 twice and stays 120 wide.
    EXPECT_EQ(esito.Righe[3].substr(10, 13), "Societ\xE0 Citt\xE0");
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
        g.AggiungiDisposizione(
            Disposizione("Cliente", 20 + i, "", EncodeDate(2018, 3, 5), 0, 0.125));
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
    auto buona = Disposizione("Primo", 1, "", EncodeDate(2018, 3, 1), 0, 10);
    auto guasta = Disposizione("Secondo", 7, "B", EncodeDate(2018, 3, 5), 0, 20);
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

}  // namespace
