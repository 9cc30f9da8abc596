// The customers registry through its widgets over a real data module: the VAT number and fiscal
// code checks with the support library's texts, the name used once, the bank data beside the
// customer and what a rename carries along, the card of the customer's documents with its links,
// the new-document request, selection mode; and the record wrappers that carry a customer.
#include <QAbstractItemModel>
#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include "Support/Binding.h"
#include "Support/CodiceFiscale.h"
#include "Support/Controlli.h"
#include "Support/Lingua.h"
#include "Support/SupportDB.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Numbers.h"
#include "registries/DataWrapper.h"
#include "registries/DatiClienti.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/FormRender.h"

namespace {

// Records what the card's link asked of the archive.
class ArchivioFinto : public IArchivioDocumenti {
public:
    // The reference comes from a pointer that starts null, so a test that reaches this call must
    // first point elenco at a live dataset.
    TDataSet& Elenco() override { return *elenco; }
    int ProssimoNumero(int) override { return 1; }
    // This call, ImpostaTipologia and ApriDocumento log to the same vector, so a test can check
    // their order as well as their arguments. Loading 2018, for example, leaves "anno 2018".
    void CaricaElencoDocumenti(int anno) override { chiamate.push_back("anno " + IntToStr(anno)); }
    int AnnoElenco() const override { return 0; }
    bool TrovaDocumento(int, std::string_view) override { return false; }
    std::string VerificaTipologiaElenco(TDataSet&, std::string_view) override { return {}; }
    // The interface declares that this never returns, so the override has to leave by an
    // exception; returning normally would be undefined behaviour.
    [[noreturn]] void SegnalaDisallineamento(std::string_view, std::string_view) override {
        throw Exception("disallineamento");
    }
    std::string ImpostaTipologia(std::string_view codice) override {
        chiamate.push_back("tipo " + std::string(codice));
        return {};
    }
    void SalvaElencoCorrente(int) override {}
    void SalvaElencoDocumenti(TDataSet&, int) override {}
    bool ModificaElenco(int, const std::function<bool(TDataSet&, TScritturaArchivio&)>&) override {
        return false;
    }
    std::string PercorsoDocumento(int, std::string_view, std::string_view, TDateTime) override {
        return {};
    }
    bool SalvaFileDocumentoData(TDateTime, int, std::string_view, std::string_view) override {
        return false;
    }
    bool EliminaFattura(int, std::string_view, bool, bool) override { return false; }
    void EliminaRigheVuote() override {}
    // The four arguments are joined with bars into one entry, such as "apri
    // 12|A|Dell'Orto|03/02/2018", and true tells the caller that the document opened.
    bool ApriDocumento(int numero, std::string_view mod, std::string_view nome,
                       TDateTime data) override {
        chiamate.push_back("apri " + IntToStr(numero) + "|" + std::string(mod) + "|" +
                           std::string(nome) + "|" + DateToStr(data));
        return true;
    }
    TDataSet* elenco = nullptr;
    std::vector<std::string> chiamate;
};

class DatiClienti : public DataFolderTest {
protected:
    // The order matters: the company is written to disk before it is opened, and the form is built
    // last, when the data module and the document types it works with are in place.
    void SetUp() override {
        DataFolderTest::SetUp();
        ScriviDitte({{"ALFA", {}}});
        Crea();
        Apri("ALFA");
        InizializzaTipologieDocumenti();
        form = std::make_unique<TFormDatiClienti>();
    }
    // Undoes SetUp from the top down: the form goes first, while the data module it works on still
    // exists, and the base class cleans up last.
    void TearDown() override {
        form.reset();
        // The card test registers an archive that lives on its own stack and is gone by now.
        // Clearing the registration keeps a later test from reaching a dead object.
        RegistraArchivio(nullptr);
        DataFolderTest::TearDown();
    }
    // Finds a box by its object name. EXPECT_NE reports a wrong name but does not stop the test,
    // and callers use the result at once, so the name has to match one in the form.
    TEdit* Editor(const char* nome) {
        auto* e = form->findChild<TEdit*>(nome);
        EXPECT_NE(e, nullptr) << nome;
        return e;
    }
    void Scrivi(const char* nome, const std::string& testo) {
        auto* e = Editor(nome);
        // Typing inserts into what is already there, so the box is emptied first. Keys are sent
        // instead of setting the text so that the form's handling of typed characters runs too.
        e->clear();
        QTest::keyClicks(e, Q(testo));
    }
    // A customer through the form with the required province.
    void Aggiungi(const std::string& nome, const std::string& piva = "",
                  const std::string& abi = "") {
        // The boxes keep what the previous record left in them, so even the empty arguments are
        // written: that clears an old VAT number or bank code before the new customer is added.
        Scrivi("EditS_Denominazione", nome);
        Scrivi("EditS_PartitaIVA", piva);
        Scrivi("EditS_CodiceFiscale", "");
        Scrivi("EditS_Provincia", "RM");
        Scrivi("EditS_Abi", abi);
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    }
    std::string Info() { return S(form->LabelInfo->text()); }
    std::vector<std::string> Clienti() { return Colonna(dc->TabellaClienti, "Denominazione"); }
    std::string Dati() const { return Shared() + "Data/"; }
    // The company's invoice index of a year with one row per (number, modifier, name, day).
    void ScriviIndice(
        int anno,
        std::initializer_list<std::tuple<int, const char*, const char*, TDateTime, bool>> righe) {
        // Builds the index in memory with the designed structure of the invoices table, so the
        // file saved below has the fields the form expects to read.
        auto t = CreateDesignedTable("TabellaFatture");
        t->Open();
        for (const auto& [numero, mod, nome, data, pagato] : righe) {
            t->Append();
            t->FieldByName("Fattura")->SetAsInteger(numero);
            t->FieldByName("Modificatore")->SetAsString(mod);
            t->FieldByName("Denominazione")->SetAsString(nome);
            t->FieldByName("Data")->SetAsDateTime(data);
            t->FieldByName("Tipologia")->SetAsString("FT");
            // A discount of 50 on the lines: the stored overall total adds it back, the
            // document printed 1.234,50.
            t->FieldByName("ImportoTotale")->SetAsFloat(1012);
            t->FieldByName("ScontoTotale")->SetAsFloat(50);
            t->FieldByName("IVATotale")->SetAsFloat(222.5);
            // 1012 plus 222.5 of VAT gives 1234.5, and the discount of 50 brings it to 1284.5. A
            // card that printed this field as stored would show 1.284,50, so the test can tell the
            // two amounts apart.
            t->FieldByName("ImportoComplessivo")->SetAsFloat(1284.5);
            t->FieldByName("Pagato")->SetAsBoolean(pagato);
            t->Post();
        }
        TvekBinaryStreamFormat formato;
        // The folder has to exist before the save. For 2018 the file becomes ALFA/FT2018.DAT under
        // the shared Data folder, so the name carries both the document type and the year.
        ForceDirectories(Dati() + "ALFA/");
        t->SaveToFileViaFormat(Dati() + "ALFA/FT" + IntToStr(anno) + ".DAT", &formato);
    }

