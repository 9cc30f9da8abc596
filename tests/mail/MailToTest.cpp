// The compose form through its widgets: what it proposes from the mail, the four checks in
// order with their boxes, the attachments (a missing file adds nothing), what "Conferma" writes
// back, the template kept only when asked, and the address rule shared with the support program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/StringHelpers.h"
#include "mail/MailTo.h"
#include "mail/StrutturaMail.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

struct CasoIndirizzo {
    const char* nome;
    const char* testo;
    bool valido;
};

class IndirizzoMail : public ::testing::TestWithParam<CasoIndirizzo> {};

TEST_P(IndirizzoMail, FirstAtMustBeFollowedByAnotherCharacter) {
    EXPECT_EQ(IndirizzoMailValido(GetParam().testo), GetParam().valido) << GetParam().testo;
}

INSTANTIATE_TEST_SUITE_P(
    Casi, IndirizzoMail,
    ::testing::Values(CasoIndirizzo{"Normale", "cliente@esempio.it", true},
                      CasoIndirizzo{"SoloAt", "@", false}, CasoIndirizzo{"Vuoto", "", false},
                      CasoIndirizzo{"SenzaAt", "cliente.esempio.it", false},
                      CasoIndirizzo{"FinisceConAt", "x@", false},
                      // The rule asks nothing before the "@".
                      CasoIndirizzo{"IniziaConAt", "@x", true},
                      // Trailing blanks do not count as the character after "@".
                      CasoIndirizzo{"AtPoiSpazi", "x@   ", false},
                      CasoIndirizzo{"DueIndirizzi", "a@b.it; c@", true}),
    [](const auto& info) { return std::string(info.param.nome); });

// Opens the compose form over a data folder of its own, with a mail that already has sender,
// recipient, copy and one attachment on disk. Subject, blind copy and body are left empty, so a
// test sees what the form itself proposes for them.
class ComposizioneMail : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Must come before Crea, which loads the settings: the configuration then lives in the
        // test's folder and the user's own is neither read nor changed.
        setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
        // The installed language file is copied into the test's application folder before the
        // settings are loaded, because the tests compare the Italian texts word for word.
        WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
        // The data module loads the program's settings.
        Crea();
        pdf_ = dir_.File("shared/MailSend/ExpDoc12 -  (5-3-2024).pdf");
        // The size matters: 3000 bytes is not a whole number of KB, which the test of the
        // attachment columns relies on.
        WriteFileAtomically(pdf_, std::string(3000, 'x'));
        mail_.Mittente = "ditta@prova.it";
        mail_.Destinatario = "cliente@esempio.it";
        mail_.CC = "copia@prova.it";
        mail_.Documento = "Doc12 - Rossi (5-3-2024)";
        mail_.FileAllegato = pdf_;
        form_.reset(MailTo::Create());
        ASSERT_NE(form_, nullptr);
    }
    // The form goes first, then the deletes it left pending, and the data folder last, so that
    // nothing of the form is still alive when the data under it is taken down.
    void TearDown() override {
        form_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataFolderTest::TearDown();
    }
    // The place of the kept template. SetUp does not create it, so if the file exists after a
    // test, the form wrote it.
    std::string Preset() { return SharedSubDir("Presets") + "MailText.txt"; }

    std::string pdf_;
    TStrutturaMail mail_;
    std::unique_ptr<TFormMailTo> form_;
    ScriptedUi ui_;
};

