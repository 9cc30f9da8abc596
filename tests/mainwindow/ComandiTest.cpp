// The main window's commands that open other units' windows, over a company with an archive:
// every wired menu item and tool bar button opens its window without an error box, the
// commands of units still to come stay disabled with their hint, and the "&Tabelle" menu lists
// the registries before the print formats.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <QListWidget>

#include "Support/ConfermaLista.h"
#include "Support/Controlli.h"
#include "Support/ModalForm.h"
#include "documents/wizard/InserimentoCliente.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "registries/DatiClienti.h"
#include "registries/ServiziRegistri.h"
#include "reports/MastrinoCliente.h"
#include "reports/SceltaRiepilogo.h"
#include "reports/Statistiche.h"
#include "tests/archive/Archivio.h"
#include "tests/mainwindow/FinestraArchivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// The shared folder beside the repository; its testkit header is not included here, since its
// inline SharedDir() would stand in for the program's own in the data module.
std::string FileCondiviso(const std::string& relativo) {
    // Takes a path without a leading slash: "formats/fatturapa/catalog.xml" becomes ZV_SHARED_DIR
    // plus "/formats/fatturapa/catalog.xml". Nothing is checked here; the macro below tests for
    // the file.
    return std::string(ZV_SHARED_DIR) + "/" + relativo;
}
// A macro and not a function, because GTEST_SKIP() returns from the function it stands in: inside
// a helper it would leave just the helper and the test would run on. The do/while(false) makes it
// one statement that takes a semicolon. It belongs at the top of a test, before any set-up is
// done.
#define ZV_SALTA_SENZA_CONDIVISI(relativo)                                                \
    do {                                                                                  \
        if (!FileExists(FileCondiviso(relativo)))                                         \
            GTEST_SKIP() << "the shared folder beside the repository is absent ("         \
                         << FileCondiviso(relativo) << " not found): this test needs it"; \
    } while (false)

// Tests queue their answers on ui first and trigger the command afterwards, since a modal window
// holds the caller until it is answered. The handlers run while the window is open, so what they
// read from it or from the tables is the state at that moment.
class ComandiFinestra : public FinestraSuArchivio<ArchivioTest, false> {
protected:
    // A template of the company's own (of a type no document has), so that opening it again
    // after "Ditta" asks nothing about the common ones.
    void PrimaDellaFinestra() override {
        WriteFileAtomically(Shared() + "DITTA1/Report/ZZ.Aziendale.frf", "");
    }
    // "caption|hint" of each entry, "-" for a separator; an entry whose tool tip is its own
    // text (Qt's default) has no hint.
    static std::vector<std::string> Voci(QMenu* menu) {
        // The loop keeps the menu's own order, so comparing the result with an expected vector
        // checks order and separators as well as captions.
        std::vector<std::string> v;
        for (QAction* a : menu->actions()) {
            // A working copy, because remove('&') below changes the string in place. With text
            // "C&ontributi" and the default tool tip "Contributi" the two match, the hint is empty
            // and the entry becomes "C&ontributi|"; the caption is read again from the action to
            // keep its '&'.
            QString testo = a->text();
            const QString suggerimento =
                a->toolTip() == testo.remove('&') ? QString() : a->toolTip();
            v.push_back(a->isSeparator() ? "-" : S(a->text()) + "|" + S(suggerimento));
        }
        return v;
    }

    // A member of the fixture, so each test starts with its own script and an empty history.
    ScriptedUi ui;
};

// One row of the table below. The class is compared by its exact Qt meta-object name, so a window
// renamed in code needs its row changed too.
struct CasoComando {
    const char* comando;   // objectName of the menu item or tool bar button
    const char* finestra;  // class of the window it opens
};

