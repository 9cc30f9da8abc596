// The main window's new-document menus and commands over a company with an archive: the type
// and model entries, their copy under "&Documenti", deleting a model, a whole invoice made
// from the menu through the wizard's pages, documents made from saved ones through the
// document list, and the customers registry reached from the customer page.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QTextBrowser>
#include <map>
#include <sstream>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/SupportDB.h"
#include "archive/CaricaFattura.h"
#include "archive/ListaDocumenti.h"
#include "datastore/Anagrafiche.h"
#include "documents/ModelliDocumento.h"
#include "documents/wizard/InserimentoArticoli.h"
#include "documents/wizard/InserimentoCliente.h"
#include "documents/wizard/InserimentoIVA.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/Avvio.h"
#include "mainwindow/ComandiDocumento.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "registries/DatiClienti.h"
#include "registries/ServiziRegistri.h"
#include "tests/archive/Archivio.h"
#include "tests/documents/wizard/RispostePagine.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/Strumenti.h"

namespace {

// Tests that go from a menu entry to the saved archive. Models and documents are put in place
// first, then Finestra() builds the window, then the answers for the expected dialogs are queued
// in the order in which they open, and last the entry is triggered. The current-document tables in
// dc are shared by the archive, the wizard pages and the window, so whatever one of them leaves
// there is seen by the others.
class MenuDocumenti : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        // Settings go under the test's own directory, so a run neither reads nor changes those of
        // the user. The base SetUp comes first because dir_ is used from here on.
        setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
        WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
        InstallaFormatiDistribuiti(ZV_PROGRAM_DIR, Shared());
        // The preview's services are process-wide, so they are emptied before and after each test
        // to keep one test's services out of the next.
        ServiziAnteprima() = {};
    }
    // The window goes first, with its deferred deletions, while the archive and tables it works on
    // still exist; the base class takes those down last.
    void TearDown() override {
        finestra.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServiziAnteprima() = {};
        ArchivioTest::TearDown();
    }
    // Saves the current document, a single line for "Rossi", as a model. An empty or null
    // description also removes the model's .nts file, which gives the case of a model with no note
    // beside it.
    void Modello(const char* nome, const char* descrizione) {
        Componi(1, "", "Rossi", EncodeDate(2018, 2, 3), {{"A"}});
        ASSERT_TRUE(SalvaModello(*dc, nome, descrizione));
        if (descrizione == nullptr || *descrizione == 0)
            DeleteFile(ResolvePath(CartellaModelli() + nome + ".nts"));
    }
    // Call it after saving the models a test needs: the menus are filled from the models found
    // when the window is built. The callback reads finestra when it is called, not when it is set.
    void Finestra() {
        finestra = std::make_unique<TFormAnteprimaFattura>();
        // As the program entry wires them: the saved document is shown by the window.
        archivio->VisualizzaDocumento = [this](int numero, const std::string& modificatore,
                                               const std::string& denominazione, TDateTime data) {
            finestra->VisualizzaDocumento(numero, modificatore, denominazione, data);
        };
    }
    // Puts the rate in the table that the pages' code "22" refers to, so it has to run before a
    // wizard page or a saved row uses that code.
    void AliquotaIva22() {
        TvekMemTable& iva = dc->TabellaAliquoteIva;
        if (!iva.Active()) iva.Open();
        iva.Append();
        iva.FieldByName("CodiceIva")->SetAsString("22");
        iva.FieldByName("IVA")->SetAsFloat(22);
        iva.Post();
    }
    // An invoice of 3 February 2018 saved with its index, its lines at 22%.
    void FatturaSalvata(int numero, const char* cliente, const std::vector<Linea>& linee) {
        const TDateTime data = EncodeDate(2018, 2, 3);
        archivio->ImpostaTipologia("FT");
        Componi(numero, "", cliente, data, linee);
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        for (r.First(); !r.Eof(); r.Next()) {
            r.Edit();
            r.FieldByName("CodiceIva")->SetAsString("22");
            r.FieldByName("IVA")->SetAsFloat(22);
            r.Post();
        }
        // The document's file and the year's index are written separately. Without the index row
        // and its saving, the lists loaded later from the index would not show the document.
        ASSERT_TRUE(archivio->SalvaFileDocumentoData(data, numero, "", cliente));
        RigaElenco(numero, "", cliente, data);
        archivio->SalvaElencoCorrente(2018);
        // Rows and header are emptied so that a later wizard run or reading starts from blank
        // tables; what a test then finds there cannot be left over from this preparation.
        r.EmptyTable();
        dc->TabellaClienteInFattura.EmptyTable();
    }
    // The document list's answer: the invoices of 2018 listed, the listed row `riga` ticked
    // with a click and confirmed; then the aggregation dialog confirmed, reference rows as
    // `riferimenti` asks.
    void ScegliDocumento(int riga, bool riferimenti) {
        // Both answers are queued here and run later, after this method has returned, hence the
        // captures by value. They are used in this order: first the list, then the aggregation
        // dialog that follows its confirmation.
        ui.AnswerModal([riga](QDialog& d) {
            auto& f = dynamic_cast<TFormListaDocumenti&>(d);
            f.FormShow();
            f.EditAnno->setCurrentText("2018");
            EXPECT_EQ(f.ArchivioCorrente(), "FT");
            // The rectangle is asked for after the year is set, since the rows of 2018 must be
            // listed before one of them has a place in the grid to click on.
            const QRect r = f.Griglia->visualRect(f.Model->index(riga, 0));
            QTest::mouseClick(f.Griglia->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
            return f.result();
        });
        ui.AnswerModal([riferimenti](QDialog& d) {
            auto& s = dynamic_cast<TFormSceltaSommaArticoli&>(d);
            s.FormShow();
            s.ChkRiferimenti->setChecked(riferimenti);
            s.BtnConfermaClick();
            return s.result();
        });
    }
    // "name quantity@price stock" of each line of the current-document rows; the cursor stays
    // where it was, since a page writes its line into the current row.
    std::vector<std::string> Righe() {
        std::vector<std::string> v;
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        // The loop moves the table's cursor, so the position is kept and put back. It is put back
        // only when it is above 0, so an empty table is left alone. A row reads like "VITE 3@10
        // M": three pieces at 10, unloading stock.
        const int qui = r.RecNo();
        for (r.First(); !r.Eof(); r.Next())
            v.push_back(r.FieldByName("Nome")->AsString() + " " +
                        r.FieldByName("Quantita")->AsString() + "@" +
                        r.FieldByName("Prezzo")->AsString() +
                        (r.FieldByName("ScaricaMagazzino")->AsBoolean() ? " M" : ""));
        if (qui > 0) r.SetRecNo(qui);
        return v;
    }
    // Runs a menu entry as a click does, with the deferred work and deletions done.
    static void Esegui(QAction* voce) {
        voce->trigger();
        QCoreApplication::processEvents();
        // Deferred deletions need this explicit delivery, as processEvents leaves them waiting;
        // dialogs closed by the command are then really gone before the test goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // "caption|hint" of each entry of a menu, "-" for a separator. An entry without a hint
    // reports its text as tool tip (Qt's default), shown here as no hint.
    static std::vector<std::string> Voci(QMenu* menu) {
        std::vector<std::string> v;
        for (QAction* a : menu->actions()) {
            // The default tool tip carries no mnemonic mark, so "&" is taken out of this copy
            // before comparing. The caption returned keeps its "&", because it is read again from
            // the action.
            QString testo = a->text();
            const QString suggerimento =
                a->toolTip() == testo.remove('&') ? QString() : a->toolTip();
            v.push_back(a->isSeparator() ? "-" : S(a->text()) + "|" + S(suggerimento));
        }
        return v;
    }
    // Null when no entry has this exact caption, mnemonic included, or when the entry has no
    // submenu. The menu passed in is used unchecked, so in a chained call each outer level must
    // exist.
    static QMenu* Sotto(QMenu* menu, const char* testo) {
        for (QAction* a : menu->actions())
            if (S(a->text()) == testo) return a->menu();
        return nullptr;
    }
    // Returns the first entry with this exact caption, or null if there is none.
    static QAction* Voce(QMenu* menu, const char* testo) {
        for (QAction* a : menu->actions())
            if (S(a->text()) == testo) return a;
        return nullptr;
    }

    // Holds the queued answers. An answer may queue further ones for dialogs opened from within
    // it, and a Pending() of 0 at the end of a test shows that every expected dialog did open.
    ScriptedUi ui;
    std::unique_ptr<TFormAnteprimaFattura> finestra;
};

// In menu order, in the "caption|hint" form of Voci. Since the hint comes last, text appended to
// an item extends the hint: "Fattura|Crea una nuova Fattura" becomes the entry of the
// other-documents submenu by adding " a partire da altri documenti".
const std::vector<std::string> kTipi = {
    "Fattura|Crea una nuova Fattura",
    "Nota d'accredito|Crea una nuova Nota d'accredito",
    "Fattura accompagnatoria|Crea una nuova Fattura accompagnatoria",
    "Preventivo|Crea un nuovo Preventivo",
    "Documento di trasporto|Crea un nuovo Documento di trasporto",
    "Fattura pro forma|Crea una nuova Fattura pro forma"};

TEST_F(MenuDocumenti, TheNewDocumentPopupListsTheTypesThenTheModels) {
    Modello("Base", "Righe standard");
    Modello("Vuoto", "");
    Finestra();
    std::vector<std::string> attese = kTipi;
    attese.insert(attese.end(), {"-", "Da modello|", "Da altri documenti|", "Replica documento|"});
    EXPECT_EQ(Voci(finestra->PopupNuovoDocumento), attese);
    QMenu* modelli = Sotto(finestra->PopupNuovoDocumento, "Da modello");
    ASSERT_NE(modelli, nullptr);
    // The description comes back as a text of lines, so the hint ends with a line break; the model
    // without a note has no hint at all.
    EXPECT_EQ(Voci(modelli), (std::vector<std::string>{"Base|Righe standard\r\n", "Vuoto|"}));
    EXPECT_EQ(Voci(Sotto(modelli, "Base")), (std::vector<std::string>{"Carica|", "Elimina|"}));
    std::vector<std::string> altri;
    for (const std::string& t : kTipi) altri.push_back(t + " a partire da altri documenti");
    EXPECT_EQ(Voci(Sotto(finestra->PopupNuovoDocumento, "Da altri documenti")), altri);
    // The menu bar's copy offers the same, models included.
    QMenu* copia = finestra->PopupAutocomposizioneDocumento->menu();
    ASSERT_NE(copia, nullptr);
    EXPECT_EQ(finestra->PopupDocumenti->SubItems()->actions().indexOf(
                  finestra->PopupAutocomposizioneDocumento),
              0);
    // The two menus are compared with each other instead of with a second list, so an entry added
    // to one alone is noticed.
    EXPECT_EQ(Voci(copia), Voci(finestra->PopupNuovoDocumento));
    EXPECT_EQ(Voci(Sotto(copia, "Da modello")), Voci(modelli));
    // "Esporta Documento" copies the export menu, tags shifted by 43.
    ASSERT_NE(finestra->PopupEsportaDocumento, nullptr);
    QMenu* esporta = finestra->PopupEsportaDocumento->menu();
    ASSERT_NE(esporta, nullptr);
    ASSERT_FALSE(finestra->PopupEsportaStampa->actions().isEmpty());
    // Equal sizes, and a non-empty source, make the indexing of both menus with 0 below valid.
    ASSERT_EQ(esporta->actions().size(), finestra->PopupEsportaStampa->actions().size());
    EXPECT_EQ(esporta->actions()[0]->text(), finestra->PopupEsportaStampa->actions()[0]->text());
    EXPECT_EQ(GetTag(esporta->actions()[0]),
              GetTag(finestra->PopupEsportaStampa->actions()[0]) + 43);
    // The drop-down drawn as its style does, for a person to look at.
    finestra->BtnNuovoClick();
    const QImage immagine = finestra->PopupNuovoDocumento->grab().toImage();
    // The popup has 10 actions: six types, a separator and three submenus. More than 80 pixels
    // means an average above 8 for each, enough to tell a drawn menu from a collapsed one.
    EXPECT_GT(immagine.height(), 10 * 8);
    ForceDirectories(ZV_RENDER_DIR);
    immagine.save(QString::fromUtf8(ZV_RENDER_DIR "/PopupNuovoDocumento.png"));
    finestra->PopupNuovoDocumento->hide();
    // While the blank template is shown the edit commands cannot be reached.
    EXPECT_FALSE(finestra->BtnModifica->isEnabled());
    EXPECT_FALSE(finestra->PopupSproteggi->isEnabled());
}

// The deletion is started from the menu bar's copy, and both that copy and the popup must lose the
// model while keeping the other one.
TEST_F(MenuDocumenti, DeletingAModelRebuildsTheMenusWithoutDuplicates) {
    Modello("Base", "x");
    Modello("Altro", "y");
    Finestra();
    QMenu* copia = finestra->PopupAutocomposizioneDocumento->menu();
    QAction* elimina = Voce(Sotto(Sotto(copia, "Da modello"), "Base"), "Elimina");
    ASSERT_NE(elimina, nullptr);
    // The confirmation is answered with yes; the answer must be waiting before the trigger, which
    // is what opens the message.
    ui.AnswerMessage(IDYES);
    elimina->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.Last().text, "Elimninare definitivamente il modello di documento?");
    EXPECT_FALSE(EsisteModello("Base"));
    std::vector<std::string> attese = kTipi;
    attese.insert(attese.end(), {"-", "Da modello|", "Da altri documenti|", "Replica documento|"});
    EXPECT_EQ(Voci(finestra->PopupNuovoDocumento), attese);
    EXPECT_EQ(Voci(Sotto(finestra->PopupNuovoDocumento, "Da modello")),
              std::vector<std::string>{"Altro|y\r\n"});
    // The menu is fetched again because the deletion rebuilds it, and the pointer taken before the
    // trigger may belong to the old one.
    copia = finestra->PopupAutocomposizioneDocumento->menu();
    EXPECT_EQ(Voci(Sotto(copia, "Da modello")), std::vector<std::string>{"Altro|y\r\n"});
    // A rebuild that added a new copy without removing the previous one would give 2 here.
    EXPECT_EQ(finestra->findChildren<TMenuItem*>("PopupAutocomposizioneDocumento").size(), 1);
}

