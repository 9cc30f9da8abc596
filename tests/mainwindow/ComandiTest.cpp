// The main window's commands that open other units' windows, over a company with an archive:
// every wired menu item and tool bar button opens its window without an error box, the
// commands of units still to come stay disabled with their hint, and the "&Tabelle" menu lists
// the registries before the print formats.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMenu>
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
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

class ComandiFinestra : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
        WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
        InstallaFormatiDistribuiti(ZV_PROGRAM_DIR, Shared());
        ServiziAnteprima() = {};
        ImpostaServiziAnagrafiche(&registri);
        finestra = std::make_unique<TFormAnteprimaFattura>();
        archivio->VisualizzaDocumento = [](int, const std::string&, const std::string&, TDateTime) {
        };
    }
    void TearDown() override {
        finestra.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServiziAnteprima() = {};
        ImpostaServiziAnagrafiche(nullptr);
        ArchivioTest::TearDown();
    }
    // "caption|hint" of each entry, "-" for a separator; an entry whose tool tip is its own
    // text (Qt's default) has no hint.
    static std::vector<std::string> Voci(QMenu* menu) {
        std::vector<std::string> v;
        for (QAction* a : menu->actions()) {
            QString testo = a->text();
            const QString suggerimento =
                a->toolTip() == testo.remove('&') ? QString() : a->toolTip();
            v.push_back(a->isSeparator() ? "-" : S(a->text()) + "|" + S(suggerimento));
        }
        return v;
    }

    ScriptedUi ui;
    // The custom-field dialogue, as the program's start installs it.
    TServiziRegistri registri;
    std::unique_ptr<TFormAnteprimaFattura> finestra;
};

struct CasoComando {
    const char* comando;   // objectName of the menu item or tool bar button
    const char* finestra;  // class of the window it opens
};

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

TEST_F(ComandiFinestra, EveryWiredCommandOpensItsWindow) {
    for (const CasoComando& caso : kComandi) {
        SCOPED_TRACE(caso.comando);
        std::vector<std::string> aperte;
        ui.AnswerModal([&aperte](QDialog& d) {
            aperte.push_back(d.metaObject()->className());
            return static_cast<int>(mrCancel);
        });
        const size_t prima = ui.History().size();
        if (auto* azione = finestra->findChild<QAction*>(caso.comando)) {
            EXPECT_TRUE(azione->isEnabled());
            azione->trigger();
        } else if (auto* pulsante = finestra->findChild<QAbstractButton*>(caso.comando)) {
            EXPECT_TRUE(pulsante->isEnabled());
            pulsante->click();
        } else {
            ADD_FAILURE() << "no command named " << caso.comando;
            continue;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(aperte, std::vector<std::string>{caso.finestra});
        // Only the window was asked: no error or other box on the way.
        ASSERT_EQ(ui.History().size(), prima + 1);
        EXPECT_EQ(ui.Last().what, "modal");
        EXPECT_EQ(ui.Pending(), 0);
    }
}

// "Gestisci formati" lists the type's styles of the company, all ticked; the unticked ones are
// deleted after the question, and the format list no longer offers them.
TEST_F(ComandiFinestra, ManagingTheFormatsDeletesTheUntickedOnes) {
    const TFormatiStampa formati = finestra->FormatiAzienda();
    const std::string modello = ReadFileBytes(formati.FileFormatoStampa("Predefinito", "FT"));
    for (const char* stile : {"Alfa", "Beta"})
        WriteFileAtomically(formati.FileFormatoStampa(stile, "FT"), modello);
    std::vector<std::string> voci;
    ui.AnswerModal([&voci](QDialog& d) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(d);
        for (int i = 0; i < lista.Lista->count(); ++i) {
            voci.push_back(S(lista.Lista->item(i)->text()));
            EXPECT_EQ(lista.Lista->item(i)->checkState(), Qt::Checked);
        }
        lista.Lista->item(1)->setCheckState(Qt::Unchecked);
        lista.BtnConfermaClick();
        return d.result();
    });
    ui.AnswerMessage(IDYES);
    finestra->findChild<QAction*>("PopGestisciFormati")->trigger();
    EXPECT_EQ(voci, (std::vector<std::string>{"Alfa", "Beta"}));
    EXPECT_EQ(ui.Last().text, "Eliminare definitivamente i formati indicati?");
    EXPECT_TRUE(FileExists(formati.FileFormatoStampa("Alfa", "FT")));
    EXPECT_FALSE(FileExists(formati.FileFormatoStampa("Beta", "FT")));
    EXPECT_EQ(finestra->EditStile->findText("Beta"), -1);
    EXPECT_NE(finestra->EditStile->findText("Alfa"), -1);
}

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
    int righe = -1;
    ui.AnswerModal([&](QDialog& d) {
        auto& pagina = dynamic_cast<TFormInserimentoCliente&>(d);
        cliente = S(pagina.EditS_Denominazione->currentText());
        righe = dc->TabellaArticoliInFattura.RecordCount();
        pagina.ChiediChiusura = false;
        return static_cast<int>(mrCancel);
    });
    finestra->findChild<QAction*>("PopAnagraficaClienti")->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(cliente, "Verdi Srl");
    EXPECT_EQ(righe, 0);
}