TEST_F(ComposizioneMail, ProposesTheMailAndWritesBackWhatWasTyped) {
    auto testo = std::make_unique<TStringList>();
    testo->Add("Buongiorno,");
    testo->Add("in allegato la fattura però già emessa.");
    mail_.Testo = std::move(testo);
    // Runs inside ComponiMail, once the form has been filled from the mail: first it checks what
    // is proposed, then types over it and clicks. The order matters, as the later lines overwrite
    // what the earlier ones read.
    ui_.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormMailTo&>(d);
        EXPECT_EQ(S(f.EditS_Mittente->text()), "ditta@prova.it");
        EXPECT_EQ(S(f.EditS_Destinatario->text()), "cliente@esempio.it");
        EXPECT_EQ(S(f.EditS_CC->text()), "copia@prova.it");
        EXPECT_EQ(S(f.EditS_BCC->text()), "");
        // The mail has no subject of its own, so the form proposes the document's name.
        EXPECT_EQ(S(f.EditS_Oggetto->text()), "Doc12 - Rossi (5-3-2024)");
        EXPECT_EQ(S(f.EditS_Mail->toPlainText()),
                  "Buongiorno,\nin allegato la fattura però già emessa.");
        EXPECT_FALSE(f.CheckSalvaMail->isChecked());
        f.EditS_Oggetto->setText(Q("Fattura n. 12"));
        f.EditS_BCC->setText(Q("nascosto@prova.it"));
        f.EditS_Mail->setPlainText(Q("Gentile cliente,\n\nsaluti"));
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        return d.result();
    });
    ASSERT_TRUE(form_->ComponiMail(mail_));
    EXPECT_EQ(mail_.Oggetto, "Fattura n. 12");
    EXPECT_EQ(mail_.BCC, "nascosto@prova.it");
    ASSERT_TRUE(mail_.Allegati);
    // The caller set just FileAllegato; the list in the mail is built by the form from its
    // attachment widget.
    ASSERT_EQ(mail_.Allegati->Count(), 1);
    EXPECT_EQ((*mail_.Allegati)[0], pdf_);
    ASSERT_TRUE(mail_.Testo);
    // The body is split at the line breaks and the blank line is kept as an empty entry: "Gentile
    // cliente,", "" and "saluti".
    EXPECT_EQ(mail_.Testo->Count(), 3);
    EXPECT_EQ((*mail_.Testo)[1], "");
    // Not asked to keep the template: nothing written.
    EXPECT_FALSE(FileExists(Preset()));
    // "-" is the default handed in, so getting it back means the key is absent. With "" as
    // default, a key written empty would look the same.
    EXPECT_EQ(GetConfigurazione()->ReadString("EMail", "BCC", "-"), "-");
}

TEST_F(ComposizioneMail, CancelLeavesTheMailAsItWas) {
    ui_.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormMailTo&>(d);
        f.EditS_Mittente->setText(Q("altro@prova.it"));
        QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
        return d.result();
    });
    // After a cancel the list is still null. Since the form hands over a list even when it has no
    // attachments, null shows that nothing was written back.
    EXPECT_FALSE(form_->ComponiMail(mail_));
    EXPECT_EQ(mail_.Mittente, "ditta@prova.it");
    EXPECT_FALSE(mail_.Allegati);
}

// Carica and Scrivi are called without opening the dialog. The mail read back starts empty, so
// what it holds came from the form; the missing file gives an empty list, not a null one, and no
// message is scripted for it.
TEST_F(ComposizioneMail, AMissingAttachmentAddsNothing) {
    mail_.FileAllegato = dir_.File("shared/MailSend/manca.pdf");
    form_->Carica(mail_);
    EXPECT_EQ(form_->ListaAllegati->topLevelItemCount(), 0);
    TStrutturaMail letta;
    form_->Scrivi(letta);
    ASSERT_TRUE(letta.Allegati);
    EXPECT_EQ(letta.Allegati->Count(), 0);
}

