// The archive never loses a document: a kill before and after every file step of a save
// (a re-save, a new number, a new document, a date moved to another year), of a deletion
// with the shift and of a renumbering, then a company open from disk, finds each document
// exactly once, old or new, with the index, the stock and the agent movements agreeing and
// nothing staged left behind; two processes saving into one company and year lose no save
// and share no number, nor when one records payments meanwhile; set-aside and stray files go at a
// start; a read-only folder is viewed and never changed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "archive/PagamentoDocumento.h"
#include "documents/Agenti.h"
#include "platform/base/Paths.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/Uccisione.h"

namespace {

namespace fs = std::filesystem;

// A path of the program's text as the file system names it.
fs::path Sys(const std::string& percorso) {
    return fs::path(SystemPath(percorso));
}

const TDateTime kData = EncodeDate(2018, 2, 3);
const TDateTime kData2019 = EncodeDate(2019, 1, 10);
const std::string kCaffe = "Società Caffè";
const std::string kCitta = "Città Bianchi";

// What the archive holds of the changed document in one of its two versions.
struct Versione {
    std::vector<int> numeri2018, numeri2019;
    std::set<std::string> file;
    double scorta;  // of "VITE"
    int numero;     // the changed document's
    TDateTime data;
    double quantita;  // of its line
    bool movimento;   // it has an agent movement
};

struct Scenario {
    const char* nome;
    std::function<void()> prepara;  // in memory, before the save
    int vecchioNumero;
    Versione vecchia, nuova;
};

class ArchivioSicuro : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        archivio->ImpostaTipologia("FT");
        archivio->ProssimoNumero(2018);
        ASSERT_TRUE(Nuovo(5, kCaffe, 4, 2));
        ASSERT_TRUE(Nuovo(6, kCitta, 1, -1));
        fs::copy(Sys(Shared()), Sys(dir_.File("copia")), fs::copy_options::recursive);
    }

    // The shared folder back as the fixture made it, and the program opened on it again.
    void Ripristina() {
        fs::remove_all(Sys(Shared()));
        fs::copy(Sys(dir_.File("copia")), Sys(Shared()), fs::copy_options::recursive);
        Riavvia();
    }
    // A start of the program on what the disk holds.
    void Riavvia() {
        archivio.reset();
        dc.reset();
        vantix.reset();
        Crea();
        Apri("DITTA1");
        CollegaModuloDati(*dc);
        archivio = std::make_unique<TArchivioDocumenti>(*dc);
        archivio->TerminaApplicazione = [this] { ++terminazioni; };
        RegistraArchivio(archivio.get());
        archivio->ImpostaTipologia("FT");
        archivio->CaricaElencoDocumenti(2018);
    }

    bool Nuovo(int numero, const std::string& cliente, double quantita, int agente) {
        Componi(numero, "", cliente, kData, {{"VITE", quantita, true, 10}});
        Agente(agente);
        dc->TabellaVecchiArticoliInFattura.EmptyTable();
        return TCalcolaImporti::Istanza().SalvaDocumento(-1, "", false, false);
    }
    // Document 5 reopened with 6 pieces, then given `numero` and `data`.
    void Riapri5(int numero, TDateTime data) {
        ASSERT_TRUE(archivio->LeggiDocumento(5, "", kCaffe, kData));
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        r.First();
        r.Edit();
        r.FieldByName("Quantita")->SetAsFloat(6);
        r.Post();
        TvekMemTable& t = dc->TabellaClienteInFattura;
        t.First();
        t.Edit();
        t.FieldByName("Numero")->SetAsInteger(numero);
        t.FieldByName("Data")->SetAsDateTime(data);
        t.Post();
    }

    double Scorta() {
        TvekMemTable& m = vantix->TabellaMagazzino;
        return m.Locate("Nome", Variant("VITE"), 0) ? m.FieldByName("Quantita")->AsFloat() : 0;
    }

    // Files under the shared data folder that a finished change never leaves.
    std::vector<std::string> Residui() {
        std::vector<std::string> trovati;
        for (const auto& e : fs::recursive_directory_iterator(Sys(Shared() + "Data"))) {
            const std::string nome = ProgramPath(e.path().filename().string());
            if (nome.find(".~") != std::string::npos || nome == "Archivio.int" ||
                nome == "Archivio.lck" || nome.front() == '~')
                trovati.push_back(ProgramPath(e.path().string()));
        }
        return trovati;
    }

    // A new document of one line of VITE, numbered as the wizard does from the index as it
    // reads it before the save.
    bool SalvaNuovo(const std::string& cliente) {
        Componi(archivio->ProssimoNumero(2018), "", cliente, kData, {{"VITE", 1, true, 10}});
        Agente(-1);
        dc->TabellaVecchiArticoliInFattura.EmptyTable();
        return TCalcolaImporti::Istanza().SalvaDocumento(-1, "", false, false);
    }
    // The payment state of a document of 2018, as the archive window records it.
    bool Paga(int numero, bool pagato, TDateTime data) {
        archivio->ImpostaTipologia("FT");
        if (archivio->AnnoElenco() != 2018) archivio->CaricaElencoDocumenti(2018);
        if (!archivio->TrovaDocumento(numero, "")) return false;
        TStatoPagamento stato;
        stato.Pagato = pagato;
        if (data != 0) stato.DataPagamento = data;
        return RegistraPagamento(*archivio, archivio->Elenco(), stato);
    }
    // The state the index row and the document file's header hold: "pagato dd/mm/yyyy" or
    // "da pagare".
    std::pair<std::string, std::string> StatoPagamento(int numero, const std::string& cliente) {
        auto testo = [](TDataSet& t) {
            const TDateTime data = t.FieldByName("DataPagamento")->IsNull()
                                       ? 0
                                       : t.FieldByName("DataPagamento")->AsDateTime();
            return (t.FieldByName("Pagato")->AsBoolean() ? "pagato " : "da pagare ") +
                   (data != 0 ? DateToStr(data) : std::string("-"));
        };
        archivio->ImpostaTipologia("FT");
        archivio->CaricaElencoDocumenti(2018);
        if (!archivio->TrovaDocumento(numero, "")) return {"assente", ""};
        const std::string indice = testo(dc->TabellaFatture);
        if (!archivio->LeggiDocumento(numero, "", cliente, kData)) return {indice, "illeggibile"};
        dc->TabellaClienteInFattura.First();
        return {indice, testo(dc->TabellaClienteInFattura)};
    }

    // The archive as a start finds it holds one of the two versions whole.
    void VerificaUna(const Scenario& s) {
        archivio->CaricaElencoDocumenti(2018);
        const std::vector<int> n2018 = Numeri();
        archivio->CaricaElencoDocumenti(2019);
        const std::vector<int> n2019 = Numeri();
        // The version whose rows the index lists, with the changed document's total.
        auto elenca = [&](const Versione& v) {
            if (n2018 != v.numeri2018 || n2019 != v.numeri2019) return false;
            int anno = 0, m = 0, g = 0;
            DecodeDate(v.data, anno, m, g);
            archivio->CaricaElencoDocumenti(anno);
            return archivio->TrovaDocumento(v.numero, "") &&
                   dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat() == v.quantita * 10;
        };
        const bool nuova = elenca(s.nuova);
        ASSERT_TRUE(nuova || elenca(s.vecchia)) << "index rows of neither version";
        const Versione& v = nuova ? s.nuova : s.vecchia;
        EXPECT_EQ(File(CartellaFT()), v.file) << (nuova ? "new" : "old");
        EXPECT_DOUBLE_EQ(Scorta(), v.scorta);
        EXPECT_EQ(TrovaMovimentoAgente("FT", v.numero, "", v.data), v.movimento);
        EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 1);
        EXPECT_EQ(Residui(), std::vector<std::string>{});
        int anno = 0, m = 0, g = 0;
        DecodeDate(v.data, anno, m, g);
        archivio->CaricaElencoDocumenti(anno);
        ASSERT_TRUE(archivio->TrovaDocumento(v.numero, ""));
        const std::string cliente = dc->TabellaFatture.FieldByName("Denominazione")->AsString();
        ASSERT_TRUE(archivio->LeggiDocumento(v.numero, "", cliente, v.data));
        dc->TabellaArticoliInFattura.First();
        EXPECT_DOUBLE_EQ(dc->TabellaArticoliInFattura.FieldByName("Quantita")->AsFloat(),
                         v.quantita);
    }
};