// Walks through the whole life of a first document: the popup, three wizard pages, the file, the
// index, the shown document, and then a modification that is given up.
TEST_F(MenuDocumenti, ANewInvoiceIsMadeFromTheMenuThroughThePages) {
    // An archive that already holds number 41 makes the new invoice number 42, so the test also
    // sees that numbering continues from the index.
    Documento(41, "", "Rossi", EncodeDate(2018, 2, 3));
    archivio->SalvaElencoCorrente(2018);
    TvekMemTable& iva = dc->TabellaAliquoteIva;
    if (!iva.Active()) iva.Open();
    iva.Append();
    iva.FieldByName("CodiceIva")->SetAsString("22");
    iva.FieldByName("IVA")->SetAsFloat(22);
    iva.Post();
    Finestra();
    EXPECT_FALSE(finestra->DocumentoAperto());
    // The answers are queued in page order: customer, document data, items. The year in the date,
    // 2018, decides which index the invoice is looked for in below.
    RispondiPaginaCliente(ui, "Bianchi");
    RispondiPaginaDatiDocumento(ui, "10/02/2018");
    ui.AnswerModal([](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoArticoli&>(d);
        p.EditS_Nome->setEditText("VITE");
        QTest::keyClicks(p.EditS_Quantita, "3");
        QTest::keyClicks(p.EditS_Prezzo, "10");
        p.EditS_CodiceIva->setEditText("22");
        p.EditS_CodiceIvaChange();
        QTest::mouseClick(p.BtnFatto, Qt::LeftButton);
        return static_cast<int>(mrOk);
    });
    finestra->BtnNuovoClick();
    EXPECT_TRUE(finestra->PopupNuovoDocumento->isVisible());
    finestra->PopupNuovoDocumento->hide();
    QAction* fattura = Voce(finestra->PopupNuovoDocumento, "Fattura");
    ASSERT_NE(fattura, nullptr);
    fattura->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // All three pages were shown; an answer left over would mean that the wizard stopped early.
    EXPECT_EQ(ui.Pending(), 0);
    // The file name is made of number, customer and date, with day and month not padded:
    // 10/02/2018 becomes 10-2-2018.
    EXPECT_TRUE(FileExists(CartellaFT() + "Doc42 - Bianchi (10-2-2018).zvt"));
    archivio->ImpostaTipologia("FT");
    // The list is loaded again from the saved index, so the numbers checked are those on disk and
    // not rows left in memory.
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{41, 42}));
    ASSERT_TRUE(archivio->TrovaDocumento(42, ""));
    // 3 pieces at 10 give 30: the index keeps this amount without the 22% VAT.
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat(), 30);
    EXPECT_TRUE(finestra->DocumentoAperto());
    EXPECT_EQ(finestra->DocumentoCorrente->Numero, 42);
    EXPECT_EQ(finestra->NomeFileDocumento, "Doc42 - Bianchi (10-2-2018)");

    // "Modifica documento" reopens it in the wizard; leaving the first page ends the run and
    // the document stays shown.
    finestra->BtnModificaClick();
    EXPECT_TRUE(finestra->PopupModificaDocumento->isVisible());
    finestra->PopupModificaDocumento->hide();
    ui.AnswerModal([](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoCliente&>(d);
        EXPECT_EQ(S(p.EditS_Denominazione->currentText()), "Bianchi");
        // Cleared before leaving the page, since no answer to a confirmation message is queued.
        p.ChiediChiusura = false;
        return static_cast<int>(mrCancel);
    });
    finestra->PopupModifica->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui.Pending(), 0);
    // Giving up the first page does not undo the state: the driver still says it is modifying, and
    // the document is still the one shown.
    EXPECT_TRUE(finestra->ComandiDocumento().Driver->StatoDocumento().Modifica);
    EXPECT_TRUE(finestra->DocumentoAperto());
}

