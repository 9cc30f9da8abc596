// The data upgrade at start, on the start's own road (the options the program entry gives the
// main data module, document types included), over a folder an older version left below an
// accented path: yearly indexes without the later totals and flags, natures two characters
// wide, items without a price list, document files of the older designs. Then a kill before
// and after every write, rename, link, removal and folder sync of the upgrade, and a restart
// from what the kill left on disk.
#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "datastore/TableDesigns.h"
#include "datastore/engine/BinaryFormat.h"
#include "documents/TipologieDocumento.h"
#include "mainwindow/Avvio.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "platform/ui/UiService.h"
#include "platform/zip/Zip.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/Uccisione.h"

namespace {

namespace fs = std::filesystem;

using Valori = std::vector<std::pair<const char*, Variant>>;

// A yearly index row: number, its totals as the older version stored them.
struct RigaIndice {
    int fattura;
    double totale, sconto, iva, ritenuta, ivaSeparata;
};
const RigaIndice kRighe[] = {
    {1, 100, 0, 22, -20, 0},
    {2, 100, 0, 22, -20, 22},
    {3, 250.5, 12.25, 55.11, 0, 0},
};

const std::vector<std::string> kAziende = {"CAFFÈ", "ALFA"};
// Index files and document files of each company, as the older version named them.
const std::vector<std::string> kIndici = {"FT2024.DAT", "FT2023.DAT", "DT2024.DAT"};
const std::vector<std::string> kDocumenti = {"FT/Doc1 - Società Caffè (10-3-2024).zvt",
                                             "FT/Doc2 - Rossi (11-3-2024).zvt",
                                             "DT/Doc1 - Società Caffè (12-3-2024).zvt"};

class AggiornamentoAvvio : public DataFolderTest {
protected:
    AggiornamentoAvvio() : DataFolderTest("città") {}
    void TearDown() override {
        ImpostaTabellaTipologie(nullptr);
        DataFolderTest::TearDown();
        FreeConfigurazioni();
    }

    // A table of the design as the older version wrote it: without the fields it did not
    // have yet, natures two characters wide, with the given rows.
    static std::string Vecchia(const char* progetto, std::initializer_list<const char*> senza,
                               const std::vector<Valori>& righe) {
        auto progettata = CreateDesignedTable(progetto);
        const std::set<std::string> via(senza.begin(), senza.end());
        auto t = std::make_unique<TvekMemTable>();
        for (int i = 0; i < progettata->Fields().Count(); ++i) {
            const TField* f = progettata->Fields()[i];
            if (f->FieldKind() != fkData || via.count(f->FieldName())) continue;
            t->FieldDefs().Add(f->FieldName(), f->DataType(),
                               f->FieldName() == "Natura" ? 2 : f->Size());
        }
        t->CreateTable();
        t->Open();
        for (const Valori& riga : righe) {
            t->Append();
            for (const auto& [campo, valore] : riga) t->FieldByName(campo)->SetAsVariant(valore);
            t->Post();
        }
        TMemoryStream byte;
        TvekBinaryStreamFormat formato;
        t->SaveToStreamViaFormat(byte, &formato);
        return byte.Bytes();
    }
    void Scrivi(const std::string& relativo, const std::string& byte) {
        ForceDirectories(ExtractFilePath(Shared() + relativo));
        WriteFileAtomically(Shared() + relativo, byte);
    }

    void Anagrafiche(const std::string& cartella) {
        Scrivi(cartella + "Clienti.DAT",
               Vecchia("TabellaClienti", {"ModalitaPagamento"},
                       {{{"Denominazione", "Società Caffè"}, {"BancaAppoggio", "Banca di Città"}},
                        {{"Denominazione", "Rossi"}}}));
        Scrivi(cartella + "Articoli.DAT", Vecchia("TabellaArticoli", {},
                                                  {{{"Nome", "VITE"}, {"Natura", "N2"}},
                                                   {{"Nome", "VITE"}, {"Listino", "Ingrosso"}},
                                                   {{"Nome", "CAFFÈ"}}}));
    }

