// The health-expense windows through their widgets: the settings form's lists, include boxes,
// secrets, Java search and refusals; the export choice's modes, name completion and remembered
// folder; the error detail viewer over the installed interface and a CSV of the service. Each
// is rendered to a PNG.
#include <sys/stat.h>

#include <QApplication>
#include <QButtonGroup>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include "Support/Binding.h"
#include "Support/ConfermaLista.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "datastore/engine/MemTable.h"
#include "fiscal/SceltaEsportazioneSistemaTS.h"
#include "fiscal/StrumentiFiscali.h"
#include "fiscal/TabellaDettaglioErroriCSV.h"
#include "fiscal/TabellaSistemaTS.h"
#include "platform/base/Codec.h"
#include "platform/base/FormatSettings.h"
#include "tests/datastore/DataFolder.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/testkit/FormRender.h"

namespace {

// Widget text is compared as std::string, so that it can stand beside literals and table fields in
// one expectation.
std::string T(const QString& q) {
    return S(q);
}

// Each test gets its own data folder and a scripted user. The tests drive the widgets directly,
// then read the parameter table, the configuration or the files to see what the window did.
class FormeTS : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // These settings are a shared global, not an argument of the windows, so they are set
        // before Crea() and before a form is built.
        FormatSettings = TFormatSettings::Italian();
        InstallaImmagini(AppDir());
        Crea();
    }
    // An executable file at `relativo` inside the test folder; its path.
    std::string Java(const std::string& relativo) {
        // The relative path is joined as it is, which relies on Shared() ending with a separator.
        // Missing folders in between, such as "jdk/bin/", are created before the file is written.
        const std::string p = Shared() + relativo;
        ForceDirectories(ExtractFilePath(p));
        WriteFileAtomically(p, "#!/bin/sh\nexit 0\n");
        // The write is given no mode, so the execute permission is added afterwards: 0755 lets the
        // owner write and everyone read and run the script.
        chmod(p.c_str(), 0755);
        return p;
    }
    TvekMemTable& Parametri() { return vantix->TabellaSistemaTS; }
    // Leaves the table with exactly one row, whatever it held before. `totali` sets both the total
    // and the VAT box, and the password is stored as given, so the caller decides whether it is
    // already encrypted.
    void Riga(bool totali, const std::string& password) {
        TvekMemTable& t = Parametri();
        // The table may still be closed when no form has been shown yet. Emptying it afterwards
        // keeps repeated calls, as in LeInclusioniSeguonoIlTotale, from piling up rows.
        if (!t.Active()) t.Open();
        t.EmptyTable();
        t.Append();
        t.FieldByName("EsportaTotale")->SetAsBoolean(totali);
        t.FieldByName("IncludiIva")->SetAsBoolean(totali);
        t.FieldByName("Password")->SetAsString(password);
        t.FieldByName("TipoSpesa")->SetAsString("FC");
        t.Post();
    }
    // Answers are queued before the action that asks for them, because the window asks from inside
    // the click or call and cannot wait for the test. History() and Last() then give what was
    // asked.
    ScriptedUi ui;
};

// --- settings --------------------------------------------------------------------------------

TEST_F(FormeTS, ParametriVociDelleListeETitolo) {
    TFormTabellaSistemaTS form;
    form.FormShow();
    EXPECT_EQ(T(form.windowTitle()), "Parametri SistemaTS");
    // Twelve expense codes and an empty entry at index 0, so the codes run from index 1 to 12.
    ASSERT_EQ(form.EditKS_TipoSpesa->count(), 13);
    EXPECT_EQ(T(form.EditKS_TipoSpesa->itemText(0)), "");
    EXPECT_EQ(T(form.EditKS_TipoSpesa->itemText(1)), "TK - Ticket");
    // The two trailing blanks belong to the item's text, and the comparison is exact.
    EXPECT_EQ(T(form.EditKS_TipoSpesa->itemText(8)), "CT - Cure Termali  ");
    EXPECT_EQ(T(form.EditKS_TipoSpesa->itemText(12)), "AA - Altre spese");
    ASSERT_EQ(form.EditKS_FlagTipoSpesa->count(), 3);
    EXPECT_EQ(T(form.EditKS_FlagTipoSpesa->itemText(2)), "2");
    ASSERT_EQ(form.EditKS_Ambiente->count(), 2);
    EXPECT_EQ(T(form.EditKS_Ambiente->itemText(1)), "1 - Produzione");
    // A first start has its one row, which can only be modified.
    EXPECT_EQ(Parametri().RecordCount(), 1);
    EXPECT_FALSE(form.BtnAggiungi->isEnabled());
    EXPECT_FALSE(form.BtnElimina->isEnabled());
    for (TEdit* pw : {form.EditPW_Password, form.EditPW_Pincode, form.EditPW_CertPassphrase})
        EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
}