// The invoice a new user makes first: three lines, one of them discounted, saved through the
// wizard. Its total as printed (lines 45,00 + 120,00 + 16,72 after a discount of 5,00, VAT
// 39,98: 221,70) is what the archive's "Imp. totale", the document list and the customer's
// card show; the index keeps its overall total with the discount added back (226,70), as its
// file format has it; the PDF shows the discount on its line.
TEST_F(MenuDocumenti, ADiscountedInvoiceShowsItsPrintedTotalInTheListsAndOnTheCard) {
    AliquotaIva22();
    const std::string cliente = "Società Caffè";
    TvekMemTable& clienti = dc->TabellaClienti;
    if (!clienti.Active()) clienti.Open();
    // The customer is put in the registry beforehand because the last part of the test looks up
    // its card there.
    clienti.Append();
    clienti.FieldByName("Denominazione")->SetAsString(cliente);
    clienti.Post();
    Finestra();
    RispondiPaginaCliente(ui, cliente);
    RispondiPaginaDatiDocumento(ui, "10/02/2018");
    ui.AnswerModal([](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoArticoli&>(d);
        struct Linea {
            const char *nome, *descrizione, *quantita, *prezzo, *sconto;
        };
        // The first line is 2 × 25 = 50 less 10%, so 45 with a discount of 5. The three lines make
        // 181,72, and 22% of that is 39,9784, rounded to 39,98.
        const Linea linee[] = {{"VITE", "Vite zincata", "2", "25", "10"},
                               {"TRAVE", "Trave in larice", "1", "120", ""},
                               {"DADO", "Dado cieco", "1", "16,72", ""}};
        for (const Linea& l : linee) {
            p.EditS_Nome->setEditText(Q(l.nome));
            p.EditS_Descrizione->setPlainText(Q(l.descrizione));
            for (auto [campo, testo] : {std::pair{p.EditS_Quantita, l.quantita},
                                        {p.EditS_Prezzo, l.prezzo},
                                        {p.EditS_Sconto, l.sconto}}) {
                // Typed keys are added to what a field already holds, so it is emptied first. For
                // a line with no discount the text is empty, no key is sent and the field stays
                // blank.
                campo->clear();
                QTest::keyClicks(campo, testo);
            }
            p.EditS_CodiceIva->setEditText("22");
            p.EditS_CodiceIvaChange();
            // The last line is recognised by its address, which works because l is a reference
            // into the array. It is confirmed with the button that ends the page; the others go on
            // to a new line.
            QTest::mouseClick(&l == &linee[2] ? p.BtnFatto : p.BtnAvanti, Qt::LeftButton);
        }
        return static_cast<int>(mrOk);
    });
    Esegui(Voce(finestra->PopupNuovoDocumento, "Fattura"));
    EXPECT_EQ(ui.Pending(), 0);
    ASSERT_TRUE(finestra->DocumentoAperto());

    archivio->ImpostaTipologia("FT");
    archivio->CaricaElencoDocumenti(2018);
    ASSERT_TRUE(archivio->TrovaDocumento(1, ""));
    // 226,70 is the printed 221,70 plus the discount of 5. The windows below have to take the
    // discount off again to show the printed total.
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ScontoTotale")->AsFloat(), 5);
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ImportoComplessivo")->AsFloat(), 226.70);

    // The archive window's list, and its print's column and total.
    {
        // The inner blocks destroy each window before the next is built, so no two of them are
        // open on the same tables.
        TFormCaricaFattura archivioFinestra(*archivio);
        archivioFinestra.FormShow();
        archivioFinestra.EditAnno->setCurrentText("2018");
        const TDataSetModel& m = *archivioFinestra.Model;
        ASSERT_EQ(m.rowCount(), 1);
        // Cells are keyed by column caption, so the checks hold wherever the columns are placed.
        std::map<std::string, std::string> cella;
        for (int c = 0; c < m.columnCount(); ++c)
            cella[S(m.headerData(c, Qt::Horizontal).toString())] =
                S(m.data(m.index(0, c)).toString());
        EXPECT_EQ(cella["Imp. totale"], "221,70");
        EXPECT_EQ(cella["Imp. a pagare"], "221,70");
        EXPECT_EQ(cella["Sconto"], "5,00");
        for (const std::string& p :
             RenderProblems(archivioFinestra, QSize(1280, 600), "ArchivioFatturaScontata"))
            ADD_FAILURE() << p;
    }
    // The document list that documents are made from.
    {
        TFormListaDocumenti lista(*archivio);
        lista.FormShow();
        lista.EditAnno->setCurrentText("2018");
        const TDataSetModel& m = *lista.Model;
        ASSERT_EQ(m.rowCount(), 1);
        // Stays empty if no column has that caption, so a missing column fails the check as a
        // wrong total does.
        std::string totale;
        for (int c = 0; c < m.columnCount(); ++c)
            if (S(m.headerData(c, Qt::Horizontal).toString()) == "Imp. totale")
                totale = S(m.data(m.index(0, c)).toString());
        EXPECT_EQ(totale, "221,70");
    }
    // The customer's card in the customers registry.
    {
        TFormDatiClienti registro;
        // The card is that of the current row of the customers table, so the row is located before
        // the year is chosen.
        ASSERT_TRUE(clienti.Locate("Denominazione", Variant(cliente), 0));
        registro.PopAnnoClick("2018");
        const std::string scheda = S(registro.SchedaCliente->toPlainText());
        EXPECT_NE(scheda.find("Importo: 221,70"), std::string::npos) << scheda;
        EXPECT_EQ(scheda.find("226,70"), std::string::npos) << scheda;
    }
    // The PDF of the shown invoice: the discounted line shows its discount.
    const std::string pdf = dir_.File("esportati/Fattura1.pdf");
    ForceDirectories(ExtractFilePath(pdf));
    // The file name is queued before the trigger, since the export asks for it while it runs.
    ui.AnswerFile(pdf);
    finestra->PopupEsportaStampa->actions()[0]->trigger();
    const std::string testo = TestoPdf(pdf);
    EXPECT_NE(testo.find("Sconto"), std::string::npos) << testo;
    std::istringstream righe(testo);
    bool scontata = false;
    // Description and percentage must be on the same line of the extracted text; a "10%" elsewhere
    // on the page would prove nothing about this row.
    for (std::string r; std::getline(righe, r);)
        scontata = scontata || (r.find("Vite zincata") != std::string::npos &&
                                r.find("10%") != std::string::npos);
    EXPECT_TRUE(scontata) << testo;
    EXPECT_NE(testo.find("221,70"), std::string::npos) << testo;
    EXPECT_EQ(testo.find("226,70"), std::string::npos) << testo;
    // The page as printed, for a person to look at.
    ForceDirectories(ZV_RENDER_DIR);
    RunTool("pdftoppm", {"-png", "-r", "90", "-singlefile", Q(pdf),
                         QString(ZV_RENDER_DIR) + "/FatturaScontata"});
}

