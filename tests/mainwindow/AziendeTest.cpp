// Opening companies from the main window, the first company by order, no company at all with
// the companies registry reached from the question, the downloaded report templates with their
// status file, and the restore of a backup that ends the program.
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <set>

#include "Support/ConfermaLista.h"
#include "Support/Controlli.h"
#include "Support/Lingua.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/SupportDB.h"
#include "datastore/engine/BinaryFormat.h"
#include "mail/ZipThread.h"
#include "mainwindow/AggiornamentiReport.h"
#include "platform/base/DateTime.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/report/TemplateFile.h"
#include "platform/zip/Zip.h"
#include "registries/DatiClienti.h"
#include "registries/DatiDitta.h"
#include "tests/mainwindow/Finestra.h"

namespace {

namespace fs = std::filesystem;

// Sets a file's last-write time to a local date-time.
void ImpostaData(const std::string& percorso, int anno, int mese, int giorno, int ore) {
    // The structure counts years from 1900 and months from zero: 10 May 2024 is stored as 124, 4
    // and 10.
    std::tm t{};
    t.tm_year = anno - 1900;
    t.tm_mon = mese - 1;
    t.tm_mday = giorno;
    t.tm_hour = ore;
    // A negative value lets mktime work out whether daylight saving time applies on that day.
    t.tm_isdst = -1;
    const auto quando = std::chrono::system_clock::from_time_t(std::mktime(&t));
    // The file clock may count from another epoch than the system clock, so the distance from now
    // is carried over instead of the value. The two readings of now are moments apart, so the
    // result is not exact; tests take expected stamps from DataFile on the file itself.
    fs::last_write_time(
        percorso, fs::file_time_type::clock::now() + (quando - std::chrono::system_clock::now()));
}

class AziendeTest : public FinestraTest {
protected:
    // One download folder serves all companies, while each company has a Report folder of its own.
    // Both paths end in a slash, so a file name can be appended directly.
    std::string Aggiornamenti() const { return Shared() + "ReportUpdates/"; }
    std::string Report(const char* azienda) const { return Shared() + azienda + "/Report/"; }
    // A downloaded template: a valid one of our format, titled "nuovo " + its name.
    void Scarica(const char* nome, int giorno) {
        TfrTemplate modello;
        modello.title = std::string("nuovo ") + nome;
        WriteFileAtomically(Aggiornamenti() + nome, SaveTemplateToString(modello));
        // Comes after the write, which would otherwise leave the current time on the file.
        ImpostaData(Aggiornamenti() + nome, 2024, 5, giorno, 10);
    }
};

}  // namespace

TEST(StampoDos, PacksDateAndTimeAsTheStatusFileWritesThem) {
    const TDateTime quando = EncodeDate(2018, 2, 3) + EncodeTime(10, 20, 31, 0);
    // The date half holds the years since 1980, the month and the day: 2018 gives 38, shifted left
    // by 9. The time half holds hours, minutes and seconds divided by two, so 31 seconds become 15
    // and read back as 30.
    const int atteso = ((38 << 9 | 2 << 5 | 3) << 16) | (10 << 11 | 20 << 5 | 15);
    EXPECT_EQ(StampoDos(quando), atteso);
    EXPECT_EQ(DataDaStampoDos(atteso), EncodeDate(2018, 2, 3) + EncodeTime(10, 20, 30, 0));
    // From 2044 the date's high bit makes the signed value negative.
    const int tardi = StampoDos(EncodeDate(2050, 1, 1));
    // The year field fills the top seven bits. In 2044 it reaches 64, which sets bit 31 of the
    // integer; for 2050 it is 70, and decoding must not be misled by the sign.
    EXPECT_LT(tardi, 0);
    EXPECT_EQ(DataDaStampoDos(tardi), EncodeDate(2050, 1, 1));
    // A date before 1980 has no representation in this format and gives 0.
    EXPECT_EQ(StampoDos(EncodeDate(1979, 12, 31)), 0);
    // The date parts of the name are not padded but the time parts are: 5 March at 9:07:03 gives
    // 2024_3_5 and 09_07_03.
    EXPECT_EQ(NomeBackupReport(EncodeDate(2024, 3, 5) + EncodeTime(9, 7, 3, 0)),
              "Reports.2024_3_5.09_07_03.bkp");
}

