// The default print formats form over the data module's table, through its widgets.
#include "mainwindow/stampa/TabellaFormati.h"

#include <QTableView>
#include <QTest>

#include "Support/Controlli.h"
#include "documents/CollegamentoDati.h"
#include "documents/TipologieDocumento.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/datastore/DataFolder.h"

namespace {

// The base fixture supplies the data folder and the data module `dc`, and the form under test is
// built over that same `dc`. What a test does through the widgets can therefore be read back
// straight from `dc->TabellaFormati`.
class TabellaFormati : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        ScriviTabella(Shared() + "Data/Ditta.DAT", "TabellaDitta",
                      {{{"DenominazioneBreve", Variant("Alfa")}}});
        Crea();
        CollegaModuloDati(*dc);
        // As the program's start-up does: the types come before the company.
        InizializzaTipologieDocumenti();
        Apri("Alfa");
        // Two styles of the invoice in the company's templates, none of the others.
        const std::string cartella = Shared() + "Alfa/Report/";
        // The two invoice files differ in the case of their prefix, yet both styles are expected
        // in the FT list. The NA file must stay out of that list.
        for (const char* file : {"FT.Moderno.frf", "ft.Classico.frf", "NA.Moderno.frf"})
            WriteFileAtomically(cartella + file, "modello");
        form = std::make_unique<TFormTabellaFormati>(*dc);
        form->AllaVisualizzazione();
        form->DopoVisualizzazione();
    }
    void TearDown() override {
        // The form was built over `*dc`, so it goes before the base class takes its own things
        // down.
        form.reset();
        DataFolderTest::TearDown();
    }
    std::vector<std::string> Voci(QComboBox* combo) {
        std::vector<std::string> voci;
        for (int i = 0; i < combo->count(); ++i) voci.push_back(S(combo->itemText(i)));
        return voci;
    }
    // Does what a user's click on a row does. `RecNo()` counts from 1 and the grid's rows from 0,
    // hence the subtraction. Selecting a row from code emits no click, so the handler is called by
    // hand. A failed `ASSERT_TRUE` leaves just this helper, and the calling test goes on.
    void Riga(const std::string& tipo) {
        ASSERT_TRUE(dc->TabellaFormati.Locate("Tipologia", Variant(tipo), 0)) << tipo;
        form->Grid->selectRow(dc->TabellaFormati.RecNo() - 1);
        form->GridCellClick();
    }
    ScriptedUi ui;
    std::unique_ptr<TFormTabellaFormati> form;
};

// The type box and the add and delete buttons are disabled, so the six rows stay one per document
// type and a user can change nothing but their style.
TEST_F(TabellaFormati, ListsEveryTypeWithItsPluralAndOnlyModifies) {
    EXPECT_EQ(Voci(form->EditKS_Tipologia),
              (std::vector<std::string>{"FT - Fatture", "NA - Note d'accredito",
                                        "AC - Fatture accompagnatorie", "PV - Preventivi",
                                        "DT - Documenti di trasporto", "PF - Fatture pro forma"}));
    EXPECT_FALSE(form->EditKS_Tipologia->isEnabled());
    EXPECT_FALSE(form->BtnAggiungi->isEnabled());
    EXPECT_FALSE(form->BtnElimina->isEnabled());
    EXPECT_EQ(dc->TabellaFormati.RecordCount(), 6);
    EXPECT_EQ(form->Titolo(), "Formati di stampa predefiniti");
}

TEST_F(TabellaFormati, StylesFollowTheRowsTypeAndATypedStyleIsSaved) {
    Riga("FT");
    EXPECT_EQ(S(form->EditKS_Tipologia->currentText()), "FT - Fatture");
    EXPECT_EQ(Voci(form->EditS_Formato), (std::vector<std::string>{"Classico", "Moderno"}));
    Riga("PV");
    // No template file starts with PV, so the list is empty rather than left over from the FT row
    // before it.
    EXPECT_TRUE(Voci(form->EditS_Formato).empty());
    // A style with no file yet can still be typed and saved.
    form->EditS_Formato->setCurrentText("Futuro");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    ASSERT_TRUE(dc->TabellaFormati.Locate("Tipologia", Variant("PV"), 0));
    EXPECT_EQ(dc->TabellaFormati.FieldByName("Formato")->AsString(), "Futuro");
    EXPECT_EQ(dc->TabellaFormati.RecordCount(), 6);
    // The first check could be met by the row in memory alone. Loading the table again makes the
    // second one depend on what the save stored.
    dc->CaricaTabellaAuto(&dc->TabellaFormati, "Data", "Formati");
    ASSERT_TRUE(dc->TabellaFormati.Locate("Tipologia", Variant("PV"), 0));
    EXPECT_EQ(dc->TabellaFormati.FieldByName("Formato")->AsString(), "Futuro");
}

TEST_F(TabellaFormati, RenderedForm) {
    Riga("FT");
    form->resize(640, 480);
    form->show();
    // Lets the pending layout and paint events run before the window is grabbed. The image is kept
    // for viewing and is not compared with anything.
    QCoreApplication::processEvents();
    const QImage immagine = form->grab().toImage();
    ForceDirectories(ZV_RENDER_DIR);
    ASSERT_TRUE(immagine.save(QString(ZV_RENDER_DIR) + "/FormTabellaFormati.png"));
    EXPECT_EQ(S(form->windowTitle()), "Formati di stampa predefiniti");
}

}  // namespace