TEST_F(MenuDocumenti, FromOtherDocumentsCancelledStartsNoWizard) {
    Finestra();
    int scelte = 0;
    // Replaces the choice of documents with one that is cancelled: an empty optional means no
    // choice was made. The counter proves that the command did ask.
    finestra->ComandiDocumento().SelezionaDocumenti =
        [&]() -> std::optional<std::vector<TChiaveDocumento>> {
        ++scelte;
        return std::nullopt;
    };
    finestra->DocumentoDaDocumenti("Fattura");
    EXPECT_EQ(scelte, 1);
    // An empty history means that no dialog and no message appeared, so the wizard never got to
    // its first page.
    EXPECT_TRUE(ui.History().empty());
    EXPECT_FALSE(finestra->DocumentoAperto());
}

TEST_F(MenuDocumenti, AModelThatCannotBeLoadedFromTheMenuStartsNoWizard) {
    Modello("Base", "");
    Finestra();
    // The model's document is removed after the window has built its menu, so the entry is still
    // offered but has nothing to load.
    DeleteFile(ResolvePath(CartellaModelli() + "Base.zvt"));
    QAction* carica =
        Voce(Sotto(Sotto(finestra->PopupNuovoDocumento, "Da modello"), "Base"), "Carica");
    ASSERT_NE(carica, nullptr);
    ui.AnswerMessage(IDOK);
    carica->trigger();
    QCoreApplication::processEvents();
    // A single event, and it is the message: no wizard page came before or after it.
    EXPECT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().what, "message");
}