TEST_F(AziendeTest, StartUpOpensTheFirstCompanyByOrder) {
    // The records are stored as Due, Uno, Tre while Ordine ranks them Uno, Due, Tre, so opening
    // simply the first record would pick the wrong company.
    ScriviTabella(Shared() + "Data/Ditta.DAT", "TabellaDitta",
                  {{{"DenominazioneBreve", Variant(std::string("Due"))}, {"Ordine", Variant(2)}},
                   {{"DenominazioneBreve", Variant(std::string("Uno"))}, {"Ordine", Variant(1)}},
                   {{"DenominazioneBreve", Variant(std::string("Tre"))}, {"Ordine", Variant(3)}}});
    // Each company gets a template of its own, so that the start does not stop to offer the common
    // ones.
    for (const char* n : {"Due", "Uno", "Tre"})
        WriteFileAtomically(Report(n) + "FT.Aziendale.frf", "");
    Crea();
    CreaFinestra();
    ScriptedUi ui;
    ASSERT_TRUE(Avvia());
    EXPECT_EQ(S(finestra->LblAzienda->text()), "Uno");
    EXPECT_EQ(dc->TabellaDitta.FieldByName("DenominazioneBreve")->AsString(), "Uno");
    // The company without an electronic-invoice row gets one.
    EXPECT_TRUE(LocateField(vantix->TabellaFeDitta, "DenominazioneBreve", "Uno"));

    // An unknown company is refused and the opened one stays.
    ui.AnswerMessage(IDOK);
    // The name is looked up before anything is switched, as the label shown afterwards is still
    // that of the first company.
    finestra->ApriAzienda("Quattro");
    EXPECT_EQ(ui.Last().text, "Non è stato possibile recuperare i dati dell'azienda indicata");
    EXPECT_EQ(S(finestra->LblAzienda->text()), "Uno");

    // The companies menu lists them in order and opens the one clicked.
    const QList<QAction*> voci = finestra->PopMenuAziende->actions();
    ASSERT_EQ(voci.size(), 3);
    EXPECT_EQ(S(voci[2]->text()), "Tre");
    // Triggering the entry runs the same path as a click in the menu.
    voci[2]->trigger();
    EXPECT_EQ(S(finestra->LblAzienda->text()), "Tre");
}

TEST_F(AziendeTest, ACompanyWithoutTemplatesIsOfferedTheCommonOnes) {
    // The qualified name selects the base fixture's version, which leaves the company without a
    // template. The tests that call the plain ScriviDitte start without this question.
    DataFolderTest::ScriviDitte({{"Alfa", {}}});
    WriteFileAtomically(Shared() + "Report/FT.Comune.frf", "comune");
    Crea();
    CreaFinestra();
    ScriptedUi ui;
    ui.AnswerMessage(IDYES);
    ASSERT_TRUE(Avvia());
    // Compares just the end of the caption, because the program's name stands before it.
    EXPECT_EQ(ui.Last().caption.ends_with("Formati di stampa"), true) << ui.Last().caption;
    // The bytes prove that the common template was really copied into the company's own folder.
    EXPECT_EQ(ReadFileBytes(Report("Alfa") + "FT.Comune.frf"), "comune");
}

TEST_F(AziendeTest, NoCompanyOpensTheRegistryAndTheNewCompanyIsOpened) {
    Crea();
    CreaFinestra();
    ScriptedUi ui;
    // The answers follow the order of the start: Yes to the question about the missing company,
    // the registry window, then No to the common templates.
    ui.AnswerMessage(IDYES);
    ui.AnswerModal([](QDialog& d) {
        auto& form = dynamic_cast<TFormDatiDitta&>(d);
        // Keys and clicks go to the real widgets while the registry is open, so the company is
        // created by the form's own code.
        QTest::keyClicks(form.EditS_DenominazioneBreve, "Alfa S.r.l");
        QTest::mouseClick(form.BtnAggiungi, Qt::LeftButton);
        return 1;
    });
    // The new company has no template of its own yet.
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(Avvia());
    // The history keeps messages and windows in one sequence, so the indexes prove that the
    // question came before the registry.
    EXPECT_NE(ui.History()[0].caption.find("Nessuna azienda definita"), std::string::npos);
    EXPECT_EQ(ui.History()[1].caption, "FormDatiDitta");
    EXPECT_EQ(S(finestra->LblAzienda->text()), "Alfa S.r.l");
    EXPECT_TRUE(finestra->BtnNuovo->isEnabled());
    // Both tables must be on disk as soon as the company exists, without waiting for the program
    // to end.
    EXPECT_TRUE(FileExists(Shared() + "Data/Ditta.DAT"));
    EXPECT_TRUE(FileExists(Shared() + "Data/FeDitta.DAT"));
}

