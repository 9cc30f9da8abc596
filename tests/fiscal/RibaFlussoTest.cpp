// RiBa flows made the way the document list makes them (the ticked rows of the list, the
// customers' registry and bank data, the company row, the file written to disk) over a seeded
// random set of receipts with accented names, long towns and every kind of missing data, each
// file read back by a checker written from the CBI rules alone: 120 bytes and CR LF per
// record, the record order and numbering, the fields a bank demands, the EF counts and
// totals, and the character set.
#include <gtest/gtest.h>

#include <random>

#include "fiscal/EseguiRiba.h"
#include "fiscal/RibaCBI.h"
#include "platform/base/SafeFile.h"
#include "tests/archive/Archivio.h"

namespace {

// --- the checker: it knows the CBI layout, nothing of the program -------------------------

bool CarattereCbi(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view(" /-?:().,'+").find(c) != std::string_view::npos;
}

bool Cifre(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool Zeri(std::string_view s) {
    return s.find_first_not_of('0') == std::string_view::npos;
}

bool Vuoto(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

// A count written in `larghezza` digits with leading zeros.
std::string Zeri(long long n, std::size_t larghezza) {
    std::string t = std::to_string(n);
    return std::string(larghezza > t.size() ? larghezza - t.size() : 0, '0') + t;
}

bool DataDdMmYy(std::string_view s) {
    if (s.size() != 6 || !Cifre(s)) return false;
    const int g = std::stoi(std::string(s.substr(0, 2))),
              m = std::stoi(std::string(s.substr(2, 2)));
    return g >= 1 && g <= 31 && m >= 1 && m <= 12;
}

// One receipt as the flow carries it.
struct RicevutaLetta {
    long long centesimi = 0;
    std::string scadenza, abi, cab, nome, codiceFiscale, indirizzo, cap, localita, riferimento;
};

struct FlussoLetto {
    std::vector<std::string> errori;
    std::string sia, abiCreditore;
    std::vector<RicevutaLetta> ricevute;
};

// Field `da`-`a` (1-based, inclusive) of a record.
std::string_view F(const std::string& r, int da, int a) {
    return std::string_view(r).substr(static_cast<std::size_t>(da - 1),
                                      static_cast<std::size_t>(a - da + 1));
}

FlussoLetto Verifica(const std::string& file) {
    FlussoLetto f;
    auto errore = [&](std::size_t riga, const std::string& testo) {
        f.errori.push_back("record " + std::to_string(riga + 1) + ": " + testo);
    };
    std::vector<std::string> record;
    std::size_t da = 0;
    while (da < file.size()) {
        const std::size_t fine = file.find("\r\n", da);
        if (fine == std::string::npos) {
            f.errori.push_back("the file does not end with CR LF");
            return f;
        }
        record.push_back(file.substr(da, fine - da));
        da = fine + 2;
    }
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (record[i].size() != 120) errore(i, "length " + std::to_string(record[i].size()));
        for (char c : record[i])
            if (!CarattereCbi(c)) {
                errore(i, "byte " + std::to_string(static_cast<unsigned char>(c)) +
                              " outside the CBI set");
                break;
            }
    }
    if (!f.errori.empty()) return f;
    if (record.size() < 2 || (record.size() - 2) % 7 != 0) {
        f.errori.push_back("record count " + std::to_string(record.size()));
        return f;
    }
    const std::string& ib = record.front();
    const std::string& ef = record.back();
    if (F(ib, 1, 3) != " IB") errore(0, "not IB");
    if (F(ef, 1, 3) != " EF") errore(record.size() - 1, "not EF");
    f.sia = std::string(F(ib, 4, 8));
    f.abiCreditore = std::string(F(ib, 9, 13));
    if (Vuoto(f.sia) || Zeri(f.sia)) errore(0, "no SIA code");
    if (!Cifre(f.abiCreditore) || Zeri(f.abiCreditore)) errore(0, "no ABI");
    if (!DataDdMmYy(F(ib, 14, 19))) errore(0, "creation date");
    if (F(ib, 114, 114) != "E") errore(0, "currency");
    for (int campo : {4, 9, 14, 20})
        if (F(ef, campo, campo + 4) != F(ib, campo, campo + 4))
            errore(record.size() - 1, "EF differs from IB at " + std::to_string(campo));
    const std::string_view tipi[] = {"14", "20", "30", "40", "50", "51", "70"};
    const std::size_t n = (record.size() - 2) / 7;
    long long totale = 0;
    for (std::size_t k = 0; k < n; ++k) {
        RicevutaLetta r;
        const std::string progressivo = Zeri(static_cast<long long>(k + 1), 7);
        for (std::size_t j = 0; j < 7; ++j) {
            const std::size_t i = 1 + 7 * k + j;
            if (F(record[i], 2, 3) != tipi[j]) errore(i, "type " + std::string(F(record[i], 2, 3)));
            if (F(record[i], 4, 10) != progressivo) errore(i, "progressive number");
        }
        const std::string& r14 = record[1 + 7 * k];
        r.scadenza = std::string(F(r14, 23, 28));
        if (!DataDdMmYy(r.scadenza)) errore(1 + 7 * k, "due date '" + r.scadenza + "'");
        if (F(r14, 29, 33) != "30000") errore(1 + 7 * k, "reason");
        if (!Cifre(F(r14, 34, 46)) || Zeri(F(r14, 34, 46)))
            errore(1 + 7 * k, "amount");
        else
            r.centesimi = std::stoll(std::string(F(r14, 34, 46)));
        totale += r.centesimi;
        if (F(r14, 47, 47) != "-") errore(1 + 7 * k, "sign");
        if (F(r14, 48, 52) != f.abiCreditore) errore(1 + 7 * k, "creditor ABI");
        if (!Cifre(F(r14, 53, 57)) || Zeri(F(r14, 53, 57))) errore(1 + 7 * k, "creditor CAB");
        if (Zeri(F(r14, 58, 69))) errore(1 + 7 * k, "creditor account");
        r.abi = std::string(F(r14, 70, 74));
        r.cab = std::string(F(r14, 75, 79));
        if (!Cifre(r.abi) || Zeri(r.abi)) errore(1 + 7 * k, "debtor ABI");
        if (!Cifre(r.cab) || Zeri(r.cab)) errore(1 + 7 * k, "debtor CAB");
        if (F(r14, 92, 96) != f.sia) errore(1 + 7 * k, "SIA");
        if (F(r14, 97, 97) != "4") errore(1 + 7 * k, "debtor code type");
        if (F(r14, 120, 120) != "E") errore(1 + 7 * k, "currency");
        const std::string& r20 = record[2 + 7 * k];
        if (Vuoto(F(r20, 11, 40))) errore(2 + 7 * k, "creditor name");
        const std::string& r30 = record[3 + 7 * k];
        r.nome = std::string(F(r30, 11, 70));
        r.codiceFiscale = std::string(F(r30, 71, 86));
        if (Vuoto(r.nome)) errore(3 + 7 * k, "debtor name");
        if (Vuoto(r.codiceFiscale)) errore(3 + 7 * k, "debtor tax code");
        const std::string& r40 = record[4 + 7 * k];
        r.indirizzo = std::string(F(r40, 11, 40));
        r.cap = std::string(F(r40, 41, 45));
        r.localita = std::string(F(r40, 46, 70));
        if (!Cifre(r.cap)) errore(4 + 7 * k, "CAP '" + r.cap + "'");
        const std::string& r50 = record[5 + 7 * k];
        r.riferimento = std::string(F(r50, 11, 90));
        if (Vuoto(r.riferimento)) errore(5 + 7 * k, "reference");
        const std::string& r51 = record[6 + 7 * k];
        if (F(r51, 11, 20) != Zeri(static_cast<long long>(k), 10))
            errore(6 + 7 * k, "receipt number");
        f.ricevute.push_back(std::move(r));
    }
    if (F(ef, 46, 52) != Zeri(static_cast<long long>(n), 7))
        errore(record.size() - 1, "receipts counted");
    if (F(ef, 53, 67) != Zeri(totale, 15)) errore(record.size() - 1, "total");
    if (F(ef, 68, 82) != std::string(15, '0')) errore(record.size() - 1, "positive total");
    if (F(ef, 83, 89) != Zeri(static_cast<long long>(record.size()), 7))
        errore(record.size() - 1, "records counted");
    if (F(ef, 114, 114) != "E") errore(record.size() - 1, "currency");
    return f;
}

// --- the corpus ----------------------------------------------------------------------------

// A word as typed and as the bank must read it.
struct Parola {
    const char* scritta;
    const char* cbi;
};
const Parola kNomi[] = {{"Società", "Societa"},
                        {"Caffè", "Caffe"},
                        {"Perù", "Peru"},
                        {"Città", "Citta"},
                        {"Forlì", "Forli"},
                        {"Niccolò", "Niccolo"},
                        {"Dell’Orto", "Dell'Orto"},
                        {"Rossi", "Rossi"},
                        {"&", " "},
                        {"Gioielleria", "Gioielleria"},
                        {"Übel", "Ubel"},
                        {"N°", "N "}};
struct Comune {
    const char* citta;
    const char* cbi;
    const char* provincia;
};
const Comune kComuni[] = {{"Castelnuovo di Garfagnana", "Castelnuovo di Garfagn", "LU"},
                          {"Città di Castello", "Citta di Castello", "PG"},
                          {"Milano", "Milano", "MI"},
                          {"Sant'Ambrogio di Valpolicella", "Sant'Ambrogio di Valpo", "VR"},
                          {"Forlì", "Forli", "FC"},
                          {"Barcellona Pozzo di Gotto", "Barcellona Pozzo di Go", "ME"}};

// What one receipt of the corpus lacks, if anything.
enum class Manca { Niente, Cliente, Banca, Abi, Cab, CodiceFiscale, Cap, Scadenza, Importo };

struct Cliente {
    std::string nome, nomeCbi;
    const Comune* comune;
    std::string cap, codiceFiscale, partitaIva, abi, cab;
};

class RibaFlusso : public ArchivioTest {
protected:
    TvekMemTable& Elenco() { return dc->TabellaDocumentiFiltrati; }

    void Ditta(bool conSia, bool conAbi, bool conCab) {
        TvekMemTable& d = dc->TabellaDitta;
        d.Edit();
        d.FieldByName("Denominazione")->SetAsString("Società Caffè Perù S.n.c.");
        d.FieldByName("CodiceFiscale")->SetAsString("01234567890");
        d.FieldByName("CodiceSIA")->SetAsString(conSia ? "A1B2C" : "");
        d.FieldByName("Abi")->SetAsString(conAbi ? "03069" : "");
        d.FieldByName("Cab")->SetAsString(conCab ? "01234" : "");
        d.FieldByName("Conto")->SetAsString("000012345678");
        d.Post();
    }

    static void Vuota(TvekMemTable& t) {
        if (!t.Active()) t.Open();
        t.EmptyTable();
    }
};

TEST_F(RibaFlusso, ASeededCorpusOfRunsGivesFlowsTheCheckerAcceptsOrRefusalsNamingEachFault) {
    std::mt19937 caso(20261227u);
    auto tra = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(caso); };
    int scritti = 0, rifiutati = 0;
    for (int run = 0; run < 60; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const bool conSia = tra(0, 9) > 0, conAbi = tra(0, 9) > 0, conCab = tra(0, 9) > 0;
        Ditta(conSia, conAbi, conCab);
        Vuota(dc->TabellaClienti);
        Vuota(dc->TabellaFiscaleClienti);
        Vuota(Elenco());
        const int n = tra(1, 8);
        std::vector<Cliente> clienti;
        std::vector<Manca> mancanze;
        std::vector<std::string> atteseNelRifiuto;
        std::vector<long long> centesimi;
        for (int i = 0; i < n; ++i) {
            Cliente c;
            for (int p = tra(1, 4); p > 0; --p) {
                const Parola& w = kNomi[tra(0, std::size(kNomi) - 1)];
                c.nome += std::string(c.nome.empty() ? "" : " ") + w.scritta;
                c.nomeCbi += std::string(c.nomeCbi.empty() ? "" : " ") + w.cbi;
            }
            // The registry's names are unique: the position tells them apart.
            c.nome += " " + std::to_string(i);
            c.nomeCbi += " " + std::to_string(i);
            c.comune = &kComuni[tra(0, std::size(kComuni) - 1)];
            c.cap = std::to_string(tra(10000, 98168));
            c.codiceFiscale = "RSSMRA80A01H50" + std::to_string(10 + i);
            c.abi = std::to_string(tra(1000, 9999));
            c.cab = std::to_string(tra(10000, 99999));
            const Manca m = tra(0, 3) > 0 ? Manca::Niente : static_cast<Manca>(tra(1, 8));
            if (m == Manca::CodiceFiscale) {
                c.codiceFiscale.clear();
                // Half of them have the VAT number, which the bank takes in its place.
                if (tra(0, 1)) c.partitaIva = "0765432109" + std::to_string(i % 10);
            }
            if (m == Manca::Cap) c.cap.clear();
            if (m == Manca::Abi) c.abi.clear();
            if (m == Manca::Cab) c.cab = "12A45";
            if (m != Manca::Cliente) {
                TvekMemTable& t = dc->TabellaClienti;
                t.Append();
                t.FieldByName("Denominazione")->SetAsString(c.nome);
                t.FieldByName("CodiceFiscale")->SetAsString(c.codiceFiscale);
                t.FieldByName("PartitaIVA")->SetAsString(c.partitaIva);
                t.FieldByName("Indirizzo")->SetAsString("Via Giosuè Carducci, 7");
                t.FieldByName("CAP")->SetAsString(c.cap);
                t.FieldByName("Citta")->SetAsString(c.comune->citta);
                t.FieldByName("Provincia")->SetAsString(c.comune->provincia);
                t.Post();
            }
            if (m != Manca::Cliente && m != Manca::Banca) {
                TvekMemTable& t = dc->TabellaFiscaleClienti;
                t.Append();
                t.FieldByName("Denominazione")->SetAsString(c.nome);
                t.FieldByName("Abi")->SetAsString(c.abi);
                t.FieldByName("Cab")->SetAsString(c.cab);
                t.FieldByName("Conto")->SetAsString("CC00" + std::to_string(i));
                t.FieldByName("Banca")->SetAsString("Banca Popolare di Sondrio");
                t.FieldByName("Filiale")->SetAsString("Agenzia di Perù");
                t.Post();
            }
            const long long cent = m == Manca::Importo ? 0 : tra(1, 99999999);
            TvekMemTable& e = Elenco();
            e.Append();
            e.FieldByName("Selezione")->SetAsBoolean(true);
            e.FieldByName("Denominazione")->SetAsString(c.nome);
            e.FieldByName("Tipologia")->SetAsString("FT");
            e.FieldByName("Fattura")->SetAsInteger(100 + i);
            e.FieldByName("Modificatore")->SetAsString(i % 3 == 0 ? "A" : "");
            e.FieldByName("Data")->SetAsDateTime(EncodeDate(2026, 1 + i, 10 + i));
            if (m != Manca::Scadenza)
                e.FieldByName("DataScadenza")->SetAsDateTime(EncodeDate(2026, 2 + i, 28));
            e.FieldByName("ImportoPagare")->SetAsFloat(static_cast<double>(cent) / 100.0);
            e.Post();
            // A row that is not ticked never reaches the flow, whatever it lacks.
            if (tra(0, 5) == 0) {
                e.Append();
                e.FieldByName("Selezione")->SetAsBoolean(false);
                e.FieldByName("Denominazione")->SetAsString("Sconosciuto");
                e.FieldByName("Fattura")->SetAsInteger(900 + i);
                e.Post();
            }
            const bool conPartitaIva = m == Manca::CodiceFiscale && !c.partitaIva.empty();
            mancanze.push_back(conPartitaIva ? Manca::Niente : m);
            centesimi.push_back(cent);
            clienti.push_back(std::move(c));
            if (mancanze.back() != Manca::Niente) {
                const std::string mod = i % 3 == 0 ? ".A" : "";
                const TDateTime data = EncodeDate(2026, 1 + i, 10 + i);
                atteseNelRifiuto.push_back("FT " + std::to_string(100 + i) + mod + " del " +
                                           FormatDateTime("dd/mm/yyyy", data) + ": ");
            }
        }
        const bool aziendaCompleta = conSia && conAbi && conCab;

        std::unique_ptr<TRibaGenerator> g = Riba::GeneratoreSelezionati(*dc, Elenco());
        const TEsitoRiba esito = Riba::GeneraTracciato(
            *g, *dc, [](int, std::string_view, std::string_view, int) { return false; },
            [] {
                auto dati = std::make_unique<TDatiRibaCBI>("Lucca", 0, 0);
                dati->DataCreazione = EncodeDate(2026, 12, 27);
                dati->NomeSupporto = "INVIO DEL 27/12/2026";
                return dati;
            });
        if (!aziendaCompleta || !atteseNelRifiuto.empty()) {
            ++rifiutati;
            ASSERT_FALSE(esito.Ok());
            EXPECT_TRUE(esito.Righe.empty());
            EXPECT_EQ(esito.ChiaveErrore, "MsgErr.RibaDatiMancanti");
            EXPECT_EQ(esito.Errore.find("Azienda: ") != std::string::npos, !aziendaCompleta)
                << esito.Errore;
            for (const std::string& doc : atteseNelRifiuto)
                EXPECT_NE(esito.Errore.find(doc), std::string::npos) << doc << esito.Errore;
            // One line per faulty receipt, and the company's when it is at fault.
            const auto righe = std::count(esito.Errore.begin(), esito.Errore.end(), '\n');
            EXPECT_EQ(righe,
                      2 + static_cast<long>(atteseNelRifiuto.size()) - (aziendaCompleta ? 1 : 0))
                << esito.Errore;
            continue;
        }
        ++scritti;
        ASSERT_TRUE(esito.Ok()) << esito.Errore;
        const std::string file = Shared() + "Ri.Ba. città " + std::to_string(run) + ".txt";
        std::string chiave, errore;
        ASSERT_TRUE(ScriviFileRiba(file, esito.Righe, chiave, errore)) << errore;
        const FlussoLetto letto = Verifica(ReadFileBytes(file));
        for (const std::string& e : letto.errori) ADD_FAILURE() << e;
        ASSERT_EQ(letto.ricevute.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(letto.sia, "A1B2C");
        for (int i = 0; i < n; ++i) {
            const RicevutaLetta& r = letto.ricevute[i];
            const Cliente& c = clienti[i];
            EXPECT_EQ(r.centesimi, centesimi[i]);
            EXPECT_EQ(r.abi, std::string(5 - c.abi.size(), '0') + c.abi);
            EXPECT_EQ(r.cab, c.cab);
            EXPECT_EQ(Trim(r.nome), Trim(c.nomeCbi.substr(0, 60)));
            EXPECT_EQ(Trim(r.codiceFiscale),
                      c.codiceFiscale.empty() ? c.partitaIva : c.codiceFiscale);
            EXPECT_EQ(r.indirizzo, "Via Giosue Carducci, 7        ");
            EXPECT_EQ(r.cap, c.cap);
            // The province keeps positions 69-70 however long the town.
            std::string localita = std::string(c.comune->cbi) + " " + c.comune->provincia;
            localita.resize(25, ' ');
            EXPECT_EQ(r.localita, localita);
        }
    }
    // The seed gives both outcomes many times.
    EXPECT_GT(scritti, 10);
    EXPECT_GT(rifiutati, 10);
}

TEST(RibaVerifica, TheCheckerRefusesWhatABankRefuses) {
    // A flow of one receipt that passes, then one fault at a time.
    auto record = [](std::initializer_list<std::pair<int, std::string>> pezzi) {
        std::string r(120, ' ');
        for (const auto& [pos, testo] : pezzi) r.replace(pos - 1, testo.size(), testo);
        return r;
    };
    const std::vector<std::string> buono = {
        record({{2, "IB"}, {4, "A1B2C"}, {9, "03069"}, {14, "271226"}, {114, "E"}}),
        record({{2, "14"},
                {4, "0000001"},
                {23, "280226"},
                {29, "30000"},
                {34, "0000000001000"},
                {47, "-"},
                {48, "03069"},
                {53, "01234"},
                {58, "000012345678"},
                {70, "05034"},
                {75, "11701"},
                {92, "A1B2C"},
                {97, "4"},
                {120, "E"}}),
        record({{2, "20"}, {4, "0000001"}, {11, "Ditta"}}),
        record({{2, "30"}, {4, "0000001"}, {11, "Cliente"}, {71, "RSSMRA80A01H501X"}}),
        record({{2, "40"}, {4, "0000001"}, {11, "Via Roma 1"}, {41, "20100"}, {46, "Milano MI"}}),
        record({{2, "50"}, {4, "0000001"}, {11, "Documento 1 Del 10/01/2026"}}),
        record({{2, "51"}, {4, "0000001"}, {11, "0000000000"}}),
        record({{2, "70"}, {4, "0000001"}, {101, "000"}}),
        record({{2, "EF"},
                {4, "A1B2C"},
                {9, "03069"},
                {14, "271226"},
                {46, "0000001"},
                {53, "000000000001000"},
                {68, std::string(15, '0')},
                {83, "0000009"},
                {114, "E"}})};
    auto file = [](std::vector<std::string> r) {
        std::string f;
        for (const auto& x : r) f += x + "\r\n";
        return f;
    };
    EXPECT_TRUE(Verifica(file(buono)).errori.empty());
    struct Guasto {
        std::size_t record;
        int posizione;
        std::string testo;
    };
    const Guasto guasti[] = {
        {3, 11, "Societ\xE0"},      {1, 70, "00000"}, {1, 23, "      "},
        {1, 34, "0000000000000"},   {0, 4, "00000"},  {8, 83, "0000008"},
        {8, 53, "000000000001001"}, {4, 41, "     "}, {3, 71, std::string(16, ' ')},
        {2, 4, "0000002"}};
    for (const Guasto& g : guasti) {
        std::vector<std::string> r = buono;
        r[g.record].replace(static_cast<std::size_t>(g.posizione - 1), g.testo.size(), g.testo);
        EXPECT_FALSE(Verifica(file(r)).errori.empty()) << g.record << " " << g.posizione;
    }
    EXPECT_FALSE(Verifica(file(buono) + "x").errori.empty());
    std::vector<std::string> corto = buono;
    corto[2].pop_back();
    EXPECT_FALSE(Verifica(file(corto)).errori.empty());
}

}  // namespace
