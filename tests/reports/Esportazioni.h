// A company for the document export tests: stored documents in two archives and three years,
// each index written as the archive keeps it, a missing and a damaged document file, and
// helpers that read the log and stop a run through its progress window.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Support/ArchiviZip.h"
#include "Support/Avanzamento.h"
#include "datastore/TableDesigns.h"
#include "reports/EsportazioneDocumenti.h"
#include "tests/archive/Archivio.h"

// One stored document of the fixture.
struct DocumentoProva {
    const char* tipo;
    int numero;
    std::string modificatore;
    std::string cliente;
    TDateTime data;
    std::vector<Linea> linee;
};

class EsportazioniTest : public ArchivioTest {
protected:
    static TDateTime D(int a, int m, int g) { return EncodeDate(a, m, g); }

    // Stores the document (its file and its index row) with a few header values of its own.
    void Salva(const DocumentoProva& d, const std::string& commenti = "riga uno\r\nriga due") {
        archivio->ImpostaTipologia(d.tipo);
        Componi(d.numero, d.modificatore, d.cliente, d.data, d.linee, d.tipo);
        TvekMemTable& t = dc->TabellaClienteInFattura;
        t.First();
        t.Edit();
        t.FieldByName("Citta")->SetAsString("Città");
        t.FieldByName("ImportoTotale")->SetAsFloat(1234.5 + d.numero);
        t.FieldByName("Commenti")->SetAsString(commenti);
        t.FieldByName("ScostamentoScorporoNegativo")->SetAsFloat(0.01);
        t.FieldByName("DataScadenza")->SetAsDateTime(d.data + 30);
        t.Post();
        ASSERT_TRUE(archivio->SalvaFileDocumentoData(d.data, d.numero, d.modificatore, d.cliente));
        Indice(d);
    }
    // Only the index row (a document whose file is missing).
    void Indice(const DocumentoProva& d) {
        const std::string archivioCodice = std::string(d.tipo) == "PV" ? "PV" : "FT";
        righe_[{archivioCodice, Anno(d.data)}].push_back(d);
    }
    std::string PercorsoDocumento(const DocumentoProva& d) {
        return dc->ComponiPercorsoDocumento(std::string(d.tipo) == "PV" ? "PV" : "FT", d.numero,
                                            d.modificatore, d.cliente, d.data);
    }
    // Writes every index gathered, one file per archive and year.
    void ScriviIndici() {
        for (const auto& [chiave, documenti] : righe_) {
            auto t = CreateDesignedTable("TabellaFatture");
            if (!t->Active()) t->Open();
            for (const DocumentoProva& d : documenti) {
                t->Append();
                t->FieldByName("Fattura")->SetAsInteger(d.numero);
                t->FieldByName("Modificatore")->SetAsString(d.modificatore);
                t->FieldByName("Denominazione")->SetAsString(d.cliente);
                t->FieldByName("Data")->SetAsDateTime(d.data);
                t->FieldByName("Tipologia")->SetAsString(d.tipo);
                t->Post();
            }
            t->SaveToFileViaFormat(
                CartellaDitta() + chiave.first + IntToStr(chiave.second) + ".DAT", &dc->SaveFormat);
        }
    }

    // The standard company: FT 2022 (1), FT 2023 (2 with three lines, 3 missing, 4 damaged,
    // 5), FT 2024 (6), PV 2023 (1).
    void Azienda() {
        Salva({"FT", 1, "", "Rossi Srl", D(2022, 3, 1), {{"A1"}, {"A2", 2, false, 5}}});
        Salva({"FT", 2, "", "Bianchi Spa", D(2023, 5, 10), {{"B1", 1}, {"B2", 2}, {"B3", 3}}});
        Indice({"FT", 3, "", "Verdi", D(2023, 6, 1), {}});
        Salva({"FT", 4, "", "Neri", D(2023, 7, 1), {{"C1"}}});
        Salva({"FT", 5, "A", "Rossi Srl", D(2023, 12, 31), {{"D1"}}});
        Salva({"FT", 6, "", "Rossi Srl", D(2024, 1, 1), {{"E1"}}});
        Salva({"PV", 1, "", "Rossi Srl", D(2023, 2, 2), {{"P1"}}});
        WriteFileAtomically(PercorsoDocumento({"FT", 4, "", "Neri", D(2023, 7, 1), {}}),
                            "non e' uno zip");
        ScriviIndici();
    }

    static std::string Log() {
        const std::string f = TEsportazioneDocumenti::FileLog();
        return FileExists(f) ? ReadFileBytes(f) : std::string("<none>");
    }

    // An observer that stops the run at the n-th stop check, answering the window's question.
    TOsservaAvanzamento FermaAlControllo(int n) {
        TOsservaAvanzamento o;
        o.Controllo = [this, n](TFormAvanzamento& f, int controllo) {
            if (controllo != n) return;
            ui.AnswerMessage(IDYES);
            f.BtnInterrompiClick();
        };
        return o;
    }

    ScriptedUi ui;

private:
    static int Anno(TDateTime data) {
        int a = 0, m = 0, g = 0;
        DecodeDate(data, a, m, g);
        return a;
    }
    std::map<std::pair<std::string, int>, std::vector<DocumentoProva>> righe_;
};