TEST_F(AziendeTest, TemplatesAreProposedByTheirRecordedOrInstalledTime) {
    ForceDirectories(Report("Alfa"));
    // Recorded with the same time: not proposed.
    Scarica("FT.Uguale.frf", 10);
    // Recorded older, though the installed copy was edited later: proposed.
    Scarica("FT.Registrato.frf", 10);
    // The installed copy carries 1 June, later than the download of 10 May, but the status file
    // records 1 May. The recorded time decides, so the template is proposed all the same.
    WriteFileAtomically(Report("Alfa") + "FT.Registrato.frf", "modificato");
    ImpostaData(Report("Alfa") + "FT.Registrato.frf", 2024, 6, 1, 10);
    // Without an entry: against the installed file, or proposed when there is none.
    Scarica("FT.PiuVecchio.frf", 10);
    WriteFileAtomically(Report("Alfa") + "FT.PiuVecchio.frf", "installato");
    // There is no entry for this one, so the file times decide: installed on 20 May and downloaded
    // on 10 May, it is not proposed.
    ImpostaData(Report("Alfa") + "FT.PiuVecchio.frf", 2024, 5, 20, 10);
    Scarica("FT.Nuovo.frf", 10);
    // A value that is not a number counts as no entry.
    Scarica("FT.Rovinato.frf", 10);
    TStringList stato;
    // The key is written in lower case on purpose, as entries must be found whatever their case.
    // The stamp is taken from the file and therefore matches exactly.
    stato.Add("ft.uguale.frf=" + IntToStr(StampoDos(DataFile(Aggiornamenti() + "FT.Uguale.frf"))));
    stato.Add("FT.Registrato.frf=" + IntToStr(StampoDos(EncodeDate(2024, 5, 1))));
    // With no usable entry and no installed copy, this template is proposed in the same way as a
    // new one.
    stato.Add("FT.Rovinato.frf=abc");
    // A line without an equals sign must be skipped and not upset the reading of the others.
    stato.Add("riga libera");
    // Only what reads as a template is offered: a script named ".frf" never.
    WriteFileAtomically(Aggiornamenti() + "FT.Finto.frf", "#!/bin/sh\necho eseguito\n");
    WriteFileAtomically(Aggiornamenti() + "FT.Altro.txt", "testo");
    // Three of the downloads remain, and they are expected in name order.
    EXPECT_EQ(CandidatiAggiornamento(stato, Aggiornamenti(), Report("Alfa")),
              (std::vector<std::string>{"FT.Nuovo.frf", "FT.Registrato.frf", "FT.Rovinato.frf"}));
}

TEST_F(AziendeTest, ConfirmedTemplatesAreCopiedAndRecordedCancelledOnesOnlyOnYes) {
    ScriviDitte({{"Alfa", {}}});
    Scarica("FT.Nuovo.frf", 10);
    Scarica("PV.Nuovo.frf", 11);
    // A line that is no entry; it must survive when the program writes the file again.
    WriteFileAtomically(Report("Alfa") + "UpdateStatus.chk", "commento\r\n");
    Crea();
    CreaFinestra();
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    ScriptedUi ui;
    // Cancelled, then Yes: both recorded, none installed.
    ui.AnswerModal([](QDialog& d) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(d);
        EXPECT_EQ(lista.Lista->count(), 2);
        // The 2 returned here closes the list as cancelled. The Yes that follows means "do not ask
        // again", which records the stamps without installing anything.
        return 2;
    });
    ui.AnswerMessage(IDYES);
    ASSERT_TRUE(Avvia());
    EXPECT_EQ(ui.Last().text,
              "Si desidera che questa notifica non venga più proposta fino al prossimo "
              "aggiornamento?");
    EXPECT_FALSE(FileExists(Report("Alfa") + "FT.Nuovo.frf"));
    TStringList stato;
    stato.LoadFromFile(Report("Alfa") + "UpdateStatus.chk");
    // The old comment line plus one entry for each of the two templates.
    ASSERT_EQ(stato.Count(), 3);
    EXPECT_EQ(stato[0], "commento");
    EXPECT_EQ(stato.Values("FT.Nuovo.frf"),
              IntToStr(StampoDos(DataFile(Aggiornamenti() + "FT.Nuovo.frf"))));
    // Nothing newer arrived: opening again asks nothing.
    finestra->ApriAzienda("Alfa");
    // Taken as a baseline: the next opening may add a single item, the list itself, so confirming
    // must not bring up the question that follows a cancel.
    const std::size_t domande = ui.History().size();

    // A newer one arrives and is confirmed: copied, recorded, the report folder backed up first.
    Scarica("FT.Nuovo.frf", 20);
    ui.AnswerModal([](QDialog& d) {
        QTest::mouseClick(dynamic_cast<TFormConfermaLista&>(d).BtnConferma, Qt::LeftButton);
        return 1;
    });
    finestra->ApriAzienda("Alfa");
    EXPECT_EQ(ui.History().size(), domande + 1);
    // Installing is a plain copy: the company's file holds the same bytes as the download.
    EXPECT_EQ(ReadFileBytes(Report("Alfa") + "FT.Nuovo.frf"),
              ReadFileBytes(Aggiornamenti() + "FT.Nuovo.frf"));
    stato.LoadFromFile(Report("Alfa") + "UpdateStatus.chk");
    // The entry now has the stamp of the newer file, replacing the one recorded after the cancel.
    EXPECT_EQ(stato.Values("FT.Nuovo.frf"),
              IntToStr(StampoDos(DataFile(Aggiornamenti() + "FT.Nuovo.frf"))));
    const std::vector<std::string> copie = ListFolder(Shared() + "ReportBackups", "Reports.*.bkp");
    // Exactly one backup shows that the cancelled round made none.
    ASSERT_EQ(copie.size(), 1u);
    TUnZip zip;
    zip.AcceptDeflate = true;
    zip.Open(Shared() + "ReportBackups/" + copie[0]);
    // Finding the status file inside shows that the archive holds the company's report folder.
    EXPECT_GE(zip.IndexOf("UpdateStatus.chk"), 0);
}

