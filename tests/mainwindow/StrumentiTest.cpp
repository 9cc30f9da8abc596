// The plug-in tools and "Importa da XML" from the real main window: the "Strumenti" menu from the
// "Plugins" folder, the two answers, the run of a stand-in "java" placed first on PATH (its
// arguments and working folder written down, the window working while it runs, its registry
// data left as CSV files and its documents as XML files), the registry rows matched on Id, the
// documents stored and the shown document loaded again; a tool that cannot be started imports
// nothing.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <sys/stat.h>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/Settings.h"
#include "Support/StandardPrompt.h"
#include "datastore/engine/MemTable.h"
#include "mainwindow/SelezioneData.h"
#include "mainwindow/Strumenti.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "tests/mainwindow/FinestraArchivio.h"

namespace {

// Column layout for the item files, which carry no heading of their own. With it the row
// "MP1;Farina;3,5;" reads as Id MP1, Nome Farina, Prezzo 3,5 and an empty CodiceIva.
constexpr const char* kMateriePrime =
    "Separator=;\r\nFieldMapping=$Id;$Nome;$Prezzo;$CodiceIva\r\n";

// Fixture with two tools installed, invoice 7 shown in the window and item MP1 in the registry. A
// test chooses what "java" will be with JavaFinto or SenzaJava, queues the answers with Risposte,
// and then triggers the tool's entry; the run, the import and the reloading of the shown document
// all happen inside that trigger.
class Strumenti : public FinestraArchivioTest<> {
protected:
    // Runs before the window is created, because the window builds its "Strumenti" menu from the
    // files found in the "Plugins" folder.
    void PrimaDellaFinestra() override {
        plugins_ = Shared() + "Plugins/";
        dati_ = dir_.File("scambio/dati");
        documenti_ = dir_.File("scambio/documenti");
        ForceDirectories(dati_);
        ForceDirectories(documenti_);
        // Both tools share one pair of exchange folders: inputdir is where the registry CSV files
        // are left, sourcedir where the XML documents are.
        for (const char* nome : {"Alfa Ordini", kStrumentoMensile})
            WriteFileAtomically(
                plugins_ + nome + ".zvp",
                "; scambio dati\r\ninputdir=" + dati_ + "\r\nsourcedir=" + documenti_ + "\r\n");
        // On a case-sensitive file system this lower-case "plugins" is another folder than the
        // "Plugins" that holds the tools.
        const std::string interfacce = Shared() + "plugins/zvlink/";
        WriteFileAtomically(interfacce + "materieprime.hdr", kMateriePrime);
        WriteFileAtomically(interfacce + "materialiconsumo.hdr", kMateriePrime);
        WriteFileAtomically(interfacce + "clienti.hdr",
                            "Separator=;\r\nFieldMapping=$Id;$Denominazione;$CodiceIva\r\n");
    }
    void SetUp() override {
        FinestraArchivioTest::SetUp();
        // getenv gives null for an unset variable, which a std::string can't be built from. The
        // value is kept before a test changes PATH, as both JavaFinto and TearDown use it.
        percorso_ = getenv("PATH") ? getenv("PATH") : "";
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        // Number 7 is the highest in the archive, so the first imported invoice becomes number 8.
        Documento(7, "", "Mostrato Srl", EncodeDate(2018, 4, 30), {{"M1", 4}});
        archivio->SalvaElencoCorrente(2018);
        ASSERT_TRUE(archivio->ApriDocumento(7, "", "Mostrato Srl", EncodeDate(2018, 4, 30)));
        TvekMemTable& a = dc->TabellaArticoli;
        if (!a.Active()) a.Open();
        // The item that the CSV files may update. Articolo("MP1") gives "Farina|Farina 00|2|4" as
        // long as nothing has touched it.
        a.Append();
        a.FieldByName("Id")->SetAsString("MP1");
        a.FieldByName("Nome")->SetAsString("Farina");
        a.FieldByName("Descrizione")->SetAsString("Farina 00");
        a.FieldByName("Prezzo")->SetAsFloat(2);
        a.FieldByName("CodiceIva")->SetAsString("4");
        a.Post();
    }
    void TearDown() override {
        // setenv changes the whole process, so without this the later tests would search the
        // folders of this one.
        setenv("PATH", percorso_.c_str(), 1);
        FinestraArchivioTest::TearDown();
    }
    // A stand-in "java" first on PATH: it writes its working folder and arguments to
    // "java.args" (one per line), waits a little, then leaves `xml` as a document file and each
    // of `lasciati` (a name under "scambio/" and its text).
    void JavaFinto(const std::string& xml,
                   const std::vector<std::pair<std::string, std::string>>& lasciati = {}) {
        const std::string bin = dir_.File("bin");
        ForceDirectories(bin);
        std::vector<std::pair<std::string, std::string>> file = lasciati;
        // The document is added last, so the script copies it after the registry files.
        file.emplace_back("documenti/nuovo.xml", xml);
        const std::string argomenti = dir_.File("java.args");
        // The first redirection truncates the file and the arguments are then appended, so the
        // file describes a single run, working folder first.
        std::string script = "#!/bin/sh\npwd > '" + argomenti + "'\n";
        // The quoted "$@" keeps an argument with blanks in one piece, and printf with %s writes it
        // as it is, backslashes included.
        script += "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + argomenti + "'; done\n";
        // This pause leaves a stretch in which the arguments are already written and the document
        // is not there yet; the 300 ms timer of the registry test looks into it.
        script += "sleep 1\n";
        for (std::size_t i = 0; i < file.size(); ++i) {
            // Each text goes to a numbered file of its own and the script merely copies it, so the
            // XML and CSV texts need no shell quoting.
            const std::string sorgente = dir_.File("sorgenti/" + IntToStr(static_cast<int>(i)));
            WriteFileAtomically(sorgente, file[i].second);
            script += "cp '" + sorgente + "' '" + dir_.File("scambio/" + file[i].first) + "'\n";
        }
        WriteFileAtomically(bin + "/java", script);
        // Without the execute permission the search along PATH would pass this file over.
        chmod((bin + "/java").c_str(), 0755);
        // The old PATH stays behind the new folder, since the script itself needs cp and sleep.
        setenv("PATH", (bin + ":" + percorso_).c_str(), 1);
    }
    // Leaves a single empty folder on PATH, so no program can be found by name, even on a machine
    // with Java installed.
    void SenzaJava() {
        const std::string vuota = dir_.File("vuota");
        ForceDirectories(vuota);
        setenv("PATH", vuota.c_str(), 1);
    }
    // The two answers of a run.
    void Risposte(const std::string& risposta, TDateTime data) {
        // The answer runs after this method has returned, so the text is captured by value;
        // domande is static and needs no capture.
        ui.AnswerModal([risposta](QDialog& d) {
            auto& p = dynamic_cast<TFormStandardPrompt&>(d);
            // Kept as title, label and length limit, for example "Inserire ordine di
            // riferimento|Ordine|500".
            domande.push_back(S(p.windowTitle()) + "|" + S(p.LblCampo->text()) + "|" +
                              IntToStr(p.EditCampo->maxLength()));
            if (risposta.empty()) {
                p.BtnAnnullaClick();
            } else {
                p.EditCampo->setText(Q(risposta));
                p.BtnConfermaClick();
            }
            return p.result();
        });
        // A cancelled prompt must not lead to the date dialog, so no answer is queued for it; one
        // left over would show up in Pending().
        if (risposta.empty()) return;
        ui.AnswerModal([data](QDialog& d) {
            auto& f = dynamic_cast<TFormSelezioneData&>(d);
            // Zero stands for a cancelled dialog, so the date zero itself can't be given as an
            // answer.
            if (data == 0) {
                f.BtnAnnullaClick();
            } else {
                int a = 0, m = 0, g = 0;
                DecodeDate(data, a, m, g);
                f.EditData->setDate(QDate(a, m, g));
                f.BtnConfermaClick();
            }
            return f.result();
        });
    }
    QAction* Voce(const std::string& testo) {
        // Gives null when the menu was not built or has no entry with this text.
        if (!finestra->PopStrumenti) return nullptr;
        for (QAction* a : finestra->PopStrumenti->SubItems()->actions())
            if (S(a->text()) == testo) return a;
        return nullptr;
    }
    std::vector<std::string> Argomenti() {
        const std::string percorso = dir_.File("java.args");
        // The script creates this file first of all, so its absence means that "java" was not run,
        // and the empty list says so.
        if (!FileExists(percorso)) return {};
        std::vector<std::string> righe;
        std::string testo = ReadFileBytes(percorso);
        std::size_t inizio = 0;
        while (inizio < testo.size()) {
            const std::size_t fine = testo.find('\n', inizio);
            // On a last line without a line end, fine is npos; the length is then far too large
            // and substr cuts it at the end of the text.
            righe.push_back(testo.substr(inizio, fine - inizio));
            inizio = fine == std::string::npos ? testo.size() : fine + 1;
        }
        return righe;
    }
    std::vector<std::string> Elenco2018() {
        // Type and year are set again so that the table holds the invoices of 2018 whatever the
        // run left selected. This moves the archive's current selection.
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        return Colonna(dc->TabellaFatture, "Denominazione");
    }
    // Joins name, description, price and VAT code into one text, with the price in its decimal
    // comma form, such as "3,5". Locate moves the table's cursor as a side effect.
    std::string Articolo(const char* id) {
        TvekMemTable& a = dc->TabellaArticoli;
        if (!a.Locate("Id", Variant(id), 0)) return "<none>";
        return a.FieldByName("Nome")->AsString() + "|" + a.FieldByName("Descrizione")->AsString() +
               "|" + FloatToStr(a.FieldByName("Prezzo")->AsFloat()) + "|" +
               a.FieldByName("CodiceIva")->AsString();
    }

