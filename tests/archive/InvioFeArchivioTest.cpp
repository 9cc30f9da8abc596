// The electronic invoices from the archive window and the document list, through their widgets:
// each document loaded with its print tables before its file is written, the sending, the
// archive produced signed or not, the outcomes read, set by hand and shown, the states in the
// grid and in the index files of their own years, the window's index and the main window's
// document given back. A launcher script stands in for the tool; the last test runs the real
// stand-in tool against the fake PEC servers, from the sending to a discard notice in the grid.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include "Support/Binding.h"
#include "Support/ConfermaLista.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/DateHelpers.h"
#include "Support/Settings.h"
#include "Support/StandardPrompt.h"
#include "Support/VisualizzaTabella.h"
#include "archive/CaricaFattura.h"
#include "archive/ImmaginiElenco.h"
#include "archive/InvioFeArchivio.h"
#include "archive/ListaDocumenti.h"
#include "documents/CalcolaImporti.h"
#include "fiscal/EsitaFe.h"
#include "fiscal/FatturaElettronica.h"
#include "fiscal/StrumentiFiscali.h"
#include "mainwindow/stampa/TabelleStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "tests/archive/Archivio.h"
#include "tests/platform/fiscaltool/ToolKit.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// The dates lie in two years because every year has its own index file. Invoice number 1 exists in
// both, so a state stored by number alone, without the year, would land on the wrong document.
const TDateTime d2023 = EncodeDate(2023, 12, 30);
const TDateTime d2024 = EncodeDate(2024, 3, 15);

// A discard notice of the exchange system for one file, as the tool writes it.
std::string Scarto(const std::string& file, const std::string& errore) {
    // The caller passes the name of the XML file and the signed file's ending is added here. Each
    // call gives one closed block from BEGIN to END, so two results joined together read as two
    // notices in one answer.
    return "OK: Inizio Verifica Esito: BEGIN\r\nOK: Riferimento File: " + file +
           ".p7m\r\nOK: Descrizione: Notifica di scarto\r\nOK: Inizio Errore: BEGIN\r\n"
           "OK: Errore: " +
           errore +
           "\r\nOK: Descrizione: Partita IVA non valida\r\nOK: Suggerimento: Verificare\r\n"
           "OK: Fine Errore: END\r\nOK: Fine Verifica Esito: END\r\n";
}

