// The backup library's set and its management window, driven through the window's widgets with
// the scripted user answering its boxes and its folder choice.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <optional>

#include "libs/salvorias/Backup.h"
#include "libs/salvorias/GestioneBackup.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary tree: "dati/" is the data folder, "docs/" holds the backups
// and "config" the settings. A test first changes files or makes archives, then builds the window
// on set_, queues the scripted answers and clicks. The results are read back from the widgets and
// from the disk.
class GestioneBackupTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before any window is built, so settings that follow this variable land in the test's
        // own tree and not in the user's configuration. The final 1 replaces a value already in
        // the environment.
        setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
        set_.product = "ZelvanoVantix";
        set_.backupFolder = dir_.File("docs/");
        set_.sourceFolder = dir_.File("dati/");
        set_.setName = "ZelvanoVantix";
        set_.extension = "bkp";
        set_.masks = {"*.bkp", "BkgBackups\\*"};
        set_.paths = {".\\"};
        ForceDirectories(set_.backupFolder);
        // Two data files to be saved, and a third that matches the set's masks and so must stay
        // out of the archives.
        Scrivi(kDitta, "ditte");
        Scrivi(kIni, "[Backup]\r\n");
        Scrivi("BkgBackups/Bkg_2024_3_7.bkp", "bkg");
    }

    void Scrivi(const std::string& nome, const std::string& testo) {
        WriteFileAtomically(set_.sourceFolder + nome, testo);
    }
    std::string Leggi(const std::string& nome) { return ReadFileBytes(set_.sourceFolder + nome); }
    // A backup of the data folder dated `data`.
    std::string Backup(const std::string& nome, TDateTime data) {
        const std::string percorso = set_.backupFolder + nome;
        salvorias::Comprimi(set_, percorso);
        Data(percorso, data);
        return percorso;
    }
    static void Data(const std::string& percorso, TDateTime data) {
        int a, m, g, o, n, s, ms;
        DecodeDate(data, a, m, g);
        DecodeTime(data, o, n, s, ms);
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0, so March 2026 becomes 126 and 2.
        tm.tm_year = a - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = g;
        tm.tm_hour = o;
        tm.tm_min = n;
        tm.tm_sec = s;
        // Lets mktime work out whether daylight saving applies. A fixed 0 would move summer dates
        // by an hour where it is observed.
        tm.tm_isdst = -1;
        // The file clock may count from another epoch than the system clock, so the distance from
        // now is measured on one and added to the other.
        const auto quando = fs::file_time_type::clock::now() +
                            (std::chrono::system_clock::from_time_t(std::mktime(&tm)) -
                             std::chrono::system_clock::now());
        fs::last_write_time(percorso, quando);
    }
    static std::vector<std::string> Membri(const std::string& archivio) {
        TUnZip unzip;
        unzip.AcceptDeflate = true;
        unzip.Open(archivio);
        std::vector<std::string> nomi;
        for (const TZipEntry& e : unzip.Entries()) nomi.push_back(e.Name);
        // Sorted so that comparisons do not depend on the order inside the archive; expected lists
        // must be sorted too, which puts "Config/..." before "Shared/...".
        std::sort(nomi.begin(), nomi.end());
        return nomi;
    }
    // One entry per row from the top, holding name, date and size as displayed, so tests check the
    // formatting as well as the order.
    static std::vector<std::vector<std::string>> Righe(const TFormGestioneBackup& form) {
        std::vector<std::vector<std::string>> righe;
        for (int i = 0; i < form.ListaBackup->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* riga = form.ListaBackup->topLevelItem(i);
            righe.push_back({S(riga->text(0)), S(riga->text(1)), S(riga->text(2))});
        }
        return righe;
    }
    static std::string Scelto(const TFormGestioneBackup& form) {
        const QTreeWidgetItem* riga = form.ListaBackup->currentItem();
        // A tree can have a current row that is not selected. Both are required, and an empty
        // string means that no row is chosen.
        return riga && riga->isSelected() ? S(riga->text(0)) : std::string();
    }
    static void Clic(QPushButton* pulsante) { QTest::mouseClick(pulsante, Qt::LeftButton); }
    // Whatever a restore may have left beside or inside the data folder.
    std::vector<std::string> Appoggi() const {
        std::vector<std::string> trovati;
        // The temporary root is the parent of the data folder, so searching both finds working
        // copies left next to the data as well as in it.
        for (const std::string& cartella : {dir_.Path(), set_.sourceFolder})
            for (const std::string& nome : ListFolder(cartella, "*ripristino~*", true, true))
                trovati.push_back(nome);
        return trovati;
    }

    // Relative to the data folder, with forward slashes. The same text is the member name in the
    // archive, so it serves for both file access and member lists.
    static constexpr const char* kDitta = "Shared/Data/Ditta.DAT";
    static constexpr const char* kIni = "Config/Brumelta/ZelvanoVantix3.ini";
    TempDir dir_;
    salvorias::Impostazioni set_;
};