    // Holds the scripted answers to message boxes and dialogs. A test queues an answer before the
    // action that opens the window, because the action does not return until it is closed.
    ScriptedUi ui;
    std::unique_ptr<TFormDatiClienti> form;
};

}  // namespace

TEST_F(DatiClienti, ChecksTheNumbersOnAddAndModifyButNeverOnDelete) {
    // Differs from the valid number below in the last digit alone. The digits in odd places sum to
    // 12, those in even places, doubled and reduced, to 11; the total 23 calls for a check digit
    // of 7, so 8 fails.
    const std::string sbagliata = "00743110158";
    ASSERT_EQ(ControllaPartitaIva("00743110157"), "");
    // An empty messaggio means the customer must be accepted. In the last row the fiscal code has
    // the right length and shape, but its first fifteen characters call for a final S, not X.
    const struct {
        const char* caso;
        const char* piva;
        const char* cf;
        std::string messaggio;
    } casi[] = {
        {"vuoti", "", "", ""},
        {"partita IVA valida", "00743110157", "", ""},
        {"codice di controllo sbagliato", "00743110158", "",
         "La partita IVA non sembra essere valida. Il codice di controllo non corrisponde"},
        {"partita IVA corta", "123", "", "La lunghezza della partita IVA non è corretta."},
        {"codice fiscale sbagliato", "", "RSSMRA85T10A562X",
         "Il codice fiscale non sembra essere corretto."},
    };
    int n = 0;
    for (const auto& c : casi) {
        // A new name for every case keeps the rule against duplicate names from refusing a record
        // that this test expects the number checks to judge.
        const std::string nome = "Cliente " + IntToStr(++n);
        Scrivi("EditS_Denominazione", nome);
        Scrivi("EditS_PartitaIVA", c.piva);
        Scrivi("EditS_CodiceFiscale", c.cf);
        Scrivi("EditS_Provincia", "RM");
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
        // The table is asked directly, so a refusal that shows its message but still stores the
        // record would be caught.
        const bool aggiunto = LocateField(dc->TabellaClienti, "Denominazione", nome);
        EXPECT_EQ(aggiunto, c.messaggio.empty()) << c.caso;
        EXPECT_EQ(Info(), c.messaggio) << c.caso;
    }
    // Modify checks too; delete never does.
    ASSERT_TRUE(LocateField(dc->TabellaClienti, "Denominazione", "Cliente 2"));
    // The search moves the table to Cliente 2 and this call brings that row into the boxes;
    // without it the update would start from the text of the last refused case.
    form->MostraRecord();
    Scrivi("EditS_PartitaIVA", sbagliata);
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    // The refused update must leave the stored number as it was.
    EXPECT_EQ(dc->TabellaClienti.FieldByName("PartitaIVA")->AsString(), "00743110157");
    // Deleting asks for confirmation, so the yes is queued before the click. The box still holds
    // the wrong number at this point, which is what shows that delete does not check it.
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    // Cliente 3, 4 and 5 were refused and Cliente 2 has just been deleted.
    EXPECT_EQ(Clienti(), (std::vector<std::string>{"Cliente 1"}));

    // Ignoring the check lets the wrong number through, for this window only.
    form->PopupIgnoraPIVA->setChecked(true);
    Aggiungi("Ignorato", sbagliata);
    EXPECT_TRUE(LocateField(dc->TabellaClienti, "Denominazione", "Ignorato"));
    // Built while the first window still has the option on, so a setting shared between windows
    // would show up here as checked.
    TFormDatiClienti altra;
    EXPECT_FALSE(altra.PopupIgnoraPIVA->isChecked());
}

