// Functions 5 and 6 of the stand-in tool, run as the program runs it, checked with unzip and
// openssl; the failures with their codes and the Italian detail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/fiscaltool/Strumento.h"
#include "platform/zip/Zip.h"
#include "tests/platform/fiscaltool/ToolKit.h"
#include "tests/testkit/TempDir.h"

using toolkit::Certificati;
using toolkit::Esegui;
using toolkit::Strumento;

namespace {

// Gives each test a fresh folder with the invoices to pack under export/ and the paths of the
// files the tool writes next to it.
class FirmaArchivioTest : public testing::Test {
protected:
    void SetUp() override {
        ForceDirectories(dir_.File("export"));
        // Two invoices, one with bytes beyond ASCII (UTF-8) and CR LF ends, in an order their
        // names do not have on disk.
        xml_ = {{"IT01234567890_00002.xml",
                 "<?xml version=\"1.0\"?>\r\n<p:FatturaElettronica>"
                 "Citt\xC3\xA0</p:FatturaElettronica>"},
                {"IT01234567890_00001.xml", "<a/>"}};
        for (const auto& [nome, dati] : xml_)
            WriteFileAtomically(dir_.File("export/" + nome), dati);
        // Must stay out of the archive, hence the count of two entries in the tests below.
        WriteFileAtomically(dir_.File("export/nota.txt"), "non un XML");
    }

    // Builds the tool's property lines. Function 5 signs and packs and needs a certificate in
    // `libreria`; function 6 packs the files unsigned and gets an empty one.
    std::vector<std::string> Proprieta(int funzione, const std::string& libreria) {
        return {"TIPO_FUNZIONE=" + std::to_string(funzione),
                "AMBIENTE=TEST",
                "VERBOSE=TRUE",
                "FILE_SCAMBIO=" + dir_.File("FatturaFe_Scambio.txt"),
                "FILE_ERRORE=" + dir_.File("FatturaFe_DettagliErrore.txt"),
                "FILE_INPUT=" + dir_.File("export/"),
                "FILE_OUTPUT=" + dir_.File("IT01234567890_00007.zip"),
                "LIBRARY_PATH=" + libreria};
    }
    std::string Errore() { return ReadFileBytes(dir_.File("FatturaFe_DettagliErrore.txt")); }

    TempDir dir_;
    // Kept so that the tests can compare what comes out with the bytes written here.
    std::vector<std::pair<std::string, std::string>> xml_;
};

}  // namespace

TEST_F(FirmaArchivioTest, TheUnsignedArchiveHoldsTheXmlFilesByteForByte) {
    // The tool answers 100 on success; the error cases below expect 2 or 3.
    ASSERT_EQ(Strumento(dir_.Path(), Proprieta(6, ""), "", "QBHWNTRZK"), 100);
    std::string zip = dir_.File("IT01234567890_00007.zip");
    // An independent program tests the archive's checksums, so the result does not rest on the
    // project's own reader alone.
    EXPECT_EQ(Esegui({"unzip", "-t", zip}, dir_.File("unzip.log")), 0)
        << ReadFileBytes(dir_.File("unzip.log"));
    TUnZip u;
    u.AcceptDeflate = true;
    u.Open(zip);
    ASSERT_EQ(u.Count(), 2);
    // Entries come sorted by name, although xml_ lists 00002 first.
    EXPECT_EQ(u.Entries()[0].Name, "IT01234567890_00001.xml");
    EXPECT_EQ(u.Entries()[1].Name, "IT01234567890_00002.xml");
    for (const auto& [nome, dati] : xml_) {
        EXPECT_EQ(u.ExtractBytes(std::string_view(nome)), dati);
        // With -p unzip writes the bare content, so the output file can be compared byte for byte,
        // CR LF included.
        EXPECT_EQ(Esegui({"unzip", "-p", zip, nome}, dir_.File("p.out")), 0);
        EXPECT_EQ(ReadFileBytes(dir_.File("p.out")), dati);
    }
    std::vector<std::string> righe =
        toolkit::Righe(ReadFileBytes(dir_.File("FatturaFe_Scambio.txt")));
    // Compares whole lines: the exchange file names the archive without its folder.
    EXPECT_NE(std::find(righe.begin(), righe.end(), "OK: Archivio: IT01234567890_00007.zip"),
              righe.end());
    EXPECT_FALSE(FileExists(dir_.File("FatturaFe_DettagliErrore.txt")));
}

