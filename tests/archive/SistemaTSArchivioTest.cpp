// The archive window's health-expense items over a stand-in tool: on only for a sent document,
// the outcome asked with the row's protocol, the PDF receipt fetched into the temporary folder
// and opened, the CSV error detail shown in its viewer through the installed interface.
#include <sys/stat.h>

#include <QMenu>
#include <QPointer>

#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/Settings.h"
#include "archive/CaricaFattura.h"
#include "fiscal/SistemaTS.h"
#include "fiscal/StrumentiFiscali.h"
#include "fiscal/TabellaDettaglioErroriCSV.h"
#include "platform/base/SafeFile.h"
#include "tests/archive/Elenchi.h"

namespace {

// Each test opens the archive window on the list that the base fixture prepares. A shell script
// stands in for the Java tool, and a recorder for whatever would open a file.
class ArchivioTS : public ElenchiTest {
protected:
    void SetUp() override {
        ElenchiTest::SetUp();
        // The window works on *archivio by reference, so TearDown deletes it before the base
        // fixture tears down.
        form = new TFormCaricaFattura(*archivio);
        form->FormShow();
        form->EditAnno->setCurrentText(QStringLiteral("2018"));
        // The lambda captures this, so TearDown must take it out again before the fixture object
        // goes.
        ImpostaApriFileSistemaTS([this](const std::string& f) { aperti.push_back(f); });
        TvekMemTable& p = dc->DcVantix().TabellaSistemaTS;
        if (!p.Active()) p.Open();
        // The table is emptied first, so the row with Ambiente 1 is the only one. The outcome test
        // expects it to reach the tool as AMBIENTE=PRODUZIONE.
        p.EmptyTable();
        p.Append();
        p.FieldByName("Ambiente")->SetAsInteger(1);
        p.Post();
    }
    void TearDown() override {
        ImpostaApriFileSistemaTS(nullptr);
        // The QPointer reads as null if the window has already been destroyed, and deleting null
        // does nothing.
        delete form.data();
        ElenchiTest::TearDown();
    }
    // The listed row `riga` as sent with `protocollo`.
    void Protocollo(int riga, const std::string& protocollo) {
        TDataSet& e = form->Elenco();
        e.First();
        // riga counts from zero: row 0 stays where First put the cursor, row 1 takes one Next.
        for (int i = 0; i < riga; ++i) e.Next();
        e.Edit();
        e.FieldByName("Protocollo")->SetAsString(protocollo);
        e.Post();
    }
    // A tool that keeps its properties, answers `risposta` and writes `uscita` at OUTPUT_PATH.
    void Finto(const std::string& risposta, const std::string& uscita) {
        const std::string s = Shared();
        WriteFileAtomically(s + "risposta.txt", risposta);
        WriteFileAtomically(s + "uscita.bin", uscita);
        // The script takes its third argument as the properties file. It copies that file aside,
        // puts the prepared answer at the exchange path, then reads the OUTPUT_PATH line to know
        // where to copy the output. The tr step drops the carriage return of the CRLF line, which
        // would otherwise end up in the file name. With no OUTPUT_PATH the last cp fails, but the
        // script still reaches its exit line.
        WriteFileAtomically(s + "java",
                            "#!/bin/sh\ncp \"$3\" '" + s + "proprieta.copia'\ncp '" + s +
                                "risposta.txt' '" + PercorsoTempSistemaTS(NomeScambioTs) +
                                "'\nout=$(sed -n 's/^OUTPUT_PATH=//p' \"$3\" | tr -d '\\r')\n"
                                "cp '" +
                                s + "uscita.bin' \"$out\"\nexit 100\n");
        // The script is started as a program by its path, so it needs the execute bit.
        chmod((s + "java").c_str(), 0755);
        GetConfigurazione()->WriteString("FatturaElettronica", "PercorsoJava", s + "java");
    }
    // Reads the script's own copy, so the checks do not depend on the original still existing
    // after the run.
    std::string Proprieta() { return ReadFileBytes(Shared() + "proprieta.copia"); }
    // The sub-menu's items belong to the sub-menu, not to the window.
    QAction* Voce(const char* nome) {
        for (QAction* a : form->PopupDettaglio->actions())
            if (a->menu())
                for (QAction* b : a->menu()->actions())
                    if (b->objectName() == QLatin1String(nome)) return b;
        // A name that is not found becomes a test failure carrying that name, and the caller gets
        // null.
        ADD_FAILURE() << nome;
        return nullptr;
    }