TEST_F(MenuDocumenti, ACreditNoteFromASavedInvoiceTakesItsCustomerAndRowsWithoutStock) {
    AliquotaIva22();
    FatturaSalvata(5, "Rossi", {{"A1", 2, true, 10}, {"B2", 1, true, 30}});
    Finestra();
    QAction* nota =
        Voce(Sotto(finestra->PopupNuovoDocumento, "Da altri documenti"), "Nota d'accredito");
    ASSERT_NE(nota, nullptr);
    EXPECT_TRUE(nota->isEnabled());
    // Queues the first two of five answers: document list and aggregation, followed by the
    // customer, document data and item pages. Asking for reference rows is what adds the "Rif."
    // line checked below.
    ScegliDocumento(0, true);
    RispondiPaginaCliente(ui, [](TFormInserimentoCliente& p) {
        EXPECT_EQ(S(p.EditS_Denominazione->currentText()), "Rossi");
    });
    RispondiPaginaDatiDocumento(ui, "10/03/2018", [](TFormInserimentoIVA& p) {
        // A credit note shares the invoices' number series.
        EXPECT_EQ(p.EditS_Numero->value(), 6);
    });
    std::vector<std::string> nelleRighe;
    ui.AnswerModal([&](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoArticoli&>(d);
        // Read while the item page is open, before it is confirmed, to see what the wizard was
        // handed. Righe() puts the cursor back, so the page still writes to its own row.
        nelleRighe = Righe();
        QTest::mouseClick(p.BtnFatto, Qt::LeftButton);
        return static_cast<int>(mrOk);
    });
    Esegui(nota);
    EXPECT_EQ(ui.Pending(), 0);
    // The reference row first, then the invoice's rows, none unloading stock again.
    const std::vector<std::string> attese = {"Rif. FATTURA 0@0", "A1 2@10", "B2 1@30"};
    EXPECT_EQ(nelleRighe, attese);
    EXPECT_EQ(finestra->NomeFileDocumento, "Doc6 - Rossi (10-3-2018)");
    ASSERT_TRUE(finestra->DocumentoAperto());
    EXPECT_EQ(finestra->DocumentoCorrente->Numero, 6);
    archivio->ImpostaTipologia("FT");
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{5, 6}));
    ASSERT_TRUE(archivio->TrovaDocumento(6, ""));
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Tipologia")->AsString(), "NA");
    // The amount is -(2 × 10 + 1 × 30) = -50. The minus sign belongs to the index alone: the rows
    // keep their positive quantities and prices.
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat(), -50);
    // Read back from its file: the same rows.
    dc->TabellaArticoliInFattura.EmptyTable();
    ASSERT_TRUE(archivio->LeggiDocumento(6, "", "Rossi", EncodeDate(2018, 3, 10)));
    EXPECT_EQ(Righe(), attese);
    // The invoice it came from counts one export.
    ASSERT_TRUE(archivio->TrovaDocumento(5, ""));
    // The count is read from the index loaded after the wizard's run, so it was saved with the
    // source invoice and not just held in memory.
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Esportazione")->AsInteger(), 1);
}

