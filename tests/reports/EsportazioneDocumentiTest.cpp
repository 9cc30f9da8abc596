// The document export walk over a small company: which documents the filters pick, the rows
// the target receives (copied values, keys from the index, empty booleans false, positions),
// the error log with its question, the progress texts and a stop in the second year.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTest>

#include "Support/Sistema.h"
#include "datastore/engine/MemTable.h"
#include "platform/zip/Zip.h"
#include "tests/reports/Esportazioni.h"

namespace {

// Two memory tables as the target; lines whose Nome is `rifiuta` are refused on Registra.
class DestinazioneProva : public TDestinazioneEsportazione {
public:
    // Each call builds new tables, so a run never sees rows of an earlier one. The callback is
    // ignored, as filling memory tables offers nothing to interrupt.
    bool Prepara(const std::function<bool()>&) override {
        ++preparazioni;
        documenti = CreateDesignedTable("TabellaClienteInFattura");
        righe = std::make_unique<TvekMemTable>();
        // A line row is the position, then the columns of the designed article table, then the
        // four keys that tie the line to its document. Copying the designed definitions keeps the
        // target in step with that layout.
        righe->FieldDefs().Add("IdxArticolo", ftInteger);
        auto articoli = CreateDesignedTable("TabellaArticoliInFattura");
        for (int i = 0; i < articoli->FieldDefs().Count(); ++i) {
            const TFieldDef& d = articoli->FieldDefs()[i];
            righe->FieldDefs().Add(d.Name, d.DataType, d.Size);
        }
        righe->FieldDefs().Add("Numero", ftInteger);
        righe->FieldDefs().Add("Modificatore", ftString, 5);
        righe->FieldDefs().Add("Data", ftDate);
        righe->FieldDefs().Add("Tipologia", ftString, 2);
        // The designed table may come back already open, hence the check; the one built here by
        // hand is known to be closed.
        if (!documenti->Active()) documenti->Open();
        righe->Open();
        return true;
    }
    TDataSet& Documenti() override { return *documenti; }
    TDataSet& Righe() override { return *righe; }
    bool ConIdxArticolo() const override { return true; }
    // False asks for texts as they are, so a two-line Commenti is expected with its CR LF still
    // inside.
    bool AppiattisceTesti() const override { return false; }
    // The address tells the lines table from the documents table, and Nome is read only for the
    // former. The refused row is deleted before the throw, so that it does not stay in the table
    // the tests read afterwards.
    void Registra(TDataSet& t) override {
        if (&t == righe.get() && t.FieldByName("Nome")->AsString() == rifiuta) {
            t.Delete();
            throw EDatabaseError("valore non ammesso");
        }
    }

    std::unique_ptr<TvekMemTable> documenti;
    std::unique_ptr<TvekMemTable> righe;
    // The default has to be a Nome that no test line carries, or lines would be refused unasked.
    std::string rifiuta = "-";
    int preparazioni = 0;
};

class Walk : public EsportazioniTest {
protected:
    // Returns true when the run reached its end and false when it was stopped. The observer is
    // taken by value so that its Stato can be wrapped while its other callbacks, such as a stop,
    // remain as the test set them.
    bool Esegui(const TRichiestaEsportazione& r, TOsservaAvanzamento osserva = {}) {
        finestra = Avanzamento::Create();
        finestra->Avvia("Esporta ODBC", "In attesa", true);
        TEsportazioneDocumenti walk(*dc, destinazione, finestra);
        // The capture copies the old callback before the assignment takes effect, so `prima` is
        // the test's own function and not this lambda calling itself.
        osserva.Stato = [this, prima = osserva.Stato](TFormAvanzamento& f, std::string_view s) {
            stati.emplace_back(s);
            // Calling an empty std::function throws, and most tests pass no Stato.
            if (prima) prima(f, s);
        };
        walk.OsservaAvanzamento = osserva;
        const bool esito = walk.Esegui(r);
        // The walk only borrows the window; it is opened and closed here, after a stop as well.
        finestra->close();
        return esito;
    }
    // "FT2/PV1": the exported documents by type and number, in export order.
    std::string Esportati() {
        std::string out;
        // The table exists only once Prepara has run, so this must not be called after a run that
        // stopped before the target.
        TvekMemTable& t = *destinazione.documenti;
        for (t.First(); !t.Eof(); t.Next())
            out += (out.empty() ? "" : " ") + t.FieldByName("Tipologia")->AsString() +
                   t.FieldByName("Numero")->AsString() + t.FieldByName("Modificatore")->AsString();
        return out;
    }

