// Taking data over from an installation of the older series: a table replaced by the old
// one (fields it lacks stay empty, an empty table stays empty, a missing file changes
// nothing), the year's prompt, and the documents of a year packed into document files that
// replace the company's documents of that year only when every one of them was packed.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <QDateEdit>
#include "Support/Cartelle.h"
#include "Support/ConfermaLista.h"
#include "Support/StandardPrompt.h"
#include "datastore/engine/BinaryFormat.h"
#include "documents/TipologieDocumento.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/ImportazioneVecchia.h"
#include "mainwindow/SelezioneData.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "registries/ListaClienti.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// The tests build a small old installation on disk, with tables under "Data" and document pairs
// under a folder named by archive code, then run the importer over it with scripted answers.
// Afterwards they compare the current tables, the document folder, the backup and the error list
// with what should have changed. The answers follow the importer's order: confirmation, folder,
// year, then the closing messages. The last two tests drive the main window itself, which they
// create and destroy on their own.
const TDateTime kData = EncodeDate(2005, 2, 3);

// Just the letters before the number change; number, suffix, customer and date stay. A name that
// starts with its number gets "Doc" put in front, and "Preventivo7.bis" becomes "Doc7.bis".
TEST(NomeDocumentoImportato, TheLettersBeforeTheNumberBecomeDoc) {
    struct Caso {
        const char* vecchio;
        const char* nuovo;
    };
    for (const Caso& c : {Caso{"Fattura12 - Rossi (3-2-2005)", "Doc12 - Rossi (3-2-2005)"},
                          Caso{"Ft3 - Bianchi (1-1-2005)", "Doc3 - Bianchi (1-1-2005)"},
                          Caso{"Preventivo7.bis - Verdi (9-9-2005)", "Doc7.bis - Verdi (9-9-2005)"},
                          Caso{"12 - Neri (1-1-2005)", "Doc12 - Neri (1-1-2005)"}})
        EXPECT_EQ(NomeDocumentoImportato(c.vecchio), c.nuovo) << c.vecchio;
}

// Built on the archive fixture, which makes no main window; the tests that need one make it after
// installing the language file.
class ImportazioneVecchia : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        // The final slash is needed, because folder and file names are appended to this path as
        // they are.
        vecchia = dir_.File("vecchia/");
        ForceDirectories(vecchia + "Data");
    }

    // An old table with only some of today's fields.
    void TabellaVecchia(const std::string& nome, const std::vector<std::string>& righe) {
        TvekMemTable t;
        t.FieldDefs().Add("Denominazione", ftString, 100);
        t.FieldDefs().Add("Citta", ftString, 50);
        t.CreateTable();
        t.Open();
        // With no names the loop does nothing, and the file saved below has the fields but no
        // records.
        for (const std::string& r : righe) {
            t.Append();
            t.FieldByName("Denominazione")->SetAsString(r);
            // The accented letter lets a test see whether text survives the passage between the
            // two files.
            t.FieldByName("Citta")->SetAsString("Forlì");
            t.Post();
        }
        TvekBinaryStreamFormat formato;
        t.SaveToFileViaFormat(vecchia + "Data/" + nome + ".dat", &formato);
    }
    // An old document pair (or only its header) in the old folder of an archive code.
    void DocumentoVecchio(const std::string& codice, const std::string& nome,
                          const std::string& cliente, bool conRighe = true) {
        ForceDirectories(vecchia + codice);
        // This fills the current-document tables, which are then saved as the old pair. The number
        // is 1 and the date kData for every document, whatever its file name says; tests that need
        // different documents vary the name and the customer.
        Componi(1, "", cliente, kData, {{"A1"}});
        dc->TabellaClienteInFattura.SaveToFileViaFormat(vecchia + codice + "/" + nome + ".cft",
                                                        &dc->SaveFormat);
        if (conRighe)
            dc->TabellaArticoliInFattura.SaveToFileViaFormat(vecchia + codice + "/" + nome + ".aft",
                                                             &dc->SaveFormat);
    }
    // Queues the answers of a whole successful import: confirmation, old folder, year 2005 and one
    // OK for each archive code, since the import reports each archive it rebuilds.
    void Risposte(int codici) {
        ui.AnswerMessage(IDYES).AnswerFile(vecchia);
        ui.AnswerModal(Anno("2005"));
        for (int i = 0; i < codici; ++i) ui.AnswerMessage(IDOK);  // each archive rebuilt
    }
    // The returned function keeps the pointer and not a copy of the text, so the text must still
    // exist when the dialogue opens; string literals do.
    static std::function<int(QDialog&)> Anno(const char* testo) {
        return [testo](QDialog& d) {
            auto& f = static_cast<TFormStandardPrompt&>(d);
            f.EditCampo->setText(Q(testo));
            f.BtnConfermaClick();
            return f.result();
        };
    }
    // Taken from the program's own list, so the number of queued answers follows when a type is
    // added.
    static int Codici() { return ElencoTipiArchivio()->Count(); }
    std::string ImportErr() { return Byte(UserAppSubDir("logs") + "import.err"); }

    std::string vecchia;
    ScriptedUi ui;
};

