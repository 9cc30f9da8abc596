// Return in every registry window built on the base table form: typed in an editor or in the
// grid it presses no button, so the record shown is neither deleted nor overwritten and no
// question comes up.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>
#include <ostream>

#include "Support/Controlli.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/FormatSettings.h"
#include "registries/DatiArticoli.h"
#include "registries/DatiClienti.h"
#include "registries/DatiDitta.h"
#include "registries/TabellaFattureFornitori.h"
#include "registries/TabelleListini.h"
#include "registries/TabelleMinori.h"
#include "registries/TblAgenti.h"
#include "registries/TblArticoliAgente.h"
#include "registries/TblCarichi.h"
#include "registries/TblFornitori.h"
#include "tests/datastore/DataFolder.h"

namespace {

struct Registro {
    const char* nome;
    std::function<std::unique_ptr<TFormTabellaBase>(TDC&)> crea;
};

void PrintTo(const Registro& registro, std::ostream* os) {
    *os << registro.nome;
}

template <typename F>
Registro ConDati(const char* nome) {
    return {nome, [](TDC& dc) { return std::make_unique<F>(dc); }};
}
template <typename F>
Registro Globale(const char* nome) {
    return {nome, [](TDC&) { return std::make_unique<F>(); }};
}

const Registro kRegistri[] = {
    Globale<TFormDatiClienti>("Clienti"),
    ConDati<TFormDatiArticoli>("Articoli"),
    ConDati<TFormAliquoteIva>("AliquoteIva"),
    ConDati<TFormContributi>("Contributi"),
    ConDati<TFormUnitaMisura>("UnitaMisura"),
    ConDati<TFormDiciture>("Diciture"),
    ConDati<TFormCommenti>("Commenti"),
    ConDati<TFormTabellaListini>("Listini"),
    ConDati<TFormGruppi>("Gruppi"),
    ConDati<TFormGruppiClienti>("GruppiClienti"),
    ConDati<TFormTabellaScontiCliente>("ScontiCliente"),
    ConDati<TFormTrasporto>("Trasporto"),
    Globale<TFormDatiDitta>("Ditte"),
    Globale<TFormTabellaAgenti>("Agenti"),
    Globale<TFormTabellaArticoliAgente>("ArticoliAgente"),
    Globale<TFormTabellaFornitori>("Fornitori"),
    Globale<TFormTabellaCarichi>("Carichi"),
    Globale<TFormTabellaFattureFornitori>("FattureFornitori"),
};

class TastoInvio : public DataFolderTest, public ::testing::WithParamInterface<Registro> {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        FormatSettings = TFormatSettings::Italian();
        ScriviDitte({{"ALFA", {}}});
        Crea();
        Apri("ALFA");
        InizializzaTipologieDocumenti();
    }
    ScriptedUi ui;
};

}  // namespace

TEST_P(TastoInvio, InAnEditorOrTheGridPressesNoButton) {
    std::unique_ptr<TFormTabellaBase> form = GetParam().crea(*dc);
    // Some windows fill their table when shown (the wordings bring their defaults).
    form->show();
    QApplication::processEvents();
    TDataSet& tabella = *form->Tabella();
    if (tabella.RecordCount() == 0) {
        tabella.Append();
        tabella.Post();
    }
    const int righe = tabella.RecordCount();
    form->MostraRecord();

    QLineEdit* editor = nullptr;
    for (QLineEdit* e : form->PnlCampi->findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) {
            editor = e;
            break;
        }
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, Q("x"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
    form->Grid->setFocus();
    QTest::keyClick(form->Grid, Qt::Key_Return);

    EXPECT_EQ(tabella.RecordCount(), righe);
    EXPECT_TRUE(ui.History().empty()) << ui.Last().text;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isDefault()) << S(b->objectName());
    form->hide();
}

INSTANTIATE_TEST_SUITE_P(Registri, TastoInvio, ::testing::ValuesIn(kRegistri),
                         [](const ::testing::TestParamInfo<Registro>& info) {
                             return std::string(info.param.nome);
                         });