// Each test starts with three stored electronic invoices: number 1 of 2023 and numbers 1 and 2 of
// 2024. The index is left on 2024, the company and mail settings are complete, and no window is
// open until a test calls Apri or opens the list.
class FeArchivio : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        SetAppDir(ZV_APP_DIR);
        // The PIN is remembered for the whole process once it has been entered. Without this a PIN
        // from an earlier test would suppress the dialog, and the answer queued by Pin would stay
        // pending.
        TFatturaElettronica::DimenticaPin();
        TvekMemTable& ditta = dc->TabellaDitta;
        ditta.Edit();
        ditta.FieldByName("Denominazione")->SetAsString("Zelvano Prove S.r.l.");
        ditta.FieldByName("CodiceFiscale")->SetAsString("01234567890");
        ditta.FieldByName("PartitaIVA")->SetAsString("01234567890");
        ditta.FieldByName("Indirizzo")->SetAsString("Via Roma 1");
        ditta.FieldByName("Citta")->SetAsString("Milano");
        ditta.FieldByName("CAP")->SetAsString("20100");
        ditta.FieldByName("Provincia")->SetAsString("MI");
        ditta.Post();
        // The servers have names that cannot be resolved, which is enough while a script stands in
        // for the tool. The last test calls Pec again with real local ports.
        Pec("smtps://smtp.example.invalid", "465", "pop3s://pop.example.invalid", "995");
        TConfigurazione* cfg = GetConfigurazione();
        cfg->WriteString("FatturaElettronica", "LibreriaFirma", Shared() + "firma.p12");
        cfg->WriteString("FatturaElettronica", "IndirizzoPecSdi", "sdi01@pec.fatturapa.it");
        cfg->WriteString("FatturaElettronica", "MittentiPecSdi", "sdi01@pec.fatturapa.it");
        stampa = std::make_unique<TStampaDocumento>(TTabelleStampa{
            &dc->TabellaClienteInFattura, &dc->TabellaArticoliInFattura, &dc->TabellaStampaArticoli,
            &dc->TabellaStampaContributi, &dc->TabellaRiepilogoIva, &dc->TabellaDettaglioCalcolo,
            &dc->TabellaRiepilogo, &dc->TabellaDiciture});
        // The archive calls this hook to fill the print tables of a document it has loaded. It
        // uses the stampa object of this fixture, so TearDown has to clear the hook before that
        // object is destroyed.
        archivio->PreparaTabelleStampa = [this] {
            stampa->PreparaRigheStampa();
            stampa->PreparaTotaliStampa(dc->TabellaClienteInFattura);
        };
        // This only counts how often the main window's document is asked back. Sending must do it,
        // since it loads other documents into the shared tables, while reading outcomes must leave
        // the count alone.
        archivio->RipristinaDocumentoMostrato = [this] { ++ripristini; };
        DocumentoFe(1, d2023, 100);
        DocumentoFe(1, d2024, 250);
        DocumentoFe(2, d2024, 40);
        // DocumentoFe loads the index of each document's year, so the type and year the tests
        // start from are set after the last one.
        archivio->ImpostaTipologiaAnno("FATTURA", 2024);
    }
    void TearDown() override {
        // The window goes first, while the archive and the tables it refers to still exist. In
        // tests that open no window the pointer is null, and deleting it does nothing.
        delete form.data();
        TFatturaElettronica::DimenticaPin();
        archivio->PreparaTabelleStampa = nullptr;
        stampa.reset();
        ArchivioTest::TearDown();
    }

    void Pec(const std::string& smtp, const std::string& portaSmtp, const std::string& pop3,
             const std::string& portaPop3) {
        TvekMemTable& fe = dc->DcVantix().TabellaFeDitta;
        if (!fe.Active()) fe.Open();
        // The settings row is found by the company's short name and changed if it is there. A
        // second call in the same test therefore replaces the servers and does not leave two rows
        // for one company.
        if (fe.Locate("DenominazioneBreve", Variant(std::string("DITTA1")), 0)) {
            fe.Edit();
        } else {
            fe.Append();
            fe.FieldByName("DenominazioneBreve")->SetAsString("DITTA1");
        }
        fe.FieldByName("RegimeFiscale")->SetAsString("RF01");
        fe.FieldByName("MailPec")->SetAsString("azienda@pec.esempio.it");
        fe.FieldByName("SmtpServer")->SetAsString(smtp);
        fe.FieldByName("SmtpPort")->SetAsString(portaSmtp);
        fe.FieldByName("SmtpUser")->SetAsString("utente");
        fe.FieldByName("SmtpPassword")->SetAsString(EncryptPasswordField("segreta"));
        fe.FieldByName("Pop3Server")->SetAsString(pop3);
        fe.FieldByName("Pop3Port")->SetAsString(portaPop3);
        fe.FieldByName("Pop3User")->SetAsString("utente");
        fe.FieldByName("Pop3Password")->SetAsString(EncryptPasswordField("segreta"));
        fe.Post();
    }

    // A computed and stored electronic invoice with one line, its index row saved.
    void DocumentoFe(int numero, TDateTime data, double prezzo) {
        archivio->ImpostaTipologia("FT");
        // The index of the document's own year must be the current one before the new row is
        // added, because the same list is saved under that year at the end.
        archivio->CaricaElencoDocumenti(YearOf(data));
        TvekMemTable& t = dc->TabellaClienteInFattura;
        if (!t.Active()) t.Open();
        t.EmptyTable();
        t.Append();
        const std::pair<const char*, const char*> testi[] = {{"Denominazione", "Cliente Prova Srl"},
                                                             {"Tipologia", "FT"},
                                                             {"Indirizzo", "Corso Italia 10"},
                                                             {"Citta", "Torino"},
                                                             {"CAP", "10100"},
                                                             {"Provincia", "TO"},
                                                             {"PartitaIVA", "09876543210"},
                                                             {"CodiceDestinatario", "ABC1234"},
                                                             {"CodiceModalitaPagamento", "MP05"},
                                                             {"CodiceCondizioniPagamento", "TP02"}};
        for (const auto& [campo, valore] : testi) t.FieldByName(campo)->SetAsString(valore);
        t.FieldByName("Numero")->SetAsInteger(numero);
        t.FieldByName("Data")->SetAsDateTime(data);
        t.FieldByName("DataScadenza")->SetAsDateTime(data + 30);
        t.Post();
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        if (!r.Active()) r.Open();
        // The line tables are shared by all documents, so the line of the invoice made before must
        // go. Otherwise the totals computed below would include it.
        r.EmptyTable();
        r.Append();
        r.FieldByName("Nome")->SetAsString("ART1");
        r.FieldByName("Descrizione")->SetAsString("Consulenza");
        r.FieldByName("Quantita")->SetAsFloat(1);
        r.FieldByName("Prezzo")->SetAsFloat(prezzo);
        r.FieldByName("IVA")->SetAsFloat(22);
        r.FieldByName("CodiceIva")->SetAsString("22");
        r.FieldByName("IdLinea")->SetAsInteger(1);
        r.Post();
        TAggregazioneImporti totali;
        TStringList valori(true);
        // The totals are computed from the line just written and put into the document's tables
        // before it is saved. With the price 40 and a VAT rate of 22 the tax is 8.80 and the total
        // 48.80.
        TCalcolaImporti::Istanza().CalcolaTotali(&totali, &valori, false);
        TCalcolaImporti::Istanza().ScriviTotali(totali);
        ASSERT_TRUE(archivio->SalvaFileDocumentoData(data, numero, "", "Cliente Prova Srl"));
        RigaElenco(numero, "", "Cliente Prova Srl", data);
        TvekMemTable& e = dc->TabellaFatture;
        // The electronic mark is set on the current row of the list, which is the one RigaElenco
        // has just handled. It has to be set before the index is saved, since the windows read the
        // index file.
        e.Edit();
        e.FieldByName("Elettronica")->SetAsBoolean(true);
        e.Post();
        archivio->SalvaElencoCorrente(YearOf(data));
    }

    // A launcher that keeps its arguments and properties, writes the archive it is asked for
    // and, when given, the result file, and ends with `codice`.
    void Java(int codice, const std::string& risultato = {}) {
        const std::string java = Shared() + "java";
        // The script takes its third argument as the properties file and copies it aside for
        // Proprieta. It reads the FILE_OUTPUT line from it, removes the carriage return that would
        // otherwise end up in the file name, and writes the word "archivio" there. Without such a
        // line no archive is written.
        std::string testo = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Shared() +
                            "argomenti'\ncp \"$3\" '" + Shared() +
                            "proprieta'\nout=$(grep '^FILE_OUTPUT=' \"$3\" | cut -d= -f2- | tr -d "
                            "'\\r')\n[ -n \"$out\" ] && printf archivio > \"$out\"\n";
        // The result text is first put into a file of its own, and the script copies it to the
        // exchange path only when it runs. An outcome found there later was therefore delivered by
        // the launcher and not placed by the test. It also avoids quoting the text in the shell.
        if (!risultato.empty()) {
            WriteFileAtomically(Shared() + "risultato.txt", risultato);
            testo += "cp '" + Shared() + "risultato.txt' '" + PercorsoTempFatturaFe(NomeScambioFe) +
                     "'\n";
        }
        WriteFileAtomically(java, testo + "exit " + std::to_string(codice) + "\n");
        // The file is started as a program, so it needs the execute permission as well as its
        // first line.
        chmod(java.c_str(), 0755);
        GetConfigurazione()->WriteString("FatturaElettronica", "PercorsoJava", java);
        // The trace of the run before is removed, so Eseguito answers only for the time since the
        // last call of Java. Tests that expect no run call Java again just before the action.
        DeleteFile(Shared() + "argomenti");
    }
    bool Eseguito() { return FileExists(Shared() + "argomenti"); }

    void Apri() {
        // The window is not shown: its FormShow is called directly to do the work of opening.
        // Choosing the year afterwards goes through the combo box, as the user would.
        form = new TFormCaricaFattura(*archivio);
        form->FormShow();
        form->EditAnno->setCurrentText("2024");
    }
    // Selects the listed row of the number through the grid, as a click does.
    void Seleziona(int numero) {
        TDataSet& t = form->Elenco();
        const int corrente = t.RecNo();
        int riga = 0;
        for (t.First(); !t.Eof(); t.Next(), ++riga)
            if (t.FieldByName("Fattura")->AsInteger() == numero) break;
        ASSERT_FALSE(t.Eof()) << numero;
        // The cursor goes back to where it was before the grid is told to select. The final check
        // then proves that the grid's selection moved the data set, and not the search above.
        t.SetRecNo(corrente);
        form->Grid->selectRow(riga);
        ASSERT_EQ(t.FieldByName("Fattura")->AsInteger(), numero);
    }
    // A command of the send menu or of the grid's menu and its submenus.
    QAction* Azione(const char* nome) {
        std::vector<QMenu*> menu = {form->PopupInviaFE, form->PopupDettaglio};
        // The list grows while it is walked, as each submenu found is added at its end. An index
        // is used because adding may move the vector's elements, which would break iterators.
        for (std::size_t i = 0; i < menu.size(); ++i)
            for (QAction* a : menu[i]->actions()) {
                if (a->objectName() == nome) return a;
                if (a->menu() != nullptr) menu.push_back(a->menu());
            }
        ADD_FAILURE() << nome;
        // After the failure is recorded, a harmless action is returned in place of a null pointer,
        // so the caller can trigger it or ask for its state without a crash.
        static QAction nessuna;
        return &nessuna;
    }
    // The picture the grid draws for a listed document (2 "KO", 3 another state, 4 "OK", 5 none).
    int Immagine(int numero) {
        TDataSet& t = form->Elenco();
        const int riga = t.RecNo();
        // The index stays -1 if the number is not listed, and the same value comes back for a
        // document that is not electronic. The cursor is put back afterwards, so asking for a
        // picture does not change the selected document.
        int indice = -1;
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("Fattura")->AsInteger() == numero)
                indice = IndiceImmagineElettronica(t.FieldByName("Elettronica")->AsBoolean(),
                                                   t.FieldByName("Avanzamento")->AsString());
        t.SetRecNo(riga);
        return indice;
    }
    // The state of a document as the index file of its year holds it.
    std::string StatoSalvato(int numero, int anno) {
        // The index file is read into a table of its own that takes only the structure of the
        // shared one. The test thus sees what was written to disk, and the list shown by the
        // window is not disturbed. A missing row gives "<assente>", which differs from a document
        // with an empty state.
        TvekMemTable copia;
        copia.CreateTableAs(&dc->TabellaFatture, mtcpoStructure);
        copia.Open();
        dc->CaricaTabellaConBackup(&copia, archivio->NomeFileElencoTipologia(anno, "FATTURA"),
                                   &dc->SaveFormat);
        if (!copia.Active()) copia.Open();
        if (!copia.Locate("Fattura", Variant(numero), 0)) return "<assente>";
        return copia.FieldByName("Avanzamento")->AsString();
    }
    void Pin(const char* pin) {
        // The answer is only queued here and runs when the dialog opens. The cast is to a
        // reference, so a different dialog at that point throws instead of being filled in by
        // mistake.
        ui.AnswerModal([pin](QDialog& d) {
            auto& p = dynamic_cast<TFormStandardPrompt&>(d);
            EXPECT_EQ(S(p.windowTitle()), "Inserire il PIN");
            p.EditCampo->setText(QString::fromUtf8(pin));
            p.BtnConfermaClick();
            return d.result();
        });
    }
    std::string Proprieta() { return ReadFileBytes(Shared() + "proprieta"); }

    ScriptedUi ui;
    std::unique_ptr<TStampaDocumento> stampa;
    QPointer<TFormCaricaFattura> form;
    int ripristini = 0;
};