std::string Doc(int n, const std::string& cliente, const char* data = "3-2-2018") {
    return "Doc" + IntToStr(n) + " - " + cliente + " (" + data + ").zvt";
}

TEST_F(ArchivioSicuro, AKillBeforeOrAfterAnyFileStepOfASaveLeavesOneVersionWhole) {
    const std::set<std::string> prima = {Doc(5, kCaffe), Doc(6, kCitta)};
    const Versione vecchia5{{5, 6}, {}, prima, -5, 5, kData, 4, true};
    const Scenario scenari[] = {
        {"re-save",
         [this] { Riapri5(5, kData); },
         5,
         vecchia5,
         {{5, 6}, {}, prima, -7, 5, kData, 6, true}},
        {"new number",
         [this] { Riapri5(9, kData); },
         5,
         vecchia5,
         {{6, 9}, {}, {Doc(6, kCitta), Doc(9, kCaffe)}, -7, 9, kData, 6, true}},
        {"another year",
         [this] { Riapri5(5, kData2019); },
         5,
         vecchia5,
         {{6}, {5}, {Doc(6, kCitta), Doc(5, kCaffe, "10-1-2019")}, -7, 5, kData2019, 6, true}},
        {"new document",
         [this] {
             Componi(7, "", kCaffe, kData, {{"VITE", 2, true, 10}});
             Agente(-1);
             dc->TabellaVecchiArticoliInFattura.EmptyTable();
         },
         -1,
         {{5, 6}, {}, prima, -5, 5, kData, 4, true},
         {{5, 6, 7}, {}, {Doc(5, kCaffe), Doc(6, kCitta), Doc(7, kCaffe)}, -7, 7, kData, 2, false}},
    };
    for (const Scenario& s : scenari) {
        int uccisioni = 0;
        for (bool dopo : {false, true}) {
            for (int passo = 1;; ++passo) {
                SCOPED_TRACE(std::string(s.nome) + (dopo ? ": after" : ": before") + " step " +
                             IntToStr(passo));
                Ripristina();
                s.prepara();
                const bool ucciso = UccisoAlPasso(passo, dopo, [&] {
                    TCalcolaImporti::Istanza().SalvaDocumento(s.vecchioNumero, "", false, false);
                });
                Riavvia();
                VerificaUna(s);
                if (!ucciso) break;
                ++uccisioni;
            }
        }
        SCOPED_TRACE(s.nome);
        // Every staged file, the record's write, rename and sync, each rename and removal.
        EXPECT_GE(uccisioni, 10);
    }
}

