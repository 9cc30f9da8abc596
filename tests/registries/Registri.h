// Every registry window built on the base table form, made over a data module on a temporary
// data folder with one company, for the tests that go through all of them.
#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "documents/TipologieDocumento.h"
#include "platform/base/FormatSettings.h"
#include "registries/DatiArticoli.h"
#include "registries/DatiClienti.h"
#include "registries/DatiDitta.h"
#include "registries/TabellaFattureFornitori.h"
#include "registries/TabelleListini.h"
#include "registries/TabelleMinori.h"
#include "registries/TblAgenti.h"
#include "registries/TblArticoliAgente.h"
#include "registries/TblCarichi.h"
#include "registries/TblFornitori.h"
#include "tests/datastore/DataFolder.h"

namespace registri_test {

// Pairs each registry window's name with a function that builds the window, so that one
// parameterised test can run over the whole list. The fixture writes, creates and opens the
// company first; a test then calls crea with the fixture's data module and owns the window it gets
// back. A window may keep a reference to that module, so it has to be destroyed before the module
// is.
struct Registro {
    const char* nome;
    std::function<std::unique_ptr<TFormTabellaBase>(TDC&)> crea;
};

// googletest finds this overload by argument lookup and prints the name in a failure instead of
// the object's raw bytes.
inline void PrintTo(const Registro& registro, std::ostream* os) {
    *os << registro.nome;
}

template <typename F>
Registro ConDati(const char* nome) {
    return {nome, [](TDC& dc) { return std::make_unique<F>(dc); }};
}
template <typename F>
Registro Globale(const char* nome) {
    // The argument is ignored and only keeps the signature equal to that of ConDati; the window is
    // default constructed.
    return {nome, [](TDC&) { return std::make_unique<F>(); }};
}

inline const Registro kRegistri[] = {
    Globale<TFormDatiClienti>("Clienti"),
    ConDati<TFormDatiArticoli>("Articoli"),
    ConDati<TFormAliquoteIva>("AliquoteIva"),
    ConDati<TFormContributi>("Contributi"),
    ConDati<TFormUnitaMisura>("UnitaMisura"),
    ConDati<TFormDiciture>("Diciture"),
    ConDati<TFormCommenti>("Commenti"),
    ConDati<TFormTabellaListini>("Listini"),
    ConDati<TFormGruppi>("Gruppi"),
    ConDati<TFormGruppiClienti>("GruppiClienti"),
    ConDati<TFormTabellaScontiCliente>("ScontiCliente"),
    ConDati<TFormTrasporto>("Trasporto"),
    Globale<TFormDatiDitta>("Ditte"),
    Globale<TFormTabellaAgenti>("Agenti"),
    Globale<TFormTabellaArticoliAgente>("ArticoliAgente"),
    Globale<TFormTabellaFornitori>("Fornitori"),
    Globale<TFormTabellaCarichi>("Carichi"),
    Globale<TFormTabellaFattureFornitori>("FattureFornitori"),
};

// A company "ALFA" open, with the document types the registries list.
class Registri : public DataFolderTest, public ::testing::WithParamInterface<Registro> {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        FormatSettings = TFormatSettings::Italian();
        // ALFA has to be on disk before Apri can open it by name.
        ScriviDitte({{"ALFA", {}}});
        Crea();
        Apri("ALFA");
        InizializzaTipologieDocumenti();
    }
    ScriptedUi ui;
};

inline std::string NomeRegistro(const ::testing::TestParamInfo<Registro>& info) {
    // Becomes the suffix of the test's name, so each nome must be unique and hold just letters,
    // digits or underscores.
    return std::string(info.param.nome);
}

}  // namespace registri_test