TEST_F(FeArchivio, TheCommandsFollowTheSelectedDocument) {
    // A document that is not electronic has no e-invoice command.
    archivio->CaricaElencoDocumenti(2024);
    ASSERT_TRUE(archivio->TrovaDocumento(2, ""));
    TvekMemTable& e = dc->TabellaFatture;
    e.Edit();
    e.FieldByName("Elettronica")->SetAsBoolean(false);
    e.Post();
    // The change must reach the index file before the window is opened, because choosing the year
    // reads the list again.
    archivio->SalvaElencoCorrente(2024);
    Apri();
    Seleziona(1);
    EXPECT_TRUE(form->BtnInviaFE->isEnabled());
    EXPECT_TRUE(form->BtnVerificaFE->isEnabled());
    EXPECT_TRUE(form->BtnDettaglioFE->isEnabled());
    EXPECT_EQ(Immagine(1), 5);
    Seleziona(2);
    EXPECT_FALSE(form->BtnInviaFE->isEnabled());
    EXPECT_FALSE(form->BtnDettaglioFE->isEnabled());
    EXPECT_EQ(Immagine(2), -1);
    // Only the buttons follow the selected row. The menu commands stay enabled even now, with the
    // document that is not electronic selected.
    for (const char* nome :
         {"PopInviaSDI", "PopProduciFile", "PopProduciFileNoCif", "PopInviaSDIDettaglio",
          "PopProduciFileDettaglio", "PopModificaEsitoFE"})
        EXPECT_TRUE(Azione(nome)->isEnabled()) << nome;
}

