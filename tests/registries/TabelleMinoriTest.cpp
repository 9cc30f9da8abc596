// The small registries through their real widgets over a data module on a temporary data
// folder: VAT codes unique on add and modify (files with repeated codes still load), the
// contribution ids never given twice and its unique, case-sensitive name, the units list the
// items take, the wordings window that only changes texts, the comment kinds.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/Settings.h"
#include "Support/SupportDB.h"
#include "registries/DicitureStampa.h"
#include "registries/TabelleMinori.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/FormRender.h"

namespace {

class TabelleMinori : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        ScriviDitte({{"Prova", {}}});
        Crea();
        Apri("Prova");
    }
    static void Scrivi(QLineEdit* edit, const char* text) {
        edit->clear();
        QTest::keyClicks(edit, Q(text));
    }
    static void Scegli(QComboBox* combo, const char* text) {
        const int i = combo->findText(Q(text));
        ASSERT_GE(i, 0) << text;
        combo->setCurrentIndex(i);
    }
    ScriptedUi ui;
};

std::string Etichetta(TFormTabellaBase& f) {
    return S(f.LabelInfo->text());
}

// Chooses a grid row as a click does, also when the grid already marks it (a walk over the
// table moves the marked row along).
void Riga(TFormTabellaBase& f, int riga) {
    f.Grid->setCurrentIndex(QModelIndex());
    f.Grid->selectRow(riga);
}

}  // namespace

TEST_F(TabelleMinori, VatCodeIsUniqueOnAddAndOnRename) {
    TFormAliquoteIva f(*dc);
    // The table is kept in the order of its "Ordine".
    int ordine = 0;
    for (auto [codice, iva] : {std::pair{"22", "22"}, std::pair{"10", "10"}}) {
        f.EditS_Ordine->setValue(++ordine);
        Scrivi(f.EditS_CodiceIva, codice);
        Scrivi(f.EditS_IVA, iva);
        Scrivi(f.EditS_DicituraIva, (std::string("Iva ") + codice + "%").c_str());
        QTest::mouseClick(f.BtnAggiungi, Qt::LeftButton);
    }
    EXPECT_EQ(Colonna(dc->TabellaAliquoteIva, "CodiceIva"), (std::vector<std::string>{"22", "10"}));

    Scrivi(f.EditS_CodiceIva, "22");
    Scrivi(f.EditS_DicituraIva, "Doppione");
    QTest::mouseClick(f.BtnAggiungi, Qt::LeftButton);
    EXPECT_EQ(
        Etichetta(f),
        "Il campo 'Cod. Aliquota' deve essere univoco. Esiste già un campo valorizzato a '22'");
    EXPECT_EQ(dc->TabellaAliquoteIva.RecordCount(), 2);

    // Renaming "10" to "22" is refused; changing its other data under its own code is not.
    Riga(f, 1);
    ASSERT_EQ(S(f.EditS_CodiceIva->text()), "10");
    Scrivi(f.EditS_CodiceIva, "22");
    QTest::mouseClick(f.BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Colonna(dc->TabellaAliquoteIva, "CodiceIva"), (std::vector<std::string>{"22", "10"}));
    Riga(f, 1);
    Scrivi(f.EditS_DicituraIva, "Ridotta");
    Scegli(f.EditKS_Natura, "N2.2 - Non soggette - altri casi");
    QTest::mouseClick(f.BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Colonna(dc->TabellaAliquoteIva, "DicituraIva"),
              (std::vector<std::string>{"Iva 22%", "Ridotta"}));
    EXPECT_EQ(Colonna(dc->TabellaAliquoteIva, "Natura"), (std::vector<std::string>{"", "N2.2"}));

    // A nature the exchange system no longer accepts, stored before the sub-codes, still
    // shows, marked, until it is changed.
    TvekMemTable& aliquote = dc->TabellaAliquoteIva;
    ASSERT_TRUE(aliquote.Locate("CodiceIva", Variant(std::string("10")), 0));
    aliquote.Edit();
    aliquote.FieldByName("Natura")->SetAsString("N2");
    aliquote.Post();
    Riga(f, 0);
    Riga(f, 1);
    EXPECT_EQ(S(f.EditKS_Natura->currentText()), "N2 - Non soggette (non più accettato)");
}

