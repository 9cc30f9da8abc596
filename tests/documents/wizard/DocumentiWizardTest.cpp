// Whole documents composed through the wizard's pages and saved: every document type, the
// transport page and its closing question, the closing variants of the item page (with a
// discount, as a model), and document models saved, started from and deleted.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QMenu>

#include "documents/ModelliDocumento.h"
#include "documents/wizard/CalcolaSconto.h"
#include "documents/wizard/InserimentoAccompagnatoria.h"
#include "documents/wizard/NuovoModello.h"
#include "mainwindow/autocomposizione/Autocomposizione.h"
#include "platform/base/SafeFile.h"
#include "tests/documents/wizard/Pagine.h"
#include "tests/documents/wizard/RispostePagine.h"
#include "tests/testkit/FormRender.h"

namespace {

using wizard_test::kData;
using wizard_test::Pagine;

// How the transport page is answered when it appears.
using Risposta = std::function<int(TFormInserimentoAccompagnatoria&)>;

// Tests queue the answers to pages and boxes first and then start the driver, whose run uses them
// up in the order in which the dialogs open. A dialog opened from inside another one takes the
// next answer while the outer answer is still running, so queue order is opening order.
class Documenti : public Pagine {
protected:
    void SetUp() override {
        Pagine::SetUp();
        Aliquota("22", 22);
        // The factory counts its calls and makes the customer page that begins a run. It reads
        // `ctx` only when called, which is why the context can be created after the driver.
        driver = std::make_unique<TAutocomposizione>(
            *dc, *archivio, TAutocomposizione::TServizi{nullptr, [this]() -> IPassoWizard* {
                                                            ++avvii;
                                                            return InserimentoCliente::Create(*ctx);
                                                        }});
        // The context is built on the driver's document state, so the driver must exist first. Its
        // last argument makes the item page.
        ctx = std::make_unique<TContestoWizard>(TContestoWizard{
            *dc, driver->StatoDocumento(), *archivio, nullptr,
            [](TContestoWizard& c) -> TPaginaWizard* { return InserimentoArticoli::Create(c); }});
        ctx->aggiornaMenuModelli = [this] { ++menuModelli; };
    }
    // Pages still waiting for deletion go first, while the context and the driver exist. Then the
    // context goes before the driver whose state it was given, and the base with its tables comes
    // last.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ctx.reset();
        driver.reset();
        Pagine::TearDown();
    }
    // The customer and document-data pages of a run: customer Bianchi, date 10/02/2018.
    void PrimePagine(const char* cliente = "Bianchi") {
        // The two answers are queued in page order. They fill customer and date, the values that
        // FileDocumento() and the LeggiDocumento() calls later expect in the saved document.
        RispondiPaginaCliente(ui, [cliente](TFormInserimentoCliente& p) {
            p.EditS_Denominazione->setEditText(Q(cliente));
            Digita(p.EditS_Citta, "Padova");
        });
        RispondiPaginaDatiDocumento(ui, "10/02/2018");
    }
    // The item page of a run: two lines, then `fine` finishes it.
    void PaginaArticoli(std::function<void(TFormInserimentoArticoli&)> fine) {
        // The lines come to 4 x 10 + 1 x 5 = 45. The second one is still in the editors when
        // `fine` runs, so the closing action has to store it. The cast is to a reference: if
        // another dialog opens at this point it throws instead of filling in the wrong page.
        ui.AnswerModal([fine](QDialog& d) {
            auto& p = dynamic_cast<TFormInserimentoArticoli&>(d);
            Linea(&p, "VITE", "4", "10", "22");
            QTest::mouseClick(p.BtnAvanti, Qt::LeftButton);
            Linea(&p, "DADO", "1", "5", "22");
            fine(p);
            return static_cast<int>(mrOk);
        });
    }
    // The dialog's outcome is whatever the answer returns, so a test can confirm, cancel or do
    // both in turn.
    void Trasporto(Risposta r) {
        ui.AnswerModal([r](QDialog& d) {
            auto& p = dynamic_cast<TFormInserimentoAccompagnatoria&>(d);
            return r(p);
        });
    }
    // Returns the page's own result after the click and not a fixed mrOk, so a refused
    // confirmation is not passed off as a success.
    static int Conferma(TFormInserimentoAccompagnatoria& p) {
        Digita(p.EditS_Vettore, "Celere S.p.A.");
        p.EditS_NumeroColli->setValue(3);
        QTest::mouseClick(p.BtnConferma, Qt::LeftButton);
        return p.result();
    }
    static void Fatto(TFormInserimentoArticoli& p) {
        QTest::mouseClick(p.BtnFatto, Qt::LeftButton);
    }
    // The row of the saved document in its year's index, with the current tables reloaded.
    bool Salvato(const char* tipo, int numero = 1) {
        // The order matters: the document type selects the archive, then that archive's index for
        // 2018 is loaded, then the row is looked for with an empty series. On success the index
        // table stands on that row, where Indice() reads it.
        archivio->ImpostaTipologia(tipo);
        archivio->CaricaElencoDocumenti(2018);
        return archivio->TrovaDocumentoTipologia(dc->TabellaFatture, numero, "", tipo);
    }
    // Reads the current row, so call Salvato() first.
    std::string Indice(const char* campo) {
        return dc->TabellaFatture.FieldByName(campo)->AsString();
    }
    // Index rows of the archive code's year.
    int RigheIndice(const char* tipo) {
        // Counts the whole archive and not one type: invoices, credit notes and accompanying
        // invoices share "FT", so a document saved under a different type there would be counted
        // too.
        archivio->ImpostaTipologia(tipo);
        archivio->CaricaElencoDocumenti(2018);
        return dc->TabellaFatture.RecordCount();
    }
    // For "FT" and number 1 the path ends in "FT/Doc1 - Bianchi (10-2-2018).zvt", day and month
    // without leading zeros. Customer and date are fixed, so it fits runs made with the defaults
    // of PrimePagine().
    std::string FileDocumento(const char* archivioCodice, int numero = 1) const {
        return CartellaDitta() + archivioCodice + "/Doc" + std::to_string(numero) +
               " - Bianchi (10-2-2018).zvt";
    }