TEST_F(FormeTS, LeInclusioniSeguonoIlTotale) {
    struct Caso {
        bool totali;
        bool abilitate;
    };
    // Each case stores its row first and then builds a new form, so the boxes show what was loaded
    // and not what the previous case left behind.
    for (const Caso& c : {Caso{true, true}, Caso{false, false}}) {
        Riga(c.totali, "");
        TFormTabellaSistemaTS form;
        form.FormShow();
        EXPECT_EQ(form.EditB_IncludiIva->isEnabled(), c.abilitate);
        EXPECT_EQ(form.EditB_IncludiIva->isChecked(), c.totali);
        // The row holds only "FC"; the form has to find the list entry that starts with that code
        // and select it. The trailing blank is again part of the entry.
        EXPECT_EQ(T(form.EditKS_TipoSpesa->currentText()), "FC - Farmaco, anche omeopatico. ");
    }
    Riga(true, "");
    TFormTabellaSistemaTS form;
    form.FormShow();
    // Ticked by hand, since Riga() does not set it. Without this tick, finding the box clear after
    // the first click would prove nothing.
    form.EditB_IncludiContributi->setChecked(true);
    // The stored row has the total on, so this first click turns it off: the include boxes must be
    // both disabled and cleared.
    QTest::mouseClick(form.EditB_EsportaTotale, Qt::LeftButton);
    EXPECT_FALSE(form.EditB_IncludiIva->isEnabled());
    EXPECT_FALSE(form.EditB_IncludiIva->isChecked());
    EXPECT_FALSE(form.EditB_IncludiContributi->isChecked());
    // The second click turns the total on again. The box can be used once more, but the tick it
    // had before the first click does not come back.
    QTest::mouseClick(form.EditB_EsportaTotale, Qt::LeftButton);
    EXPECT_TRUE(form.EditB_IncludiContributi->isEnabled());
    EXPECT_FALSE(form.EditB_IncludiContributi->isChecked());
}

TEST_F(FormeTS, RifiutiNellOrdineEPoiSalvataggioCifrato) {
    // The launcher exists from the start, so the refusals below depend on what is typed in the
    // form and not on a missing runtime.
    const std::string java = Java("jdk/bin/java");
    TFormTabellaSistemaTS form;
    form.FormShow();
    struct Caso {
        int ambiente;
        std::string percorso;
        const char* messaggio;
    };
    // Each case passes the check that stopped the one before it. The first has both environment
    // and path missing and reports the environment, which shows the order; the second has an
    // environment but no path; the third names a folder "vuota" that is never created.
    const Caso casi[] = {
        {-1, "", "E' necessario indicare in quale ambiente verranno inviati i dati"},
        {0, "", "E' necessario specificare un percorso Java"},
        {1, Shared() + "vuota", "Il percorso Java non sembra essere valido"},
    };
    for (const Caso& c : casi) {
        form.EditKS_Ambiente->setCurrentIndex(c.ambiente);
        form.EditS_PathJava->setText(Q(c.percorso));
        // Typed again in every round, because a refusal puts the stored, empty value back in the
        // box.
        form.EditS_Utente->setText("NUOVO");
        QTest::mouseClick(form.BtnAggiorna, Qt::LeftButton);
        EXPECT_EQ(T(form.LabelInfo->text()), c.messaggio);
        EXPECT_EQ(Parametri().FieldByName("Utente")->AsString(), "");
    }
    // A refused row shows the stored values again.
    EXPECT_EQ(T(form.EditS_Utente->text()), "");
    form.EditS_Utente->setText("NUOVO");
    form.EditKS_Ambiente->setCurrentIndex(1);
    // The Java home is enough: its launcher is in "bin".
    form.EditS_PathJava->setText(Q(Shared() + "jdk"));
    form.EditPW_Password->setText("segreto");
    form.EditPW_Pincode->setText("1234");
    QTest::mouseClick(form.BtnAggiorna, Qt::LeftButton);
    TvekMemTable& t = Parametri();
    EXPECT_EQ(t.FieldByName("Utente")->AsString(), "NUOVO");
    EXPECT_EQ(t.FieldByName("Ambiente")->AsInteger(), 1);
    // Comparing two separate encryptions works only because the same text gives the same result
    // each time. The PIN is checked the other way round, by decrypting the stored field.
    EXPECT_EQ(t.FieldByName("Password")->AsString(), EncryptPasswordField("segreto"));
    EXPECT_EQ(DecryptPasswordField(t.FieldByName("Pincode")->AsString()), "1234");
    // The row reached the shared file, read back by a fresh load.
    t.EmptyTable();
    // The table was emptied just above, so the values checked next can come only from this load.
    dc->CaricaTabella(true, &t, "Data", "SistemaTS");
    EXPECT_EQ(t.FieldByName("Utente")->AsString(), "NUOVO");
    // The path is kept as typed, here the Java home. CercaJava() finds the launcher below it: from
    // "jdk" it arrives at "jdk/bin/java".
    EXPECT_EQ(PercorsoJava(&t), Shared() + "jdk");
    EXPECT_EQ(CercaJava(PercorsoJava(&t)).Percorso, java);
}