TEST_F(FeArchivio, SendingToTheExchangeSystemShowsTheStateAndGivesTheIndexBack) {
    Apri();
    Seleziona(2);
    Java(100);
    // The boxes are answered in the order they appear: yes to the question, then OK to the final
    // message. The PIN dialog comes between them and takes its answer from Pin.
    ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
    Pin("1234");
    Azione("PopInviaSDI")->trigger();
    EXPECT_EQ(ui.Pending(), 0);
    ASSERT_GE(ui.History().size(), 2u);
    EXPECT_EQ(ui.History()[0].text, "Si desidera inviare a SDI il documento selezionato?");
    ASSERT_TRUE(Eseguito());
    // The writer read the print tables of the loaded document: its own line and amount.
    const std::string xml =
        ReadFileBytes(PercorsoTempFatturaFe("FattureExport/IT01234567890_00001.xml"));
    EXPECT_NE(xml.find("<PrezzoTotale>40.00</PrezzoTotale>"), std::string::npos) << xml;
    // The function number in the properties tells the tool what to do. In these tests 4 goes with
    // sending, 5 with producing a signed archive and 6 with producing an unsigned one.
    EXPECT_NE(Proprieta().find("TIPO_FUNZIONE=4\r\n"), std::string::npos);
    EXPECT_EQ(Immagine(2), 3);
    EXPECT_EQ(Immagine(1), 5);
    // A sent document is stored as "IE" and one whose file was only produced as "MN". The grid
    // draws picture 3 for both, so the stored state has to be checked as well.
    EXPECT_EQ(StatoSalvato(2, 2024), "IE");
    // The window's index and the main window's document come back; the row stays selected.
    EXPECT_EQ(archivio->AnnoElenco(), 2024);
    EXPECT_EQ(ripristini, 1);
    EXPECT_EQ(form->Elenco().FieldByName("Fattura")->AsInteger(), 2);

    // The outcomes of its file, in the table viewer.
    std::vector<std::string> righe;
    // The viewer's rows must be read inside this answer, while the dialog and its table exist.
    // They are sorted afterwards, so the test does not depend on the order in which the two
    // outcomes were recorded.
    ui.AnswerModal([&righe](QDialog& d) {
        auto& v = dynamic_cast<TFormVisualizzaTabella&>(d);
        TDataSet& t = *v.DataSource.DataSet();
        for (t.First(); !t.Eof(); t.Next())
            righe.push_back(t.FieldByName("Codice")->AsString() + "|" +
                            t.FieldByName("Descrizione")->AsString());
        return 1;
    });
    QTest::mouseClick(form->BtnDettaglioFE, Qt::LeftButton);
    std::sort(righe.begin(), righe.end());
    EXPECT_EQ(righe,
              (std::vector<std::string>{"|Invio a SDI effettuato", "|Invio a SDI impostato"}));
}

TEST_F(FeArchivio, ProducingTheFileAsksWhereAndCopiesTheArchiveThere) {
    struct Caso {
        const char* azione;
        bool firma;
    };
    Apri();
    Seleziona(1);
    // The unsigned case comes first and queues no PIN, so a PIN dialog there would find no answer.
    // The second pass works on the same document, already in the state "MN", and shows that its
    // file can be produced again.
    for (const Caso& c : {Caso{"PopProduciFileNoCif", false}, Caso{"PopProduciFile", true}}) {
        SCOPED_TRACE(c.azione);
        Java(100);
        const std::string destinazione = Shared() + c.azione + ".zip";
        ui.AnswerFile(destinazione).AnswerMessage(IDOK);
        if (c.firma) Pin("1234");
        Azione(c.azione)->trigger();
        EXPECT_EQ(ui.Pending(), 0);
        // This is the word the script wrote to its output path, so the file the user chose holds
        // what the tool produced.
        EXPECT_EQ(ReadFileBytes(destinazione), "archivio");
        EXPECT_NE(Proprieta().find(c.firma ? "TIPO_FUNZIONE=5\r\n" : "TIPO_FUNZIONE=6\r\n"),
                  std::string::npos);
        EXPECT_EQ(Immagine(1), 3);
        EXPECT_EQ(StatoSalvato(1, 2024), "MN");
    }
    // A cancelled save dialog sends nothing.
    Java(100);
    ui.AnswerFile(std::nullopt);
    Azione("PopProduciFile")->trigger();
    EXPECT_FALSE(Eseguito());
}

TEST_F(FeArchivio, ADeclinedQuestionOrIncompleteSettingsRunNothing) {
    Apri();
    Seleziona(1);
    Java(100);
    ui.AnswerMessage(IDNO);
    Azione("PopInviaSDI")->trigger();
    EXPECT_FALSE(Eseguito());
    EXPECT_EQ(StatoSalvato(1, 2024), "");

    // Without the senders of the answers the reading would take no mail.
    GetConfigurazione()->WriteString("FatturaElettronica", "MittentiPecSdi", "");
    std::vector<std::string> voci;
    // The missing settings come as a list dialog and not as a message box. Its texts are copied
    // while it is open, and exactly one entry is expected, as the rest of the settings are
    // complete.
    ui.AnswerModal([&voci](QDialog& d) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(d);
        for (int i = 0; i < lista.Lista->count(); ++i)
            voci.push_back(S(lista.Lista->item(i)->text()));
        return static_cast<int>(mrOk);
    });
    QTest::mouseClick(form->BtnVerificaFE, Qt::LeftButton);
    EXPECT_FALSE(Eseguito());
    EXPECT_EQ(voci, std::vector<std::string>{
                        "Gli indirizzi PEC dai quali il Sistema di Interscambio invia gli esiti "
                        "non sono stati indicati. Accedere a Impostazioni->Fatture "
                        "ellettronica->Mittenti PEC SDI"});
}