    std::unique_ptr<TAutocomposizione> driver;
    std::unique_ptr<TContestoWizard> ctx;
    // Stays 0 when a run is refused before its first page is made.
    int avvii = 0;
    // Counts the requests to refresh the model menus that come through the context.
    int menuModelli = 0;
};

// --- every document type

struct CasoTipo {
    const char* nome;
    // The description is what the driver is started with, while `tipo` is the code stored in the
    // document.
    const char* descrizione;
    const char* tipo;
    // The archive can differ from the type: "NA" and "AC" are both kept under "FT".
    const char* archivio;
    bool trasporto;
    double totale;  // a credit note's amounts are negative
};
class OgniTipo : public Documenti, public testing::WithParamInterface<CasoTipo> {};

TEST_P(OgniTipo, IsComposedThroughThePagesAndSavedWithItsIndexRowAndFile) {
    const CasoTipo& c = GetParam();
    PrimePagine();
    PaginaArticoli(&Fatto);
    // Queued just for the types that show the transport page. For the others it would stay unused
    // and fail the check on pending answers.
    if (c.trasporto) Trasporto(&Conferma);
    driver->NuovoDocumentoVuoto(c.descrizione);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Nothing left over means that each queued page really opened.
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_TRUE(FileExists(FileDocumento(c.archivio))) << FileDocumento(c.archivio);
    ASSERT_TRUE(Salvato(c.tipo));
    EXPECT_EQ(Indice("Denominazione"), "Bianchi");
    EXPECT_EQ(Indice("Tipologia"), c.tipo);
    // The expected total is 4 x 10 + 1 x 5 = 45, with the sign turned for a credit note.
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat(), c.totale);
    // The file holds the document as composed, transport data included.
    ASSERT_TRUE(archivio->LeggiDocumento(1, "", "Bianchi", EncodeDate(2018, 2, 10)));
    EXPECT_EQ(dc->TabellaArticoliInFattura.RecordCount(), 2);
    EXPECT_EQ(Testata("Tipologia"), c.tipo);
    EXPECT_EQ(Testata("Vettore"), c.trasporto ? "Celere S.p.A." : "");
    // Without the transport page the number of packages stays empty, which is not the same as a
    // stored 0.
    EXPECT_EQ(Testata("NumeroColli"), c.trasporto ? "3" : "");
}

// The names returned by the last argument end up in the test names, so they have to be unique and
// free of spaces and punctuation, unlike the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Tipi, OgniTipo,
    testing::Values(CasoTipo{"Fattura", "Fattura", "FT", "FT", false, 45},
                    CasoTipo{"NotaAccredito", "Nota d'accredito", "NA", "FT", false, -45},
                    CasoTipo{"Accompagnatoria", "Fattura accompagnatoria", "AC", "FT", true, 45},
                    CasoTipo{"Preventivo", "Preventivo", "PV", "PV", false, 45},
                    CasoTipo{"Trasporto", "Documento di trasporto", "DT", "DT", true, 45},
                    CasoTipo{"ProForma", "Fattura pro forma", "PF", "PF", false, 45}),
    [](const auto& i) { return std::string(i.param.nome); });

// --- the transport page's closing question

struct CasoChiusura {
    const char* nome;
    const char* descrizione;
    std::vector<int> risposte;  // the closing question, then the follow-up when there is one
    const char* salvatoCome;    // "" when nothing is saved
};
class ChiusuraTrasporto : public Documenti, public testing::WithParamInterface<CasoChiusura> {};