// Several commands may share a class: five rows expect TFormImpostazioni, from four menu items and
// a button. The table proves which window opens, not which page of it is shown. A new wired
// command needs just a row here.
const CasoComando kComandi[] = {
    {"PopupAliquoteIva", "TFormAliquoteIva"},
    {"PopupContributi", "TFormContributi"},
    {"PopupUnitaMisura", "TFormUnitaMisura"},
    {"PopupCommenti", "TFormCommenti"},
    {"PopupDiciture", "TFormDiciture"},
    {"PopListini", "TFormTabellaListini"},
    {"PopScontiCliente", "TFormTabellaScontiCliente"},
    {"PopDatiTrasporto", "TFormTrasporto"},
    {"PopAgenti", "TFormTabellaAgenti"},
    {"PopFornitori", "TFormTabellaFornitori"},
    {"PopCarichi", "TFormTabellaCarichi"},
    {"PopFattureFornitori", "TFormTabellaFattureFornitori"},
    {"PopGruppiClienti", "TFormGruppiClienti"},
    {"PopGruppi", "TFormGruppi"},
    {"PopArticoli", "TFormDatiArticoli"},
    {"PopupAggiungiCampiClienti", "TFormAggiungiCampo"},
    {"PopupAggiungiCampiArticoli", "TFormAggiungiCampo"},
    {"PopupImpostazioniFatture", "TFormImpostazioni"},
    {"PopupInterfaccia", "TFormImpostazioni"},
    {"PopupEMail", "TFormImpostazioni"},
    {"PopupImpostazioni", "TFormImpostazioni"},
    {"PopupArchivio", "TFormCaricaFattura"},
    {"PopupStampaMultipla", "TFormListaDocumenti"},
    {"PopInviaElettroniche", "TFormListaDocumenti"},
    {"PopRibaElettronica", "TFormListaDocumenti"},
    {"PopRibaCartacea", "TFormListaDocumenti"},
    {"PopAnagraficaClienti", "TFormDatiClienti"},
    {"BtnCarica", "TFormCaricaFattura"},
    {"BtnDitta", "TFormDatiDitta"},
    {"PopGestisciFormati", "TFormConfermaLista"},
    {"BtnClienti", "TFormDatiClienti"},
    {"BtnArticoli", "TFormDatiArticoli"},
    {"BtnAliquoteIva", "TFormAliquoteIva"},
    {"BtnContributi", "TFormContributi"},
    {"BtnImpostazioni", "TFormImpostazioni"},
};

// Runs all the commands against the same window, one after the other, cancelling each window that
// opens, so it also shows that one command leaves the next usable.
TEST_F(ComandiFinestra, EveryWiredCommandOpensItsWindow) {
    for (const CasoComando& caso : kComandi) {
        SCOPED_TRACE(caso.comando);
        std::vector<std::string> aperte;
        // A list instead of a single name, so that a command which opens nothing leaves it empty
        // and fails the comparison below.
        ui.AnswerModal([&aperte](QDialog& d) {
            aperte.push_back(d.metaObject()->className());
            return static_cast<int>(mrCancel);
        });
        // The history keeps growing over the loop, so each command is measured against the count
        // just before it.
        const size_t prima = ui.History().size();
        // Both searches go by objectName through the whole window. Menu items are tried first; a
        // name such as "BtnCarica" finds no QAction and falls through to the buttons.
        if (auto* azione = finestra->findChild<QAction*>(caso.comando)) {
            EXPECT_TRUE(azione->isEnabled());
            azione->trigger();
        } else if (auto* pulsante = finestra->findChild<QAbstractButton*>(caso.comando)) {
            EXPECT_TRUE(pulsante->isEnabled());
            pulsante->click();
        } else {
            // A missing name is recorded as a failure without ending the test, so the remaining
            // commands are still tried.
            ADD_FAILURE() << "no command named " << caso.comando;
            continue;
        }
        // The loop never returns to an event loop, so windows released with deleteLater() would
        // pile up until the end of the test. This destroys them before the next command.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(aperte, std::vector<std::string>{caso.finestra});
        // Only the window was asked: no error or other box on the way.
        ASSERT_EQ(ui.History().size(), prima + 1);
        // Reached just when the history grew by exactly one, so Last() is this command's own entry
        // and not one left by an earlier command.
        EXPECT_EQ(ui.Last().what, "modal");
        EXPECT_EQ(ui.Pending(), 0);
    }
}