TEST_F(GestioneBackupTest, ListsTheSetsBackupsNewestFirstWithDateAndSize) {
    // Created in neither ascending nor descending date order, so the expected rows can only come
    // from sorting. The upper-case extension of the third shows that case is ignored.
    Backup("vecchio.bkp", EncodeDate(2025, 1, 5) + EncodeTime(8, 30, 0, 0));
    Backup("recente.bkp", EncodeDate(2026, 12, 20) + EncodeTime(17, 4, 0, 0));
    Backup("medio.BKP", EncodeDate(2026, 3, 1) + EncodeTime(9, 0, 0, 0));
    // Not the set's: another set's archive, a file that is no archive, another extension.
    TZip altro;
    // It carries the set's extension and is a real archive, so only its comment can keep it out of
    // the list.
    altro.FileName = set_.backupFolder + "Reports.bkp";
    altro.Comment = "Zelvano_ZvReports";
    altro.AddBytes("FT.frf", "x");
    altro.Save();
    WriteFileAtomically(set_.backupFolder + "testo.bkp", "non un archivio");
    salvorias::Comprimi(set_, set_.backupFolder + "copia.zip");

    TFormGestioneBackup form(set_);
    EXPECT_EQ(form.objectName().toStdString(), "FormGestioneBackup");
    EXPECT_EQ(S(form.LblCartella->text()), "Cartella dei backup: " + set_.backupFolder);
    const auto righe = Righe(form);
    ASSERT_EQ(righe.size(), 3u);
    EXPECT_EQ(righe[0][0], "recente.bkp");
    EXPECT_EQ(righe[0][1], "20/12/2026 17:04");
    EXPECT_EQ(righe[1][0], "medio.BKP");
    EXPECT_EQ(righe[2][0], "vecchio.bkp");
    EXPECT_EQ(righe[2][1], "05/01/2025 08:30");
    // The size is taken from the disk because it depends on compression. It is rounded up to whole
    // kilobytes: 2049 bytes give 3072 / 1024, that is 3.
    const std::int64_t byte = FileSize(set_.backupFolder + "recente.bkp");
    EXPECT_EQ(righe[0][2], std::to_string((byte + 1023) / 1024) + " KB");
    // The newest backup is selected on opening, which is why Restore is enabled without a click.
    EXPECT_EQ(Scelto(form), "recente.bkp");
    EXPECT_TRUE(form.BtnRipristina->isEnabled());

    EXPECT_EQ(RenderProblems(form, QSize(620, 380), "FormGestioneBackup"),
              std::vector<std::string>{});
}

TEST_F(GestioneBackupTest, AnEmptyFolderSaysSoAndOffersOnlyCreateAndFolder) {
    TFormGestioneBackup form(set_);
    EXPECT_EQ(form.ListaBackup->topLevelItemCount(), 0);
    EXPECT_EQ(S(form.LblStato->text()), "Nessun backup in questa cartella.");
    // Restore and Delete act on the selected row, and here there is none.
    EXPECT_FALSE(form.BtnRipristina->isEnabled());
    EXPECT_FALSE(form.BtnElimina->isEnabled());
    EXPECT_TRUE(form.BtnCrea->isEnabled());
    EXPECT_TRUE(form.BtnCambiaCartella->isEnabled());
}