    QPointer<TFormCaricaFattura> form;
    std::vector<std::string> aperti;
};

TEST_F(ArchivioTS, LeVociSoloPerUnDocumentoInviato) {
    Protocollo(1, "24031512345678901");
    for (int riga : {0, 1}) {
        form->Elenco().First();
        for (int i = 0; i < riga; ++i) form->Elenco().Next();
        // The items get their enabled state when the menu is about to show. Emitting the signal
        // runs that step without opening the menu.
        emit form->PopupDettaglio->aboutToShow();
        for (const char* nome : {"PopVerificaEsito", "PopRicevutaPDF", "PopDettaglioCSV"})
            EXPECT_EQ(Voce(nome)->isEnabled(), riga == 1) << nome << riga;
    }
}

TEST_F(ArchivioTS, LEsitoConIlProtocolloDellaRigaENellAmbienteImpostato) {
    Protocollo(0, "P-1");
    // Of this answer the message box must show only the line between "Esito Positivo 0" and "Fine
    // Esito Positivo 0", without its "OK: " prefix.
    Finto(
        "OK: Esito Webservice:0\r\nOK: Esiti Positivi:1\r\nOK: Esito Positivo 0\r\n"
        "OK: Documenti accolti: 1\r\nOK: Fine Esito Positivo 0\r\n",
        "");
    form->Elenco().First();
    ScriptedUi ui;
    // The answer is queued before the trigger because the box opens and closes inside that call.
    ui.AnswerMessage(IDOK);
    Voce("PopVerificaEsito")->trigger();
    EXPECT_EQ(ui.Last().text, "Documenti accolti: 1\n");
    EXPECT_NE(Proprieta().find("TIPO_FUNZIONE=5\r\nAMBIENTE=PRODUZIONE\r\n"), std::string::npos);
    // The leading line break ties the match to the start of a line, so a longer key ending in
    // PROTOCOLLO would not pass.
    EXPECT_NE(Proprieta().find("\r\nPROTOCOLLO=P-1\r\n"), std::string::npos);
}

TEST_F(ArchivioTS, LaRicevutaSiScaricaESiApre) {
    Protocollo(0, "P-2");
    Finto("OK: Esito Webservice:0\r\n", "%PDF-1.4 ricevuta");
    form->Elenco().First();
    Voce("PopRicevutaPDF")->trigger();
    const std::string pdf = PercorsoTempSistemaTS("RicevutaPDF.pdf");
    // Comparing the whole vector also proves that the file was opened exactly once.
    EXPECT_EQ(aperti, std::vector<std::string>{pdf});
    EXPECT_EQ(ReadFileBytes(pdf), "%PDF-1.4 ricevuta");
    EXPECT_NE(Proprieta().find("\r\nOUTPUT_PATH=" + pdf + "\r\n"), std::string::npos);
}

TEST_F(ArchivioTS, IlDettaglioCsvSiVedeNelVisualizzatore) {
    Protocollo(0, "P-3");
    Finto("OK: Esito Webservice:0\r\n",
          "CF_PROPRIETARIO;COD_REGIONE;COD_ASL;COD_SSA;PARTITA_IVA;DATA_EMISSIONE;"
          "DOCUMENTO_FISCALE_DISPOSITIVO;DOCUMENTO_FISCALE_NUMERO;TIPO_SPESA;CODICE_ERRORE;"
          "DESCRIZIONE_ERRORE\r\n"
          "RSSMRA70A01F205Z;030;308;123456;01234567890;2024-03-15;1;7;FC;E0042;Errato\r\n");
    form->Elenco().First();
    ScriptedUi ui;
    std::string errore;
    ui.AnswerModal([&](QDialog& d) {
        // The cast is to a reference, so a dialog of another type throws instead of being read
        // wrongly.
        auto& f = dynamic_cast<TFormTabellaDettaglioErroriCSV&>(d);
        f.FormShow();
        TvekMemTable& t = *f.TabellaCSV;
        // The text has two lines, but the first holds the column names, so one record is expected.
        EXPECT_EQ(t.RecordCount(), 1);
        t.First();
        errore = t.FieldByName("CODICE_ERRORE")->AsString() + " " +
                 t.FieldByName("DOCUMENTO_FISCALE_NUMERO")->AsString();
        EXPECT_EQ(f.FileInterfaccia, PercorsoSistemaTS("DettaglioErroriMapping.hdr"));
        return 1;
    });
    Voce("PopDettaglioCSV")->trigger();
    // The string is filled inside the dialog's script. If the viewer did not open, it stays empty
    // and this check fails.
    EXPECT_EQ(errore, "E0042 7");
}

}  // namespace