TEST_F(ComandiFinestra, CommandsOfLaterUnitsStayDisabledWithTheirHint) {
    const char* const kFuturi[] = {"PopParametriSistemaTS",
                                   "PopupMastrinoCliente",
                                   "PopupRiepilogoFatture",
                                   "PopScaricaFormati",
                                   "PopupEsportaXmlPA",
                                   "PopupEsportaXmlSistemaTS",
                                   "BtnStatistiche",
                                   "BtnRiepilogo",
                                   "BtnFatturaPA",
                                   "PnlComunicazioni"};
    for (const char* nome : kFuturi) {
        SCOPED_TRACE(nome);
        QObject* comando = finestra->findChild<QObject*>(nome);
        ASSERT_NE(comando, nullptr);
        const bool attivo = qobject_cast<QAction*>(comando)
                                ? qobject_cast<QAction*>(comando)->isEnabled()
                                : qobject_cast<QWidget*>(comando)->isEnabled();
        EXPECT_FALSE(attivo);
        EXPECT_EQ(GetHint(comando), TFormAnteprimaFattura::HintVersioneSuccessiva);
    }
    // The replication is built: both its entries are on.
    for (const char* nome : {"PopReplicaDocumento", "PopupReplicaDocumento"})
        EXPECT_TRUE(finestra->findChild<QAction*>(nome)->isEnabled()) << nome;
    // A blanket enable of the window (a company added at the first start) leaves them off.
    SetAllControlsEnabled(finestra.get(), true);
    finestra->DisabilitaComandiFuturi();
    EXPECT_FALSE(finestra->findChild<QAction*>("PopupEsportaXmlPA")->isEnabled());
    EXPECT_FALSE(finestra->BtnFatturaPA->isEnabled());
    EXPECT_TRUE(finestra->findChild<QAction*>("PopListini")->isEnabled());
}

TEST_F(ComandiFinestra, TheTablesMenuListsTheRegistriesThenThePrintFormats) {
    QMenu* tabelle = finestra->PopTabelle->menu();
    ASSERT_NE(tabelle, nullptr);
    const std::string futuro = TFormAnteprimaFattura::HintVersioneSuccessiva;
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
                                                       "Parametri SistemaTS|" + futuro,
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
    QTest::qWait(50);
    ForceDirectories(ZV_RENDER_DIR);
    EXPECT_TRUE(tabelle->grab().save(QString(ZV_RENDER_DIR) + "/FormAnteprimaFattura-Tabelle.png"));
    tabelle->hide();
}

}  // namespace