    // The older installation, stored version 3.8.0: the shared folder and two companies with
    // three indexes and three documents each, or (`piccola`) one company with one of each,
    // which still has a file of every kind each stage converts.
    void Installazione(bool piccola = false) {
        aziende_ = piccola ? std::vector<std::string>{kAziende[0]} : kAziende;
        indici_ = piccola ? std::vector<std::string>{kIndici[0]} : kIndici;
        documenti_ = piccola ? std::vector<std::string>{kDocumenti[0]} : kDocumenti;
        if (piccola)
            ScriviDitte({{kAziende[0].c_str(), {}}});
        else
            ScriviDitte({{kAziende[0].c_str(), {}}, {kAziende[1].c_str(), {}}});
        Anagrafiche("Data/");
        for (const std::string& azienda : aziende_) {
            const std::string cartella = "Data/" + azienda + "/";
            Anagrafiche(cartella);
            Scrivi(cartella + "AliquoteIva.DAT", Vecchia("TabellaAliquoteIva", {},
                                                         {{{"CodiceIva", "ES"}, {"Natura", "N2"}},
                                                          {{"CodiceIva", "22"}, {"IVA", 22.0}}}));
            for (const std::string& indice : indici_) {
                std::vector<Valori> righe;
                for (const RigaIndice& r : kRighe)
                    righe.push_back({{"Fattura", r.fattura},
                                     {"Denominazione", "Società Caffè"},
                                     {"ImportoTotale", r.totale},
                                     {"ScontoTotale", r.sconto},
                                     {"IVATotale", r.iva},
                                     {"RitenutaTotale", r.ritenuta},
                                     {"IvaSeparata", r.ivaSeparata}});
                Scrivi(cartella + indice, Vecchia("TabellaFatture",
                                                  {"ImportoComplessivo", "ImportoPagare",
                                                   "Elettronica", "Avanzamento"},
                                                  righe));
            }
            for (const std::string& documento : documenti_) {
                TZip zip;
                zip.AddBytes("Articoli.aft",
                             Vecchia("TabellaArticoliInFattura", {"IdLinea"},
                                     {{{"Nome", "VITE"}, {"Natura", "N3"}, {"Quantita", 2.0}}}));
                zip.AddBytes("Cliente.cft", Vecchia("TabellaClienteInFattura", {"IdAgente"},
                                                    {{{"Denominazione", "Società Caffè"}}}));
                Scrivi(cartella + documento, zip.SaveToBytes());
            }
        }
        InitSettings();
        GetConfigurazione()->WriteString("Versioning", "Database", "3.8.0");
        FreeConfigurazioni();
    }

    // Every file below the shared folder, relative, with its bytes.
    std::map<std::string, std::string> Contenuto(const std::string& sotto = "") {
        std::map<std::string, std::string> tutti;
        if (!DirectoryExists(Shared() + sotto)) return tutti;
        for (const auto& voce : fs::recursive_directory_iterator(DecodedPath(Shared() + sotto))) {
            if (!voce.is_regular_file()) continue;
            const std::string percorso = EncodedPath(voce.path());
            tutti[percorso.substr(Shared().size())] = ReadFileBytes(percorso);
        }
        return tutti;
    }
    static fs::path DecodedPath(const std::string& p) { return fs::path(EncodeSystemPath(p)); }
    static std::string EncodedPath(const fs::path& p) { return ProgramPath(p.string()); }

    // The files of data: all but the sample tables and the safety copies every start writes.
    std::map<std::string, std::string> Dati() {
        auto tutti = Contenuto();
        std::erase_if(tutti, [](const auto& voce) {
            return voce.first.rfind("TableSamples/", 0) == 0 ||
                   voce.first.rfind("TableBkps/", 0) == 0;
        });
        return tutti;
    }

    // The upgrade backups (finished archives only: a kill may leave a temporary beside them).
    std::map<std::string, std::string> Backup() {
        std::map<std::string, std::string> archivi;
        for (auto& [nome, byte] : Contenuto("UpgradeBackups/"))
            if (EndsText(".zip", nome)) archivi[nome] = byte;
        return archivi;
    }

    static std::string Elenco(const std::multiset<std::string>& voci) {
        std::string testo;
        for (const std::string& v : voci) testo += (testo.empty() ? "" : ", ") + v;
        return testo;
    }