TEST_F(FeArchivio, ReadOutcomesSetTheGridAndTheManualOutcomeOverridesIt) {
    Apri();
    Seleziona(2);
    // A file must be produced before an outcome can be read for it, since a notice names the file
    // and not the invoice. This is the first file of the test, so it gets the number 00001 that
    // the notice below refers to.
    Java(100);
    ui.AnswerFile(Shared() + "a.zip").AnswerMessage(IDOK);
    Azione("PopProduciFileNoCif")->trigger();
    ASSERT_EQ(StatoSalvato(2, 2024), "MN");

    Java(100, Scarto("IT01234567890_00001.xml", "00305"));
    ui.AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnVerificaFE, Qt::LeftButton);
    EXPECT_EQ(ui.Pending(), 0);
    // The configured senders are passed on to the tool, which uses them for the answers it reads.
    EXPECT_NE(Proprieta().find("SENDERS=sdi01@pec.fatturapa.it\r\n"), std::string::npos);
    EXPECT_EQ(Immagine(2), 2);
    EXPECT_EQ(StatoSalvato(2, 2024), "KO");
    EXPECT_EQ(archivio->AnnoElenco(), 2024);

    // Cancelled: nothing recorded. Confirmed positive: "OK" with the message.
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormEsitaFe&>(d);
        QTest::mouseClick(f.EditB_Positivo, Qt::LeftButton);
        QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
        return d.result();
    });
    Azione("PopModificaEsitoFE")->trigger();
    EXPECT_EQ(StatoSalvato(2, 2024), "KO");
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormEsitaFe&>(d);
        QTest::mouseClick(f.EditB_Positivo, Qt::LeftButton);
        QTest::keyClicks(f.EditS_MessaggioEsito, "Accettata dal cliente");
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        return d.result();
    });
    Azione("PopModificaEsitoFE")->trigger();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(Immagine(2), 4);
    EXPECT_EQ(StatoSalvato(2, 2024), "OK");
    TvekMemTable& esiti = dc->DcVantix().TabellaFeEsito;
    // An outcome set by hand is also recorded as a row with the code "MAN", and the typed message
    // becomes its description. It stands beside the row of the discard, while the document's state
    // becomes "OK".
    ASSERT_TRUE(esiti.Locate("Codice", Variant(std::string("MAN")), 0));
    EXPECT_EQ(esiti.FieldByName("Descrizione")->AsString(), "Accettata dal cliente");

    // A document never sent cannot be set by hand.
    Seleziona(1);
    // The dialog opens for this document too and is confirmed without a choice. The refusal comes
    // only afterwards as a message box, so both a dialog answer and a box answer are needed.
    ui.AnswerModal([](QDialog& d) {
        QTest::mouseClick(dynamic_cast<TFormEsitaFe&>(d).BtnConferma, Qt::LeftButton);
        return d.result();
    });
    ui.AnswerMessage(IDOK);
    Azione("PopModificaEsitoFE")->trigger();
    EXPECT_EQ(ui.Last().text,
              "Non sembra essere stata prodotta nessuna fattura elettronica per il documento "
              "selezionato. Impossibile esitare manualmente.");
    EXPECT_EQ(Immagine(1), 5);
}

// --- the manual outcome dialog

class DialogoEsito : public testing::Test {
protected:
    void SetUp() override {
        SetAppDir(ZV_APP_DIR);
        form = EsitaFe::Create();
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override { delete form.data(); }
    // The guarded pointer becomes null if the dialog is destroyed during a test, so TearDown
    // cannot delete it twice.
    QPointer<TFormEsitaFe> form;
};

TEST_F(DialogoEsito, TheChoicesExcludeEachOtherAndNoChoiceIsNegative) {
    EXPECT_EQ(S(form->windowTitle()), "Imposta esito manualmente");
    EXPECT_FALSE(form->EditB_Positivo->isChecked());
    EXPECT_FALSE(form->EditB_Negativo->isChecked());
    EXPECT_TRUE(form->BtnConferma->isDefault());
    EXPECT_EQ(S(form->BtnAnnulla->toolTip()), "Chiude la finestra senza ulteriori elaborazioni");
    QTest::mouseClick(form->EditB_Negativo, Qt::LeftButton);
    EXPECT_TRUE(form->EditB_Negativo->isChecked());
    EXPECT_FALSE(form->EditB_Positivo->isChecked());
    QTest::mouseClick(form->EditB_Positivo, Qt::LeftButton);
    EXPECT_TRUE(form->EditB_Positivo->isChecked());
    EXPECT_FALSE(form->EditB_Negativo->isChecked());
    // The accented beginning is set as a whole and the rest is typed after it. The message read
    // back must hold both parts, with the accent intact in UTF-8.
    form->EditS_MessaggioEsito->setText(Q("Già"));
    QTest::keyClicks(form->EditS_MessaggioEsito, " accettata");
    QTest::mouseClick(form->BtnConferma, Qt::LeftButton);
    EXPECT_EQ(form->result(), mrOk);
    EXPECT_TRUE(form->Positivo);
    EXPECT_EQ(form->Messaggio, "Già accettata");

    // A new dialog is used because the choice above cannot be undone by a click: one of the two
    // radio buttons stays checked. Confirming with neither checked must still be accepted and
    // count as negative.
    QPointer<TFormEsitaFe> vuoto = EsitaFe::Create();
    QTest::mouseClick(vuoto->BtnConferma, Qt::LeftButton);
    EXPECT_EQ(vuoto->result(), mrOk);
    EXPECT_FALSE(vuoto->Positivo);
    EXPECT_EQ(vuoto->Messaggio, "");
    delete vuoto.data();
}

TEST_F(DialogoEsito, CancelClosesWithoutAResult) {
    QTest::mouseClick(form->EditB_Positivo, Qt::LeftButton);
    QTest::mouseClick(form->BtnAnnulla, Qt::LeftButton);
    EXPECT_EQ(form->result(), mrCancel);
    // The choice was clicked, yet the field stays false, so the fields take over the widgets'
    // values on confirming and not on each click.
    EXPECT_FALSE(form->Positivo);
}

TEST_F(DialogoEsito, Renders) {
    QTest::mouseClick(form->EditB_Negativo, Qt::LeftButton);
    form->EditS_MessaggioEsito->setText(Q("Scartata: partita IVA errata"));
    EXPECT_EQ(RenderProblems(*form, form->sizeHint(), "EsitaFe"), std::vector<std::string>{});
}

// --- the document list's e-invoice mode

// The list's row of the number, and the state and tick each listed document shows.
int RigaLista(TFormListaDocumenti& lista, int numero) {
    TDataSet& t = lista.Elenco();
    // The search moves the cursor the grid shares, so the position is kept and restored. A number
    // that is not listed records a failure and gives -1, and the test goes on.
    const int corrente = t.RecNo();
    int riga = 0, trovata = -1;
    for (t.First(); !t.Eof(); t.Next(), ++riga)
        if (t.FieldByName("Fattura")->AsInteger() == numero) trovata = riga;
    t.SetRecNo(corrente);
    EXPECT_GE(trovata, 0) << numero;
    return trovata;
}
std::string StatiLista(TFormListaDocumenti& lista) {
    TDataSet& t = lista.Elenco();
    const int corrente = t.RecNo();
    // Each document gives its number, its state and a star if ticked. For example "1:* 2:MN "
    // means that invoice 1 is ticked and has no state, and that invoice 2 has its file produced
    // and is not ticked.
    std::string stati;
    for (t.First(); !t.Eof(); t.Next())
        stati += t.FieldByName("Fattura")->AsString() + ":" +
                 t.FieldByName("Avanzamento")->AsString() +
                 (t.FieldByName("Selezione")->AsBoolean() ? "*" : "") + " ";
    t.SetRecNo(corrente);
    return stati;
}
// Clicks the cell of the number's row in the column, as the user does.
void ClicLista(TFormListaDocumenti& lista, int numero, int colonna) {
    // The click goes to the viewport, since the rectangle of a cell is given in its coordinates.
    // The tests use column 0 to change the tick and column 3 to make the row current without
    // touching the tick.
    const QRect r =
        lista.Griglia->visualRect(lista.Model->index(RigaLista(lista, numero), colonna));
    QTest::mouseClick(lista.Griglia->viewport(), Qt::LeftButton, {}, r.center());
}
// The modifier is left at its default, which matches the invoices of the fixture, stored with an
// empty one. All the other fields must equal those of the stored document.
TChiaveDocumento ChiaveFattura(int numero, TDateTime data) {
    TChiaveDocumento k;
    k.Tipologia = "FT";
    k.Numero = numero;
    k.Denominazione = "Cliente Prova Srl";
    k.Data = data;
    return k;
}

TEST_F(FeArchivio, TheListSendsTheTickedDocumentsOfSeveralYearsInOneSending) {
    // The 2023 invoice and the second of 2024 ticked, each in its year's list.
    auto spunta = [](TFormListaDocumenti& lista, int anno, int numero) {
        lista.EditAnno->setCurrentText(Q(IntToStr(anno)));
        TDataSet& t = lista.Elenco();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("Fattura")->AsInteger() == numero) {
                t.Edit();
                t.FieldByName("Selezione")->SetAsBoolean(true);
                t.Post();
            }
    };
    Java(100);
    ui.AnswerModal([&](QDialog& d) {
        auto& lista = dynamic_cast<TFormListaDocumenti&>(d);
        EXPECT_TRUE(lista.PnlFE->isVisibleTo(&lista));
        EXPECT_FALSE(lista.PnlStampaMultipla->isVisibleTo(&lista));
        spunta(lista, 2024, 2);
        QTest::mouseClick(lista.BtnInviaFE, Qt::LeftButton);  // declined: nothing
        EXPECT_FALSE(Eseguito());
        return static_cast<int>(mrCancel);
    });
    ui.AnswerMessage(IDNO);
    ListaDocumenti::InviaFattureElettroniche(nullptr, *archivio);
    EXPECT_EQ(ui.Pending(), 0);
    // The first entry of the history is the list dialog itself, so the question is the second one.
    // It speaks of several documents here, where the archive window asks about one.
    EXPECT_EQ(ui.History()[1].text, "Si desidera inviare a SDI i documenti selezionati?");