TEST_F(FirmaArchivioTest, SignedFilesVerifyAsCadesAgainstTheAuthority) {
    const std::string& c = Certificati();
    // A detail file left by an earlier run: a successful run has to remove it, or the old error
    // would seem to belong to this one.
    WriteFileAtomically(dir_.File("FatturaFe_DettagliErrore.txt"), "di una volta");
    ASSERT_EQ(Strumento(dir_.Path(), Proprieta(5, c + "firma.p12"), "", "1234"), 100)
        << ReadFileBytes(dir_.File("strumento.log"));
    EXPECT_FALSE(FileExists(dir_.File("FatturaFe_DettagliErrore.txt")));
    TUnZip u;
    u.AcceptDeflate = true;
    u.Open(dir_.File("IT01234567890_00007.zip"));
    ASSERT_EQ(u.Count(), 2);
    for (const auto& [nome, dati] : xml_) {
        // The signed file stays beside its XML with .p7m added, and the archive holds the same
        // bytes. With a count of two, the unsigned files are not packed as well.
        std::string p7m = dir_.File("export/" + nome + ".p7m");
        ASSERT_TRUE(FileExists(p7m));
        EXPECT_EQ(u.ExtractBytes(std::string_view(nome + ".p7m")), ReadFileBytes(p7m));
        // Exit code 0 means that the signature holds, the signer's chain leads to ca.pem and the
        // CAdES attribute matches the certificate. The enclosed content goes to a file, which must
        // equal the original invoice.
        EXPECT_EQ(Esegui({"openssl", "cms", "-verify", "-cades", "-inform", "DER", "-in", p7m,
                          "-CAfile", c + "ca.pem", "-out", dir_.File("contenuto")},
                         dir_.File("verify.log")),
                  0)
            << ReadFileBytes(dir_.File("verify.log"));
        EXPECT_EQ(ReadFileBytes(dir_.File("contenuto")), dati);
        // SHA-256 and the signing-certificate-v2 attribute of CAdES.
        Esegui({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", p7m},
               dir_.File("print.log"));
        std::string stampa = ReadFileBytes(dir_.File("print.log"));
        EXPECT_NE(stampa.find("sha256"), std::string::npos);
        EXPECT_NE(stampa.find("id-smime-aa-signingCertificateV2"), std::string::npos);
    }
    // Not verified by an authority the signer does not come from.
    EXPECT_NE(Esegui({"openssl", "cms", "-verify", "-cades", "-inform", "DER", "-in",
                      dir_.File("export/IT01234567890_00001.xml.p7m"), "-CAfile",
                      c + "altra-ca.pem", "-out", dir_.File("contenuto")},
                     dir_.File("verify.log")),
              0);
}

struct CasoErrore {
    const char* nome;
    int funzione;
    const char* libreria;  // below the certificates' folder; "" none
    const char* pin;
    // Passed to Strumento as the tool's name; the successful runs above leave it out.
    const char* jar;
    // When true the invoices are deleted before the run, which leaves only nota.txt in export/.
    bool senzaXml;
    int codice;
    const char* dettaglio;  // part of the Italian detail
};

// Takes the parameter from WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class ErroriStrumento : public FirmaArchivioTest, public testing::WithParamInterface<CasoErrore> {};

TEST_P(ErroriStrumento, FailWithTheirOwnCodeAndAnItalianDetail) {
    const CasoErrore& e = GetParam();
    if (e.senzaXml)
        for (const auto& [nome, dati] : xml_) DeleteFile(dir_.File("export/" + nome));
    // An empty name must not become the bare certificates' folder: LIBRARY_PATH then goes out with
    // no value, which is what the LibreriaVuota case needs.
    std::string libreria = *e.libreria ? Certificati() + e.libreria : "";
    EXPECT_EQ(Strumento(dir_.Path(), Proprieta(e.funzione, libreria), "", e.pin, e.jar), e.codice);
    std::string dettaglio = Errore();
    EXPECT_NE(dettaglio.find(e.dettaglio), std::string::npos) << dettaglio;
    // A failed run leaves no archive behind.
    EXPECT_FALSE(FileExists(dir_.File("IT01234567890_00007.zip")));
    // The tool may fail before it writes the exchange file; an absent one counts as empty.
    std::string scambio = FileExists(dir_.File("FatturaFe_Scambio.txt"))
                              ? ReadFileBytes(dir_.File("FatturaFe_Scambio.txt"))
                              : "";
    // The PIN must not show up in either file the tool writes. An empty PIN is skipped because
    // find("") matches at 0 and would fail the check.
    if (*e.pin) {
        EXPECT_EQ(dettaglio.find(e.pin), std::string::npos);
        EXPECT_EQ(scambio.find(e.pin), std::string::npos);
    }
}

// Trouble with the PIN or the certificate gives 3; a missing value, no XML or an unknown function
// gives 2. A certificate file that is absent and one in another format share the code and differ
// only in the detail, so the text is checked as well.
INSTANTIATE_TEST_SUITE_P(
    Casi, ErroriStrumento,
    testing::Values(CasoErrore{"PinErrato", 5, "firma.p12", "9876", "Brixel.jar", false, 3,
                               "Il PIN indicato non è corretto"},
                    CasoErrore{"CertificatoAssente", 5, "manca.p12", "1234", "Brixel.jar", false, 3,
                               "Impossibile leggere il certificato di firma"},
                    CasoErrore{"NonUnPkcs12", 5, "ca.pem", "1234", "Brixel.jar", false, 3,
                               "non è un certificato di firma PKCS#12"},
                    CasoErrore{"LibreriaVuota", 5, "", "1234", "Brixel.jar", false, 2,
                               "Manca il valore di LIBRARY_PATH"},
                    CasoErrore{"NessunXml", 6, "", "QBHWNTRZK", "Brixel.jar", true, 2,
                               "Nessun file XML"},
                    CasoErrore{"FunzioneIgnota", 9, "", "QBHWNTRZK", "Brixel.jar", false, 2,
                               "Funzione non prevista: 9"},
                    CasoErrore{"SpesaSanitariaSenzaIlSuoFile", 1, "", "", "Calvora.jar", false, 2,
                               "Manca il valore di XML_PATH_INPUT"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The first equals sign splits, so B keeps "x=y". The later A replaces the earlier one, and a line
// without an equals sign adds no key, which leaves three. Both CR LF and LF end a line.
TEST(ProprietaStrumento, KeysValuesAndLineEnds) {
    fiscaltool::Proprieta p =
        fiscaltool::LeggiProprieta("A=1\r\nB=x=y\nsenza uguale\r\nSUBJECT=Invio Archivio\r\nA=2");
    EXPECT_EQ(p["A"], "2");
    EXPECT_EQ(p["B"], "x=y");
    EXPECT_EQ(p["SUBJECT"], "Invio Archivio");
    EXPECT_EQ(p.size(), 3u);
}