// "Gestisci formati" lists the type's styles of the company, all ticked; the unticked ones are
// deleted after the question, and the format list no longer offers them.
TEST_F(ComandiFinestra, ManagingTheFormatsDeletesTheUntickedOnes) {
    const TFormatiStampa formati = finestra->FormatiAzienda();
    // The new styles get the bytes of the "Predefinito" format for "FT", so they have the same
    // content as an existing one.
    const std::string modello = ReadFileBytes(formati.FileFormatoStampa("Predefinito", "FT"));
    for (const char* stile : {"Alfa", "Beta"})
        WriteFileAtomically(formati.FileFormatoStampa(stile, "FT"), modello);
    std::vector<std::string> voci;
    ui.AnswerModal([&voci](QDialog& d) {
        // The cast to a reference throws std::bad_cast if another window opens, so it doubles as a
        // check of the class.
        auto& lista = dynamic_cast<TFormConfermaLista&>(d);
        for (int i = 0; i < lista.Lista->count(); ++i) {
            voci.push_back(S(lista.Lista->item(i)->text()));
            EXPECT_EQ(lista.Lista->item(i)->checkState(), Qt::Checked);
        }
        // Row 1 is "Beta", given the order checked after the command. "Alfa" stays ticked and must
        // survive.
        lista.Lista->item(1)->setCheckState(Qt::Unchecked);
        lista.BtnConfermaClick();
        // Hands back the result the click left on the dialog instead of a fixed value, so the
        // window's own confirmation decides how the command goes on.
        return d.result();
    });
    // Queued after the modal answer because the question comes once the list has been confirmed.
    ui.AnswerMessage(IDYES);
    finestra->findChild<QAction*>("PopGestisciFormati")->trigger();
    // "Predefinito" is expected to be missing from the list although the test reads its file: it
    // is not offered for deletion.
    EXPECT_EQ(voci, (std::vector<std::string>{"Alfa", "Beta"}));
    EXPECT_EQ(ui.Last().text, "Eliminare definitivamente i formati indicati?");
    EXPECT_TRUE(FileExists(formati.FileFormatoStampa("Alfa", "FT")));
    EXPECT_FALSE(FileExists(formati.FileFormatoStampa("Beta", "FT")));
    // findText() gives -1 for a text that is absent. The two checks show that the combo box
    // follows the deletion on disk without the window being reopened.
    EXPECT_EQ(finestra->EditStile->findText("Beta"), -1);
    EXPECT_NE(finestra->EditStile->findText("Alfa"), -1);
}

// Two windows follow from one command: the registry, whose handler asks for a new "Fattura", then
// the wizard, whose handler records the customer and the row count. Both answers must be queued
// before the trigger, in that order.
TEST_F(ComandiFinestra, TheCustomersRegistryRequestStartsTheWizardForTheChosenCustomer) {
    TvekMemTable& clienti = dc->TabellaClienti;
    if (!clienti.Active()) clienti.Open();
    clienti.Append();
    clienti.FieldByName("Denominazione")->SetAsString("Verdi Srl");
    clienti.Post();
    // A document on screen whose rows must not pass into the new one.
    Componi(7, "", "Rossi", EncodeDate(2018, 2, 3), {{"A"}});
    ui.AnswerModal([](QDialog& d) {
        auto& registro = dynamic_cast<TFormDatiClienti&>(d);
        registro.RichiediNuovoDocumento("Fattura", "");
        return static_cast<int>(mrOk);
    });
    std::string cliente;
    // -1 cannot be a row count, so the final 0 proves that the wizard's handler ran and found the
    // table empty.
    int righe = -1;
    ui.AnswerModal([&](QDialog& d) {
        auto& pagina = dynamic_cast<TFormInserimentoCliente&>(d);
        cliente = S(pagina.EditS_Denominazione->currentText());
        // Counted while the wizard is open. The document composed above left one row, "A", so 0
        // means that the rows were cleared before the page appeared.
        righe = dc->TabellaArticoliInFattura.RecordCount();
        pagina.ChiediChiusura = false;
        return static_cast<int>(mrCancel);
    });
    finestra->findChild<QAction*>("PopAnagraficaClienti")->trigger();
    // Lets anything the command left in the event queue run before the checks; the next call then
    // destroys the windows released with deleteLater().
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(cliente, "Verdi Srl");
    EXPECT_EQ(righe, 0);
}