    // The list keeps one year at a time: the ticks of two years go through its sending as the
    // handlers hand them over, keys of 2023 and 2024 in one archive.
    QPointer<TFormListaDocumenti> lista = new TFormListaDocumenti(*archivio);
    lista->FormShow();
    spunta(*lista, 2024, 2);
    lista->Elenco().First();  // the current row is the invoice not sent
    // A cancelled save dialog sends nothing and leaves the rows as they are.
    ui.AnswerFile(std::nullopt);
    // The command is taken by its place in the menu, so a new entry before it would change what
    // this test runs. It asks for a file and no PIN, which makes it the unsigned production.
    lista->PopupInviaFE->actions()[2]->trigger();
    EXPECT_FALSE(Eseguito());
    EXPECT_EQ(StatiLista(*lista), "1: 2:* ");
    ui.AnswerFile(Shared() + "lista.zip").AnswerMessage(IDOK);
    lista->PopupInviaFE->actions()[2]->trigger();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(ReadFileBytes(Shared() + "lista.zip"), "archivio");
    EXPECT_EQ(StatoSalvato(2, 2024), "MN");
    // Invoice 1 was the current row but not ticked. It must stay without a state, because the
    // sending takes the ticked rows and not the current one.
    EXPECT_EQ(StatoSalvato(1, 2024), "");
    // The rows are read again: the sent invoice shows its new state and picture, and the tick,
    // the count and the current row are kept. The archive's index comes back.
    EXPECT_EQ(StatiLista(*lista), "1: 2:MN* ");
    {
        TDataSet& t = lista->Elenco();
        EXPECT_EQ(t.FieldByName("Fattura")->AsInteger(), 1);
        t.Next();
        EXPECT_EQ(IndiceImmagineElettronica(t.FieldByName("Elettronica")->AsBoolean(),
                                            t.FieldByName("Avanzamento")->AsString()),
                  3);
        t.First();
    }
    EXPECT_EQ(lista->Griglia->currentIndex().row(), 0);
    EXPECT_EQ(S(lista->EditS_NumSelezionati->text()), "1");
    EXPECT_EQ(archivio->AnnoElenco(), 2024);
    delete lista.data();

