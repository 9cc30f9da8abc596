// The whole print side over the real data module: the installed default invoice template,
// prepared over the data module's print tables and report data sets, read back from its PDF.
#include "mainwindow/stampa/StampaModuloDati.h"

#include <QProcess>
#include <QStringList>

#include "documents/Arrotonda.h"
#include "documents/CollegamentoDati.h"
#include "mainwindow/stampa/AnteprimaDocumento.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "mainwindow/stampa/VariabiliReport.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/FormatSettings.h"
#include "platform/report/Exports.h"
#include "platform/report/Report.h"
#include "registries/DicitureStampa.h"
#include "tests/datastore/DataFolder.h"

namespace {

class StampaModuloDati : public DataFolderTest {};

TEST_F(StampaModuloDati, DefaultInvoiceTemplatePrintsTheDocument) {
    FormatSettings = TFormatSettings::Italian();
    TDecimaliTemporanei decimali(2, 2, 2);
    Crea();
    CollegaModuloDati(*dc);
    CaricaDicitureDefault();
    // Some tables may already be open after the linking, so only the inactive ones are opened
    // before rows are appended.
    for (TvekMemTable* t :
         {&dc->TabellaDitta, &dc->TabellaClienteInFattura, &dc->TabellaArticoliInFattura})
        if (!t->Active()) t->Open();
    dc->TabellaDitta.Append();
    // The same short name is passed to TFormatiStampa below, while the full name is the one looked
    // for in the PDF.
    dc->TabellaDitta.FieldByName("DenominazioneBreve")->SetAsString("Bianchi");
    dc->TabellaDitta.FieldByName("Denominazione")->SetAsString("Bianchi Forniture S.n.c.");
    dc->TabellaDitta.Post();
    TDataSet& testata = dc->TabellaClienteInFattura;
    testata.Append();
    testata.FieldByName("Denominazione")->SetAsString("Rossi Mario");
    // TipologiaCorrente takes the type from this header, so FT is what leads to the invoice
    // template.
    testata.FieldByName("Tipologia")->SetAsString("FT");
    testata.FieldByName("Numero")->SetAsInteger(42);
    testata.FieldByName("Data")->SetAsDateTime(EncodeDate(2024, 6, 3));
    testata.Post();
    TDataSet& righe = dc->TabellaArticoliInFattura;
    // Quantities 1, 2 and 3 at 100.5 give rows of 100.50, 201.00 and 301.50.
    for (int i = 1; i <= 3; ++i) {
        righe.Append();
        righe.FieldByName("Descrizione")->SetAsString("Consulenza fiscale " + std::to_string(i));
        righe.FieldByName("Quantita")->SetAsFloat(i);
        righe.FieldByName("Prezzo")->SetAsFloat(100.5);
        righe.FieldByName("IVA")->SetAsFloat(22);
        righe.FieldByName("CodiceIva")->SetAsString("22");
        righe.Post();
    }
    // The templates must be in the shared folder before TFormatiStampa looks for one there. A
    // failure ends the test here instead of surfacing later as a missing preview.
    ASSERT_EQ(InstallaFormatiDistribuiti(ZV_PROGRAM_DIR, Shared()), 0);

    TStampaDocumento stampa(TabelleStampaModuloDati(*dc));
    // The additional fields are linked before the rows are prepared, so that they are in place
    // when the print tables are filled.
    CollegaCampiAggiuntivi(stampa, *dc);
    stampa.PreparaRigheStampa();
    stampa.PreparaTotaliStampa(testata);
    // Declared before the report that uses the cursors, so it is destroyed after it.
    TCursoriReport cursori(*dc);
    TfrReport report;
    cursori.Registra(report);
    // Captures locals by reference; the header and stampa are declared before the report and
    // therefore outlive it.
    report.OnGetValue = [&](const std::string& nome, TfrValue& valore) {
        ReportGetValue(nome, valore, dc->TabellaDitta, testata, stampa.ValoriReport);
    };
    TFormatiStampa formati(Shared(), "Bianchi");
    std::string stile = StilePredefinito;
    // Loads the template and prepares the pages in one call, so the handler and data sets must
    // already be registered. The export below relies on its success.
    ASSERT_TRUE(PreparaAnteprima(report, formati, stile, TipologiaCorrente(testata)));
    ExportPdf(report.Prepared(), dir_.File("Fattura42.pdf"));
    QProcess pdftotext;
    // The dash sends the extracted text to standard output, so no second file is needed.
    pdftotext.start("pdftotext", QStringList{Q(dir_.File("Fattura42.pdf")), "-"});
    // Also false when the program cannot be started, so a missing pdftotext fails here rather than
    // as a list of absent strings.
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    // pdftotext writes UTF-8; the conversion brings the text to the Windows-1252 encoding used by
    // the program's strings.
    const std::string testo = Cp1252::FromUtf8(pdftotext.readAllStandardOutput().toStdString());
    // 100.50 x (1 + 2 + 3) = 603.00, VAT 132.66, to pay 735.66.
    for (const char* atteso :
         {"Fattura n. 42", "Rossi Mario", "Bianchi Forniture S.n.c.", "Consulenza fiscale 1",
          "Consulenza fiscale 3", "603,00", "132,66", "Totale a Pagare", "735,66"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
    // Releases the wording loaded at the start, so that it does not carry over into later tests.
    LiberaDicitureDefault();
}

}  // namespace
