// Rebuilding an index from the document files of its folder, and the chronology checks.
#include <gtest/gtest.h>

#include "platform/base/SafeFile.h"
#include "tests/archive/Archivio.h"

namespace {

// Checks the way back from stored files to an index: a file name splits into number, modifier,
// customer and date, and a rebuild turns the documents of one archive and year into index rows.
// The rebuild tests select type and year, store documents through the fixture, and queue the
// dialog answers in a ScriptedUi before the call that asks. The chronology tests need index rows
// only, with no document files.
struct CasoNome {
    const char* nome;
    int numero;
    const char* modificatore;
    const char* cliente;
    int giorno, mese, anno;
};
class NomeDocumento : public testing::TestWithParam<CasoNome> {};

TEST_P(NomeDocumento, NumberModifierCustomerAndDateFromTheFileName) {
    const CasoNome& c = GetParam();
    const TNomeDocumento n = LeggiNomeFileDocumento(c.nome, 2020);
    EXPECT_EQ(n.Numero, c.numero);
    EXPECT_EQ(n.Modificatore, c.modificatore);
    EXPECT_EQ(n.Denominazione, c.cliente);
    EXPECT_EQ(n.Data, EncodeDate(c.anno, c.mese, c.giorno));
}

// A customer may itself contain " - ", so only the first one separates: "Doc12.A - Rossi -
// Bianchi" gives 12, "A" and "Rossi - Bianchi". A date whose parts are not numbers falls back to 1
// January of the year passed in, here 2020.
INSTANTIATE_TEST_SUITE_P(
    Nomi, NomeDocumento,
    testing::Values(CasoNome{"Doc12.A - Rossi - Bianchi (3-2-2018).zvt", 12, "A", "Rossi - Bianchi",
                             3, 2, 2018},
                    CasoNome{"Doc7 - Verdi Srl (28-12-2019).zvt", 7, "", "Verdi Srl", 28, 12, 2019},
                    CasoNome{"Doc3 - Neri (x-y-z).zvt", 3, "", "Neri", 1, 1, 2020}));

TEST(NomeDocumentoErrato, ANumberThatIsNoNumberRaises) {
    EXPECT_THROW(LeggiNomeFileDocumento("Docx - Rossi (1-1-2018).zvt", 2018), EConvertError);
    // Unlike "x-y-z", a numeric date that is no calendar day raises instead of falling back.
    EXPECT_THROW(LeggiNomeFileDocumento("Doc4 - Rossi (31-2-2018).zvt", 2018), Exception);
}

class Ricostruzione : public ArchivioTest {};

TEST_F(Ricostruzione, TheIndexComesBackFromTheFilesWithTheTypeOfTheirHeaders) {
    const TDateTime data = EncodeDate(2018, 2, 3);
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    Documento(12, "A", "Rossi - Bianchi", data);
    Documento(13, "", "Verdi", EncodeDate(2018, 3, 1), {{"A1"}}, "NA");
    // Dated 2019, so the 2018 rebuild must leave number 14 out.
    Documento(14, "", "Gialli", EncodeDate(2019, 1, 1));
    // Not listed by the mask, and a name whose number cannot be read.
    WriteFileAtomically(CartellaFT() + "Doc12 - Rossi.zvt", "x");
    WriteFileAtomically(CartellaFT() + "Docx - Rossi (1-1-2018).zvt", "x");
    WriteFileAtomically(CartellaFT() + "Doc15 - Blu (1-4-2018).zvt", "non un documento");
    // The document being edited is left alone.
    Componi(99, "", "In modifica", data, {{"Z"}});

    // Differs from the type being rebuilt, so the later check proves that the call restores it.
    archivio->TipoCorrente = "PREVENTIVI";
    const std::string lista = dir_.File("errori.txt");
    ScriptedUi ui;
    // Used in order: yes to saving the error list, the path for it, yes to rebuilding despite the
    // errors.
    ui.AnswerMessage(IDYES).AnswerFile(lista).AnswerMessage(IDYES);
    ASSERT_TRUE(archivio->RicostruisciElencoDocumenti("FT", 2018));
    EXPECT_EQ(ui.History()[0].caption, "Errore ricostruzione");
    // Two, not three: Docx and Doc15 count, while "Doc12 - Rossi.zvt" has no date part and is
    // passed over.
    EXPECT_NE(ui.History()[0].text.find("i dati di 2 documenti"), std::string::npos);
    EXPECT_EQ(archivio->TipoCorrente, "PREVENTIVI");
    const std::string errori = ReadFileBytes(lista);
    EXPECT_NE(errori.find("'Docx - Rossi (1-1-2018).zvt' ( "), std::string::npos);
    EXPECT_NE(errori.find("'Doc15 - Blu (1-4-2018).zvt' "), std::string::npos);

    // Reading the headers of stored documents must not overwrite the table of the open one.
    dc->TabellaClienteInFattura.First();
    EXPECT_EQ(dc->TabellaClienteInFattura.FieldByName("Numero")->AsInteger(), 99);

    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{12, 13}));
    ASSERT_TRUE(archivio->TrovaDocumento(12, "A"));
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Denominazione")->AsString(), "Rossi - Bianchi");
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Data")->AsDateTime(), data);
    ASSERT_TRUE(archivio->TrovaDocumento(13, ""));
    EXPECT_EQ(dc->TabellaFatture.FieldByName("Tipologia")->AsString(), "NA");
}