TEST_F(ImportazioneVecchia, AnOldTableReplacesTheTableAndFieldsItLacksStayEmpty) {
    Documento(1, "", "Attuale", kData);
    TabellaVecchia("Clienti", {"Rossi", "Bianchi"});
    ui.AnswerMessage(IDYES).AnswerFile(vecchia).AnswerMessage(IDOK);
    TImportazioneVecchia importazione(*dc, *archivio);
    ASSERT_TRUE(importazione.ImportaTabellaVecchiaVersione(dc->TabellaClienti, "Data", "Clienti"));
    // The first question recorded is the confirmation, recognised by its caption.
    EXPECT_EQ(ui.History()[0].caption.find("Conferma importazione") != std::string::npos, true);
    EXPECT_EQ(ui.Last().text, "Importazione tabella avvenuta con successo");
    // The customers' own order is by name.
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Denominazione"),
              (std::vector<std::string>{"Bianchi", "Rossi"}));
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Citta"), (std::vector<std::string>{"Forlì", "Forlì"}));
    // The old table had no PartitaIva field, so both customers keep it empty.
    EXPECT_EQ(Colonna(dc->TabellaClienti, "PartitaIva"), (std::vector<std::string>{"", ""}));
    // Saved: the file reads back the two customers.
    auto letta = CreateDesignedTable("TabellaClienti");
    // A fresh table is filled from the path the data module composes, so the count below comes
    // from the disk and not from the table in memory.
    letta->LoadFromFileViaFormat(
        ResolvePath(dc->ComponiPercorsoTabella(dc->VerificaTabellaCondivisa("Clienti"), "Clienti")),
        &dc->SaveFormat);
    EXPECT_EQ(letta->RecordCount(), 2);
}

TEST_F(ImportazioneVecchia, AnEmptyOldTableLeavesTheTableEmpty) {
    TabellaVecchia("Articoli", {});
    ui.AnswerMessage(IDYES).AnswerFile(vecchia).AnswerMessage(IDOK);
    TImportazioneVecchia importazione(*dc, *archivio);
    ASSERT_TRUE(
        importazione.ImportaTabellaVecchiaVersione(dc->TabellaArticoli, "Data", "Articoli"));
    EXPECT_EQ(dc->TabellaArticoli.RecordCount(), 0);
}

TEST_F(ImportazioneVecchia, AMissingOldFileOrARefusalChangesNothing) {
    // Only the customers' file exists in the old folder, so the import of the articles finds
    // nothing to read.
    TabellaVecchia("Clienti", {"Rossi"});
    TImportazioneVecchia importazione(*dc, *archivio);
    const int prima = dc->TabellaArticoli.RecordCount();
    ui.AnswerMessage(IDYES).AnswerFile(vecchia).AnswerMessage(IDOK);
    EXPECT_FALSE(
        importazione.ImportaTabellaVecchiaVersione(dc->TabellaArticoli, "Data", "Articoli"));
    EXPECT_EQ(ui.Last().text, "Errore accedendo il file " + vecchia + "Data/Articoli.dat.");
    // A refusal ends the import at the first question, so no folder answer is queued. The next
    // call accepts the question but cancels the folder.
    ui.AnswerMessage(IDNO);
    EXPECT_FALSE(importazione.ImportaTabellaVecchiaVersione(dc->TabellaClienti, "Data", "Clienti"));
    ui.AnswerMessage(IDYES).AnswerFile(std::nullopt);
    EXPECT_FALSE(importazione.ImportaTabellaVecchiaVersione(dc->TabellaClienti, "Data", "Clienti"));
    EXPECT_EQ(dc->TabellaArticoli.RecordCount(), prima);
    // The old customers' file is readable, so "Rossi" alone would appear here if either abandoned
    // import had gone on.
    EXPECT_NE(Colonna(dc->TabellaClienti, "Denominazione"), (std::vector<std::string>{"Rossi"}));
}