// One test covers three endings: the transport page closes and the document is saved, it stays
// open and is then confirmed, or control returns to the item page and nothing is saved.
TEST_P(ChiusuraTrasporto, FinishesAsTheAnswersSay) {
    const CasoChiusura& c = GetParam();
    PrimePagine();
    const bool salva = std::string(c.salvatoCome) != "";
    // The click on BtnFatto runs the transport page to its end before it returns. What follows in
    // this answer therefore sees the item page as the closing question left it.
    PaginaArticoli([this, salva](TFormInserimentoArticoli& p) {
        Fatto(p);
        if (!salva) {
            // Back on the item page with its line still there.
            EXPECT_TRUE(p.ChiediChiusura);
            EXPECT_EQ(S(p.EditS_Nome->currentText()), "DADO");
            // With the flag off the item page can close without asking its own question, for which
            // no answer is queued.
            p.ChiediChiusura = false;
        }
    });
    Trasporto([this, c](TFormInserimentoAccompagnatoria& p) {
        // The replies are queued right before the click that brings up the questions. Queued
        // earlier, they would come ahead of boxes they are not meant for.
        for (int r : c.risposte) ui.AnswerMessage(r);
        // A transport document cannot be closed without its data: after Yes it shows one more box,
        // acknowledged here, and the page stays open.
        if (std::string(c.descrizione) == "Documento di trasporto" && c.risposte[0] == IDYES)
            ui.AnswerMessage(IDOK);
        QTest::mouseClick(p.BtnAnnulla, Qt::LeftButton);
        if (p.ChiediChiusura) {
            // Still open (Cancel, or a transport document without its data): confirmed now.
            EXPECT_EQ(p.result(), 0);
            return Conferma(p);
        }
        return p.result();
    });
    driver->NuovoDocumentoVuoto(c.descrizione);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui.Pending(), 0);
    const bool dt = std::string(c.descrizione) == "Documento di trasporto";
    // The right archive is counted in the unsaved case too, so a document stored under any type of
    // that archive would show up as a row.
    EXPECT_EQ(RigheIndice(dt ? "DT" : "FT"), salva ? 1 : 0);
    if (!salva) return;
    ASSERT_TRUE(Salvato(c.salvatoCome));
    EXPECT_EQ(Indice("Tipologia"), c.salvatoCome);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, ChiusuraTrasporto,
    testing::Values(
        // Yes to the plain invoice: saved as an invoice in the same archive and series.
        CasoChiusura{"AccompagnatoriaComeFattura", "Fattura accompagnatoria", {IDYES, IDYES}, "FT"},
        CasoChiusura{"AccompagnatoriaSenzaDati", "Fattura accompagnatoria", {IDYES, IDNO}, "AC"},
        CasoChiusura{"NoTornaAgliArticoli", "Fattura accompagnatoria", {IDNO}, ""},
        CasoChiusura{"AnnullaResta", "Fattura accompagnatoria", {IDCANCEL}, "AC"},
        CasoChiusura{"TrasportoRichiedeIDati", "Documento di trasporto", {IDYES}, "DT"}),
    [](const auto& i) { return std::string(i.param.nome); });

// Calls the page's handlers directly, without a wizard run, so the texts and the header can be
// looked at between one answer and the next.
TEST_F(Documenti, TheClosingQuestionsHaveTheirTexts) {
    TestataNuova();
    auto* p = InserimentoAccompagnatoria::Create(*dc);
    pagine.emplace_back(p);
    p->FormShow();
    dc->TabellaClienteInFattura.Edit();
    dc->TabellaClienteInFattura.FieldByName("Tipologia")->SetAsString("AC");
    dc->TabellaClienteInFattura.Post();
    // Yes to the first question and Cancel to the second: the close is refused and the type must
    // not have been changed on the way.
    ui.AnswerMessage(IDYES).AnswerMessage(IDCANCEL);
    EXPECT_FALSE(p->FormCloseQuery());
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(ui.History()[0].caption,
              "Zelvano Vantix - Chiudere fattura come non accompagnatoria?");
    EXPECT_EQ(ui.History()[0].text,
              "Si desidera chiudere la fattura come se fosse una normale fattura (non "
              "accompagnatoria)?");
    EXPECT_EQ(Testata("Tipologia"), "AC");
    // With transport data the document stays what it is, without the follow-up.
    dc->TabellaClienteInFattura.Edit();
    dc->TabellaClienteInFattura.FieldByName("Vettore")->SetAsString("Celere");
    dc->TabellaClienteInFattura.Post();
    ui.AnswerMessage(IDYES);
    EXPECT_TRUE(p->FormCloseQuery());
    EXPECT_EQ(p->result(), static_cast<int>(mrOk));
    // One box more than the two before. Now that the header has a carrier, the first Yes is enough
    // to close.
    EXPECT_EQ(ui.History().size(), 3u);
    EXPECT_EQ(Testata("Tipologia"), "AC");
}

// --- the transport page itself

TEST_F(Documenti, APresetFillsItsFieldsAndEmptiesZeroPackagesAndWeight) {
    TvekMemTable& t = dc->TabellaTrasporto;
    if (!t.Active()) t.Open();
    t.Append();
    t.FieldByName("Identificativo")->SetAsString("Corriere");
    t.FieldByName("Vettore")->SetAsString("Celere");
    t.FieldByName("CausaleTrasporto")->SetAsString("Vendita");
    t.FieldByName("CuratoreTrasporto")->SetAsString("Vettore");
    t.FieldByName("NumeroColli")->SetAsInteger(0);
    t.FieldByName("Peso")->SetAsFloat(0);
    t.FieldByName("UnitaPeso")->SetAsString("q.");
    t.Post();
    auto* p = InserimentoAccompagnatoria::Create(*dc);
    pagine.emplace_back(p);
    // The preset has to be in its table before this call, which fills the list of presets.
    p->FormShow();
    EXPECT_EQ(S(p->EditS_UnitaPeso->currentText()), "Kg.");
    ASSERT_EQ(p->Edit_Predefiniti->count(), 1);
    // Packages and weight get values first. Otherwise the zeros of the preset would leave them as
    // they were, and the check could not tell cleared fields from untouched ones.
    p->EditS_NumeroColli->setValue(5);
    Digita(p->EditS_Peso, "12,5");
    p->Edit_Predefiniti->setCurrentIndex(0);
    // Index 0 may already be the current one, in which case selecting it signals nothing, so the
    // change handler is called explicitly.
    p->Edit_PredefinitiChange();
    EXPECT_EQ(S(p->EditS_Vettore->text()), "Celere");
    EXPECT_EQ(S(p->EditS_CausaleTrasporto->text()), "Vendita");
    EXPECT_EQ(S(p->EditS_CuratoreTrasporto->currentText()), "Vettore");
    EXPECT_EQ(S(p->EditS_UnitaPeso->currentText()), "q.");
    EXPECT_EQ(p->EditS_NumeroColli->value(), 0);
    // A weight of 0 empties the text field, while the spin box for the packages has to show 0.
    EXPECT_EQ(S(p->EditS_Peso->text()), "");
}