TEST_F(AziendeTest, RestoreRefusesAForeignFileAndAfterARestoreEndsWithoutSaving) {
    ScriviDitte({{"Alfa", {}}});
    Crea();
    CreaFinestra();
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    ScriptedUi ui;
    ASSERT_TRUE(Avvia());
    // What the backup holds: the user data folder.
    const std::string ditte = UserDataDir() + "Dati/Ditta.DAT";
    // The contents are plain markers, not real tables. They show later which version is on disk,
    // and would be lost if the program saved its open table over the file.
    WriteFileAtomically(ditte, "salvato");
    const std::string archivio = dir_.File("copia.bkp");
    // The file answer stands for the path picked in the file window that CreaBackup opens.
    ui.AnswerFile(archivio);
    finestra->CreaBackup();
    ASSERT_TRUE(FileExists(archivio));

    // A ZIP that is not one of our backups, and a file that is no ZIP at all.
    const std::string estraneo = dir_.File("estraneo.bkp");
    TZip zip;
    zip.FileName = estraneo;
    // The member has a path like those in a real backup, but the archive's comment names another
    // program.
    zip.Comment = "AltroProgramma_Dati";
    zip.AddBytes("Shared/Data/Ditta.DAT", "x");
    zip.Save();
    WriteFileAtomically(dir_.File("testo.bkp"), "non un archivio");
    for (const std::string& f : {estraneo, dir_.File("testo.bkp")}) {
        // Both files must end in the same error and leave the window open, so that the user can go
        // on working.
        ui.AnswerFile(f).AnswerMessage(IDOK);
        finestra->RipristinaBackup();
        EXPECT_EQ(ui.Last().caption.ends_with("Errore importazione"), true) << ui.Last().caption;
        EXPECT_TRUE(finestra->isVisible());
    }

    WriteFileAtomically(ditte, "cambiato");
    const std::string altro = Shared() + "Data/Alfa/AltroFatture.DAT";
    // Removed after the backup. It must still be missing at the end, which shows that neither the
    // restore nor the closing of the program wrote it.
    DeleteFile(altro);
    ui.AnswerFile(archivio).AnswerMessage(IDOK);
    finestra->RipristinaBackup();
    EXPECT_EQ(ui.Last().text,
              "L'importazione del backup si è conclusa con successo. I dati saranno disponibili "
              "al riavvio dell'applicazione.");
    // The forced exit is what keeps the closing window from saving: tables in memory are older
    // than the restored files and would overwrite them.
    EXPECT_TRUE(finestra->UscitaForzata);
    EXPECT_FALSE(finestra->isVisible());
    EXPECT_EQ(ReadFileBytes(ditte), "salvato");
    EXPECT_FALSE(FileExists(altro));
}