TEST_F(ComandiFinestra, TheCommandsOnceLeftForLaterAreOnWithoutTheLaterHint) {
    for (const char* nome : {"PopParametriSistemaTS", "PopupEsportaXmlSistemaTS",
                             "PopReplicaDocumento", "PopupReplicaDocumento"}) {
        SCOPED_TRACE(nome);
        QAction* comando = finestra->findChild<QAction*>(nome);
        // An assertion, not an expectation, since the pointer is dereferenced right after.
        ASSERT_NE(comando, nullptr);
        EXPECT_TRUE(comando->isEnabled());
        EXPECT_NE(GetHint(comando), TFormAnteprimaFattura::HintVersioneSuccessiva);
    }
    // A blanket enable of the window (a company added at the first start) and the undo of it
    // for later commands leave them on.
    SetAllControlsEnabled(finestra.get(), true);
    // Must follow the blanket enable: called before it, its effect would be overwritten and the
    // checks below would prove nothing.
    finestra->DisabilitaComandiFuturi();
    EXPECT_TRUE(finestra->findChild<QAction*>("PopupEsportaXmlSistemaTS")->isEnabled());
    EXPECT_TRUE(finestra->findChild<QAction*>("PopListini")->isEnabled());
}

// The summary commands open the summary chooser, from the menu and from the tool bar.
TEST_F(ComandiFinestra, SummaryCommandsOpenTheChooser) {
    // The first name is a menu item; the second matches no QAction, so the else branch clicks the
    // button.
    for (const char* comando : {"PopupRiepilogoFatture", "BtnRiepilogo"}) {
        SCOPED_TRACE(comando);
        std::string titolo;
        ui.AnswerModal([&titolo](QDialog& d) {
            titolo = S(dynamic_cast<TFormSceltaRiepilogo&>(d).windowTitle());
            return static_cast<int>(mrCancel);
        });
        if (auto* azione = finestra->findChild<QAction*>(comando))
            azione->trigger();
        else
            finestra->BtnRiepilogo->click();
        EXPECT_EQ(titolo, "Parametri riepilogo");
        EXPECT_EQ(ui.Pending(), 0);
    }
}