TEST_F(DatiClienti, ANameIsUsedOnceAndTheClashBecomesCurrent) {
    Aggiungi("Rossi");
    Aggiungi("Verdi");
    Aggiungi("Rossi");
    EXPECT_EQ(Info(),
              "Esiste già un record con campo 'Denominazione Cliente' valorizzato a 'Rossi'");
    EXPECT_EQ(Clienti(), (std::vector<std::string>{"Rossi", "Verdi"}));
    ASSERT_TRUE(LocateField(dc->TabellaClienti, "Denominazione", "Verdi"));
    form->MostraRecord();
    // Saving under an unchanged name must not count as a clash with the record itself.
    Scrivi("EditS_Indirizzo", "Via Roma 1");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(dc->TabellaClienti.FieldByName("Indirizzo")->AsString(), "Via Roma 1");
    Scrivi("EditS_Denominazione", "Rossi");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    // The current name alone could also mean that Verdi was renamed. Together with the list
    // checked next, which still holds Verdi, it shows that the cursor moved to the existing Rossi.
    EXPECT_EQ(dc->TabellaClienti.FieldByName("Denominazione")->AsString(), "Rossi");
    EXPECT_EQ(Clienti(), (std::vector<std::string>{"Rossi", "Verdi"}));
    // Characters a file name cannot hold are taken out as they are typed.
    ui.AnswerMessage(IDOK);
    // The slash brings up a message while the text is being typed, and the OK queued above closes
    // it. The B typed afterwards must still arrive.
    Scrivi("EditS_Denominazione", "A/B");
    EXPECT_EQ(S(form->EditS_Denominazione->text()), "AB");
}