// A deletion that shifts the later numbers down and a renumbering, killed at every step:
// after a start the index, the files, the stock and the movements all show the archive
// before or all after.
TEST_F(ArchivioSicuro, AKillDuringADeletionWithShiftOrARenumberingLeavesOneStateWhole) {
    struct Stato {
        std::vector<int> numeri;
        std::set<std::string> file;
        double scorta;
        int movimenti;  // agent movements, all of document 5's agent
        int numeroMovimento;
    };
    struct Caso {
        const char* nome;
        std::function<void()> esegui;
        Stato nuovo;
    };
    const Stato prima{{5, 6}, {Doc(5, kCaffe), Doc(6, kCitta)}, -5, 1, 5};
    const Caso casi[] = {
        {"deletion with shift",
         [this] { archivio->EliminaFattura(5, "", true, true); },
         {{5}, {Doc(5, kCitta)}, -1, 0, 0}},
        {"renumbering",
         [this] {
             archivio->AnnoCorrente = 2018;
             archivio->RinumeraDocumentiESalva(5, 6, "", 10);
         },
         {{15, 16}, {Doc(15, kCaffe), Doc(16, kCitta)}, -5, 1, 15}},
    };
    for (const Caso& c : casi) {
        int uccisioni = 0;
        for (bool dopo : {false, true}) {
            for (int passo = 1;; ++passo) {
                SCOPED_TRACE(std::string(c.nome) + (dopo ? ": after" : ": before") + " step " +
                             IntToStr(passo));
                Ripristina();
                const bool ucciso = UccisoAlPasso(passo, dopo, c.esegui);
                Riavvia();
                const std::vector<int> numeri = Numeri();
                ASSERT_TRUE(numeri == prima.numeri || numeri == c.nuovo.numeri);
                const Stato& atteso = numeri == prima.numeri ? prima : c.nuovo;
                EXPECT_EQ(File(CartellaFT()), atteso.file);
                EXPECT_DOUBLE_EQ(Scorta(), atteso.scorta);
                EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), atteso.movimenti);
                if (atteso.movimenti > 0) {
                    EXPECT_TRUE(TrovaMovimentoAgente("FT", atteso.numeroMovimento, "", kData));
                }
                EXPECT_EQ(Residui(), std::vector<std::string>{});
                if (!ucciso) {
                    EXPECT_EQ(numeri, c.nuovo.numeri);
                    break;
                }
                ++uccisioni;
            }
        }
        SCOPED_TRACE(c.nome);
        EXPECT_GE(uccisioni, 8);
    }
}