// The title is copied while the window is open; if no window came up it would stay empty and the
// comparison would fail.
TEST_F(ComandiFinestra, TheStatisticsButtonOpensTheChart) {
    EXPECT_TRUE(finestra->BtnStatistiche->isEnabled());
    std::string titolo;
    ui.AnswerModal([&titolo](QDialog& d) {
        titolo = S(dynamic_cast<TFormStatistiche&>(d).windowTitle());
        return static_cast<int>(mrCancel);
    });
    finestra->BtnStatistiche->click();
    EXPECT_EQ(titolo, "Statistiche");
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(ComandiFinestra, TheLedgerCommandOpensAnEmptyLedger) {
    // Starts at a value no count can have, so a handler that never ran cannot pass for an empty
    // ledger.
    int righe = -1;
    ui.AnswerModal([&righe](QDialog& d) {
        EXPECT_EQ(S(dynamic_cast<TFormMastrinoCliente&>(d).windowTitle()), "Mastrino Cliente");
        righe = DC->TabellaMastrino.RecordCount();
        return static_cast<int>(mrCancel);
    });
    // The handler queued above runs at the trigger, not here, so the table is already open and
    // empty when its rows are counted.
    DC->TabellaMastrino.Open();
    DC->TabellaMastrino.EmptyTable();
    finestra->findChild<QAction*>("PopupMastrinoCliente")->trigger();
    EXPECT_EQ(righe, 0);
    EXPECT_EQ(ui.Pending(), 0);
}

// No document is composed or loaded first, so the menu item and the button must both stop at the
// message; the queued IDOK closes it.
TEST_F(ComandiFinestra, XmlCommandsNeedAShownDocument) {
    for (const char* comando : {"PopupEsportaXmlPA", "BtnFatturaPA"}) {
        SCOPED_TRACE(comando);
        ui.AnswerMessage(IDOK);
        if (auto* azione = finestra->findChild<QAction*>(comando))
            azione->trigger();
        else
            finestra->BtnFatturaPA->click();
        EXPECT_EQ(ui.Last().text, "E' necessario creare o caricare una fattura");
    }
}

// Goes the whole way from tables to file: company data, a stored and listed document, its display,
// the export, then validation by an outside tool. Each stage reads what the one before wrote, so
// the order of the blocks matters.
TEST_F(ComandiFinestra, XmlButtonWritesTheShownDocumentAsASchemaValidInvoice) {
    ZV_SALTA_SENZA_CONDIVISI("formats/fatturapa/catalog.xml");
    // The template and hints as the build installs them.
    for (const char* file : {"FatturaElettronica.xml", "Hints.txt"})
        WriteFileAtomically(dir_.File(std::string("app/Templates/") + file),
                            ReadFileBytes(std::string(ZV_PROGRAM_DIR "/Templates/") + file));
    TvekMemTable& ditta = dc->TabellaDitta;
    ditta.Edit();
    // Naming std::pair in the first row settles the element type of the list; the other rows can
    // then be plain braces.
    for (auto [campo, valore] : {std::pair{"Denominazione", "Zelvano Prove S.r.l."},
                                 {"CodiceFiscale", "01234567890"},
                                 {"PartitaIVA", "01234567890"},
                                 {"Indirizzo", "Via Roma 1"},
                                 {"Citta", "Milano"},
                                 {"CAP", "20100"},
                                 {"Provincia", "MI"}})
        ditta.FieldByName(campo)->SetAsString(valore);
    ditta.Post();
    TvekMemTable& fe = dc->DcVantix().TabellaFeDitta;
    if (!fe.Active()) fe.Open();
    fe.Append();
    // The same short name "DITTA1" is the key by which the company's counter row is looked up
    // after the export.
    fe.FieldByName("DenominazioneBreve")->SetAsString("DITTA1");
    fe.FieldByName("RegimeFiscale")->SetAsString("RF01");
    fe.Post();
    const TDateTime data = EncodeDate(2024, 4, 2);
    archivio->ImpostaTipologia("FT");
    // One row of 2 pieces at 50 makes 100; with the 22% rate set further down the total is 122,
    // the 122.00 looked for in the exported file.
    Componi(3, "", "Bianchi Srl", data, {{"A1", 2, false, 50}});
    TvekMemTable& t = dc->TabellaClienteInFattura;
    t.Edit();
    for (auto [campo, valore] : {std::pair{"Indirizzo", "Corso Italia 10"},
                                 {"Citta", "Torino"},
                                 {"CAP", "10100"},
                                 {"Provincia", "TO"},
                                 {"PartitaIVA", "09876543210"},
                                 {"CodiceDestinatario", "ABC1234"}})
        t.FieldByName(campo)->SetAsString(valore);
    t.Post();
    TvekMemTable& r = dc->TabellaArticoliInFattura;
    // Moves to the single row before editing, so the rate and its code land on "A1".
    r.First();
    r.Edit();
    r.FieldByName("IVA")->SetAsFloat(22);
    r.FieldByName("CodiceIva")->SetAsString("22");
    r.Post();
    TAggregazioneImporti totali;
    TStringList valori(true);
    // Has to come after the rate is posted and before the document is saved: the totals are
    // computed from the rows, then written back so that the saved file holds them.
    TCalcolaImporti::Istanza().CalcolaTotali(&totali, &valori, false);
    TCalcolaImporti::Istanza().ScriviTotali(totali);
    // The document's file comes first, then its entry in the 2024 list, and just then is it shown,
    // by the same number, customer and date.
    ASSERT_TRUE(archivio->SalvaFileDocumentoData(data, 3, "", "Bianchi Srl"));
    archivio->CaricaElencoDocumenti(2024);
    RigaElenco(3, "", "Bianchi Srl", data);
    archivio->SalvaElencoCorrente(2024);
    finestra->VisualizzaDocumento(3, "", "Bianchi Srl", data);
    // The preview's print data carry the document's electronic-invoice header.
    TvekMemTable& testataFe = dc->DcVantix().TabellaFe;
    ASSERT_EQ(testataFe.RecordCount(), 1);
    testataFe.First();
    EXPECT_EQ(testataFe.FieldByName("Identificativo")->AsString(), "00003 2400");

    const std::string percorso = dir_.File("export/fattura.xml");
    // The scripted reply to the save dialog: the export writes to this path, inside the test's own
    // folder.
    ui.AnswerFile(percorso);
    finestra->BtnFatturaPA->click();
    // Last() needs at least one entry, so an export that asked nothing ends the test here.
    ASSERT_EQ(ui.History().empty(), false);
    EXPECT_EQ(ui.Last().what, "save");
    EXPECT_EQ(ui.Last().caption, "Esporta XML per fattura elettronica");
    EXPECT_EQ(ui.Last().text, "File XML (*.xml)|*.xml|Tutti i file (*.*)|*.*");
    // The file number went to the company's counter.
    TvekMemTable& contatori = dc->DcVantix().TabellaFeCount;
    ASSERT_TRUE(contatori.Locate("DenominazioneBreve", Variant(std::string("DITTA1")), 0));
    EXPECT_EQ(contatori.FieldByName("ProgressivoFile")->AsInteger(), 1);
    // Stops before reading, so a missing file is reported as such and not as missing text.
    ASSERT_TRUE(FileExists(percorso));
    const std::string byte = ReadFileBytes(percorso);
    EXPECT_NE(byte.find("<Denominazione>Bianchi Srl</Denominazione>"), std::string::npos);
    EXPECT_NE(byte.find("<ImportoTotaleDocumento>122.00</ImportoTotaleDocumento>"),
              std::string::npos);
    QProcess xmllint;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The catalog lets xmllint find the schema's imports in local copies; with --nonet it may not
    // fetch them from the network.
    env.insert("XML_CATALOG_FILES",
               QString::fromStdString(FileCondiviso("formats/fatturapa/catalog.xml")));
    xmllint.setProcessEnvironment(env);
    // xmllint reports validation errors on standard error. Merging the channels brings them into
    // readAll(), and so into the failure message below.
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start("xmllint", {"--noout", "--nonet", "--schema",
                              QString::fromStdString(FileCondiviso(
                                  "formats/fatturapa/Schema_del_file_xml_FatturaPA_v1.2.2.xsd")),
                              QString::fromStdString(percorso)});
    // Also false when xmllint cannot be started, so a machine without the tool fails here instead
    // of passing unvalidated.
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAll().toStdString();
}

TEST_F(ComandiFinestra, TheTablesMenuListsTheRegistriesThenThePrintFormats) {
    QMenu* tabelle = finestra->PopTabelle->menu();
    ASSERT_NE(tabelle, nullptr);
    // Nothing after the bar means no hint of its own, so a command that regained a hint would
    // break the comparison just as a moved or renamed entry would.
    EXPECT_EQ(Voci(tabelle), (std::vector<std::string>{"Aliquote Iva|",
                                                       "C&ontributi|",
                                                       "Unità di misura|",
                                                       "Commenti|",
                                                       "Diciture stampa|",
                                                       "-",
                                                       "Listini|",
                                                       "Sconti cliente|",
                                                       "Dati trasporto|",
                                                       "Agenti|",
                                                       "-",
                                                       "Fornitori|",
                                                       "Carichi|",
                                                       "Fatture fornitori|",
                                                       "-",
                                                       "Parametri SistemaTS|",
                                                       "Aggiungi campi|",
                                                       "Esportazione|",
                                                       "-",
                                                       "Importazione|",
                                                       "Formati di stampa predefiniti|",
                                                       "Ripristina tutti i formati|"}));
    // The document menu keeps "&Esci..." last, after the archive's commands.
    QMenu* documenti = finestra->PopupDocumenti->menu();
    ASSERT_NE(documenti, nullptr);
    EXPECT_EQ(documenti->actions().last(), finestra->PopEsci);

    // The menu alone: showing the window would run its deferred start-up.
    tabelle->popup(QPoint(40, 20));
    // popup() returns at once, unlike exec(); the short wait runs the event loop so that the menu
    // is laid out and painted before it is grabbed.
    QTest::qWait(50);
    // save() does not create folders and would return false if this one were absent.
    ForceDirectories(ZV_RENDER_DIR);
    EXPECT_TRUE(tabelle->grab().save(QString(ZV_RENDER_DIR) + "/FormAnteprimaFattura-Tabelle.png"));
    // Closes the popup before the fixture takes the window down.
    tabelle->hide();
}

}  // namespace