    // What is not yet as the upgrade leaves it, one line per fault.
    std::vector<std::string> DaConvertire() {
        std::vector<std::string> errori;
        auto carica = [&](const std::string& relativo, TvekMemTable& t) {
            t.LoadFromFileViaFormat(Shared() + relativo, &formato_);
            if (!t.Active()) t.Open();
        };
        auto membro = [&](const std::string& documento, const char* nome, TvekMemTable& t) {
            TUnZip zip;
            zip.Open(Shared() + documento);
            WriteFileAtomically(dir_.File("membro"), zip.ExtractBytes(nome));
            t.LoadFromFileViaFormat(dir_.File("membro"), &formato_);
            if (!t.Active()) t.Open();
        };
        auto controlla = [&](bool ok, const std::string& cosa) {
            if (!ok) errori.push_back(cosa);
        };
        std::vector<std::string> cartelle{"Data/"};
        for (const std::string& azienda : aziende_) cartelle.push_back("Data/" + azienda + "/");
        for (const std::string& cartella : cartelle) {
            TvekMemTable clienti, articoli;
            carica(cartella + "Clienti.DAT", clienti);
            clienti.First();
            controlla(clienti.FindField("ModalitaPagamento") &&
                          clienti.FieldByName("ModalitaPagamento")->AsString() == "Banca di Città",
                      cartella + "Clienti: modalità di pagamento");
            carica(cartella + "Articoli.DAT", articoli);
            controlla(articoli.FieldByName("Natura")->Size() == 4, cartella + "Articoli: Natura");
            std::multiset<std::string> listini;
            for (articoli.First(); !articoli.Eof(); articoli.Next())
                listini.insert(articoli.FieldByName("Nome")->AsString() + "/" +
                               articoli.FieldByName("Listino")->AsString());
            controlla(listini == std::multiset<std::string>{"VITE/Standard", "VITE/Ingrosso",
                                                            "CAFFÈ/Standard"},
                      cartella + "Articoli: listini " + Elenco(listini));
            if (cartella == "Data/") continue;
            TvekMemTable aliquote;
            carica(cartella + "AliquoteIva.DAT", aliquote);
            aliquote.First();
            controlla(aliquote.FieldByName("Natura")->Size() == 4 &&
                          aliquote.FieldByName("Natura")->AsString() == "N2",
                      cartella + "AliquoteIva: Natura");
            for (const std::string& nome : indici_) {
                TvekMemTable indice;
                carica(cartella + nome, indice);
                bool campi = true;
                for (const char* campo :
                     {"ImportoComplessivo", "ImportoPagare", "Elettronica", "Avanzamento"})
                    campi = campi && indice.FindField(campo) != nullptr;
                controlla(campi, cartella + nome + ": campi");
                if (!campi) continue;
                controlla(indice.RecordCount() == 3, cartella + nome + ": righe");
                for (const RigaIndice& r : kRighe) {
                    if (!indice.Locate("Fattura", Variant(r.fattura), 0)) continue;
                    const double complessivo = r.totale + r.sconto + r.iva + r.ritenuta;
                    const double pagare = r.totale + r.iva + r.ritenuta - r.ivaSeparata;
                    controlla(indice.FieldByName("ImportoComplessivo")->AsFloat() == complessivo &&
                                  indice.FieldByName("ImportoPagare")->AsFloat() == pagare,
                              cartella + nome + ": totali della " + IntToStr(r.fattura));
                }
            }
            for (const std::string& documento : documenti_) {
                TvekMemTable righe, testata;
                membro(cartella + documento, "Articoli.aft", righe);
                righe.First();
                controlla(righe.FindField("IdLinea") && righe.FieldByName("Natura")->Size() == 4 &&
                              righe.FieldByName("Natura")->AsString() == "N3" &&
                              righe.FieldByName("Quantita")->AsFloat() == 2.0,
                          cartella + documento + ": righe");
                membro(cartella + documento, "Cliente.cft", testata);
                testata.First();
                controlla(testata.FindField("IdAgente") &&
                              testata.FieldByName("Denominazione")->AsString() == "Società Caffè",
                          cartella + documento + ": testata");
            }
        }
        return errori;
    }

    struct Versione {
        std::string memorizzata;
        bool inCorso;
        bool Corrente() const { return memorizzata == TDC::VersioneDati && !inCorso; }
    };
    static Versione LeggiVersione() {
        FreeConfigurazioni();
        InitSettings();
        Versione v{GetConfigurazione()->ReadString("Versioning", "Database", ""),
                   GetConfigurazione()->ReadBool("Versioning", "AggiornamentoInCorso", false)};
        FreeConfigurazioni();
        return v;
    }

    // A start of the program's data modules; `aggiorna`: the two questions are answered Yes and
    // the backup's notice is taken.
    void Avvia(bool aggiorna) {
        dc.reset();
        vantix.reset();
        FreeConfigurazioni();
        ScriptedUi ui;
        if (aggiorna) ui.AnswerMessage(IDYES).AnswerMessage(IDYES).AnswerMessage(IDOK);
        Crea(OpzioniModuloDati({}));
        EXPECT_FALSE(dc->ModalitaSoloBackup);
        dc.reset();
        vantix.reset();
        ImpostaTabellaTipologie(nullptr);
        FreeConfigurazioni();
    }