TEST_F(Documenti, AStoredDocumentShowsItsTransportDataAndABadDateStaysOnThePage) {
    TvekMemTable& h = dc->TabellaClienteInFattura;
    h.First();
    h.Edit();
    h.FieldByName("Vettore")->SetAsString("Lento");
    h.FieldByName("Peso")->SetAsFloat(7.5);
    h.FieldByName("DataTrasporto")->SetAsDateTime(EncodeDate(2018, 2, 12));
    h.Post();
    auto* p = InserimentoAccompagnatoria::Create(*dc);
    pagine.emplace_back(p);
    p->FormShow();
    EXPECT_EQ(S(p->EditS_Vettore->text()), "Lento");
    EXPECT_EQ(S(p->EditS_DataTrasporto->text()), "12/02/2018");
    // The stored header has no unit of weight, so the page offers "Kg.", and confirming writes it
    // to the header.
    EXPECT_EQ(S(p->EditS_UnitaPeso->currentText()), "Kg.");
    // There is no month 31, so this text cannot become a date.
    Digita(p->EditS_DataTrasporto, "31/31/2018");
    Digita(p->EditS_Vettore, "Altro");
    p->BtnConfermaClick();
    EXPECT_TRUE(p->ChiediChiusura);
    EXPECT_FALSE(p->LabelInfo->text().isEmpty());
    // The carrier was changed together with the bad date, yet the header still has the old one. A
    // refused confirmation writes none of the fields, not even the valid ones.
    EXPECT_EQ(Testata("Vettore"), "Lento");
    Digita(p->EditS_DataTrasporto, "13/02/2018");
    Digita(p->EditS_OraTrasporto, "10:30");
    p->BtnConfermaClick();
    EXPECT_FALSE(p->ChiediChiusura);
    EXPECT_EQ(Testata("Vettore"), "Altro");
    EXPECT_EQ(Testata("DataTrasporto"), "13/02/2018");
    EXPECT_EQ(Testata("UnitaPeso"), "Kg.");
}

// --- closing variants

TEST_F(Documenti, ClosingWithADiscountGivesEveryLineThePercentage) {
    PrimePagine();
    PaginaArticoli([this](TFormInserimentoArticoli& p) {
        // The second line had an amount discount of its own.
        p.PopScontoImportoClick();
        // The line starts with a discount of 1 as an amount, so the test can tell replacing a
        // discount from merely filling an empty one.
        Digita(p.EditS_Sconto, "1");
        // The answer for the discount dialog is queued while the item page is open, because
        // triggering the closing action opens that dialog inside the same call.
        ui.AnswerModal([](QDialog& d) {
            auto& s = dynamic_cast<TFormSconto&>(d);
            Digita(s.EditSconto, "10");
            s.BtnConfermaClick();
            return s.result();
        });
        p.PopupChiudiSconto->trigger();
    });
    driver->NuovoDocumentoVuoto("Fattura");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(Salvato("FT"));
    // 4 x 10 and 1 x 5, both less 10 percent.
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat(), 40.5);
    TvekMemTable& r = dc->TabellaArticoliInFattura;
    ASSERT_EQ(r.RecordCount(), 2);
    for (r.First(); !r.Eof(); r.Next()) {
        EXPECT_DOUBLE_EQ(r.FieldByName("Sconto")->AsFloat(), 10);
        // The flag counts as much as the number. A 10 still marked as an amount would be taken off
        // as 10 units instead of a tenth, and DADO is worth just 5.
        EXPECT_TRUE(r.FieldByName("ScontoPercentuale")->AsBoolean());
    }
}

TEST_F(Documenti, FattoOnAnEmptyLastLineSavesWithoutIt) {
    PrimePagine();
    ui.AnswerModal([](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoArticoli&>(d);
        Linea(&p, "VITE", "4", "10", "22");
        // Stores VITE and moves on to a new, empty line, which is the one BtnFatto then has to
        // leave out.
        QTest::mouseClick(p.BtnAvanti, Qt::LeftButton);
        EXPECT_TRUE(p.RigaVuota());
        QTest::mouseClick(p.BtnFatto, Qt::LeftButton);
        return static_cast<int>(mrOk);
    });
    driver->NuovoDocumentoVuoto("Fattura");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(Salvato("FT"));
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat(), 40);
    // The document is read back from its file, so the count shows what was saved and not what the
    // page still had in memory.
    ASSERT_TRUE(archivio->LeggiDocumento(1, "", "Bianchi", EncodeDate(2018, 2, 10)));
    EXPECT_EQ(dc->TabellaArticoliInFattura.RecordCount(), 1);
}

TEST_F(Documenti, ACreditNoteHasNoClosingMenu) {
    TestataNuova();
    dc->TabellaClienteInFattura.Edit();
    dc->TabellaClienteInFattura.FieldByName("Tipologia")->SetAsString("NA");
    dc->TabellaClienteInFattura.Post();
    // The type is read when the page is made. Changing the header affects the next page, which is
    // why a new one is created for each check.
    EXPECT_FALSE(Articoli()->BtnFattoAlternativo->isEnabled());
    TestataNuova();
    EXPECT_TRUE(Articoli()->BtnFattoAlternativo->isEnabled());
}