TEST_F(FormeTS, UnSegretoInChiaroSiLeggeESiCifraAlSalvataggio) {
    // Here the launcher lies directly in the chosen folder, with no "bin" in between, and the save
    // must accept that too.
    Java("jre/java");
    Riga(false, "vecchia");
    TFormTabellaSistemaTS form;
    form.FormShow();
    EXPECT_EQ(T(form.EditPW_Password->text()), "vecchia");
    // Riga() sets neither environment nor Java path, and the save refuses a row without them, so
    // both are filled in before the click.
    form.EditKS_Ambiente->setCurrentIndex(0);
    form.EditS_PathJava->setText(Q(Shared() + "jre"));
    QTest::mouseClick(form.BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Parametri().FieldByName("Password")->AsString(), EncryptPasswordField("vecchia"));
    // Fills the boxes again from the row, whose password is now encrypted. The same plain text
    // must come back, so both stored forms are readable.
    form.MostraRecord();
    EXPECT_EQ(T(form.EditPW_Password->text()), "vecchia");
}

TEST_F(FormeTS, LaRicercaDiJavaElencaOgniRuntimeEScriveQuelloScelto) {
    // The two launchers lie at different depths below the chosen folder, so the search has to go
    // down through the subfolders to list both.
    const std::string a = Java("runtime/jdk17/bin/java");
    const std::string b = Java("runtime/altri/jre8/bin/java");
    TFormTabellaSistemaTS form;
    form.FormShow();
    // The order of the answers follows the button: first the folder is asked for, then the list of
    // what was found there.
    ui.AnswerFile(Shared() + "runtime");
    std::vector<std::string> voci;
    // Runs while the click below is still being handled. It stands in for the user: it notes the
    // entries, ticks one and confirms.
    ui.AnswerModal([&](QDialog& d) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(d);
        EXPECT_EQ(T(lista.windowTitle()), "Seleziona percorso JRE");
        for (int i = 0; i < lista.Lista->count(); ++i) {
            voci.push_back(T(lista.Lista->item(i)->text()));
            EXPECT_EQ(lista.Lista->item(i)->checkState(), Qt::Unchecked);
        }
        // No entry is ticked beforehand, so the choice is made here. The list's order is not
        // fixed, which is why either path is accepted further down.
        lista.Lista->item(1)->setCheckState(Qt::Checked);
        lista.BtnConfermaClick();
        return d.result();
    });
    QTest::mouseClick(form.BtnCercaJava, Qt::LeftButton);
    // Sorting removes the dependence on the search order. "runtime/altri" comes before
    // "runtime/jdk17", hence b before a.
    std::sort(voci.begin(), voci.end());
    EXPECT_EQ(voci, (std::vector<std::string>{b, a}));
    EXPECT_FALSE(T(form.EditS_PathJava->text()).empty());
    EXPECT_TRUE(T(form.EditS_PathJava->text()) == a || T(form.EditS_PathJava->text()) == b);
    EXPECT_TRUE(CercaJava(T(form.EditS_PathJava->text())).Trovato);
    EXPECT_EQ(ui.History()[0].caption, "Seleziona la cartella contenente la JRE");
    // A cancelled folder choice changes nothing.
    const QString prima = form.EditS_PathJava->text();
    // An empty optional plays the cancelled folder dialog. No list is scripted after it, since
    // none should open.
    ui.AnswerFile(std::nullopt);
    QTest::mouseClick(form.BtnCercaJava, Qt::LeftButton);
    EXPECT_EQ(form.EditS_PathJava->text(), prima);
}