TEST_F(GestioneBackupTest, SizesGroupThousandsInKilobytes) {
    const std::string grande = set_.backupFolder + "grande.bkp";
    TZip zip;
    zip.FileName = grande;
    // Built by hand to control the size, so it needs the comment that marks an archive as this
    // set's, product and set name joined by an underscore.
    zip.Comment = "ZelvanoVantix_ZelvanoVantix";
    // Stored, because a run of one letter would deflate to almost nothing. The data is 1263617
    // bytes, one more than 1234 KB, and the archive's headers may add up to 1023 more before the
    // rounded figure leaves 1235.
    zip.Compression = TZipCompression::zcStore;
    zip.AddBytes("a", std::string(1024 * 1234 + 1, 'a'));
    zip.Save();
    TFormGestioneBackup form(set_);
    ASSERT_EQ(form.ListaBackup->topLevelItemCount(), 1);
    EXPECT_EQ(S(form.ListaBackup->topLevelItem(0)->text(2)),
              "1.235 KB");  // 1234 KB and a little, rounded up with the header bytes
}

TEST_F(GestioneBackupTest, CreateMakesTheLibrarysArchiveUnderAProposedNameAndSelectsIt) {
    // An older backup already in the list shows that the new one is added at the top and takes the
    // selection.
    Backup("vecchio.bkp", EncodeDate(2025, 1, 5));
    TFormGestioneBackup form(set_);
    ScriptedUi ui;
    Clic(form.BtnCrea);
    // Success opens no box; it is reported in the status label alone.
    EXPECT_TRUE(ui.History().empty());

    const auto righe = Righe(form);
    ASSERT_EQ(righe.size(), 2u);
    const std::string nome = righe[0][0];
    EXPECT_TRUE(nome.starts_with("ZelvanoVantix_")) << nome;
    EXPECT_TRUE(nome.ends_with(".bkp")) << nome;
    // The name carries the time of the click, so only its ends and its length can be checked. The
    // length also shows that no " (2)" was added.
    EXPECT_EQ(nome.size(), std::string("ZelvanoVantix_2026-12-27_04-15-30.bkp").size()) << nome;
    EXPECT_EQ(Scelto(form), nome);
    EXPECT_EQ(S(form.LblStato->text()), "Backup " + nome + " creato.");
    // The same archive "_ComprimiBackup" makes: the data without the backups, the set's comment.
    const std::string archivio = set_.backupFolder + nome;
    EXPECT_EQ(Membri(archivio), (std::vector<std::string>{kIni, kDitta}));
    EXPECT_EQ(salvorias::CommentoArchivio(archivio), "ZelvanoVantix_ZelvanoVantix");
    // Creating a backup also records its folder as the remembered one.
    EXPECT_EQ(salvorias::CartellaRicordata(set_), set_.backupFolder);
}

TEST_F(GestioneBackupTest, ProposedNamesNeverTakeAnExistingFile) {
    // A fixed moment makes the whole name predictable, down to the zero-padded fields.
    const TDateTime quando = EncodeDate(2026, 2, 3) + EncodeTime(4, 5, 6, 0);
    const std::string cartella = set_.backupFolder;
    EXPECT_EQ(salvorias::NomeProposto(set_, cartella, quando),
              "ZelvanoVantix_2026-02-03_04-05-06.bkp");
    // Plain files, not archives: a name counts as taken whatever the file holds. With the bare
    // name and " (2)" in use, the next free one is " (3)".
    WriteFileAtomically(cartella + "ZelvanoVantix_2026-02-03_04-05-06.bkp", "x");
    WriteFileAtomically(cartella + "ZelvanoVantix_2026-02-03_04-05-06 (2).bkp", "x");
    EXPECT_EQ(salvorias::NomeProposto(set_, cartella, quando),
              "ZelvanoVantix_2026-02-03_04-05-06 (3).bkp");
}