TEST_F(ImportazioneVecchia, TheYearMustHaveFourDigitsAndAnEmptyAnswerCancels) {
    TImportazioneVecchia importazione(*dc, *archivio);
    ui.AnswerMessage(IDYES).AnswerFile(vecchia);
    ui.AnswerModal(Anno("05")).AnswerMessage(IDOK);
    // "-123" has four characters but only three digits, so a check of the length alone would let
    // it through.
    ui.AnswerModal(Anno("-123")).AnswerMessage(IDOK);
    ui.AnswerModal(Anno("")).AnswerMessage(IDOK);
    EXPECT_FALSE(importazione.ImportaFatture());
    std::vector<std::string> testi;
    for (const auto& a : ui.History())
        if (a.what == "message") testi.push_back(a.text);
    // The four messages are the confirmation, one warning for each of the two bad years, and the
    // cancellation. File and year dialogues are filtered out above.
    ASSERT_EQ(testi.size(), 4u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(testi[1].rfind("L'anno indicato non sembra", 0), 0u);
    EXPECT_EQ(testi[2].rfind("L'anno indicato non sembra", 0), 0u);
    EXPECT_EQ(testi[3], "Operazione annullata su richiesta dell'utente");
}

TEST_F(ImportazioneVecchia, TheYearsDocumentsArePackedAndReplaceOnlyThatYear) {
    // Document 4 is in the imported year and must go; document 9 is in 2006 and must stay.
    Documento(4, "", "Vecchio", kData);
    Documento(9, "", "Altro anno", EncodeDate(2006, 1, 1));
    DocumentoVecchio("FT", "Fattura1 - Rossi (3-2-2005)", "Rossi");
    // With false only the .cft file is written, leaving half a pair.
    DocumentoVecchio("FT", "Fattura2 - Bianchi (4-2-2005)", "Bianchi", false);
    Risposte(Codici());
    TImportazioneVecchia importazione(*dc, *archivio);
    ASSERT_TRUE(importazione.ImportaFatture());
    // Document 4 is replaced by the packed document 1. The half pair yields no file, yet does not
    // make the import fail.
    EXPECT_EQ(File(CartellaFT()), (std::set<std::string>{"Doc1 - Rossi (3-2-2005).zvt",
                                                         "Doc9 - Altro anno (1-1-2006).zvt"}));
    // The replaced document is kept, and the half pair is named in the error list.
    EXPECT_TRUE(FileExists(importazione.CartellaBackup() + "FT/Doc4 - Vecchio (3-2-2005).zvt"));
    EXPECT_NE(ImportErr().find("Fattura2 - Bianchi (4-2-2005).cft"), std::string::npos);
    // Loading the type and year again shows that the list was rebuilt too, and not only the files
    // replaced.
    archivio->ImpostaTipologiaAnno("FATTURA", 2005);
    EXPECT_EQ(Numeri(), (std::vector<int>{1}));
    EXPECT_EQ(Colonna(dc->TabellaFatture, "Denominazione"), (std::vector<std::string>{"Rossi"}));
    EXPECT_EQ(
        std::system(
            ("unzip -tq '" + CartellaFT() + "Doc1 - Rossi (3-2-2005).zvt' >/dev/null").c_str()),
        0);
}

TEST_F(ImportazioneVecchia, AFailedPackLeavesTheYearsDocumentsInPlace) {
    Documento(4, "", "Vecchio", kData);
    DocumentoVecchio("FT", "Fattura1 - Rossi (3-2-2005)", "Rossi");
    DocumentoVecchio("FT", "Fattura2 - Bianchi (4-2-2005)", "Bianchi");
    const auto prima = File(CartellaFT());
    // No OK is queued for the archives, because a failed pack must stop before any of them is
    // rebuilt.
    ui.AnswerMessage(IDYES).AnswerFile(vecchia).AnswerModal(Anno("2005"));
    ui.AnswerMessage(IDOK).AnswerMessage(IDOK);  // the pack's error, then the import's
    TImportazioneVecchia importazione(*dc, *archivio);
    {
        // The second document file cannot be written.
        FailingFileLayer guasto(2, 0);
        // Active only inside the block, so the checks below read the real files. It is declared
        // after the layer it refers to and is therefore destroyed first.
        ScopedFileLayer strato(guasto);
        EXPECT_FALSE(importazione.ImportaFatture());
    }
    // The folder is as it was: document 4 is still there and the first document, packed before the
    // failure, was not moved in.
    EXPECT_EQ(File(CartellaFT()), prima);
    EXPECT_EQ(ui.Last().text.rfind("Non è stato possibile importare i documenti", 0), 0u);
    EXPECT_NE(ImportErr().find("Impossibile chiudere il file"), std::string::npos);
}

// The four commands stand in the tables menu's "Importazione" and ask first.
TEST_F(ImportazioneVecchia, TheTablesMenuOffersTheFourImports) {
    // Set before the window is made, so that it doesn't touch the configuration of the user
    // running the tests.
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                        ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
    auto finestra = std::make_unique<TFormAnteprimaFattura>();
    std::vector<std::string> voci;
    for (const char* nome :
         {"PopImportaArticoli", "PopImportaClienti", "PopImportaDitte", "PopImportaFatture"}) {
        auto* azione = finestra->findChild<QAction*>(nome);
        ASSERT_NE(azione, nullptr) << nome;
        voci.push_back(S(azione->text()));
        // The refusal ends each command at its first question, so the menu can be tried without
        // any old data.
        ui.AnswerMessage(IDNO);
        azione->trigger();
        EXPECT_EQ(ui.Last().text,
                  "L'operazione sovrascriverà i contenuti attuali. Si desidera "
                  "continuare?");
    }
    // The texts are compared in the order of the object names above, so the two lists must be
    // changed together.
    EXPECT_EQ(voci, (std::vector<std::string>{
                        "Importa Articoli da Zelvano 2.9.x", "Importa Clienti da Zelvano 2.9.x",
                        "Importa Ditte da Zelvano 2.9.x", "Importa Fatture da Zelvano 2.9.x"}));
    finestra.reset();
    // Objects released with deleteLater wait for an event loop that doesn't run here, so their
    // deletion is forced before the fixture is taken down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// "Replica documento" from the real window: no shown document is refused, a cancelled date
// makes nothing, and a shown document replicated for two customers gets two new numbers.
TEST_F(ImportazioneVecchia, TheWindowReplicatesTheShownDocumentForTheChosenCustomers) {
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                        ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
    InstallaFormatiDistribuiti(ZV_PROGRAM_DIR, Shared());
    archivio->ImpostaTipologiaAnno("FATTURA", 2005);
    Documento(7, "", "Primo", kData);
    // The year's list is saved with document 7, so that the replicas are numbered after it.
    archivio->SalvaElencoCorrente(2005);
    TvekMemTable& clienti = dc->TabellaClienti;
    if (!clienti.Active()) clienti.Open();
    for (const char* nome : {"Alfa", "Beta"}) {
        clienti.Append();
        clienti.FieldByName("Denominazione")->SetAsString(nome);
        clienti.Post();
    }
    auto finestra = std::make_unique<TFormAnteprimaFattura>();
    // With no document shown the command gives one message and stops.
    ui.AnswerMessage(IDOK);
    finestra->PopReplicaDocumentoClick();
    EXPECT_EQ(ui.Last().text, "E' necessario creare o caricare una fattura");

    TFormAnteprimaFattura* f = finestra.get();
    // The function keeps a plain pointer to the window, so it must be cleared before the window is
    // destroyed, as the end of the test does.
    archivio->VisualizzaDocumento = [f](int n, const std::string& m, const std::string& d,
                                        TDateTime data) { f->VisualizzaDocumento(n, m, d, data); };
    // Opening goes through the archive, which shows the document in the window by the function
    // just installed.
    ASSERT_TRUE(archivio->ApriDocumento(7, "", "Primo", kData));
    ASSERT_TRUE(finestra->DocumentoAperto());
    // Cancelling the date ends the command, so no answer is queued for the customer list.
    ui.AnswerModal([](QDialog& d) {
        static_cast<TFormSelezioneData&>(d).BtnAnnullaClick();
        return d.result();
    });
    finestra->PopReplicaDocumentoClick();
    EXPECT_EQ(ui.Pending(), 0);

    // The command asks for the date, then the customers, then a confirmation; the three answers
    // are queued in that order.
    ui.AnswerModal([](QDialog& d) {
        auto& data = static_cast<TFormSelezioneData&>(d);
        data.EditData->setDate(QDate(2005, 3, 1));
        data.BtnConfermaClick();
        return d.result();
    });
    ui.AnswerModal([](QDialog& d) {
        auto& lista = static_cast<TFormListaClienti&>(d);
        // Called by hand before the selection, so that the list is prepared as when it appears on
        // the screen.
        lista.FormShow();
        lista.BtnSelezionaTuttoClick();
        lista.BtnConfermaClick();
        return d.result();
    });
    ui.AnswerModal([](QDialog& d) {
        static_cast<TFormConfermaLista&>(d).BtnConfermaClick();
        return d.result();
    });
    finestra->PopReplicaDocumentoClick();
    EXPECT_EQ(ui.Pending(), 0);
    // Read again from the disk, so the numbers below are the saved ones and not what memory holds.
    archivio->CaricaElencoDocumenti(2005);
    // The replicas take the numbers after 7, the highest of the year: Alfa gets 8 and Beta 9.
    EXPECT_EQ(Numeri(), (std::vector<int>{7, 8, 9}));
    // The file name shows the date chosen in the dialogue, 1 March, and not that of the original
    // document.
    EXPECT_TRUE(FileExists(CartellaFT() + "Doc9 - Beta (1-3-2005).zvt"));
    archivio->VisualizzaDocumento = nullptr;
    finestra.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