TEST_F(FormeTS, ParametriResi) {
    Riga(true, EncryptPasswordField("x"));
    TFormTabellaSistemaTS form;
    for (QSize size : {QSize(760, 560), QSize(1100, 700)}) {
        const std::string png = "ParametriSistemaTS-" + std::to_string(size.width());
        // An empty list means that no problem was found at that size. The width in the image name
        // keeps the two renderings apart, as in "ParametriSistemaTS-760".
        EXPECT_EQ(RenderProblems(form, size, png), std::vector<std::string>{}) << png;
    }
}

// --- export choice ---------------------------------------------------------------------------

TEST_F(FormeTS, SceltaAllInizioNienteSceltoEPrimaOperazione) {
    // Written before FormShow(), which fills the file name box with the remembered folder.
    GetConfigurazione()->WriteString("Persistence", "PercorsoXmlSistemaTS", "/dati/export/");
    TFormSceltaEsportazioneSistemaTS form;
    form.FormShow();
    EXPECT_EQ(T(form.windowTitle()), "Scelta esportazione SistemaTS");
    // No radio button is checked yet, reported as -1; the modes themselves start at 0. The confirm
    // button stays disabled until one is chosen.
    EXPECT_EQ(form.Modalita(), -1);
    EXPECT_FALSE(form.BtnConferma->isEnabled());
    // Only the code letter is returned, not the text of the entry.
    EXPECT_EQ(form.TipoOperazione(), "I");
    EXPECT_EQ(form.FileName(), "/dati/export/");
    ASSERT_EQ(form.EditKS_TipoOperazione->count(), 4);
    EXPECT_EQ(T(form.EditKS_TipoOperazione->itemText(2)), "R - Rimborso");
    QTest::mouseClick(form.Voci->button(2), Qt::LeftButton);
    EXPECT_TRUE(form.BtnConferma->isEnabled());
    EXPECT_EQ(T(form.Voci->button(2)->text()), "Esporta ed invia a SistemaTS");
    EXPECT_EQ(form.EditS_Filename->Filter, "File XML (*.xml)|*.xml|Tutti i file (*.*)|*.*");
    // Mode 3 is the spreadsheet export, so choosing it replaces the XML filter with the XLS one.
    QTest::mouseClick(form.Voci->button(3), Qt::LeftButton);
    EXPECT_EQ(form.EditS_Filename->Filter, "File XLS (*.xls)|*.XLS|Tutti i file (*.*)|*.*");
    // The folder alone is not a file: the dialog stays open.
    ui.AnswerMessage(IDOK);
    QTest::mouseClick(form.BtnConferma, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "E' necessario indicare un percorso di esportazione del file");
    // Zero is also the result of a dialog that has not been closed, so the refused confirmation
    // has not accepted it.
    EXPECT_EQ(form.result(), 0);
}

TEST_F(FormeTS, CompletamentoDelNome) {
    struct Caso {
        const char* nome;
        int modo;
        const char* testo;
        const char* atteso;
    };
    // The mode's extension is appended unless the name already ends with it in either case. In
    // mode 3 "/d/spese.xml" becomes "/d/spese.xml.xls": another extension is kept, not replaced.
    // Outer quotes are removed and a doubled quote inside them becomes one. A path ending in a
    // slash and an empty text stay as they are.
    const Caso casi[] = {
        {"SenzaEstensione", 0, "/d/spese", "/d/spese.xml"},
        {"MaiuscolaResta", 1, "/d/spese.XML", "/d/spese.XML"},
        {"VirgoletteTolte", 2, "\"/d/le spese\"", "/d/le spese.xml"},
        {"VirgolettaRaddoppiata", 0, "\"/d/a\"\"b.xml\"", "/d/a\"b.xml"},
        {"XlsDopoXml", 3, "/d/spese.xml", "/d/spese.xml.xls"},
        {"EstensioneNelMezzo", 0, "/d/spese.xml.bak", "/d/spese.xml.bak.xml"},
        {"Cartella", 0, "/d/", "/d/"},
        {"Vuoto", 0, "", ""},
    };
    for (const Caso& c : casi) {
        TFormSceltaEsportazioneSistemaTS form;
        form.ImpostaModalita(c.modo);
        form.EditS_Filename->setText(Q(c.testo));
        form.CompletaNomeFile();
        EXPECT_EQ(form.FileName(), c.atteso) << c.nome;
    }
}