    // A start killed at the upgrade's step `passo` (before it, or after it when `dopo`); the
    // steps are counted from the version check on, so the sample tables written before it are
    // not among them. False when the start ended first.
    bool AvvioUcciso(int passo, bool dopo) {
        dc.reset();
        vantix.reset();
        FreeConfigurazioni();
        return UccisoAlPassoDi(passo, dopo, &senzaSync_, [&](KillingFileLayer& uccisore) {
            ScriptedUi ui;
            ui.AnswerMessage(IDYES).AnswerMessage(IDYES).AnswerMessage(IDOK);
            TOpzioniDC opzioni = OpzioniModuloDati({});
            opzioni.ControlloVersioneDati = [&uccisore,
                                             controllo = opzioni.ControlloVersioneDati](TDC& d) {
                ScopedFileLayer attivo(uccisore);
                return controllo(d);
            };
            Crea(std::move(opzioni));
        });
    }

    // Each backup holds every file of the older installation as it was.
    void BackupDiPrima(const std::map<std::string, std::string>& prima) {
        for (const auto& [nome, byte] : Backup()) {
            SCOPED_TRACE(nome);
            WriteFileAtomically(dir_.File("backup.zip"), byte);
            TUnZip zip;
            zip.AcceptDeflate = true;
            zip.Open(dir_.File("backup.zip"));
            for (const auto& [file, contenuto] : prima) {
                ASSERT_GE(zip.IndexOf(file), 0) << file;
                EXPECT_TRUE(zip.ExtractBytes(file) == contenuto) << file << " differs";
            }
        }
    }

    void Ricomincia() {
        dc.reset();
        vantix.reset();
        FreeConfigurazioni();
        fs::remove_all(DecodedPath(Shared()));
        fs::remove_all(DecodedPath(dir_.File("xdg")));
        Installazione(true);
    }

    TvekBinaryStreamFormat formato_;
    std::vector<std::string> aziende_, indici_, documenti_;
    UnsyncedFileLayer senzaSync_;
};

TEST_F(AggiornamentoAvvio, TheStartConvertsEveryFileOfAnOlderFolderOnceAfterABackup) {
    Installazione();
    const auto prima = Contenuto();
    ASSERT_FALSE(DaConvertire().empty());
    EXPECT_EQ(LeggiVersione().memorizzata, "3.8.0");

    Avvia(true);
    EXPECT_EQ(DaConvertire(), std::vector<std::string>{});
    EXPECT_TRUE(LeggiVersione().Corrente());
    const auto backup = Backup();
    ASSERT_EQ(backup.size(), 1u);
    BackupDiPrima(prima);
    const std::string archivio = Shared() + backup.begin()->first;
    EXPECT_EQ(std::system(("unzip -tqq '" + EncodeSystemPath(archivio) + "' >/dev/null").c_str()),
              0);

    // The next start asks nothing and changes no file of data.
    const auto dopo = Dati();
    Avvia(false);
    EXPECT_TRUE(Dati() == dopo);
}

// Wherever a kill cuts the upgrade short (of the small installation: a file of each kind),
// the data version is the new one only once every file is converted; the next start completes
// the upgrade, and the backups the killed one made are kept as they were and hold the older
// installation, never a half-upgraded file.
TEST_F(AggiornamentoAvvio, AKillAtAnyStepOfTheUpgradeIsCompletedByTheNextStart) {
    ScopedFileLayer veloce(senzaSync_);
    int uccisioni = 0;
    for (const bool dopo : {false, true}) {
        for (int passo = 1;; ++passo) {
            SCOPED_TRACE(testing::Message() << (dopo ? "after" : "before") << " step " << passo);
            Ricomincia();
            const auto prima = Contenuto();
            if (!AvvioUcciso(passo, dopo)) {
                EXPECT_EQ(DaConvertire(), std::vector<std::string>{});
                EXPECT_TRUE(LeggiVersione().Corrente());
                break;
            }
            ++uccisioni;
            const Versione lasciata = LeggiVersione();
            if (lasciata.memorizzata == TDC::VersioneDati) {
                EXPECT_EQ(DaConvertire(), std::vector<std::string>{});
            }
            const auto backup = Backup();

            Avvia(!lasciata.Corrente());
            EXPECT_EQ(DaConvertire(), std::vector<std::string>{});
            EXPECT_TRUE(LeggiVersione().Corrente());
            const auto dopoRiavvio = Backup();
            for (const auto& [nome, byte] : backup) {
                ASSERT_EQ(dopoRiavvio.count(nome), 1u) << nome;
                EXPECT_TRUE(dopoRiavvio.at(nome) == byte) << nome << " was overwritten";
            }
            BackupDiPrima(prima);
            if (HasFatalFailure() || HasNonfatalFailure()) return;
        }
    }
    // Every write, rename, removal and sync of the backup, of the settings and of each file the
    // stages convert, before and after.
    EXPECT_GT(uccisioni, 100);
}

}  // namespace