TEST_F(AziendeTest, ARestoreInTheBackupLibrarysWindowEndsWithoutSaving) {
#ifndef ZV_UI_CONDIVISA
    // The window shown here belongs to the loaded library, and the scripted answers reach it only
    // when both sides share one UI service.
    GTEST_SKIP() << "The loaded backup library has its own UI service in a static build.";
#endif
    ScriviDitte({{"Alfa", {}}});
    Crea();
    CreaFinestra();
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    ScriptedUi ui;
    ASSERT_TRUE(Avvia());
    const std::string ditte = UserDataDir() + "Dati/Ditta.DAT";
    WriteFileAtomically(ditte, "salvato");
    ui.AnswerFile(dir_.File("copia.bkp"));
    finestra->CreaBackup();
    WriteFileAtomically(ditte, "cambiato");

    // Closed without a restore: the program goes on.
    ui.AnswerModal([](QDialog& d) {
        QTest::mouseClick(d.findChild<QPushButton*>("BtnChiudi"), Qt::LeftButton);
        return d.result();
    });
    // Goes through the menu action, the same way the user reaches the window.
    finestra->Gestionebackup1->trigger();
    EXPECT_EQ(ui.Last().caption, "FormGestioneBackup");
    EXPECT_FALSE(finestra->UscitaForzata);
    EXPECT_TRUE(finestra->isVisible());

    // The window opens where the last backup went and lists it.
    ui.AnswerModal([](QDialog& d) {
        auto* lista = d.findChild<QTreeWidget*>("ListaBackup");
        EXPECT_EQ(lista->topLevelItemCount(), 1);
        EXPECT_EQ(S(lista->topLevelItem(0)->text(0)), "copia.bkp");
        QTest::mouseClick(d.findChild<QPushButton*>("BtnRipristina"), Qt::LeftButton);
        return d.result();
    });
    // Yes confirms the restore and OK closes the message that reports its success.
    ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
    finestra->Gestionebackup1->trigger();
    EXPECT_EQ(ui.Last().text,
              "L'importazione del backup si è conclusa con successo. I dati saranno disponibili "
              "al riavvio dell'applicazione.");
    EXPECT_TRUE(finestra->UscitaForzata);
    EXPECT_FALSE(finestra->isVisible());
    EXPECT_EQ(ReadFileBytes(ditte), "salvato");
}

// Walks from an empty data folder to a saved customer through the windows alone, then reads every
// result back from disk.
TEST_F(AziendeTest, FromAnEmptyFolderToAnOpenedCompanyWithOneCustomer) {
    Crea();
    CreaFinestra();
    ScriptedUi ui;
    ui.AnswerMessage(IDYES);
    ui.AnswerModal([](QDialog& d) {
        auto& form = dynamic_cast<TFormDatiDitta&>(d);
        QTest::keyClicks(form.EditS_DenominazioneBreve, "ALFA");
        QTest::mouseClick(form.BtnAggiungi, Qt::LeftButton);
        return 1;
    });
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(Avvia());
    ASSERT_EQ(S(finestra->LblAzienda->text()), "ALFA");

    ui.AnswerModal([](QDialog& d) {
        auto& form = dynamic_cast<TFormDatiClienti&>(d);
        QTest::keyClicks(form.EditS_Denominazione, "Dell'Orto S.p.A.");
        QTest::keyClicks(form.EditS_PartitaIVA, "00743110157");
        QTest::keyClicks(form.EditS_Provincia, "mi");
        QTest::keyClicks(form.EditS_Abi, "03069");
        QTest::mouseClick(form.BtnAggiungi, Qt::LeftButton);
        // The window closes with 2 although a customer was added, and the caller then gets a null
        // pointer, meaning that none was chosen.
        return 2;
    });
    EXPECT_EQ(ApriRegistroClienti(finestra.get()), nullptr);

    // Loads the file into a fresh table, so the checks see what was written to disk and not what
    // the program holds in memory.
    auto leggi = [this](const char* tabella, const std::string& file, const char* campo) {
        auto t = CreateDesignedTable(tabella);
        TvekBinaryStreamFormat formato;
        t->LoadFromFileViaFormat(Shared() + "Data/" + file, &formato);
        return Colonna(*t, campo);
    };
    EXPECT_EQ(leggi("TabellaDitta", "Ditta.DAT", "DenominazioneBreve"),
              (std::vector<std::string>{"ALFA"}));
    EXPECT_EQ(leggi("TabellaFeDitta", "FeDitta.DAT", "DenominazioneBreve"),
              (std::vector<std::string>{"ALFA"}));
    EXPECT_EQ(leggi("TabellaClienti", "Clienti.DAT", "Denominazione"),
              (std::vector<std::string>{"Dell'Orto S.p.A."}));
    // Typed as "mi" above: the province is stored in capitals.
    EXPECT_EQ(leggi("TabellaClienti", "Clienti.DAT", "Provincia"),
              (std::vector<std::string>{"MI"}));
    // The code goes to a second table and keeps its leading zero, so it has to remain text.
    EXPECT_EQ(leggi("TabellaFiscaleClienti", "FiscaleClienti.DAT", "Abi"),
              (std::vector<std::string>{"03069"}));
    EXPECT_TRUE(DirectoryExists(Shared() + "Data/ALFA"));
}