TEST_F(TabelleMinori, VatFileWithRepeatedCodesStillLoadsAndShows) {
    dc.reset();
    ScriviTabella(Shared() + "Data/AliquoteIva.DAT", "TabellaAliquoteIva",
                  {{{"CodiceIva", Variant("22")}, {"Ordine", Variant(1)}},
                   {{"CodiceIva", Variant("22")}, {"Ordine", Variant(2)}}});
    ScriviDitte({{"Prova", {}}});
    Crea();
    Apri("Prova");
    TFormAliquoteIva f(*dc);
    EXPECT_EQ(f.Model->rowCount(), 2);
    EXPECT_EQ(Colonna(dc->TabellaAliquoteIva, "CodiceIva"), (std::vector<std::string>{"22", "22"}));
}

class RegistroContributi : public TabelleMinori {
protected:
    void Aggiungi(TFormContributi& f, const char* nome) {
        Scrivi(f.EditS_DescContributo, nome);
        QTest::mouseClick(f.BtnAggiungi, Qt::LeftButton);
    }
    std::vector<int> Id() {
        std::vector<int> id;
        TDataSet& t = dc->TabellaContributi;
        for (t.First(); !t.Eof(); t.Next())
            id.push_back(t.FieldByName("IdContributo")->AsInteger());
        return id;
    }
};

TEST_F(RegistroContributi, IdsStartAtZeroFollowTheHighestAndAreNeverGivenAgain) {
    TFormContributi f(*dc);
    Aggiungi(f, "Inps");
    EXPECT_EQ(Id(), (std::vector<int>{0}));
    Aggiungi(f, "Enpam");
    EXPECT_EQ(Id(), (std::vector<int>{0, 1}));

    // Modifying keeps the id, also when the name changes.
    Riga(f, 0);
    Scrivi(f.EditS_DescContributo, "Inps gestione separata");
    QTest::mouseClick(f.BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Id(), (std::vector<int>{0, 1}));
    EXPECT_EQ(Colonna(dc->TabellaContributi, "DescContributo"),
              (std::vector<std::string>{"Inps gestione separata", "Enpam"}));

    // The last one deleted: its id is not given to the next one.
    Riga(f, 1);
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(f.BtnElimina, Qt::LeftButton);
    EXPECT_EQ(Id(), (std::vector<int>{0}));
    Aggiungi(f, "Enpam");
    EXPECT_EQ(Id(), (std::vector<int>{0, 2}));
    EXPECT_EQ(GetConfigurazione()->ReadInteger("Contributi", "UltimoIdContributo", -1), 2);
}

TEST_F(RegistroContributi, NextIdIsOneMoreThanTheHighestInTheFile) {
    dc.reset();
    ScriviTabella(Shared() + "Data/Contributi.DAT", "TabellaContributi",
                  {{{"IdContributo", Variant(0)}, {"DescContributo", Variant("A")}},
                   {{"IdContributo", Variant(1)}, {"DescContributo", Variant("B")}},
                   {{"IdContributo", Variant(5)}, {"DescContributo", Variant("C")}}});
    ScriviDitte({{"Prova", {}}});
    Crea();
    Apri("Prova");
    TFormContributi f(*dc);
    Aggiungi(f, "D");
    EXPECT_EQ(Id(), (std::vector<int>{0, 1, 5, 6}));
}

TEST_F(RegistroContributi, NameIsUniqueCaseSensitivelyAndEveryRowGoesIntoTheBody) {
    TFormContributi f(*dc);
    f.FormShow();
    Aggiungi(f, "Cassa");
    Aggiungi(f, "cassa");
    EXPECT_EQ(Colonna(dc->TabellaContributi, "DescContributo"),
              (std::vector<std::string>{"Cassa", "cassa"}));
    Aggiungi(f, "Cassa");
    EXPECT_EQ(Etichetta(f),
              "Il campo 'Descrizione' deve essere univoco. Esiste già un campo valorizzato a "
              "'Cassa'");
    EXPECT_EQ(dc->TabellaContributi.RecordCount(), 2);

    // The codes of the fund and withholding lists are stored, the body flag always set.
    Riga(f, 1);
    Scegli(f.EditKS_TipoCassa, "TC22 - INPS ");
    Scegli(f.EditKS_TipoRitenuta, "RT02 - Ritenuta pers. giurid.");
    Scegli(f.EditS_CausalePagamento, "W");
    f.EditB_ContributiCorpoFattura->setChecked(false);
    QTest::mouseClick(f.BtnAggiorna, Qt::LeftButton);
    TDataSet& t = dc->TabellaContributi;
    ASSERT_TRUE(LocateField(t, "DescContributo", "cassa"));
    EXPECT_EQ(t.FieldByName("TipoCassa")->AsString(), "TC22");
    EXPECT_EQ(t.FieldByName("TipoRitenuta")->AsString(), "RT02");
    EXPECT_EQ(t.FieldByName("CausalePagamento")->AsString(), "W");
    EXPECT_EQ(Colonna(t, "ContributiCorpoFattura"), (std::vector<std::string>{"True", "True"}));
    EXPECT_EQ(f.EditKS_TipoCassa->count(), 22);
}