TEST_F(DatiClienti, RenameCarriesBankRowGroupDiscountsAndLinkedFiles) {
    Aggiungi("Rossi", "", "01234");
    // The bank data sits in a table of its own, tied to the customer by name, which is why a
    // rename has to reach it.
    ASSERT_TRUE(LocateField(dc->TabellaFiscaleClienti, "Denominazione", "Rossi"));
    EXPECT_EQ(dc->TabellaFiscaleClienti.FieldByName("Abi")->AsString(), "01234");
    EXPECT_TRUE(FileExists(Dati() + "FiscaleClienti.DAT"));
    // Rows can be appended to an open table only, and these two may not be open yet. The casts
    // give both the common base type that the list needs.
    for (TDataSet* t : {static_cast<TDataSet*>(&dc->TabellaGruppiClienti),
                        static_cast<TDataSet*>(&dc->TabellaScontiCliente)})
        if (!t->Active()) t->Open();
    dc->TabellaGruppiClienti.Append();
    dc->TabellaGruppiClienti.FieldByName("Denominazione")->SetAsString("Rossi");
    dc->TabellaGruppiClienti.FieldByName("Gruppo")->SetAsString("Grossisti");
    dc->TabellaGruppiClienti.Post();
    dc->TabellaScontiCliente.Append();
    dc->TabellaScontiCliente.FieldByName("DenominazioneCliente")->SetAsString("Rossi");
    dc->TabellaScontiCliente.FieldByName("Sconto")->SetAsFloat(5);
    dc->TabellaScontiCliente.Post();
    // Linked files live in a folder named after the customer, so this one has to be reachable
    // under the new name after the rename.
    WriteFileAtomically(Shared() + "Links/Clienti/Rossi/contratto.pdf", "pdf");

    ASSERT_TRUE(LocateField(dc->TabellaClienti, "Denominazione", "Rossi"));
    form->MostraRecord();
    EXPECT_EQ(S(form->EditS_Abi->text()), "01234");
    Scrivi("EditS_Denominazione", "Rossi Srl");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Clienti(), (std::vector<std::string>{"Rossi Srl"}));
    EXPECT_EQ(Colonna(dc->TabellaFiscaleClienti, "Denominazione"),
              (std::vector<std::string>{"Rossi Srl"}));
    EXPECT_EQ(Colonna(dc->TabellaGruppiClienti, "Denominazione"),
              (std::vector<std::string>{"Rossi Srl"}));
    EXPECT_EQ(Colonna(dc->TabellaScontiCliente, "DenominazioneCliente"),
              (std::vector<std::string>{"Rossi Srl"}));
    // The rename copies the linked files: the new folder has the document and, as the next line
    // checks, the old folder keeps its own.
    EXPECT_EQ(ReadFileBytes(Shared() + "Links/Clienti/Rossi Srl/contratto.pdf"), "pdf");
    EXPECT_TRUE(FileExists(Shared() + "Links/Clienti/Rossi/contratto.pdf"));
    EXPECT_EQ(S(form->EditS_Abi->text()), "01234");

    // Deleting takes the bank row away.
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_TRUE(Clienti().empty());
    EXPECT_TRUE(Colonna(dc->TabellaFiscaleClienti, "Denominazione").empty());
}