    auto chiave = [](int numero, TDateTime data) {
        TChiaveDocumento k;
        k.Tipologia = "FT";
        k.Numero = numero;
        k.Denominazione = "Cliente Prova Srl";
        k.Data = data;
        return k;
    };
    Java(100);
    ui.AnswerMessage(IDOK);
    // Two invoices with the same number go into one archive and differ only by their year. The
    // last argument asks for no signature, so no PIN answer is queued.
    EXPECT_TRUE(InvioFeArchivio::InviaFatture(*archivio, {chiave(1, d2023), chiave(1, d2024)},
                                              Shared() + "b.zip", false));
    EXPECT_EQ(StatoSalvato(1, 2023), "MN");
    EXPECT_EQ(StatoSalvato(1, 2024), "MN");
    EXPECT_EQ(StatoSalvato(2, 2024), "MN");
    TvekMemTable& fatture = dc->DcVantix().TabellaFeInvioFatture;
    // One row comes from the list's sending and two from this one, so each document sent has its
    // own row even when they share an archive.
    EXPECT_EQ(fatture.RecordCount(), 3);
}

TEST_F(FeArchivio, TheListsVerificaEsitiStoresEachOutcomeInItsYearAndKeepsTicksAndRow) {
    // Invoice 2 of 2024 and invoice 1 of 2023 in one archive; the answers discard both files.
    Java(100);
    ui.AnswerMessage(IDOK);
    // The order of the keys decides the file names: invoice 2 of 2024 becomes file 00001 and
    // invoice 1 of 2023 becomes file 00002. The two notices further down rely on this.
    ASSERT_TRUE(InvioFeArchivio::InviaFatture(
        *archivio, {ChiaveFattura(2, d2024), ChiaveFattura(1, d2023)}, Shared() + "a.zip", false));
    ASSERT_EQ(StatoSalvato(2, 2024), "MN");
    ASSERT_EQ(StatoSalvato(1, 2023), "MN");
    // Producing the files has already raised the counter, so the value from here is what the
    // reading is compared with at the end.
    const int ripristiniPrima = ripristini;

    ui.AnswerModal([&](QDialog& d) {
        auto& lista = dynamic_cast<TFormListaDocumenti&>(d);
        EXPECT_TRUE(lista.PnlFE->isVisibleTo(&lista));
        lista.EditAnno->setCurrentText("2024");
        EXPECT_TRUE(lista.BtnVerificaFE->isEnabled());
        ClicLista(lista, 1, 0);  // ticked
        ClicLista(lista, 2, 3);  // the current row
        EXPECT_EQ(StatiLista(lista), "1:* 2:MN ");

        // Incomplete settings: the list of what is missing, and nothing read.
        Java(100);
        GetConfigurazione()->WriteString("FatturaElettronica", "MittentiPecSdi", "");
        // This answer is queued while the list dialog is already open, as the next dialog will
        // open on top of it. The cast to a pointer checks only the kind of dialog.
        ui.AnswerModal([](QDialog& c) {
            EXPECT_NE(dynamic_cast<TFormConfermaLista*>(&c), nullptr);
            return static_cast<int>(mrOk);
        });
        QTest::mouseClick(lista.BtnVerificaFE, Qt::LeftButton);
        EXPECT_FALSE(Eseguito());
        EXPECT_EQ(StatiLista(lista), "1:* 2:MN ");

        GetConfigurazione()->WriteString("FatturaElettronica", "MittentiPecSdi",
                                         "sdi01@pec.fatturapa.it");
        // Both notices arrive in one reading although their documents belong to different years.
        // The list shows 2024 at this moment, so the outcome of 2023 must reach an index that is
        // not on the screen.
        Java(100, Scarto("IT01234567890_00001.xml", "00305") +
                      Scarto("IT01234567890_00002.xml", "00311"));
        ui.AnswerMessage(IDOK);
        QTest::mouseClick(lista.BtnVerificaFE, Qt::LeftButton);
        EXPECT_TRUE(Eseguito());
        EXPECT_EQ(ui.Pending(), 0);
        // The rows read again from the index file: the new state, the tick and the row kept.
        EXPECT_EQ(StatiLista(lista), "1:* 2:KO ");
        EXPECT_EQ(lista.Elenco().FieldByName("Fattura")->AsInteger(), 2);
        EXPECT_EQ(lista.Griglia->currentIndex().row(), RigaLista(lista, 2));
        EXPECT_EQ(S(lista.EditS_NumSelezionati->text()), "1");
        EXPECT_EQ(S(lista.EditS_NumTotale->text()), "2");
        EXPECT_TRUE(lista.BtnDettaglioFE->isEnabled());
        EXPECT_EQ(RenderProblems(lista, QSize(980, 600), "ListaDocumentiFeEsiti"),
                  std::vector<std::string>{});

        // The other year's list shows its own outcome.
        lista.EditAnno->setCurrentText("2023");
        // Changing the year reads the other index, which shows the outcome stored there. The tick
        // set in 2024 plays no part here.
        EXPECT_EQ(StatiLista(lista), "1:KO ");
        return static_cast<int>(mrCancel);
    });
    ListaDocumenti::InviaFattureElettroniche(nullptr, *archivio);
    EXPECT_EQ(ui.Pending(), 0);
    // Each outcome in the index of its own year; the untouched document keeps its state.
    EXPECT_EQ(StatoSalvato(2, 2024), "KO");
    EXPECT_EQ(StatoSalvato(1, 2023), "KO");
    EXPECT_EQ(StatoSalvato(1, 2024), "");
    // The archive's index comes back; reading outcomes loads no document.
    EXPECT_EQ(archivio->AnnoElenco(), 2024);
    EXPECT_EQ(ripristini, ripristiniPrima);
}