TEST_F(TabelleMinori, UnitsWindowRefreshesTheUnitsItemsOffer) {
    ui.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormUnitaMisura&>(d);
        f.EditS_Unita->setText(Q("Kg"));
        f.EditS_Descrizione->setText(Q("Chilogrammi"));
        f.BtnAggiungiClick();
        return int(mrOk);
    });
    EXPECT_EQ(MostraUnitaMisura(nullptr), mrOk);
    ASSERT_EQ(dc->ElencoUnitaMisura.Count(), 1);
    EXPECT_EQ(dc->ElencoUnitaMisura[0], "Kg");
    EXPECT_TRUE(FileExists(Shared() + "Data/UnitaMisura.DAT"));
}

TEST_F(TabelleMinori, WordingsWindowOnlyChangesTexts) {
    TFormDiciture f(*dc);
    f.FormShow();
    EXPECT_FALSE(f.BtnAggiungi->isEnabled());
    EXPECT_FALSE(f.BtnElimina->isEnabled());
    EXPECT_FALSE(f.EditS_IdDicitura->isEnabled());
    // Every built-in wording has its row to change.
    TDataSet& t = dc->TabellaDiciture;
    ASSERT_TRUE(LocateField(t, "IdDicitura", "Riep.FT.Totale"));
    const int righe = t.RecordCount();
    EXPECT_GT(righe, 0);
    f.MostraRecord();
    Scrivi(f.EditS_Dicitura, "Totale documento");
    QTest::mouseClick(f.BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(GetDicitura(t, "Riep.FT.Totale"), "Totale documento");
    // Shown again, nothing is added twice.
    f.FormShow();
    EXPECT_EQ(t.RecordCount(), righe);
    dc->CaricaTabellaAuto(&t, "Data", "Diciture");
    EXPECT_EQ(GetDicitura(t, "Riep.FT.Totale"), "Totale documento");
}

TEST_F(TabelleMinori, CommentsStoreTheirKindCode) {
    TFormCommenti f(*dc);
    for (auto [id, tipo] : {std::pair{"Bonifico", "PM - Modalità di pagamento"},
                            std::pair{"Grazie", "CM - Commenti"}}) {
        Scrivi(f.EditS_IdCommento, id);
        Scegli(f.EditKS_IdTipologia, tipo);
        f.EditS_Commento->setPlainText(Q("Testo"));
        QTest::mouseClick(f.BtnAggiungi, Qt::LeftButton);
    }
    EXPECT_EQ(Colonna(dc->TabellaCommenti, "IdTipologia"), (std::vector<std::string>{"PM", "CM"}));
    Riga(f, 0);
    EXPECT_EQ(S(f.EditKS_IdTipologia->currentText()), "PM - Modalità di pagamento");
}

// Opened at its own size, a registry with many fields shows every editor at its full height.
TEST_F(TabelleMinori, ContributionsShowEveryEditorAtItsHeight) {
    TFormContributi f(*dc);
    f.show();
    QCoreApplication::processEvents();
    for (QWidget* e : f.PnlCampi->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(e) && !qobject_cast<QComboBox*>(e)) continue;
        if (!e->isVisible() || qobject_cast<QComboBox*>(e->parentWidget())) continue;
        // A pixel of a row's frame may go; the text line may not.
        EXPECT_GE(e->height(), e->minimumSizeHint().height() - 2) << S(e->objectName());
    }
    EXPECT_GT(f.Grid->height(), 40);
    EXPECT_LE(f.height(), 720);
    f.close();
}

TEST_F(TabelleMinori, FormsRenderWithEveryControlInside) {
    TFormAliquoteIva iva(*dc);
    TFormContributi contributi(*dc);
    TFormUnitaMisura unita(*dc);
    TFormDiciture diciture(*dc);
    TFormCommenti commenti(*dc);
    for (auto [form, png] : {std::pair<QWidget*, const char*>{&iva, "AliquoteIva"},
                             {&contributi, "Contributi"},
                             {&unita, "UnitaMisura"},
                             {&diciture, "Diciture"},
                             {&commenti, "Commenti"}}) {
        EXPECT_EQ(RenderProblems(*form, QSize(760, 640), png), std::vector<std::string>{}) << png;
        form->close();
    }
}