TEST_F(FormeTS, ConfermaRicordaLaCartellaEDaIRisultati) {
    TFormSceltaEsportazioneSistemaTS form;
    form.FormShow();
    ui.AnswerMessage(IDOK);
    form.ImpostaModalita(0);
    // Clears the remembered folder as well. An empty box gets its own message, different from the
    // one for a folder without a file name.
    form.EditS_Filename->setText("");
    form.BtnConfermaClick();
    EXPECT_EQ(ui.Last().text, "Il campo 'Percorso' è obbligatorio.");
    // The dialog's choice is completed too.
    ui.AnswerFile(Shared() + "uscita/spese 2024");
    // The scripted answer has no extension. With mode 0 set above, ".xml" is added as soon as the
    // file is chosen, before any confirmation.
    form.EditS_Filename->Browse();
    EXPECT_EQ(form.FileName(), Shared() + "uscita/spese 2024.xml");
    form.EditKS_TipoOperazione->setCurrentIndex(1);
    QTest::mouseClick(form.BtnConferma, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.TipoOperazione(), "V");
    // Only the folder is remembered, with its final slash: "uscita/spese 2024.xml" leaves
    // "uscita/".
    EXPECT_EQ(GetConfigurazione()->ReadString("Persistence", "PercorsoXmlSistemaTS", ""),
              Shared() + "uscita/");
    // Reopened, it starts from that folder.
    TFormSceltaEsportazioneSistemaTS di_nuovo;
    di_nuovo.FormShow();
    EXPECT_EQ(di_nuovo.FileName(), Shared() + "uscita/");
}

TEST_F(FormeTS, SceltaDallaFunzioneDiIngresso) {
    // The entry function builds its own dialog, so the test can reach it only from inside the
    // modal answer.
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormSceltaEsportazioneSistemaTS&>(d);
        f.FormShow();
        f.ImpostaModalita(1);
        f.EditS_Filename->setText("/x/ts");
        f.BtnConfermaClick();
        return d.result();
    });
    const auto scelta = ScegliEsportazioneSistemaTS(nullptr);
    ASSERT_TRUE(scelta.has_value());
    EXPECT_EQ(scelta->modo, 1);
    EXPECT_EQ(scelta->tipoOperazione, "I");
    // The typed name had no extension; the confirmation completed it before the result was read.
    EXPECT_EQ(scelta->file, "/x/ts.xml");
    ui.AnswerModal([](QDialog& d) {
        dynamic_cast<TFormSceltaEsportazioneSistemaTS&>(d).BtnAnnullaClick();
        return d.result();
    });
    // Cancelling gives an empty optional, so a caller must check it before using the mode or the
    // file.
    EXPECT_FALSE(ScegliEsportazioneSistemaTS(nullptr).has_value());
}

TEST_F(FormeTS, SceltaResa) {
    TFormSceltaEsportazioneSistemaTS form;
    form.ImpostaModalita(0);
    for (QSize size : {QSize(420, 260), QSize(700, 320)}) {
        const std::string png = "SceltaEsportazioneSistemaTS-" + std::to_string(size.width());
        EXPECT_EQ(RenderProblems(form, size, png), std::vector<std::string>{}) << png;
    }
}

// --- error detail ----------------------------------------------------------------------------

