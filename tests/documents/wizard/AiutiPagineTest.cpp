// What the wizard's pages share besides their protocol, through their widgets: the quick hint
// of the focused control, "..." and "H" in the advice window, the size and place kept between
// pages, and the custom fields of the customer and item pages with their "Campi aggiuntivi"
// toggle and its "Mostra sempre" setting.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QPointer>

#include "Support/HintBox.h"
#include "Support/Settings.h"
#include "Support/Suggerimenti.h"
#include "documents/CalcolaImporti.h"
#include "documents/wizard/InserimentoAccompagnatoria.h"
#include "registries/ServiziRegistri.h"
#include "tests/documents/wizard/Pagine.h"
#include "tests/testkit/FormRender.h"

namespace {

using wizard_test::Pagine;

// Names a page without building it, because the parameter lists are set up before a fixture
// exists. Crea() turns the value into a widget once the tables are ready.
enum class Pagina { Cliente, Iva, Articoli, Trasporto };

// The form name serves three times: as the object name expected of the page, as the section in
// Helper.ini and as the base name of the .hpr file. With a wrong one the texts would be written
// where the page does not look for them.
struct CasoPagina {
    const char* nome;
    Pagina pagina;
    const char* form;
    // A control whose quick hint the page shows.
    const char* controllo;
};

class Aiuti : public Pagine {
protected:
    // The transport page has no maker among the helpers used here, so it is created directly and
    // put in `pagine` with the others. The null after the switch covers a value outside the enum.
    QWidget* Crea(Pagina p) {
        switch (p) {
            case Pagina::Cliente:
                return Cliente();
            case Pagina::Iva:
                return Iva();
            case Pagina::Articoli:
                return Articoli();
            case Pagina::Trasporto: {
                auto* t = InserimentoAccompagnatoria::Create(*dc);
                pagine.emplace_back(t);
                return t;
            }
        }
        return nullptr;
    }
    // The advice window shown beside a button, or none.
    static TFormSuggerimenti* Suggerimenti() {
        // topLevelWidgets() lists hidden windows too, so visibility decides. An advice window that
        // was closed but not yet deleted does not count as shown.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<TFormSuggerimenti*>(w); s != nullptr && s->isVisible())
                return s;
        return nullptr;
    }
    // Closing may only queue the deletion, so the queue of deferred deletes is emptied at once.
    // The pointer must not be used after this call.
    static void Chiudi(TFormSuggerimenti* s) {
        s->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Help files go under the test's own folder. They have to be written before the page that
    // reads them is used.
    void File(const std::string& nome, const std::string& testo) {
        WriteFileAtomically(dir_.File("app/Helper/" + nome), testo);
    }
};

class AiutiDiOgniPagina : public Aiuti, public testing::WithParamInterface<CasoPagina> {};

TEST_P(AiutiDiOgniPagina, HintsTheFocusedControlAndShowsTheAdviceWindows) {
    const CasoPagina& c = GetParam();
    // For the document-data page this gives "[FormInserimentoIVA]" followed by
    // "EditS_Data=Scrivere qui": section by form, key by control, value as the hint.
    File("Helper.ini", std::string("[") + c.form + "]\r\n" + c.controllo + "=Scrivere qui\r\n");
    File(std::string(c.form) + ".hpr", "<b>Passo</b> guidato\r\nSeconda riga\r\n");
    QWidget* p = Crea(c.pagina);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(S(p->objectName()), c.form);
    p->show();
    auto* label = p->findChild<QLabel*>("LabelInfo");
    auto* controllo = p->findChild<QWidget*>(c.controllo);
    auto* espandi = p->findChild<QAbstractButton*>("BtnEspandiHelper");
    auto* suggerimenti = p->findChild<QAbstractButton*>("BtnFastHint");
    ASSERT_TRUE(label && controllo && espandi && suggerimenti);
    EXPECT_EQ(S(espandi->text()), "...");
    EXPECT_EQ(S(suggerimenti->text()), "H");

    // The focus events are sent straight to the control. Delivery is immediate and does not depend
    // on the window being active, which a test run cannot count on.
    QFocusEvent entra(QEvent::FocusIn);
    QCoreApplication::sendEvent(controllo, &entra);
    EXPECT_EQ(S(label->text()), "Scrivere qui");
    QTest::mouseClick(espandi, Qt::LeftButton);
    TFormSuggerimenti* finestra = Suggerimenti();
    ASSERT_NE(finestra, nullptr);
    // "..." shows the label's text as it stands at the click, here a single line, so it has to be
    // pressed before the control loses the focus.
    EXPECT_EQ(finestra->HintBox->Lines().ToVector(), std::vector<std::string>{"Scrivere qui"});
    Chiudi(finestra);
    QFocusEvent esce(QEvent::FocusOut);
    QCoreApplication::sendEvent(controllo, &esce);
    EXPECT_EQ(S(label->text()), "");
    // An empty label shows nothing.
    QTest::mouseClick(espandi, Qt::LeftButton);
    EXPECT_EQ(Suggerimenti(), nullptr);

    QTest::mouseClick(suggerimenti, Qt::LeftButton);
    finestra = Suggerimenti();
    ASSERT_NE(finestra, nullptr);
    // The advice comes from the .hpr file, split at its line ends. The markup is expected
    // unchanged in the lines.
    EXPECT_EQ(finestra->HintBox->Lines().ToVector(),
              (std::vector<std::string>{"<b>Passo</b> guidato", "Seconda riga"}));
    Chiudi(finestra);
    p->hide();
}

// Two pages of the same kind live side by side here. The first is hidden and not destroyed, so its
// size must already be recorded when it is hidden.
TEST_P(AiutiDiOgniPagina, APageMadeAgainTakesTheSizeTheLastOneWasLeftAt) {
    ASSERT_NE(GetConfigurazione(), nullptr);
    QWidget* prima = Crea(GetParam().pagina);
    prima->show();
    QCoreApplication::processEvents();
    // 833 is an unlikely default width, so finding it again cannot be chance. The height grows
    // from the current one, which keeps it above what the page already needed.
    prima->resize(833, prima->height() + 40);
    QCoreApplication::processEvents();
    // The size is read back instead of computed, since the layout may adjust what was asked for.
    const QSize lasciata = prima->size();
    prima->hide();
    QWidget* dopo = Crea(GetParam().pagina);
    // Creation alone leaves the page at its own width. The kept size is applied when the page is
    // shown, so this check has to come before show().
    EXPECT_NE(dopo->width(), 833);
    dopo->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dopo->size(), lasciata);
    dopo->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Pagine, AiutiDiOgniPagina,
    testing::Values(
        CasoPagina{"Cliente", Pagina::Cliente, "FormInserimentoCliente", "EditS_PartitaIVA"},
        CasoPagina{"DatiDocumento", Pagina::Iva, "FormInserimentoIVA", "EditS_Data"},
        CasoPagina{"Articoli", Pagina::Articoli, "FormInserimentoArticoli", "EditS_CodiceIva"},
        CasoPagina{"Trasporto", Pagina::Trasporto, "FormInserimentoAccompagnatoria",
                   "EditS_Vettore"}),
    [](const testing::TestParamInfo<CasoPagina>& i) { return std::string(i.param.nome); });

// --- custom fields

class Aggiuntivi : public Aiuti {
protected:
    void SetUp() override {
        Aiuti::SetUp();
        // The services are registered by address and not handed over. `servizi` therefore has to
        // outlive the registration, which TearDown() ends before the fixture's members are
        // destroyed.
        ImpostaServiziAnagrafiche(&servizi);
    }
    // The base tears down first, while the services are still registered, and the pointer is
    // cleared last.
    void TearDown() override {
        Aiuti::TearDown();
        ImpostaServiziAnagrafiche(nullptr);
    }
    // The user's own field on a table, as the definition dialogue leaves it (rows go with it).
    static void CampoAggiuntivo(TvekMemTable& t, const char* nome) {
        // The field list is changed while the table is closed, and the old definitions are dropped
        // so that reopening does not bring back the former layout. Call this before adding rows or
        // making a page.
        t.Close();
        t.CreateField(nome, ftString, 30);
        t.FieldDefs().Clear();
        t.Open();
    }
    TServiziRegistri servizi;
};

// Follows one custom value both ways: from the customer registry into the editor, then, edited,
// from the page into the document header and back into the registry. The field has the same name
// on both tables.
TEST_F(Aggiuntivi, TheCustomerPageCarriesTheCustomersOwnFields) {
    CampoAggiuntivo(dc->TabellaClienti, "CstZv_Settore");
    CampoAggiuntivo(dc->TabellaClienteInFattura, "CstZv_Settore");
    TestataNuova();
    Cliente("Rossi");
    // Edit() works on the current row, so this relies on the customer just added still being the
    // current one.
    dc->TabellaClienti.Edit();
    dc->TabellaClienti.FieldByName("CstZv_Settore")->SetAsString("Edilizia");
    dc->TabellaClienti.Post();

    auto* p = Cliente();
    ASSERT_FALSE(p->CampiAggiuntivi.isNull());
    // isHidden() is asked instead of isVisible(), which would also be false when merely the page
    // around the panel is not on screen.
    EXPECT_TRUE(p->PnlCampiAggiuntivi->isHidden());
    // A custom editor is named "EditS_" plus its field, so CstZv_Settore becomes
    // EditS_CstZv_Settore.
    auto* settore = p->findChild<QLineEdit*>("EditS_CstZv_Settore");
    ASSERT_NE(settore, nullptr);
    QTest::mouseClick(p->BtnCampiAggiuntivi, Qt::LeftButton);
    EXPECT_TRUE(p->BtnCampiAggiuntivi->isChecked());
    EXPECT_FALSE(p->PnlCampiAggiuntivi->isHidden());
    EXPECT_FALSE(p->CampiAggiuntivi->isHidden());
    // Choosing the customer fills its own fields as well.
    p->EditS_Denominazione->setCurrentIndex(p->EditS_Denominazione->findText("Rossi"));
    EXPECT_EQ(S(settore->text()), "Edilizia");
    Digita(settore, "Edilizia civile");
    // The registry update and the header take them.
    p->Archivia->setChecked(true);
    // The answer is queued before the click, because the question about updating the registry is
    // asked while the click is being handled.
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(p->BtnAvanti, Qt::LeftButton);
    ASSERT_NE(p->ProssimaPagina(), nullptr);
    pagine.emplace_back(p->ProssimaPagina());
    EXPECT_EQ(Testata("CstZv_Settore"), "Edilizia civile");
    ASSERT_TRUE(dc->TabellaClienti.Locate("Denominazione", Variant("Rossi"), 0));
    EXPECT_EQ(dc->TabellaClienti.FieldByName("CstZv_Settore")->AsString(), "Edilizia civile");
}

TEST_F(Aggiuntivi, ShowAlwaysIsKeptAndTheNextPageShowsThemAtOnce) {
    CampoAggiuntivo(dc->TabellaClienteInFattura, "CstZv_Settore");
    TestataNuova();
    dc->TabellaClienteInFattura.Edit();
    dc->TabellaClienteInFattura.FieldByName("CstZv_Settore")->SetAsString("Commercio");
    dc->TabellaClienteInFattura.Post();
    auto* p = Cliente();
    EXPECT_TRUE(p->PnlCampiAggiuntivi->isHidden());
    // The header's own value reaches the editor when the page is shown.
    auto* settore = p->findChild<QLineEdit*>("EditS_CstZv_Settore");
    ASSERT_NE(settore, nullptr);
    EXPECT_EQ(S(settore->text()), "Commercio");
    p->PopSempreAggiuntivi->trigger();
    EXPECT_TRUE(p->BtnCampiAggiuntivi->isChecked());
    EXPECT_FALSE(p->PnlCampiAggiuntivi->isHidden());
    // The default passed here is false, so a true result proves that ticking the action stored the
    // setting. Its key is "Aggiuntivi." plus the form's name, which keeps the pages apart.
    EXPECT_TRUE(LeggiImpostazione("Status", "Aggiuntivi.FormInserimentoCliente", false));
    auto* altra = Cliente();
    EXPECT_TRUE(altra->PopSempreAggiuntivi->isChecked());
    EXPECT_FALSE(altra->PnlCampiAggiuntivi->isHidden());
    // Unticked: the next page starts with them hidden again.
    altra->PopSempreAggiuntivi->trigger();
    EXPECT_TRUE(altra->PnlCampiAggiuntivi->isHidden());
    EXPECT_TRUE(Cliente()->PnlCampiAggiuntivi->isHidden());
}

TEST_F(Aggiuntivi, TheItemPageKeepsEachLinesOwnFields) {
    CampoAggiuntivo(dc->TabellaArticoliInFattura, "CstZv_Colore");
    // The lines below carry amounts, and an amount needs a VAT code.
    Aliquota("22", 22);
    auto* p = Articoli();
    EXPECT_TRUE(p->PnlCampiAggiuntivi->isHidden());
    QTest::mouseClick(p->BtnCampiAggiuntivi, Qt::LeftButton);
    ASSERT_FALSE(p->CampiAggiuntivi.isNull());
    ASSERT_FALSE(p->GrigliaCampiAggiuntivi.isNull());
    EXPECT_FALSE(p->PnlCampiAggiuntivi->isHidden());
    auto* colore = p->findChild<QLineEdit*>("EditS_CstZv_Colore");
    ASSERT_NE(colore, nullptr);
    Linea(p, "VITE", "1", "10", "22");
    Digita(colore, "rosso");
    p->AvantiClick();
    // The editor has to be emptied for the new line, or "rosso" would be carried over to DADO.
    EXPECT_EQ(S(colore->text()), "");
    Linea(p, "DADO", "1", "5", "22");
    Digita(colore, "blu");
    p->AvantiClick();
    TvekMemTable& r = dc->TabellaArticoliInFattura;
    std::vector<std::string> colori;
    // After the second AvantiClick() the page stands on an empty line. Rows without a name are
    // skipped so that such a line does not add a third colour.
    for (r.First(); !r.Eof(); r.Next())
        if (!r.FieldByName("Nome")->AsString().empty())
            colori.push_back(r.FieldByName("CstZv_Colore")->AsString());
    EXPECT_EQ(colori, (std::vector<std::string>{"rosso", "blu"}));
    // Back on the first line its own value comes back.
    p->BtnIndietroClick();
    p->BtnIndietroClick();
    // Two steps back from the empty third line pass DADO and land on VITE.
    EXPECT_EQ(S(p->EditS_Nome->currentText()), "VITE");
    EXPECT_EQ(S(colore->text()), "rosso");
    // Up again: hidden, and the values stay.
    QTest::mouseClick(p->BtnCampiAggiuntivi, Qt::LeftButton);
    EXPECT_TRUE(p->PnlCampiAggiuntivi->isHidden());
    EXPECT_EQ(S(colore->text()), "rosso");
}

TEST_F(Aggiuntivi, AnItemTakenFromTheRegistryBringsItsOwnFields) {
    CampoAggiuntivo(dc->TabellaArticoli, "CstZv_Colore");
    CampoAggiuntivo(dc->TabellaArticoliInFattura, "CstZv_Colore");
    Aliquota("22", 22);
    TvekMemTable& listini = dc->TabellaListini;
    if (!listini.Active()) listini.Open();
    listini.Append();
    listini.FieldByName("Listino")->SetAsString(LISTINO_STANDARD);
    listini.Post();
    TvekMemTable& a = dc->TabellaArticoli;
    a.Append();
    a.FieldByName("Listino")->SetAsString(LISTINO_STANDARD);
    a.FieldByName("Nome")->SetAsString("VITE");
    a.FieldByName("Prezzo")->SetAsFloat(10);
    a.FieldByName("CodiceIva")->SetAsString("22");
    a.FieldByName("CstZv_Colore")->SetAsString("verde");
    a.Post();
    auto* p = Articoli();
    // Opens the panel without the button, so that the custom editor exists when it is looked up.
    p->MostraCampiAggiuntivi(true);
    auto* colore = p->findChild<QLineEdit*>("EditS_CstZv_Colore");
    ASSERT_NE(colore, nullptr);
    p->EditS_Nome->setEditText("VITE");
    // Setting the text does not move the focus, so the handler that looks the item up on leaving
    // the field is called directly.
    p->EditS_NomeExit();
    EXPECT_EQ(S(colore->text()), "verde");
    p->AvantiClick();
    TvekMemTable& r = dc->TabellaArticoliInFattura;
    r.First();
    EXPECT_EQ(r.FieldByName("Nome")->AsString(), "VITE");
    EXPECT_EQ(r.FieldByName("CstZv_Colore")->AsString(), "verde");
}

TEST_F(Aggiuntivi, PagesWithTheirCustomFieldsRenderWithoutProblems) {
    CampoAggiuntivo(dc->TabellaClienteInFattura, "CstZv_Settore");
    CampoAggiuntivo(dc->TabellaArticoliInFattura, "CstZv_Colore");
    TestataNuova();
    auto* cliente = Cliente();
    cliente->MostraCampiAggiuntivi(true);
    auto* articoli = Articoli();
    articoli->MostraCampiAggiuntivi(true);
    auto* trasporto = Crea(Pagina::Trasporto);
    // Four pages at two sizes give eight renderings. The document-data page is included although
    // no custom field was opened on it.
    QWidget* daVedere[] = {cliente, Iva(), articoli, trasporto};
    for (QWidget* p : daVedere)
        for (const auto& [size, coda] : {std::pair{QSize(560, 520), "_aggiuntivi_narrow"},
                                         std::pair{QSize(1000, 760), "_aggiuntivi_wide"}}) {
            const std::string png = S(p->objectName()) + coda;
            std::string tutti;
            // Problems are joined into one text, so a failure prints them together and the
            // remaining pages and sizes are still checked.
            for (const std::string& r : RenderProblems(*p, size, png)) tutti += r + "\n";
            EXPECT_EQ(tutti, "") << png;
        }
}

}  // namespace