TEST_F(ComposizioneMail, AttachmentItemsCarryPathSizeTypeAndAttributes) {
    form_->Carica(mail_);
    ASSERT_EQ(form_->ListaAllegati->topLevelItemCount(), 1);
    const QTreeWidgetItem* voce = form_->ListaAllegati->topLevelItem(0);
    EXPECT_EQ(S(voce->text(ColNome)), "ExpDoc12 -  (5-3-2024).pdf");
    EXPECT_EQ(S(voce->text(ColPercorso)), pdf_);
    // 3000 / 1024 is 2.93 and the column shows 2: the size is cut down to whole KB, not rounded.
    EXPECT_EQ(S(voce->text(ColDimensione)), "2 KB");
    EXPECT_FALSE(voce->text(ColTipo).isEmpty());
    EXPECT_EQ(S(voce->text(ColAttributi)), "32");
    // One more from the open dialog, a cancelled dialog adds nothing, then the first goes.
    const std::string altro = dir_.File("altro.txt");
    WriteFileAtomically(altro, "testo");
    // Answers are used in the order they are queued: the first click receives the file, the second
    // a cancelled dialog. The count of two below thus covers both.
    ui_.AnswerFile(altro).AnswerFile(std::nullopt);
    QTest::mouseClick(form_->BtnAggiungiAllegato, Qt::LeftButton);
    QTest::mouseClick(form_->BtnAggiungiAllegato, Qt::LeftButton);
    EXPECT_EQ(ui_.History()[0].what, "open");
    ASSERT_EQ(form_->ElencoAllegati()->Count(), 2);
    // The delete button works on the current item, so one has to be chosen before the click.
    // ElencoAllegati is then called again, because the list it gives is built at the call and does
    // not follow the widget.
    form_->ListaAllegati->setCurrentItem(form_->ListaAllegati->topLevelItem(0));
    QTest::mouseClick(form_->BtnEliminaAllegato, Qt::LeftButton);
    const std::unique_ptr<TStringList> rimasti = form_->ElencoAllegati();
    ASSERT_EQ(rimasti->Count(), 1);
    EXPECT_EQ((*rimasti)[0], altro);
}

// One case of the checks: the five edits' texts as typed, the answer to the sender question
// when it comes, and what the user sees.
struct CasoControllo {
    const char* nome;
    const char* mittente;
    const char* destinatario;
    int rispostaMittente;  // 0: the question must not come
    bool accettato;
    const char* casella;  // the text of the last box, "" for none
};

class ControlliMail : public ComposizioneMail,
                      public ::testing::WithParamInterface<CasoControllo> {};

// Clicks "Conferma" on a form filled with the case's two addresses and follows the boxes that come
// up. The answers must be queued before the click, because the boxes open while the click is being
// handled.
TEST_P(ControlliMail, StopAtTheFirstFailureWithItsBox) {
    const CasoControllo& c = GetParam();
    form_->Carica(mail_);
    form_->EditS_Mittente->setText(Q(c.mittente));
    form_->EditS_Destinatario->setText(Q(c.destinatario));
    if (c.rispostaMittente != 0) ui_.AnswerMessage(c.rispostaMittente);
    // Tells a plain error box, which needs an OK, from the sender question, which has its own
    // answer. In "MittenteSenzaAtNo" the mail is refused and a text is expected, but it contains
    // "Il mittente", so no OK is queued beside the IDNO. "E' necessario indicare un mittente" does
    // not contain those words and does get one.
    const bool conErrore = !c.accettato && std::string(c.casella) != "" &&
                           std::string(c.casella).find("Il mittente") == std::string::npos;
    if (conErrore) ui_.AnswerMessage(IDOK);
    // Clears the result first, so that an mrOk seen below can come from this click alone.
    form_->setResult(0);
    QTest::mouseClick(form_->BtnConferma, Qt::LeftButton);
    EXPECT_EQ(form_->result() == mrOk, c.accettato);
    // No answer left over means that the boxes expected for this case did appear.
    EXPECT_EQ(ui_.Pending(), 0);
    if (std::string(c.casella).empty()) {
        EXPECT_TRUE(ui_.History().empty());
    } else {
        ASSERT_FALSE(ui_.History().empty());
        EXPECT_EQ(ui_.Last().text, c.casella);
    }
    if (c.rispostaMittente != 0) {
        // The question about the sender is the first box of the click, so it is read from the
        // start of the history, not from its end.
        const ScriptedUi::Asked& domanda = ui_.History()[0];
        EXPECT_EQ(domanda.caption, "Compilazione campi incompleta");
        EXPECT_EQ(domanda.message.defaultButton, 1) << "No preselected";
    }
}

const char* const kMittenteDubbio =
    "Il mittente indicato non sembra essere un indirizzo mail valido. Senza un indirizzo mail "
    "valido non sarà possibile ottenere risposta. Si desidera continuare?";