TEST_F(DatiClienti, TheCardListsOnlyTheCustomersDocumentsWithEscapedLinks) {
    const TDateTime febbraio = EncodeDate(2018, 2, 3);
    // The names are chosen to trip a loose filter. "Rossi Srl" starts with "Rossi", so a match on
    // the beginning would pull in document 14, and the apostrophe in "Dell'Orto" would end a
    // quoted string early.
    ScriviIndice(2018, {{12, "A", "Dell'Orto", febbraio, false},
                        {13, "", "Rossi", febbraio, true},
                        {14, "", "Rossi Srl", febbraio, false}});
    Aggiungi("Dell'Orto");
    Aggiungi("Rossi");
    form->AllaVisualizzazione();
    const std::vector<int> anni = form->AnniDisponibili();
    ASSERT_GE(anni.size(), 2u);
    EXPECT_EQ(anni.front(), 2018);
    // Picks the year whose index was written above, so that TabellaDocs holds those documents when
    // the cards are built from it.
    form->PopAnnoClick("2018");

    ASSERT_TRUE(LocateField(dc->TabellaClienti, "Denominazione", "Rossi"));
    const std::string rossi = CreaSchedaCliente("Rossi", *form->TabellaDocs);
    EXPECT_NE(rossi.find("n. </STRONG> 13<STRONG> del </STRONG>03/02/2018<BR/>"), std::string::npos)
        << rossi;
    // Searching for a bare "14" works because number 13, the date 03/02/2018 and the amount
    // 1.234,50 do not contain it.
    EXPECT_EQ(rossi.find("14"), std::string::npos) << rossi;
    EXPECT_NE(rossi.find("<STRONG>Importo:</STRONG> 1.234,50<P>"), std::string::npos) << rossi;

    const std::string orto = CreaSchedaCliente("Dell'Orto", *form->TabellaDocs);
    // The target is type, number, modifier, name and date separated by question marks. The
    // attribute is enclosed in single quotes, so the apostrophe of the name must be written as %27
    // or it would close the link.
    EXPECT_NE(orto.find("<A HREF='FT?12?A?Dell%27Orto?03/02/2018'>Apri</A>"), std::string::npos)
        << orto;
    EXPECT_NE(orto.find("<STRONG>Stato:</STRONG> Non pagato <BR/>"), std::string::npos);

    // The link the view gives back opens the document and closes the registry.
    ArchivioFinto archivio;
    RegistraArchivio(&archivio);
    ASSERT_TRUE(LocateField(dc->TabellaClienti, "Denominazione", "Dell'Orto"));
    form->MostraRecord();
    // The view gives the target back decoded.
    const QString html = form->SchedaCliente->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("FT?12?A?Dell%27Orto?03/02/2018"))) << S(html);
    // Emitting the signal stands in for a click on the link, so the test needs no position on the
    // rendered page.
    emit form->SchedaCliente->anchorClicked(QUrl(QStringLiteral("FT?12?A?Dell%27Orto?03/02/2018")));
    // The type is set first, then the year taken from the date is loaded, and the document is
    // opened last. The name reaches the archive with its apostrophe restored.
    EXPECT_EQ(archivio.chiamate,
              (std::vector<std::string>{"tipo FT", "anno 2018", "apri 12|A|Dell'Orto|03/02/2018"}));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(DatiClienti, NewDocumentRequestCarriesTheWholeCustomer) {
    Aggiungi("Rossi");
    // The payment terms are added by an update after the insert, so the request has to carry the
    // record as it stands now.
    Scrivi("EditS_ModalitaPagamento", "Bonifico a 30 giorni");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    // The lambda runs in place of the user while the window is open. Triggering the menu entry
    // sets the dialog's result, which is handed back as the outcome of the modal run.
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormDatiClienti&>(d);
        for (QAction* a : f.PopupNuovoDocumento->actions())
            if (S(a->text()) == "Preventivo") a->trigger();
        return d.result();
    });
    // Esegui passes ownership of the request to the caller, so it is taken into a smart pointer
    // straight away.
    std::unique_ptr<TSimpleDictionary> richiesta(form->Esegui());
    ASSERT_TRUE(richiesta);
    EXPECT_EQ(richiesta->Get("TipologiaDocumento"), "Preventivo");
    EXPECT_EQ(richiesta->Get("Modello"), "");
    // The dictionary gives the object back as a base type. If it held some other kind, the cast
    // would give null and the next line would stop the test before it is used.
    auto* cliente = dynamic_cast<TDwCliente*>(richiesta->GetObject("ClienteSelezionato"));
    ASSERT_NE(cliente, nullptr);
    EXPECT_EQ(cliente->Valore("Denominazione"), "Rossi");
    EXPECT_EQ(cliente->Valore("ModalitaPagamento"), "Bonifico a 30 giorni");

    // Closed without a choice: nothing.
    ui.AnswerModal([](QDialog&) { return 2; });
    EXPECT_EQ(form->Esegui(), nullptr);
}