TEST_F(MenuDocumenti, TheItemPageImportsTheRowsOfASavedInvoice) {
    AliquotaIva22();
    FatturaSalvata(5, "Rossi", {{"A1", 2, true, 10}});
    Finestra();
    RispondiPaginaCliente(ui, "Bianchi");
    RispondiPaginaDatiDocumento(ui, "10/02/2018");
    std::string mostrata;
    ui.AnswerModal([&](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoArticoli&>(d);
        EXPECT_TRUE(p.BtnImporta->isEnabled());
        // A line typed first stays before the imported ones.
        p.EditS_Nome->setEditText("VITE");
        QTest::keyClicks(p.EditS_Quantita, "3");
        QTest::keyClicks(p.EditS_Prezzo, "10");
        p.EditS_CodiceIva->setEditText("22");
        p.EditS_CodiceIvaChange();
        QTest::mouseClick(p.BtnAvanti, Qt::LeftButton);
        // Queued from inside the page's own handler, because the two dialogs open on top of the
        // page when the import button is clicked. Here no reference row is asked for.
        ScegliDocumento(0, false);
        QTest::mouseClick(p.BtnImporta, Qt::LeftButton);
        mostrata = S(p.EditS_Nome->currentText());
        QTest::mouseClick(p.BtnFatto, Qt::LeftButton);
        return static_cast<int>(mrOk);
    });
    Esegui(Voce(finestra->PopupNuovoDocumento, "Fattura"));
    EXPECT_EQ(ui.Pending(), 0);
    // The page shows the first line again, the imported ones listed after it.
    EXPECT_EQ(mostrata, "VITE");
    ASSERT_TRUE(finestra->DocumentoAperto());
    EXPECT_EQ(finestra->DocumentoCorrente->Numero, 6);
    archivio->ImpostaTipologia("FT");
    archivio->CaricaElencoDocumenti(2018);
    ASSERT_TRUE(archivio->TrovaDocumento(6, ""));
    // The typed line gives 3 × 10 and the imported one 2 × 10, together 50; a total of 30 or 20
    // would mean that one of them was lost.
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat(), 50);
    dc->TabellaArticoliInFattura.EmptyTable();
    ASSERT_TRUE(archivio->LeggiDocumento(6, "", "Bianchi", EncodeDate(2018, 2, 10)));
    // The typed line unloads stock as a new invoice's lines do; the imported one does not.
    EXPECT_EQ(Righe(), (std::vector<std::string>{"VITE 3@10 M", "A1 2@10"}));
}