// Two workstations save 100 documents each into one company and year, each numbering its
// document as the wizard does, from the index as it reads it before the save.
TEST_F(ArchivioSicuro, TwoProcessesSavingIntoOneYearLoseNothingAndShareNoNumber) {
    constexpr int kPerProcesso = 100;
    EXPECT_TRUE(InProcessiParalleli(2, [&](int p) {
        int falliti = 0;
        for (int i = 0; i < kPerProcesso; ++i)
            if (!SalvaNuovo(p == 0 ? kCaffe : kCitta)) ++falliti;
        return falliti == 0;
    }));
    Riavvia();
    const std::vector<int> numeri = Numeri();
    EXPECT_EQ(numeri.size(), 2u + 2 * kPerProcesso);
    EXPECT_EQ(std::set<int>(numeri.begin(), numeri.end()).size(), numeri.size());
    EXPECT_EQ(File(CartellaFT()).size(), 2u + 2 * kPerProcesso);
    EXPECT_DOUBLE_EQ(Scorta(), -5 - 2 * kPerProcesso);
    EXPECT_EQ(Residui(), std::vector<std::string>{});
}

// While one workstation records payments on its document, each time from the index it loaded
// before, the other saves new documents and records payments on another: no row, number or
// payment is lost, and each document file's header tells the payment its index row tells.
TEST_F(ArchivioSicuro, TwoProcessesRecordingPaymentsAndSavingLoseNoRowAndNoPayment) {
    constexpr int kVolte = 30;
    EXPECT_TRUE(InProcessiParalleli(2, [&](int p) {
        int falliti = 0;
        for (int i = 0; i < kVolte; ++i) {
            if (!Paga(p == 0 ? 5 : 6, i % 2 == 0, kData + i)) ++falliti;
            if (p == 1 && !SalvaNuovo(kCitta)) ++falliti;
        }
        return falliti == 0;
    }));
    Riavvia();
    const std::vector<int> numeri = Numeri();
    EXPECT_EQ(numeri.size(), 2u + kVolte);
    EXPECT_EQ(std::set<int>(numeri.begin(), numeri.end()).size(), numeri.size());
    EXPECT_EQ(File(CartellaFT()).size(), 2u + kVolte);
    EXPECT_DOUBLE_EQ(Scorta(), -5 - kVolte);
    // The last payment each one recorded: the 30th, an even count, sets "not paid".
    const std::string ultimo = "da pagare " + DateToStr(kData + kVolte - 1);
    EXPECT_EQ(StatoPagamento(5, kCaffe), std::make_pair(ultimo, ultimo));
    EXPECT_EQ(StatoPagamento(6, kCitta), std::make_pair(ultimo, ultimo));
    EXPECT_EQ(Residui(), std::vector<std::string>{});
}

// A document's note written from an index loaded before another workstation saved a document:
// the note goes onto the index as it is on disk, and the other's row stays; a document the
// index no longer holds is not written.
TEST_F(ArchivioSicuro, ANoteKeepsTheRowsAnotherWorkstationSavedMeanwhile) {
    ASSERT_TRUE(InProcessiParalleli(1, [&](int) { return SalvaNuovo(kCitta); }));
    EXPECT_TRUE(archivio->ModificaRigaDocumento(5, "", [](TDataSet& riga) {
        riga.Edit();
        riga.FieldByName("Appunto")->SetAsString("Sollecitare in città");
        riga.Post();
    }));
    EXPECT_FALSE(archivio->ModificaRigaDocumento(40, "", [](TDataSet&) { FAIL(); }));
    Riavvia();
    EXPECT_EQ(Numeri(), (std::vector<int>{5, 6, 7}));
    ASSERT_TRUE(archivio->TrovaDocumento(5, ""));
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Appunto")->AsString(), "Sollecitare in città");
}

