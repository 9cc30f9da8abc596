/*
 * Checks the export of a prepared report and the small rules around it: which options dialog
 * belongs to a filter, the proposed file name, the zoom limits and the starting folder. The export
 * test prepares one page, sends it through each entry of VociEsportazione and looks at the written
 * files; the other tests compare plain return values, with a temporary folder where directories
 * are involved.
 */
#include "mainwindow/stampa/EsportaDocumento.h"

#include <gtest/gtest.h>

#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/report/Report.h"
#include "tests/platform/report/ReportTestKit.h"
#include "tests/testkit/TempDir.h"

namespace {

// One page with a title and one text row.
const TfrPreparedReport& Pagine(TfrReport& report) {
    TfrBand& band = AddBand(report.Template().AddPage(), TfrBandType::ReportTitle, "Titolo", 40);
    AddMemo(band, "Testo", "Fattura 12 Rossi");
    // Has to run before Prepared() is read. The returned pages belong to report, so the caller
    // keeps it alive while exporting.
    report.PrepareReport();
    return report.Prepared();
}

// Every entry writes its file through the engine; the picture entries by the path's extension.
TEST(EsportaDocumento, EveryEntryWritesItsFile) {
    TempDir dir;
    // Points library loading at the program's own libs folder until the end of the test.
    ScopedLibsFolder libs(std::string(ZV_PROGRAM_DIR) + "/libs/");
    TfrReport report;
    const TfrPreparedReport& pagine = Pagine(report);
    ASSERT_EQ(VociEsportazione().size(), 13u);
    int n = 0;
    for (const TVoceEsportazione& v : VociEsportazione()) {
        // The running number keeps paths apart when two entries share an extension, so no entry
        // can pass thanks to a file an earlier one wrote.
        const std::string file = dir.File("Documento" + IntToStr(++n) + v.Estensione);
        std::vector<std::string> scritti = EsportaDocumento(pagine, v.Tipo, file);
        EXPECT_EQ(scritti, std::vector<std::string>{file}) << v.Caption;
        EXPECT_GT(FileSize(file), 0) << v.Caption;
        // The dialog's first filter entry lists the entry's own extension.
        EXPECT_NE(UpperCase(v.FiltroDialogo).find(UpperCase(v.Estensione)), std::string::npos)
            << v.Caption;
    }
    // A picture export with an extension it does not know writes nothing.
    EXPECT_TRUE(EsportaDocumento(pagine, TTipoEsportazione::Immagini, dir.File("x.gif")).empty());
}

TEST(EsportaDocumento, OptionsDialogByFilter) {
    // Filter names that select no options dialog, the empty one included, are expected to give
    // Nessuno.
    struct Caso {
        const char* filtro;
        TDialogoOpzioni atteso;
    };
    const Caso casi[] = {
        {"TfrTNPDFExportFilter", TDialogoOpzioni::BaseSenzaScale},
        {"TfrTextExportFilter", TDialogoOpzioni::BaseSoloTesto},
        {"TfrCSVExportFilter", TDialogoOpzioni::BaseSoloTesto},
        {"TfrIRtfExport", TDialogoOpzioni::Base},
        {"TfrXLSExportFilter", TDialogoOpzioni::Xls},
        {"TfrIHTMExport", TDialogoOpzioni::Html},
        {"TfrRTFExportFilter", TDialogoOpzioni::Nessuno},
        {"TfrHTMExportFilter", TDialogoOpzioni::Nessuno},
        {"", TDialogoOpzioni::Nessuno},
    };
    for (const Caso& c : casi) EXPECT_EQ(DialogoOpzioni(c.filtro), c.atteso) << c.filtro;
}

TEST(EsportaDocumento, ProposedNameAndZoomSteps) {
    // Without a suffix the number stands alone; with "B" it is joined by a dot, as in 12.B. The
    // date is day-month-year without leading zeros, so 1 February 2024 reads 1-2-2024.
    EXPECT_EQ(NomeDocumentoCorrente("Fattura", 7, "", "Rossi", EncodeDate(2024, 2, 1)),
              "Fattura7 - Rossi (1-2-2024)");
    EXPECT_EQ(NomeDocumentoCorrente("Nota d'accredito", 12, "B", "Bianchi S.r.l.",
                                    EncodeDate(2023, 12, 31)),
              "Nota d'accredito12.B - Bianchi S.r.l. (31-12-2023)");
    // A step is 20 and the range ends at 810 and 5: 790 goes to 810 and 25 to 5, while the limits
    // themselves stay put.
    EXPECT_EQ(ZoomAvanti(790), 810);
    EXPECT_EQ(ZoomAvanti(810), 810);
    EXPECT_EQ(ZoomIndietro(25), 5);
    EXPECT_EQ(ZoomIndietro(5), 5);
}

TEST(EsportaDocumento, StartingFolderIsTheSettingWhenItCanBeMade) {
    TempDir dir;
    // Neither level of the path exists yet; the call creates both and returns the setting
    // unchanged.
    EXPECT_EQ(CartellaEsportazione(dir.File("export/documenti"), "riserva"),
              dir.File("export/documenti"));
    EXPECT_TRUE(DirectoryExists(dir.File("export/documenti")));
    EXPECT_EQ(CartellaEsportazione("", "riserva"), "riserva");
    // A folder that cannot be made, below a file.
    WriteFileAtomically(dir.File("file"), "x");
    EXPECT_EQ(CartellaEsportazione(dir.File("file/sotto"), "riserva"), "riserva");
}

}  // namespace