    // Static, so it outlives each test; whoever checks it must clear it first, as AskRunAndImport
    // does.
    static inline std::vector<std::string> domande;
    std::string plugins_, dati_, documenti_, percorso_;
};

// One invoice with no number and an item row with no VAT code: the import has to supply the
// number, and the code can come from item MP9 in the registry.
const std::string kDocumento =
    "<FATTURA>\n<Tipologia>FT</Tipologia>\n<Data>05/05/2018</Data>\n"
    "<Denominazione>Forno Bianchi</Denominazione>\n<ARTICOLO>\n<Id>MP9</Id>\n"
    "<Nome>Lievito</Nome>\n<Quantita>3</Quantita>\n</ARTICOLO>\n</FATTURA>\n";

TEST_F(Strumenti, TheMenuListsTheToolsOfThePluginsFolderBeforeHelp) {
    ASSERT_NE(finestra->PopStrumenti, nullptr);
    std::vector<std::string> voci;
    for (QAction* a : finestra->PopStrumenti->SubItems()->actions()) voci.push_back(S(a->text()));
    EXPECT_EQ(voci, (std::vector<std::string>{"Alfa Ordini", kStrumentoMensile}));
    EXPECT_TRUE(finestra->PopStrumenti->isEnabled());
    // indexOf gives -1 for a missing entry, so the check holds only if "Strumenti" stands
    // immediately before the help menu; with both missing it would compare 0 with -1 and fail.
    const QList<QAction*> principale = finestra->MainMenu->actions();
    EXPECT_EQ(principale.indexOf(finestra->PopStrumenti) + 1,
              principale.indexOf(finestra->PopHelp));
    ASSERT_NE(finestra->findChild<QAction*>("PopImportadaXML"), nullptr);
}

struct CasoStrumento {
    const char* nome;
    const char* strumento;
    const char* risposta;                // "" cancels the prompt
    TDateTime data;                      // 0 cancels the date
    std::vector<std::string> argomenti;  // after the working folder; empty: java not run
    const char* domanda;
};

// The fixture already derives from the test class, so the parameter is added through
// WithParamInterface and plain TEST_F tests can go on using Strumenti.
class CasiStrumento : public Strumenti, public testing::WithParamInterface<CasoStrumento> {};

// Takes one tool through prompt, date, run and import. A case without arguments expects "java" not
// to run and the list to stay as it was; the other cases expect the exact arguments, one imported
// document and the shown one loaded again.
TEST_P(CasiStrumento, AskRunAndImport) {
    const CasoStrumento& c = GetParam();
    domande.clear();
    JavaFinto(kDocumento);
    Risposte(c.risposta, c.data);
    // Queued only for a run, since a cancelled dialog must end without a message.
    const bool corre = !c.argomenti.empty();
    if (corre) ui.AnswerMessage(IDOK);  // the count of the imported documents
    Voce(c.strumento)->trigger();
    EXPECT_EQ(ui.Pending(), 0);
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], c.domanda);
    std::vector<std::string> argomenti = Argomenti();
    if (!corre) {
        EXPECT_TRUE(argomenti.empty());
        EXPECT_EQ(Elenco2018(), (std::vector<std::string>{"Mostrato Srl"}));
        return;
    }
    ASSERT_FALSE(argomenti.empty());
    // The tool runs in the "Plugins" folder.
    auto senzaBarra = [](std::string p) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        return p;
    };
    // plugins_ ends with a slash and pwd prints none, and the path may pass through links, so both
    // sides are resolved and stripped before they are compared.
    EXPECT_EQ(senzaBarra(ResolvePath(argomenti.front())), senzaBarra(ResolvePath(plugins_)));
    argomenti.erase(argomenti.begin());
    EXPECT_EQ(argomenti, c.argomenti);
    EXPECT_EQ(ui.Last().text, "Documenti importati: 1.");
    EXPECT_EQ(Elenco2018(), (std::vector<std::string>{"Mostrato Srl", "Forno Bianchi"}));
    // The shown document is back in the current-document tables.
    EXPECT_EQ(ClienteCaricato(), "Mostrato Srl");
    EXPECT_TRUE(finestra->DocumentoAperto());
}