TEST_F(GestioneBackupTest, CreateThatCannotWriteSaysSoAndKeepsTheList) {
    Backup("vecchio.bkp", EncodeDate(2025, 1, 5));
    TFormGestioneBackup form(set_);
    // The data folder is gone: there is nothing to back up.
    fs::remove_all(set_.sourceFolder);
    ScriptedUi ui;
    // Answers are queued before the click, because the box opens while the click is being handled.
    ui.AnswerMessage(IDOK);
    Clic(form.BtnCrea);
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().message.kind, TMessageKind::Error);
    EXPECT_EQ(ui.Last().caption, "Gestione backup");
    EXPECT_EQ(ui.Last().text,
              "Il backup non è stato creato. La cartella " + set_.sourceFolder + " non esiste.");
    EXPECT_EQ(Righe(form).size(), 1u);
    // Still one file, so the failed attempt left no partial archive behind.
    EXPECT_EQ(ListFolder(set_.backupFolder, "*").size(), 1u);
}

TEST_F(GestioneBackupTest, DeleteAsksAndDeletesOnlyOnYes) {
    Backup("vecchio.bkp", EncodeDate(2025, 1, 5) + EncodeTime(8, 30, 0, 0));
    // Dated without a time, hence the 00:00 in the question. As the newest it is the selected row,
    // so it is the one Delete acts on.
    const std::string recente = Backup("recente.bkp", EncodeDate(2026, 12, 20));
    TFormGestioneBackup form(set_);
    ScriptedUi ui;
    ui.AnswerMessage(IDNO);
    Clic(form.BtnElimina);
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().message.kind, TMessageKind::Question);
    EXPECT_EQ(ui.Last().message.buttons, TMessageButtons::YesNo);
    EXPECT_EQ(ui.Last().message.defaultButton, 1);
    EXPECT_EQ(ui.Last().text,
              "Eliminare definitivamente il backup recente.bkp del 20/12/2026 00:00?");
    EXPECT_TRUE(FileExists(recente));
    EXPECT_EQ(Righe(form).size(), 2u);

    // The window is still open after the No, and the same button asks again. This time the file
    // goes, the list is reloaded and the older backup stays.
    ui.AnswerMessage(IDYES);
    Clic(form.BtnElimina);
    EXPECT_FALSE(FileExists(recente));
    const auto righe = Righe(form);
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0][0], "vecchio.bkp");
    EXPECT_EQ(S(form.LblStato->text()), "Backup recente.bkp eliminato.");
    EXPECT_TRUE(FileExists(set_.backupFolder + "vecchio.bkp"));
}

TEST_F(GestioneBackupTest, RestoreAsksThenPutsTheBackupsDataBackAndClosesTheWindow) {
    Backup("copia.bkp", EncodeDate(2026, 12, 20) + EncodeTime(10, 15, 0, 0));
    // Both edits come after the backup: a changed file that must return to "ditte", and a new one
    // that the backup does not know.
    Scrivi(kDitta, "cambiato");
    Scrivi("Shared/Data/Nuovo.DAT", "dopo il backup");
    TFormGestioneBackup form(set_);
    ScriptedUi ui;
    // The refusal comes first, while the changed data can still show that nothing was touched.
    ui.AnswerMessage(IDNO);
    Clic(form.BtnRipristina);
    EXPECT_EQ(ui.Last().text,
              "Ripristinare il backup copia.bkp del 20/12/2026 10:15?\nI dati attuali saranno "
              "sostituiti da quelli del backup.");
    EXPECT_EQ(ui.Last().message.defaultButton, 1);
    EXPECT_EQ(Leggi(kDitta), "cambiato");
    EXPECT_FALSE(form.Ripristinato());

    ui.AnswerMessage(IDYES);
    Clic(form.BtnRipristina);
    EXPECT_EQ(Leggi(kDitta), "ditte");
    EXPECT_EQ(Leggi(kIni), "[Backup]\r\n");
    // A restore gives back the saved state: a file written after the backup goes.
    EXPECT_FALSE(FileExists(set_.sourceFolder + "Shared/Data/Nuovo.DAT"));
    EXPECT_TRUE(form.Ripristinato());
    // mrOk tells the caller that the data was replaced; closing by the button gives mrCancel
    // instead.
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(Appoggi(), std::vector<std::string>{});
}

// How a restore can fail; each leaves the data exactly as it was.
struct GuastoCase {
    // Also the name of the generated test, and compared as text in the test body to choose the
    // damage. Renaming a damage case here without changing that comparison would leave its archive
    // or folder intact.
    const char* name;
    // What the error box says after "Il backup non è stato ripristinato. "; "%A" stands for the
    // archive, "%F" for the company file's path.
    const char* testo;
    int renameFallito;  // the file layer's rename that fails (0: none)
};