// --- choosing items

class SceltaArticoli : public Documenti {
protected:
    void Listino(const char* nome) {
        TvekMemTable& l = dc->TabellaListini;
        if (!l.Active()) l.Open();
        l.Append();
        l.FieldByName("Listino")->SetAsString(nome);
        l.Post();
    }
    // The price list must have been added with Listino() before. If it is missing the assertion
    // leaves this helper only, and the test itself goes on.
    void Articolo(const char* listino, const char* nome, double prezzo, double sconto = 0) {
        TvekMemTable& l = dc->TabellaListini;
        ASSERT_TRUE(l.Locate("Listino", Variant(listino), 0));
        TvekMemTable& a = dc->TabellaArticoli;
        if (!a.Active()) a.Open();
        a.Append();
        a.FieldByName("Listino")->SetAsString(listino);
        a.FieldByName("Nome")->SetAsString(nome);
        a.FieldByName("Descrizione")->SetAsString(std::string("Articolo ") + nome);
        a.FieldByName("Prezzo")->SetAsFloat(prezzo);
        a.FieldByName("Sconto")->SetAsFloat(sconto);
        a.FieldByName("CodiceIva")->SetAsString("22");
        a.Post();
    }
    // Typing the name is not enough: the item is looked up when the field is left, so that handler
    // is called here.
    void Scegli(TFormInserimentoArticoli* p, const char* nome) {
        p->EditS_Nome->setEditText(Q(nome));
        p->EditS_NomeExit();
    }
    // A negative agent leaves the header's agent as it is, while 0 and above are written as an id.
    void Intestatario(const char* cliente, int agente = -1) {
        TvekMemTable& h = dc->TabellaClienteInFattura;
        h.First();
        h.Edit();
        h.FieldByName("Denominazione")->SetAsString(cliente);
        if (agente >= 0) h.FieldByName("IdAgente")->SetAsInteger(agente);
        h.Post();
    }
};

// Two sources override the price list independently: the agent's price for VITE and the customer's
// discount for DADO. Each item has just one of them, so the other value must still come from the
// list.
TEST_F(SceltaArticoli, TheAgentsPriceAndTheCustomersDiscountReplaceTheItems) {
    Listino(LISTINO_STANDARD);
    Articolo(LISTINO_STANDARD, "VITE", 10, 5);
    Articolo(LISTINO_STANDARD, "DADO", 2, 5);
    TvekMemTable& agenti = vantix->TabellaAgenti;
    if (!agenti.Active()) agenti.Open();
    agenti.Append();
    agenti.FieldByName("Denominazione")->SetAsString("Neri");
    agenti.Post();
    // The id is read back after Post() because the table assigns it. The agent's prices and the
    // header refer to the agent through it.
    const int agente = agenti.FieldByName("IdAgente")->AsInteger();
    TvekMemTable& prezzi = vantix->TabellaArticoliAgente;
    if (!prezzi.Active()) prezzi.Open();
    prezzi.Append();
    prezzi.FieldByName("IdAgente")->SetAsInteger(agente);
    prezzi.FieldByName("Nome")->SetAsString("VITE");
    prezzi.FieldByName("Prezzo")->SetAsFloat(8);
    prezzi.Post();
    TvekMemTable& sconti = dc->TabellaScontiCliente;
    if (!sconti.Active()) sconti.Open();
    sconti.Append();
    sconti.FieldByName("DenominazioneCliente")->SetAsString("Bianchi");
    sconti.FieldByName("NomeArticolo")->SetAsString("DADO");
    sconti.FieldByName("Sconto")->SetAsFloat(0.5);
    sconti.FieldByName("ScontoPercentuale")->SetAsBoolean(false);
    sconti.Post();

    // Without agent and for another customer: the list's price and discount.
    Intestatario("Rossi");
    auto* p = Articoli();
    Scegli(p, "VITE");
    EXPECT_DOUBLE_EQ(p->EditS_Prezzo->Value(), 10);
    Scegli(p, "DADO");
    EXPECT_DOUBLE_EQ(p->EditS_Sconto->Value(), 5);
    EXPECT_TRUE(p->ScontoPercentuale());

    Intestatario("Bianchi", agente);
    // A new page is needed after the header has changed, so that it works with Bianchi and the
    // agent.
    p = Articoli();
    Scegli(p, "VITE");
    // The agent's 8 replaces the 10 of the list. The discount stays at 5 percent because the
    // customer has none of his own on VITE.
    EXPECT_DOUBLE_EQ(p->EditS_Prezzo->Value(), 8);
    EXPECT_DOUBLE_EQ(p->EditS_Sconto->Value(), 5);
    Scegli(p, "DADO");
    EXPECT_DOUBLE_EQ(p->EditS_Prezzo->Value(), 2);
    // Here the price is the list's 2, and the customer's 0.5 is an amount. The percentage flag
    // must change with it, or the line would be reduced by half a percent.
    EXPECT_DOUBLE_EQ(p->EditS_Sconto->Value(), 0.5);
    EXPECT_FALSE(p->ScontoPercentuale());
}