// A kill before or after any file step of a payment leaves the index row and the document
// file's header telling the same payment, the earlier one or the new one.
TEST_F(ArchivioSicuro, AKillWhileRecordingAPaymentLeavesTheIndexAndTheFileAgreeing) {
    const std::string prima = "da pagare -";
    const std::string dopo = "pagato " + DateToStr(kData + 3);
    int uccisioni = 0;
    for (bool finito : {false, true}) {
        for (int passo = 1;; ++passo) {
            SCOPED_TRACE(std::string(finito ? "after" : "before") + " step " + IntToStr(passo));
            Ripristina();
            const bool ucciso = UccisoAlPasso(passo, finito, [&] { Paga(5, true, kData + 3); });
            Riavvia();
            EXPECT_EQ(Numeri(), (std::vector<int>{5, 6}));
            const auto [indice, file] = StatoPagamento(5, kCaffe);
            EXPECT_TRUE(indice == prima || indice == dopo) << indice;
            EXPECT_EQ(file, indice);
            EXPECT_EQ(StatoPagamento(6, kCitta), std::make_pair(prima, prima));
            EXPECT_EQ(Residui(), std::vector<std::string>{});
            if (!ucciso) {
                EXPECT_EQ(indice, dopo);
                break;
            }
            ++uccisioni;
        }
    }
    // Both staged files, the record's write, rename and sync, the two renames, its removal.
    EXPECT_GE(uccisioni, 8);
}