TEST_F(MenuDocumenti, TheCustomerPageChoosesFromTheCustomersRegistry) {
    TServiziRegistri servizi;
    CollegaServiziRegistri(servizi);
    ImpostaServiziAnagrafiche(&servizi);
    // Takes the global pointer to servizi away on every exit, a failed ASSERT included. It is
    // declared after servizi and so destroyed before it, which keeps the pointer from outliving
    // the object.
    struct Ripristina {
        ~Ripristina() { ImpostaServiziAnagrafiche(nullptr); }
    } ripristina;
    TvekMemTable& clienti = dc->TabellaClienti;
    if (!clienti.Active()) clienti.Open();
    for (const char* nome : {"Alfa", "Verdi"}) {
        clienti.Append();
        clienti.FieldByName("Denominazione")->SetAsString(nome);
        clienti.FieldByName("Citta")->SetAsString(std::string("Citta ") + nome);
        clienti.Post();
    }
    Finestra();
    // The values are copied out here because the page and its fields may no longer exist once the
    // command has returned.
    std::string scelto, citta;
    bool registroModale = false;
    ui.AnswerModal([&](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoCliente&>(d);
        ui.AnswerModal([&](QDialog& r) {
            auto& registro = dynamic_cast<TFormDatiClienti&>(r);
            registroModale = registro.ModoSelezione;
            // A customer added while choosing is in the page's list afterwards.
            clienti.Append();
            clienti.FieldByName("Denominazione")->SetAsString("Zeta");
            clienti.FieldByName("Citta")->SetAsString("Citta Zeta");
            clienti.Post();
            // The double click chooses the current row, so the cursor is put on "Zeta" explicitly;
            // with three customers in the table any other row would give another name.
            EXPECT_TRUE(clienti.Locate("Denominazione", Variant(std::string("Zeta")), 0));
            registro.GridDblClick();
            return r.result();
        });
        QTest::mouseClick(p.BtnSearchCliente, Qt::LeftButton);
        scelto = S(p.EditS_Denominazione->currentText());
        citta = S(p.EditS_Citta->text());
        // Cancelled: the choice is cleared and nothing else changes.
        ui.AnswerModal([](QDialog&) { return static_cast<int>(mrCancel); });
        // The second search is cancelled. The name loses its selection, while the city of the
        // earlier choice stays in its field.
        QTest::mouseClick(p.BtnSearchCliente, Qt::LeftButton);
        EXPECT_EQ(p.EditS_Denominazione->currentIndex(), -1);
        EXPECT_EQ(S(p.EditS_Citta->text()), "Citta Zeta");
        p.ChiediChiusura = false;
        return static_cast<int>(mrCancel);
    });
    Esegui(Voce(finestra->PopupNuovoDocumento, "Fattura"));
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_TRUE(registroModale);
    EXPECT_EQ(scelto, "Zeta");
    EXPECT_EQ(citta, "Citta Zeta");
}

TEST_F(MenuDocumenti, ANewDocumentFromAModelInTheCustomersRegistryKeepsTheChosenCustomer) {
    // The model is of "Rossi".
    Componi(1, "", "Rossi", EncodeDate(2018, 2, 3), {{"A"}});
    TvekMemTable& testata = dc->TabellaClienteInFattura;
    testata.Edit();
    // The model's city differs from that of the customer chosen later, so the test can tell which
    // of the two the page shows.
    testata.FieldByName("Citta")->SetAsString("Roma");
    testata.Post();
    ASSERT_TRUE(SalvaModello(*dc, "Base", ""));
    TvekMemTable& clienti = dc->TabellaClienti;
    if (!clienti.Active()) clienti.Open();
    for (const char* nome : {"Rossi", "Società Caffè"}) {
        clienti.Append();
        clienti.FieldByName("Denominazione")->SetAsString(nome);
        clienti.FieldByName("Citta")->SetAsString(nome == std::string("Rossi") ? "Roma" : "Città");
        clienti.Post();
    }
    Finestra();
    ui.AnswerModal([&](QDialog& d) {
        auto& registro = dynamic_cast<TFormDatiClienti&>(d);
        registro.FormShow();
        // The row is located after FormShow, so that "Società Caffè" is the current customer when
        // the model entry is triggered.
        EXPECT_TRUE(LocateField(clienti, "Denominazione", "Società Caffè"));
        QAction* base = Voce(registro.PopupFatturaDaModello->menu(), "Base");
        EXPECT_NE(base, nullptr);
        // An if is used because this handler returns a value, and the ASSERT macros can only leave
        // functions that return nothing.
        if (base) base->trigger();
        return d.result();
    });
    std::string cliente, citta;
    ui.AnswerModal([&](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoCliente&>(d);
        cliente = S(p.EditS_Denominazione->currentText());
        citta = S(p.EditS_Citta->text());
        p.ChiediChiusura = false;
        return static_cast<int>(mrCancel);
    });
    // Opens the registry, which takes the first answer; the model entry chosen there leads to the
    // wizard, whose customer page takes the second.
    finestra->PopAnagraficaClientiClick();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(cliente, "Società Caffè");
    EXPECT_EQ(citta, "Città");
    // The model's header, with the customer in it: one header row.
    EXPECT_EQ(testata.RecordCount(), 1);
}