TEST_F(AziendeTest, DittaKeepsTheOpenCompanyUnlessOneIsChosenInTheRegistry) {
    // Both keep their customers in their own folder.
    ScriviDitte({{"Alfa", {"CndClienti"}}, {"Società Caffè", {"CndClienti"}}});
    ScriviTabella(Shared() + "Data/Alfa/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", Variant(std::string("Cliente di Alfa"))}}});
    ScriviTabella(Shared() + "Data/Società Caffè/Clienti.DAT", "TabellaClienti",
                  {{{"Denominazione", Variant(std::string("Bar Città"))}}});
    Crea();
    CollegaModuloDati(*dc);
    CreaFinestra();
    ScriptedUi ui;
    ASSERT_TRUE(Avvia());
    ASSERT_EQ(S(finestra->LblAzienda->text()), "Alfa");
    // Reads the customers from a company's own folder on disk, to tell a change in one company
    // from a change in the other.
    auto clienti = [this](const std::string& azienda) {
        auto t = CreateDesignedTable("TabellaClienti");
        TvekBinaryStreamFormat formato;
        t->LoadFromFileViaFormat(Shared() + "Data/" + azienda + "/Clienti.DAT", &formato);
        return Colonna(*t, "Denominazione");
    };
    // The rectangle is in the coordinates of the grid's viewport, so the clicks must be sent to
    // viewport() and not to the grid.
    auto riga = [](TFormDatiDitta& form, int n) {
        return form.Grid->visualRect(form.Grid->model()->index(n, 0)).center();
    };

    // Another row clicked and a company added: the cursor moved twice, the open company stays.
    ui.AnswerModal([&](QDialog& d) {
        auto& form = dynamic_cast<TFormDatiDitta&>(d);
        // A scripted answer runs in place of the user, so the form is shown here to have its rows
        // laid out before they are clicked.
        form.show();
        QTest::mouseClick(form.Grid->viewport(), Qt::LeftButton, {}, riga(form, 1));
        // The registry moves the cursor of the very table that the main window uses to know its
        // company; this is why the window must put the cursor back afterwards.
        EXPECT_EQ(dc->TabellaDitta.FieldByName("DenominazioneBreve")->AsString(), "Società Caffè");
        form.EditS_DenominazioneBreve->clear();
        QTest::keyClicks(form.EditS_DenominazioneBreve, "Nuova");
        // The new company takes the shown flags: its customers are not copied.
        ui.AnswerMessage(IDNO);
        // The message opens during this click, so its answer is queued from inside the running
        // one.
        QTest::mouseClick(form.BtnAggiungi, Qt::LeftButton);
        EXPECT_EQ(dc->TabellaDitta.FieldByName("DenominazioneBreve")->AsString(), "Nuova");
        form.close();
        return 2;
    });
    QTest::mouseClick(finestra->BtnDitta, Qt::LeftButton);
    EXPECT_EQ(S(finestra->LblAzienda->text()), "Alfa");
    // The cursor was left on the added company, and closing the registry without a choice must
    // return it to the open one.
    EXPECT_EQ(dc->TabellaDitta.FieldByName("DenominazioneBreve")->AsString(), "Alfa");
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Denominazione"),
              (std::vector<std::string>{"Cliente di Alfa"}));
    // A customer saved now lands in the open company's folder.
    ui.AnswerModal([](QDialog& d) {
        auto& form = dynamic_cast<TFormDatiClienti&>(d);
        QTest::keyClicks(form.EditS_Denominazione, "Nuovo cliente");
        QTest::mouseClick(form.BtnAggiungi, Qt::LeftButton);
        return 2;
    });
    ApriRegistroClienti(finestra.get());
    // Had the window followed the moved cursor, the new customer would have ended up in another
    // company's folder.
    EXPECT_EQ(clienti("Alfa"), (std::vector<std::string>{"Cliente di Alfa", "Nuovo cliente"}));
    EXPECT_EQ(clienti("Società Caffè"), (std::vector<std::string>{"Bar Città"}));

    // A double click chooses a company: everything is read again from its folder.
    ui.AnswerModal([&](QDialog& d) {
        // ASSERT_GE returns without a value, which a lambda returning int does not allow. The
        // inner lambda returns nothing and takes the assertion.
        [&] {
            auto& form = dynamic_cast<TFormDatiDitta&>(d);
            form.show();
            int n = -1;
            const QAbstractItemModel* m = form.Grid->model();
            // Searches every cell, so the test depends neither on the column of the name nor on
            // the row order; the outer loop stops once n is set.
            for (int r = 0; r < m->rowCount() && n < 0; ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    if (S(m->index(r, c).data().toString()) == "Società Caffè") n = r;
            ASSERT_GE(n, 0);
            QTest::mouseDClick(form.Grid->viewport(), Qt::LeftButton, {}, riga(form, n));
            // The double click itself closes the registry, which is how it tells a choice from
            // mere browsing.
            EXPECT_FALSE(form.isVisible());
        }();
        return 2;
    });
    QTest::mouseClick(finestra->BtnDitta, Qt::LeftButton);
    EXPECT_EQ(S(finestra->LblAzienda->text()), "Società Caffè");
    EXPECT_EQ(finestra->AziendaAperta, "Società Caffè");
    EXPECT_EQ(dc->TabellaDitta.FieldByName("DenominazioneBreve")->AsString(), "Società Caffè");
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Denominazione"),
              (std::vector<std::string>{"Bar Città"}));
    // No answer is left over, so each expected window and message really appeared.
    EXPECT_EQ(ui.Pending(), 0);
}