TEST_F(SceltaArticoli, TheRegistryChoiceLoadsTheItemAndCancelClearsTheName) {
    Listino(LISTINO_STANDARD);
    Articolo(LISTINO_STANDARD, "VITE", 10);
    Articolo(LISTINO_STANDARD, "DADO", 2);
    // The replies of the registry window in order: DADO is chosen the first time, and the empty
    // one stands for Cancel.
    std::vector<std::optional<std::string>> scelte = {"DADO", std::nullopt};
    std::vector<std::string> listini;
    // Set before the page is made, which then offers its search button. The list name received at
    // each call is kept, to check that the page passes the current price list.
    contesto->selezionaArticolo = [&](const std::string& listino) {
        listini.push_back(listino);
        auto s = scelte.front();
        scelte.erase(scelte.begin());
        return s;
    };
    auto* p = Articoli();
    ASSERT_TRUE(p->BtnSearchArticolo->isEnabled());
    QTest::mouseClick(p->BtnSearchArticolo, Qt::LeftButton);
    EXPECT_EQ(S(p->EditS_Nome->currentText()), "DADO");
    EXPECT_DOUBLE_EQ(p->EditS_Prezzo->Value(), 2);
    EXPECT_EQ(S(p->EditS_Descrizione->toPlainText()), "Articolo DADO");
    QTest::mouseClick(p->BtnSearchArticolo, Qt::LeftButton);
    EXPECT_EQ(S(p->EditS_Nome->currentText()), "");
    // Cancel clears just the name: the price loaded with DADO stays in its field.
    EXPECT_DOUBLE_EQ(p->EditS_Prezzo->Value(), 2);
    EXPECT_EQ(listini, (std::vector<std::string>{"Standard", "Standard"}));
}

// VITE is in two of the three lists at different prices and "Servizi" has no items. One switch
// therefore reloads the line and the other empties it.
TEST_F(SceltaArticoli, SwitchingThePriceListReloadsTheItemOrEmptiesTheLine) {
    Listino(LISTINO_STANDARD);
    Listino("Ingrosso");
    Listino("Servizi");
    Articolo(LISTINO_STANDARD, "VITE", 10);
    Articolo("Ingrosso", "VITE", 7);
    auto* p = Articoli();
    Scegli(p, "VITE");
    Digita(p->EditS_Quantita, "3");
    EXPECT_DOUBLE_EQ(p->EditS_Prezzo->Value(), 10);
    p->EditS_Listino->setCurrentIndex(p->EditS_Listino->findText("Ingrosso"));
    p->EditS_ListinoChange();
    EXPECT_DOUBLE_EQ(p->EditS_Prezzo->Value(), 7);
    EXPECT_EQ(S(p->EditS_Nome->currentText()), "VITE");
    // The names offered are replaced and not added to, or VITE would be there twice.
    EXPECT_EQ(p->EditS_Nome->count(), 1);
    p->EditS_Listino->setCurrentIndex(p->EditS_Listino->findText("Servizi"));
    p->EditS_ListinoChange();
    EXPECT_EQ(S(p->EditS_Nome->currentText()), "");
    EXPECT_EQ(S(p->EditS_Descrizione->toPlainText()), "");
    // The quantity typed by hand goes too, since the item it belonged to is not in the new list.
    EXPECT_EQ(S(p->EditS_Quantita->text()), "");
    EXPECT_EQ(S(p->EditS_Listino->currentText()), "Servizi");
}

// --- documents made from other documents

TEST_F(Documenti, TheSourcesAreLinkedAndCountTheirExports) {
    Documento(3, "", "Rossi", kData);
    Documento(4, "", "Rossi", kData);
    // Edits the row of document 4, the last one added, so the two sources start from different
    // counts: none for 3 and one for 4.
    dc->TabellaFatture.Edit();
    dc->TabellaFatture.FieldByName("Esportazione")->SetAsInteger(1);
    dc->TabellaFatture.Post();
    // Salvato() reloads the index later, so the starting count has to be saved or it would be
    // lost.
    archivio->SalvaElencoCorrente(2018);
    std::vector<TChiaveDocumento> origine(2);
    for (int i = 0; i < 2; ++i) {
        origine[static_cast<size_t>(i)].Numero = 3 + i;
        origine[static_cast<size_t>(i)].Data = kData;
        origine[static_cast<size_t>(i)].Tipologia = "FT";
        origine[static_cast<size_t>(i)].Denominazione = "Rossi";
    }
    // Puts the data of the new document in the current tables. The driver starts from these and
    // does not read the source documents for them.
    Componi(0, "", "Rossi", kData, {{"A1"}}, "PV");
    PrimePagine();
    PaginaArticoli(&Fatto);
    driver->NuovoDocumentoConDati("Preventivo", &origine);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The sources are used up by the save, so the next document is not linked to them again.
    EXPECT_TRUE(driver->StatoDocumento().DocumentiOrigine.empty());
    TvekMemTable& link = dc->TabellaDocumentiImportati;
    ASSERT_EQ(link.RecordCount(), 2);
    std::vector<int> fonti;
    for (link.First(); !link.Eof(); link.Next()) {
        EXPECT_EQ(link.FieldByName("Tipologia")->AsString(), "PV");
        EXPECT_EQ(link.FieldByName("Fattura")->AsInteger(), 1);
        EXPECT_EQ(link.FieldByName("TipologiaExp")->AsString(), "FT");
        fonti.push_back(link.FieldByName("FatturaExp")->AsInteger());
    }
    // The order of the links is not fixed, so the numbers are sorted before they are compared.
    std::sort(fonti.begin(), fonti.end());
    EXPECT_EQ(fonti, (std::vector<int>{3, 4}));
    EXPECT_TRUE(FileExists(CartellaDitta() + "DocumentiImportati.DAT") ||
                FileExists(Shared() + "Data/DocumentiImportati.DAT"));
    ASSERT_TRUE(Salvato("FT", 3));
    EXPECT_EQ(Indice("Esportazione"), "1");
    ASSERT_TRUE(Salvato("FT", 4));
    // Document 4 had been exported once already and goes to 2, while 3 goes from nothing to 1. A
    // count simply set to 1 would pass for 3 and fail here.
    EXPECT_EQ(Indice("Esportazione"), "2");
    EXPECT_EQ(terminazioni, 0);
}