TEST_F(MenuDocumenti, TheShownDocumentComesBackAfterTheSendingLoadedOthers) {
    AliquotaIva22();
    FatturaSalvata(1, "Rossi", {{"R1", 2}});
    FatturaSalvata(2, "Bianchi", {{"B1", 5}, {"B2", 1}});
    Finestra();
    // As the program entry wires them.
    TFormAnteprimaFattura* f = finestra.get();
    archivio->PreparaTabelleStampa = [f] { f->PreparaTabelleStampa(); };
    archivio->RipristinaDocumentoMostrato = [f] { f->RipristinaDocumentoMostrato(); };
    archivio->ImpostaTipologia("FT");
    archivio->CaricaElencoDocumenti(2018);
    // Opening document 1 makes it the shown one, and the title is kept to compare with after the
    // restore.
    ASSERT_TRUE(archivio->ApriDocumento(1, "", "Rossi", EncodeDate(2018, 2, 3)));
    const std::string titolo = S(finestra->windowTitle());

    // The sending's load of another document fills the print tables with that one's lines.
    ASSERT_TRUE(archivio->LeggiDocumento(2, "", "Bianchi", EncodeDate(2018, 2, 3)));
    archivio->PreparaTabelleStampa();
    EXPECT_EQ(Colonna(dc->TabellaStampaArticoli, "Nome"), (std::vector<std::string>{"B1", "B2"}));

    archivio->RipristinaDocumentoMostrato();
    // The restore has to bring back header, rows and print rows together, and leave the title as
    // it was.
    EXPECT_EQ(dc->TabellaClienteInFattura.FieldByName("Denominazione")->AsString(), "Rossi");
    EXPECT_EQ(Righe(), std::vector<std::string>{"R1 2@10"});
    EXPECT_EQ(Colonna(dc->TabellaStampaArticoli, "Nome"), std::vector<std::string>{"R1"});
    EXPECT_EQ(S(finestra->windowTitle()), titolo);

    // Without a shown document the tables are left empty.
    finestra->ChiudiDocumento();
    ASSERT_TRUE(archivio->LeggiDocumento(2, "", "Bianchi", EncodeDate(2018, 2, 3)));
    archivio->RipristinaDocumentoMostrato();
    EXPECT_TRUE(dc->TabellaClienteInFattura.IsEmpty());
    EXPECT_EQ(Righe(), std::vector<std::string>{});
}

TEST_F(MenuDocumenti, AnotherStyleReopensTheShownDocumentFromItsFile) {
    AliquotaIva22();
    FatturaSalvata(1, "Società Caffè", {{"R1", 2}});
    Finestra();
    archivio->ImpostaTipologia("FT");
    archivio->CaricaElencoDocumenti(2018);
    ASSERT_TRUE(archivio->ApriDocumento(1, "", "Società Caffè", EncodeDate(2018, 2, 3)));
    // The tables no longer hold what the file does (a wizard run given up halfway).
    TvekMemTable& r = dc->TabellaArticoliInFattura;
    r.First();
    r.Edit();
    // 99 exists in memory only. Finding "R1 2@10" afterwards proves that the style change read the
    // file again instead of showing the tables as they were.
    r.FieldByName("Quantita")->SetAsFloat(99);
    r.Post();
    finestra->EditStile->setCurrentIndex(0);
    // The handler is called directly because setCurrentIndex sends no signal when index 0 is
    // already the current one.
    finestra->EditStileChange();
    EXPECT_EQ(Righe(), std::vector<std::string>{"R1 2@10"});
    EXPECT_TRUE(finestra->DocumentoAperto());
    EXPECT_EQ(finestra->DocumentoCorrente->Denominazione, "Società Caffè");
}

TEST_F(MenuDocumenti, TheElectronicInvoiceCommandOpensTheListInItsMode) {
    Finestra();
    bool pannello = false;
    ui.AnswerModal([&pannello](QDialog& d) {
        auto& f = dynamic_cast<TFormListaDocumenti&>(d);
        // isVisibleTo tells whether a panel would show if the dialog were shown, so the mode can
        // be checked even when the dialog itself is not on screen.
        pannello = f.PnlFE->isVisibleTo(&f) && !f.PnlStampaMultipla->isVisibleTo(&f);
        return static_cast<int>(mrCancel);
    });
    auto* voce = finestra->findChild<TMenuItem*>("PopInviaElettroniche");
    ASSERT_NE(voce, nullptr);
    EXPECT_TRUE(voce->isEnabled());
    Esegui(voce);
    // pannello starts out false, so this also fails if the list never opened.
    EXPECT_TRUE(pannello);
}

}  // namespace