// In the first case both addresses are empty, yet the sender's box is the one that shows: the
// checks stop there. A recipient of two blanks counts as empty. A doubtful sender can be accepted
// by the user, while a doubtful recipient is refused outright.
INSTANTIATE_TEST_SUITE_P(
    Casi, ControlliMail,
    ::testing::Values(
        CasoControllo{"MittenteVuoto", "", "", 0, false, "E' necessario indicare un mittente"},
        CasoControllo{"MittenteSenzaAtSi", "Ditta Rossi", "cliente@esempio.it", IDYES, true,
                      kMittenteDubbio},
        CasoControllo{"MittenteSenzaAtNo", "Ditta Rossi", "cliente@esempio.it", IDNO, false,
                      kMittenteDubbio},
        CasoControllo{"DestinatarioVuoto", "ditta@prova.it", "  ", 0, false,
                      "E' necessario indicare un destinatario"},
        CasoControllo{"DestinatarioFinisceConAt", "ditta@prova.it", "cliente@", 0, false,
                      "Il destinatario indicato non sembra essere un indirizzo mail valido."},
        CasoControllo{"DestinatarioConAtIniziale", "ditta@prova.it", "@x", 0, true, ""},
        CasoControllo{"TuttoBuono", "ditta@prova.it", "cliente@esempio.it", 0, true, ""}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ComposizioneMail, KeptTemplateWritesSenderCopiesAndBodyOnly) {
    form_->Carica(mail_);
    form_->EditS_BCC->setText(Q("nascosto@prova.it"));
    form_->EditS_Mail->setPlainText(Q("Cordiali saluti\nUfficio però"));
    form_->CheckSalvaMail->setChecked(true);
    // The click alone is enough to keep the template; ComponiMail is not involved here.
    QTest::mouseClick(form_->BtnConferma, Qt::LeftButton);
    EXPECT_EQ(form_->result(), mrOk);
    TConfigurazione* cfg = GetConfigurazione();
    EXPECT_EQ(cfg->ReadString("EMail", "Mittente", ""), "ditta@prova.it");
    EXPECT_EQ(cfg->ReadString("EMail", "CC", ""), "copia@prova.it");
    EXPECT_EQ(cfg->ReadString("EMail", "BCC", ""), "nascosto@prova.it");
    // The body is stored in a single-byte encoding, where "ò" is the byte F2, and with CR LF after
    // both lines, including the last, which was typed without a line break. Code that reads the
    // file must expect the same form.
    EXPECT_EQ(ReadFileBytes(Preset()), "Cordiali saluti\r\nUfficio per\xF2\r\n");
}

// The menu entries are used by position, so a new style or another order changes what this test
// triggers. Position 3 is checked by name; it shows the header and the size column, and position 1
// hides that column again.
TEST_F(ComposizioneMail, ViewStylesSwitchTheListAndTheFormRenders) {
    form_->Carica(mail_);
    EXPECT_EQ(form_->windowTitle(), "Invio Mail");
    const QList<QAction*> voci = form_->PopupVisualizzaCollegamenti->actions();
    ASSERT_EQ(voci.size(), 4);
    EXPECT_EQ(S(voci[3]->text()), "Dettagli");
    voci[3]->trigger();
    EXPECT_FALSE(form_->ListaAllegati->isHeaderHidden());
    EXPECT_FALSE(form_->ListaAllegati->isColumnHidden(ColDimensione));
    voci[1]->trigger();
    EXPECT_TRUE(form_->ListaAllegati->isColumnHidden(ColDimensione));
    EXPECT_EQ(form_->ListaAllegati->iconSize(), QSize(32, 32));
    // Goes back to the first style, so that both pictures are taken with the same look of the
    // list.
    voci[0]->trigger();
    form_->EditS_Mail->setPlainText(Q("Buongiorno,\nin allegato il documento."));
    for (const auto& [size, png] : {std::pair{QSize(520, 440), "FormMailTo_narrow"},
                                    std::pair{QSize(760, 560), "FormMailTo_wide"}}) {
        // The problems are joined into one text, so a failure lists those found at that size and
        // not just the first.
        std::string problemi;
        for (const std::string& p : RenderProblems(*form_, size, png)) problemi += p + "\n";
        EXPECT_EQ(problemi, "") << png;
    }
}

}  // namespace