// An order tool gets "0" for year and month and the order text as one argument, and "$(rm -rf /)"
// must arrive letter for letter, with no shell expanding it. The monthly tool gets "03/2018" split
// at the slash as "2018" and "03", leading zero kept, with "-1" in place of the order.
INSTANTIATE_TEST_SUITE_P(
    Casi, CasiStrumento,
    testing::Values(CasoStrumento{"AnOrderTool",
                                  "Alfa Ordini",
                                  "ORD 12 \"urgente\" $(rm -rf /)",
                                  EncodeDate(2018, 3, 5),
                                  {"-cp", "zvlink.jar", kClasseStrumentoPredefinita, "0", "0",
                                   "ORD 12 \"urgente\" $(rm -rf /)", "05/03/2018"},
                                  "Inserire ordine di riferimento|Ordine|500"},
                    CasoStrumento{"TheMonthlyTool",
                                  kStrumentoMensile,
                                  "03/2018",
                                  EncodeDate(2018, 3, 31),
                                  {"-cp", "zvlink.jar", kClasseStrumentoPredefinita, "2018", "03",
                                   "-1", "31/03/2018"},
                                  "Inserire mese e anno di fatturazione|mm/aaaa|7"},
                    CasoStrumento{"AMonthWithoutSlashGivesEmptyYearAndMonth",
                                  kStrumentoMensile,
                                  "032018",
                                  EncodeDate(2018, 3, 31),
                                  {"-cp", "zvlink.jar", kClasseStrumentoPredefinita, "", "", "-1",
                                   "31/03/2018"},
                                  "Inserire mese e anno di fatturazione|mm/aaaa|7"},
                    CasoStrumento{"ACancelledPromptRunsNothing",
                                  "Alfa Ordini",
                                  "",
                                  0,
                                  {},
                                  "Inserire ordine di riferimento|Ordine|500"},
                    CasoStrumento{"ACancelledDateRunsNothing",
                                  "Alfa Ordini",
                                  "ORD 1",
                                  0,
                                  {},
                                  "Inserire ordine di riferimento|Ordine|500"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The registry data the tool leaves comes in before its documents, which find their items' VAT
// data by the Id the tool gave them.
TEST_F(Strumenti, TheRegistryDataTheToolLeftIsMatchedOnIdBeforeItsDocuments) {
    // The MP1 row ends with an empty VAT code and the MC7 row has an empty name; the checks below
    // depend on both gaps.
    JavaFinto(kDocumento, {{"dati/Exp_MateriePrime.csv", "MP1;Farina;3,5;\r\nMP9;Lievito;1;10\r\n"},
                           {"dati/Exp_MaterialiConsumo.csv", "MC7;;0,2;22\r\n"},
                           {"dati/Exp_PuntoVendita.csv", "PV1;Forno Bianchi;\r\n"}});
    TvekMemTable& aliquote = dc->TabellaAliquoteIva;
    if (!aliquote.Active()) aliquote.Open();
    aliquote.Append();
    aliquote.FieldByName("CodiceIva")->SetAsString("10");
    aliquote.FieldByName("IVA")->SetAsFloat(10);
    aliquote.Post();
    TvekMemTable& a = dc->TabellaArticoli;
    a.Locate("Id", Variant("MP1"), 0);
    a.Edit();
    a.FieldByName("IVA")->SetAsFloat(4);
    a.Post();
    Risposte("ORD 1", EncodeDate(2018, 3, 5));
    ui.AnswerMessage(IDOK);
    // The window keeps working while the tool runs.
    bool durante = false;
    // The timer can fire during trigger() only if events are handled while the tool runs. At 300
    // ms the arguments are written, while the document comes after the one-second sleep.
    QTimer::singleShot(300, [&] {
        durante = FileExists(dir_.File("java.args")) && !FileExists(documenti_ + "/nuovo.xml");
    });
    Voce("Alfa Ordini")->trigger();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_TRUE(durante);
    // MP1 updated, its VAT code left empty in the file and the description the file lacks
    // kept; MC7 without a name named after its Id.
    EXPECT_EQ(Articolo("MP1"), "Farina|Farina 00|3,5|4");
    EXPECT_EQ(Articolo("MP9"), "Lievito||1|10");
    EXPECT_EQ(Articolo("MC7"), "MC7||0,2|22");
    TvekMemTable& c = dc->TabellaClienti;
    ASSERT_TRUE(c.Locate("Id", Variant("PV1"), 0));
    EXPECT_EQ(c.FieldByName("Denominazione")->AsString(), "Forno Bianchi");
    // Both registries are saved.
    dc->TabellaArticoli.EmptyTable();
    // The table was emptied, so what Articolo finds now comes from the saved data and not from
    // memory.
    dc->CaricaTabellaAuto(&dc->TabellaArticoli, "Data", "Articoli");
    EXPECT_EQ(Articolo("MP9"), "Lievito||1|10");
    // The document's row of MP9 took the item's VAT code.
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    ASSERT_TRUE(archivio->LeggiDocumento(8, "", "Forno Bianchi", EncodeDate(2018, 5, 5)));
    TvekMemTable& righe = dc->TabellaArticoliInFattura;
    righe.First();
    // The XML row names no VAT code, so "10" can only come from the MP9 row of the CSV file, which
    // had to be imported first.
    EXPECT_EQ(righe.FieldByName("CodiceIva")->AsString(), "10");
}

TEST_F(Strumenti, AToolThatCannotStartImportsNothing) {
    // Files lying in the exchange folders from before: importing them would add Forno Bianchi to
    // the list and turn MP1 into "Semola" at price 9.
    WriteFileAtomically(documenti_ + "/vecchio.xml", kDocumento);
    WriteFileAtomically(dati_ + "/Exp_MateriePrime.csv", "MP1;Semola;9;4\r\n");
    SenzaJava();
    Risposte("ORD 1", EncodeDate(2018, 3, 5));
    ui.AnswerMessage(IDOK);
    Voce("Alfa Ordini")->trigger();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_NE(ui.Last().text.find("\"java\" non è stato trovato"), std::string::npos)
        << ui.Last().text;
    EXPECT_EQ(Elenco2018(), (std::vector<std::string>{"Mostrato Srl"}));
    EXPECT_EQ(Articolo("MP1"), "Farina|Farina 00|2|4");
}

TEST_F(Strumenti, ImportaDaXmlStoresTheChosenFilesDocuments) {
    const std::string file = dir_.File("scelto.xml");
    // The same invoice twice in one file, so there is no single root element. Both are stored,
    // although customer and date are equal.
    WriteFileAtomically(file, kDocumento + kDocumento);
    ui.AnswerFile(file).AnswerMessage(IDOK);
    finestra->findChild<QAction*>("PopImportadaXML")->trigger();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(ui.Last().text, "Documenti importati: 2.");
    EXPECT_EQ(Elenco2018(),
              (std::vector<std::string>{"Mostrato Srl", "Forno Bianchi", "Forno Bianchi"}));
    EXPECT_EQ(ClienteCaricato(), "Mostrato Srl");
}

TEST_F(Strumenti, ImportaDaXmlCancelledDoesNothing) {
    ui.AnswerFile(std::nullopt);
    finestra->findChild<QAction*>("PopImportadaXML")->trigger();
    // The file dialog itself is the one entry in the history, so no message followed the cancel.
    EXPECT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(Elenco2018(), (std::vector<std::string>{"Mostrato Srl"}));
}

}  // namespace