    DestinazioneProva destinazione;
    TFormAvanzamento* finestra = nullptr;
    std::vector<std::string> stati;
};

struct CasoFiltro {
    const char* nome;
    TRichiestaEsportazione richiesta;
    const char* esportati;
    // Counts the index rows that pass the filters, including those whose file then fails. It can
    // therefore exceed the number of exported documents, as with 4 visited and 2 exported.
    int conta;
    // The run visits the missing and the damaged file of 2023.
    bool visitaDanneggiati;
};

// Adds the parameter to the existing fixture, so the filter cases share Esegui and Esportati with
// the plain tests.
class Filtri : public Walk, public testing::WithParamInterface<CasoFiltro> {};

TEST_P(Filtri, PickTheDocumentsOfThePeriodCustomerAndArchive) {
    Azienda();
    const CasoFiltro& c = GetParam();
    if (c.visitaDanneggiati) {
        // Queued only when the run will ask: a spare answer would fail the Pending check at the
        // end.
        ui.AnswerMessage(IDNO);  // do not show the log
    }
    EXPECT_TRUE(Esegui(c.richiesta));
    EXPECT_EQ(Esportati(), c.esportati);
    // The bar's maximum is the count pass's total, shown for every index row visited.
    ASSERT_FALSE(stati.empty());
    EXPECT_EQ(stati[0], "Cancellazione tabelle");
    const std::string totale = " di " + IntToStr(c.conta);
    // Starts at 1 because the first text belongs to the clearing of the tables. With conta 7, each
    // later text must end in " di 7".
    for (std::size_t i = 1; i < stati.size(); ++i)
        EXPECT_EQ(stati[i].substr(stati[i].size() - totale.size()), totale) << stati[i];
    EXPECT_EQ(ui.Pending(), 0);
}

const TDateTime k2001 = EncodeDate(2001, 1, 1), k2099 = EncodeDate(2099, 12, 31);

// The counts follow from the two bad files: the whole range visits 7 rows and exports 5, and the
// FT rows from 10 May to 31 December are 4 with 2 exported. FT5A belongs to Rossi Srl and lies in
// that period, yet moving each limit inwards by one day leaves that customer without a row.
INSTANTIATE_TEST_SUITE_P(
    Casi, Filtri,
    testing::Values(
        CasoFiltro{"WholeRangeVisitsEveryIndexThatExists",
                   {k2001, k2099, "", ""},
                   "FT1 FT2 FT5A FT6 PV1",
                   7,
                   true},
        CasoFiltro{"LastDateBeforeFirstVisitsNoYear",
                   {EncodeDate(2023, 1, 1), EncodeDate(2022, 12, 31), "", ""},
                   "",
                   0,
                   false},
        CasoFiltro{"BothLimitsAreIncluded",
                   {EncodeDate(2023, 5, 10), EncodeDate(2023, 12, 31), "", "FT"},
                   "FT2 FT5A",
                   4,
                   true},
        CasoFiltro{"TheDayAfterTheLastDateIsLeftOut",
                   {EncodeDate(2023, 5, 11), EncodeDate(2023, 12, 30), "Rossi Srl", "FT"},
                   "",
                   0,
                   false},
        CasoFiltro{"CustomerComparedExactly",
                   {k2001, k2099, "Rossi Srl", ""},
                   "FT1 FT5A FT6 PV1",
                   4,
                   false},
        CasoFiltro{
            "CustomerDifferingByCaseSelectsNothing", {k2001, k2099, "rossi srl", ""}, "", 0, false},
        CasoFiltro{"ArchiveFilterMatchingNoArchive", {k2001, k2099, "", "XX"}, "", 0, false},
        CasoFiltro{"OneArchiveOnly", {k2001, k2099, "", "PV"}, "PV1", 1, false}),
    [](const testing::TestParamInfo<CasoFiltro>& i) { return i.param.nome; });

TEST_F(Walk, RowsTakeTheDocumentValuesTheIndexKeysAndFalseForEmptyBooleans) {
    Azienda();
    // The period also takes in documents 3 and 4, dated 1 June and 1 July, whose files cannot be
    // opened. The run therefore asks about the log, and only document 2 is stored.
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(Esegui({EncodeDate(2023, 5, 1), EncodeDate(2023, 7, 31), "", "FT"}));
    TvekMemTable& d = *destinazione.documenti;
    ASSERT_EQ(d.RecordCount(), 1);
    d.First();
    EXPECT_EQ(d.FieldByName("Denominazione")->AsString(), "Bianchi Spa");
    EXPECT_EQ(d.FieldByName("Citta")->AsString(), "Città");
    EXPECT_DOUBLE_EQ(d.FieldByName("ImportoTotale")->AsFloat(), 1236.5);
    EXPECT_EQ(d.FieldByName("Commenti")->AsString(), "riga uno\r\nriga due");
    EXPECT_DOUBLE_EQ(d.FieldByName("ScostamentoScorporoNegativo")->AsFloat(), 0.01);
    EXPECT_EQ(d.FieldByName("DataScadenza")->AsDateTime(), EncodeDate(2023, 6, 9));
    // Reading False back is not enough; the null check proves that a value was actually stored.
    EXPECT_FALSE(d.FieldByName("Pagato")->IsNull());
    EXPECT_FALSE(d.FieldByName("Pagato")->AsBoolean());
    EXPECT_EQ(d.FieldByName("Numero")->AsInteger(), 2);
    EXPECT_EQ(d.FieldByName("Tipologia")->AsString(), "FT");
    TvekMemTable& r = *destinazione.righe;
    std::vector<std::string> righe;
    for (r.First(); !r.Eof(); r.Next())
        righe.push_back(
            r.FieldByName("IdxArticolo")->AsString() + ":" + r.FieldByName("Nome")->AsString() +
            ":" + r.FieldByName("Quantita")->AsString() + ":" +
            r.FieldByName("Numero")->AsString() + ":" + r.FieldByName("Data")->AsString() + ":" +
            r.FieldByName("Descrittivo")->AsString());
    // Each text is position, name, quantity, document number, date and Descrittivo. In
    // "1:B2:2:2:10/05/2023:False" the leading 1 marks the second line, as stored positions start
    // from zero.
    EXPECT_EQ(righe,
              (std::vector<std::string>{"0:B1:1:2:10/05/2023:False", "1:B2:2:2:10/05/2023:False",
                                        "2:B3:3:2:10/05/2023:False"}));
}

TEST_F(Walk, KeysComeFromTheIndexRowNotFromTheHeader) {
    // The header of the file says number 70 and type NA; the index row says 7 and FT.
    archivio->ImpostaTipologia("FT");
    // The modifier and the date differ as well, "Z" and 3 March 2020, so a key taken from the
    // header would show up in one of the checks below.
    Componi(70, "Z", "Rossi Srl", D(2020, 3, 3), {{"X"}}, "NA");
    ASSERT_TRUE(archivio->SalvaFileDocumentoData(D(2023, 3, 3), 7, "", "Rossi Srl"));
    // The walk finds documents through the index, so the saved file needs this row, and the row
    // has to be added before the indexes are written.
    Indice({"FT", 7, "", "Rossi Srl", D(2023, 3, 3), {}});
    ScriviIndici();
    ASSERT_TRUE(Esegui({k2001, k2099, "", ""}));
    TvekMemTable& d = *destinazione.documenti;
    d.First();
    EXPECT_EQ(d.FieldByName("Numero")->AsInteger(), 7);
    EXPECT_EQ(d.FieldByName("Modificatore")->AsString(), "");
    EXPECT_EQ(d.FieldByName("Tipologia")->AsString(), "FT");
    EXPECT_EQ(d.FieldByName("Data")->AsDateTime(), D(2023, 3, 3));
    TvekMemTable& r = *destinazione.righe;
    r.First();
    EXPECT_EQ(r.FieldByName("Numero")->AsInteger(), 7);
    EXPECT_EQ(r.FieldByName("Tipologia")->AsString(), "FT");
}

TEST_F(Walk, MissingAndDamagedFilesAreLoggedNotCountedAndTheWalkGoesOn) {
    Azienda();
    ui.AnswerMessage(IDYES);  // show the log
    // The desktop's opener of this test records what it was asked to open.
    const std::string bin = dir_.File("bin/");
    WriteFileAtomically(bin + "xdg-open", "#!/bin/sh\necho \"$1\" > '" + bin + "aperto'\n");
    chmod((bin + "xdg-open").c_str(), 0755);
    // Building a string from a null pointer is undefined, so an unset PATH is turned into an empty
    // text first.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Put in front, the folder wins over the desktop's own opener, while the rest of PATH stays
    // available.
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    const bool esito = Esegui({EncodeDate(2023, 1, 1), EncodeDate(2023, 12, 31), "", "FT"});
    // Restored before the assertion, which may leave the test early, so that later tests in this
    // process get the old PATH.
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(esito);
    // The opener runs as a process of its own and may finish after the export returns; this waits
    // up to 100 times 50 ms, five seconds in all.
    for (int i = 0; i < 100 && !FileExists(bin + "aperto"); ++i) QTest::qWait(50);
    const std::vector<std::string> aperti{
        FileExists(bin + "aperto") ? Trim(ReadFileBytes(bin + "aperto")) : std::string()};
    EXPECT_EQ(Esportati(), "FT2 FT5A");
    const std::string cartella = CartellaFT();
    // The missing and the damaged file give the same message, and the lines follow the order of
    // the index.
    EXPECT_EQ(Log(), "Doc3 - Verdi (1-6-2023): Impossibile aprire il file '" + cartella +
                         "Doc3 - Verdi (1-6-2023).zvt'.\r\n"
                         "Doc4 - Neri (1-7-2023): Impossibile aprire il file '" +
                         cartella + "Doc4 - Neri (1-7-2023).zvt'.\r\n");
    const ScriptedUi::Asked& domanda = ui.History().back();
    EXPECT_EQ(domanda.caption, "Zelvano Vantix - Rilevati errori in esportazione");
    EXPECT_EQ(domanda.text,
              "Sono stati rilevati errori nell'esportazione dei documenti. Si desidera "
              "visualizzare il log degli errori?");
    EXPECT_EQ(aperti, std::vector<std::string>{TEsportazioneDocumenti::FileLog()});
    // Every index row shows its progress, the skipped ones too; the number counts within the
    // archive and year.
    EXPECT_EQ(std::vector<std::string>(stati.begin() + 1, stati.end()),
              (std::vector<std::string>{
                  "Esportazione documento 0 di 4", "Esportazione documento 1 di 4",
                  "Esportazione documento 1 di 4", "Esportazione documento 1 di 4"}));
}

TEST_F(Walk, TheLogStartsEmptyWithEachRunAndAnEmptyIndexAsksNothing) {
    WriteFileAtomically(TEsportazioneDocumenti::FileLog(), "vecchio\r\n");
    auto t = CreateDesignedTable("TabellaFatture");
    if (!t->Active()) t->Open();
    // An index file without rows: the year exists and is visited, but there is nothing to export
    // or to fail.
    t->SaveToFileViaFormat(CartellaDitta() + "FT2023.DAT", &dc->SaveFormat);
    EXPECT_TRUE(Esegui({k2001, k2099, "", ""}));
    // The old line must be gone even though this run writes no error of its own.
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(ui.History().size(), 0u);
}

TEST_F(Walk, TwoArchivesWithErrorsAskTwiceAndTheLogKeepsBoth) {
    Azienda();
    // Listed in the index but never saved, so the PV archive has a failure of its own besides
    // those of FT.
    Indice({"PV", 9, "", "Gialli", D(2023, 4, 4), {}});
    ScriviIndici();
    // The question comes once for each archive with errors, so two answers are needed.
    ui.AnswerMessage(IDNO).AnswerMessage(IDNO);
    ASSERT_TRUE(Esegui({EncodeDate(2023, 1, 1), EncodeDate(2023, 12, 31), "", ""}));
    int domande = 0;
    for (const ScriptedUi::Asked& a : ui.History())
        domande += a.caption == "Zelvano Vantix - Rilevati errori in esportazione";
    EXPECT_EQ(domande, 2);
    const std::string log = Log();
    EXPECT_NE(log.find("Doc3 - Verdi"), std::string::npos);
    EXPECT_NE(log.find("Doc9 - Gialli (4-4-2023): Impossibile aprire il file '" + CartellaDitta() +
                       "PV/Doc9 - Gialli (4-4-2023).zvt'.\r\n"),
              std::string::npos);
}

TEST_F(Walk, ARefusedLineIsLoggedWithItsPositionFromOneAndTheNextLineIsExported) {
    Salva({"FT", 2, "", "Bianchi Spa", D(2023, 5, 10), {{"B1"}, {"B2"}, {"B3"}}});
    ScriviIndici();
    // Must be set before the run, since the target compares each line as it is registered.
    destinazione.rifiuta = "B2";
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(Esegui({k2001, k2099, "", ""}));
    // The log counts lines from one and the stored position from zero, so B2 is 2 here and would
    // have been 1 in the table.
    EXPECT_EQ(Log(), "Doc2 - Bianchi Spa (10-5-2023): Doc.2 ArtIdx.2:valore non ammesso\r\n");
    std::vector<std::string> stored;
    TvekMemTable& r = *destinazione.righe;
    for (r.First(); !r.Eof(); r.Next())
        stored.push_back(r.FieldByName("IdxArticolo")->AsString() +
                         r.FieldByName("Nome")->AsString());
    // The refused line leaves a gap: B3 keeps position 2 and is not moved up to 1.
    EXPECT_EQ(stored, (std::vector<std::string>{"0B1", "2B3"}));
}

TEST_F(Walk, ADocumentSavedBeforeAFieldExistedLeavesItsColumnEmptyAndBooleansFalse) {
    // A header of an older layout: no Pagato, no Citta.
    TvekMemTable testata;
    testata.FieldDefs().Add("Denominazione", ftString, 128);
    testata.FieldDefs().Add("Numero", ftInteger);
    testata.Open();
    testata.AppendRecord({Variant("Vecchio"), Variant(3)});
    TvekMemTable articoli;
    articoli.FieldDefs().Add("Nome", ftString, 64);
    articoli.Open();
    articoli.AppendRecord({Variant("V1")});
    const std::string lavoro = dir_.File("vecchio/");
    ForceDirectories(lavoro);
    testata.SaveToFileViaFormat(lavoro + "Cliente.cft", &dc->SaveFormat);
    articoli.SaveToFileViaFormat(lavoro + "Articoli.aft", &dc->SaveFormat);
    // One value serves both the file path and the index row, so that the walk looks for the file
    // where it was written.
    const DocumentoProva d{"FT", 3, "", "Vecchio", D(2015, 1, 2), {}};
    TStringList file;
    file.Add(lavoro + "Articoli.aft");
    file.Add(lavoro + "Cliente.cft");
    ASSERT_TRUE(ComprimiFiles(PercorsoDocumento(d), file, lavoro, false, false));
    Indice(d);
    ScriviIndici();
    ASSERT_TRUE(Esegui({k2001, k2099, "", ""}));
    TvekMemTable& t = *destinazione.documenti;
    t.First();
    // A text column with no source field stays null, whereas the boolean below is filled with
    // False.
    EXPECT_TRUE(t.FieldByName("Citta")->IsNull());
    EXPECT_FALSE(t.FieldByName("Pagato")->IsNull());
    EXPECT_FALSE(t.FieldByName("Pagato")->AsBoolean());
    EXPECT_EQ(t.FieldByName("Denominazione")->AsString(), "Vecchio");
}

TEST_F(Walk, AStopInTheSecondYearEndsTheRunAndKeepsWhatWasExported) {
    Azienda();
    // Checks: 1 before the target, 2 after the count, 3 the one row of 2022, 4 and 5 the
    // first two rows of 2023: the stop comes at the second row of 2023.
    ASSERT_FALSE(Esegui({k2001, k2099, "", "FT"}, FermaAlControllo(5)));
    // Document 3 is the next row and its file cannot be opened. The stop comes before that
    // attempt, so the log stays empty and no answer had to be queued.
    EXPECT_EQ(Esportati(), "FT1 FT2");
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(Walk, AStopBeforeTheTargetPreparesNothing) {
    Azienda();
    EXPECT_FALSE(Esegui({k2001, k2099, "", ""}, FermaAlControllo(1)));
    // The counter is used because the tables do not exist yet at this point.
    EXPECT_EQ(destinazione.preparazioni, 0);
}

TEST_F(Walk, OnlyTheTwoBareMembersOfADocumentFileAreEverUnpacked) {
    Salva({"FT", 2, "", "Bianchi Spa", D(2023, 5, 10), {{"B1"}}});
    ScriviIndici();
    // The same document with members that must never reach the disk.
    const std::string documento =
        PercorsoDocumento({"FT", 2, "", "Bianchi Spa", D(2023, 5, 10), {}});
    TUnZip letto;
    letto.Open(documento);
    TZip zip;
    zip.FileName = documento;
    // The new archive takes the place of the document itself, which is why its members are first
    // extracted to a folder and added from there.
    zip.Overwrite = true;
    for (const TZipEntry& e : letto.Entries()) {
        const std::string cartella = dir_.File("membri/");
        letto.ExtractToFolder(e.Name, cartella);
        zip.AddFile(cartella + e.Name);
    }
    // It has the same base name as a real member. Unpacking it without its folder would replace
    // the good header with a single "x", and the export below would fail.
    zip.AddBytes("sub/Cliente.cft", "x");
    zip.AddBytes("Altro.txt", "x");
    zip.Save();
    ASSERT_TRUE(Esegui({k2001, k2099, "", ""}));
    EXPECT_EQ(Esportati(), "FT2");
    // The whole content of the work folder is compared, so any further member unpacked there would
    // be noticed.
    EXPECT_EQ(File(TEsportazioneDocumenti::CartellaLavoro()),
              (std::set<std::string>{"Articoli.aft", "Cliente.cft"}));
    EXPECT_FALSE(FileExists(TEsportazioneDocumenti::CartellaLavoro() + "sub/Cliente.cft"));
}

TEST(AppiattisciTesto, JoinsCrLfPairsAndDropsAFinalOne) {
    // A CR LF between two texts becomes the single byte A7, one at the end disappears, and a lone
    // CR or LF stays. In the expected text the hex escape ends only because "r" is not a hex
    // digit; a word starting with a digit or a letter from a to f would need a split literal.
    const std::pair<const char*, const char*> casi[] = {
        {"riga uno\r\nriga due", "riga uno\xA7riga due"},
        {"una riga\r\n", "una riga"},
        {"una riga", "una riga"},
        {"", ""},
        {"cr\rsolo\nlf", "cr\rsolo\nlf"},
    };
    for (const auto& [testo, atteso] : casi) EXPECT_EQ(AppiattisciTesto(testo), atteso) << testo;
}

}  // namespace