TEST_F(DatiClienti, AutomaticDeliveryAndSelectionMode) {
    Scrivi("EditS_Denominazione", "Rossi");
    Scrivi("EditS_Indirizzo", "Via Roma 1");
    Scrivi("EditS_CAP", "00100");
    Scrivi("EditS_Citta", "Roma");
    // Typed in lower case on purpose: the delivery text below must show it as RM.
    Scrivi("EditS_Provincia", "rm");
    QTest::mouseClick(form->BtnDestinazioneAutomatica, Qt::LeftButton);
    // The name takes the first line; street, postal code, town and province in brackets share the
    // second.
    EXPECT_EQ(S(form->EditS_Destinazione->toPlainText()), "Rossi\nVia Roma 1, 00100 Roma (RM)");
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);

    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormDatiClienti&>(d);
        // isHidden reads the widget's own flag. isVisible would also be false whenever the window
        // itself is not on screen, and would prove nothing here.
        EXPECT_TRUE(f.PnlPulsanti->isHidden());
        EXPECT_TRUE(f.BarraPulsanti->isHidden());
        EXPECT_TRUE(f.PnlDestro->isHidden());
        // A double click on the grid picks the current customer and ends the dialog, and its
        // result is what makes SelezionaCliente return true.
        f.GridDblClick();
        return d.result();
    });
    EXPECT_TRUE(form->SelezionaCliente());
}

TEST_F(DatiClienti, PrintsTheListThroughItsTemplate) {
    WriteFileAtomically(Shared() + "Default/Clienti.frf",
                        ReadFileBytes(ZV_SOURCE_DIR "/registries/templates/Clienti.frf"));
    Aggiungi("Rossi");
    Aggiungi("Verdi");
    ui.AnswerModal([](QDialog& d) {
        EXPECT_EQ(S(d.objectName()), "FormAnteprimaStampa");
        return 1;
    });
    form->Stampa();
    // An answer still in the queue would mean that the preview never opened, and the check inside
    // the lambda would have been skipped without a failure.
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(DatiClienti, RendersEachPage) {
    Aggiungi("Rossi");
    form->AllaVisualizzazione();
    form->MostraRecord();
    // These names follow the order of the tabs and are indexed by the page number, while the loop
    // runs to the form's own page count. A page added to the form needs a name here at the same
    // position.
    const char* pagine[] = {"Destinatario", "Destinazione", "Fiscali", "FatturaElettronica",
                            "Collegamenti"};
    for (int i = 0; i < form->Pages->count(); ++i) {
        form->Pages->setCurrentIndex(i);
        const auto problemi =
            RenderProblems(*form, QSize(1100, 720), std::string("FormDatiClienti-") + pagine[i]);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(problemi.empty()) << pagine[i] << ": " << problemi.front();
    }
}

// Works on the tables alone, with neither a company nor a form, because the wrappers read and
// write datasets directly.
class Wrapper : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        Crea();
        for (TDataSet* t : {static_cast<TDataSet*>(&dc->TabellaClienti),
                            static_cast<TDataSet*>(&dc->TabellaClienteInFattura)})
            if (!t->Active()) t->Open();
    }
    void Cliente(const std::string& nome, const std::string& listino = "") {
        TDataSet& c = dc->TabellaClienti;
        c.Append();
        c.FieldByName("Denominazione")->SetAsString(nome);
        c.FieldByName("Provincia")->SetAsString("RM");
        c.FieldByName("Listino")->SetAsString(listino);
        // Two lines on purpose, so that a wrapper that stored its values one per line would lose
        // the second.
        c.FieldByName("Destinazione")->SetAsString("Riga 1\r\nRiga 2");
        c.Post();
    }
};