namespace {

// Every file below a folder with its bytes, by path below it; a symbolic link as its target.
std::map<std::string, std::string> Contenuto(const std::string& cartella) {
    std::map<std::string, std::string> file;
    const fs::path radice(SystemPath(cartella));
    // By default the iterator does not enter a linked folder, so a link appears as a single entry.
    // Plain folders are not recorded, and empty ones therefore do not count in a comparison.
    for (auto it = fs::recursive_directory_iterator(radice); it != fs::end(it); ++it) {
        const std::string rel = ProgramPath(it->path().lexically_relative(radice).generic_string());
        // Tested first, because is_regular_file follows a link and would report its target.
        if (it->is_symlink())
            file[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            file[rel] = ReadFileBytes(cartella + rel);
    }
    return file;
}

int Modo(const std::string& percorso) {
    // The mask keeps the nine permission bits, so the result can be compared with an octal value
    // such as 0600.
    return static_cast<int>(fs::status(SystemPath(percorso)).permissions() & fs::perms::all);
}

}  // namespace

TEST_F(AziendeTest, ABackgroundBackupGivesBackExactlyTheSavedStateThroughBothCommands) {
#ifndef ZV_UI_CONDIVISA
    GTEST_SKIP() << "The loaded backup library has its own UI service in a static build.";
#endif
    ScriviDitte({{"Alfa", {}}});
    Crea();
    CreaFinestra();
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    ScriptedUi ui;
    ASSERT_TRUE(Avvia());
    // The shared data folder lies outside the user data folder, as a network share would.
    ASSERT_FALSE(IsPathInside(SharedDir(), UserDataDir()));
    const std::string utente = UserDataDir(), condivisa = SharedDir();
    // Accented letters, blanks and brackets in the names check that paths pass through the archive
    // unchanged.
    WriteFileAtomically(utente + "Config/città.ini", "[Avvio]\r\n");
    WriteFileAtomically(condivisa + "Data/Alfa/FT/Doc1 - Società Caffè (3-2-2024).zvt", "doc 1");
    WriteFileAtomically(condivisa + "Data/Alfa/FT2024.DAT", "indice con Doc1");
    // Kept to prove later that a restore on the same machine leaves this file alone.
    const std::string chiave = ReadFileBytes(SupportDatPath());
    // A file the set keeps out is neither archived nor replaced.
    WriteFileAtomically(condivisa + "ReportBackups/Reports.1.bkp", "report");

    finestra->AvviaBackupBackground();
    ASSERT_NE(finestra->BackupBackground(), nullptr);
    // The backup runs on its own thread; its result and its archive may be read only after it has
    // finished.
    finestra->BackupBackground()->Join();
    ASSERT_TRUE(finestra->BackupBackground()->Riuscito());
    const std::string cartellaBkg = UserDataSubDir("BkgBackups");
    const std::string archivio = NomeBackupBackground(cartellaBkg, Date());
    // File and folder are open to their owner alone, since the archive holds all the user's data.
    EXPECT_EQ(Modo(archivio), 0600);
    EXPECT_EQ(Modo(cartellaBkg), 0700);
    {
        TUnZip unzip;
        unzip.AcceptDeflate = true;
        unzip.Open(archivio);
        std::set<std::string> membri;
        for (const TZipEntry& e : unzip.Entries()) membri.insert(e.Name);
        // Files of the shared folder lie under "Shared/" in the archive and those of the user
        // folder at its top, which is how a restore knows where each belongs.
        EXPECT_TRUE(membri.count("Shared/Data/Alfa/FT/Doc1 - Società Caffè (3-2-2024).zvt"));
        EXPECT_TRUE(membri.count("Config/città.ini"));
        EXPECT_FALSE(membri.count("Support.dat"));
        EXPECT_FALSE(membri.count("Shared/ReportBackups/Reports.1.bkp"));
    }
    // Taken after the backup, so both pictures include the archive itself and the files it leaves
    // out; the restore must preserve those too.
    const auto utenteSalvato = Contenuto(utente), condivisaSalvata = Contenuto(condivisa);

    // After the backup: a document saved, one changed, one deleted, and the archive's folder
    // turned into a link to a folder outside the data.
    WriteFileAtomically(condivisa + "Data/Alfa/FT/Doc2 - Bar (4-2-2024).zvt", "doc 2");
    WriteFileAtomically(condivisa + "Data/Alfa/FT2024.DAT", "indice con Doc1 e Doc2");
    DeleteFile(utente + "Config/città.ini");
    const std::string fuori = dir_.File("fuori/");
    ForceDirectories(fuori);
    // The real folder is moved away and a link takes its place, so a restore that followed the
    // link would write the documents outside the data.
    fs::rename(condivisa + "Data/Alfa/FT", dir_.File("vecchio FT"));
    fs::create_directory_symlink(fuori, condivisa + "Data/Alfa/FT");

    ui.AnswerFile(archivio).AnswerMessage(IDOK);
    finestra->RipristinaBackup();
    EXPECT_EQ(ui.Last().text,
              "L'importazione del backup si è conclusa con successo. I dati saranno disponibili "
              "al riavvio dell'applicazione.");
    // Equality also covers what must not change: the deleted file is back, the changed one is as
    // before, and FT is a real folder again and not a link.
    EXPECT_EQ(Contenuto(utente), utenteSalvato);
    EXPECT_EQ(Contenuto(condivisa), condivisaSalvata);
    // Nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(fuori));
    EXPECT_EQ(ReadFileBytes(SupportDatPath()), chiave);
    // Restored files and folders get the owner's permissions alone, not those of a default
    // creation.
    EXPECT_EQ(Modo(condivisa + "Data/Alfa/FT2024.DAT"), 0600);
    EXPECT_EQ(Modo(condivisa + "Data/Alfa/FT"), 0700);

    // Into fresh folders, from "Gestione backup", which lists the background backup.
    for (const auto& e : fs::directory_iterator(utente))
        if (e.path().filename() != "BkgBackups") fs::remove_all(e.path());
    // The user folder keeps just BkgBackups, because the archive to restore from lies there, while
    // the shared folder goes completely and must be created again.
    fs::remove_all(condivisa);
    ui.AnswerModal([](QDialog& d) {
        auto* lista = d.findChild<QTreeWidget*>("ListaBackup");
        EXPECT_EQ(lista->topLevelItemCount(), 1);
        // The entry is selected before the click, so the restore acts on this backup.
        lista->setCurrentItem(lista->topLevelItem(0));
        QTest::mouseClick(d.findChild<QPushButton*>("BtnRipristina"), Qt::LeftButton);
        return d.result();
    });
    ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
    finestra->GestioneBackup();
    EXPECT_EQ(ui.Last().text,
              "L'importazione del backup si è conclusa con successo. I dati saranno disponibili "
              "al riavvio dell'applicazione.");
    auto utenteNuovo = Contenuto(utente);
    // A new machine: a key of its own is made when the passwords are next read.
    EXPECT_EQ(utenteNuovo.count("Support.dat"), 0u);
    // The expected state is the saved one minus what the archive never held. Support.dat and the
    // old report backup were there at the first restore but are gone now, and nothing can bring
    // them back.
    auto atteso = utenteSalvato;
    atteso.erase("Support.dat");
    EXPECT_EQ(utenteNuovo, atteso);
    auto condivisaAttesa = condivisaSalvata;
    condivisaAttesa.erase("ReportBackups/Reports.1.bkp");
    EXPECT_EQ(Contenuto(condivisa), condivisaAttesa);
}
