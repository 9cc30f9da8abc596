// The wizard's customer and document-data pages driven through their widgets over a company
// with an archive, the driver's page loop, and the rendering of both pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "documents/DettagliFe.h"
#include "documents/wizard/InserimentoAccompagnatoria.h"
#include "documents/wizard/InserimentoArticoli.h"
#include "documents/wizard/InserimentoCliente.h"
#include "documents/wizard/InserimentoIVA.h"
#include "mainwindow/autocomposizione/Autocomposizione.h"
#include "platform/base/Codec.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/FormRender.h"

#include "tests/documents/wizard/Pagine.h"
#include "tests/documents/wizard/RispostePagine.h"

namespace {

using wizard_test::kData;
using wizard_test::Pagine;

// --- customer page

struct CasoFpr12 {
    // The generator lambda below turns this into the test's name suffix, so it must be unique in
    // the suite and purely alphanumeric.
    const char* nome;
    int tipo;  // entry of the type list
    const char* pec;
    // The value the header must hold once the page is left, "" when the page has to leave it
    // blank.
    const char* codice;
};
class CodiceDestinatario : public Pagine, public testing::WithParamInterface<CasoFpr12> {};

// The page is left with a real click on BtnAvanti, so the values are checked where the page writes
// them, in the header row, and not in its widgets.
TEST_P(CodiceDestinatario, IsFilledOnlyForPrivatesReachedByPec) {
    const CasoFpr12& c = GetParam();
    auto* p = Cliente();
    p->EditS_Denominazione->setEditText("Rossi");
    p->EditKS_TipoFatturaElettronica->setCurrentIndex(c.tipo);
    Digita(p->EditS_PecDestinatario, c.pec);
    QTest::mouseClick(p->BtnAvanti, Qt::LeftButton);
    EXPECT_EQ(Testata("CodiceDestinatario"), c.codice);
    EXPECT_EQ(Testata("Denominazione"), "Rossi");
    auto* prossima = dynamic_cast<TFormInserimentoIVA*>(p->ProssimaPagina());
    ASSERT_NE(prossima, nullptr);
    // This page was not built through Tieni, so it is registered by hand for TearDown to delete.
    // The QPointer goes null if the page is destroyed earlier, which rules out a double delete.
    pagine.emplace_back(prossima);
}

// The three cases vary one condition at a time. Type 2 with a PEC address gives "0000000", the
// same type without an address gives "", and type 1 with the address gives "" as well.
INSTANTIATE_TEST_SUITE_P(Casi, CodiceDestinatario,
                         testing::Values(CasoFpr12{"Fpr12ConPec", 2, "a@pec.it", "0000000"},
                                         CasoFpr12{"Fpr12SenzaPec", 2, "", ""},
                                         CasoFpr12{"Fpa12ConPec", 1, "a@pec.it", ""}),
                         [](const auto& i) { return std::string(i.param.nome); });

// The same page is tried twice: first with the checks active, then with both ignore entries
// ticked. A refused attempt must therefore leave the page usable and the header untouched.
TEST_F(Pagine, AMalformedVatNumberStopsThePageUnlessItsCheckIsIgnored) {
    auto* p = Cliente();
    p->EditS_Denominazione->setEditText("Rossi");
    Digita(p->EditS_PartitaIVA, "12345");
    p->AvantiClick();
    EXPECT_EQ(p->ProssimaPagina(), nullptr);
    EXPECT_FALSE(p->LabelInfo->text().isEmpty());
    // The name was valid, yet it is not in the header: nothing may be written there until the
    // whole page is accepted.
    EXPECT_EQ(Testata("Denominazione"), "");
    p->PopupIgnoraPIVA->setChecked(true);
    // The fiscal code typed next is malformed too, so its own check has to be switched off along
    // with the VAT number's.
    p->PopupIgnoraCF->setChecked(true);
    Digita(p->EditS_CodiceFiscale, "XYZ");
    p->AvantiClick();
    ASSERT_NE(p->ProssimaPagina(), nullptr);
    pagine.emplace_back(p->ProssimaPagina());
    EXPECT_EQ(Testata("PartitaIVA"), "12345");
}

// An empty name, blanks alone and ".." are each refused on the same page, so every round also
// shows that the previous refusal did not block the next attempt.
TEST_F(Pagine, ANameThatCannotNameTheDocumentStopsThePageWithItsReason) {
    auto* p = Cliente();
    for (const char* nome : {"", "   ", ".."}) {
        p->EditS_Denominazione->setEditText(Q(nome));
        QTest::mouseClick(p->BtnAvanti, Qt::LeftButton);
        EXPECT_EQ(p->ProssimaPagina(), nullptr) << nome;
        EXPECT_NE(S(p->LabelInfo->text()).find("non può essere usato come nome nel documento."),
                  std::string::npos)
            << S(p->LabelInfo->text());
        EXPECT_EQ(Testata("Denominazione"), "");
    }
    // Accents, spaces and a final period are allowed, and the name must reach the header
    // unchanged.
    p->EditS_Denominazione->setEditText(Q("Società Caffè S.r.l."));
    QTest::mouseClick(p->BtnAvanti, Qt::LeftButton);
    ASSERT_NE(p->ProssimaPagina(), nullptr);
    pagine.emplace_back(p->ProssimaPagina());
    EXPECT_EQ(Testata("Denominazione"), "Società Caffè S.r.l.");
}

// Each page opens with its first field focused, so that the user's typing lands there.
TEST_F(Pagine, EachPageOpensWithItsFirstFieldFocused) {
    Aliquota("22", 22);
    struct Caso {
        QWidget* pagina;
        const char* campo;
    };
    auto* trasporto = new TFormInserimentoAccompagnatoria(*dc);
    // The transport page takes the company data and not the wizard context, and it does not pass
    // through Tieni. This pointer owns it and deletes it when the test body ends, before TearDown
    // runs.
    std::unique_ptr<QWidget> tieniTrasporto(trasporto);
    // The braced list builds all the pages before the first round, left to right. The loop then
    // shows one at a time.
    for (const Caso& c : {Caso{Cliente(), "EditS_Denominazione"}, Caso{Iva(), "EditS_Numero"},
                          Caso{Articoli(), "EditS_Nome"}, Caso{trasporto, "Edit_Predefiniti"}}) {
        SCOPED_TRACE(c.campo);
        c.pagina->show();
        // QApplication::focusWidget() reports a widget only while one of the application's windows
        // is active, so the check has to wait for activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.pagina));
        QWidget* fuoco = QApplication::focusWidget();
        ASSERT_NE(fuoco, nullptr);
        // The line edit of an editable list box stands for the list box.
        if (qobject_cast<QComboBox*>(fuoco->parentWidget())) fuoco = fuoco->parentWidget();
        EXPECT_EQ(S(fuoco->objectName()), c.campo);
        // Hidden before the next round so that this page no longer competes for activation and
        // focus.
        c.pagina->hide();
    }
}

// Tab in the item's description moves on to the next field and types nothing into it.
TEST_F(Pagine, TabInTheItemDescriptionMovesOn) {
    auto* p = Articoli();
    p->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
    // The description is not the field the page opens on, so it needs the focus explicitly.
    // Otherwise the last check would hold even if Tab did nothing.
    p->EditS_Descrizione->setFocus();
    QTest::keyClicks(p->EditS_Descrizione, "Vite");
    QTest::keyClick(p->EditS_Descrizione, Qt::Key_Tab);
    // A text editor may take Tab as a character, in which case the text would read "Vite" followed
    // by a tab.
    EXPECT_EQ(S(p->EditS_Descrizione->toPlainText()), "Vite");
    EXPECT_NE(QApplication::focusWidget(), p->EditS_Descrizione);
    p->hide();
}

// Labels are matched whatever their case ("indirizzo"), values lose their outer blanks, and
// "Comune" fills the city field.
TEST_F(Pagine, FastLoadSplitsEachLineAtItsFirstColonAndEmptiesMissingOrZeroValues) {
    auto* p = Cliente();
    // Both numbers are filled in beforehand so that their emptying can be seen: the fax has no
    // line in the text, and the telephone's line holds "0".
    Digita(p->EditS_Fax, "049 111");
    Digita(p->EditS_Telefono, "049 222");
    // The address line has two colons. Only the first one separates label from value, so "  Via
    // Roma: scala B " becomes "Via Roma: scala B". The last line has no line break and must still
    // be read.
    p->CaricaTestoVeloce(
        "Ragione Sociale: Bianchi S.r.l.\r\nindirizzo:  Via Roma: scala B \r\nTelefono: 0\r\n"
        "Comune: Padova");
    EXPECT_EQ(S(p->EditS_Denominazione->currentText()), "Bianchi S.r.l.");
    EXPECT_EQ(S(p->EditS_Indirizzo->text()), "Via Roma: scala B");
    EXPECT_EQ(S(p->EditS_Citta->text()), "Padova");
    EXPECT_EQ(S(p->EditS_Telefono->text()), "");
    EXPECT_EQ(S(p->EditS_Fax->text()), "");
}

TEST_F(Pagine, TypingANameLoadsTheCustomerOnlyWhenTheComboIsLeft) {
    // With a name, Cliente adds a registry row whose city is Padova. Without arguments it creates
    // the page instead. The row goes in first, so it exists when the page is built.
    Cliente("Rossi", "");
    auto* p = Cliente();
    p->show();
    p->EditS_Denominazione->setFocus();
    QTest::keyClicks(p->EditS_Denominazione, "Rossi");
    // The full name already matches the registry here, but loading while the user types would
    // overwrite fields on a name that may be only the start of a longer one.
    EXPECT_EQ(S(p->EditS_Citta->text()), "");
    // The exit handler is called directly, which spares the test from depending on how the window
    // system moves the focus.
    p->EditS_DenominazioneExit();
    EXPECT_EQ(S(p->EditS_Citta->text()), "Padova");
}

// Cancel and No differ: Cancel abandons the step, so there is no next page and the header stays
// blank. No moves on and keeps the registry row as it was.
TEST_F(Pagine, AnExistingCustomerCancelStopsNoKeepsTheRowAndSavesTheFile) {
    Cliente("Rossi", "");
    const std::string file = Shared() + "Data/DITTA1/Clienti.DAT";
    auto* p = Cliente();
    p->EditS_Denominazione->setEditText("Rossi");
    Digita(p->EditS_Citta, "Roma");
    p->Archivia->setChecked(true);
    // The answer is set before AvantiClick because the question opens, and is answered, inside
    // that call.
    ui.AnswerMessage(IDCANCEL);
    p->AvantiClick();
    EXPECT_EQ(ui.Last().text,
              "Un cliente con la denominazione specificata è già presente in archivio.\nSi "
              "desidera aggiornare i dati relativi a tale cliente?");
    EXPECT_EQ(p->ProssimaPagina(), nullptr);
    EXPECT_EQ(Testata("Denominazione"), "");

    ui.AnswerMessage(IDNO);
    p->AvantiClick();
    ASSERT_NE(p->ProssimaPagina(), nullptr);
    pagine.emplace_back(p->ProssimaPagina());
    // Locate also moves the table to the row found, and the next line reads from that row. The
    // registry keeps Padova while the document's own header takes the typed Roma.
    ASSERT_TRUE(dc->TabellaClienti.Locate("Denominazione", Variant("Rossi"), 0));
    EXPECT_EQ(dc->TabellaClienti.FieldByName("Citta")->AsString(), "Padova");
    EXPECT_EQ(Testata("Citta"), "Roma");
    // The registry file may lie in the company's folder or in the shared data folder, and either
    // place is accepted.
    EXPECT_TRUE(FileExists(file) || FileExists(Shared() + "Data/Clienti.DAT"));
}

// With Archivia ticked and no row of that name, the customer is added without an answer being
// prepared for the question about updating.
TEST_F(Pagine, ANewCustomerIsAddedToTheRegistry) {
    auto* p = Cliente();
    p->EditS_Denominazione->setEditText("Verdi");
    Digita(p->EditS_Citta, "Vicenza");
    p->Archivia->setChecked(true);
    p->AvantiClick();
    ASSERT_NE(p->ProssimaPagina(), nullptr);
    pagine.emplace_back(p->ProssimaPagina());
    ASSERT_TRUE(dc->TabellaClienti.Locate("Denominazione", Variant("Verdi"), 0));
    EXPECT_EQ(dc->TabellaClienti.FieldByName("Citta")->AsString(), "Vicenza");
}

TEST_F(Pagine, TheCloseBoxAsksAndNoKeepsThePageOpen) {
    auto* p = Cliente();
    // The flag is raised by hand because the page is opened here without the driver.
    p->ChiediChiusura = true;
    p->show();
    p->EditS_Denominazione->setEditText("Rossi");
    ui.AnswerMessage(IDNO);
    // QWidget::close() returns false when the close is refused, so the test sees the answer No
    // both here and in the page that stays visible with its text.
    EXPECT_FALSE(p->close());
    EXPECT_EQ(ui.Last().text,
              "Questa operazione annullerà l'autocomposizione della fattura.\nAnnullare "
              "l'autocomposizione?");
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(S(p->EditS_Denominazione->currentText()), "Rossi");
    ui.AnswerMessage(IDYES);
    EXPECT_TRUE(p->close());
    // After a confirmed close the page offers no successor.
    EXPECT_EQ(p->ProssimaPagina(), nullptr);
}

TEST_F(Pagine, AutomaticDestinationTakesNameAndAddress) {
    auto* p = Cliente();
    p->EditS_Denominazione->setEditText("Rossi");
    Digita(p->EditS_Indirizzo, "Via Roma 1");
    Digita(p->EditS_CAP, "35100");
    Digita(p->EditS_Citta, "Padova");
    // The province is typed in lower case and must appear as "PD" in the composed address.
    QTest::keyClicks(p->EditS_Provincia, "pd");
    QTest::mouseClick(p->BtnDestinazioneAutomatica, Qt::LeftButton);
    EXPECT_EQ(S(p->EditS_Destinazione->toPlainText()), "Rossi\nVia Roma 1, 35100 Padova (PD)");
}

TEST_F(Pagine, ARegistrySelectionFindsACustomerAddedDuringIt) {
    // The callback stands for the registry window. It adds the customer while the page is already
    // open, so a list of names read when the page was built would not contain it.
    contesto->selezionaCliente = [this]() -> std::optional<std::string> {
        Cliente("Nuovo Cliente");
        return "Nuovo Cliente";
    };
    auto* p = Cliente();
    p->BtnSearchClienteClick();
    EXPECT_EQ(S(p->EditS_Denominazione->currentText()), "Nuovo Cliente");
    EXPECT_EQ(S(p->EditS_Citta->text()), "Padova");
}

// --- document-data page

TEST_F(Pagine, TheNumberFollowsTheHighestOfTheDatesYear) {
    // The stored number 41 belongs to 2018. Archiviata blanks the current header afterwards, so
    // the page starts on a new document.
    Archiviata(41);
    auto* p = Iva();
    // A new document: today's year, whose index is empty.
    EXPECT_EQ(p->EditS_Numero->value(), 1);
    // Moving the date into 2018 changes the year, and the proposal becomes 41 + 1 = 42.
    p->EditS_Data->setText("03/02/2018");
    p->EditS_DataChange();
    EXPECT_EQ(p->EditS_Numero->value(), 42);
    p->EditS_Numero->setValue(7);
    // Only the due date moves to 2019. The document's date is still in 2018, so running the
    // handler again must not replace the 7 set by hand.
    p->EditS_DataScadenza->setText("01/03/2019");
    p->EditS_DataChange();
    EXPECT_EQ(p->EditS_Numero->value(), 7);
}

TEST_F(Pagine, ATakenNumberAsksBeforeOverwritingAndAnotherModifierPasses) {
    Archiviata(5);
    auto* p = Iva();
    p->EditS_Data->setText("03/02/2018");
    // The handler runs after the date is set so that the number is compared with the documents of
    // 2018, where 5 is taken.
    p->EditS_DataChange();
    p->EditS_Numero->setValue(5);
    ui.AnswerMessage(IDNO);
    p->BtnAvantiClick();
    EXPECT_EQ(ui.Last().text,
              "Una fattura con la stessa numerazione è già stata compilata. La fattura "
              "sovrascriverà la fattura precedente. Continuare?");
    // After No the page is still in progress, so closing it must still ask for confirmation.
    EXPECT_TRUE(p->ChiediChiusura);
    // Number and modifier together identify a document: 5 is taken, 5 with "bis" is free, and no
    // further answer is needed.
    Digita(p->EditS_Modificatore, "bis");
    EXPECT_TRUE(p->ControllaNumero());
}

TEST_F(Pagine, ABlankNumberIsReplacedByTheProposal) {
    auto* p = Iva();
    // Zero counts as a blank number. The check fills in the proposal, 1 for an index without
    // documents, and then passes.
    p->EditS_Numero->setValue(0);
    EXPECT_TRUE(p->ControllaNumero());
    EXPECT_EQ(p->EditS_Numero->value(), 1);
}

TEST_F(Pagine, AReopenedDocumentKeepsItsNumberAndYear) {
    // Document 9 is first stored in the 2018 index and then composed again as the current
    // document, which is the situation after reopening it.
    Documento(9, "", "Rossi", kData);
    archivio->SalvaElencoCorrente(2018);
    Componi(9, "", "Rossi", kData, {});
    // The old header has to carry the number 9, so that the page can tell the document's own
    // number from one taken by another document.
    dc->TabellaVecchioClienteInFattura.EmptyTable();
    dc->TabellaVecchioClienteInFattura.Append();
    dc->TabellaVecchioClienteInFattura.FieldByName("Numero")->SetAsInteger(9);
    dc->TabellaVecchioClienteInFattura.Post();
    // Set before Iva() builds the page, since the number and date are expected to be in place as
    // soon as it opens.
    stato.Modifica = true;
    auto* p = Iva();
    EXPECT_EQ(p->EditS_Numero->value(), 9);
    EXPECT_EQ(S(p->EditS_Data->text()), "03/02/2018");
    // Number 9 is in the archive, but it is this very document, so the check passes without asking
    // about overwriting.
    EXPECT_TRUE(p->ControllaNumero());
    ui.AnswerMessage(IDOK);
    p->EditS_Data->setText("03/02/2019");
    p->EditS_DataChange();
    EXPECT_EQ(ui.Last().text,
              "L'anno di riferimento della fattura è 2018.\nNon è possibile cambiare l'anno di "
              "riferimento di una fattura caricata.");
    // The refused date is replaced by the original one, so the page never keeps a year different
    // from the one the document is filed under.
    EXPECT_EQ(S(p->EditS_Data->text()), "03/02/2018");
}

// Going back discards what was typed: "ter" is in the editor but must not reach the header.
TEST_F(Pagine, BackLeavesTheHeaderAsItWas) {
    auto* p = Iva();
    Digita(p->EditS_Modificatore, "ter");
    QTest::mouseClick(p->BtnIndietro, Qt::LeftButton);
    auto* indietro = dynamic_cast<TFormInserimentoCliente*>(p->ProssimaPagina());
    ASSERT_NE(indietro, nullptr);
    pagine.emplace_back(indietro);
    EXPECT_EQ(Testata("Modificatore"), "");
}

TEST_F(Pagine, SavedTextsAskBeforeReplacingAndAMissingOneLeavesTheMemo) {
    TvekMemTable& t = dc->TabellaCommenti;
    // The saved text is added before the page is created because its popup menu is expected to
    // list it right after opening.
    t.Append();
    t.FieldByName("IdCommento")->SetAsString("Bonifico");
    t.FieldByName("IdTipologia")->SetAsString("PM");
    t.FieldByName("Commento")->SetAsString("IBAN IT00");
    t.Post();
    auto* p = Iva();
    EXPECT_EQ(S(p->PopupPagamenti->actions().first()->text()), "Bonifico");
    p->EditS_ModalitaPagamento->setPlainText("Contanti");
    // Saving opens a dialog that asks for a name. The handler types an existing one, which leads
    // to the overwrite question answered just below.
    ui.AnswerModal([](QDialog& d) {
        auto* e = d.findChild<TEdit*>("EditCampo");
        e->setText("Bonifico");
        return static_cast<int>(mrOk);
    });
    ui.AnswerMessage(IDNO);
    p->SalvaCommento("PM");
    EXPECT_EQ(ui.Last().text, "Descrizione già presente. Sovrascrivere?");
    ASSERT_TRUE(t.Locate("IdCommento", Variant("Bonifico"), 0));
    // The memo holds "Contanti", so the unchanged "IBAN IT00" shows that No left the saved text
    // alone.
    EXPECT_EQ(t.FieldByName("Commento")->AsString(), "IBAN IT00");
    p->LeggiCommento("Bonifico", "PM");
    EXPECT_EQ(S(p->EditS_ModalitaPagamento->toPlainText()), "IBAN IT00");
    // No text has this name. The memo must keep its content and not be emptied.
    p->LeggiCommento("Sparito", "PM");
    EXPECT_EQ(S(p->EditS_ModalitaPagamento->toPlainText()), "IBAN IT00");
}

// --- item page

struct CasoRiga {
    const char* nome;
    const char* codiceIva;
    int natura;  // entry of the nature list
    const char* prezzo;
    const char* messaggio;  // "" when the line is accepted
};
class ControlliRiga : public Pagine, public testing::WithParamInterface<CasoRiga> {};

// ConfermaRiga must return true exactly when the expected message is empty, so a single body
// covers both refused and accepted lines.
TEST_P(ControlliRiga, RefuseWithTheirExactText) {
    const CasoRiga& c = GetParam();
    Aliquota("22", 22);
    Aliquota("N4", 0, "N4");
    auto* p = Articoli();
    Linea(p, "VITE", "2", c.prezzo, c.codiceIva);
    // Chosen after Linea, whose last step runs the VAT code's change handler. In this order the
    // nature set here is the one ConfermaRiga sees.
    p->EditKS_Natura->setCurrentIndex(c.natura);
    EXPECT_EQ(p->ConfermaRiga(), std::string(c.messaggio).empty());
    EXPECT_EQ(S(p->LabelInfo->text()), c.messaggio);
}

// Two lines are refused: an amount of 2 x 10 without a code, and nature 4 beside the 22% rate. The
// same nature passes with the zero rate N4, and a missing code passes when the price is 0.
INSTANTIATE_TEST_SUITE_P(
    Casi, ControlliRiga,
    testing::Values(CasoRiga{"ImportoSenzaCodice", "", 0, "10",
                             "Se è specificato un importo il campo  'Codice Iva' è obbligatorio"},
                    CasoRiga{"NaturaConAliquota", "22", 4, "10",
                             "La natura è specificabile solo in caso di aliquota nulla"},
                    CasoRiga{"NaturaAZero", "N4", 4, "10", ""},
                    CasoRiga{"SenzaImportoSenzaCodice", "", 0, "0", ""}),
    [](const auto& i) { return std::string(i.param.nome); });

// The result alone tells the caller that nothing was stored. An untouched line is not an error to
// show to the user.
TEST_F(Pagine, AnEmptyLineIsRefusedWithoutAMessage) {
    auto* p = Articoli();
    EXPECT_FALSE(p->ConfermaRiga());
    EXPECT_EQ(S(p->LabelInfo->text()), "");
}

TEST_F(Pagine, AnUnknownVatCodeIsReportedAndCleared) {
    auto* p = Articoli();
    ui.AnswerMessage(IDOK);
    // No rate was added in this test, so the code cannot be found. The page must clear it so that
    // an unknown code does not stay on the line.
    p->EditS_CodiceIva->setEditText("99");
    p->EditS_CodiceIvaChange();
    EXPECT_EQ(ui.Last().text,
              "Impossibile trovare l'aliquota corrispondente al codice Iva indicato");
    EXPECT_EQ(S(p->EditS_CodiceIva->currentText()), "");
}

// The ids must come from a count and not from the clock, or two lines confirmed within the same
// second would share their references.
TEST_F(Pagine, LinesConfirmedInOneSecondGetTheirOwnIdAndReferences) {
    Aliquota("22", 22);
    auto* p = Articoli();
    Linea(p, "VITE", "1", "10", "22");
    p->findChild<QLineEdit*>("EditS_FeIdDocumento_0")->setText("ORD-1");
    // The suffix of the widget's name selects the reference group, and the same number is the last
    // argument of CaricaDettagliFe below: the 4 here is read back with 4, at position 5.
    p->findChild<QLineEdit*>("EditS_FeCodiceCIG_4")->setText("CIG9");
    p->AvantiClick();
    Linea(p, "DADO", "1", "5", "22");
    // The new line must open with blank reference editors, or ORD-1 would be saved again under the
    // second line.
    EXPECT_EQ(S(p->findChild<QLineEdit*>("EditS_FeIdDocumento_0")->text()), "");
    p->AvantiClick();
    TvekMemTable& r = dc->TabellaArticoliInFattura;
    r.First();
    const int primo = r.FieldByName("IdLinea")->AsInteger();
    r.Next();
    const int secondo = r.FieldByName("IdLinea")->AsInteger();
    EXPECT_EQ(primo, 1);
    EXPECT_EQ(secondo, 2);
    TvekMemTable& fe = vantix->TabellaFeDettaglio;
    const std::string id = IdDocFe(dc->TabellaClienteInFattura);
    EXPECT_EQ(CaricaDettagliFe(fe, id, primo, 0)[0], "ORD-1");
    EXPECT_EQ(CaricaDettagliFe(fe, id, primo, 4)[5], "CIG9");
    EXPECT_EQ(CaricaDettagliFe(fe, id, secondo, 0)[0], "");
    // Back on the first line its references come back into the editors.
    p->BtnIndietroClick();
    // After the second AvantiClick the page stands on a new blank line, so the first step back
    // reaches DADO and this one reaches VITE.
    p->BtnIndietroClick();
    EXPECT_EQ(S(p->EditS_Nome->currentText()), "VITE");
    EXPECT_EQ(S(p->findChild<QLineEdit*>("EditS_FeIdDocumento_0")->text()), "ORD-1");
}

TEST_F(Pagine, ANewIdIsAboveTheReferencesOfDeletedLines) {
    TvekMemTable& righe = dc->TabellaArticoliInFattura;
    if (!righe.Active()) righe.Open();
    // With no lines left in the document, only the stored references can push the next id up.
    righe.EmptyTable();
    TvekMemTable& fe = vantix->TabellaFeDettaglio;
    SalvaDettagliFe(fe, "FT;3;;01/01/2018", 7, {{{"X"}}});
    SalvaDettagliFe(fe, "FT;4;;01/01/2018", 20, {{{"Y"}}});
    // Id 7 is the highest in document 3, so the next is 8. The 20 belongs to document 4 and must
    // not count. Reusing 7 would attach the old references to a new line.
    EXPECT_EQ(ProssimoIdLinea(righe, fe, "FT;3;;01/01/2018"), 8);
    EliminaDettagliFe(fe, "FT;3;;01/01/2018", 7);
    EXPECT_EQ(CaricaDettagliFe(fe, "FT;3;;01/01/2018", 7, 0)[0], "");
    // The deletion is limited to the given document and line.
    EXPECT_EQ(CaricaDettagliFe(fe, "FT;4;;01/01/2018", 20, 0)[0], "Y");
}

TEST_F(Pagine, LinesMoveAndDelete) {
    Aliquota("22", 22);
    auto* p = Articoli();
    for (const char* nome : {"A", "B", "C"}) {
        Linea(p, nome, "1", "1", "22");
        p->AvantiClick();
    }
    TvekMemTable& r = dc->TabellaArticoliInFattura;
    // The walk leaves the table at its end, so a record has to be selected again before the page
    // is used further.
    auto nomi = [&r] {
        std::string s;
        for (r.First(); !r.Eof(); r.Next()) s += r.FieldByName("Nome")->AsString();
        return s;
    };
    // SetRecNo moves the table only. MostraRiga then brings that record into the page, so the
    // buttons act on line C.
    r.SetRecNo(3);
    p->MostraRiga();
    p->BtnSpostaUpClick();
    // The page follows the moved line, which is why repeated clicks keep moving C: ABC, ACB, CAB,
    // and then no change.
    EXPECT_EQ(S(p->EditS_Nome->currentText()), "C");
    p->BtnSpostaUpClick();
    p->BtnSpostaUpClick();  // the first line stays first
    EXPECT_EQ(nomi(), "CAB");
    r.SetRecNo(1);
    p->MostraRiga();
    // The selected first record is now C, so deleting it leaves A and B in their order, and the
    // title's count falls to 2.
    p->BtnEliminaClick();
    EXPECT_EQ(nomi(), "AB");
    EXPECT_EQ(S(p->TtlArticoliInseriti->text()), "Articoli inseriti (2)");
}

// On a page without confirmed lines there is no earlier line to show, so Back leaves the page.
TEST_F(Pagine, BackFromTheFirstLineGoesToTheDocumentData) {
    auto* p = Articoli();
    p->BtnIndietroClick();
    auto* iva = dynamic_cast<TFormInserimentoIVA*>(p->ProssimaPagina());
    ASSERT_NE(iva, nullptr);
    pagine.emplace_back(iva);
}

// --- driver

class Pagina : public IPassoWizard {
public:
    // The view does not copy the text, so the class name must outlive the object, as a string
    // literal does.
    explicit Pagina(std::string_view classe) : classe_(classe) {}
    IPassoWizard* EseguiPasso() override {
        ++passi;
        // Returning itself would hand the driver the same page again, so a nonzero count shows
        // that the driver ran it.
        return this;
    }
    std::string_view NomeClasse() const override { return classe_; }
    int passi = 0;

private:
    std::string_view classe_;
};

// The page lives on the stack and its counter is read after the run, so the driver must neither
// run nor delete a page whose class name it does not know.
TEST_F(Pagine, APageTheDriverDoesNotKnowEndsTheRun) {
    Pagina estranea("TFormAltro");
    TAutocomposizione::EseguiAutocomposizione(&estranea);
    EXPECT_EQ(estranea.passi, 0);
}

TEST_F(Pagine, ANewInvoiceRunsThroughCustomerAndDocumentData) {
    Documento(41, "", "Rossi", kData);
    archivio->SalvaElencoCorrente(2018);
    int chiusure = 0;
    // Context and driver need each other: the page factory reads ctx, and ctx takes the state
    // owned by the driver. The pointer is declared first and filled after the driver exists. The
    // factory dereferences it only when called, so it must be filled before the run starts.
    std::unique_ptr<TContestoWizard> ctx;
    TAutocomposizione driver(
        *dc, *archivio,
        {[&] { ++chiusure; }, [&]() -> IPassoWizard* { return InserimentoCliente::Create(*ctx); }});
    ctx = std::make_unique<TContestoWizard>(
        TContestoWizard{*dc, driver.StatoDocumento(), *archivio, nullptr, nullptr});
    // The answers are queued in the order in which the pages open, and before the run, because
    // NuovoDocumentoVuoto returns only after the pages are done.
    RispondiPaginaCliente(ui, "Bianchi");
    RispondiPaginaDatiDocumento(ui, "10/02/2018");
    driver.NuovoDocumentoVuoto("Fattura");
    // Objects released with deleteLater() are destroyed here, while the context and the driver
    // still exist, and not at some later moment.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(chiusure, 1);
    EXPECT_EQ(Testata("Denominazione"), "Bianchi");
    // The date typed is in 2018, where 41 is the highest number, so the document gets 42.
    EXPECT_EQ(Testata("Numero"), "42");
    EXPECT_EQ(Testata("Tipologia"), "FT");
    EXPECT_EQ(Testata("Data"), "10/02/2018");
    // Passing through several pages must update the one header row and not append others.
    EXPECT_EQ(dc->TabellaClienteInFattura.RecordCount(), 1);
}

TEST_F(Pagine, AWholeInvoiceIsComposedThroughThePagesAndSaved) {
    Archiviata(41);
    Aliquota("22", 22);
    std::unique_ptr<TContestoWizard> ctx;
    TAutocomposizione driver(*dc, *archivio, {nullptr, [&]() -> IPassoWizard* {
                                                  return InserimentoCliente::Create(*ctx);
                                              }});
    // Unlike the previous test, this context can create the item page, so the run goes past the
    // document data up to saving.
    ctx = std::make_unique<TContestoWizard>(TContestoWizard{
        *dc, driver.StatoDocumento(), *archivio, nullptr,
        [](TContestoWizard& c) -> TPaginaWizard* { return InserimentoArticoli::Create(c); }});
    RispondiPaginaCliente(ui, [](TFormInserimentoCliente& p) {
        p.EditS_Denominazione->setEditText("Bianchi");
        Digita(p.EditS_Citta, "Padova");
    });
    RispondiPaginaDatiDocumento(ui, "10/02/2018");
    ui.AnswerModal([](QDialog& d) {
        // The cast to a reference throws if another dialog opens at this point, so a wrong page
        // order cannot pass unnoticed.
        auto& p = dynamic_cast<TFormInserimentoArticoli&>(d);
        Linea(&p, "VITE", "4", "10", "22");
        QTest::mouseClick(p.BtnAvanti, Qt::LeftButton);
        Linea(&p, "DADO", "1", "5", "22");
        // BtnFatto has to store the line still being typed before it ends the page. Without DADO
        // the total below would be 40.
        QTest::mouseClick(p.BtnFatto, Qt::LeftButton);
        return static_cast<int>(mrOk);
    });
    driver.NuovoDocumentoVuoto("Fattura");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The file name carries the proposed number and the date without leading zeros, 10-2-2018 for
    // 10/02/2018.
    EXPECT_TRUE(FileExists(CartellaFT() + "Doc42 - Bianchi (10-2-2018).zvt"));
    // The index is loaded again so that the checks read what was saved and not what the run left
    // in memory.
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{41, 42}));
    ASSERT_TRUE(archivio->TrovaDocumento(42, ""));
    // The total is 4 x 10 + 1 x 5 = 45, without the 22% VAT. The fields are read from the row that
    // TrovaDocumento has found.
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat(), 45);
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Denominazione")->AsString(), "Bianchi");
}