// Inherits SetUp and the helpers, so each case starts from a fresh tree and the damage done by one
// cannot reach the next.
class RipristinoFallitoTest : public GestioneBackupTest,
                              public testing::WithParamInterface<GuastoCase> {};

TEST_P(RipristinoFallitoTest, LeavesTheDataAsItWas) {
    const GuastoCase& c = GetParam();
    const std::string archivio = Backup("copia.bkp", EncodeDate(2026, 12, 20));
    const std::string nome = c.name;
    if (nome == "DamagedLastMember") {
        // The last member's bytes no longer match its CRC: with the others already checked
        // and staged, nothing may be written.
        TUnZip unzip;
        unzip.AcceptDeflate = true;
        unzip.Open(archivio);
        const TZipEntry& ultimo = unzip.Entries().back();
        std::string bytes = ReadFileBytes(archivio);
        // A zip local header is 30 fixed bytes, then the name, then the data when there is no
        // extra field. For "Shared/Data/Ditta.DAT", 21 characters long, the data starts 51 bytes
        // after the header offset.
        const std::size_t dati = ultimo.HeaderOffset + 30 + ultimo.Name.size();
        // XOR with a non-zero value is certain to change the byte, while the archive keeps its
        // length and its directory stays valid.
        bytes[dati] = static_cast<char>(bytes[dati] ^ 0x5A);
        WriteFileAtomically(archivio, bytes);
    } else if (nome == "MemberWouldReplaceAFolder") {
        // A folder takes the ini file's path, and the folder inside it keeps it from being empty,
        // so it cannot simply be swapped for a file.
        fs::remove(set_.sourceFolder + kIni);
        ForceDirectories(set_.sourceFolder + kIni + "/dentro");
    }
    // Both files differ from the backup, so a file restored before the failure would show.
    Scrivi(kDitta, "cambiato");
    // Skipped in the folder case, where the ini path is now a directory and cannot be written as a
    // file.
    if (nome != "MemberWouldReplaceAFolder") Scrivi(kIni, "[Backup]\r\nUltimoBackup=1\r\n");
    // Taken after the damage and the edits, just before the window is used: this is the state a
    // failed restore must leave. Keying by path makes the comparison independent of the order in
    // which the folder is walked.
    std::map<std::string, std::string> prima;
    for (const auto& e : fs::recursive_directory_iterator(set_.sourceFolder))
        if (e.is_regular_file()) prima[e.path().string()] = ReadFileBytes(e.path().string());

    TFormGestioneBackup form(set_);
    ScriptedUi ui;
    // Yes to the question, then OK to the error box, which accounts for the two entries expected
    // in the history.
    ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
    {
        // Two members are staged with one rename each; then both old files step aside and the
        // new ones take their places.
        FailingFileLayer file(0, c.renameFallito);
        // Installed only for the cases that count renames, and just around the click, so the
        // test's own writes are not counted. It is destroyed with the block, before the results
        // are read.
        std::optional<ScopedFileLayer> strato;
        if (c.renameFallito) strato.emplace(file);
        Clic(form.BtnRipristina);
    }
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(ui.Last().message.kind, TMessageKind::Error);
    // The table is constant while the temporary paths are known only at run time, so the
    // placeholders are filled in here.
    std::string atteso = StringReplace(c.testo, "%A", archivio, rfReplaceAll);
    atteso = StringReplace(atteso, "%F", set_.sourceFolder + kDitta, rfReplaceAll);
    EXPECT_EQ(ui.Last().text, "Il backup non è stato ripristinato. " + atteso);

    std::map<std::string, std::string> dopo;
    for (const auto& e : fs::recursive_directory_iterator(set_.sourceFolder))
        if (e.is_regular_file()) dopo[e.path().string()] = ReadFileBytes(e.path().string());
    // Equal maps rule out changed, missing and extra files in one comparison.
    EXPECT_EQ(dopo, prima);
    EXPECT_EQ(Appoggi(), std::vector<std::string>{});
    EXPECT_FALSE(form.Ripristinato());
    // The result is still zero, where a successful restore sets mrOk.
    EXPECT_EQ(form.result(), 0);
}