// --- models

TEST_F(Documenti, SavingAsAModelComesAfterTheSavedDocument) {
    PrimePagine();
    PaginaArticoli([this](TFormInserimentoArticoli& p) {
        ui.AnswerModal([](QDialog& d) {
            auto& m = dynamic_cast<TFormNuovoModello&>(d);
            // The spaces around the name are dropped: the files are called "Bulloneria".
            m.EditNome->setText("  Bulloneria ");
            m.EditDescrizione->setPlainText("Viti e dadi");
            QTest::mouseClick(m.BtnConferma, Qt::LeftButton);
            return m.result();
        });
        p.PopupChiudiModello->trigger();
    });
    driver->NuovoDocumentoVuoto("Fattura");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Salvato("FT"));
    const std::string cartella = Shared() + "Templates/";
    EXPECT_TRUE(FileExists(cartella + "Bulloneria.zvt"));
    // The description has its own file beside the model and ends with a line break.
    EXPECT_EQ(Byte(cartella + "Bulloneria.nts"), "Viti e dadi\r\n");
    EXPECT_EQ(menuModelli, 1);
    EXPECT_EQ(ElencoModelli(), std::vector<std::string>{"Bulloneria"});
}

// No answer is queued for the model dialog, since the refused line has to stop the closing before
// that dialog is reached.
TEST_F(Documenti, AModelIsNeverAskedForWhenTheDocumentIsNotSaved) {
    PrimePagine();
    ui.AnswerModal([](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoArticoli&>(d);
        // An amount without a VAT code: the line is refused and nothing is saved.
        Linea(&p, "VITE", "4", "10", "");
        p.PopupChiudiModello->trigger();
        EXPECT_EQ(S(p.LabelInfo->text()),
                  "Se è specificato un importo il campo  'Codice Iva' è obbligatorio");
        // The page is still open after the refusal, so the flag is switched off to let it close
        // without a question.
        p.ChiediChiusura = false;
        return static_cast<int>(mrOk);
    });
    driver->NuovoDocumentoVuoto("Fattura");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(RigheIndice("FT"), 0);
    EXPECT_EQ(menuModelli, 0);
}

struct CasoNome {
    const char* nome;
    const char* digitato;
    bool errore;  // an error box comes first
};
class NomiModello : public Documenti, public testing::WithParamInterface<CasoNome> {};

// The dialog is shown without being run modally, so the handler can be called and its state looked
// at afterwards. A refusal is a result still at 0 with the window open.
TEST_P(NomiModello, ThatCannotNameAFileKeepTheDialogOpen) {
    const CasoNome& c = GetParam();
    std::unique_ptr<TFormNuovoModello> m(NuovoModello::Create(*dc));
    m->show();
    m->EditNome->setText(Q(c.digitato));
    // The name made of spaces counts as empty and is the one case that brings up a box. The other
    // names are refused without a box.
    if (c.errore) ui.AnswerMessage(IDOK);
    m->BtnConfermaClick();
    EXPECT_EQ(m->result(), 0);
    EXPECT_TRUE(m->isVisible());
    EXPECT_TRUE(ElencoModelli().empty());
}

INSTANTIATE_TEST_SUITE_P(Casi, NomiModello,
                         testing::Values(CasoNome{"Barra", "a/b", false},
                                         CasoNome{"DuePunti", "c:d", false},
                                         CasoNome{"Vuoto", "   ", true},
                                         CasoNome{"Risalita", "..", false}),
                         [](const auto& i) { return std::string(i.param.nome); });

TEST_F(Documenti, ReplacingAModelAsksThenReplacesBothFiles) {
    Componi(1, "", "Rossi", kData, {{"A"}});
    ASSERT_TRUE(SalvaModello(*dc, "Base", "vecchia"));
    const std::string cartella = Shared() + "Templates/";
    // The bytes of the first model are kept, to prove that No leaves the file alone and Yes really
    // rewrites it.
    const std::string primo = Byte(cartella + "Base.zvt");
    Componi(1, "", "Verdi", kData, {{"B"}, {"C"}});
    std::unique_ptr<TFormNuovoModello> m(NuovoModello::Create(*dc));
    m->EditNome->setText("Base");
    ui.AnswerMessage(IDNO);
    m->BtnConfermaClick();
    EXPECT_EQ(ui.Last().text,
              "Esiste già un modello con questo nome.\nSostituirlo con il documento corrente?");
    EXPECT_EQ(m->result(), 0);
    EXPECT_EQ(Byte(cartella + "Base.zvt"), primo);
    EXPECT_EQ(Byte(cartella + "Base.nts"), "vecchia\r\n");
    ui.AnswerMessage(IDYES);
    m->BtnConfermaClick();
    EXPECT_EQ(m->result(), static_cast<int>(mrOk));
    EXPECT_NE(Byte(cartella + "Base.zvt"), primo);
    // An empty description still writes its file, empty.
    EXPECT_EQ(Byte(cartella + "Base.nts"), "");
    // Loading the model again shows that the new content is the second document, with Verdi and
    // two lines, and not merely different bytes.
    ASSERT_TRUE(CaricaModello(*dc, "Base"));
    EXPECT_EQ(Testata("Denominazione"), "Verdi");
    EXPECT_EQ(dc->TabellaArticoliInFattura.RecordCount(), 2);
}