TEST_F(Wrapper, CarriesTheCustomerByNameIntoTheDocumentHeader) {
    Cliente("Rossi = Figli", "Ingrosso");
    Cliente("Verdi");
    dc->TabellaClienti.First();
    // Built without an argument, it takes the current record of the customers table, here the
    // first. The cursor is then moved to show that the wrapper keeps its own copy of the values.
    TDwCliente cliente;
    dc->TabellaClienti.Last();
    // The lower-case key shows that field names are matched without regard to case, and the equals
    // sign shows that a value is not cut at that character.
    EXPECT_EQ(cliente.Valore("denominazione"), "Rossi = Figli");
    EXPECT_EQ(cliente.Valore("Destinazione"), "Riga 1\r\nRiga 2");
    EXPECT_EQ(cliente.Valore("Inesistente"), "");

    TDataSet& testa = dc->TabellaClienteInFattura;
    EXPECT_TRUE(cliente.Aggiungi(testa));
    EXPECT_EQ(testa.FieldByName("Denominazione")->AsString(), "Rossi = Figli");
    EXPECT_EQ(testa.FieldByName("Provincia")->AsString(), "RM");
    EXPECT_EQ(testa.FieldByName("Destinazione")->AsString(), "Riga 1\r\nRiga 2");
    // The customer has a price list but the header has no such field. Values are carried by field
    // name, so one without a counterpart is passed over and the call above still succeeds.
    EXPECT_EQ(testa.FindField("Listino"), nullptr);

    // Aggiorna writes over the current header; an empty header gets its first row.
    TDwCliente verdi(dc->TabellaClienti);
    EXPECT_TRUE(verdi.Aggiorna(testa));
    // Still one row: the header of the first customer was overwritten, not joined by a second.
    EXPECT_EQ(testa.RecordCount(), 1);
    EXPECT_EQ(testa.FieldByName("Denominazione")->AsString(), "Verdi");
}

TEST_F(Wrapper, ANullDateWritesANullDate) {
    auto sorgente = CreateDesignedTable("TabellaFatture");
    sorgente->Open();
    sorgente->Append();
    sorgente->FieldByName("Denominazione")->SetAsString("Rossi");
    sorgente->FieldByName("Fattura")->SetAsInteger(3);
    sorgente->Post();
    // The date was never set in this row, so the wrapper is built over a null field.
    TDataWrapper riga(*sorgente);
    EXPECT_EQ(riga.Valore("Data"), "");
    auto copia = CreateDesignedTable("TabellaFatture");
    copia->Open();
    riga.Aggiungi(*copia);
    // The empty text must come back as null, not as a zero date or a conversion error; the number
    // checked next shows that the other fields still get through.
    EXPECT_TRUE(copia->FieldByName("Data")->IsNull());
    EXPECT_EQ(copia->FieldByName("Fattura")->AsInteger(), 3);
}