// Shared by the two rename cases. "%F" is the company file in both, since it is the second member
// and each case fails on the second file.
constexpr const char* kNonRipristinato =
    "Impossibile ripristinare il file %F: i dati sono stati lasciati come erano prima del "
    "ripristino.";

// With two members the renames run 1 and 2 for staging, 3 and 4 for moving the old files aside, 5
// and 6 for putting the new ones in. So 4 stops at the second old file and 6 at the second new
// one. Adding a file to the archived data in SetUp would shift these numbers.
INSTANTIATE_TEST_SUITE_P(
    Guasti, RipristinoFallitoTest,
    testing::Values(
        GuastoCase{"DamagedLastMember",
                   "Il backup %A è danneggiato (file Shared/Data/Ditta.DAT): nessun dato è "
                   "stato modificato.",
                   0},
        GuastoCase{"MemberWouldReplaceAFolder",
                   "Il file Config/Brumelta/ZelvanoVantix3.ini del backup prenderebbe il posto "
                   "di una cartella: nessun dato è stato modificato.",
                   0},
        // The first old file has stepped aside when the second cannot; the first new file is
        // in place when the second cannot be put in.
        GuastoCase{"SecondOldFileCannotStepAside", kNonRipristinato, 4},
        GuastoCase{"SecondNewFileCannotBePutIn", kNonRipristinato, 6}),
    [](const testing::TestParamInfo<GuastoCase>& info) { return info.param.name; });

TEST_F(GestioneBackupTest, ChangeFolderListsTheChosenFolderAndRemembersIt) {
    Backup("qui.bkp", EncodeDate(2025, 1, 5));
    const std::string altra = dir_.File("chiavetta/");
    ForceDirectories(altra);
    salvorias::Comprimi(set_, altra + "laggiu.bkp");
    // Sets the remembered folder explicitly, so the later check on it shows a change made by the
    // window.
    salvorias::RicordaCartella(set_, set_.backupFolder);
    TFormGestioneBackup form(set_);
    ASSERT_EQ(Righe(form)[0][0], "qui.bkp");

    ScriptedUi ui;
    // No value stands for a cancelled folder choice, which must leave the current folder alone.
    ui.AnswerFile(std::nullopt);
    Clic(form.BtnCambiaCartella);
    EXPECT_EQ(ui.Last().what, "folder");
    EXPECT_EQ(ui.Last().caption, "Scegliere la cartella dei backup");
    EXPECT_EQ(form.Cartella(), set_.backupFolder);

    // Chosen without a trailing slash; the window reports it with one, equal to `altra`, the form
    // to which file names can be appended directly.
    ui.AnswerFile(dir_.File("chiavetta"));
    Clic(form.BtnCambiaCartella);
    EXPECT_EQ(form.Cartella(), altra);
    EXPECT_EQ(S(form.LblCartella->text()), "Cartella dei backup: " + altra);
    const auto righe = Righe(form);
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0][0], "laggiu.bkp");
    // Remembered where "_GetBackupPath" reads it, and where the window opens next time.
    EXPECT_EQ(salvorias::CartellaRicordata(set_), altra);
    // A second window on the same set opens on the remembered folder without being told about the
    // change.
    TFormGestioneBackup dopo(set_);
    EXPECT_EQ(dopo.Cartella(), altra);

    // The folder choice is answered first and the error box second, so Last() is the box. The
    // window stays on the previous folder.
    ui.AnswerFile(dir_.File("non-esiste")).AnswerMessage(IDOK);
    Clic(form.BtnCambiaCartella);
    EXPECT_EQ(ui.Last().text, "La cartella " + dir_.File("non-esiste") + " non esiste.");
    EXPECT_EQ(form.Cartella(), altra);
}

TEST_F(GestioneBackupTest, CloseEndsTheWindowWithoutARestore) {
    TFormGestioneBackup form(set_);
    Clic(form.BtnChiudi);
    // Close gives mrCancel, and Ripristinato() stays false, so a caller can tell that the data was
    // not replaced.
    EXPECT_EQ(form.result(), mrCancel);
    EXPECT_FALSE(form.Ripristinato());
}

}  // namespace