// A document file an earlier version set aside ("~<name>.old" by a re-save, "~<name>.del" by
// a deletion) comes back at the next start when its document is missing and goes when it
// stands; temporary files of killed writes go too, here, under the table backups and among the
// upgrade backups, unless they are young enough to belong to a write still running.
TEST_F(ArchivioSicuro, AStartPutsBackSetAsideDocumentsAndRemovesStrayFiles) {
    const std::string doc5 = CartellaFT() + Doc(5, kCaffe);
    const std::string doc6 = CartellaFT() + Doc(6, kCitta);
    const std::string byte5 = ReadFileBytes(doc5);
    ASSERT_TRUE(RenameFile(doc5, CartellaFT() + "~" + Doc(5, kCaffe) + ".old"));
    WriteFileAtomically(CartellaFT() + "~" + Doc(6, kCitta) + ".del", "vecchio");
    auto vecchio = [](const std::string& percorso) {
        WriteFileAtomically(percorso, "resto");
        fs::last_write_time(Sys(percorso),
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    vecchio(CartellaDitta() + "FT2018.DAT.~0123456789abcdef");
    vecchio(Shared() + "TableBkps/Data/DITTA1/Clienti.DAT.~00000000000000ff");
    const std::string backup = Shared() + "UpgradeBackups/Dati.20261227.101010.zip";
    vecchio(backup + ".~00000000000000aa");
    vecchio(CartellaDitta() + "Archivio.int.~fedcba9876543210");
    // A write running now in another program.
    WriteFileAtomically(CartellaDitta() + "Clienti.DAT.~0000000000000001", "in corso");
    Riavvia();
    EXPECT_EQ(ReadFileBytes(doc5), byte5);
    EXPECT_NE(ReadFileBytes(doc6), "vecchio");
    EXPECT_EQ(File(CartellaFT()), (std::set<std::string>{Doc(5, kCaffe), Doc(6, kCitta)}));
    EXPECT_EQ(Residui(),
              std::vector<std::string>{CartellaDitta() + "Clienti.DAT.~0000000000000001"});
    EXPECT_FALSE(FileExists(Shared() + "TableBkps/Data/DITTA1/Clienti.DAT.~00000000000000ff"));
    EXPECT_FALSE(FileExists(backup + ".~00000000000000aa"));
    EXPECT_TRUE(archivio->LeggiDocumento(5, "", kCaffe, kData));
}

// A document file spelled in another case is the document's file: a re-save replaces it and
// leaves no twin.
TEST_F(ArchivioSicuro, AReSaveReplacesTheFileSpelledInAnotherCase) {
    const std::string altro = "DOC5 - " + kCaffe + " (3-2-2018).ZVT";
    // Renamed as spelled: the program's own rename would find the old name again.
    ASSERT_EQ(std::rename(EncodeSystemPath(CartellaFT() + Doc(5, kCaffe)).c_str(),
                          EncodeSystemPath(CartellaFT() + altro).c_str()),
              0);
    Riapri5(5, kData);
    ASSERT_TRUE(TCalcolaImporti::Istanza().SalvaDocumento(5, "", false, false));
    EXPECT_EQ(File(CartellaFT()), (std::set<std::string>{altro, Doc(6, kCitta)}));
    ASSERT_TRUE(archivio->LeggiDocumento(5, "", kCaffe, kData));
    dc->TabellaArticoliInFattura.First();
    EXPECT_DOUBLE_EQ(dc->TabellaArticoliInFattura.FieldByName("Quantita")->AsFloat(), 6);
}

// An index damaged and restored from its safety copy takes back the documents saved after
// the copy was made, from their files, and is saved with them.
TEST_F(ArchivioSicuro, AnIndexRestoredFromItsCopyTakesTheDocumentsSavedSince) {
    const std::string elenco = CartellaDitta() + "FT2018.DAT";
    const std::string copia = Shared() + "TableBkps/Data/DITTA1/FT2018.DAT";
    WriteFileAtomically(copia, ReadFileBytes(elenco));
    ASSERT_TRUE(Nuovo(7, kCaffe, 2, -1));
    Riapri5(5, kData);
    ASSERT_TRUE(TCalcolaImporti::Istanza().SalvaDocumento(5, "", false, false));
    const auto adesso = fs::file_time_type::clock::now();
    fs::last_write_time(Sys(copia), adesso - std::chrono::minutes(30));
    fs::last_write_time(Sys(CartellaFT() + Doc(6, kCitta)), adesso - std::chrono::hours(1));
    WriteFileAtomically(elenco, "rotto");
    {
        ScriptedUi ui;
        ui.AnswerMessage(IDYES);
        Riavvia();
        EXPECT_EQ(ui.History().size(), 1u);
    }
    EXPECT_EQ(Numeri(), (std::vector<int>{5, 6, 7}));
    ASSERT_TRUE(archivio->TrovaDocumento(5, ""));
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat(), 60);
    ASSERT_TRUE(archivio->TrovaDocumento(7, ""));
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Denominazione")->AsString(), kCaffe);
    // Saved: the next start reads the same rows without a question.
    Riavvia();
    EXPECT_EQ(Numeri(), (std::vector<int>{5, 6, 7}));
}

// A file layer over a read-only mount of the shared folder: nothing there can be created or
// replaced; the user's own folders stay writable.
class SolaLettura : public FileLayer {
public:
    explicit SolaLettura(std::string radice) : radice_(std::move(radice)) {}
    bool WriteNew(const std::string& path, std::string_view bytes, std::string& error) override {
        return Libero(path, error) && FileLayer::WriteNew(path, bytes, error);
    }
    bool Rename(const std::string& from, const std::string& to, std::string& error) override {
        return Libero(from, error) && Libero(to, error) && FileLayer::Rename(from, to, error);
    }
    bool Remove(const std::string& path) override {
        std::string error;
        return Libero(path, error) && FileLayer::Remove(path);
    }
    bool CanWrite(const std::string& folder) override {
        std::string error;
        return Libero(folder, error);
    }

private:
    bool Libero(const std::string& path, std::string& error) const {
        if (path.compare(0, radice_.size(), radice_) != 0) return true;
        error = "Read-only file system";
        return false;
    }
    std::string radice_;
};

TEST_F(ArchivioSicuro, AReadOnlyFolderOpensForViewingAndRefusesChangesInItalian) {
    const std::string elenco = ReadFileBytes(CartellaDitta() + "FT2018.DAT");
    SolaLettura strato(Shared());
    ScopedFileLayer attivo(strato);
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    Riavvia();
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().text, TDC::TestoSolaLettura);
    EXPECT_TRUE(dc->SolaLettura);
    // Viewing works.
    ASSERT_TRUE(archivio->LeggiDocumento(5, "", kCaffe, kData));
    // A re-save, a new document, a deletion with the shift and a renumbering are refused.
    ui.AnswerMessage(IDOK);
    Riapri5(5, kData);
    EXPECT_FALSE(TCalcolaImporti::Istanza().SalvaDocumento(5, "", false, false));
    EXPECT_EQ(ui.Last().text, TDC::TestoSolaLettura);
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(Nuovo(7, kCaffe, 1, -1));
    EXPECT_EQ(ui.Last().text, TDC::TestoSolaLettura);
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(archivio->EliminaFattura(5, "", true, true));
    EXPECT_EQ(ui.Last().text, TDC::TestoSolaLettura);
    archivio->AnnoCorrente = 2018;
    EXPECT_THROW(archivio->RinumeraDocumentiESalva(5, 6, "", 10), Exception);
    EXPECT_EQ(ReadFileBytes(CartellaDitta() + "FT2018.DAT"), elenco);
    EXPECT_EQ(File(CartellaFT()), (std::set<std::string>{Doc(5, kCaffe), Doc(6, kCitta)}));
}

}  // namespace