TEST_F(DatiClienti, TheVatButtonOpensTheRatesAndKeepsOrSetsTheCustomersRate) {
    TvekMemTable& iva = dc->TabellaAliquoteIva;
    if (!iva.Active()) iva.Open();
    for (const auto& [codice, dicitura] : {std::pair{"22", "Ordinaria"}, {"10", "Ridotta"}}) {
        iva.Append();
        iva.FieldByName("CodiceIva")->SetAsString(codice);
        iva.FieldByName("DicituraIva")->SetAsString(dicitura);
        iva.Post();
    }
    form->AllaVisualizzazione();
    // Typed keys reach only ASCII: the accented name is set.
    Editor("EditS_Denominazione")->setText(Q("Società Caffè"));
    Scrivi("EditS_Provincia", "RM");
    // The entries read as code, dash, description. findText gives -1 for a missing entry, which
    // would leave the box without a choice and make the later checks fail.
    form->EditKS_CodiceIva->setCurrentIndex(form->EditKS_CodiceIva->findText("22 - Ordinaria"));
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);

    // The registry moves its cursor to another rate and adds one: the customer's stays.
    ui.AnswerModal([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "FormAliquoteIva");
        // Appending leaves the rates table on the new rate 4, so a form that simply followed the
        // cursor would replace the customer's 22.
        iva.Append();
        iva.FieldByName("CodiceIva")->SetAsString("4");
        iva.FieldByName("DicituraIva")->SetAsString("Minima");
        iva.Post();
        return 2;
    });
    QTest::mouseClick(form->BtnGestioneIva, Qt::LeftButton);
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(S(form->EditKS_CodiceIva->currentText()), "22 - Ordinaria");
    // The box was refilled after the rates window closed, so keeping 22 means that the choice was
    // restored, not that the list was left alone.
    EXPECT_NE(form->EditKS_CodiceIva->findText("4 - Minima"), -1);
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    ASSERT_TRUE(LocateField(dc->TabellaClienti, "Denominazione", "Società Caffè"));
    // The record stores the bare code; the description belongs to the text of the box.
    EXPECT_EQ(dc->TabellaClienti.FieldByName("CodiceIva")->AsString(), "22");

    // An empty box takes the rate the registry was left on.
    form->EditKS_CodiceIva->setCurrentIndex(0);
    ui.AnswerModal([&](QDialog&) {
        // The search does more than check: it leaves the rates table on 10, and that position is
        // what the form picks up.
        EXPECT_TRUE(LocateField(iva, "CodiceIva", "10"));
        return 2;
    });
    QTest::mouseClick(form->BtnGestioneIva, Qt::LeftButton);
    EXPECT_EQ(S(form->EditKS_CodiceIva->currentText()), "10 - Ridotta");
}

TEST_F(DatiClienti, VisualizzaOffersTheLinksViews) {
    Aggiungi("Bar Centrale");
    ASSERT_NE(form->BtnSceltaIcone->menu(), nullptr);
    std::vector<std::string> voci;
    for (QAction* a : form->BtnSceltaIcone->menu()->actions()) voci.push_back(S(a->text()));
    EXPECT_EQ(voci,
              (std::vector<std::string>{"Lista", "Icone grandi", "Icone piccole", "Dettagli"}));
    auto* lista = form->findChild<QTreeWidget*>("ElencoCollegamenti");
    ASSERT_NE(lista, nullptr);
    // The positions follow the list checked above: 1 is the large icons view and 3 the details
    // view, the one that shows column headings.
    form->BtnSceltaIcone->menu()->actions()[1]->trigger();
    EXPECT_EQ(lista->iconSize(), QSize(32, 32));
    EXPECT_TRUE(lista->isHeaderHidden());
    form->BtnSceltaIcone->menu()->actions()[3]->trigger();
    EXPECT_EQ(lista->iconSize(), QSize(16, 16));
    EXPECT_FALSE(lista->isHeaderHidden());
}

TEST_F(DatiClienti, DroppedFilesAreCopiedIntoTheCustomersFolderWithoutOverwriting) {
    Aggiungi("Dell'Orto");
    WriteFileAtomically(dir_.File("uno.txt"), "uno");
    WriteFileAtomically(dir_.File("due.txt"), "nuovo");
    // A file of the same name but with other content is already in the customer's folder, so an
    // overwrite would be visible in the bytes read back.
    WriteFileAtomically(Shared() + "Links/Clienti/Dell'Orto/due.txt", "vecchio");
    // The answers are used in order: no to replacing due.txt, then OK to the message that it was
    // not copied. The first file meets no clash and asks nothing.
    ui.AnswerMessage(IDNO).AnswerMessage(IDOK);
    form->RiceviFileTrascinati({dir_.File("uno.txt"), dir_.File("due.txt")});
    EXPECT_EQ(ReadFileBytes(Shared() + "Links/Clienti/Dell'Orto/uno.txt"), "uno");
    EXPECT_EQ(ReadFileBytes(Shared() + "Links/Clienti/Dell'Orto/due.txt"), "vecchio");
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // message begins and leaves the rest of its text free.
    EXPECT_EQ(ui.Last().text.rfind("Non è stato possibile copiare il file indicato.", 0), 0u)
        << ui.Last().text;
}