TEST_F(Pagine, MenuEntriesFollowTheTypeTable) {
    const auto voci = TAutocomposizione::VociNuovoDocumento();
    // A fatal check, because the entries are indexed right after it.
    ASSERT_GE(voci.size(), 6u);
    EXPECT_EQ(voci[0].nome, "PopupCreaDoc_0");
    EXPECT_EQ(voci[0].didascalia, "Fattura");
    EXPECT_EQ(voci[0].suggerimento, "Crea una nuova Fattura");
    for (const auto& v : voci) {
        if (v.didascalia == "Preventivo") {
            // Article and adjective agree with the gender of the document's name: "una nuova
            // Fattura" but "un nuovo Preventivo".
            EXPECT_EQ(v.suggerimento, "Crea un nuovo Preventivo");
        }
    }
    EXPECT_EQ(TAutocomposizione::VociDaAltriDocumenti()[0].suggerimento,
              "Crea una nuova Fattura a partire da altri documenti");
}

// --- rendering

TEST_F(Pagine, PagesRenderWithoutProblems) {
    // All three pages are built first and deleted by TearDown. Each is then rendered at both
    // sizes, with image names taken from its object name.
    QWidget* pagineDaVedere[] = {Cliente(), Iva(), Articoli()};
    for (QWidget* p : pagineDaVedere) wizard_test::ControllaResa(*p);
}

}  // namespace