class DettaglioCSV : public FormeTS {
protected:
    void SetUp() override {
        FormeTS::SetUp();
        csv = Shared() + "DettaglioCsv.csv";
        // The first description is quoted because it contains the separator, and the second is
        // not. The lines end in CR LF, and the header line has eleven columns.
        WriteFileAtomically(
            csv,
            "CF_PROPRIETARIO;COD_REGIONE;COD_ASL;COD_SSA;PARTITA_IVA;DATA_EMISSIONE;"
            "DOCUMENTO_FISCALE_DISPOSITIVO;DOCUMENTO_FISCALE_NUMERO;TIPO_SPESA;CODICE_ERRORE;"
            "DESCRIZIONE_ERRORE\r\n"
            "RSSMRA70A01F205Z;030;308;123456;01234567890;2024-03-15;1;1;FC;E0042;"
            "\"Codice fiscale del cittadino non valido; verificare\"\r\n"
            "RSSMRA70A01F205Z;030;308;12345;01234567890;2024-03-16;1;2;SP;E0043;"
            "Documento gia' presente\r\n");
    }
    std::string Interfaccia() const {
        // The interface is read from the source tree, so the test covers the very file kept there
        // and not a copy of its own.
        return std::string(ZV_SOURCE_DIR) + "/fiscal/SistemaTs/DettaglioErroriMapping.hdr";
    }
    std::string csv;
};

TEST_F(DettaglioCSV, LeRigheDelServizioNellaGriglia) {
    TFormTabellaDettaglioErroriCSV form;
    // Both paths must be set before FormShow(), which loads the rows through them.
    form.FileInterfaccia = Interfaccia();
    form.FileCSV = csv;
    form.FormShow();
    TvekMemTable& t = *form.TabellaCSV;
    // The header line is not counted as a row.
    ASSERT_EQ(t.RecordCount(), 2);
    t.First();
    EXPECT_EQ(t.FieldByName("COD_SSA")->AsString(), "123456");
    EXPECT_EQ(t.FieldByName("DESCRIZIONE_ERRORE")->AsString(),
              "Codice fiscale del cittadino non valido; verificare");
    t.Next();
    EXPECT_EQ(t.FieldByName("CODICE_ERRORE")->AsString(), "E0043");
    EXPECT_EQ(form.Model->rowCount(), 2);
    // One grid column for each of the eleven columns in the CSV header.
    EXPECT_EQ(form.Model->columnCount(), 11);
    EXPECT_EQ(form.DbGriglia->selectionBehavior(), QAbstractItemView::SelectRows);
    for (QSize size : {QSize(900, 480), QSize(1200, 600)}) {
        const std::string png = "DettaglioErroriCSV-" + std::to_string(size.width());
        EXPECT_EQ(RenderProblems(form, size, png), std::vector<std::string>{}) << png;
    }
}

TEST_F(DettaglioCSV, SalvaUnaCopiaOLoDiceSeNonPuo) {
    TFormTabellaDettaglioErroriCSV form;
    form.FileInterfaccia = Interfaccia();
    form.FileCSV = csv;
    const std::string copia = Shared() + "copia.csv";
    ui.AnswerFile(copia);
    // FormShow() was not called, so the copy depends on the file path alone and not on loaded
    // rows. The byte comparison shows that it is the file itself, not an export of the grid.
    QTest::mouseClick(form.BtnSalvaCSV, Qt::LeftButton);
    EXPECT_EQ(ReadFileBytes(copia), ReadFileBytes(csv));
    EXPECT_EQ(ui.History()[0].caption, "Salva CSV");
    // A file where the folder should be: nothing can be written there.
    ui.AnswerFile(csv + "/copia.csv").AnswerMessage(IDOK);
    // `csv` is a regular file, so no path below it can be created. Two answers are queued: the
    // chosen name, then the OK to the error message.
    form.BtnSalvaCSVClick();
    EXPECT_EQ(ui.Last().text,
              "Non è stato possibile copiare il file indicato. Potrebbe essere in uso o "
              "protetto.");
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Errore copia file");
}

TEST_F(DettaglioCSV, DallaFunzioneDiIngressoModale) {
    // Starts at -1 so that a dialog that never opened cannot be mistaken for one with an empty
    // table.
    int righe = -1;
    ui.AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TFormTabellaDettaglioErroriCSV&>(d);
        f.FormShow();
        righe = f.TabellaCSV->RecordCount();
        return 1;
    });
    MostraDettaglioErroriCSV(nullptr, Interfaccia(), csv);
    EXPECT_EQ(righe, 2);
}

}  // namespace