TEST_F(FeArchivio, TheListsDettaglioEsitoShowsTheOutcomesOfTheCurrentRow) {
    // Invoice 2 of 2024 is not electronic.
    archivio->CaricaElencoDocumenti(2024);
    ASSERT_TRUE(archivio->TrovaDocumento(2, ""));
    TvekMemTable& e = dc->TabellaFatture;
    e.Edit();
    e.FieldByName("Elettronica")->SetAsBoolean(false);
    e.Post();
    archivio->SalvaElencoCorrente(2024);

    std::vector<std::string> righe;
    // The same answer serves both times the viewer opens, so the rows of the time before are
    // cleared first. Otherwise an empty viewer could not be told from one that was not read.
    auto mostrate = [&righe](QDialog& d) {
        auto& v = dynamic_cast<TFormVisualizzaTabella&>(d);
        TDataSet& t = *v.DataSource.DataSet();
        righe.clear();
        for (t.First(); !t.Eof(); t.Next())
            righe.push_back(t.FieldByName("ProgressivoFile")->AsString() + "|" +
                            t.FieldByName("Descrizione")->AsString());
        std::sort(righe.begin(), righe.end());
        return 1;
    };
    ui.AnswerModal([&](QDialog& d) {
        auto& lista = dynamic_cast<TFormListaDocumenti&>(d);
        lista.EditAnno->setCurrentText("2024");
        ClicLista(lista, 2, 3);
        EXPECT_FALSE(lista.BtnDettaglioFE->isEnabled());
        ClicLista(lista, 1, 3);
        EXPECT_TRUE(lista.BtnDettaglioFE->isEnabled());

        // Never sent: the viewer has no row, as in the archive window.
        ui.AnswerModal(mostrate);
        QTest::mouseClick(lista.BtnDettaglioFE, Qt::LeftButton);
        EXPECT_EQ(ui.Pending(), 0);
        EXPECT_EQ(righe, std::vector<std::string>{});

        // Sent from the list: the outcome rows of its file.
        Java(100);
        // The earlier click on column 3 only made the row current. The sending needs the tick, so
        // the first column is clicked as well.
        ClicLista(lista, 1, 0);
        ui.AnswerFile(Shared() + "b.zip").AnswerMessage(IDOK);
        lista.PopupInviaFE->actions()[2]->trigger();
        ui.AnswerModal(mostrate);
        QTest::mouseClick(lista.BtnDettaglioFE, Qt::LeftButton);
        EXPECT_EQ(ui.Pending(), 0);
        EXPECT_EQ(ui.History().back().caption, "FormVisualizzaTabella");
        EXPECT_FALSE(righe.empty());
        // Nothing was sent before in this test, so the file has the progressive number 1 and every
        // row shown must belong to it.
        for (const std::string& r : righe) EXPECT_EQ(r.substr(0, 2), "1|") << r;
        return static_cast<int>(mrCancel);
    });
    ListaDocumenti::InviaFattureElettroniche(nullptr, *archivio);
    EXPECT_EQ(ui.Pending(), 0);
}

// --- the real stand-in tool against the fake PEC servers

TEST_F(FeArchivio, FromTheSendingToADiscardNoticeInTheGrid) {
    const std::string& certificati = toolkit::Certificati();
    // The tool runs as a process of its own and inherits the variable, through which it gets the
    // authority of the test certificates. It is removed at the end so that later tests do not
    // inherit it.
    setenv("ZV_FISCALTOOL_CAFILE", (certificati + "ca.pem").c_str(), 1);
    TConfigurazione* cfg = GetConfigurazione();
    cfg->WriteString("FatturaElettronica", "LibreriaFirma", certificati + "firma.p12");
    cfg->WriteString("FatturaElettronica", "PercorsoJava", JavaInstallato());
    ForceDirectories(Shared() + "posta");
    // Mails sent to this server are stored as files in the folder, where the test counts them
    // below.
    toolkit::ServerFinto smtp("smtps", Shared() + "posta");
    // The mailbox answers for the files 1 (a discard), 2 (a delivery) and 3 (unknown here), as
    // the provider signs them.
    toolkit::FirmaCasella(ZV_SOURCE_DIR "/tests/data/fiscaltool/casella", Shared() + "casella");
    // An ordinary mail, Reply-To the exchange system, with a discard notice for file 2: forged.
    WriteFileAtomically(
        Shared() + "casella/05-falsa.eml",
        ReadFileBytes(ZV_SOURCE_DIR "/tests/data/fiscaltool/falsi/ordinaria-00002.eml"));
    toolkit::ServerFinto pop3("pop3s", Shared() + "casella");
    // The ports are known only once both servers exist, so the settings are written after them.
    // Apri comes later still, and the servers live until the test ends.
    Pec("smtps://127.0.0.1", IntToStr(smtp.Porta()), "pop3s://127.0.0.1", IntToStr(pop3.Porta()));
    Apri();

    // Invoice 2 gets file 1, invoice 1 file 2; the PIN is asked once.
    Seleziona(2);
    ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
    Pin("1234");
    Azione("PopInviaSDI")->trigger();
    // No PIN is queued for the second sending: the one entered for the first must still be
    // remembered. A second PIN dialog would find no answer.
    Seleziona(1);
    ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
    Azione("PopInviaSDI")->trigger();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(ListFolder(Shared() + "posta", "*.eml").size(), 2u);
    EXPECT_EQ(Immagine(1), 3);
    EXPECT_EQ(Immagine(2), 3);

    ui.AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnVerificaFE, Qt::LeftButton);
    // If an answer is left over, the tool's error file is printed with the failure, as the reason
    // for a failed reading lies in that process.
    EXPECT_EQ(ui.Pending(), 0) << ReadFileBytes(PercorsoTempFatturaFe(NomeErroreFe));
    EXPECT_EQ(Immagine(2), 2);
    // Invoice 1 went out as file 2, for which the mailbox holds a delivery and an ordinary mail
    // with a discard. It stays in the sent state, so the discard in the ordinary mail was not
    // taken as an outcome.
    EXPECT_EQ(Immagine(1), 3);
    EXPECT_EQ(StatoSalvato(2, 2024), "KO");
    EXPECT_EQ(StatoSalvato(1, 2024), "IE");
    TvekMemTable& invio = dc->DcVantix().TabellaFeInvio;
    bool scartato = false;
    // The discard must also be recorded on a sending, not only in the list's index. The loop looks
    // through all of them, so the test does not depend on their order.
    for (invio.First(); !invio.Eof(); invio.Next())
        scartato |= invio.FieldByName("Esito")->AsString() == "KO";
    EXPECT_TRUE(scartato);
    EXPECT_EQ(RenderProblems(*form, QSize(980, 600), "ArchivioFeEsiti"),
              std::vector<std::string>{});
    unsetenv("ZV_FISCALTOOL_CAFILE");
}

}  // namespace
