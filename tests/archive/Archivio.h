// A company with an archive for the archive and saving tests: the data folder of the data
// module tests with one or two companies opened, the document rules linked to its tables, the
// archive service registered, and helpers that write documents and index rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/ArchivioDocumenti.h"
#include "datastore/DcVantix.h"
#include "documents/CalcolaImporti.h"
#include "documents/CollegamentoDati.h"
#include "documents/FileDocumento.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "tests/datastore/DataFolder.h"

// One line of a composed document.
struct Linea {
    std::string nome;
    double quantita = 1;
    bool scarica = false;
    double prezzo = 10;
    double sconto = 0;
    bool scontoPercentuale = false;
    bool ivato = false;
    double iva = 0;
};

class ArchivioTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        FormatSettings = TFormatSettings::Italian();
        ScriviDitte({{"DITTA1", {}}, {"DITTA2", {}}});
        Crea();
        Apri("DITTA1");
        precedenti_ = TCalcolaImporti::Istanza().Tabelle();
        CollegaModuloDati(*dc);
        archivio = std::make_unique<TArchivioDocumenti>(*dc);
        archivio->TerminaApplicazione = [this] { ++terminazioni; };
        RegistraArchivio(archivio.get());
    }
    void TearDown() override {
        archivio.reset();
        TCalcolaImporti::Istanza().ImpostaTabelle(precedenti_);
        ImpostaTabellaTipologie(nullptr);
        DataFolderTest::TearDown();
    }

    std::string CartellaDitta() const { return Shared() + "Data/DITTA1/"; }
    std::string CartellaFT() const { return CartellaDitta() + "FT/"; }

    // Fills the current-document tables with a header and lines.
    void Componi(int numero, const std::string& modificatore, const std::string& cliente,
                 TDateTime data, const std::vector<Linea>& linee, const char* tipo = "FT") {
        TvekMemTable& t = dc->TabellaClienteInFattura;
        if (!t.Active()) t.Open();
        t.EmptyTable();
        t.Append();
        t.FieldByName("Numero")->SetAsInteger(numero);
        t.FieldByName("Modificatore")->SetAsString(modificatore);
        t.FieldByName("Denominazione")->SetAsString(cliente);
        t.FieldByName("Data")->SetAsDateTime(data);
        t.FieldByName("Tipologia")->SetAsString(tipo);
        t.Post();
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        if (!r.Active()) r.Open();
        r.EmptyTable();
        for (const Linea& l : linee) {
            r.Append();
            r.FieldByName("Nome")->SetAsString(l.nome);
            r.FieldByName("Descrizione")->SetAsString("Articolo " + l.nome);
            r.FieldByName("Quantita")->SetAsFloat(l.quantita);
            r.FieldByName("Prezzo")->SetAsFloat(l.prezzo);
            r.FieldByName("ScaricaMagazzino")->SetAsBoolean(l.scarica);
            // Only what a line asks for: the other lines keep the fields empty.
            if (l.sconto != 0) r.FieldByName("Sconto")->SetAsFloat(l.sconto);
            if (l.scontoPercentuale) r.FieldByName("ScontoPercentuale")->SetAsBoolean(true);
            if (l.ivato) r.FieldByName("Ivato")->SetAsBoolean(true);
            if (l.iva != 0) r.FieldByName("IVA")->SetAsFloat(l.iva);
            r.Post();
        }
    }

    // The composed header's agent, none when negative.
    void Agente(int agente) {
        TvekMemTable& t = dc->TabellaClienteInFattura;
        t.First();
        t.Edit();
        if (agente >= 0)
            t.FieldByName("IdAgente")->SetAsInteger(agente);
        else
            t.FieldByName("IdAgente")->Clear();
        t.Post();
    }

    // An index row of the loaded index.
    void RigaElenco(int numero, const std::string& modificatore, const std::string& cliente,
                    TDateTime data, const char* tipo = "FT") {
        TvekMemTable& e = dc->TabellaFatture;
        if (!e.Active()) e.Open();
        e.Append();
        e.FieldByName("Fattura")->SetAsInteger(numero);
        e.FieldByName("Modificatore")->SetAsString(modificatore);
        e.FieldByName("Denominazione")->SetAsString(cliente);
        e.FieldByName("Data")->SetAsDateTime(data);
        e.FieldByName("Tipologia")->SetAsString(tipo);
        e.Post();
    }

    // A stored document: its file and its row in the loaded index.
    void Documento(int numero, const std::string& modificatore, const std::string& cliente,
                   TDateTime data, const std::vector<Linea>& linee = {{"A1"}},
                   const char* tipo = "FT") {
        archivio->ImpostaTipologia(tipo);
        Componi(numero, modificatore, cliente, data, linee, tipo);
        ASSERT_TRUE(archivio->SalvaFileDocumentoData(data, numero, modificatore, cliente));
        RigaElenco(numero, modificatore, cliente, data, tipo);
    }

    std::vector<int> Numeri() {
        std::vector<int> n;
        for (const std::string& s : Colonna(dc->TabellaFatture, "Fattura"))
            n.push_back(StrToInt(s));
        return n;
    }

    static std::string Byte(const std::string& percorso) {
        return FileExists(percorso) ? ReadFileBytes(ResolvePath(percorso)) : std::string("<none>");
    }

    std::unique_ptr<TArchivioDocumenti> archivio;
    int terminazioni = 0;

private:
    TTabelleDocumento precedenti_;
};