TEST_F(Ricostruzione, ARefusedRebuildLeavesTheOldIndex) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    Documento(1, "", "Rossi", EncodeDate(2018, 1, 1));
    // A row with no file behind it would vanish in a rebuild, so a replaced index could not match
    // the saved bytes.
    RigaElenco(2, "", "Senza file", EncodeDate(2018, 1, 2));
    archivio->SalvaElencoCorrente(2018);
    const std::string prima = Byte(CartellaDitta() + "FT2018.DAT");
    WriteFileAtomically(CartellaFT() + "Docx - Rossi (1-1-2018).zvt", "x");
    ScriptedUi ui;
    // No to saving the list, so no path is asked for, then no to going on.
    ui.AnswerMessage(IDNO).AnswerMessage(IDNO);
    EXPECT_FALSE(archivio->RicostruisciElencoDocumenti("FT", 2018));
    EXPECT_EQ(Byte(CartellaDitta() + "FT2018.DAT"), prima);
}

TEST_F(Ricostruzione, AClearRebuildSaysSoAndReplacesTheIndex) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    Documento(1, "", "Rossi", EncodeDate(2018, 1, 1));
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_TRUE(archivio->RicostruisciElencoDocumenti("FT", 2018));
    EXPECT_EQ(ui.Last().text, "La ricostruzione dell'archivio fatture è andata a buon fine.");
    EXPECT_TRUE(FileExists(CartellaDitta() + "FT2018.DAT"));
}

class Cronologia : public ArchivioTest {};

TEST_F(Cronologia, ANewDocumentDatedBeforeALowerNumberAsksFirst) {
    RigaElenco(6, "", "C", EncodeDate(2018, 3, 1));
    RigaElenco(7, "", "C", EncodeDate(2018, 3, 12));
    RigaElenco(7, "A", "C", EncodeDate(2018, 3, 20));
    // -1 means no conflict: 7 has the same date, which is allowed, and 7/A is later but carries
    // another modifier.
    EXPECT_EQ(archivio->TrovaDocumentoPosteriore(8, "", EncodeDate(2018, 3, 12)), -1);
    ScriptedUi ui;
    ui.AnswerMessage(IDNO);
    EXPECT_FALSE(archivio->VerificaCronologia(8, "", EncodeDate(2018, 3, 10)));
    EXPECT_EQ(ui.Last().caption, "Attenzione!");
    EXPECT_NE(ui.Last().text.find("(fattura 7)"), std::string::npos);
    ui.AnswerMessage(IDYES);
    EXPECT_TRUE(archivio->VerificaCronologia(8, "A", EncodeDate(2018, 3, 10)));
}

TEST_F(Cronologia, EachModifierIsASeriesOfItsOwnInTheListedYear) {
    RigaElenco(1, "", "C", EncodeDate(2018, 1, 10));
    RigaElenco(1, "A", "C", EncodeDate(2018, 5, 1));
    RigaElenco(2, "", "C", EncodeDate(2018, 1, 12));
    RigaElenco(2, "A", "C", EncodeDate(2018, 4, 1));
    RigaElenco(3, "", "C", EncodeDate(2018, 1, 11));
    // As one series, 2 of 12 January would already clash with 1/A of 1 May. Split by modifier, 2/A
    // (1 April after 1 May) is the first out of order, ahead of 3 (11 January after 12 January).
    EXPECT_EQ(archivio->PrimaRigaFuoriCronologia(), (std::pair<int, std::string>{2, "A"}));
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_EQ(archivio->SegnalaCronologia(2, "A"),
              "Esistono documenti che non rispettano la sequenza cronologica di emissione (2.A)");
}

}  // namespace

namespace {

TEST_F(Ricostruzione, TheWindowsRebuildAsksFirstAndWorksOnTheShownArchive) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    Documento(4, "", "Rossi", EncodeDate(2018, 1, 1));
    ScriptedUi ui;
    ui.AnswerMessage(IDNO);
    EXPECT_FALSE(archivio->RicostruisciConConferma(2018));
    // Storing the document wrote no index file, so its absence shows that the refused call wrote
    // none either.
    EXPECT_FALSE(FileExists(CartellaDitta() + "FT2018.DAT"));
    archivio->TipoCorrente = "Note d'accredito";
    ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
    EXPECT_TRUE(archivio->RicostruisciConConferma(2018));
    // Set in mixed case above, the type reads back in upper case after the rebuild.
    EXPECT_EQ(archivio->TipoCorrente, "NOTE D'ACCREDITO");
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{4}));
}

}  // namespace