TEST_F(Documenti, ADocumentStartsFromAModelWithAFreshNumber) {
    // Makes 41 the last number used in the archive. The new document must therefore get 42, and
    // not the 7 stored in the model.
    Documento(41, "", "Rossi", kData);
    archivio->SalvaElencoCorrente(2018);
    Componi(7, "", "Bianchi", kData, {{"MODELLO", 2, false, 3}});
    ASSERT_TRUE(SalvaModello(*dc, "Base", ""));
    // The header is reset after the model was saved, so the customer the page shows can only have
    // come from the model.
    TestataNuova();
    RispondiPaginaCliente(ui, [](TFormInserimentoCliente& p) {
        EXPECT_EQ(S(p.EditS_Denominazione->currentText()), "Bianchi");
    });
    RispondiPaginaDatiDocumento(
        ui, "10/02/2018", [](TFormInserimentoIVA& p) { EXPECT_EQ(p.EditS_Numero->value(), 42); });
    ui.AnswerModal([](QDialog& d) {
        auto& p = dynamic_cast<TFormInserimentoArticoli&>(d);
        EXPECT_EQ(S(p.EditS_Nome->currentText()), "MODELLO");
        // The line has an amount and cannot be stored without a VAT code, so the code is entered
        // before closing.
        p.EditS_CodiceIva->setEditText("22");
        p.EditS_CodiceIvaChange();
        QTest::mouseClick(p.BtnFatto, Qt::LeftButton);
        return static_cast<int>(mrOk);
    });
    EXPECT_TRUE(driver->NuovoDocumentoDaModello("Base"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(driver->StatoDocumento().DaModello);
    ASSERT_TRUE(Salvato("FT", 42));
    // The model's line is 2 x 3 = 6.
    EXPECT_DOUBLE_EQ(dc->TabellaFatture.FieldByName("ImportoTotale")->AsFloat(), 6);
    EXPECT_TRUE(Salvato("FT", 41));
}

// The model is loaded before the first page is made. On failure no page opens, and the customer
// and lines on display must be the same as before.
TEST_F(Documenti, AModelThatCannotBeLoadedStartsNothingAndLeavesTheShownDocument) {
    Componi(9, "", "Mostrato", kData, {{"X"}});
    dc->TabellaVecchioClienteInFattura.EmptyTable();
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(driver->NuovoDocumentoDaModello("Sparito"));
    EXPECT_EQ(ui.Last().text,
              "Impossibile trovare il file relativo al template indicato\nIl file potrebbe "
              "essere stato eliminato");
    EXPECT_EQ(avvii, 0);
    EXPECT_EQ(Testata("Denominazione"), "Mostrato");
    // A damaged model: the same, with the read error.
    WriteFileAtomically(ResolvePath(CartellaModelli() + "Rotto.zvt"), "PK non un archivio");
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(driver->NuovoDocumentoDaModello("Rotto"));
    EXPECT_EQ(avvii, 0);
    EXPECT_EQ(Testata("Denominazione"), "Mostrato");
    // The damaged file must not have emptied the lines on the way to its read error.
    EXPECT_EQ(dc->TabellaArticoliInFattura.RecordCount(), 1);
}

TEST_F(Documenti, DeletingAModelAsksAndRebuildsTheMenus) {
    Componi(1, "", "Rossi", kData, {{"A"}});
    ASSERT_TRUE(SalvaModello(*dc, "Base", "x"));
    int menu = 0;
    // Counts the rebuilds of the dynamic menus: none after No, one after each Yes.
    driver->CostruisciMenuDinamici = [&menu] { ++menu; };
    ui.AnswerMessage(IDNO);
    EXPECT_FALSE(driver->EliminaModello("Base"));
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Conferma eliminazione");
    EXPECT_EQ(ui.Last().text, "Elimninare definitivamente il modello di documento?");
    EXPECT_TRUE(EsisteModello("Base"));
    ui.AnswerMessage(IDYES);
    EXPECT_TRUE(driver->EliminaModello("Base"));
    EXPECT_FALSE(EsisteModello("Base"));
    // The description file is removed together with the model.
    EXPECT_FALSE(FileExists(CartellaModelli() + "Base.nts"));
    EXPECT_EQ(menu, 1);
    // Files already gone: nothing to remove, the menus are still rebuilt.
    ui.AnswerMessage(IDYES);
    EXPECT_TRUE(driver->EliminaModello("Base"));
    EXPECT_EQ(menu, 2);
}

// --- rendering

TEST_F(Documenti, NewPagesRenderWithoutProblems) {
    auto* trasporto = InserimentoAccompagnatoria::Create(*dc);
    pagine.emplace_back(trasporto);
    auto* modello = NuovoModello::Create(*dc);
    // The dialog goes into the same list as the pages, although it is not a step of the wizard.
    pagine.emplace_back(modello);
    QWidget* daVedere[] = {trasporto, modello, Articoli()};
    for (QWidget* p : daVedere) wizard_test::ControllaResa(*p);
}

}  // namespace
